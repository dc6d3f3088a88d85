// The program as users run it, without a display: SDL's dummy video driver
// for the window, or no window at all (--headless), driven by scripts, with
// the trace of what happened to the window. The probe program is the same
// shell around a game that reports what the framework tells it.
#include <fstream>
#include <initializer_list>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "support/run_program.h"
#include "support/temp_root.h"

namespace quon::test {
namespace {

// What one run leaves behind. Start fills it in once the program has ended. A trace line is a
// frame number, a space and a text; Has and MenuBar both work on what Lines filters out of it.
struct Outcome {
    int status = -1;
    std::string err;   // standard error
    std::string trace; // --trace
    // The trace lines of one frame or of every frame (-1), without their
    // frame numbers.
    std::vector<std::string> Lines(const std::string &prefix, int frame = -1) const
    {
        std::vector<std::string> out;
        std::istringstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const size_t space = line.find(' ');
            // Without a space there is no frame number to split off, so the line is skipped.
            if (space == std::string::npos)
                continue;
            // The whole number is compared as text, so asking for frame 3 does not also give frame
            // 30.
            if (frame >= 0 && line.substr(0, space) != std::to_string(frame))
                continue;
            const std::string rest = line.substr(space + 1);
            // For a single frame the number is cut off, as the caller knows it. With -1 the line
            // keeps its number, as in "51 title ...", so that a test can see when something
            // happened.
            if (rest.compare(0, prefix.size(), prefix) == 0)
                out.push_back(frame >= 0 ? rest : line);
        }
        return out;
    }
    // The frame must be a real one: with -1 the lines keep their numbers and would not equal the
    // text.
    bool Has(int frame, const std::string &text) const
    {
        // Lines matches only the beginning, so the comparison below is needed: "menu 70" must not
        // count as found because of "menu 701 checked".
        for (const std::string &l : Lines(text, frame))
            if (l == text)
                return true;
        return false;
    }
    // The menu bar as the trace shows it at the end.
    std::string MenuBar() const
    {
        std::string out;
        // These lines still carry their frame number, so the text is cut after "menubar ", which
        // is 8 characters long. The indentation behind it stays, and it shows how deep an item is
        // nested.
        for (const std::string &l : Lines("menubar "))
            out += l.substr(l.find("menubar ") + 8) + "\n";
        return out;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    // Holds the script, the trace and the captured standard error of each run. Runs in the same
    // test share it, so files that one run installs are there for the next.
    TempRoot root;
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    // A list builds each setting in place and does not move it when more are added. They last
    // until the test ends.
    std::list<ScopedEnv> env;

    // Call it before Start, for the program reads its environment while it runs. Setting a name
    // again changes what the next run sees.
    void Env(const char *name, const char *value) { env.emplace_back(name, value); }

    // Runs a program of the build with the options, a script when given, and
    // the trace.
    Outcome Start(const char *program, std::vector<std::string> options, const std::string &script = "")
    {
        std::vector<std::string> args{std::string(QUON_BIN_DIR) + "/" + program};
        const std::string trace = (root / "trace.txt").string();
        // The trace and script options go ahead of the test's own, which may end in plain words
        // such as the name of a scene.
        args.insert(args.end(), {"--trace", trace});
        // An empty script means no --script option at all, not a script without events.
        if (!script.empty())
            args.insert(args.end(), {"--script", root.Write("script.txt", script).string()});
        args.insert(args.end(), options.begin(), options.end());
        Outcome r;
        r.status = RunProgram(args, root / "stderr.txt", &r.err);
        // A run that stops before it opens its trace gives an empty string here rather than an
        // error, which the script error test relies on.
        r.trace = root.Read("trace.txt").value_or("");
        return r;
    }
    Outcome Quon(std::vector<std::string> options, const std::string &script = "")
    {
        return Start("quon", std::move(options), script);
    }
    Outcome Probe(std::vector<std::string> options, const std::string &script = "")
    {
        return Start("shell_probe", std::move(options), script);
    }
    // The probe's report lines that start with the text.
    static std::vector<std::string> Report(const Outcome &r, const std::string &what)
    {
        // The text is looked for anywhere in the line, because most report lines begin with a
        // frame number: " key " finds "2 key 30 once 1". The program's own messages are in the
        // same stream, so the text has to be distinctive.
        std::vector<std::string> out;
        std::istringstream in(r.err);
        for (std::string line; std::getline(in, line);)
            if (line.find(what) != std::string::npos)
                out.push_back(line);
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(ProgramTest, MenuBarHasEveryItemWithTheStartModeChecked)
{
    const Outcome r = Quon({"--frames", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing the whole bar pins order, nesting, command numbers and check marks at once. Modes
    // count up from 700: the device's windowed entry first, then its full-screen modes. The tests
    // below use these numbers in their scripts.
    EXPECT_EQ(r.MenuBar(), "&File\n"
                           "  57601 &Open\n"
                           "  40001 E&xit\n"
                           "&Device\n"
                           "  Display (SDL2)\n"
                           "    700 Windowed ( 16 bpp ) [checked]\n"
                           "    15 bits per pixel\n"
                           "      701 640x480\n"
                           "    16 bits per pixel\n"
                           "      702 640x480\n"
                           "&View\n"
                           "  40002 &Normal\n"
                           "  -\n"
                           "  40003 &Stretch 100x100\n"
                           "  40004 &Stretch 200x200\n"
                           "  40005 &Stretch 300x300\n"
                           "&Options\n"
                           "  40006 Bilinear\n"
                           "  40011 Two Sided\n"
                           "  40007 Texture mapping\n"
                           "  40013 MMX\n" // every x86-64 processor has MMX: not greyed
                           "  -\n"
                           "  40008 Solid\n"
                           "  40009 Wireframe\n"
                           "  40010 Points\n"
                           "&Help\n"
                           "  40012 &About\n");
    // In the traces type 5 goes with 16 bits per pixel, type 4 with 15 and type 3 with 8.
    EXPECT_TRUE(r.Has(0, "device DDRAW windowed 640x480 type 5")) << r.trace;
}

TEST_F(ProgramTest, HeadlessRunsOnTheMemoryDeviceAtTheAskedSizeAndDepth)
{
    const std::string shot = (root / "shot.png").string();
    // A --shot option is a frame number, a colon and a path; the trace confirms it with the size
    // of the picture.
    Outcome r = Quon({"--headless", "--frames", "3", "--size", "320x200", "--shot", "3:" + shot});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Has(0, "device MEMORY windowed 320x200 type 5")) << r.trace;
    EXPECT_TRUE(r.Has(3, "shot " + shot + " 320x200")) << r.trace;
    // Without --bits the memory device starts at 16 bits per pixel.
    EXPECT_NE(r.MenuBar().find("  Memory (no display)\n    700 Windowed ( 16 bpp ) [checked]\n"), std::string::npos);

    // 8 bits: an indexed screen, its back buffer written through its palette.
    r = Quon({"--headless", "--frames", "2", "--bits", "8", "--shot", "2:" + shot});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Has(0, "device MEMORY windowed 640x480 type 3")) << r.trace;
    EXPECT_NE(r.MenuBar().find("700 Windowed ( 8 bpp ) [checked]"), std::string::npos);
    // No --size this time, so the picture has the default 640x480.
    EXPECT_TRUE(r.Has(2, "shot " + shot + " 640x480")) << r.trace;
}

TEST_F(ProgramTest, ModeChosenInTheDeviceMenuRestartsEngineAndGame)
{
    // Command 701 is the 15-bit full-screen mode and 700 the window, as the menu bar test lists
    // them.
    const Outcome r = Probe({"--frames", "9"}, "3 menu 701\n"
                                           "5 menu 701\n" // the same mode again
                                           "7 menu 700\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // One start at the beginning and one for each of the three commands: choosing the current mode
    // again restarts too. The types follow the modes, 5 for the window and 4 for 701.
    EXPECT_EQ(Report(r, "start"), (Lines{"start argc 1 argv0 DUMMY.EXE back 640x480 type 5 depth yes",
                                         "start argc 1 argv0 DUMMY.EXE back 640x480 type 4 depth yes",
                                         "start argc 1 argv0 DUMMY.EXE back 640x480 type 4 depth yes",
                                         "start argc 1 argv0 DUMMY.EXE back 640x480 type 5 depth yes"}))
        << r.err;
    // Each restart ends the running game first. The close of the program itself reports no end, so
    // four starts give three ends.
    EXPECT_EQ(Report(r, "end").size(), 3u);
    // The empty prefix takes every line of the frame, so this fixes the full order of a switch:
    // window and full screen first, then the device, and the check marks last.
    EXPECT_EQ(r.Lines("", 3), (Lines{"window 640x480", "fullscreen on 640x480",
                                     "device DDRAW full screen 640x480 type 4", "menu 700 unchecked",
                                     "menu 701 checked"}));
    // The old mark is removed before the new one is set. In the opposite order, choosing the same
    // mode again would leave it without a mark.
    EXPECT_EQ(r.Lines("menu ", 5), (Lines{"menu 701 unchecked", "menu 701 checked"}))
        << "the chosen mode stays checked";
    EXPECT_EQ(r.Lines("menu ", 7), (Lines{"menu 701 unchecked", "menu 700 checked"}));
    EXPECT_TRUE(r.Has(7, "device DDRAW windowed 640x480 type 5"));
}

TEST_F(ProgramTest, AltEnterSwitchesToTheDefaultFullScreenModeAndBack)
{
    const Outcome r = Quon({"--frames", "8"}, "2 key Alt+Enter down\n"
                                          "3 key Enter up\n"
                                          "5 key Alt+Enter down\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // 15 bits is preferred over 16.
    EXPECT_TRUE(r.Has(2, "device DDRAW full screen 640x480 type 4")) << r.trace;
    // 701 is the 15-bit entry: the mark moves just as if the mode had been picked from the menu.
    EXPECT_TRUE(r.Has(2, "menu 701 checked"));
    EXPECT_TRUE(r.Has(5, "fullscreen off 640x480"));
    EXPECT_TRUE(r.Has(5, "device DDRAW windowed 640x480 type 5"));
    EXPECT_TRUE(r.Has(5, "menu 700 checked"));
    // The bar read as a whole has to agree with the single change lines checked above.
    EXPECT_NE(r.MenuBar().find("700 Windowed ( 16 bpp ) [checked]"), std::string::npos);
}

TEST_F(ProgramTest, StretchFixesTheBackBufferSizeAndNormalFollowsTheScreen)
{
    auto shot = [&](const char *name) { return (root / name).string(); };
    // Each shot comes one frame after the command it tests. It shows the size that command set,
    // although the next command already stands on the same frame.
    const Outcome r = Quon({"--frames", "8"}, "2 menu 40004\n"
                                          "3 shot " + shot("a.png") + "\n"
                                          "3 menu 40002\n"
                                          "4 shot " + shot("b.png") + "\n"
                                          "4 menu 40005\n"
                                          "5 shot " + shot("c.png") + "\n"
                                          "5 key Alt+Enter down\n" // restarts with stretch on
                                          "6 shot " + shot("d.png") + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The three menu commands in turn: a fixed 200x200, the size of the screen again, then a fixed
    // 300x300.
    EXPECT_TRUE(r.Has(3, "shot " + shot("a.png") + " 200x200")) << r.trace;
    EXPECT_TRUE(r.Has(4, "shot " + shot("b.png") + " 640x480"));
    EXPECT_TRUE(r.Has(5, "shot " + shot("c.png") + " 300x300"));
    // A start with stretch on makes the back buffer 100 x 100, whichever
    // size was chosen.
    EXPECT_TRUE(r.Has(6, "shot " + shot("d.png") + " 100x100"));
}

TEST_F(ProgramTest, AboutShowsItsBoxAndTheProgramGoesOn)
{
    // No one can press a button in a headless run, so the box must not wait: its text goes to
    // standard error and to the trace, and the remaining frames are still run.
    const Outcome r = Quon({"--headless", "--frames", "4"}, "2 menu 40012\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Vexa Demo Framework: Press ALT-ENTER to toggle windowed/full screen\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(r.Has(2, "box Vexa Demo Framework: Press ALT-ENTER to toggle windowed/full screen"));
}

TEST_F(ProgramTest, FrameRateTitleFirstOnThe51stFrameOnlyInAWindow)
{
    // Titles come every 51 frames, so 110 frames hold those at 51 and 102 and end before a third
    // at 153.
    Outcome r = Quon({"--frames", "110"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines titles = r.Lines("title ");
    ASSERT_EQ(titles.size(), 2u) << r.trace;
    // rfind with position 0 tests only the start of the line. The rate that follows depends on the
    // machine and is left out of the comparison.
    EXPECT_EQ(titles[0].rfind("51 title Automa Demo       Frame rate : ", 0), 0u) << titles[0];
    EXPECT_EQ(titles[1].rfind("102 title Automa Demo       Frame rate : ", 0), 0u) << titles[1];

    // 60 frames go past the 51st, so a missing title is due to full screen and not to a run that
    // was too short.
    r = Quon({"--frames", "60"}, "1 key Alt+Enter down\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Lines("title "), Lines{}) << "full screen on DDRAW leaves the title alone";
}

TEST_F(ProgramTest, ScriptErrorsNameTheirLineAndNothingStarts)
{
    const Outcome r = Quon({"--frames", "5"}, "# a comment\n"
                                          "\n"
                                          "2 key A down\n"
                                          "3 key Q sideways\n");
    // A script error gives status 2, while the runs that fail after starting give 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script.txt:4: a key goes 'down' or 'up', not 'sideways'"), std::string::npos) << r.err;
    EXPECT_EQ(r.trace, "");
}

TEST_F(ProgramTest, FileDialogTakesTheScriptsAnswers)
{
    // One extension in capitals and one in small letters, to show that a name is found whatever
    // its case and comes back as it is spelled on disk.
    root.Write("levels/room.3DS", "not really a level");
    root.Write("levels/hall.3ds", "nor this");
    const std::string level = (root / "levels/room.3DS").string();
    // A dialog line stores the answer for the next File/Open, which is command 57601. It has to
    // stand before that command, on an earlier frame or, as at frame 9, on the same one.
    const Outcome r = Probe({"--headless", "--frames", "10"},
                        "2 dialog " + (root / "levels/room").string() + "\n" // the default extension is added
                        "3 menu 57601\n"
                        "4 dialog cancel\n"
                        "5 menu 57601\n"
                        "6 dialog " + (root / "levels/none.3ds").string() + "\n" // must exist
                        "7 menu 57601\n"
                        "8 menu 57601\n" // no answer left: cancelled
                        "9 dialog " + (root / "levels/HALL").string() + "\n" // names of any case
                        "9 menu 57601\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The probe adds one to its frame count for this line, so the numbers equal the frames in the
    // script. Cancelling, naming a file that does not exist and having no answer left all look the
    // same to the game.
    EXPECT_EQ(Report(r, " open "), (Lines{"3 open " + level, "5 open (none)", "7 open (none)", "8 open (none)",
                                          "9 open " + (root / "levels/hall.3ds").string()}));
}

// A file manager's "Open with" runs `quon FILE`: File/Open takes it at the
// start, ahead of the script's events (the loop handles one message a frame,
// and the window's first takes frame 1); the game still gets every word.
TEST_F(ProgramTest, SceneNamedOnTheCommandLineOpensFirst)
{
    root.Write("levels/room.3ds", "not really a level");
    // The scene is given by its bare name, so it has to be resolved against the directory the user
    // is in; the path the game gets is the full one.
    const ScopedCwd user(root / "levels");
    const Outcome r = Probe({"--headless", "--frames", "4", "room.3ds", "more"}, "3 dialog cancel\n3 menu 57601\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The scene from the command line opens at frame 2 and uses up no scripted answer: the cancel
    // is still there for the script's own command at frame 3.
    EXPECT_EQ(Report(r, " open "), (Lines{"2 open " + (root / "levels/room.3ds").string(), "3 open (none)"}));
    // The three words are the fixed program name, room.3ds and more. The options the shell handled
    // itself are not passed on.
    EXPECT_EQ(Report(r, "start "), Lines{"start argc 3 argv0 DUMMY.EXE back 640x480 type 5 depth yes"});

    // Still in the levels directory. A missing scene is reported by its full path and opens
    // nothing, but the run goes on and succeeds.
    const Outcome missing = Probe({"--headless", "--frames", "2", "none.3ds"});
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(Report(missing, " open "), Lines{"2 open (none)"});
    EXPECT_NE(missing.err.find((root / "levels/none.3ds").string() + ": file not found"), std::string::npos)
        << missing.err;
}

// Keys: the probe asks for the keys PROBE_KEYS names each frame.
TEST_F(ProgramTest, KeyHeldDownAnswersOnceAndEveryRepeat)
{
    // The same events serve three runs that differ only in how key 30, the letter A, is queried.
    const std::string script = "2 key A down\n"
                               "3 key A down\n" // auto-repeat
                               "4 key A down\n"
                               "6 key A up\n"
                               "8 key A down\n";
    Env("PROBE_KEYS", "30:once");
    Outcome r = Probe({"--headless", "--frames", "10"}, script);
    // Only the presses at frames 2 and 8 count; the key-downs at 3 and 4 come without a release in
    // between and are repeats.
    EXPECT_EQ(Report(r, " key "), (Lines{"2 key 30 once 1", "8 key 30 once 1"})) << r.err;
    Env("PROBE_KEYS", "30:auto");
    r = Probe({"--headless", "--frames", "10"}, script);
    // Each key-down counts here, repeats included. Frame 5 is silent, since the key is held but no
    // event arrives.
    EXPECT_EQ(Report(r, " key "), (Lines{"2 key 30 auto 1", "3 key 30 auto 1", "4 key 30 auto 1", "8 key 30 auto 1"}))
        << r.err;
    Env("PROBE_KEYS", "30:held");
    r = Probe({"--headless", "--frames", "10"}, script);
    // Held answers depend on the state and not on events: 4 frames until the release at 6, then 3
    // more to the end of the run, 7 in all.
    EXPECT_EQ(Report(r, " key ").size(), 7u) << "frames 2 to 5 and 8 to 10: " << r.err;
}

TEST_F(ProgramTest, KeyWithoutAKeyNumberIsKeyZero)
{
    // 87 is the scan code of F11. Asking for it as well shows that the key is recorded under 0 and
    // not there too.
    Env("PROBE_KEYS", "0:held,87:held");
    const Outcome r = Probe({"--headless", "--frames", "6"}, "2 key F11 down\n4 key F11 up\n");
    EXPECT_EQ(Report(r, " key "), (Lines{"2 key 0 held 1", "3 key 0 held 1"})) << r.err;
}

TEST_F(ProgramTest, AltF4IsAKeyPressAndDoesNotClose)
{
    // F4 is number 62, three after F1 at 59.
    Env("PROBE_KEYS", "62:once");
    const Outcome r = Probe({"--frames", "6"}, "2 key Alt+F4 down\n");
    EXPECT_EQ(r.status, 0);
    // The game sees the press exactly once. The two checks below make sure that the usual meaning
    // of Alt+F4 did not also stop the game or close the window.
    EXPECT_EQ(Report(r, " key "), Lines{"2 key 62 once 1"}) << r.err;
    EXPECT_EQ(Report(r, "end"), Lines{}) << "the engine was not stopped";
    EXPECT_EQ(r.Lines("window destroyed"), Lines{});
}

TEST_F(ProgramTest, MouseKeepsTheLastPositionInsideWhileCapturedOutside)
{
    // The button pressed at frame 3 captures the mouse until frame 8, so the moves between are
    // delivered even when they lie outside the window.
    const Outcome r = Probe({"--headless", "--frames", "10"}, "2 mouse 160 120\n"
                                                           "3 button left down\n"
                                                           "4 mouse -40 -20\n"  // left of and above the window
                                                           "5 mouse 700 -5\n"   // above
                                                           "6 mouse 480 360\n"
                                                           "7 mouse 700 500\n"  // right of and below: still read
                                                           "8 button left up\n"
                                                           "9 mouse -40 -20\n"); // not captured: not seen
    ASSERT_EQ(r.status, 0) << r.err;
    // Positions count from the middle of the 640x480 screen: 480 360 becomes 160 120. Frames 4 and
    // 5 are missing because a negative coordinate keeps the last position. Beyond the far edges it
    // is read: 700 500 gives 380 260. Frame 9 is missing because the button is up again. The probe
    // prints changes only, and its start values make frame 1 a change.
    EXPECT_EQ(Report(r, " mouse "), (Lines{"1 mouse -320 -240 0", "2 mouse -160 -120 0", "3 mouse -160 -120 1",
                                           "6 mouse 160 120 1", "7 mouse 380 260 1", "8 mouse 380 260 0"}));
}

// The pointer scales by back buffer over window. At 600 450 the 200x200 buffer gives 600*200/800 =
// 150 and 450*200/600 = 150; at 200 150 it gives 50 and 50. The stretch at frame 3 therefore moves
// the pointer although the mouse rests.
TEST_F(ProgramTest, MouseMovesInVirtualUnitsAndThePointerInBackBufferPixels)
{
    // 800 x 600, then Stretch 200x200: the camera's units stay those of a
    // 640 x 480 screen; the pointer is where the back buffer shows the mouse.
    const Outcome r = Probe({"--headless", "--frames", "6", "--size", "800x600"}, "2 mouse 600 450\n"
                                                                               "3 menu 40004\n"
                                                                               "5 mouse 200 150\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The window is scaled to 640x480 and then centred: 600*640/800 - 320 = 160 and 450*480/600 -
    // 240 = 120. Frame 3 has no line, since the stretch leaves these units alone.
    EXPECT_EQ(Report(r, " mouse "), (Lines{"1 mouse -320 -240 0", "2 mouse 160 120 0", "5 mouse -160 -120 0"}));
    // The probe leaves its buffers' origin at their top left corner.
    EXPECT_EQ(Report(r, " pointer "), (Lines{"1 pointer 0 0", "2 pointer 600 450", "3 pointer 150 150",
                                             "5 pointer 50 50"}));
}

// The pixels of a shot, as RGBA.
struct Picture {
    // Both start at 0, so a picture without a file answers "outside" everywhere. Check the width
    // before comparing pixels, or two pictures that failed to load would look equal.
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    explicit Picture(const std::filesystem::path &path)
    {
        int n;
        // The 4 asks for four channels whatever the file holds, so the pixel arithmetic in At is
        // the same for every shot. The file's own count lands in n and is not needed.
        if (unsigned char *data = stbi_load(path.c_str(), &w, &h, &n, 4)) {
            // The pixels are copied into the vector because the loader's buffer has to go back
            // through stbi_image_free. The cast makes the size a size_t product from the first
            // factor on.
            rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
            stbi_image_free(data);
        }
    }
    // "r,g,b", or "outside".
    std::string At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return "outside";
        // Rows follow one another from the top, 4 bytes a pixel: in a picture 640 wide, the pixel
        // at 1,2 starts at byte (2*640 + 1)*4 = 5124.
        const unsigned char *p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        // The bytes are promoted to int, so they are written as numbers and not as characters.
        // Alpha is left out.
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
};

TEST_F(ProgramTest, GamePointerAndPanelsFollowTheMouseAtAnySizeAndStretched)
{
    // The tip is the mouse position times back buffer over window: 480 360 in a 640x480 window
    // stretched to 200x200 gives 150 150, and 400 450 in 800x600 stretched to 300x300 gives 150
    // 225. The view command runs at frame 29, before the pointer is used.
    struct Case {
        const char *size;
        const char *view; // menu command, or none
        int mouse_x, mouse_y;
        int tip_x, tip_y; // in the back buffer, from its top left corner
    } cases[] = {
        {"640x480", "", 500, 400, 500, 400},
        {"800x600", "", 700, 500, 700, 500},
        {"640x480", "29 menu 40004\n", 480, 360, 150, 150}, // Stretch 200x200
        {"800x600", "29 menu 40005\n", 400, 450, 150, 225}, // Stretch 300x300
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.view);
        // Every case writes the same two files, so they are loaded within the loop before the next
        // run replaces them.
        const std::string pointer = (root / "pointer.png").string(), panel = (root / "panel.png").string();
        const std::string at = std::to_string(c.mouse_x) + " " + std::to_string(c.mouse_y);
        // The game is in play from frame 30: E opens the edit state, a right
        // click there opens its menu panel 8 to the left of and 15 above the
        // pointer.
        const Outcome r = Quon({"--headless", "--frames", "36", "--size", c.size},
                               std::string(c.view) + "30 key E down\n31 key E up\n32 mouse " + at +
                                   "\n33 shot " + pointer + "\n33 button right down\n34 button right up\n"
                                   "36 shot " + panel + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture before(pointer), after(panel);
        // A shot that did not load has no width. Stopping here keeps its "outside" answers from
        // satisfying the comparisons below.
        ASSERT_GT(before.w, 0);
        ASSERT_GT(after.w, 0);
        // The arrow: a black tip, white inside.
        EXPECT_EQ(before.At(c.tip_x, c.tip_y), "0,0,0");
        // One right and one down of the tip is already inside the arrow, and so is the next point.
        // Three points fix the place and the shape without comparing the whole picture.
        EXPECT_EQ(before.At(c.tip_x + 1, c.tip_y + 1), "255,255,255");
        EXPECT_EQ(before.At(c.tip_x + 2, c.tip_y + 4), "255,255,255");
        // The panel's title bar opened where the pointer is, and the pointer
        // is over it.
        EXPECT_NE(after.At(c.tip_x - 8 + 2, c.tip_y - 15 + 2), before.At(c.tip_x - 8 + 2, c.tip_y - 15 + 2));
        // The panel's corner is 8 left of and 15 above the tip, so both points lie 2 pixels below
        // its top edge. Equal colours 28 pixels apart show an even bar and not a stray change in
        // the scene.
        EXPECT_EQ(after.At(c.tip_x - 8 + 2, c.tip_y - 15 + 2), after.At(c.tip_x - 8 + 30, c.tip_y - 15 + 2));
        // The inside of the arrow is still white with the panel open, so the pointer is drawn over
        // the panel.
        EXPECT_EQ(after.At(c.tip_x + 1, c.tip_y + 1), "255,255,255");
    }
}

TEST_F(ProgramTest, ShotsTheRunEndsBeforeAreNamedAndTheRunFails)
{
    const std::string taken = (root / "taken.png").string(), late = (root / "late.png").string(),
                      after_end = (root / "after_end.png").string(), after_quit = (root / "after_quit.png").string();
    // Of three shots in a run of 10 frames, the one at 5 is taken. Those at 50 and 12 come too
    // late, one from an option and one from the script: both sources must be reported.
    Outcome r = Quon({"--headless", "--frames", "10", "--shot", "5:" + taken, "--shot", "50:" + late},
                     "12 shot " + after_end + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quon: shot " + late + " was not taken: the run ended after frame 10\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("quon: shot " + after_end + " was not taken: the run ended after frame 10\n"),
              std::string::npos)
        << r.err;
    // The shot that was taken must not be named among the missing ones.
    EXPECT_EQ(r.err.find(taken), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(taken));

    // Without --frames the script's quit ends the run. It comes at frame 3 before that frame is
    // finished, so the last one counted is 2.
    r = Quon({"--headless"}, "3 quit\n4 shot " + after_quit + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quon: shot " + after_quit + " was not taken: the run ended after frame 2\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ProgramTest, ModeWhoseStartFailsEndsTheRunWithItsBox)
{
    // The first start has to succeed so that there is a running mode to leave; the second is the
    // restart that command 701 causes.
    Env("PROBE_START_FAILS", "2");
    const Outcome r = Probe({"--headless", "--frames", "6"}, "2 menu 701\n");
    EXPECT_EQ(r.status, 1);
    // Two messages are expected: the warning that the game's own start failed, and the failure
    // that gives up on the device and ends the run.
    EXPECT_NE(r.err.find("Probe: Warning: Could not initialize application\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Probe: Failure: Could not start device !\n"), std::string::npos) << r.err;
    // The mark moves only once a mode has started, so the windowed entry still has it after the
    // failed switch.
    EXPECT_NE(r.MenuBar().find("700 Windowed ( 16 bpp ) [checked]"), std::string::npos) << "the check stays";
}

TEST_F(ProgramTest, PaletteThatCannotBeLoadedEndsTheStart)
{
    // With this variable set the probe asks for a palette when it opens its window. The file does
    // not exist, so the very first start fails and there is no earlier mode to return to.
    Env("PROBE_PALETTE", "missing.pal");
    const Outcome r = Probe({"--headless", "--frames", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Probe: Failure: Could not load palette missing.pal"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Probe: Warning: Could not initialize application"), std::string::npos) << r.err;
}

// Options › Texture mapping parks every material's colour map in its user
// member and brings it back; a material whose user member the program
// takes is a failure, which ends the program, its map left alone.
TEST_F(ProgramTest, TextureMappingParksTheMapsUnlessAUserMemberIsTaken)
{
    Env("PROBE_MATERIAL", "map");
    // The same command switches the maps off at frame 2 and on again at frame 4.
    Outcome r = Probe({"--headless", "--frames", "8"}, "2 menu 40007\n4 menu 40007\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Report(r, "material map"), (Lines{"2 material map off", "4 material map on"})) << r.err;

    // The probe now points the user member at the material itself, so there is no free place to
    // park the map.
    Env("PROBE_MATERIAL", "user");
    r = Probe({"--headless", "--frames", "8"}, "2 menu 40007\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failure: Cannot perform operation, app uses material 'user' field"), std::string::npos)
        << r.err;
    // The probe reports only changes, so no line means that the map was still in place in every
    // frame it ran.
    EXPECT_EQ(Report(r, "material map"), Lines{}) << r.err;
}

// Devices: the dependency file and the configured list decide what the
// Device menu offers.
class DeviceListTest : public ProgramTest {
protected:
    // Call it before the run. Devices are separated by semicolons, and their order matters: the
    // first one that can be used is the one the program starts on.
    void Config(const std::string &devices, const std::string &dependencies)
    {
        root.Write("drive_c/windows/Vexa.ini", "[Vexa]\nVEXA_DEVICES=" + devices + "\n");
        root.Write("drive_c/quon/VXDRVDEP.TXT", dependencies);
    }
};

TEST_F(DeviceListTest, DependencyFileMissing)
{
    // No frames are needed: the start alone puts the file in place, so there is something to
    // remove.
    ASSERT_EQ(Quon({"--frames", "0"}).status, 0); // installs the shipped file
    std::filesystem::remove(root / "drive_c/quon/VXDRVDEP.TXT");
    const Outcome r = Quon({"--frames", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Automa Demo: Failure: Vexa device driver dependency file VXDRVDEP.TXT missing.\n"),
              std::string::npos)
        << r.err;
    // The second run must fail because of the missing file and must not quietly install it again.
    EXPECT_FALSE(root.Read("drive_c/quon/VXDRVDEP.TXT")) << "a removed shipped file stays removed";
}

TEST_F(DeviceListTest, DeviceWithoutEntry)
{
    // MEMORY is listed and has its entry, yet the run fails: a device without an entry ends the
    // start even when another could be used.
    Config("NOENTRY;MEMORY", "MEMORY:memory.so\r\n");
    const Outcome r = Quon({"--frames", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failure: Entry for device NOENTRY is missing from VXDRVDEP.TXT. Contact Meridane."),
              std::string::npos)
        << r.err;
}

TEST_F(DeviceListTest, DeviceWithAMissingFileIsDroppedSilently)
{
    // Line ends of either kind: only a carriage return is taken off a line.
    Config("GHOST;ddraw", "# devices\r\nghost:ghost.so\r\nDDRAW:ddraw.so\n");
    const Outcome r = Quon({"--frames", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Unlike a missing entry, a missing driver file says nothing at all, not even a warning.
    EXPECT_EQ(r.err, "");
    const std::string menu = r.MenuBar();
    // The display follows the Device title directly, so nothing was listed for the device ahead of
    // it, and it holds the start mode 700.
    EXPECT_NE(menu.find("&Device\n  Display (SDL2)\n    700 Windowed"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("ghost"), std::string::npos) << menu;
}

TEST_F(DeviceListTest, NoDevicesAtAll)
{
    Config("GHOST", "GHOST:ghost.so\r\n");
    // The default device is named as well, so that it cannot supply a usable one in place of the
    // list.
    Env("VEXA_DEFAULT_DEVICE", "GHOST");
    const Outcome r = Quon({"--frames", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failure: Could not load any Vexa devices. Cannot continue."), std::string::npos) << r.err;
}

TEST_F(DeviceListTest, ModeIdentifiersBuildNameAndRenderPopups)
{
    // The mode test device's driver comes from the test driver directory set below; memory.so is
    // found without being there, beside the program.
    Config("DIRECT3D;MEMORY", "DIRECT3D:direct3d.so\r\nMEMORY:memory.so\r\n");
    Env("VEXA_PATH", QUON_TEST_DRIVER_DIR);
    const Outcome r = Probe({"--frames", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string menu = r.MenuBar();
    // The modes nest by name, then render method, then depth, while the numbers run on through the
    // whole menu: 700 to 704 for the first device and 705 to 707 for the second. A device whose
    // modes carry no such identifiers gets its depths directly. The View title at the end shows
    // that nothing follows.
    const std::string expected = "&Device\n"
                                 "  Mode test device\n"
                                 "    700 Windowed ( 16 bpp ) [checked]\n"
                                 "    Primary Display\n"
                                 "      RGB Emulation\n"
                                 "        16 bits per pixel\n"
                                 "          701 640x480\n"
                                 "        15 bits per pixel\n"
                                 "          702 640x480\n"
                                 "      Ramp Emulation\n"
                                 "        16 bits per pixel\n"
                                 "          703 640x480\n"
                                 "    Second Card\n"
                                 "      Direct3D HAL\n"
                                 "        15 bits per pixel\n"
                                 "          704 640x480\n"
                                 "  Memory (no display)\n"
                                 "    705 Windowed ( 16 bpp )\n" // only the first device's is the start's
                                 "    15 bits per pixel\n"
                                 "      706 640x480\n"
                                 "    16 bits per pixel\n"
                                 "      707 640x480\n"
                                 "&View\n";
    EXPECT_NE(menu.find(expected), std::string::npos) << menu;
}

TEST_F(DeviceListTest, FirstDeviceWithoutAModeTheProgramTakesFailsToStart)
{
    // The first device offers no mode that the program accepts. MEMORY behind it would work, but
    // the start does not move on to it.
    Config("ODDMODES;MEMORY", "ODDMODES:oddmodes.so\r\nMEMORY:memory.so\r\n");
    Env("VEXA_PATH", QUON_TEST_DRIVER_DIR);
    const Outcome r = Quon({"--frames", "3"});
    EXPECT_EQ(r.status, 1);
    // Asked for the full-screen mode it was never offered.
    EXPECT_NE(r.err.find("Automa Demo: Failure: Could not start device 'ODDMODES' full screen 0x0x0.\n"),
              std::string::npos)
        << r.err;
    // Both devices are in the menu, the first with no entry beneath its title, which is why the
    // failed start had no size to name and says 0x0x0.
    EXPECT_NE(r.MenuBar().find("&Device\n  Odd modes test device\n  Memory (no display)\n"), std::string::npos)
        << r.MenuBar();
}

// The shipped dependency file, with the program beside its display driver
// but not the renderer: the display is not offered, a device whose files are
// all there is.
TEST_F(DeviceListTest, ShippedDependenciesNameTheRenderer)
{
    namespace fs = std::filesystem;
    // The program gets a directory of its own, so that the drivers beside it are exactly those
    // placed here.
    const fs::path built(QUON_BIN_DIR), bin = root / "program/bin";
    fs::create_directories(bin / "drivers");
    // The executable is copied so that it really lives in the new directory; the driver and the
    // shared files only need to be reachable, so links do for them.
    fs::copy_file(built / "shell_probe", bin / "shell_probe");
    fs::create_symlink(built / "drivers/ddraw.so", bin / "drivers/ddraw.so");
    fs::create_directory_symlink(built / "../share", root / "program/share");
    // Read in binary, so that the line ends reach the copy as they were shipped.
    std::ifstream shipped(built / "../share/quon/root/drive_c/quon/VXDRVDEP.TXT", std::ios::binary);
    std::stringstream text;
    text << shipped.rdbuf();
    // Without this entry the display would be missing for another reason, and the test would prove
    // nothing.
    ASSERT_NE(text.str().find("DDRAW:ddraw.so"), std::string::npos) << text.str();
    // The shipped text is kept whole and the test device's entry added after it, so the display is
    // judged by its real list of files.
    Config("DDRAW;DIRECT3D", text.str() + "DIRECT3D:direct3d.so\r\n");
    Env("VEXA_PATH", QUON_TEST_DRIVER_DIR);
    std::string err;
    // Start takes its programs from the build directory, so this copy is run by hand with the same
    // trace and error files.
    const int status = RunProgram({(bin / "shell_probe").string(), "--frames", "2", "--trace",
                                   (root / "trace.txt").string()},
                                  root / "stderr.txt", &err);
    ASSERT_EQ(status, 0) << err;
    // Only the trace is filled in, which is all that MenuBar reads.
    Outcome r;
    r.trace = root.Read("trace.txt").value_or("");
    // The test device comes second in the list but takes number 700 and the check mark, since the
    // display ahead of it was dropped.
    EXPECT_NE(r.MenuBar().find("&Device\n  Mode test device\n    700 Windowed ( 16 bpp ) [checked]\n"),
              std::string::npos)
        << r.MenuBar();
    EXPECT_EQ(r.MenuBar().find("Display (SDL2)"), std::string::npos) << r.MenuBar();
}

TEST_F(DeviceListTest, FullScreenTitleFollowsTheDirectDrawName)
{
    // The test driver gives its modes two names, so one device can show both cases: 704 lies under
    // the second card and 701 under the primary display.
    Config("DIRECT3D", "DIRECT3D:direct3d.so\r\n");
    Env("VEXA_PATH", QUON_TEST_DRIVER_DIR);
    // A device "DIRECT3D" in full screen shows the rate unless its
    // DirectDraw device is "display".
    // Frame 1 takes the window's size message, frame 2 the command.
    Outcome r = Probe({"--frames", "54"}, "1 menu 704\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Has(2, "device DIRECT3D full screen 640x480 type 4")) << r.trace;
    // 54 frames leave room for a single title, and the count shows that the rate appears in full
    // screen here.
    EXPECT_EQ(r.Lines("title ").size(), 1u) << r.trace;
    // The same length of run and the same device; only the name behind the mode differs, so that
    // alone explains the missing title.
    r = Probe({"--frames", "54"}, "1 menu 701\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Has(2, "device DIRECT3D full screen 640x480 type 5")) << r.trace;
    EXPECT_EQ(r.Lines("title "), Lines{}) << r.trace;
}

} // namespace
} // namespace quon::test
