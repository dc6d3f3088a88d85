/*
 * Builds 3DS files in memory as trees of chunks and runs them through the importers inside a scene
 * database session. The small field helpers make little-endian bytes, the piece builders nest them
 * into chunks, and Chunk::Bytes flattens the tree into the file. SceneTest writes that below its
 * root's drive_c, where "c:\" paths lead, and imports it. The report callback takes only text, so
 * its lines reach the fixture through a file-wide pointer that lives from constructor to
 * destructor; one fixture at a time can collect them.
 */
#include "fmt/scene_fixture.h"

#include <cstring>
#include <filesystem>

#include <vexa/fmt_scene.h>

namespace quon::test {
namespace {

// Not owned; null whenever no fixture is alive, and Record then drops the text.
std::vector<std::string> *g_report = nullptr;

void Record(const char *text)
{
    if (g_report)
        g_report->push_back(text);
}

} // namespace

std::string U16(uint16_t v)
{
    // The braces make a string of exactly two characters, so zero bytes are kept: 0x0003 gives 03
    // 00.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string U32(uint32_t v)
{
    return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
}

std::string F32(float v)
{
    uint32_t bits;
    // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000, written 00 00
    // 80 3F.
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
}

std::string Floats(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values)
        out += F32(v);
    return out;
}

std::string Str(const std::string &text)
{
    // Appending "\0" as a literal would add nothing, hence the string of one counted zero.
    return text + std::string(1, '\0');
}

vx_3ds_settings Settings(vx_uint8 flags, vx_uint8 flags1, vx_scalar hither, vx_scalar yon, vx_scalar scale)
{
    return vx_3ds_settings{flags, flags1, hither, yon, scale, nullptr};
}

std::string Chunk::Bytes() const
{
    std::string body = data;
    for (const Chunk &c : children)
        body += c.Bytes();
    // The length counts the chunk's own 6-byte header (2 for the id, 4 for the length) and all its
    // children: Percent(100) has 2 bytes of data and length 8. A set length, zero included,
    // changes this field alone; the body is still written whole.
    const uint32_t n = length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(body.size() + 6);
    return U16(id) + U32(n) + body;
}

Chunk Scene(std::vector<Chunk> editor, std::vector<Chunk> keyframer)
{
    Chunk top{0x4D4D, "", {Chunk{0x0002, U32(3)}, Chunk{0x3D3D, "", std::move(editor)}}};
    // With no nodes the whole keyframer section is left out; otherwise its header chunk has to
    // come before them.
    if (!keyframer.empty()) {
        keyframer.insert(keyframer.begin(), Chunk{0xB00A, U16(5) + Str("MAXSCENE") + U32(100)});
        top.children.push_back(Chunk{0xB000, "", std::move(keyframer)});
    }
    return top;
}

Chunk Colour24(uint8_t r, uint8_t g, uint8_t b)
{
    return Chunk{0x0011, std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)}};
}

Chunk Percent(uint16_t amount)
{
    return Chunk{0x0030, U16(amount)};
}

Chunk Material(const std::string &name, uint8_t r, uint8_t g, uint8_t b, const std::string &map,
               std::vector<Chunk> more)
{
    Chunk m{0xAFFF, "", {Chunk{0xA000, Str(name)}, Chunk{0xA020, "", {Colour24(r, g, b)}}}};
    // An empty map name leaves out the texture chunk altogether.
    if (!map.empty())
        m.children.push_back(Chunk{0xA200, "", {Percent(100), Chunk{0xA300, Str(map)}}});
    for (Chunk &c : more)
        m.children.push_back(std::move(c));
    return m;
}

Chunk Mesh(const std::string &name, const std::vector<float> &xyz, const std::vector<uint16_t> &faces,
           std::vector<Chunk> mesh_more, std::vector<Chunk> face_more)
{
    // Three floats make a point, so 12 floats are counted as 4; the field has 16 bits, which
    // limits a mesh to 65,535 points.
    std::string points = U16(static_cast<uint16_t>(xyz.size() / 3));
    for (float v : xyz)
        points += F32(v);
    std::string list = U16(static_cast<uint16_t>(faces.size() / 3));
    // Reads three indices at a time, so faces must hold a multiple of three; the fourth word of
    // each face marks its three edges visible.
    for (size_t i = 0; i < faces.size(); i += 3)
        list += U16(faces[i]) + U16(faces[i + 1]) + U16(faces[i + 2]) + U16(0x7);
    Chunk mesh{0x4100, "", {Chunk{0x4110, points}, Chunk{0x4120, list, std::move(face_more)}}};
    for (Chunk &c : mesh_more)
        mesh.children.push_back(std::move(c));
    return Chunk{0x4000, Str(name), {mesh}};
}

// Lists face numbers, not vertices, and belongs in Mesh's face_more, inside the face list.
Chunk MaterialGroup(const std::string &material, const std::vector<uint16_t> &faces)
{
    std::string data = Str(material) + U16(static_cast<uint16_t>(faces.size()));
    for (uint16_t f : faces)
        data += U16(f);
    return Chunk{0x4130, data};
}

Chunk ObjectNode(const std::string &name, int16_t parent, const std::string &instance, float px, float py, float pz)
{
    // A parent of -1 is stored as 0xFFFF by the cast.
    Chunk node{0xB002,
               "",
               {Chunk{0xB010, Str(name) + U16(0) + U16(0) + U16(static_cast<uint16_t>(parent))},
                Chunk{0xB013, Floats({px, py, pz})}, Chunk{0xB020, std::string(20, '\0')},
                Chunk{0xB021, std::string(20, '\0')}, Chunk{0xB022, std::string(20, '\0')}}};
    if (!instance.empty())
        node.children.push_back(Chunk{0xB011, Str(instance)});
    return node;
}

SceneTest::SceneTest()
{
    std::filesystem::create_directories(root / "drive_c");
    // EXPECT rather than ASSERT, because a constructor cannot return early the way ASSERT does.
    EXPECT_EQ(VxV1dbBegin(), VXE_OK);
    g_report = &report;
}

SceneTest::~SceneTest()
{
    // Cleared before the session ends, so nothing reported from then on reaches a vector about to
    // be destroyed.
    g_report = nullptr;
    VxV1dbEnd();
}

vx_fmt_results *SceneTest::Import(const std::string &bytes, vx_uint16 options, vx_3ds_settings settings)
{
    root.Write("drive_c/scene.3ds", bytes);
    // settings is a copy, so adding the callback leaves the caller's own unchanged.
    settings.report = Record;
    return Vx3dsImport(scene_path, options, &settings);
}

vx_fmt_results *SceneTest::ImportReal(const std::string &file, vx_uint16 options, vx_3ds_settings settings)
{
    root.Copy("3ds/" + file, "drive_c/" + file);
    settings.report = Record;
    return Vx3dsImport(("c:\\" + file).c_str(), options, &settings);
}

vx_fmt_results *SceneTest::ImportScene(const std::string &file, const std::string &bytes, vx_uint16 options,
                                       vx_3ds_settings settings)
{
    root.Write("drive_c/" + file, bytes);
    settings.report = Record;
    return VxSceneImport(("c:\\" + file).c_str(), options, &settings);
}

bool SceneTest::Reported(const std::string &line) const
{
    // Matches a whole entry, its line break included.
    for (const std::string &r : report)
        if (r == line)
            return true;
    return false;
}

std::string SceneTest::ReportText() const
{
    std::string all;
    for (const std::string &r : report)
        all += r;
    return all;
}

std::string TestData(const std::string &relative)
{
    return std::string(QUON_TEST_DATA_DIR) + "/" + relative;
}

} // namespace quon::test
