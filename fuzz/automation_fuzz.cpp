// The program's options and its scripts of timed input: the same bytes as a
// script, and as the words of a command line (one a line). Either reads or
// says why; what reads holds only values the run can use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation.h"

namespace {

using quon::automation::Event;
using quon::automation::Options;

void ScriptRead(std::string_view text)
{
    std::vector<Event> events;
    std::string error;
    if (!quon::automation::ScriptParse(text, "fuzz.script", &events, &error)) {
        if (error.rfind("fuzz.script:", 0) != 0)
            __builtin_trap();
        return;
    }
    int64_t frame = 1;
    for (const Event &e : events) {
        // In frame order, each after the first frame.
        if (e.frame < frame)
            __builtin_trap();
        frame = e.frame;
        if ((e.kind == Event::Kind::kShot || e.kind == Event::Kind::kDialog || e.kind == Event::Kind::kKey) &&
            e.text.empty())
            __builtin_trap();
        if (e.kind == Event::Kind::kMenu && e.command > 65535)
            __builtin_trap();
    }
}

void OptionsRead(std::string_view text)
{
    std::vector<std::string> words{"quon"};
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    Options o;
    std::string error;
    if (!quon::automation::OptionsParse(static_cast<int>(words.size()), argv.data(), &o, &error)) {
        if (error.empty())
            __builtin_trap();
        return;
    }
    if (o.width < 16 || o.width > 4096 || o.height < 16 || o.height > 4096 ||
        (o.bits != 8 && o.bits != 15 && o.bits != 16) || o.frames < -1)
        __builtin_trap();
    for (const auto &shot : o.shots)
        if (shot.frame < 1 || shot.path.empty())
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    ScriptRead(text);
    OptionsRead(text);
    return 0;
}
