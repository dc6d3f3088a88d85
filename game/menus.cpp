// The game's panels and what their items do.
#include "game_private.h"

namespace quon::game {

// Builds the editor's menu panels and carries out what is picked in them. GameMenusBuild creates
// the panels, keeps their ids in the shared panels record, then fills them with items and links
// submenus. Afterwards the menu code calls a panel's callback with panel, item and event, and the
// callback switches the game state, toggles a light or material interpolation, or starts a VUE
// import. The callbacks read panel ids from the record, so it must be built before they run.
GamePanels panels;

} // namespace quon::game

using namespace quon::game;

namespace {

// VueLoad maps this path to one of the host before opening it.
constexpr char kVueFile[] = "c:\\quon\\fli\\1-1anim\\voit01.vue";

// Item ids count within one panel, so values repeat: 0 is both kMainInfo and kEditLights, and 32
// leaves both the lights and the animation panel.
enum {
    kMainInfo = 0,
    kMainNew = 1,
    kMainEdit = 2,
    kMainPsx = 3,
    kMainExit = 16,
    kEditLights = 0,
    kEditAnimations = 1,
    kLightsExit = 32,
    kAnimationImportVue = 5,
    kAnimationExit = 32,
};

constexpr vx_int32 kLightItemsWithParameters = 31;

// The light whose parameters sub-panel was opened last.
vx_int32 g_parameter_light;

void MainChosen(vx_int32 panel, vx_int32 item, vx_int32 event)
{
    if (event != MENU_EVENT_CHOSEN)
        return;
    if (item == kMainPsx) {
        // "PSX emulation" on: texture maps without interpolation.
        if (MenuItemFlagsGet(panel, item) & MENU_CHECKED)
            MaterialsInterpolationOff();
        else
            MaterialsInterpolationOn();
    } else if (item == kMainExit) {
        // There is no panel to show in play, so -1 stands where the other state changes pass a
        // panel id.
        GameStateSet(GAME_STATE_PLAY, -1);
    }
}

void EditChosen(vx_int32, vx_int32 item, vx_int32 event)
{
    if (event != MENU_EVENT_CHOSEN)
        return;
    if (item == kEditLights)
        GameStateSet(GAME_STATE_LIGHTS, panels.lights);
    else if (item == kEditAnimations)
        GameStateSet(GAME_STATE_ANIMATION, panels.animation);
}

void LightsChosen(vx_int32 panel, vx_int32 item, vx_int32 event)
{
    // All light items share one parameters panel, whose callback is not told the light. The item
    // is therefore noted here, as the submenu opens, for ParametersChosen to use.
    if (event == MENU_EVENT_SUBMENU) {
        g_parameter_light = item;
        return;
    }
    if (event != MENU_EVENT_CHOSEN)
        return;
    // An item with a listed light behind it is a toggle; the Exit id is tested only when no light
    // is found.
    if (vx_actor *light = LightsListed(item)) {
        if (MenuItemFlagsGet(panel, item) & MENU_CHECKED)
            VxLightEnable(light);
        else
            VxLightDisable(light);
    } else if (item == kLightsExit) {
        GameStateSet(GAME_STATE_EDIT, panels.main);
    }
}

void ParametersChosen(vx_int32, vx_int32, vx_int32 event)
{
    if (event == MENU_EVENT_CHOSEN)
        LightCurrentSet(g_parameter_light);
}

void AnimationChosen(vx_int32, vx_int32 item, vx_int32 event)
{
    if (event != MENU_EVENT_CHOSEN)
        return;
    // VueLoad returns nothing and gives up silently when the file cannot be opened, so a failed
    // import leaves the panel as it was.
    if (item == kAnimationImportVue)
        VueLoad(kVueFile, game.scene_root);
    else if (item == kAnimationExit)
        GameStateSet(GAME_STATE_EDIT, panels.main);
}

vx_int32 PanelMake(const char *title, menu_callback *callback)
{
    const vx_int32 panel = MenuPanelAllocate();
    MenuTitleSet(panel, title);
    MenuCallbackSet(panel, callback);
    return panel;
}

vx_uint32 InterpolationSet(vx_material *material, void *on)
{
    // The pointer serves as a yes or no and is never dereferenced. Only the interpolation bit
    // changes; the material's other flags stay.
    if (on)
        material->flags |= VX_MATF_MAP_INTERPOLATION;
    else
        material->flags &= ~VX_MATF_MAP_INTERPOLATION;
    VxMaterialUpdate(material, VX_MATU_ALL);
    return 0;
}

} // namespace

void GameMenusBuild(void)
{
    MenuContextSet(-1);
    GamePanels &p = panels;

    // Every panel is made before any submenu is linked, because linking needs the ids of both.
    p.main = PanelMake("Main menu", MainChosen);
    p.make_new = PanelMake("New", nullptr);
    p.info = PanelMake("Info", nullptr);
    p.edit = PanelMake("Edit", EditChosen);
    p.lights = PanelMake("Light edit mode", LightsChosen);
    p.light_parameters = PanelMake("Light parameters", ParametersChosen);
    p.animation = PanelMake("Animation edit mode", AnimationChosen);

    MenuItemSet(p.main, kMainInfo, "Info", MENU_SUBMENU);
    MenuItemSet(p.main, kMainNew, "New", MENU_SUBMENU);
    MenuItemSet(p.main, kMainEdit, "Edit", MENU_SUBMENU);
    MenuItemSet(p.main, kMainPsx, "PSX emulation", MENU_CHECK);
    MenuItemSet(p.main, 15, "", MENU_LABEL);
    MenuItemSet(p.main, kMainExit, "Exit to game", 0);
    MenuSubmenuSet(p.main, kMainInfo, p.info);
    MenuSubmenuSet(p.main, kMainNew, p.make_new);
    MenuSubmenuSet(p.main, kMainEdit, p.edit);

    MenuItemSet(p.make_new, 0, "Level...", 0);
    MenuItemSet(p.make_new, 1, "Location...", 0);
    MenuItemSet(p.make_new, 2, "Animation...", 0);

    MenuItemSet(p.info, 0, "Quon Game/Editor", MENU_LABEL);
    MenuItemSet(p.info, 2, "V1.01 14 July 1997", MENU_LABEL);

    MenuItemSet(p.edit, kEditLights, "Lights", 0);
    MenuItemSet(p.edit, kEditAnimations, "Animations", 0);
    MenuSubmenuSet(p.edit, kEditLights, p.lights);

    MenuItemSet(p.lights, 31, "", MENU_LABEL);
    MenuItemSet(p.lights, kLightsExit, "Exit", 0);
    // Items 0 to 30 open the same parameters panel; the blank label at 31 and Exit at 32 get none.
    for (vx_int32 i = 0; i < kLightItemsWithParameters; i++)
        MenuSubmenuSet(p.lights, i, p.light_parameters);

    MenuItemSet(p.light_parameters, 0, "Parameters", 0);

    MenuItemSet(p.animation, 0, "New", 0);
    MenuItemSet(p.animation, 1, "Load...", 0);
    MenuItemSet(p.animation, 2, "Save...", 0);
    MenuItemSet(p.animation, 3, "", MENU_LABEL);
    MenuItemSet(p.animation, 4, "Import 3DS...", 0);
    MenuItemSet(p.animation, kAnimationImportVue, "Import VUE...", 0);
    MenuItemSet(p.animation, 31, "", MENU_LABEL);
    MenuItemSet(p.animation, kAnimationExit, "Exit", 0);
}

void MaterialsInterpolationOn(void)
{
    VxMaterialEnum(nullptr, InterpolationSet, reinterpret_cast<void *>(1));
}

void MaterialsInterpolationOff(void)
{
    VxMaterialEnum(nullptr, InterpolationSet, nullptr);
}
