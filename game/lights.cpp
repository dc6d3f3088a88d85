// The light editor: the level's lights, switched in the engine and in the
// "Light edit mode" panel together, and tuned with the keyboard.
#include <cstdio>

#include "game_private.h"

using namespace quon::game;

namespace {

// Lists up to sixteen light actors hung directly under a level's root and keeps each one's state
// in the engine in step with its tick in the lights panel. LightsListBuild fills the list and the
// panel; the on, off and toggle routines then go through LightSwitch, which sets both sides, and
// the tick is the only record here of whether a light is on. The current index is shared by the
// keys and the text display and may lie outside the list, so both test it before they touch a
// light.
constexpr vx_int32 kLightsMax = 16;
constexpr vx_int32 kNameBytes = 32;
constexpr vx_int32 kPanelLightItems = 31;
constexpr vx_uint32 kLightItemFlags = MENU_CHECK | MENU_CHECKED | MENU_SUBMENU;
static_assert(kLightItemFlags == 0x182);
constexpr vx_scalar kAttenuationStep = 0.1f;
constexpr vx_angle kConeStep = 182; // about one degree
// A full turn is 65536 units, so one unit is 360 / 65536 degrees and the step of 182 units shows
// as 0.999756.
constexpr double kDegreesPerAngle = 0.0054931640625;

struct LightList {
    vx_actor *lights[kLightsMax] = {};
    // The panel items point at these buffers and hold no copy, so the names must stay in place
    // while the panel shows them.
    char names[kLightsMax][kNameBytes] = {};
    vx_int32 count = 0;
    vx_int32 current = 0; // kept across levels
};

LightList g_list;

bool CurrentValid()
{
    // W below the first light of an empty list leaves -1.
    return g_list.current >= 0 && g_list.current < g_list.count;
}

vx_light *LightData(vx_actor *actor)
{
    return static_cast<vx_light *>(actor->type_data);
}

// Without a lights panel the flags read as 0, so a light then counts as off.
bool Checked(vx_int32 i)
{
    return MenuItemFlagsGet(panels.lights, i) & MENU_CHECKED;
}

// The panel item and the listed light share the number i, which must be below count. Only the tick
// bit changes, so the item keeps its check and arrow flags.
void LightSwitch(vx_int32 i, bool on)
{
    const vx_uint32 flags = MenuItemFlagsGet(panels.lights, i);
    MenuItemFlagsSet(panels.lights, i, on ? flags | MENU_CHECKED : flags & ~MENU_CHECKED);
    if (on)
        VxLightEnable(g_list.lights[i]);
    else
        VxLightDisable(g_list.lights[i]);
}

const char *TypeName(vx_uint8 type)
{
    switch (type) {
    case VX_LIGHT_POINT:
        return "Point light";
    case VX_LIGHT_DIRECT:
        return "Direct light";
    case VX_LIGHT_SPOT:
        return "Spot light";
    default:
        return "";
    }
}

} // namespace

// The engine is not told: a light still enabled stays so and can no longer be reached through the
// list. SceneUnload therefore has to call LightsAllOff before this.
void LightsListEmpty(void)
{
    g_list.count = 0;
    for (vx_int32 i = 0; i < kPanelLightItems; i++)
        MenuItemSet(panels.lights, i, nullptr, 0);
}

// Looks at the direct children of root only, which suits the flat tree the importer is asked for.
// Lights after the sixteenth are neither listed nor enabled here.
void LightsListBuild(vx_actor *root)
{
    LightsListEmpty();
    for (vx_actor *a = root->children; a != nullptr && g_list.count < kLightsMax; a = a->next) {
        if (a->type != VX_ACTOR_LIGHT)
            continue;
        const vx_light *light = LightData(a);
        // Longer names are cut to 31 characters plus the terminator. A missing one leaves an empty
        // string, which the next loop replaces.
        std::snprintf(g_list.names[g_list.count], kNameBytes, "%s",
                      light && light->identifier ? light->identifier : "");
        g_list.lights[g_list.count++] = a;
    }
    for (vx_int32 i = 0; i < g_list.count; i++) {
        // Numbered by place in the list from 0, so a nameless third light becomes "Unnamed 2".
        if (g_list.names[i][0] == '\0')
            std::snprintf(g_list.names[i], kNameBytes, "Unnamed %d", i);
        MenuItemSet(panels.lights, i, g_list.names[i], kLightItemFlags);
    }
    // The items were just set ticked, so the engine's lights are enabled to match.
    for (vx_int32 i = 0; i < g_list.count; i++)
        VxLightEnable(g_list.lights[i]);
}

void LightsListForget(void)
{
    g_list.count = 0;
}

void LightsAllOn(void)
{
    for (vx_int32 i = 0; i < g_list.count; i++)
        LightSwitch(i, true);
}

void LightsAllOff(void)
{
    for (vx_int32 i = 0; i < g_list.count; i++)
        LightSwitch(i, false);
}

void LightsToggleAll(void)
{
    for (vx_int32 i = 0; i < g_list.count; i++)
        LightSwitch(i, !Checked(i));
}

void LightToggleCurrent(void)
{
    if (CurrentValid())
        LightSwitch(g_list.current, !Checked(g_list.current));
}

// Goes by the actor tree and not by the list, so SceneStartup can call it before the level's
// lights are listed. No tick changes.
void LightsDisableChildren(vx_actor *actor)
{
    for (vx_actor *a = actor->children; a != nullptr; a = a->next)
        if (a->type == VX_ACTOR_LIGHT)
            VxLightDisable(a);
}

void LightEditorKeys(void)
{
    vx_int32 &current = g_list.current;
    // With 3 lights, E takes 2 to 0 and W takes 0 to 2. An index kept from a larger level may be
    // past the end; E brings it back to 0, while W only steps it down by one.
    if (KeyQuery(kKeyE, REPEAT_ONCE) && ++current >= g_list.count)
        current = 0;
    if (KeyQuery(kKeyW, REPEAT_ONCE) && --current < 0)
        current = g_list.count - 1;
    if (KeyQuery(kKeyT, REPEAT_ONCE))
        LightToggleCurrent();
    if (KeyQuery(kKeyA, REPEAT_ONCE))
        LightsAllOn();
    if (KeyQuery(kKeyS, REPEAT_ONCE))
        LightsAllOff();
    if (KeyQuery(kKeyD, REPEAT_ONCE))
        LightsToggleAll();

    struct Step {
        vx_uint32 key;
        vx_scalar vx_light::*member;
        vx_scalar step;
    };
    static constexpr Step kAttenuationKeys[] = {
        {kKeyP, &vx_light::attenuation_q, -kAttenuationStep}, {kKeyL, &vx_light::attenuation_q, kAttenuationStep},
        {kKeyO, &vx_light::attenuation_l, -kAttenuationStep}, {kKeyK, &vx_light::attenuation_l, kAttenuationStep},
        {kKeyI, &vx_light::attenuation_c, -kAttenuationStep}, {kKeyJ, &vx_light::attenuation_c, kAttenuationStep},
    };
    struct Turn {
        vx_uint32 key;
        vx_angle vx_light::*member;
        vx_angle step; // added, wrapping within 16 bits
    };
    static constexpr Turn kConeKeys[] = {
        {kKeyZ, &vx_light::cone_outer, static_cast<vx_angle>(-kConeStep)},
        {kKeyX, &vx_light::cone_outer, kConeStep},
        {kKeyC, &vx_light::cone_inner, static_cast<vx_angle>(-kConeStep)},
        {kKeyV, &vx_light::cone_inner, kConeStep},
    };
    // Fetched after the selection keys, so the tuning keys below act on the light chosen in this
    // same call.
    vx_light *light = CurrentValid() ? LightData(g_list.lights[current]) : nullptr;
    // The key is asked for before the light is tested, so the query is made even when no light is
    // current.
    for (const Step &s : kAttenuationKeys)
        if (KeyQuery(s.key, REPEAT_ONCE) && light)
            light->*s.member += s.step;
    for (const Turn &t : kConeKeys)
        if (KeyQuery(t.key, REPEAT_ONCE) && light)
            light->*t.member = static_cast<vx_angle>(light->*t.member + t.step);
}

void LightEditorTexts(void)
{
    vx_pixelmap *pm = game.back_buffer;
    // Counts from 1 for the reader. This line is drawn for an empty list too, where index 0 gives
    // "Light 1 out of 0 lights".
    VxPixelmapTextF(pm, -288, -168, kTextColour, &fntp7x9, "Light %d out of %d lights", g_list.current + 1,
                    g_list.count);
    if (!CurrentValid())
        return;
    const vx_light *light = LightData(g_list.lights[g_list.current]);
    VxPixelmapTextF(pm, -96, -158, kTextColour, &fntp7x9, "attenuation_c %f", light->attenuation_c);
    VxPixelmapTextF(pm, -96, -148, kTextColour, &fntp7x9, "attenuation_l %f", light->attenuation_l);
    VxPixelmapTextF(pm, -96, -138, kTextColour, &fntp7x9, "attenuation_q %f", light->attenuation_q);
    // The colour is packed as 0xRRGGBB: 0xFF8040 shows as 255:128:64.
    VxPixelmapTextF(pm, 96, -158, kTextColour, &fntp7x9, "RGB colour %d:%d:%d",
                    static_cast<int>(light->colour >> 16 & 0xFF), static_cast<int>(light->colour >> 8 & 0xFF),
                    static_cast<int>(light->colour & 0xFF));
    if (light->type == VX_LIGHT_SPOT) {
        VxPixelmapTextF(pm, -288, -148, kTextColour, &fntp7x9, "outercone %f degs",
                        light->cone_outer * kDegreesPerAngle);
        VxPixelmapTextF(pm, -288, -138, kTextColour, &fntp7x9, "innercone %f degs",
                        light->cone_inner * kDegreesPerAngle);
    }
    VxPixelmapTextF(pm, -288, -158, kTextColour, &fntp7x9, "Type: %s %s", TypeName(light->type),
                    Checked(g_list.current) ? "On" : "Off");
}

vx_actor *LightsListed(vx_int32 index)
{
    return index >= 0 && index < g_list.count ? g_list.lights[index] : nullptr;
}

vx_int32 LightsCount(void)
{
    return g_list.count;
}

vx_int32 LightCurrent(void)
{
    return g_list.current;
}

// Takes any index; CurrentValid tests it at the point of use.
void LightCurrentSet(vx_int32 index)
{
    g_list.current = index;
}

void LightsReset(void)
{
    g_list = LightList{};
}
