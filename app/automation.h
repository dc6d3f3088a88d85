// The program's own options, given before the words it hands to the game,
// and the scripts of timed input that drive it without a user.
#ifndef QUON_APP_AUTOMATION_H
#define QUON_APP_AUTOMATION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quon::automation {

struct Shot {
    int64_t frame;
    std::string path;
};

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    int64_t frames = -1; // -1: no limit
    std::vector<Shot> shots;
    std::string script;
    int32_t width = 640, height = 480;
    int32_t bits = 16;
    bool bits_given = false;
    std::string trace;
    std::string file;         // the first word: a scene to open at the start
    std::string command_line; // the game's words, joined by spaces
};

// False, with the reason in *error, for an option that is not known or a
// value that does not read.
bool OptionsParse(int argc, char **argv, Options *options, std::string *error);
const char *Usage();

struct Event {
    enum class Kind { kKey, kMouse, kButton, kMenu, kDialog, kShot, kQuit, kMemory } kind;
    int64_t frame = 0;
    std::string text; // key name, or the path of a dialog answer or a shot
    bool down = false, alt = false, right = false, cancel = false;
    int32_t x = 0, y = 0;
    uint32_t command = 0;
};

// Reads a script: one event a line, "#" comments, blank lines. False, with
// "<name>:<line>: <reason>" in *error, at the first line that does not read.
// The events come out in frame order (lines of one frame in their order).
bool ScriptParse(std::string_view text, const std::string &name, std::vector<Event> *events, std::string *error);

// Delivers the events and takes the shots around the frames of the loop.
void Start(const Options &options, std::vector<Event> events);
// The menu bar goes into the trace. True when every shot was written.
bool Finish();

} // namespace quon::automation

#endif
