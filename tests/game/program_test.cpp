// The game through the real program: start-up, states, panels, editors,
// keys and mouse.
#include <filesystem>
#include <string>

#include <vexa/vexa.h>

#include "program_fixture.h"
#include "support/engine_fixture.h"

namespace fs = std::filesystem;

namespace quon::test {
namespace {

TEST_F(GameProgramTest, StartUpConsoleSlidesAwayAfterTheStart)
{
    // Each shot takes a frame of its own: they fall on frames 1, 10 and 30, the last because 11 +
    // 19 is 30.
    const Outcome r = Run(kSettled, Script(1)
                                        .Shot(Shot("console_start"))
                                        .Wait(8)
                                        .Shot(Shot("console_sliding"))
                                        .Wait(kSettled - 11)
                                        .Shot(Shot("play")));
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectReference("console_start");
    ExpectReference("console_sliding");
    ExpectReference("play");
    // Text positions are on the virtual screen: (-304, -224) is column 16, row 16 of the shot.
    ExpectTexts("play", {{-304, -224, "No game files loaded!!!!"}});
    EXPECT_TRUE(fs::exists(root / "drive_d/checkme.pix"));
}

TEST_F(GameProgramTest, EditStateAndItsMainMenuPanel)
{
    const Point centre = Client(0, 0);
    // The panel opens 8 to the left and 15 above the pointer.
    const Point title = Client(-8 + 10, -15 + 5);
    const Point dragged = Client(-8 + 10 + 60, -15 + 5 + 70);
    // The panel moves as far as the pointer does between press and release, here 60 and 70, so its
    // corner goes from (-8, -15) to (52, 55). The arrow and item positions below count from there.
    const int px = -8 + 60, py = -15 + 70;
    const Point edit_arrow = Client(px + kMainWidth - 5, py + 14 + 22 + 5);
    const Point psx = Client(px + 10, py + 14 + 33 + 5);
    Script s(kSettled);
    s.Key("E").Wait(1).Shot(Shot("edit"));
    s.Click("right", centre).Wait(1).Shot(Shot("menu_open"));
    // The stop at (32, 25) makes the drag two steps; the panel's final place depends only on where
    // it was grabbed and where it is let go.
    s.Move(title).Button("left", true).Move(Client(-8 + 40, -15 + 40)).Move(dragged).Button("left", false);
    s.Wait(1).Shot(Shot("menu_dragged"));
    s.Move(edit_arrow).Wait(1).Shot(Shot("menu_submenu"));
    // A right click flips the check item but keeps the panel open, so the tick can be shot.
    s.Click("right", psx).Wait(1).Shot(Shot("menu_checked"));
    s.Click("left", psx).Move(Client(-320, -240)).Wait(1).Shot(Shot("menu_closed"));
    // frame() is already one past the last shot's frame, so the run does not end before that shot
    // is due.
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *name : {"edit", "menu_open", "menu_dragged", "menu_submenu", "menu_checked"})
        ExpectReference(name);
    ExpectTexts("edit", {{-304, -224, "Generic edit state"}, {-288, -160, "Moving camera model"}});
    // The left click unticked it again and closed the panel.
    EXPECT_TRUE(Same("menu_closed", "edit"));
}

TEST_F(GameProgramTest, PageDownOpensTheConsoleHalfWayAndCloses)
{
    Script s(kSettled);
    // The key goes down on frame 30 and up on 31, so the shots fall on 36 and 49, one with the
    // console still moving and one with it at rest.
    s.Key("PageDown").Wait(4).Shot(Shot("console_opening")).Wait(12).Shot(Shot("console_open"));
    s.Key("PageDown").Wait(14).Shot(Shot("console_closed"));
    // The option takes its shot on frame 29, ahead of the script's first event, so it shows the
    // screen before the console was called.
    const Outcome r =
        Run(s.frame() + 1, s, {"--shot", std::to_string(kSettled - 1) + ":" + Shot("before").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectReference("console_opening");
    ExpectReference("console_open");
    EXPECT_TRUE(Same("console_closed", "before"));
}

TEST_F(GameProgramTest, LightEditorWithNoLevel)
{
    Script s(kSettled);
    EditorItem(s, 0).Shot(Shot("lights"));
    // The right click now opens the light editor's own panel, at the same offset from the pointer
    // as the main menu.
    s.Click("right", Client(0, 0)).Wait(1).Shot(Shot("lights_menu"));
    // Its "Exit" goes back to edit.
    // Its rows: the separator (item 31), then "Exit".
    s.Click("left", Client(-8 + 10, -15 + 14 + 11 + 5)).Move(Client(250, 200)).Wait(1).Shot(Shot("back"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectReference("lights");
    ExpectReference("lights_menu");
    ExpectReference("back");
    // With no level the count is 0, but the text still speaks of light 1.
    ExpectTexts("lights", {{-304, -224, "Edit Lights state"}, {-288, -168, "Light 1 out of 0 lights"}});
    ExpectTexts("back", {{-304, -224, "Generic edit state"}});
}

TEST_F(GameProgramTest, AnimationEditorShowsTwoViews)
{
    Script s(kSettled);
    // Item 1 of the sub-panel is "Animations".
    EditorItem(s, 1).Shot(Shot("animation"));
    s.Click("right", Client(0, 0)).Wait(1).Shot(Shot("animation_menu"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectReference("animation");
    ExpectReference("animation_menu");
}

TEST_F(GameProgramTest, ASavesTheFrameBeforeInEditOnly)
{
    // The run in play has to come first: both runs share the root, and a file saved by the edit
    // run would still be there.
    Script s(kSettled);
    s.Key("A").Wait(1);
    const Outcome r0 = Run(s.frame() + 1, s);
    ASSERT_EQ(r0.status, 0) << r0.err;
    EXPECT_FALSE(fs::exists(root / "drive_c/quon.pix"));

    Script e(kSettled);
    e.Key("E").Wait(5);
    // Kept before the key is added: A goes down on frame 37, so the option's shot on frame 36 is
    // the frame before it.
    const int frame = e.frame();
    e.Key("A");
    const Outcome r = Run(frame + 3, e, {"--shot", std::to_string(frame - 1) + ":" + Shot("before_a").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(root / "drive_c/quon.pix"));

    // The snapshot is the shot of the frame before the key.
    DiagCapture diag;
    // The engine runs here in the test's own process, only to load the snapshot; End closes it
    // even when an assertion returns early.
    ASSERT_EQ(VxBegin(), VXE_OK);
    struct End {
        ~End() { VxEnd(); }
    } end;
    vx_pixelmap *snapshot = VxPixelmapLoad((root / "drive_c/quon.pix").c_str());
    ASSERT_NE(snapshot, nullptr);
    const Picture shot = PngRead(Shot("before_a"));
    ASSERT_EQ(snapshot->width, shot.w);
    ASSERT_EQ(snapshot->type, VX_PMT_RGB_565);
    int off = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) {
            const vx_uint32 p = VxPixelmapPixelGet(snapshot, x - snapshot->origin_x, y - snapshot->origin_y);
            const unsigned char *q = &shot.rgba[(static_cast<size_t>(y) * shot.w + x) * 4];
            // The shot's channels are cut to 5, 6 and 5 bits before comparing, so the low bits it
            // gained on the way to 8 do not count. White is 31, 63, 31 on both sides.
            off += (p >> 11) != q[0] >> 3u || (p >> 5 & 0x3F) != q[1] >> 2u || (p & 0x1F) != q[2] >> 3u;
        }
    EXPECT_EQ(off, 0);
}

TEST_F(GameProgramTest, QQuitsFromEveryStateAlsoWithAPanelOpen)
{
    struct Case {
        const char *name;
        int item; // of the "Edit" sub-panel; -1 none
        bool edit, panel;
    } const cases[] = {{"play", -1, false, false},
                       {"edit", -1, true, true},
                       {"lights", 0, true, true},
                       {"animation", 1, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script s(kSettled);
        // EditorItem presses E itself, so E is added here only for the case that stays in plain
        // edit.
        if (c.item >= 0)
            EditorItem(s, c.item);
        else if (c.edit)
            s.Key("E");
        if (c.panel)
            s.Click("right", Client(0, 0)).Wait(1).Shot(Shot(std::string(c.name) + "_panel"));
        s.Key("Q");
        // The missed shot is due on quit + 5 while the run may last to quit + 50, so running out
        // of frames cannot be why it is missing.
        const int quit = s.frame();
        // A shot that would be taken had the program gone on: the run says
        // it was not.
        s.Wait(5).Shot(Shot("after"));
        const Outcome r = Run(quit + 50, s);
        // Status 1 comes from the shot not taken, so here it is the sign that Q worked.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("quon: shot " + Shot("after").string() + " was not taken"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Shot("after")));
        // The panel's shot shows that the script got as far as Q with the panel up. Its name
        // carries the case, since all cases share one root.
        if (c.panel) {
            EXPECT_TRUE(fs::exists(Shot(std::string(c.name) + "_panel")));
        }
    }
}

// Mouse drags seen in what is drawn: the world's model actor shows how the
// camera moved.
TEST_F(GameProgramTest, MouseDragsMoveTheCamera)
{
    // Holds one or two buttons while the pointer goes down in five steps of 10 * dy, one a frame,
    // then lets go. An assertion that fails in here leaves only the lambda, and the test goes on.
    auto drag = [&](const char *button, const char *second, int dy, const std::string &name) {
        Script s(kSettled);
        s.Move(Client(0, 0)).Button(button, true);
        if (second)
            s.Button(second, true);
        for (int i = 1; i <= 5; i++)
            s.Move(Client(0, 10 * i * dy));
        s.Button(button, false);
        if (second)
            s.Button(second, false);
        // The pointer ends where the still run leaves it, so its place cannot account for a
        // difference.
        s.Move(Client(250, 200)).Wait(1).Shot(Shot(name));
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    // This shot falls on frame 51 and the right drag's on frame 40, so the comparison also needs a
    // scene that does not change by itself.
    Script still(kSettled);
    still.Move(Client(250, 200)).Wait(20).Shot(Shot("still"));
    ASSERT_EQ(Run(still.frame() + 1, still).status, 0);
    drag("right", nullptr, 1, "right_vertical");
    drag("left", nullptr, 1, "left_vertical");
    drag("left", "right", 1, "both_vertical");
    // The camera turns only left and right: a vertical right drag leaves it.
    EXPECT_TRUE(Same("right_vertical", "still"));
    ExpectReference("left_vertical");
    ExpectReference("both_vertical");
    // Same is also false when a shot is missing; the two reference checks above would already have
    // failed then.
    EXPECT_FALSE(Same("left_vertical", "both_vertical"));
}

TEST_F(GameProgramTest, MissingBackdropCouldNotInitializeApplication)
{
    ASSERT_EQ(Run(1).status, 0); // the first start installs the shipped files
    fs::remove(root / "drive_c/quon/data/maps/screens/backscr.pix");
    // The removed file has to stay missing on this second start for the warning to appear.
    const Outcome r = Run(5);
    EXPECT_NE(r.err.find("Warning: Could not initialize application"), std::string::npos) << r.err;
}

TEST_F(GameProgramTest, MissingStartupImageIsTheLoadersFailureAndNothingIsSaved)
{
    ASSERT_EQ(Run(1).status, 0);
    fs::remove(root / "drive_c/quon/fli/1-1anim/QRTEST/pneu2.tga");
    // The first run wrote this file, so it must go too, or the last check would find the old copy.
    fs::remove(root / "drive_d/checkme.pix");
    const Outcome r = Run(5);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Failure: "), std::string::npos) << r.err;
    // The message has to name the file that could not be loaded, not merely report a failure.
    EXPECT_NE(r.err.find("pneu2.tga"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "drive_d/checkme.pix"));
}

} // namespace
} // namespace quon::test
