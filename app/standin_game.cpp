// A stand-in for the game, until the game itself comes: the same routines
// the framework calls, with a small scene: cubes the engine renders when a
// renderer and its primitives can be had, and texts and sweeping bars drawn
// with the pixelmap operations. The game replaces this file as a whole.
#include <cstdio>

#include "demo.h"
#include "game.h"
#include "shell_private.h"

namespace {

vx_pixelmap *g_screen, *g_back, *g_depth;
vx_pixelmap *g_palette; // made here for indexed screens
vx_uint32 g_frame;
vx_int32 g_mouse_x, g_mouse_y;
char g_level[260];

// The engine's scene: five of the renderer's default cubes turning under a
// light, seen by a camera.
struct Scene {
    vx_actor *world = nullptr;
    vx_actor *camera = nullptr;
    vx_actor *cubes[5] = {};
} g_scene;

// The game writes its console lines to standard output when there is no
// window to show them in.
void ConsoleLine(const char *text)
{
    if (quon::shell::run.headless) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
}

// 0xRRGGBB as a pixel of the buffer's type; indexed buffers use the 6x6x6
// colour cube of the stand-in's palette.
vx_uint32 Colour(const vx_pixelmap *pm, vx_uint32 rgb)
{
    const vx_uint32 r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    switch (pm->type) {
    case VX_PMT_RGB_565:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case VX_PMT_RGB_555:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case VX_PMT_INDEX_8:
        return (r * 5 + 127) / 255 * 36 + (g * 5 + 127) / 255 * 6 + (b * 5 + 127) / 255;
    default:
        return rgb;
    }
}

vx_pixelmap *CubePalette()
{
    vx_pixelmap *pal = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    if (pal == nullptr)
        return nullptr;
    auto *entries = static_cast<vx_uint32 *>(pal->pixels);
    for (vx_uint32 i = 0; i < 256; i++)
        entries[i] = i < 216 ? (i / 36 * 51) << 16 | (i / 6 % 6 * 51) << 8 | (i % 6 * 51) : 0;
    return pal;
}

// The actor's transform as a matrix, whatever form it had.
vx_matrix34 *Matrix(vx_actor *a)
{
    a->t.type = VX_TRANSFORM_MATRIX34;
    return &a->t.t.mat;
}

// Only when the renderer and its primitive library are there: without them
// the renderer's start is a failure, which ends the program.
bool SceneBuild()
{
    vx_object *facility = nullptr, *primitives = nullptr;
    if (g_depth == nullptr || VxRendererFacilityFind(&facility, g_back, VXT_FLOAT) != VXE_OK ||
        VxPrimitiveLibraryFind(&primitives, g_back, VXT_FLOAT) != VXE_OK ||
        VxZbBegin(g_back->type, g_depth->type) != VXE_OK)
        return false;
    Scene &s = g_scene;
    s.world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    s.camera = VxActorAdd(s.world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
    vx_actor *light = VxActorAdd(s.world, VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
    if (s.world == nullptr || s.camera == nullptr || light == nullptr) {
        if (s.world)
            VxActorFree(s.world);
        s = Scene{};
        VxZbEnd();
        return false;
    }
    auto *camera = static_cast<vx_camera *>(s.camera->type_data);
    camera->type = VX_CAMERA_PERSPECTIVE;
    camera->field_of_view = 0x271A; // 55 degrees
    camera->hither_z = 1.0f;
    camera->yon_z = 100.0f;
    camera->aspect = static_cast<vx_scalar>(g_back->width) / static_cast<vx_scalar>(g_back->height);
    VxMatrix34Translate(Matrix(s.camera), 0.0f, 0.0f, 16.0f);
    auto *l = static_cast<vx_light *>(light->type_data);
    l->type = VX_LIGHT_DIRECT;
    l->colour = 0xFFFFFF;
    l->attenuation_c = 1.0f;
    VxMatrix34RotateX(Matrix(light), 0xE000); // from above and in front
    VxMatrix34PostRotateY(Matrix(light), 0x1000);
    VxLightEnable(light);
    for (vx_actor *&cube : s.cubes)
        cube = VxActorAdd(s.world, VxActorAllocate(VX_ACTOR_MODEL, nullptr)); // no model: the default cube
    return true;
}

void SceneTurn()
{
    for (int i = 0; i < 5; i++) {
        vx_actor *cube = g_scene.cubes[i];
        if (cube == nullptr)
            continue;
        const vx_angle turn = static_cast<vx_angle>(g_frame * 400 + static_cast<vx_uint32>(i) * 9000);
        VxMatrix34RotateY(Matrix(cube), turn);
        VxMatrix34PostRotateX(Matrix(cube), static_cast<vx_angle>(turn / 2));
        VxMatrix34PostTranslate(Matrix(cube), (i - 2) * 3.0f, (i % 2 ? 1.6f : -1.6f), 0.0f);
    }
}

} // namespace

vx_error GameInit(int, char **)
{
    if (vx_error e = DemoWindowOpen("Automa Demo", &g_screen, &g_back, &g_depth, nullptr, nullptr))
        return e;
    if (g_back->type == VX_PMT_INDEX_8) {
        g_palette = CubePalette();
        if (g_palette) {
            VxPixelmapPaletteSet(g_screen, g_palette);
            g_back->palette = g_palette;
        }
    }
    ConsoleLine(SceneBuild() ? "Stand-in scene: cubes the engine renders; the game itself is on its way"
                             : "Stand-in scene: no renderer, so no cubes; the game itself is on its way");
    return VXE_OK;
}

vx_error GameFrame(void)
{
    vx_uint32 buttons = 0;
    DemoMouseRead(&g_mouse_x, &g_mouse_y, &buttons);
    if (KeyQuery(16, REPEAT_ONCE)) // Q
        return VXE_FAIL;
    g_frame++;
    const vx_int32 w = g_back->width, h = g_back->height;
    // Drawing is relative to the centre, as the renderer's projection is.
    for (vx_pixelmap *pm : {g_back, g_depth})
        if (pm) {
            pm->origin_x = static_cast<vx_int16>(pm->width / 2);
            pm->origin_y = static_cast<vx_int16>(pm->height / 2);
        }
    const vx_int32 left = -(w / 2), top = -(h / 2);
    VxPixelmapFill(g_back, Colour(g_back, 0x102040));
    if (g_scene.world) {
        SceneTurn();
        VxPixelmapFill(g_depth, 0xFFFFFFFF);
        VxZbSceneRender(g_scene.world, g_scene.camera, g_back, g_depth);
    } else {
        // Bars sweeping across, so a frame shows that frames go by.
        for (vx_int32 i = 0; i < 6; i++) {
            const vx_int32 x = static_cast<vx_int32>((g_frame * (2 + i) + static_cast<vx_uint32>(i) * 97) %
                                                     static_cast<vx_uint32>(w > 0 ? w : 1));
            VxPixelmapRectangleFill(g_back, left + x, top + h / 4 + i * h / 12, w / 10, h / 16,
                                    Colour(g_back, 0xFF8000u >> (i % 3) * 4 | 0x2020C0u * (i % 2)));
        }
    }
    VxPixelmapText(g_back, left + 8, top + 8, Colour(g_back, 0xFFFFFF), nullptr, "Quon");
    VxPixelmapTextF(g_back, left + 8, top + 22, Colour(g_back, 0xC0C0C0), nullptr, "frame %u  %dx%d", g_frame, w,
                    h);
    if (g_level[0])
        VxPixelmapTextF(g_back, left + 8, top + 36, Colour(g_back, 0xC0C0C0), nullptr, "level %s", g_level);
    // The pointer, from the virtual 640 x 480 screen.
    const vx_int32 px = g_mouse_x * w / 640, py = g_mouse_y * h / 480;
    const vx_uint32 pointer = Colour(g_back, buttons ? 0xFF4040 : 0xFFFFFF);
    VxPixelmapLine(g_back, px - 5, py, px + 5, py, pointer);
    VxPixelmapLine(g_back, px, py - 5, px, py + 5, pointer);
    VxPixelmapDoubleBuffer(g_screen, g_back);
    return VXE_OK;
}

vx_error GameEnd(void)
{
    if (g_scene.world) {
        VxActorFree(g_scene.world);
        g_scene = Scene{};
        VxZbEnd();
    }
    if (g_depth)
        VxPixelmapFree(g_depth);
    if (g_back)
        VxPixelmapFree(g_back);
    if (g_palette)
        VxPixelmapFree(g_palette);
    g_depth = g_back = g_palette = nullptr;
    return VXE_OK;
}

vx_error GameBuffersRefresh(void)
{
    return DemoBuffersGet(&g_screen, &g_back, &g_depth);
}

vx_error LevelOpen(void)
{
    const char *path = DemoFileOpenDialog("Wibble wobble!", 1);
    if (path == nullptr)
        return VXE_OK;
    std::snprintf(g_level, sizeof g_level, "%s", path);
    char line[300];
    std::snprintf(line, sizeof line, "Level %s", path);
    ConsoleLine(line);
    return VXE_OK;
}
