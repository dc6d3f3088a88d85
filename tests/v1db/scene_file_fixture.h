// Scene-file tests: a started database with a fresh data root, files put
// and read back as bytes, binary chunks built by hand, and a sample model,
// material and actor tree to save.
#ifndef QUON_TESTS_V1DB_SCENE_FILE_FIXTURE_H
#define QUON_TESTS_V1DB_SCENE_FILE_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_root.h"
#include "v1db/v1db_fixture.h"

namespace quon::test {

// Big-endian pieces of a binary data file, appended in order.
struct Bin {
    std::string s;
    Bin &u8(unsigned v);
    Bin &u16(unsigned v);
    Bin &u32(uint32_t v);
    Bin &f32(float v);
    Bin &str(const char *text); // with its 0 byte
    Bin &chunk(uint32_t id, const Bin &body);
};

// FILE_INFO of the given file type.
Bin FileInfo(uint32_t type);

// The ids of a binary file's chunks, in order.
std::vector<uint32_t> ChunkIds(const std::string &bytes);

class SceneFileTest : public V1dbTest {
protected:
    SceneFileTest();
    ~SceneFileTest() override;

    static std::string Path(const char *name) { return std::string("c:\\") + name; }
    void Put(const char *name, const std::string &bytes);
    std::string Bytes(const char *name) const;

    // Registered materials A and B, a registered map "brick" and tables
    // "shade" and "fog".
    void RegisterMaterialsAndMaps();
    // A model of four vertices (texture coordinates when mapped) and three
    // faces with materials A, B and none; kept by preparation.
    vx_model *SampleModel(const char *name, bool mapped);

    vx_material *a = nullptr;
    vx_material *b = nullptr;
    vx_pixelmap *brick = nullptr;
    vx_pixelmap *shade = nullptr;
    vx_pixelmap *fog = nullptr;
    TempRoot root;
};

void ExpectSameModel(const vx_model *want, const vx_model *got);

} // namespace quon::test

#endif
