// Fixtures for the material script and 3D Studio tests: a scene database
// session with a data root of its own, and 3DS files made chunk by chunk.
#ifndef QUON_TESTS_SCENE_FIXTURE_H
#define QUON_TESTS_SCENE_FIXTURE_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::test {

// Little-endian fields of a 3DS file.
std::string U16(uint16_t v);
std::string U32(uint32_t v);
std::string F32(float v);
std::string Floats(std::initializer_list<float> values);
std::string Str(const std::string &text); // with its terminator

// A chunk: its data, then its children. length, when set, replaces the
// length the chunk would have.
struct Chunk {
    Chunk(uint16_t id_, std::string data_ = "", std::vector<Chunk> children_ = {})
        : id(id_), data(std::move(data_)), children(std::move(children_))
    {
    }

    uint16_t id;
    std::string data;
    std::vector<Chunk> children;
    int64_t length = -1;

    std::string Bytes() const;
};

// Import settings without a report function (the fixture adds its own).
vx_3ds_settings Settings(vx_uint8 flags, vx_uint8 flags1 = 0, vx_scalar hither = 0, vx_scalar yon = 0,
                         vx_scalar scale = 1);

// Pieces of scenes.
Chunk Scene(std::vector<Chunk> editor, std::vector<Chunk> keyframer = {});
Chunk Colour24(uint8_t r, uint8_t g, uint8_t b);
Chunk Percent(uint16_t amount);
// A material with its name, diffuse colour and, when given, a texture map.
Chunk Material(const std::string &name, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50,
               const std::string &map = "", std::vector<Chunk> more = {});
// A triangle mesh object; faces are three vertex indices each, all edges
// visible. Extra chunks go into the mesh (after the face list) and into the
// face list.
Chunk Mesh(const std::string &name, const std::vector<float> &xyz, const std::vector<uint16_t> &faces,
           std::vector<Chunk> mesh_more = {}, std::vector<Chunk> face_more = {});
Chunk MaterialGroup(const std::string &material, const std::vector<uint16_t> &faces);
// A keyframer object node.
Chunk ObjectNode(const std::string &name, int16_t parent, const std::string &instance = "",
                 float px = 0, float py = 0, float pz = 0);

// Each test runs in a scene database session (VxV1dbBegin to VxV1dbEnd) with
// diagnostics captured and a fresh data root.
class SceneTest : public ::testing::Test {
protected:
    SceneTest();
    ~SceneTest() override;

    // Writes the bytes as <root>/drive_c/scene.3ds and imports "c:\scene.3ds"
    // with the settings, the report going to report.
    vx_fmt_results *Import(const std::string &bytes, vx_uint16 options = VX_FMT_ALL,
                           vx_3ds_settings settings = Settings(0));
    // Copies tests/data/3ds/<file> below the root and imports it.
    vx_fmt_results *ImportReal(const std::string &file, vx_uint16 options = VX_FMT_ALL,
                               vx_3ds_settings settings = Settings(VX_3DS_FLAT_HIERARCHY));
    // Writes the bytes as <root>/drive_c/<file> and imports "c:\<file>" as
    // a scene of any kind.
    vx_fmt_results *ImportScene(const std::string &file, const std::string &bytes, vx_uint16 options = VX_FMT_ALL,
                                vx_3ds_settings settings = Settings(0));

    bool Reported(const std::string &line) const;
    std::string ReportText() const;

    TempRoot root;
    DiagCapture diag;
    std::vector<std::string> report;
    const char *scene_path = "c:\\scene.3ds";
};

// tests/data/<relative>
std::string TestData(const std::string &relative);

} // namespace quon::test

#endif
