// The game run around a framework of the tests' own: memory pixelmaps for
// the screen and buffers, input the test sets, and a renderer that records
// what it is asked to draw.
#ifndef QUON_TESTS_GAME_FIXTURE_H
#define QUON_TESTS_GAME_FIXTURE_H

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_private.h"
#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::test {

struct FakeFramework {
    vx_uint8 screen_type = VX_PMT_RGB_565;
    vx_int32 width = 640, height = 480;
    vx_pixelmap *screen = nullptr;
    vx_pixelmap *back = nullptr;
    vx_pixelmap *depth = nullptr;
    vx_int32 mouse_x = 0, mouse_y = 0;
    vx_uint32 buttons = 0;
    std::set<vx_uint32> held;
    std::set<vx_uint32> pressed; // not yet asked for once
    const char *dialog_answer = nullptr;
    int double_buffers = 0;

    struct Render {
        vx_actor *world, *camera;
        vx_pixelmap *colour, *depth;
    };
    std::vector<Render> renders;
    int zb_begins = 0, zb_ends = 0;
};
extern FakeFramework fake;

// Each test: a data root with the game's shipped files, the engine and the
// scene database running, diagnostics captured.
class GameTest : public ::testing::Test {
protected:
    GameTest();
    ~GameTest() override;

    // GameInit's result; the test ends the game itself or the fixture does.
    vx_error Start();
    void End();
    // A framework restart: the game and the engine end and start again.
    vx_error Restart();
    vx_error Frame();
    // A key pressed before the next frame (and let go after it).
    void Press(vx_uint32 key);
    void Mouse(vx_int32 x, vx_int32 y, vx_uint32 buttons = 0);
    // A full press and release of a button at a point, over two frames.
    void Click(vx_int32 x, vx_int32 y, vx_uint32 button);
    // The back buffer pixel at back-buffer coordinates (origin at the centre).
    vx_uint32 Pixel(vx_int32 x, vx_int32 y);
    bool Exists(const char *relative) const;

    TempRoot root;
    std::optional<ScopedCwd> cwd;
    DiagCapture diag;
    bool started = false;
};

} // namespace quon::test

#endif
