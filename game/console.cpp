// The console: a log of the last 40 lines drawn over a textured panel that
// is a small scene of its own, sliding down over the view.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "game_private.h"

using namespace quon::game;

namespace {

constexpr int kLines = 40;
constexpr int kLineBytes = 256;
constexpr vx_int32 kFullHeight = 480;
constexpr vx_int32 kHalfHeight = 240;
constexpr vx_int32 kSlideStep = 20;
constexpr vx_int32 kCursorPeriod = 4; // frames between flips

struct Console {
    char lines[kLines][kLineBytes] = {};
    char prompt[kLineBytes] = {}; // nothing fills it
    vx_int32 mode = CONSOLE_LOADING;
    vx_int32 height = kFullHeight;
    bool cursor_visible = true;
    vx_int32 cursor_counter = 0;
};

// What the panel is drawn with; the engine of one start owns it.
struct Overlay {
    bool made = false;
    vx_actor *world = nullptr;
    vx_actor *camera = nullptr;
};

Console console;
Overlay overlay;

struct OverlayVertex {
    vx_scalar x, y, z, u, v;
    vx_uint8 grey;
};

// A textured 200 x 200 square just in front of a black 320 x 200 one.
constexpr OverlayVertex kOverlayVertices[8] = {
    {-100, 100, 0, 0, 0, 255},     {100, 100, 0, 1, 0, 255},     {100, -100, 0, 1, 1, 255},
    {-100, -100, 0, 0, 1, 255},    {-160, 100, -0.01f, 0, 0, 0}, {160, 100, -0.01f, 1, 0, 0},
    {160, -100, -0.01f, 1, 1, 0}, {-160, -100, -0.01f, 0, 1, 0},
};
constexpr vx_uint16 kOverlayFaces[4][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};

constexpr vx_uint32 kOverlayMatFlags = VX_MATF_MAP_INTERPOLATION | VX_MATF_FORCE_FRONT | VX_MATF_ALWAYS_VISIBLE |
                                       VX_MATF_PERSPECTIVE | VX_MATF_SMOOTH | VX_MATF_PRELIT;
constexpr vx_uint32 kOverlayMat2Flags = VX_MATF_ALWAYS_VISIBLE | VX_MATF_SMOOTH | VX_MATF_PRELIT;
static_assert(kOverlayMatFlags == 0x22826 && kOverlayMat2Flags == 0x806);

void OverlayMaterialSet(vx_material *m, const char *name, vx_uint32 flags, vx_uint32 colour, vx_pixelmap *map)
{
    m->identifier = VxResStrDup(m, name);
    m->flags = flags;
    m->colour = colour;
    m->colour_map = map;
    VxMaterialAdd(m);
}

vx_model *OverlayModel(vx_material *front, vx_material *back)
{
    vx_model *model = VxModelAllocate("overlaymod", 8, 4);
    if (model == nullptr)
        return nullptr;
    for (int i = 0; i < 8; i++) {
        const OverlayVertex &s = kOverlayVertices[i];
        vx_vertex &v = model->vertices[i];
        v.p = {s.x, s.y, s.z};
        v.map = {s.u, s.v};
        v.red = v.green = v.blue = s.grey;
    }
    for (int i = 0; i < 4; i++) {
        vx_face &f = model->faces[i];
        std::memcpy(f.vertices, kOverlayFaces[i], sizeof f.vertices);
        f.material = i < 2 ? front : back;
    }
    model->flags = VX_MODF_UPDATEABLE;
    VxModelAdd(model);
    VxModelUpdate(model, VX_MODU_ALL);
    return model;
}

bool OverlayMake(vx_pixelmap *texture)
{
    vx_material *front = VxMaterialAllocate(nullptr);
    vx_material *back = VxMaterialAllocate(nullptr);
    if (front == nullptr || back == nullptr)
        return false;
    // At this distance the two squares fall on one depth, so the one drawn
    // first stays; a prepared model draws its materials in address order.
    if (std::less<vx_material *>()(back, front))
        std::swap(front, back);
    OverlayMaterialSet(front, "overlaymat", kOverlayMatFlags, 0xFFFFFF, texture);
    OverlayMaterialSet(back, "overlaymat2", kOverlayMat2Flags, 0, nullptr);
    vx_model *model = OverlayModel(front, back);
    vx_actor *world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    vx_actor *panel = VxActorAllocate(VX_ACTOR_MODEL, nullptr);
    vx_actor *camera = CameraMake("cameraoverlay", 0);
    if (model == nullptr || world == nullptr || panel == nullptr || camera == nullptr)
        return false;
    panel->model = model;
    VxActorAdd(world, panel);
    VxActorAdd(world, camera);
    overlay.world = world;
    overlay.camera = camera;
    overlay.made = true;
    return true;
}

} // namespace

void ConsolePrint(const char *text)
{
    std::memmove(console.lines[0], console.lines[1], sizeof console.lines[0] * (kLines - 1));
    std::snprintf(console.lines[kLines - 1], kLineBytes, "%s", text);
    if (ConsoleEchoWanted()) {
        std::printf("%s\n", console.lines[kLines - 1]);
        std::fflush(stdout);
    }
    // Loading shows each line before the caller goes on.
    if (console.mode == CONSOLE_LOADING && game.back_buffer != nullptr) {
        ConsoleUpdate();
        VxPixelmapDoubleBuffer(game.screen, game.back_buffer);
    }
}

void ConsolePrintF(const char *format, ...)
{
    char line[kLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ConsolePrint(line);
}

void ConsoleModeSet(vx_int32 mode)
{
    console.mode = mode;
}

void ConsoleUpdate(void)
{
    if (KeyQuery(kKeyPageDown, REPEAT_ONCE) && console.mode != CONSOLE_LOADING)
        console.mode = console.mode == CONSOLE_CLOSED ? CONSOLE_OPEN : CONSOLE_CLOSED;
    vx_int32 &h = console.height;
    switch (console.mode) {
    case CONSOLE_LOADING:
        h = kFullHeight;
        break;
    case CONSOLE_OPEN:
        if (h > kHalfHeight)
            h = std::max(h - kSlideStep, kHalfHeight);
        else if (h < kHalfHeight)
            h += kSlideStep;
        break;
    default:
        if (h > 0)
            h = std::max(h - kSlideStep, 0);
        break;
    }
    ConsoleDraw(game.back_buffer, game.depth_buffer, h, game.backdrop);
}

void ConsoleDraw(vx_pixelmap *colour_buffer, vx_pixelmap *depth_buffer, vx_int32 h, vx_pixelmap *texture)
{
    if (!overlay.made && !OverlayMake(texture))
        return;
    if (h < 1)
        return;

    VxMatrix34Translate(&overlay.camera->t.t.mat, 0, (kFullHeight - h) * (1.0f / kFullHeight) * -200.0f, 190.0f);
    VxPixelmapFill(depth_buffer, 0xFFFFFFFF);
    VxZbSceneRender(overlay.world, overlay.camera, colour_buffer, depth_buffer);

    for (int i = 0; i < kLines; i++)
        VxPixelmapText(colour_buffer, -300, h - 744 + 12 * i, kTextColour, &fntp7x9, console.lines[i]);
    VxPixelmapText(colour_buffer, -300, h - 264, kTextColour, &fntp7x9, console.prompt);
    if (console.cursor_visible)
        VxPixelmapRectangleFill(colour_buffer, VxPixelmapTextWidth(colour_buffer, &fntp7x9, console.prompt) - 300,
                                h - 264, 8, 9, kBoxColour);
    if (++console.cursor_counter == kCursorPeriod) {
        console.cursor_counter = 0;
        console.cursor_visible = !console.cursor_visible;
    }
}

void ConsoleOverlayForget(void)
{
    overlay = Overlay{};
}

void ConsoleReset(void)
{
    console = Console{};
}

const char *ConsoleLine(vx_int32 line)
{
    return line >= 0 && line < kLines ? console.lines[line] : nullptr;
}

vx_int32 ConsoleHeight(void)
{
    return console.height;
}

vx_int32 ConsoleMode(void)
{
    return console.mode;
}
