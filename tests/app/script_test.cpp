// The program's options and its automation scripts, read strictly.
#include <gtest/gtest.h>

#include "automation.h"

namespace quon::automation {
namespace {

using Kind = Event::Kind;

// The events stand out of frame order in the text, so this checks both the reading of each form
// and the ordering. The line for frame 7 comes first in the script but lands at index 7, behind
// the seven events of frames 3 to 6.
TEST(Script, EveryEventReads)
{
    std::vector<Event> events;
    std::string error;
    // The text mixes in a comment line, an empty line, a trailing comment and one CRLF ending.
    // None of these may add an event or leak into an event's text.
    ASSERT_TRUE(ScriptParse("# events\n"
                            "\n"
                            "7 key PageDown down\n"
                            "3 key Alt+F4 up   # a comment after an event\n"
                            "3 mouse -12 700\n"
                            "4 button right down\n"
                            "5 menu 57601\n"
                            "5 dialog /levels/my level #2.3ds\n"
                            "6 dialog cancel\n"
                            "6 shot out.png\r\n"
                            "9 quit\n",
                            "s", &events, &error))
        << error;
    ASSERT_EQ(events.size(), 9u);
    // In frame order, lines of one frame in their order.
    EXPECT_EQ(events[0].kind, Kind::kKey);
    EXPECT_EQ(events[0].frame, 3);
    // The Alt+ prefix becomes the alt flag and is cut from the name, so text holds the bare key.
    EXPECT_EQ(events[0].text, "F4");
    EXPECT_TRUE(events[0].alt);
    EXPECT_FALSE(events[0].down);
    EXPECT_EQ(events[1].kind, Kind::kMouse);
    EXPECT_EQ(events[1].x, -12);
    EXPECT_EQ(events[1].y, 700);
    EXPECT_EQ(events[2].kind, Kind::kButton);
    EXPECT_TRUE(events[2].right && events[2].down);
    EXPECT_EQ(events[3].kind, Kind::kMenu);
    EXPECT_EQ(events[3].command, 57601u);
    EXPECT_EQ(events[4].kind, Kind::kDialog);
    // A dialog path runs to the end of its line, with its spaces and its '#'. The '#' that starts
    // a comment after a key event is part of the name here.
    EXPECT_EQ(events[4].text, "/levels/my level #2.3ds");
    EXPECT_FALSE(events[4].cancel);
    EXPECT_TRUE(events[5].cancel);
    EXPECT_EQ(events[6].kind, Kind::kShot);
    EXPECT_EQ(events[6].text, "out.png");
    EXPECT_EQ(events[7].kind, Kind::kKey);
    EXPECT_EQ(events[7].frame, 7);
    EXPECT_EQ(events[7].text, "PageDown");
    EXPECT_EQ(events[8].kind, Kind::kQuit);
}

// Each name becomes one line such as "1 key F12 down", and the whole list is parsed in one call. A
// single refused name therefore fails the test, and the printed error gives its line.
TEST(Script, EveryKeyNameReads)
{
    std::string script;
    for (const char *name : {"A", "Z", "0", "9", "F1", "F12", "Esc", "Enter", "Space", "Tab", "Backspace", "PageUp",
                             "PageDown", "Left", "Right", "Up", "Down", "Insert", "Delete", "Home", "End", "NumLock",
                             "Pad0", "Pad9", "PadPlus", "PadMinus", "PadMul", "PadDiv", "PadDot", "LShift", "RShift",
                             "Ctrl", "Alt+Enter"})
        script += std::string("1 key ") + name + " down\n";
    std::vector<Event> events;
    std::string error;
    EXPECT_TRUE(ScriptParse(script, "s", &events, &error)) << error;
}

TEST(Script, BadLineGivesItsNumberAndWhy)
{
    // The messages are compared as beginnings, so an entry may stop early where the rest adds
    // nothing, as the overlong frame number does.
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"0 key A down", "a frame number (1 or more) must start the line, not '0'"},
        {"-2 quit", "a frame number (1 or more) must start the line, not '-2'"},
        {"x key A down", "a frame number (1 or more) must start the line, not 'x'"},
        {"99999999999999999999 quit", "a frame number (1 or more)"},
        {"3", "an event must follow the frame number"},
        {"3 jump", "unknown event 'jump'"},
        {"3 key F13 down", "unknown key 'F13'"},
        {"3 key F01 down", "unknown key 'F01'"},
        {"3 key a down", "unknown key 'a'"},
        {"3 key Alt+ down", "unknown key 'Alt+'"},
        {"3 key A sideways", "a key goes 'down' or 'up', not 'sideways'"},
        {"3 key A", "'key' takes a key name and down or up"},
        {"3 key A down now", "'key' takes a key name and down or up"},
        {"3 mouse 1", "'mouse' takes X and Y"},
        {"3 mouse 1 40000", "mouse positions are whole numbers from -32768 to 32767"},
        {"3 mouse 1.5 2", "mouse positions are whole numbers"},
        {"3 button middle down", "the button is 'left' or 'right', not 'middle'"},
        {"3 button left pressed", "a button goes 'down' or 'up', not 'pressed'"},
        {"3 menu 65536", "menu commands are numbers from 0 to 65535, not '65536'"},
        {"3 menu open", "menu commands are numbers from 0 to 65535, not 'open'"},
        {"3 dialog", "dialog needs a path or 'cancel'"},
        {"3 shot   ", "shot needs a file name"},
        {"3 quit now", "'quit' takes nothing"},
        {"3 key A down a b c", "too many words after 'key'"},
    };
    for (const auto &c : cases) {
        std::vector<Event> events;
        std::string error;
        // The bad line is always the third, after a comment and a good event, so the expected
        // prefix is "my.script:3: ". This also proves that comment lines are counted, and that a
        // good line before or after does not rescue the script.
        EXPECT_FALSE(ScriptParse(std::string("# first\n1 quit\n") + c.line + "\n2 quit\n", "my.script", &events,
                                 &error))
            << c.line;
        // rfind with position 0 can match just at the start, so this asks whether error begins
        // with the expected text.
        EXPECT_EQ(error.rfind(std::string("my.script:3: ") + c.message, 0), 0u) << c.line << " gave " << error;
    }
    std::vector<Event> events;
    std::string error;
    // The length is given because a plain C string would end at the embedded zero byte. Thirteen
    // characters are 7 for the first line and 6 for "2 q", the zero and "it", so the last line
    // also has no newline.
    EXPECT_FALSE(ScriptParse(std::string("1 quit\n2 q\0it\n", 13), "bin", &events, &error));
    EXPECT_EQ(error, "bin:2: not a line of text");
}

// Options stop at the first word that is not one, here "level". The final "--frames" has no value,
// yet it is no error because it comes after that word and is passed on as text.
TEST(Options, ReadBeforeTheGamesWords)
{
    const char *argv[] = {"quon", "--headless", "--frames", "30", "--shot", "5:a.png", "--shot", "30:b:c.png",
                          "--size", "320x200", "--bits", "8", "--script", "s.txt", "--trace", "t.txt",
                          "level", "-x", "--frames"};
    Options o;
    std::string error;
    ASSERT_TRUE(OptionsParse(19, const_cast<char **>(argv), &o, &error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 30);
    ASSERT_EQ(o.shots.size(), 2u);
    EXPECT_EQ(o.shots[1].frame, 30);
    // The value is split at its first colon, so "30:b:c.png" gives frame 30 and a path that keeps
    // its own colon.
    EXPECT_EQ(o.shots[1].path, "b:c.png");
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 200);
    EXPECT_EQ(o.bits, 8);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.trace, "t.txt");
    EXPECT_EQ(o.file, "level");
    // The file word stays in the command line too, and the words are joined by single spaces.
    EXPECT_EQ(o.command_line, "level -x --frames");
}

// Each case puts one bad argument list behind a program name. The cases cover a missing value, a
// wrong form, a number out of range and an unknown option.
TEST(Options, BadValuesAreRefused)
{
    const struct {
        std::vector<const char *> args;
        const char *message;
    } cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "-1"}, "--frames takes a number of frames, not '-1'"},
        {{"--shot", "a.png"}, "--shot takes N:FILE.png"},
        {{"--shot", "0:a.png"}, "--shot takes N:FILE.png"},
        {{"--shot", "3:"}, "--shot takes N:FILE.png"},
        {{"--size", "640"}, "--size takes WxH, each from 16 to 4096, not '640'"},
        {{"--size", "100000x480"}, "--size takes WxH"},
        {{"--bits", "24"}, "--bits takes 8, 15 or 16, not '24'"},
        {{"--fast"}, "unknown option '--fast'"},
    };
    for (const auto &c : cases) {
        std::vector<const char *> argv{"quon"};
        // The case's words start at index 1, since argv[0] is the program's name and is not read
        // as an option.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options o;
        std::string error;
        EXPECT_FALSE(OptionsParse(static_cast<int>(argv.size()), const_cast<char **>(argv.data()), &o, &error))
            << c.message;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

} // namespace
} // namespace quon::automation
