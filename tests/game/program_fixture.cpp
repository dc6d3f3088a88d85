#include "program_fixture.h"

#include <algorithm>
#include <cstdlib>

#include <stb_image.h>
#include <vexa/vexa.h>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace quon::test {

Picture PngRead(const fs::path &path)
{
    Picture p;
    int n;
    if (unsigned char *data = stbi_load(path.c_str(), &p.w, &p.h, &n, 4)) {
        p.rgba.assign(data, data + static_cast<size_t>(p.w) * p.h * 4);
        stbi_image_free(data);
    } else {
        p.w = p.h = 0;
    }
    return p;
}

int PixelsOff(const Picture &a, const Picture &b)
{
    if (a.w != b.w || a.h != b.h)
        return a.w * a.h + 1;
    int off = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (int c = 0; c < 3; c++)
            if (std::abs(int{a.rgba[i + c]} - int{b.rgba[i + c]}) > 8) {
                off++;
                break;
            }
    return off;
}

int PanelWidth(const char *title, std::initializer_list<const char *> items, bool arrows, bool checks)
{
    int w = std::max<int>(32, VxPixelmapTextWidth(nullptr, &fntp7x9, title));
    for (const char *t : items)
        w = std::max<int>(w, VxPixelmapTextWidth(nullptr, &fntp7x9, t));
    return w + (arrows ? 12 : 0) + (checks ? 12 : 0) + 8;
}
const int kMainWidth =
    PanelWidth("Main menu", {"Info", "New", "Edit", "PSX emulation", "", "Exit to game"}, true, true);
const int kEditWidth = PanelWidth("Edit", {"Lights", "Animations"}, false, false);

Script &EditorItem(Script &s, int item)
{
    const int px = -8, py = -15;
    s.Key("E").Click("right", Client(0, 0)).Move(Client(px + kMainWidth - 5, py + 14 + 22 + 5));
    const int sx = px + kMainWidth + 4, sy = py + 22;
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

void GameProgramTest::ExpectReference(const std::string &name)
{
    const Picture got = PngRead(Shot(name));
    ASSERT_TRUE(got.ok()) << "no shot " << name;
    const Picture want = PngRead(fs::path(QUON_TEST_DATA_DIR) / "game" / (name + ".png"));
    const int off = want.ok() ? PixelsOff(got, want) : -1;
    if (off != 0) {
        fs::create_directories(QUON_TEST_OUTPUT_DIR);
        fs::copy_file(Shot(name), fs::path(QUON_TEST_OUTPUT_DIR) / (name + ".png"),
                      fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(want.ok()) << "no reference for " << name << "; the shot is in " << QUON_TEST_OUTPUT_DIR;
    EXPECT_LE(off, got.w * got.h / 500) << name << ": " << off << " pixels differ; the shot is in "
                                        << QUON_TEST_OUTPUT_DIR;
}

bool GameProgramTest::Same(const std::string &a, const std::string &b)
{
    const Picture pa = PngRead(Shot(a)), pb = PngRead(Shot(b));
    return pa.ok() && pb.ok() && PixelsOff(pa, pb) == 0;
}

} // namespace quon::test
