#include "message.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <SDL.h>

namespace sonx {
namespace {

MessageSink g_sink;

bool EnvSet(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

// Without a display SDL's box fails anyway, and only after trying to start
// a helper program.
bool UseStandardError()
{
    const char *no_box = std::getenv("SONX_NO_MESSAGE_BOX");
    if (no_box && *no_box && std::string_view(no_box) != "0")
        return true;
    return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

} // namespace

MessageSink SetMessageSink(MessageSink sink)
{
    MessageSink previous = g_sink;
    g_sink = sink;
    return previous;
}

void ShowError(const char *text)
{
    if (g_sink) {
        g_sink(kCaption, text);
        return;
    }
    if (!UseStandardError() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kCaption, text, nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", kCaption, text);
}

} // namespace sonx
