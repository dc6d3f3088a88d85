/*
 * Runs the built program headless on a script of timed input and judges it by exit status,
 * captured output and PNG shots. Run writes the script into the test's root and starts the
 * program; ExpectReference, ExpectTexts and Same read the shots back from that root, so they only
 * make sense after Run. Pictures are compared on colour alone, and an expected text is drawn
 * afresh with the engine to compare against. PanelWidth and EditorItem work out where panels and
 * their rows lie, so that scripts can point at them.
 */
#include "program_fixture.h"

#include <algorithm>
#include <cstdlib>

#include <stb_image.h>
#include <vexa/vexa.h>

#include "support/engine_fixture.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace quon::test {

Picture PngRead(const fs::path &path)
{
    Picture p;
    int n;
    // The 4 asks for RGBA whatever the file holds, so the size is always w * h * 4; n, the file's
    // own channel count, goes unused.
    if (unsigned char *data = stbi_load(path.c_str(), &p.w, &p.h, &n, 4)) {
        p.rgba.assign(data, data + static_cast<size_t>(p.w) * p.h * 4);
        stbi_image_free(data);
    } else {
        // ok() looks at w alone, so a failed load has to leave it at 0.
        p.w = p.h = 0;
    }
    return p;
}

// Two empty pictures count as equal, so callers check ok() first. Different sizes give one more
// than a's pixel count, which no real comparison can reach.
int PixelsOff(const Picture &a, const Picture &b)
{
    if (a.w != b.w || a.h != b.h)
        return a.w * a.h + 1;
    int off = 0;
    // The end of the range is exclusive: bytes i to i + 2 are compared and alpha is ignored.
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        off += !std::equal(&a.rgba[i], &a.rgba[i + 3], &b.rgba[i]);
    return off;
}

::testing::AssertionResult Shows(const Picture &shot, const Text &text)
{
    if (!shot.ok())
        return ::testing::AssertionFailure() << "no shot";
    // The text drawn alone on a screen of the shot's size, as the game draws it.
    DiagCapture diag;
    if (VxBegin() != VXE_OK)
        return ::testing::AssertionFailure() << "the engine did not start";
    // Ends the engine on each of the returns below, and before diag goes, as locals are destroyed
    // in reverse order.
    struct End {
        ~End() { VxEnd(); }
    } end;
    vx_pixelmap *alone = VxPixelmapAllocate(VX_PMT_RGB_565, shot.w, shot.h, nullptr, 0);
    if (alone == nullptr)
        return ::testing::AssertionFailure() << "no memory";
    // With the origin at the centre, text.x and text.y mean the same as on the virtual screen. In
    // a shot 640 wide, column 0 is read back as x = -320.
    alone->origin_x = static_cast<vx_int16>(shot.w / 2);
    alone->origin_y = static_cast<vx_int16>(shot.h / 2);
    VxPixelmapFill(alone, 0);
    VxPixelmapText(alone, text.x, text.y, 0xFFFF, &fntp7x9, text.text.c_str());
    // The box starts inside out, so the first drawn pixel sets all four sides; right still at -1
    // means nothing was drawn.
    int left = shot.w, right = -1, top = shot.h, bottom = -1;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if (VxPixelmapPixelGet(alone, x - alone->origin_x, y - alone->origin_y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return ::testing::AssertionFailure() << "'" << text.text << "' draws nothing";
    int off = 0;
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) {
            const unsigned char *p = &shot.rgba[(static_cast<size_t>(y) * shot.w + x) * 4];
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            // Counts both a missing white pixel and a white one too many. Where the font has no
            // pixel, anything but pure white passes, so the background may vary.
            off += white != (VxPixelmapPixelGet(alone, x - alone->origin_x, y - alone->origin_y) != 0);
        }
    if (off != 0)
        return ::testing::AssertionFailure() << "'" << text.text << "' at " << text.x << ", " << text.y << ": "
                                             << off << " pixels differ";
    return ::testing::AssertionSuccess();
}

int PanelWidth(const char *title, std::initializer_list<const char *> items, bool arrows, bool checks)
{
    int w = std::max<int>(32, VxPixelmapTextWidth(nullptr, &fntp7x9, title));
    for (const char *t : items)
        w = std::max<int>(w, VxPixelmapTextWidth(nullptr, &fntp7x9, t));
    // The arrow and tick columns add 12 each and the margin 8: a widest text of 90 with both gives
    // 122, and the least width is 40.
    return w + (arrows ? 12 : 0) + (checks ? 12 : 0) + 8;
}
const int kMainWidth =
    PanelWidth("Main menu", {"Info", "New", "Edit", "PSX emulation", "", "Exit to game"}, true, true);
const int kEditWidth = PanelWidth("Edit", {"Lights", "Animations"}, false, false);

Script &EditorItem(Script &s, int item)
{
    const int px = -8, py = -15;
    // The panel's corner is 8 left of and 15 above the click. Below it come 14 for the title, 11 a
    // row and 5 to a row's middle, so row 2 is at y = 26. Resting on the arrow column opens the
    // sub-panel without a click.
    s.Key("E").Click("right", Client(0, 0)).Move(Client(px + kMainWidth - 5, py + 14 + 22 + 5));
    const int sx = px + kMainWidth + 4, sy = py + 22;
    // Item 1 is at y = 7 + 14 + 11 + 5 = 37. The pointer is then parked away from the panels, and
    // a caller's next event falls 11 frames after the first one here.
    return s.Click("left", Client(sx + 10, sy + 14 + 11 * item + 5)).Move(Client(250, 200)).Wait(1);
}

GameProgramTest::Outcome GameProgramTest::Run(int frames, const Script &script, std::vector<std::string> options)
{
    std::vector<std::string> args{std::string(QUON_BIN_DIR) + "/quon", "--headless", "--frames",
                                  std::to_string(frames)};
    if (!script.text().empty())
        args.insert(args.end(), {"--script", root.Write("script.txt", script.text()).string()});
    args.insert(args.end(), options.begin(), options.end());
    Outcome r;
    r.status = RunProgram(args, root / "stderr.txt", &r.err, root / "stdout.txt", &r.out);
    return r;
}

void GameProgramTest::ExpectReference(const std::string &name, const std::string &reference)
{
    const std::string kept = reference.empty() ? name : reference;
    const Picture got = PngRead(Shot(name));
    ASSERT_TRUE(got.ok()) << "no shot " << name;
    const Picture want = PngRead(fs::path(QUON_TEST_DATA_DIR) / "game" / (kept + ".png"));
    const int off = want.ok() ? PixelsOff(got, want) : -1;
    // A missing reference gives -1, so the shot is copied out before the assertion below can
    // return.
    if (off != 0) {
        fs::create_directories(QUON_TEST_OUTPUT_DIR);
        fs::copy_file(Shot(name), fs::path(QUON_TEST_OUTPUT_DIR) / (name + ".png"),
                      fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(want.ok()) << "no reference for " << kept << "; the shot is in " << QUON_TEST_OUTPUT_DIR;
    EXPECT_EQ(off, 0) << name << " against " << kept << ": " << off << " pixels differ; the shot is in "
                      << QUON_TEST_OUTPUT_DIR;
}

void GameProgramTest::ExpectTexts(const std::string &name, std::initializer_list<Text> texts)
{
    const Picture shot = PngRead(Shot(name));
    for (const Text &t : texts)
        EXPECT_TRUE(Shows(shot, t)) << name;
}

bool GameProgramTest::Same(const std::string &a, const std::string &b)
{
    const Picture pa = PngRead(Shot(a)), pb = PngRead(Shot(b));
    return pa.ok() && pb.ok() && PixelsOff(pa, pb) == 0;
}

} // namespace quon::test
