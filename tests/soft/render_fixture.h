// The software renderer under test, loaded through the engine, and what its
// tests build: prepared models by hand, cameras, lights.
#ifndef QUON_TESTS_SOFT_RENDER_FIXTURE_H
#define QUON_TESTS_SOFT_RENDER_FIXTURE_H

#include <array>
#include <cstddef>
#include <string>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/driver.h>
#include <vexa/vexa.h>

#include "../../drivers/soft/render/softrend.h"
#include "primrec.h"
#include "support/engine_fixture.h"

namespace quon::test {

// A prepared model in one block, laid out as preparation lays it out, from
// groups given by hand. Face planes come from the vertices; edges are
// numbered per group, an edge shared by two faces once, unless given.
class PreparedModel {
public:
    struct Group {
        vx_object *stored = nullptr;
        std::vector<vx_prepared_vertex> vertices;
        std::vector<std::array<vx_uint16, 3>> faces;
        std::vector<std::array<vx_uint16, 3>> edges; // empty: numbered here
        std::vector<vx_uint32> vertex_colours;        // empty: white
        std::vector<vx_uint32> face_colours;
    };

    explicit PreparedModel(std::vector<Group> groups);
    vx_prepared_model *get() { return model_; }

private:
    // The block is over-aligned as preparation's is, so it goes back the same way.
    struct AlignedDelete {
        void operator()(std::byte *p) const { ::operator delete[](p, std::align_val_t{32}); }
    };
    std::unique_ptr<std::byte[], AlignedDelete> block_;
    vx_prepared_model *model_ = nullptr;
};

vx_prepared_vertex Vertex(float x, float y, float z, float u = 0, float v = 0, float nx = 0, float ny = 0,
                          float nz = 1);

// One group, one triangle.
PreparedModel Triangle(vx_prepared_vertex a, vx_prepared_vertex b, vx_prepared_vertex c, vx_object *stored = nullptr);

// The engine running with the recording primitive library open, so the
// renderer made here draws into its record, and a colour buffer (and depth
// buffer) as the scene walk would set them.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Through the renderer's own table, as the engine calls it.
    const vx_renderer_dispatch *R() const;
    vx_error PartSet(vx_token part, vx_int32 index, vx_token t, vx_value v);
    vx_error PartSetF(vx_token part, vx_int32 index, vx_token t, float f);
    vx_error PartSetP(vx_token part, vx_int32 index, vx_token t, const void *p);
    vx_error PartSetT(vx_token part, vx_int32 index, vx_token t, vx_uint32 u);

    // A perspective camera as the scene walk sets it (hither, yon; vertical
    // and horizontal field of view fov_degrees).
    void Perspective(float fov_degrees, float hither, float yon);
    void ModelToView(const vx_matrix34 &m);
    // A light in view space.
    void PointLight(int index, vx_vector3 position, vx_uint32 colour, float c, float l, float q);

    vx_error Draw(PreparedModel &m, vx_object *state = nullptr, vx_token type = VXT_TRIANGLE);
    vx_error DrawOnScreen(PreparedModel &m, vx_object *state = nullptr, vx_token type = VXT_TRIANGLE);
    vx_error Flush();

    // What was recorded since the last Clear, after a flush: the renderer
    // hands a frame's batches over when it ends.
    std::vector<primrec_primitive> Recorded();
    void Clear();

    DiagCapture diag;
    vx_pixelmap *colour = nullptr, *depth = nullptr;
    vx_object *facility = nullptr, *renderer = nullptr;
    vx_object *model_format = nullptr, *buckets_format = nullptr, *lighting_format = nullptr;
    primrec_library *rec = nullptr;

public:
    static constexpr int kWidth = 64, kHeight = 48;
};

// Path of a driver only the tests load.
std::string TestDriverPath(const char *name);

} // namespace quon::test

#endif
