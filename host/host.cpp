// Start and end of the host, the message queue, the counter and the trace.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host_private.h"

namespace quon::host {

HostState g;

namespace {

bool DisplayDriver(const char *driver)
{
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

} // namespace

bool Begin(const Settings &settings)
{
    if (g.begun)
        return true;
    g.settings = settings;
    if (settings.headless) {
        // Events alone, so a termination signal still ends the run cleanly.
        if (SDL_Init(SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "quon: %s\n", SDL_GetError());
            return false;
        }
    } else {
        // Without a display SDL falls back to its offscreen driver, whose
        // GL surface does not follow the window's size.
        const char *wanted = SDL_getenv("SDL_VIDEODRIVER");
        if (wanted && std::strcmp(wanted, "offscreen") == 0)
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "quon: cannot open a window: %s\n", SDL_GetError());
            return false;
        }
        const char *driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "offscreen") == 0)
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        g.display = DisplayDriver(driver);
    }
    g.begun = true;
    return true;
}

void End()
{
    if (!g.begun)
        return;
    WindowRelease();
    if (g.trace)
        std::fclose(g.trace);
    SDL_Quit();
    g = HostState{};
}

bool Interactive()
{
    return g.display && !g.settings.automated && !g.settings.headless;
}

bool MessagePeek(Message *message)
{
    // A pass of the program's loop that presented no frame (a driver that
    // failed, an engine that is stopped): the window is drawn all the same,
    // so its menus answer and input held for ImGui's next frame goes on.
    if (g.windows_drawn == g.windows_drawn_at_peek)
        WindowRender(nullptr);
    g.windows_drawn_at_peek = g.windows_drawn;
    if (g.queue.empty())
        EventsPump();
    if (g.queue.empty())
        return false;
    *message = g.queue.front();
    return true;
}

bool MessageGet(Message *message)
{
    while (g.queue.empty())
        EventsPump();
    *message = g.queue.front();
    g.queue.pop_front();
    return message->type != MessageType::kQuit;
}

void MessagePost(Window *window, MessageType type, uintptr_t wparam, uint32_t lparam)
{
    g.queue.push_back(Message{window, type, wparam, lparam});
}

void QuitPost(int code)
{
    // One quit is enough: the loop ends at the first.
    if (g.quit_posted)
        return;
    g.quit_posted = true;
    MessagePost(nullptr, MessageType::kQuit, static_cast<uintptr_t>(code), 0);
}

uint64_t Counter()
{
    return SDL_GetPerformanceCounter();
}

uint64_t CounterFrequency()
{
    return SDL_GetPerformanceFrequency();
}

bool TraceOpen(const char *path)
{
    if (g.trace)
        std::fclose(g.trace);
    g.trace = std::fopen(path, "w");
    return g.trace != nullptr;
}

void TraceFrameSet(int64_t frame)
{
    g.trace_frame = frame;
}

int64_t FramesPresented()
{
    return g.frames_presented;
}

void Trace(const char *format, ...)
{
    if (g.trace == nullptr)
        return;
    std::fprintf(g.trace, "%lld ", static_cast<long long>(g.trace_frame));
    va_list args;
    va_start(args, format);
    std::vfprintf(g.trace, format, args);
    va_end(args);
    std::fputc('\n', g.trace);
    std::fflush(g.trace);
}

} // namespace quon::host
