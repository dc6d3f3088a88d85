// The console: a log of the last 40 lines drawn over a textured panel that
// is a small scene of its own, sliding down over the view.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "game_private.h"

using namespace quon::game;

namespace {

// Keeps a scrolling text log and draws it, with a prompt and a blinking cursor, over a panel
// rendered from a small scene. Printing shifts the log up by one line and, in loading mode, also
// draws and presents the frame at once. The update call moves the panel's height towards the goal
// of the current mode and hands it to the drawing call, which builds the scene on first use. While
// a load prints, the rendered panel can be copied back from memory. The scene's pointers must be
// dropped when the engine ends, but the log stays.
constexpr int kLines = 40;
constexpr int kLineBytes = 256;
constexpr vx_int32 kFullHeight = 480;
constexpr vx_int32 kHalfHeight = 240;
// The full and half heights are multiples of this step. The rise in ConsoleUpdate has no clamp and
// relies on that to stop at exactly 240.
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

// The panel at full height as it was last drawn while loading. Each line
// of a load is shown at once, and drawing the textured panel again for each
// would cost more than the load's own work; nothing else draws into the
// buffers until loading ends, so restoring them gives the same picture.
struct LoadingPanel {
    bool taken = false;
    const vx_pixelmap *colour_buffer = nullptr;
    const vx_pixelmap *depth_buffer = nullptr;
    const void *colour_pixels = nullptr;
    const void *depth_pixels = nullptr;
    vx_uint16 width = 0, height = 0;
    const vx_pixelmap *texture = nullptr;
    std::vector<vx_uint8> colour, depth;
};

Console console;
Overlay overlay;
LoadingPanel loading_panel;
bool drawing_a_new_line = false; // only a load's lines follow one another with nothing drawn between

// A memory pixelmap's rows as one block, whichever way round they are stored.
std::span<vx_uint8> Rows(const vx_pixelmap *pm)
{
    // With a negative stride, row 0 has the highest address and the block begins at the last row.
    // For a stride of -640 and 480 rows it begins 306560 bytes before row 0 and is 307200 bytes
    // long.
    const std::ptrdiff_t stride = pm->row_bytes;
    auto *row0 = static_cast<vx_uint8 *>(pm->pixels);
    vx_uint8 *first = stride < 0 ? row0 + stride * (pm->height - 1) : row0;
    return {first, static_cast<std::size_t>(std::abs(stride)) * pm->height};
}

bool PanelCanBeKept(const vx_pixelmap *colour_buffer, const vx_pixelmap *depth_buffer, vx_int32 h)
{
    // Rows starts from the pixels pointer and ignores the base offsets, so only buffers in memory
    // with both bases at zero qualify. The height must be full because the saved picture is of the
    // panel at that one position.
    return drawing_a_new_line && console.mode == CONSOLE_LOADING && h == kFullHeight && colour_buffer->pixels != nullptr &&
           depth_buffer->pixels != nullptr && colour_buffer->base_x == 0 && colour_buffer->base_y == 0 &&
           depth_buffer->base_x == 0 && depth_buffer->base_y == 0;
}

// The saved copy is valid only for the same buffers, pixel blocks, size and texture. The byte
// counts are compared last, and PanelRestore depends on them: it copies the saved sizes without
// checking the destination.
bool PanelKept(const vx_pixelmap *colour_buffer, const vx_pixelmap *depth_buffer, const vx_pixelmap *texture)
{
    const LoadingPanel &p = loading_panel;
    return p.taken && p.colour_buffer == colour_buffer && p.depth_buffer == depth_buffer &&
           p.colour_pixels == colour_buffer->pixels && p.depth_pixels == depth_buffer->pixels &&
           p.width == colour_buffer->width && p.height == colour_buffer->height && p.texture == texture &&
           p.colour.size() == Rows(colour_buffer).size() && p.depth.size() == Rows(depth_buffer).size();
}

void PanelKeep(const vx_pixelmap *colour_buffer, const vx_pixelmap *depth_buffer, const vx_pixelmap *texture)
{
    LoadingPanel &p = loading_panel;
    const std::span<vx_uint8> colour = Rows(colour_buffer), depth = Rows(depth_buffer);
    p.colour.assign(colour.begin(), colour.end());
    p.depth.assign(depth.begin(), depth.end());
    p.colour_buffer = colour_buffer;
    p.depth_buffer = depth_buffer;
    p.colour_pixels = colour_buffer->pixels;
    p.depth_pixels = depth_buffer->pixels;
    p.width = colour_buffer->width;
    p.height = colour_buffer->height;
    p.texture = texture;
    p.taken = true;
}

void PanelRestore(vx_pixelmap *colour_buffer, vx_pixelmap *depth_buffer)
{
    std::memcpy(Rows(colour_buffer).data(), loading_panel.colour.data(), loading_panel.colour.size());
    std::memcpy(Rows(depth_buffer).data(), loading_panel.depth.data(), loading_panel.depth.size());
}

void PanelForget()
{
    loading_panel = LoadingPanel{};
}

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
// The first two triangles make the textured square and the last two the black one. OverlayModel
// picks the material by that order.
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

// Fills the overlay only after all the parts exist. On failure it stays unmade, so ConsoleDraw
// draws nothing and tries again on its next call.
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
    // The swap comes before either material has a role, so it only decides which block becomes
    // which. If front were at 0x2000 and back at 0x1000, front is now 0x1000 and is drawn first.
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
        // Set only around this call, so that ConsoleDraw may reuse the saved panel here but not
        // when a game frame calls ConsoleUpdate.
        drawing_a_new_line = true;
        ConsoleUpdate();
        drawing_a_new_line = false;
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

bool SaveReported(const char *file, bool saved)
{
    if (!saved)
        ConsolePrintF("Could not save '%s'", file);
    return saved;
}

void ConsoleModeSet(vx_int32 mode)
{
    // Leaving loading mode frees the saved pixels. The height is left alone, so a console closed
    // after loading slides up from 480 in 24 updates.
    PanelForget();
    console.mode = mode;
}

void ConsoleUpdate(void)
{
    // Page Down toggles between open and closed but has no effect while loading.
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
    // The texture enters the material only when the scene is built. Later calls use the argument
    // just to decide whether the saved panel still fits.
    if (!overlay.made && !OverlayMake(texture))
        return;
    if (h < 1)
        return;

    const bool keep = PanelCanBeKept(colour_buffer, depth_buffer, h);
    if (keep && PanelKept(colour_buffer, depth_buffer, texture)) {
        PanelRestore(colour_buffer, depth_buffer);
    } else {
        PanelForget();
        // Lowering the camera makes the panel appear higher. At 480 the offset is 0, at 240 it is
        // -100, and near 0 it approaches -200, the panel's own height.
        VxMatrix34Translate(&overlay.camera->t.t.mat, 0, (kFullHeight - h) * (1.0f / kFullHeight) * -200.0f,
                            190.0f);
        // Depths left by the game's scene would hide parts of the panel, so they are reset to the
        // farthest value first.
        VxPixelmapFill(depth_buffer, 0xFFFFFFFF);
        VxZbSceneRender(overlay.world, overlay.camera, colour_buffer, depth_buffer);
        // The copy is taken before any text is drawn; otherwise old lines would show through under
        // the new ones.
        if (keep)
            PanelKeep(colour_buffer, depth_buffer, texture);
    }

    // The text moves with the panel. At height 480 the lines run from y -264 to 204, with the
    // prompt at 216; at 240 they run from -504 to -36, so in a 480-row buffer with a centred
    // origin the last 18 are in view.
    for (int i = 0; i < kLines; i++)
        VxPixelmapText(colour_buffer, -300, h - 744 + 12 * i, kTextColour, &fntp7x9, console.lines[i]);
    VxPixelmapText(colour_buffer, -300, h - 264, kTextColour, &fntp7x9, console.prompt);
    if (console.cursor_visible)
        VxPixelmapRectangleFill(colour_buffer, VxPixelmapTextWidth(colour_buffer, &fntp7x9, console.prompt) - 300,
                                h - 264, 8, 9, kBoxColour);
    // Counts draws, not time: a full blink takes eight. Calls that return early for a hidden panel
    // do not count.
    if (++console.cursor_counter == kCursorPeriod) {
        console.cursor_counter = 0;
        console.cursor_visible = !console.cursor_visible;
    }
}

// Drops the pointers without freeing what they point to. It must run when an engine ends or a new
// one starts, or the next ConsoleDraw would render a world that is gone.
void ConsoleOverlayForget(void)
{
    PanelForget();
    overlay = Overlay{};
}

void ConsoleReset(void)
{
    PanelForget();
    // Back to loading mode at full height with an empty log; the overlay scene is kept.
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
