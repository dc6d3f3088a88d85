/*
 * Turns a Scene into the bytes of a 3D Studio file, held in memory until the caller writes them
 * out. Level3dsBytes first has NamesFit check names and counts, so the writing functions below can
 * narrow sizes to 16 bits unchecked. They then append to one shared Writer, whose stack of open
 * chunks makes nesting follow the order of Begin and End calls. Each Begin therefore needs its own
 * End before the bytes are taken.
 */
#include "level3ds.h"

#include <cstring>

namespace quon::mklevel {

namespace {

// Chunks are written with a zero length that End fills in, so a chunk's
// children are written in place.
class Writer {
public:
    // Remembers the chunk's start as an offset, which stays good when the string reallocates as it
    // grows.
    void Begin(uint16_t id)
    {
        open_.push_back(bytes_.size());
        U16(id);
        U32(0);
    }
    // Closes the innermost open chunk. Its length counts the six header bytes and all children: a
    // percent chunk holding one U16 is 8 bytes, and a shininess chunk round it 14.
    void End()
    {
        const size_t at = open_.back();
        open_.pop_back();
        const uint32_t length = static_cast<uint32_t>(bytes_.size() - at);
        // The length sits after the two-byte id, low byte first: 14 becomes 0E 00 00 00.
        for (int i = 0; i < 4; i++)
            bytes_[at + 2 + i] = static_cast<char>(length >> (8 * i));
    }
    void U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // Copies the float's bit pattern rather than converting its value, so 1.0f goes out as 00 00
    // 80 3F.
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Point(Vec3 p)
    {
        F32(p.x);
        F32(p.y);
        F32(p.z);
    }
    // The extra byte is the terminating zero, which marks where the name ends, as no length is
    // stored.
    void Str(const std::string &s) { bytes_.append(s.c_str(), s.size() + 1); }
    // Leaves the writer spent. A chunk still open here would keep its length of zero.
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
    std::vector<size_t> open_;
};

enum : uint16_t {
    kMain = 0x4D4D,
    kVersion = 0x0002,
    kEditor = 0x3D3D,
    kMeshVersion = 0x3D3E,
    kMasterScale = 0x0100,
    kColour24 = 0x0011,
    kPercent = 0x0030,
    kMaterial = 0xAFFF,
    kMaterialName = 0xA000,
    kAmbient = 0xA010,
    kDiffuse = 0xA020,
    kSpecular = 0xA030,
    kShininess = 0xA040,
    kShading = 0xA100,
    kTextureMap = 0xA200,
    kMapName = 0xA300,
    kObject = 0x4000,
    kTriangles = 0x4100,
    kVertices = 0x4110,
    kFaces = 0x4120,
    kFaceMaterial = 0x4130,
    kSmoothing = 0x4150,
    kMapping = 0x4140,
    kLocalAxes = 0x4160,
    kLight = 0x4600,
    kSpotlight = 0x4610,
    kCamera = 0x4700,
};

// Every edge of a face is visible.
constexpr uint16_t kFaceEdgesVisible = 0x7;

void Colour(Writer &w, uint16_t id, Rgb c)
{
    w.Begin(id);
    w.Begin(kColour24);
    w.U8(c.r);
    w.U8(c.g);
    w.U8(c.b);
    w.End();
    w.End();
}

void MaterialWrite(Writer &w, const Material &m)
{
    w.Begin(kMaterial);
    w.Begin(kMaterialName);
    w.Str(m.name);
    w.End();
    Colour(w, kAmbient, m.ambient);
    Colour(w, kDiffuse, m.diffuse);
    Colour(w, kSpecular, m.specular);
    w.Begin(kShininess);
    w.Begin(kPercent);
    w.U16(m.shininess);
    w.End();
    w.End();
    w.Begin(kShading);
    w.U16(m.shading);
    w.End();
    if (!m.map.empty()) {
        w.Begin(kTextureMap);
        w.Begin(kPercent);
        w.U16(100);
        w.End();
        w.Begin(kMapName);
        w.Str(m.map);
        w.End();
        w.End();
    }
    w.End();
}

void MeshWrite(Writer &w, const Mesh &m)
{
    // An object's name comes straight after the header, before its child chunks, with no chunk of
    // its own.
    w.Begin(kObject);
    w.Str(m.name);
    w.Begin(kTriangles);
    w.Begin(kVertices);
    w.U16(static_cast<uint16_t>(m.vertices.size()));
    for (const Vec3 &v : m.vertices)
        w.Point(v);
    w.End();
    if (!m.uv.empty()) {
        w.Begin(kMapping);
        // One pair of coordinates per vertex, so the vertex count serves here; NamesFit has made
        // sure uv holds exactly twice as many floats.
        w.U16(static_cast<uint16_t>(m.vertices.size()));
        for (float f : m.uv)
            w.F32(f);
        w.End();
    }
    // The mesh lies in the level's own axes.
    w.Begin(kLocalAxes);
    for (Vec3 p : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, 0}})
        w.Point(p);
    w.End();
    // Stays open past the face list, because the material and smoothing chunks are its children.
    w.Begin(kFaces);
    w.U16(static_cast<uint16_t>(m.faces.size()));
    for (const Face &f : m.faces) {
        w.U16(f.a);
        w.U16(f.b);
        w.U16(f.c);
        w.U16(kFaceEdgesVisible);
    }
    if (!m.material.empty()) {
        w.Begin(kFaceMaterial);
        w.Str(m.material);
        w.U16(static_cast<uint16_t>(m.faces.size()));
        // One material covers the whole mesh, so the list names every face index from 0 up.
        for (size_t i = 0; i < m.faces.size(); i++)
            w.U16(static_cast<uint16_t>(i));
        w.End();
    }
    // Holds no count: the reader gets one 32-bit mask per face, in the order of the face list.
    w.Begin(kSmoothing);
    for (const Face &f : m.faces)
        w.U32(f.smoothing);
    w.End();
    w.End();
    w.End();
    w.End();
}

void LightWrite(Writer &w, const Light &l)
{
    w.Begin(kObject);
    w.Str(l.name);
    w.Begin(kLight);
    w.Point(l.position);
    // The colour chunk lies directly in the light, without the outer chunk that Colour would add.
    w.Begin(kColour24);
    w.U8(l.colour.r);
    w.U8(l.colour.g);
    w.U8(l.colour.b);
    w.End();
    if (l.spot) {
        w.Begin(kSpotlight);
        w.Point(l.target);
        w.F32(l.hotspot);
        w.F32(l.falloff);
        w.End();
    }
    w.End();
    w.End();
}

void CameraWrite(Writer &w, const Camera &c)
{
    w.Begin(kObject);
    w.Str(c.name);
    w.Begin(kCamera);
    w.Point(c.position);
    w.Point(c.target);
    w.F32(c.bank);
    w.F32(c.lens);
    w.End();
    w.End();
}

// Names as the importer takes them: object names of 11 characters at most,
// material names of 16, map names of 13.
bool NamesFit(const Scene &scene, std::string *error)
{
    // Measures names without their terminating zero, and sets *error only on a misfit, so error
    // must not be null.
    auto fits = [&](const std::string &name, size_t most, const char *what) {
        if (!name.empty() && name.size() <= most)
            return true;
        *error = std::string(what) + " name '" + name + "' is empty or too long";
        return false;
    };
    // An empty map name passes, since MaterialWrite then leaves out the texture chunk.
    for (const Material &m : scene.materials)
        if (!fits(m.name, 16, "material") || (!m.map.empty() && !fits(m.map, 13, "map")))
            return false;
    for (const Mesh &m : scene.meshes) {
        if (!fits(m.name, 11, "object"))
            return false;
        // Counts are stored in 16 bits: 65535 still fits, while 65536 would be written as 0.
        if (m.vertices.empty() || m.vertices.size() > 0xFFFF || m.faces.empty() || m.faces.size() > 0xFFFF ||
            (!m.uv.empty() && m.uv.size() != 2 * m.vertices.size())) {
            *error = "mesh '" + m.name + "' has counts the format cannot hold";
            return false;
        }
    }
    for (const Light &l : scene.lights)
        if (!fits(l.name, 11, "light"))
            return false;
    for (const Camera &c : scene.cameras)
        if (!fits(c.name, 11, "camera"))
            return false;
    return true;
}

} // namespace

// An empty result can only mean failure, as even a scene with nothing in it yields the main chunk
// and its headers.
std::string Level3dsBytes(const Scene &scene, std::string *error)
{
    if (!NamesFit(scene, error))
        return {};
    Writer w;
    w.Begin(kMain);
    w.Begin(kVersion);
    w.U32(3);
    w.End();
    w.Begin(kEditor);
    w.Begin(kMeshVersion);
    w.U32(2);
    w.End();
    w.Begin(kMasterScale);
    w.F32(1.0f);
    w.End();
    // Materials first: a face list names only materials already read.
    for (const Material &m : scene.materials)
        MaterialWrite(w, m);
    for (const Mesh &m : scene.meshes)
        MeshWrite(w, m);
    for (const Light &l : scene.lights)
        LightWrite(w, l);
    for (const Camera &c : scene.cameras)
        CameraWrite(w, c);
    // Closes the editor chunk, then the main one, whose length is thus the size of the whole file.
    w.End();
    w.End();
    return w.Take();
}

} // namespace quon::mklevel
