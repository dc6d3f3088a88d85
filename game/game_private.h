// The game and its editor: what its files share. The framework's side
// (window, buffers, keys, mouse, file dialog) is in demo.h, the routines the
// framework calls in game.h.
#ifndef QUON_GAME_GAME_PRIVATE_H
#define QUON_GAME_GAME_PRIVATE_H

#include <cstdio>
#include <string>

#include <vexa/vexa.h>

#include "demo.h"
#include "game.h"

// Game states; 3 is not used.
enum {
    GAME_STATE_PLAY = 0,
    GAME_STATE_EDIT = 1,
    GAME_STATE_LIGHTS = 2,
    GAME_STATE_ANIMATION = 4,
};

namespace quon::game {

// Key numbers KeyQuery takes.
enum : vx_uint32 {
    kKeyQ = 16,
    kKeyW = 17,
    kKeyE = 18,
    kKeyT = 20,
    kKeyI = 23,
    kKeyO = 24,
    kKeyP = 25,
    kKeyA = 30,
    kKeyS = 31,
    kKeyD = 32,
    kKeyJ = 36,
    kKeyK = 37,
    kKeyL = 38,
    kKeyZ = 44,
    kKeyX = 45,
    kKeyC = 46,
    kKeyV = 47,
    kKeyPageDown = 81,
};

constexpr vx_uint32 kTextColour = 0xFFFFFF;
constexpr vx_uint32 kBoxColour = 0x2108;

// Mouse buttons as DemoMouseRead gives them.
enum : vx_uint32 {
    kButtonLeft = 1,
    kButtonRight = 2,
};

// The transform store: every VUE import of the run writes here.
struct transform_record {
    vx_actor *actor;
    vx_matrix34 matrix;
};
constexpr vx_uint32 kTransformsMax = 126000;
constexpr vx_uint8 kTransformStoreClass = 128;

struct Game {
    vx_pixelmap *screen = nullptr;
    vx_pixelmap *back_buffer = nullptr;
    vx_pixelmap *depth_buffer = nullptr;
    vx_pixelmap *palette = nullptr;
    vx_pixelmap *top_view = nullptr;
    vx_pixelmap *free_view = nullptr;
    vx_pixelmap *backdrop = nullptr;
    vx_actor *world = nullptr;
    vx_actor *camera = nullptr;
    vx_actor *scene_root = nullptr;
    vx_actor *animation_world = nullptr;
    vx_actor *animation_camera1 = nullptr;
    vx_actor *animation_camera2 = nullptr;
    transform_record *transforms = nullptr; // kept for the whole run
    vx_int32 state = GAME_STATE_PLAY;
    vx_bool move_scene = 0;
    vx_int32 mouse_x = 0, mouse_y = 0;
    vx_int32 pointer_x = 0, pointer_y = 0; // in the back buffer, for the pointer and the panels
    vx_int32 previous_x = 0, previous_y = 0;
    vx_uint32 buttons = 0;
    vx_int32 dx = 0, dy = 0;
    // The level the import made, or null.
    vx_fmt_results *level = nullptr;
};

extern Game game;

// The panels the game builds (numbers into the panel table).
struct GamePanels {
    vx_int32 main = -1;
    vx_int32 info = -1;
    vx_int32 make_new = -1;
    vx_int32 edit = -1;
    vx_int32 lights = -1;
    vx_int32 light_parameters = -1;
    vx_int32 animation = -1;
};
extern GamePanels panels;

// The camera every view of the game uses.
void CameraSettingsApply(vx_actor *camera);
// A camera actor with those settings, named, placed at (0, 0, z).
vx_actor *CameraMake(const char *identifier, vx_scalar z);

} // namespace quon::game

vx_error GameStateSet(vx_int32 state, vx_int32 context_menu);
void CameraMove(vx_actor *actor);
void SceneModelMove(vx_actor *actor);
void PointerDraw(vx_pixelmap *pm, vx_uint32 colour, vx_int32 x, vx_int32 y);
void StateBoxDraw(void);

// Console.
enum {
    CONSOLE_CLOSED = 0,
    CONSOLE_OPEN = 1,
    CONSOLE_LOADING = 2,
};
void ConsolePrint(const char *text);
void ConsolePrintF(const char *format, ...) VX_PRINTF(1, 2);
// A save that wrote nothing (what was there stays) is said on the console.
bool SaveReported(const char *file, bool saved);
void ConsoleModeSet(vx_int32 mode);
void ConsoleUpdate(void);
void ConsoleDraw(vx_pixelmap *colour_buffer, vx_pixelmap *depth_buffer, vx_int32 height, vx_pixelmap *texture);
// The overlay's objects belong to the engine of one start.
void ConsoleOverlayForget(void);
// Line 0 (oldest) to 39 (newest).
const char *ConsoleLine(vx_int32 line);
vx_int32 ConsoleHeight(void);
vx_int32 ConsoleMode(void);
// The console of a fresh run: empty, loading, full height.
void ConsoleReset(void);
namespace quon::game {
// Runs without a window show the console's lines on standard output; the
// program that links the game says whether this run is one.
bool ConsoleEchoWanted();
} // namespace quon::game

// Panels.
typedef void menu_callback(vx_int32 panel, vx_int32 item, vx_int32 event);
enum {
    MENU_ITEMS = 64,
    MENU_PANELS = 32,
    MENU_SLOTS = 16,
};
enum : vx_uint32 {
    MENU_HIGHLIGHT = 0x001,
    MENU_SUBMENU = 0x002,
    MENU_RIGHT = 0x004,
    MENU_DISABLED = 0x008,
    MENU_LABEL = 0x010,
    MENU_CENTRE = 0x020,
    MENU_SUBMENU_OPEN = 0x040,
    MENU_CHECKED = 0x080,
    MENU_CHECK = 0x100,
};
enum {
    MENU_EVENT_CHOSEN = 2,
    MENU_EVENT_SUBMENU = 7,
};
struct menu_panel {
    const char *text[MENU_ITEMS + 1];
    vx_uint32 flags[MENU_ITEMS + 1];
    vx_int32 submenu[MENU_ITEMS + 1];
    vx_int32 open_child;
    const char *title;
    menu_callback *callback;
};

void MenuReset(void);
vx_int32 MenuPanelAllocate(void);
menu_panel *MenuPanel(vx_int32 panel);
void MenuTitleSet(vx_int32 panel, const char *text);
void MenuCallbackSet(vx_int32 panel, menu_callback *callback);
void MenuItemSet(vx_int32 panel, vx_int32 item, const char *text, vx_uint32 flags);
void MenuSubmenuSet(vx_int32 panel, vx_int32 item, vx_int32 submenu);
void MenuItemFlagsSet(vx_int32 panel, vx_int32 item, vx_uint32 flags);
vx_uint32 MenuItemFlagsGet(vx_int32 panel, vx_int32 item);
vx_int32 MenuOpen(vx_int32 panel, vx_int32 x, vx_int32 y);
void MenuSlotClose(vx_int32 slot);
void MenuCloseAll(void);
void MenuItemActivate(vx_int32 panel, vx_int32 item, vx_int32 event);
void MenuContextSet(vx_int32 panel);
void MenuPanelDraw(vx_pixelmap *pm, vx_int32 panel, vx_int32 x, vx_int32 y);
void MenuDrawAll(vx_pixelmap *pm);
vx_int32 MenuMouse(vx_int32 x, vx_int32 y, vx_uint32 buttons);
// No button held, nothing dragged, no context panel: a fresh run's.
void MenuMouseReset(void);
// The panel open in a slot (-1 for a free slot) and where.
vx_int32 MenuSlotPanel(vx_int32 slot, vx_int32 *px, vx_int32 *py);

void GameMenusBuild(void);
void MaterialsInterpolationOn(void);
void MaterialsInterpolationOff(void);

// Light editor.
void LightsListBuild(vx_actor *root);
// The list and the panel's light items go with their level.
void LightsListEmpty(void);
// The listed actors end with the engine; the current index stays.
void LightsListForget(void);
void LightsAllOn(void);
void LightsAllOff(void);
void LightsToggleAll(void);
void LightToggleCurrent(void);
void LightsDisableChildren(vx_actor *actor);
void LightEditorKeys(void);
void LightEditorTexts(void);
// The list's light, for the panel's items; null outside 0 .. count - 1.
vx_actor *LightsListed(vx_int32 index);
vx_int32 LightsCount(void);
vx_int32 LightCurrent(void);
void LightCurrentSet(vx_int32 index);
// An empty list and the first light current: a fresh run's.
void LightsReset(void);

// Animation editor.
vx_error AnimationEditorBuild(void);
void AnimationViewsMake(void);
void AnimationViewsRender(void);
void AnimationViewsTexts(void);
void VueLoad(const char *filename, vx_actor *root);
namespace quon::game {
// VueLoad on a file already open.
void VueRead(std::FILE *file, vx_actor *root);
} // namespace quon::game
// No animation and no transform used: a fresh run's.
void AnimationsReset(void);
// What the imports of the run stored.
struct animation_frame {
    quon::game::transform_record *first;
    vx_uint32 count; // records from first
};
vx_int32 AnimationCount(void);
vx_int32 AnimationFrames(vx_int32 animation);
const animation_frame *AnimationFrame(vx_int32 animation, vx_int32 frame);
vx_uint32 TransformsUsed(void);

// Level.
void SceneUnload(vx_fmt_results *level);
void SceneStartup(vx_fmt_results *level, const char *directory);
// File/Open's load of the level at path (a program name or a host path);
// a file that is not a level leaves none and the game goes on.
void LevelLoad(const char *path);
vx_error ShadeTableLoad(vx_uint8 pixel_type);
// A file of that name can be opened.
bool FileExists(const std::string &file);
// Map number's texture in the game's palette, made from the PNG, JPEG or BMP
// image at base plus its extension or else from the pixels the importer
// brought, after the console line that says so; *file names what was read.
// Null, the reason on the console, when there is none or it cannot be read.
vx_pixelmap *MapConverted(vx_uint32 number, const std::string &base, vx_pixelmap *imported, std::string *file);

#endif
