/*
 * Builds binary data files by hand and gives the scene-file tests a drive_c directory, sample
 * objects and a model comparison. Bin writes every number through u8, high byte first, and chunk
 * wraps a finished Bin in a header. Put and Bytes reach the files by host path, while the library
 * opens them through Path. RegisterMaterialsAndMaps has to run before SampleModel, which takes its
 * materials from the members a and b.
 */
#include "v1db/scene_file_fixture.h"

#include <cstring>
#include <filesystem>

namespace quon::test {

Bin &Bin::u8(unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    return *this;
}

// Bits above the low 16 are dropped by the mask in u8: 0x12345 is written as 23 45.
Bin &Bin::u16(unsigned v)
{
    return u8(v >> 8).u8(v);
}

Bin &Bin::u32(uint32_t v)
{
    return u16(v >> 16).u16(v & 0xFFFF);
}

// Copies the bit pattern rather than converting the value, so 1.0f becomes 3F 80 00 00.
Bin &Bin::f32(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return u32(w);
}

Bin &Bin::str(const char *text)
{
    s.append(text, std::strlen(text) + 1);
    return *this;
}

// The length leaves out the 8-byte header. The body must be another Bin, since the header is
// appended to s before body.s is copied.
Bin &Bin::chunk(uint32_t id, const Bin &body)
{
    u32(id).u32(static_cast<uint32_t>(body.s.size()));
    s += body.s;
    return *this;
}

Bin FileInfo(uint32_t type)
{
    return Bin().chunk(DF_CHUNKID_FILE_INFO, Bin().u32(type).u32(2));
}

std::vector<uint32_t> ChunkIds(const std::string &bytes)
{
    std::vector<uint32_t> ids;
    // Reads four bytes, so i + 4 must not pass the end. The casts stop bytes from 0x80 up being
    // sign-extended where char is signed.
    auto at = [&](size_t i) {
        return uint32_t{static_cast<unsigned char>(bytes[i])} << 24 |
               uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 16 |
               uint32_t{static_cast<unsigned char>(bytes[i + 2])} << 8 | static_cast<unsigned char>(bytes[i + 3]);
    };
    // Fewer than 8 bytes at the end are ignored, but a chunk whose body is cut short still gives
    // its id.
    for (size_t pos = 0; pos + 8 <= bytes.size(); pos += 8 + at(pos + 4))
        ids.push_back(at(pos));
    return ids;
}

SceneFileTest::SceneFileTest()
{
    std::filesystem::create_directories(root / "drive_c");
}

SceneFileTest::~SceneFileTest()
{
    // The write mode outlives the fixture, so a test that chose text must not pass it on.
    VxWriteModeSet(VX_FS_MODE_BINARY);
}

void SceneFileTest::Put(const char *name, const std::string &bytes)
{
    // A new file rather than a truncated one, which the file system would
    // flush to disk on closing.
    std::filesystem::remove(root / (std::string("drive_c/") + name));
    root.Write(std::string("drive_c/") + name, bytes);
}

std::string SceneFileTest::Bytes(const char *name) const
{
    return root.Read(std::string("drive_c/") + name).value_or("<missing>");
}

namespace {

vx_pixelmap *NamedPixelmap(const char *name)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
    pm->identifier = VxResStrDup(pm, name);
    return pm;
}

} // namespace

void SceneFileTest::RegisterMaterialsAndMaps()
{
    a = VxMaterialAdd(VxMaterialAllocate("A"));
    b = VxMaterialAdd(VxMaterialAllocate("B"));
    brick = VxMapAdd(NamedPixelmap("brick"));
    shade = VxTableAdd(NamedPixelmap("shade"));
    fog = VxTableAdd(NamedPixelmap("fog"));
}

vx_model *SceneFileTest::SampleModel(const char *name, bool mapped)
{
    vx_model *m = VxModelAllocate(name, 4, 3);
    const float p[4][3] = {{0, 0, 0}, {1.5f, 0, 0}, {0, -2.25f, 0}, {0, 0, 100}};
    for (int i = 0; i < 4; ++i) {
        m->vertices[i].p = {p[i][0], p[i][1], p[i][2]};
        if (mapped)
            m->vertices[i].map = {0.125f * i, 1.0f - 0.25f * i};
    }
    const vx_uint16 v[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 3, 2}};
    vx_material *materials[3] = {a, b, nullptr};
    for (int i = 0; i < 3; ++i) {
        vx_face &f = m->faces[i];
        std::memcpy(f.vertices, v[i], sizeof f.vertices);
        // Gives 1, 32 and 1024, which differ and use both bytes.
        f.smoothing = static_cast<vx_uint16>(1u << (i * 5));
        f.flags = static_cast<vx_uint8>(i + 1);
        f.material = materials[i];
    }
    m->flags = VX_MODF_UPDATEABLE | VX_MODF_DONT_WELD | 0x10;
    return m;
}

// An ASSERT here leaves only this function; the calling test goes on.
void ExpectSameModel(const vx_model *want, const vx_model *got)
{
    ASSERT_NE(got, nullptr);
    // A null name comes back empty from the binary form.
    EXPECT_STREQ(got->identifier ? got->identifier : "", want->identifier ? want->identifier : "");
    // Only the bits in 0x17 are expected back, and any other bit in the loaded flags fails.
    EXPECT_EQ(got->flags, want->flags & 0x17);
    ASSERT_EQ(got->nvertices, want->nvertices);
    ASSERT_EQ(got->nfaces, want->nfaces);
    for (int i = 0; i < want->nvertices; ++i) {
        const vx_vertex &w = want->vertices[i], &g = got->vertices[i];
        EXPECT_EQ(g.p.x, w.p.x) << i;
        EXPECT_EQ(g.p.y, w.p.y) << i;
        EXPECT_EQ(g.p.z, w.p.z) << i;
        EXPECT_EQ(g.map.x, w.map.x) << i;
        EXPECT_EQ(g.map.y, w.map.y) << i;
    }
    for (int i = 0; i < want->nfaces; ++i) {
        const vx_face &w = want->faces[i], &g = got->faces[i];
        EXPECT_EQ(std::memcmp(g.vertices, w.vertices, sizeof g.vertices), 0) << i;
        EXPECT_EQ(g.smoothing, w.smoothing) << i;
        EXPECT_EQ(g.flags, w.flags) << i;
        // Compares pointers, so loading must find the same registered material, not an equal copy.
        EXPECT_EQ(g.material, w.material) << i;
    }
}

} // namespace quon::test
