// The game's start, its states and keys, the mouse moving the camera or the
// level, the state box and the pointer.
#include <cmath>
#include <cstring>

#include "game_fixture.h"

namespace quon::test {
namespace {

using quon::game::game;
using namespace quon::game;

// Compares all twelve entries, each within 0.0001. Rows 0 to 2 are the orientation and row 3 is
// the translation, so a moved actor is not near even if it has not turned.
bool Near(const vx_matrix34 &a, const vx_matrix34 &b)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            if (std::fabs(a.m[i][j] - b.m[i][j]) > 1e-4f)
                return false;
    return true;
}

// The level's orientation after a start, which key C also restores. It has no translation, so a
// match with it shows that the level is back at the origin too.
vx_matrix34 StartOrientation()
{
    vx_matrix34 m;
    VxMatrix34Identity(&m);
    VxMatrix34PreRotateX(&m, 0xC004);
    return m;
}

TEST_F(GameTest, StartBuildsTheWorldCameraAndSceneRootAndEndsClosed)
{
    ASSERT_EQ(Start(), VXE_OK);
    // The message is evaluated only when the check fails, that is, when the list has a first
    // element.
    EXPECT_TRUE(diag.failures.empty()) << diag.failures.front();
    EXPECT_EQ(game.state, GAME_STATE_PLAY);

    ASSERT_NE(game.camera, nullptr);
    EXPECT_STREQ(game.camera->identifier, "camera");
    EXPECT_EQ(game.camera->parent, game.world);
    const auto *c = static_cast<const vx_camera *>(game.camera->type_data);
    EXPECT_EQ(c->type, VX_CAMERA_PERSPECTIVE);
    EXPECT_EQ(c->field_of_view, 0x271A);
    EXPECT_FLOAT_EQ(c->hither_z, 2.0f);
    EXPECT_FLOAT_EQ(c->yon_z, 20000.0f);
    // The expected aspect is 1.6, though the fake's screen is 640 by 480, a ratio of 1.33.
    EXPECT_FLOAT_EQ(c->aspect, 1.6f);
    EXPECT_FLOAT_EQ(game.camera->t.t.mat.m[3][1], 6.0f);
    EXPECT_FLOAT_EQ(game.camera->t.t.mat.m[3][2], 100.0f);

    EXPECT_EQ(game.scene_root->parent, game.world);
    EXPECT_TRUE(Near(game.scene_root->t.t.mat, StartOrientation()));
    // The world also holds a model actor without a model: the default model.
    int models = 0;
    for (vx_actor *a = game.world->children; a; a = a->next)
        if (a->type == VX_ACTOR_MODEL && a->model == nullptr)
            models++;
    EXPECT_EQ(models, 1);

    // Half of 640 by 480: the origin is the centre, which is why the tests read pixels at negative
    // coordinates.
    EXPECT_EQ(game.back_buffer->origin_x, 320);
    EXPECT_EQ(game.back_buffer->origin_y, 240);
    EXPECT_NE(VxTableFind("shade"), nullptr);
    EXPECT_EQ(VxMapFind("backscr"), game.backdrop);
    // The start-up image check copied the image to drive D.
    EXPECT_TRUE(Exists("drive_d/checkme.pix"));

    // The log has 40 lines with the newest last. The start writes six, at 34 to 39, so the 34
    // above them are still empty.
    for (int i = 0; i < 34; i++)
        EXPECT_STREQ(ConsoleLine(i), "") << i;
    const char *const kLines[] = {"Quon V1.01 + Editor", "===================", "", "Init screens", "Init worlds",
                                  "Loading VUE animations"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(ConsoleLine(34 + i), kLines[i]);
    EXPECT_EQ(ConsoleMode(), CONSOLE_CLOSED);
    // Every material, the console's among them, interpolates its map.
    vx_material *overlay = VxMaterialFind("overlaymat");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->flags & VX_MATF_MAP_INTERPOLATION);
}

TEST_F(GameTest, ConsoleSlidesAwayTwentyPixelsAFrameAfterTheStart)
{
    ASSERT_EQ(Start(), VXE_OK);
    // The mode is already closed after the start, but the height only follows frame by frame: 480
    // / 20 = 24 frames.
    EXPECT_EQ(ConsoleHeight(), 480);
    for (int frame = 1; frame <= 24; frame++) {
        Frame();
        EXPECT_EQ(ConsoleHeight(), 480 - 20 * frame);
    }
    // One frame more shows that the height stops at 0 instead of going on to -20.
    Frame();
    EXPECT_EQ(ConsoleHeight(), 0);
}

TEST_F(GameTest, FrameRendersTheWorldThroughThePlayerCameraAndShowsIt)
{
    ASSERT_EQ(Start(), VXE_OK);
    fake.renders.clear();
    // The console needs 24 frames to slide away, and until then its overlay is a second render in
    // each frame.
    for (int i = 0; i < 30; i++)
        Frame();
    fake.renders.clear();
    Frame();
    ASSERT_EQ(fake.renders.size(), 1u); // the console is closed by now
    EXPECT_EQ(fake.renders[0].world, game.world);
    EXPECT_EQ(fake.renders[0].camera, game.camera);
    EXPECT_EQ(fake.renders[0].colour, game.back_buffer);
    EXPECT_EQ(fake.renders[0].depth, game.depth_buffer);
    // Shown: the screen holds the back buffer.
    EXPECT_EQ(std::memcmp(fake.screen->pixels, game.back_buffer->pixels, 640 * 480 * 2), 0);
}

TEST_F(GameTest, StateBoxTextsByState)
{
    ASSERT_EQ(Start(), VXE_OK);
    // Lets the console slide off the screen, where it would cover the pixels read below.
    for (int i = 0; i < 25; i++)
        Frame();
    struct Case {
        vx_int32 state;
        bool box;
    } const cases[] = {{GAME_STATE_PLAY, true},
                       {GAME_STATE_EDIT, true},
                       {GAME_STATE_LIGHTS, true},
                       {GAME_STATE_ANIMATION, false}};
    // Keeps the pointer away from both corners of the box, so that it is not drawn over them.
    Mouse(300, 200);
    for (const Case &c : cases) {
        GameStateSet(c.state, -1);
        Frame();
        // (-320, -240) is the box's corner; the text starts 16 pixels in.
        EXPECT_EQ(Pixel(-320, -240), c.box ? 0x2108u : 0u) << c.state;
        // The opposite corner: from -320 to -161 is 160 columns and from -240 to -177 is 64 rows.
        EXPECT_EQ(Pixel(-161, -177), c.box ? 0x2108u : 0u) << c.state;
    }
}

TEST_F(GameTest, KeyEEntersEditWhereTheContextPanelIsTheMainMenuAndASavesASnapshotInTheSameFrame)
{
    ASSERT_EQ(Start(), VXE_OK);
    // Gives the back buffer a finished frame of play, which is what the snapshot then holds.
    Frame();
    // Both keys go down before a single frame. The snapshot depends on E being handled before A,
    // since A does nothing in play.
    Press(kKeyE);
    Press(kKeyA);
    Frame();
    EXPECT_EQ(game.state, GAME_STATE_EDIT);
    EXPECT_TRUE(Exists("drive_c/quon.pix"));
    // The snapshot is the frame before: the state box of play.
    vx_pixelmap *snapshot = VxPixelmapLoad("c:\\quon.pix");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->width, 640);
    EXPECT_EQ(snapshot->type, VX_PMT_RGB_565);

    // A right click in empty space opens the main menu now.
    Click(0, 0, kButtonRight);
    vx_int32 x, y;
    EXPECT_EQ(MenuSlotPanel(0, &x, &y), panels.main);
    // The panel's corner lies 8 pixels left of the click at (0, 0) and 15 above it.
    EXPECT_EQ(x, -8);
    EXPECT_EQ(y, -15);
}

TEST_F(GameTest, AIsASnapshotOnlyInEdit)
{
    ASSERT_EQ(Start(), VXE_OK);
    Press(kKeyA);
    Frame();
    EXPECT_FALSE(Exists("drive_c/quon.pix"));
}

TEST_F(GameTest, LSwitchesTheMouseToTheLevelAndCPutsTheLevelBack)
{
    ASSERT_EQ(Start(), VXE_OK);
    Press(kKeyL);
    Frame();
    EXPECT_TRUE(game.move_scene);
    // Movement is the difference between two frames, so the button first goes down at one point
    // and the mouse moves in the next frame: 30 across and 10 down.
    Mouse(0, 0, kButtonRight);
    Frame();
    Mouse(30, 10, kButtonRight);
    Frame();
    EXPECT_FALSE(Near(game.scene_root->t.t.mat, StartOrientation()));
    // The button is let go without moving the mouse, so that no drag turns the level again in the
    // frame that resets it.
    Mouse(30, 10, 0);
    Press(kKeyC);
    Frame();
    EXPECT_TRUE(Near(game.scene_root->t.t.mat, StartOrientation()));

    // In edit L flips back; C does nothing there.
    GameStateSet(GAME_STATE_EDIT, panels.main);
    Press(kKeyL);
    Frame();
    EXPECT_FALSE(game.move_scene);
}

TEST_F(GameTest, QEndsTheGameFromEveryStateAlsoWithAPanelOpen)
{
    ASSERT_EQ(Start(), VXE_OK);
    for (vx_int32 state : {GAME_STATE_PLAY, GAME_STATE_EDIT, GAME_STATE_LIGHTS, GAME_STATE_ANIMATION}) {
        // The main panel is set as the context panel in each state, play included, so that the
        // right click below has something to open.
        GameStateSet(state, panels.main);
        Mouse(0, 0);
        Frame();
        Click(0, 0, kButtonRight);
        ASSERT_EQ(MenuSlotPanel(0, nullptr, nullptr), panels.main) << state;
        Frame();
        // With the panel open a frame still succeeds, so the failure after the next press comes
        // from Q.
        EXPECT_EQ(Frame(), VXE_OK);
        Press(kKeyQ);
        EXPECT_EQ(Frame(), VXE_FAIL) << state;
        // A panel left open would still be in slot 0 for the next state and satisfy its check
        // without a click.
        MenuCloseAll();
    }
}

// One drag and its effect on the camera or the level. Buttons is a bit mask: 1 is left, 2 is right
// and 3 is both.
struct MoveCase {
    const char *name;
    vx_uint32 buttons;
    vx_int32 dx, dy;
    bool scene; // SceneModelMove rather than CameraMove
    bool turns; // the orientation rows change
    vx_vector3 moved; // the translation's change, in the actor's own frame
};

class MouseMoveTest : public GameTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MouseMoveTest, MovesTheActor)
{
    const MoveCase &c = GetParam();
    ASSERT_EQ(Start(), VXE_OK);
    vx_actor *actor = c.scene ? game.scene_root : game.camera;
    // Identity orientation, so the actor's frame is the parent's.
    VxMatrix34Identity(&actor->t.t.mat);
    const vx_matrix34 before = actor->t.t.mat;
    // Buttons and movement are put straight into the game's state and the mover is called without
    // a frame, so the result depends on these three values alone.
    game.buttons = c.buttons;
    game.dx = c.dx;
    game.dy = c.dy;
    if (c.scene)
        SceneModelMove(actor);
    else
        CameraMove(actor);
    const vx_matrix34 &m = actor->t.t.mat;
    // Near compares translations as well, so row 3 is cleared to leave the orientation. The matrix
    // before the move was the identity, whose row 3 is already zero.
    vx_matrix34 rows_only = m;
    rows_only.m[3][0] = rows_only.m[3][1] = rows_only.m[3][2] = 0;
    EXPECT_EQ(!Near(rows_only, before), c.turns);
    EXPECT_NEAR(m.m[3][0], c.moved.x, 1e-5f);
    EXPECT_NEAR(m.m[3][1], c.moved.y, 1e-5f);
    EXPECT_NEAR(m.m[3][2], c.moved.z, 1e-5f);
}

// A pixel moves the actor 0.3 units, so 10 across gives 3 and 20 down gives 6. With both buttons
// the vertical part goes to z; with the left one it goes to y with its sign turned, as screen rows
// count downwards. The names become parts of test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Buttons, MouseMoveTest,
    ::testing::Values(
        // Both buttons: sideways and forward, no y part.
        MoveCase{"BothCamera", 3, 10, 20, false, false, {3, 0, 6}},
        MoveCase{"BothScene", 3, 10, 20, true, false, {3, 0, 6}},
        // Left: sideways and up, no z part.
        MoveCase{"LeftCamera", 1, 10, 20, false, false, {3, -6, 0}},
        MoveCase{"LeftScene", 1, -10, -20, true, false, {-3, 6, 0}},
        // Right, vertical only: the camera does not turn, the level tilts.
        MoveCase{"RightVerticalCamera", 2, 0, 25, false, false, {0, 0, 0}},
        MoveCase{"RightVerticalScene", 2, 0, 25, true, true, {0, 0, 0}},
        MoveCase{"RightHorizontalCamera", 2, 25, 0, false, true, {0, 0, 0}},
        MoveCase{"NoButton", 0, 25, 25, false, false, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

TEST_F(GameTest, RightDragTurnsTheOrientationRowsAndKeepsTheTranslation)
{
    ASSERT_EQ(Start(), VXE_OK);
    vx_matrix34 &m = game.camera->t.t.mat;
    // A copy, because m refers to the camera's own matrix and changes with the move.
    const vx_matrix34 before = m;
    game.buttons = kButtonRight;
    game.dx = 40;
    game.dy = 33; // the camera turns about its vertical axis only
    CameraMove(game.camera);
    vx_matrix34 r;
    // The vertical part is 0 although dy is 33, so the comparison fails if the camera takes dy
    // into account.
    VxMatrix34RollingBall(&r, 40, 0, 100);
    vx_matrix34 expected;
    VxMatrix34Mul(&expected, &before, &r);
    // The product puts the translation through the rotation as well. Row 3 is set back because the
    // camera turns on the spot.
    for (int j = 0; j < 3; j++)
        expected.m[3][j] = before.m[3][j];
    EXPECT_TRUE(Near(m, expected));
}

TEST_F(GameTest, PointerIsTheArrowOfTheTable)
{
    ASSERT_EQ(Start(), VXE_OK);
    // K is black, W is white and a dot is a pixel the pointer leaves alone.
    static const char *const kArrow[] = {
        "KK.......", "KWK......", "KWWK.....", "KWWWK....", "KWWWWK...",
        "KWWWWWK..", "KWWWWWWK.", "KWWKWWKKK", "KKKKKWWK.", ".....KKK.",
    };
    // A colour that is neither black nor white, so that an untouched pixel can be told from a
    // drawn one.
    VxPixelmapFill(game.back_buffer, 0x1234);
    // The point passed is the top left pixel of the arrow, its tip.
    PointerDraw(game.back_buffer, 0xFFFF, 100, -50);
    for (int row = 0; row < 10; row++)
        for (int column = 0; column < 9; column++) {
            const char c = kArrow[row][column];
            const vx_uint32 want = c == 'K' ? 0 : c == 'W' ? 0xFFFF : 0x1234;
            EXPECT_EQ(Pixel(100 + column, -50 + row), want) << row << "," << column;
        }
}

TEST_F(GameTest, AnimationStateRendersTwoViewsWithTheirCamerasAndDividesTheScreen)
{
    ASSERT_EQ(Start(), VXE_OK);
    // With the console still sliding, its overlay would add a third render.
    for (int i = 0; i < 30; i++)
        Frame();
    GameStateSet(GAME_STATE_ANIMATION, panels.animation);
    fake.renders.clear();
    Mouse(300, 200);
    Frame();
    ASSERT_EQ(fake.renders.size(), 2u);
    EXPECT_EQ(fake.renders[0].world, game.animation_world);
    EXPECT_STREQ(fake.renders[0].camera->identifier, "anim_camera1");
    EXPECT_EQ(fake.renders[0].colour, game.top_view);
    EXPECT_STREQ(fake.renders[1].camera->identifier, "anim_camera2");
    EXPECT_EQ(fake.renders[1].colour, game.free_view);
    EXPECT_EQ(fake.renders[1].depth, game.depth_buffer);
    EXPECT_FLOAT_EQ(fake.renders[0].camera->t.t.mat.m[3][2], 50.0f);
    EXPECT_FLOAT_EQ(fake.renders[1].camera->t.t.mat.m[3][2], 100.0f);

    EXPECT_EQ(game.top_view->base_x, 0);
    // Bases count from the buffer's top left corner, so (320, 240) is the centre: the free view is
    // the lower right quarter and starts at (0, 0) in the coordinates Pixel takes.
    EXPECT_EQ(game.free_view->base_x, 320);
    EXPECT_EQ(game.free_view->base_y, 240);
    EXPECT_EQ(game.free_view->width, 320);
    // The white cross, and the labels two pixels in from each view's corner.
    EXPECT_EQ(Pixel(-200, 0), 0xFFFFu);
    EXPECT_EQ(Pixel(0, 100), 0xFFFFu);
    // A point inside the top view, away from the cross and the label. It is black because the fake
    // renderer draws nothing.
    EXPECT_EQ(Pixel(-100, -100), 0u);
    // Looks for one white pixel in a box of 40 by 9, so it shows that text is there but not what
    // it says.
    auto any_text = [&](vx_int32 x0, vx_int32 y0) {
        for (int y = y0; y < y0 + 9; y++)
            for (int x = x0; x < x0 + 40; x++)
                if (Pixel(x, y) == 0xFFFF)
                    return true;
        return false;
    };
    EXPECT_TRUE(any_text(-318, -238)); // "Top view"
    EXPECT_TRUE(any_text(2, 2));       // "Free view"
    EXPECT_TRUE(any_text(224, -231));  // "Animation editor"
}

TEST_F(GameTest, ViewsFollowTheBackBufferWhenItIsResized)
{
    ASSERT_EQ(Start(), VXE_OK);
    // The colour and depth buffers are resized together, since a render uses them as a pair.
    VxPixelmapResize(fake.back, 200, 100);
    VxPixelmapResize(fake.depth, 200, 100);
    // The new centre is 200 / 2 = 100 across and 100 / 2 = 50 down, and both views are laid out
    // again from it.
    GameBuffersRefresh();
    EXPECT_EQ(game.back_buffer->origin_x, 100);
    ASSERT_NE(game.top_view, nullptr);
    ASSERT_NE(game.free_view, nullptr);
    EXPECT_EQ(game.top_view->width, 100);
    EXPECT_EQ(game.free_view->base_x, 100);
    EXPECT_EQ(game.free_view->base_y, 50);
    // A view draws into the back buffer's own memory, so it must hold the pointer that is current
    // after the resize.
    EXPECT_EQ(game.free_view->pixels, game.back_buffer->pixels);
    GameStateSet(GAME_STATE_ANIMATION, -1);
    EXPECT_EQ(Frame(), VXE_OK);
}

TEST_F(GameTest, RestartMakesEverythingAnewButKeepsTheTransformStoreAndTheLog)
{
    ASSERT_EQ(Start(), VXE_OK);
    transform_record *store = game.transforms;
    ASSERT_NE(store, nullptr);
    GameStateSet(GAME_STATE_LIGHTS, panels.lights);
    ConsolePrint("kept");
    // Called directly, so that the state between the end and the new start can be checked.
    GameEnd();
    EXPECT_EQ(fake.zb_ends, 1);
    EXPECT_EQ(game.back_buffer, nullptr);
    EXPECT_EQ(game.depth_buffer, nullptr);
    // The game has already ended, and without this Restart would end it a second time.
    started = false;
    ASSERT_EQ(Restart(), VXE_OK);
    EXPECT_EQ(game.transforms, store);
    EXPECT_EQ(game.state, GAME_STATE_PLAY);
    EXPECT_STREQ(ConsoleLine(33), "kept");
    // No context panel in play.
    Click(0, 0, kButtonRight);
    // The lights panel set before the restart is forgotten, so the click opens nothing and slot 0
    // is empty, which reads as -1.
    EXPECT_EQ(MenuSlotPanel(0, nullptr, nullptr), -1);
}

TEST_F(GameTest, MissingBackdropFailsTheStartWithoutAMessage)
{
    std::filesystem::remove(root / "drive_c/quon/data/maps/screens/backscr.pix");
    // The start reports this only through its result: neither a failure nor a warning is recorded.
    EXPECT_EQ(Start(), VXE_FAIL);
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_TRUE(diag.warnings.empty());
}

TEST_F(GameTest, MissingStartupImageIsTheLoadersFailureAndNothingIsSaved)
{
    std::filesystem::remove(root / "drive_c/quon/fli/1-1anim/QRTEST/pneu2.tga");
    Start();
    // Exactly one failure: the loader names the file, and the game adds no message of its own.
    ASSERT_EQ(diag.failures.size(), 1u);
    EXPECT_NE(diag.failures[0].find("pneu2.tga"), std::string::npos) << diag.failures[0];
    EXPECT_FALSE(Exists("drive_d/checkme.pix"));
}

} // namespace
} // namespace quon::test
