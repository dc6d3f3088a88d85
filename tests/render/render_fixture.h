// Scene tests: a started scene database drawing through the recording
// renderer, and small scenes built for them.
#ifndef QUON_TESTS_RENDER_RENDER_FIXTURE_H
#define QUON_TESTS_RENDER_RENDER_FIXTURE_H

#include <string>
#include <vector>

#include "render/recorder_fixture.h"

namespace quon::test {

class RenderTest : public ::testing::Test {
protected:
    // Started after the driver list and the capture are in place.
    struct Database {
        Database() { EXPECT_EQ(VxV1dbBegin(), VXE_OK); }
        ~Database() { VxV1dbEnd(); }
    };

    // Starts the scene database's renderer on a recording renderer and
    // empties the log.
    void BeginRenderer();

    // A 640 x 480 colour buffer unless told otherwise.
    vx_pixelmap *Buffer(vx_int32 width = 640, vx_int32 height = 480);

    vx_actor *Actor(vx_actor *parent, vx_uint8 type = VX_ACTOR_NONE, void *type_data = nullptr);
    vx_actor *Translated(vx_actor *parent, vx_uint8 type, vx_scalar x, vx_scalar y, vx_scalar z);
    // A model that looks prepared to the scene walk, with the given box; it
    // is never registered, so nothing prepares or clears it.
    vx_model *Model(const char *name, vx_bounds3 bounds = {{-1, -1, -1}, {1, 1, 1}});
    vx_actor *ModelActor(vx_actor *parent, vx_model *model = nullptr);

    // A world with a camera 5 units up its z axis, looking down it.
    void World();

    // The calls without their values: "partSet MATRIX MODEL_TO_VIEW_HINT_T".
    std::vector<std::string> Calls() const;
    // The draws through the model format or stored geometry, in order.
    std::vector<recorder_entry> Draws() const;

    RecorderDrivers drivers;
    DiagCapture diag;
    Database db;
    Recorder rec;

    vx_actor *world = nullptr;
    vx_actor *camera = nullptr;
    vx_pixelmap *colour = nullptr;

private:
    vx_prepared_model prepared_{};
};

// Values of a 3x4 matrix as the log prints them.
void ExpectMatrixNear(const float *got, const vx_matrix34 &want, float tolerance = 1e-5f);

} // namespace quon::test

#endif
