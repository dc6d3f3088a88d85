// The console: its log, its overlay scene, sliding open and closed, the
// cursor.
#include <string>

#include "game_fixture.h"

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;

class ConsoleTest : public GameTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Start(), VXE_OK);
        for (int i = 0; i < 25; i++)
            Frame();
        ASSERT_EQ(ConsoleHeight(), 0);
    }
};

TEST_F(ConsoleTest, KeepsTheLast40LinesCutTo255Characters)
{
    for (int i = 0; i < 45; i++)
        ConsolePrint(("line " + std::to_string(i)).c_str());
    EXPECT_STREQ(ConsoleLine(0), "line 5");
    EXPECT_STREQ(ConsoleLine(39), "line 44");
    const std::string lng(300, 'x');
    ConsolePrint(lng.c_str());
    EXPECT_EQ(std::string(ConsoleLine(39)), lng.substr(0, 255));
    EXPECT_STREQ(ConsoleLine(38), "line 44");
    // A percent sign is a character like any other.
    ConsolePrint("100% %s %d");
    EXPECT_STREQ(ConsoleLine(39), "100% %s %d");
    EXPECT_EQ(ConsoleLine(40), nullptr);
    EXPECT_EQ(ConsoleLine(-1), nullptr);
}

TEST_F(ConsoleTest, OverlayIsATexturedSquareBeforeABlackOneSeenByItsOwnCamera)
{
    vx_model *model = VxModelFind("overlaymod");
    vx_material *front = VxMaterialFind("overlaymat");
    vx_material *back = VxMaterialFind("overlaymat2");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(front->colour_map, game.backdrop);
    EXPECT_EQ(front->colour, 0xFFFFFFu);
    EXPECT_EQ(front->flags, 0x22826u);
    EXPECT_EQ(back->flags & ~VX_MATF_MAP_INTERPOLATION, 0x806u);
    EXPECT_EQ(back->colour, 0u);
    EXPECT_EQ(model->flags & VX_MODF_UPDATEABLE, VX_MODF_UPDATEABLE);

    Press(kKeyPageDown);
    fake.renders.clear();
    Frame();
    ASSERT_EQ(fake.renders.size(), 2u);
    const FakeFramework::Render &r = fake.renders[1];
    EXPECT_STREQ(r.camera->identifier, "cameraoverlay");
    EXPECT_EQ(r.camera->parent, r.world);
    vx_actor *panel = nullptr;
    for (vx_actor *a = r.world->children; a; a = a->next)
        if (a->type == VX_ACTOR_MODEL)
            panel = a;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->model, model);
    // At 20 pixels the camera sits (460 / 480) * 200 lower, 190 away.
    EXPECT_NEAR(r.camera->t.t.mat.m[3][1], -460.0f / 480 * 200, 1e-3f);
    EXPECT_FLOAT_EQ(r.camera->t.t.mat.m[3][2], 190.0f);
}

TEST_F(ConsoleTest, PageDownSlidesItHalfOpenAndBackFromWhereverItIs)
{
    Press(kKeyPageDown);
    Frame();
    EXPECT_EQ(ConsoleMode(), CONSOLE_OPEN);
    for (int frame = 1; frame < 12; frame++) {
        EXPECT_EQ(ConsoleHeight(), 20 * frame);
        Frame();
    }
    EXPECT_EQ(ConsoleHeight(), 240);
    Frame();
    EXPECT_EQ(ConsoleHeight(), 240);
    Press(kKeyPageDown);
    Frame();
    EXPECT_EQ(ConsoleHeight(), 220);

    // Reversed on the way: it goes back from 160 at once.
    for (int i = 0; i < 3; i++)
        Frame();
    EXPECT_EQ(ConsoleHeight(), 160);
    Press(kKeyPageDown);
    Frame();
    EXPECT_EQ(ConsoleHeight(), 180);
}

TEST_F(ConsoleTest, OpenFromFullHeightItSlidesUpToHalf)
{
    ConsoleModeSet(CONSOLE_LOADING);
    Frame();
    EXPECT_EQ(ConsoleHeight(), 480);
    // Page Down does nothing while loading.
    Press(kKeyPageDown);
    Frame();
    EXPECT_EQ(ConsoleMode(), CONSOLE_LOADING);
    ConsoleModeSet(CONSOLE_OPEN);
    for (int i = 0; i < 11; i++)
        Frame();
    EXPECT_EQ(ConsoleHeight(), 260);
    Frame();
    EXPECT_EQ(ConsoleHeight(), 240);
}

TEST_F(ConsoleTest, LinesAndTheBlinkingCursorAreDrawnFromTheBottomUp)
{
    ConsolePrint("W");
    ConsoleModeSet(CONSOLE_OPEN);
    for (int i = 0; i < 12; i++)
        Frame();
    ASSERT_EQ(ConsoleHeight(), 240);
    // Line 39 at y = 240 - 744 + 468 = -36; the prompt row at -24 holds the
    // cursor, 8 by 9 from x = -300, every other 4 frames.
    auto any = [&](vx_int32 x0, vx_int32 y0, vx_int32 w, vx_int32 h, vx_uint32 c) {
        for (vx_int32 y = y0; y < y0 + h; y++)
            for (vx_int32 x = x0; x < x0 + w; x++)
                if (Pixel(x, y) == c)
                    return true;
        return false;
    };
    EXPECT_TRUE(any(-300, -36, 10, 9, 0xFFFF));
    int shown = 0;
    for (int frame = 0; frame < 8; frame++) {
        Frame();
        const bool cursor = Pixel(-300, -24) == 0x2108 && Pixel(-293, -16) == 0x2108;
        shown += cursor;
    }
    EXPECT_EQ(shown, 4);
}

TEST_F(ConsoleTest, LoadingShowsEachLineAsItIsWritten)
{
    ConsoleModeSet(CONSOLE_LOADING);
    VxPixelmapFill(fake.screen, 0x1234);
    ConsolePrint("Loading");
    // The line went to the screen at once, at full height: line 39 at y = 204.
    bool white = false;
    for (vx_int32 y = 204; y < 213; y++)
        for (vx_int32 x = -300; x < -260; x++)
            white |= VxPixelmapPixelGet(fake.screen, x, y) == 0xFFFF;
    EXPECT_TRUE(white);
}

TEST_F(ConsoleTest, LoadingDrawsThePanelOnceAndRestoresItForEachLine)
{
    auto scribbled = [] {
        for (vx_int32 y = -240; y < 240; y++)
            for (vx_int32 x = -320; x < 320; x++)
                if (VxPixelmapPixelGet(game.back_buffer, x, y) == 0x1234)
                    return true;
        return false;
    };
    ConsoleModeSet(CONSOLE_LOADING);
    fake.renders.clear();
    ConsolePrint("one");
    ASSERT_EQ(fake.renders.size(), 1u);
    // What is drawn over the panel between two lines is gone with the next,
    // and the panel is not drawn again.
    VxPixelmapFill(game.back_buffer, 0x1234);
    VxPixelmapFill(game.depth_buffer, 0x1234);
    ConsolePrint("two");
    EXPECT_EQ(fake.renders.size(), 1u);
    EXPECT_FALSE(scribbled());
    EXPECT_NE(VxPixelmapPixelGet(game.depth_buffer, 0, 0), 0x1234u);

    // A frame between two lines draws the panel again, and so does a new load.
    Frame();
    EXPECT_EQ(fake.renders.size(), 3u);
    ConsolePrint("three");
    EXPECT_EQ(fake.renders.size(), 4u);
    ConsoleModeSet(CONSOLE_LOADING);
    ConsolePrint("four");
    EXPECT_EQ(fake.renders.size(), 5u);
}

TEST_F(ConsoleTest, FileOpenWithNoLevelShowsTheLoadingLinesAndCloses)
{
    fake.dialog_answer = "c:\\levels\\room.3ds";
    LevelOpen();
    // There is no such file.
    EXPECT_STREQ(ConsoleLine(37), "Loading level 'c:\\levels\\room.3ds'");
    EXPECT_STREQ(ConsoleLine(38), "Failure: Could not open file 'c:\\levels\\room.3ds' for reading");
    EXPECT_STREQ(ConsoleLine(39), "Level load failed");
    EXPECT_EQ(ConsoleMode(), CONSOLE_CLOSED);
    EXPECT_EQ(ConsoleHeight(), 480);

    fake.dialog_answer = nullptr;
    ConsolePrint("after");
    LevelOpen();
    EXPECT_STREQ(ConsoleLine(39), "after");
}

} // namespace
} // namespace quon::test
