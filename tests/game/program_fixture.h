// The real program without a display, driven by scripts of timed input, its
// back buffer shot after chosen frames and compared with reviewed pictures.
#ifndef QUON_TESTS_GAME_PROGRAM_FIXTURE_H
#define QUON_TESTS_GAME_PROGRAM_FIXTURE_H

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace quon::test {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    bool ok() const { return w > 0; }
};

Picture PngRead(const std::filesystem::path &path);
// Pixels whose colour differs at all: the program draws the same frame
// from the same script every time.
int PixelsOff(const Picture &a, const Picture &b);

// Client pixels of the 640 x 480 window; the game's virtual screen has
// (0, 0) at the centre.
struct Point {
    int x, y;
};
inline Point Client(int vx, int vy)
{
    return {vx + 320, vy + 240};
}

// A text the game draws in white with its font at (x, y) of the virtual
// screen.
struct Text {
    int x, y;
    std::string text;
};
// The shot shows the text: white exactly where the font has its pixels,
// within the text's box.
::testing::AssertionResult Shows(const Picture &shot, const Text &text);

// The panel's width as the game measures it.
int PanelWidth(const char *title, std::initializer_list<const char *> items, bool arrows, bool checks);
extern const int kMainWidth;
extern const int kEditWidth;

// A script built a line at a time, one event a frame (the loop handles one
// message a frame).
class Script {
public:
    explicit Script(int first = 30) : frame_(first) {}
    Script &Key(const char *name)
    {
        return Line("key " + std::string(name) + " down").Line("key " + std::string(name) + " up");
    }
    Script &Move(Point p) { return Line("mouse " + std::to_string(p.x) + " " + std::to_string(p.y)); }
    Script &Button(const char *which, bool down)
    {
        return Line("button " + std::string(which) + (down ? " down" : " up"));
    }
    Script &Click(const char *which, Point p) { return Move(p).Button(which, true).Button(which, false); }
    // A command of the window's menu bar.
    Script &Menu(int command) { return Line("menu " + std::to_string(command)); }
    // The answer of the next file dialog, then File/Open.
    Script &Open(const std::filesystem::path &file) { return Line("dialog " + file.string()).Menu(57601); }
    Script &Wait(int frames)
    {
        frame_ += frames;
        return *this;
    }
    // The back buffer as the frames before left it.
    Script &Shot(const std::filesystem::path &file) { return Line("shot " + file.string()); }
    int frame() const { return frame_; }
    const std::string &text() const { return text_; }

private:
    Script &Line(const std::string &event)
    {
        text_ += std::to_string(frame_++) + " " + event + "\n";
        return *this;
    }
    int frame_;
    std::string text_;
};

// Frame 30: the console is gone and the game waits in play.
constexpr int kSettled = 30;

// Edit, the main menu, its "Edit" sub-panel, and an item of it.
Script &EditorItem(Script &s, int item);

class GameProgramTest : public ::testing::Test {
protected:
    TempRoot root;
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};

    struct Outcome {
        int status = -1;
        std::string err;
        std::string out; // the console's lines, without a window
    };

    Outcome Run(int frames, const Script &script = Script(), std::vector<std::string> options = {});

    std::filesystem::path Shot(const std::string &name) const { return root / (name + ".png"); }

    // The shot compared with tests/data/game/<name>.png; a shot that differs
    // (or has no reference yet) is kept in the build's test-output/game/.
    void ExpectReference(const std::string &name, const std::string &reference = {});
    // The shot shows each text.
    void ExpectTexts(const std::string &name, std::initializer_list<Text> texts);
    bool Same(const std::string &a, const std::string &b);
};

} // namespace quon::test

#endif
