// The program: its own options, the data root, the desktop, then the demo
// framework with the game in it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "automation.h"
#include "data_root.h"
#include "quon/host.h"
#include "shell_private.h"
#include "standard_options.h"

namespace {

// The run works in the game's directory: names the user gave are made
// absolute first. Program names (c:\quon\...) stay as they are.
std::string Absolute(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'))
        return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

} // namespace

int main(int argc, char **argv)
{
    using namespace quon;
    automation::Options options;
    std::string error;
    if (!automation::OptionsParse(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quon: %s\nTry 'quon --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(automation::Usage(), stdout);
        return 0;
    }
    if (options.version) {
        tools::VersionPrint("quon");
        return 0;
    }
    std::vector<automation::Event> events;
    if (!options.script.empty()) {
        std::ifstream in(options.script, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "quon: cannot read the script %s\n", options.script.c_str());
            return 2;
        }
        if (!automation::ScriptParse(text.str(), options.script, &events, &error)) {
            std::fprintf(stderr, "quon: %s\n", error.c_str());
            return 2;
        }
    }

    // A scene named on the command line is the first file dialog's answer,
    // and File/Open asks for it at the start, ahead of any script's events.
    if (!options.file.empty()) {
        using Kind = automation::Event::Kind;
        automation::Event answer{.kind = Kind::kDialog, .frame = 1, .text = options.file};
        automation::Event open = answer;
        open.kind = Kind::kMenu;
        open.command = shell::CMD_OPEN;
        events.insert(events.begin(), {answer, open});
    }

    for (automation::Shot &shot : options.shots)
        shot.path = Absolute(shot.path);
    for (automation::Event &e : events)
        if (e.kind == automation::Event::Kind::kShot || (e.kind == automation::Event::Kind::kDialog && !e.cancel))
            e.text = Absolute(e.text);
    options.trace = Absolute(options.trace);

    const std::optional<std::filesystem::path> root = shell::DataRoot();
    if (!root) {
        std::fprintf(stderr, "quon: no data root: set QUON_ROOT or HOME\n");
        return 1;
    }
    // A file that could not be installed is said; the game tells what it
    // then misses.
    std::vector<std::string> problems;
    shell::DataRootInstall(*root, &problems);
    for (const std::string &problem : problems)
        std::fprintf(stderr, "quon: data root: cannot install %s\n", problem.c_str());
    if (!shell::GameDirectoryEnter(*root, &error)) {
        std::fprintf(stderr, "quon: data root: %s\n", error.c_str());
        return 1;
    }
    // The output devices read the windowed screen's depth from here.
    if (options.bits_given)
        setenv("QUON_WINDOW_BITS", std::to_string(options.bits).c_str(), 1);

    host::Settings settings;
    settings.headless = options.headless;
    settings.automated = options.headless || options.frames >= 0 || !options.shots.empty() ||
                         !options.script.empty();
    settings.client_width = options.width;
    settings.client_height = options.height;
    if (!host::Begin(settings))
        return 1;
    if (!options.trace.empty() && !host::TraceOpen(options.trace.c_str())) {
        std::fprintf(stderr, "quon: cannot write the trace %s\n", options.trace.c_str());
        host::End();
        return 2;
    }
    shell::run.headless = options.headless;
    automation::Start(options, std::move(events));
    const int code = shell::DemoMain(options.command_line.c_str());
    const bool shots = automation::Finish();
    host::End();
    if (code != 0)
        return code;
    return shell::framework.failures > 0 || !shots ? 1 : 0;
}
