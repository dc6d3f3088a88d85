// Options and scripts: what a run does without a user, and the shots it
// takes of the back buffer.
#include "automation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "pixelmap_png.h"
#include "quon/host.h"

#include "shell_private.h"

namespace quon::automation {

namespace {

// Turns command-line options and script lines into plain Options and Event values, then plays them
// into the frame loop through a pair of hooks. OptionsParse and ScriptParse stop at the first
// thing that does not read and give the reason as text. Start stores their results in the globals
// here and installs the hooks: BeforeFrame delivers what is due and may end the loop, AfterFrame
// takes the option shots. Start must come before the loop and Finish after it, since Finish works
// out the shots not taken from how far g_last_frame and g_next_event got.
bool Integer(std::string_view text, int64_t min, int64_t max, int64_t *out)
{
    // from_chars accepts a leading minus but not a plus, so "+5" has to lose its sign here to read
    // as 5.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    int64_t v = 0;
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // The p != end test refuses trailing text: "12x" stops at the x and fails. A number too large
    // for int64_t fails through ec. *out is written only on success, so callers keep their default
    // otherwise.
    if (text.empty() || ec != std::errc() || p != end || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// The result is a view into the same characters, so it lives only as long as they do. '\r' counts
// as blank so that a line ending in CR LF does not leave a CR stuck to its last word.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The next word of a line, and the line after it.
std::string_view Word(std::string_view *rest)
{
    *rest = Trim(*rest);
    // At the end of the line the word comes out empty, which callers take as "no more words". The
    // blank after a word stays in *rest until the next call trims it.
    size_t end = 0;
    while (end < rest->size() && (*rest)[end] != ' ' && (*rest)[end] != '\t')
        end++;
    std::string_view word = rest->substr(0, end);
    rest->remove_prefix(end);
    return word;
}

// The return value says whether the word was understood, *down says which one it was. The match is
// case-sensitive, and *down is untouched when the word is neither.
bool DownUp(std::string_view word, bool *down)
{
    if (word == "down" || word == "up") {
        *down = word == "down";
        return true;
    }
    return false;
}

// One line, known to hold an event: "FRAME VERB ARGUMENTS".
bool EventParse(std::string_view line, Event *e, std::string *why)
{
    std::string_view rest = line;
    const std::string_view frame = Word(&rest);
    // DemoMain counts frames from 1, so frame 0 could name no frame and is refused.
    if (!Integer(frame, 1, INT64_MAX / 2, &e->frame)) {
        *why = "a frame number (1 or more) must start the line, not '" + std::string(frame) + "'";
        return false;
    }
    const std::string_view verb = Word(&rest);
    // What follows a path is the path: it may hold spaces and '#'.
    if (verb == "dialog" || verb == "shot") {
        // Only the outer blanks go: "5 shot my run #2.png" gives the path "my run #2.png".
        const std::string_view path = Trim(rest);
        if (path.empty()) {
            *why = std::string(verb) + " needs " + (verb == "shot" ? "a file name" : "a path or 'cancel'");
            return false;
        }
        e->kind = verb == "shot" ? Event::Kind::kShot : Event::Kind::kDialog;
        // Only the exact word cancels; "cancel.3ds" is a path like any other. BeforeFrame looks at
        // this flag before it looks at the text.
        e->cancel = verb == "dialog" && path == "cancel";
        e->text = path;
        return true;
    }
    // No verb takes more than two words, yet three are kept, so that one word too many reaches
    // count() and gets that verb's own message. "5 mouse 1 2 3" is told that 'mouse' takes X and
    // Y; only a fourth word gives the general message.
    std::string_view words[3];
    int n = 0;
    // A word that begins with '#' ends the arguments, so "5 quit # done" has none. A '#' inside a
    // word stays part of it.
    for (std::string_view w = Word(&rest); !w.empty() && w[0] != '#'; w = Word(&rest)) {
        if (n == 3) {
            *why = "too many words after '" + std::string(verb) + "'";
            return false;
        }
        words[n++] = w;
    }
    // Fills in *why itself on a mismatch, so the branches below need only return false.
    auto count = [&](int wanted, const char *form) {
        if (n == wanted)
            return true;
        *why = std::string("'") + std::string(verb) + "' takes " + form;
        return false;
    };
    if (verb == "key") {
        if (!count(2, "a key name and down or up"))
            return false;
        // "Alt+F4" becomes alt with the name "F4". Only this view is shortened; words[0] stays
        // whole for the error messages.
        std::string_view name = words[0];
        e->kind = Event::Kind::kKey;
        e->alt = name.substr(0, 4) == "Alt+";
        if (e->alt)
            name.remove_prefix(4);
        if (!host::KeyNameValid(name)) {
            *why = "unknown key '" + std::string(words[0]) + "'";
            return false;
        }
        e->text = name;
        if (!DownUp(words[1], &e->down)) {
            *why = "a key goes 'down' or 'up', not '" + std::string(words[1]) + "'";
            return false;
        }
        return true;
    }
    if (verb == "mouse") {
        // Integer writes 64-bit values. The range checked below is that of a signed 16-bit number,
        // so the casts to int32_t lose nothing.
        int64_t x, y;
        if (!count(2, "X and Y"))
            return false;
        if (!Integer(words[0], -32768, 32767, &x) || !Integer(words[1], -32768, 32767, &y)) {
            *why = "mouse positions are whole numbers from -32768 to 32767";
            return false;
        }
        e->kind = Event::Kind::kMouse;
        e->x = static_cast<int32_t>(x);
        e->y = static_cast<int32_t>(y);
        return true;
    }
    if (verb == "button") {
        if (!count(2, "left or right, and down or up"))
            return false;
        if (words[0] != "left" && words[0] != "right") {
            *why = "the button is 'left' or 'right', not '" + std::string(words[0]) + "'";
            return false;
        }
        e->kind = Event::Kind::kButton;
        // The word is known to be one of the two by now, so anything but "right" means left.
        e->right = words[0] == "right";
        if (!DownUp(words[1], &e->down)) {
            *why = "a button goes 'down' or 'up', not '" + std::string(words[1]) + "'";
            return false;
        }
        return true;
    }
    if (verb == "menu") {
        int64_t id;
        if (!count(1, "a command number"))
            return false;
        // DemoWindowProc keeps only the low 16 bits of a command, so a larger number would arrive
        // as another one: 65537 would act as 1.
        if (!Integer(words[0], 0, 65535, &id)) {
            *why = "menu commands are numbers from 0 to 65535, not '" + std::string(words[0]) + "'";
            return false;
        }
        e->kind = Event::Kind::kMenu;
        e->command = static_cast<uint32_t>(id);
        return true;
    }
    if (verb == "memory") {
        if (!count(0, "nothing"))
            return false;
        e->kind = Event::Kind::kMemory;
        return true;
    }
    if (verb == "quit") {
        if (!count(0, "nothing"))
            return false;
        e->kind = Event::Kind::kQuit;
        return true;
    }
    *why = verb.empty() ? "an event must follow the frame number" : "unknown event '" + std::string(verb) + "'";
    return false;
}

Options g_options;
// In frame order, as ScriptParse leaves them. BeforeFrame relies on it, because it stops at the
// first event that is not due yet.
std::vector<Event> g_events;
// Index of the first event not delivered yet; whatever lies from here on when the run ends never
// happened.
size_t g_next_event;
// Goes from true to false and stays there until the next Start, so one lost shot decides the
// result of Finish.
bool g_shots_ok = true;
int64_t g_last_frame; // the last frame drawn

// A shot that fails does not stop the run; it is named on standard error and remembered in
// g_shots_ok. The frame number serves the message only.
void ShotTake(const std::string &path, int64_t frame)
{
    std::string error;
    // DemoStop sets the back buffer to null, so a shot that falls due after the engine stopped
    // ends here with a reason.
    if (demo.back_buffer == nullptr) {
        error = "there is no back buffer";
    } else if (tools::PixelmapWritePng(demo.back_buffer, path, &error)) {
        host::Trace("shot %s %dx%d", path.c_str(), demo.back_buffer->width, demo.back_buffer->height);
        return;
    }
    std::fprintf(stderr, "quon: shot of frame %lld to %s: %s\n", static_cast<long long>(frame), path.c_str(),
                 error.c_str());
    g_shots_ok = false;
}

// For soaks: what the process holds in memory and whether every frame the
// game drew reached the window.
void MemoryTrace()
{
    // The second field of statm is the number of resident pages; the first is read only to get
    // past it. If the file cannot be opened or read, 0 is traced.
    long pages = 0, resident = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // Dividing the page size first gives kB per page: with pages of 4096 bytes, 500 pages are 500
    // * 4 = 2000 kB.
    host::Trace("memory %ld kB resident, %lld frames drawn, %lld not presented", resident * (sysconf(_SC_PAGESIZE) / 1024),
                static_cast<long long>(shell::run.frames_drawn), static_cast<long long>(shell::run.frames_not_shown));
}

// False makes DemoMain leave its loop before this frame is drawn.
bool BeforeFrame(int64_t frame)
{
    // With --frames 3, frames 1 to 3 are drawn and the call for frame 4 ends the run; --frames 0
    // draws none. The limit comes before the events, so a script event for frame 4 is not
    // delivered in that run.
    if (g_options.frames >= 0 && frame > g_options.frames)
        return false;
    for (; g_next_event < g_events.size() && g_events[g_next_event].frame <= frame; g_next_event++) {
        const Event &e = g_events[g_next_event];
        switch (e.kind) {
        case Event::Kind::kKey:
            host::InjectKey(e.text, e.down, e.alt);
            break;
        case Event::Kind::kMouse:
            host::InjectMouseMove(e.x, e.y);
            break;
        case Event::Kind::kButton:
            host::InjectButton(e.right, e.down);
            break;
        case Event::Kind::kMenu:
            // Posted as a message, so the command runs later, from DemoWindowProc. DemoMain takes
            // at most one message a pass, so two menu events of one frame are not both carried out
            // in that pass.
            host::MessagePost(demo.window, host::MessageType::kCommand, e.command, 0);
            break;
        case Event::Kind::kDialog:
            host::DialogAnswerQueue(e.cancel ? std::nullopt : std::optional<std::string>(e.text));
            break;
        case Event::Kind::kShot:
            // The frame about to be drawn is not in the back buffer yet; the picture there is that
            // of the frame before.
            ShotTake(e.text, frame - 1);
            break;
        case Event::Kind::kMemory:
            MemoryTrace();
            break;
        case Event::Kind::kQuit:
            // The return skips the loop's own increment, so quit is counted as delivered by hand.
            // Later events of the same frame stay undelivered, and Finish reports any shots among
            // them.
            g_next_event++;
            return false;
        }
    }
    return true;
}

// DemoMain calls this at the end of each pass it completes, even one in which a stopped engine
// drew nothing. A pass cut short by a failed GameFrame does not get here, so its frame does not
// become the last one.
void AfterFrame(int64_t frame)
{
    g_last_frame = frame;
    for (const Shot &s : g_options.shots)
        if (s.frame == frame)
            ShotTake(s.path, frame);
}

// DemoFrameHooksSet keeps the pointer and copies nothing, so the table must outlive the run.
constexpr shell::FrameHooks kHooks = {
    .before = BeforeFrame,
    .after = AfterFrame,
};

} // namespace

// Nothing ties this text to the parsers: a new option, verb, default or range has to be changed
// here as well as in OptionsParse, EventParse or Options.
const char *Usage()
{
    return R"(Usage: quon [OPTION]... [FILE [WORD]...]
Starts the game in a window with its menu bar. FILE, a scene (3D Studio,
glTF 2.0 or OBJ), is opened at the start as File/Open opens it. The words after the options, FILE
among them, are handed to the game.

Options for runs without a user (batch rendering, tests):
  --headless          no window: the memory output device, 640x480 RGB 565
                      unless --size or --bits say otherwise; message boxes go
                      to standard error, the game's console lines to standard
                      output
  --frames N          exit after N frames
  --shot N:FILE.png   write the back buffer after frame N as a PNG image;
                      may be given more than once
  --script FILE       timed input from FILE (below)
  --size WxH          size of the windowed screen (default 640x480)
  --bits 8|15|16      depth of the windowed screen (default 16); 8 gives an
                      indexed screen with the palette
  --trace FILE        write what happens to the window (titles, devices,
                      full screen, boxes, dialogs, menu checks, shots) to
                      FILE, each line after its frame number, and the menu
                      bar at the end
  --help              show this text
  --version           show the version
With --headless, --frames, --shot or --script, nothing waits for a user:
message boxes go to standard error and file dialogs take the script's
answers (none: cancel).
The exit status is 1 when a failure box was shown or a shot was not
written (the run ended before its frame, or the file could not be made);
each shot not taken is named on standard error.

A script has one event a line; '#' starts a comment line. An event happens
before frame FRAME is drawn (frames count from 1):
  FRAME key NAME down|up         A-Z, 0-9, F1-F12, Esc, Enter, Space, Tab,
                                 Backspace, PageUp, PageDown, Left, Right, Up,
                                 Down, Insert, Delete, Home, End, NumLock,
                                 Pad0-Pad9, PadPlus, PadMinus, PadMul,
                                 PadDiv, PadDot, LShift, RShift, Ctrl;
                                 Alt+NAME is a system key
  FRAME mouse X Y                client pixels; may be negative or beyond the
                                 window while a button holds the capture
  FRAME button left|right down|up
  FRAME menu ID                  a menu command, e.g. 57601 File/Open
  FRAME dialog PATH|cancel       the answer of the next file dialog
  FRAME shot FILE.png            the back buffer as the frames before left it
  FRAME memory                   trace the resident memory, the frames drawn
                                 so far and how many of them no window showed
  FRAME quit                     end the run
)";
}

// Options end at "--" or at the first word that does not start with '-'; a lone "-" is such a
// word. A repeated option overwrites the earlier value, except --shot, which adds one. After an
// error *o holds what was read up to there.
bool OptionsParse(int argc, char **argv, Options *o, std::string *error)
{
    int i = 1;
    // Moves i onto the value, and the loop's increment then steps past it. The next argument is
    // taken whatever it looks like: "--script --trace" reads a script named "--trace".
    auto value = [&](const char *option, std::string *out) {
        if (i + 1 >= argc) {
            *error = std::string(option) + " needs a value";
            return false;
        }
        *out = argv[++i];
        return true;
    };
    for (; i < argc; i++) {
        const std::string arg = argv[i];
        std::string v;
        if (arg == "--") {
            // The break skips the loop's increment, so "--" is stepped over here. What follows is
            // never read as an option, so a file name may start with '-'.
            i++;
            break;
        } else if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--version") {
            o->version = true;
        } else if (arg == "--headless") {
            o->headless = true;
        } else if (arg == "--frames") {
            if (!value("--frames", &v))
                return false;
            if (!Integer(v, 0, INT64_MAX / 2, &o->frames)) {
                *error = "--frames takes a number of frames, not '" + v + "'";
                return false;
            }
        } else if (arg == "--shot") {
            if (!value("--shot", &v))
                return false;
            // The first colon divides, so the path may hold others: "10:a:b.png" is frame 10 and
            // "a:b.png". A missing colon is tested first, before the position is used, and an
            // empty path is refused.
            const size_t colon = v.find(':');
            Shot s;
            if (colon == std::string::npos || !Integer(std::string_view(v).substr(0, colon), 1, INT64_MAX / 2,
                                                       &s.frame) || colon + 1 == v.size()) {
                *error = "--shot takes N:FILE.png with a frame N of 1 or more, not '" + v + "'";
                return false;
            }
            s.path = v.substr(colon + 1);
            o->shots.push_back(s);
        } else if (arg == "--script") {
            if (!value("--script", &o->script))
                return false;
        } else if (arg == "--trace") {
            if (!value("--trace", &o->trace))
                return false;
        } else if (arg == "--size") {
            if (!value("--size", &v))
                return false;
            // The first 'x' divides and both sides must be whole numbers: "800x600x" leaves "600x"
            // for the height, which Integer refuses.
            const size_t x = v.find('x');
            int64_t w, h;
            if (x == std::string::npos || !Integer(std::string_view(v).substr(0, x), 16, 4096, &w) ||
                !Integer(std::string_view(v).substr(x + 1), 16, 4096, &h)) {
                *error = "--size takes WxH, each from 16 to 4096, not '" + v + "'";
                return false;
            }
            o->width = static_cast<int32_t>(w);
            o->height = static_cast<int32_t>(h);
        } else if (arg == "--bits") {
            if (!value("--bits", &v))
                return false;
            // Compared as text, so std::stoi below only ever sees one of these three and cannot
            // throw.
            if (v != "8" && v != "15" && v != "16") {
                *error = "--bits takes 8, 15 or 16, not '" + v + "'";
                return false;
            }
            o->bits = std::stoi(v);
            // Tells an explicit --bits 16 from the default of 16.
            o->bits_given = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option '" + arg + "'";
            return false;
        } else {
            break;
        }
    }
    // The first word is also part of command_line below. Only here does it keep its borders if it
    // holds spaces, since the joined line shows no difference between those and the spaces between
    // words.
    if (i < argc)
        o->file = argv[i];
    for (; i < argc; i++) {
        if (!o->command_line.empty())
            o->command_line += ' ';
        o->command_line += argv[i];
    }
    return true;
}

bool ScriptParse(std::string_view text, const std::string &name, std::vector<Event> *events, std::string *error)
{
    // Blank and comment lines count too, so the number in a message is the one an editor shows.
    int line_number = 0;
    while (!text.empty()) {
        line_number++;
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // Without a final newline, end is npos: substr took all the rest as the line, and the text
        // is now emptied so that the loop ends. Moving text does not disturb line, which has its
        // own bounds.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line[0] == '#')
            continue;
        // Paths are handed on with c_str(), where a NUL inside would cut them short.
        if (line.find('\0') != std::string_view::npos) {
            *error = name + ":" + std::to_string(line_number) + ": not a line of text";
            return false;
        }
        // A new Event for each line, so flags such as alt start out false. kind has no default;
        // every successful way out of EventParse sets it.
        Event e;
        std::string why;
        if (!EventParse(line, &e, &why)) {
            *error = name + ":" + std::to_string(line_number) + ": " + why;
            return false;
        }
        events->push_back(std::move(e));
    }
    // Stable, because lines of one frame depend on their order: "5 key A down" before "5 key A up"
    // must not be swapped.
    std::stable_sort(events->begin(), events->end(),
                     [](const Event &a, const Event &b) { return a.frame < b.frame; });
    return true;
}

// Resets all the state a run leaves behind. DemoMain does not clear the hooks, so they may be set
// before it is called.
void Start(const Options &options, std::vector<Event> events)
{
    g_options = options;
    g_events = std::move(events);
    g_next_event = 0;
    g_shots_ok = true;
    g_last_frame = 0;
    shell::DemoFrameHooksSet(&kHooks);
}

bool Finish()
{
    const std::string menu = host::MenuDump(shell::DemoMenuBar());
    size_t start = 0;
    // A newline at the end makes no empty last line: "A\nB\n" gives A and B, then start equals the
    // size. On a last line without one, end is npos and substr stops at the end of the text.
    while (start < menu.size()) {
        const size_t end = menu.find('\n', start);
        host::Trace("menubar %s", menu.substr(start, end - start).c_str());
        start = end == std::string::npos ? menu.size() : end + 1;
    }
    shell::DemoFrameHooksSet(nullptr);
    // A batch run that ended before its shots says so, rather than leaving
    // the files missing without a word.
    auto untaken = [](const std::string &path) {
        std::fprintf(stderr, "quon: shot %s was not taken: the run ended after frame %lld\n", path.c_str(),
                     static_cast<long long>(g_last_frame));
        g_shots_ok = false;
    };
    // Shots up to the last frame were tried in AfterFrame, which has reported any failure already;
    // only later ones are missing.
    for (const Shot &s : g_options.shots)
        if (s.frame > g_last_frame)
            untaken(s.path);
    for (size_t i = g_next_event; i < g_events.size(); i++)
        if (g_events[i].kind == Event::Kind::kShot)
            untaken(g_events[i].text);
    return g_shots_ok;
}

} // namespace quon::automation
