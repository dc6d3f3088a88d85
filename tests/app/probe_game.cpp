// A game for the shell's tests: it reports on standard error what the
// framework tells it each frame. PROBE_KEYS lists the keys it asks for, as
// "<key number>:<held|once|auto>" separated by commas; each non-zero answer
// is a line "<frame> key <number> <type> <answer>". Mouse reads that change
// are lines "<frame> mouse <x> <y> <buttons>", pointer reads that change
// "<frame> pointer <x> <y>". PROBE_PALETTE asks for that palette file;
// PROBE_START_FAILS=N makes the Nth start of the game fail; with
// PROBE_NO_PRESENT set it never shows a frame. PROBE_MATERIAL registers a
// material with a colour map ("user": its user member taken too); frames
// that find its map changed report "<frame> material map <on|off>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo.h"
#include "game.h"

namespace {

struct Query {
    vx_uint32 key;
    vx_uint32 repeat;
    const char *name;
};

std::vector<Query> g_queries;
vx_material *g_material;
bool g_material_map = true;
vx_pixelmap *g_screen, *g_back, *g_depth, *g_palette;
int g_frame;
int g_starts;
vx_int32 g_x = 12345, g_y = 12345;
vx_int32 g_pointer_x = 12345, g_pointer_y = 12345;
vx_uint32 g_buttons = 99;

void QueriesRead()
{
    g_queries.clear();
    const char *text = std::getenv("PROBE_KEYS");
    std::string list = text ? text : "";
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        const size_t colon = item.find(':');
        const std::string type = colon == std::string::npos ? "" : item.substr(colon + 1);
        const vx_uint32 key = static_cast<vx_uint32>(std::atoi(item.c_str()));
        if (type == "held")
            g_queries.push_back({key, REPEAT_HELD, "held"});
        else if (type == "once")
            g_queries.push_back({key, REPEAT_ONCE, "once"});
        else if (type == "auto")
            g_queries.push_back({key, REPEAT_AUTO, "auto"});
        start = end + 1;
    }
}

} // namespace

vx_error GameInit(int argc, char **argv)
{
    QueriesRead();
    const char *fails = std::getenv("PROBE_START_FAILS");
    if (fails && std::atoi(fails) == ++g_starts)
        return VXE_FAIL;
    const char *palette = std::getenv("PROBE_PALETTE");
    if (vx_error e = DemoWindowOpen("Probe", &g_screen, &g_back, &g_depth, palette ? &g_palette : nullptr, palette))
        return e;
    std::fprintf(stderr, "start argc %d argv0 %s back %dx%d type %d depth %s\n", argc, argv[0], g_back->width,
                 g_back->height, g_back->type, g_depth ? "yes" : "no");
    if (const char *material = std::getenv("PROBE_MATERIAL")) {
        g_material = VxMaterialAllocate("probe");
        if (g_material == nullptr)
            return VXE_NO_MEMORY;
        g_material->colour_map = VxPixelmapAllocate(VX_PMT_INDEX_8, 1, 1, nullptr, 0);
        if (std::strcmp(material, "user") == 0)
            g_material->user = g_material;
        VxMaterialAdd(g_material);
        g_material_map = true;
    }
    return VXE_OK;
}

vx_error GameFrame(void)
{
    g_frame++;
    vx_int32 x = g_x, y = g_y;
    vx_uint32 buttons = 0;
    DemoMouseRead(&x, &y, &buttons);
    if (x != g_x || y != g_y || buttons != g_buttons)
        std::fprintf(stderr, "%d mouse %d %d %u\n", g_frame, x, y, buttons);
    g_x = x;
    g_y = y;
    g_buttons = buttons;
    x = g_pointer_x;
    y = g_pointer_y;
    DemoPointerRead(&x, &y);
    if (x != g_pointer_x || y != g_pointer_y)
        std::fprintf(stderr, "%d pointer %d %d\n", g_frame, x, y);
    g_pointer_x = x;
    g_pointer_y = y;
    for (const Query &q : g_queries)
        if (vx_uint32 answer = KeyQuery(q.key, q.repeat))
            std::fprintf(stderr, "%d key %u %s %u\n", g_frame, q.key, q.name, answer);
    if (g_material && (g_material->colour_map != nullptr) != g_material_map) {
        g_material_map = !g_material_map;
        std::fprintf(stderr, "%d material map %s\n", g_frame, g_material_map ? "on" : "off");
    }
    VxPixelmapFill(g_back, 0);
    if (std::getenv("PROBE_NO_PRESENT") == nullptr)
        VxPixelmapDoubleBuffer(g_screen, g_back);
    return VXE_OK;
}

vx_error GameEnd(void)
{
    if (g_depth)
        VxPixelmapFree(g_depth);
    if (g_back)
        VxPixelmapFree(g_back);
    g_depth = g_back = nullptr;
    std::fprintf(stderr, "end\n");
    return VXE_OK;
}

vx_error GameBuffersRefresh(void)
{
    return DemoBuffersGet(&g_screen, &g_back, &g_depth);
}

vx_error LevelOpen(void)
{
    const char *path = DemoFileOpenDialog("Probe open", 1);
    // During the frame after the last one drawn.
    std::fprintf(stderr, "%d open %s\n", g_frame + 1, path ? path : "(none)");
    return VXE_OK;
}
