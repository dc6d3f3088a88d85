// The enabled lights, clip planes and environment handed to the renderer at
// each scene start, placed in view space (clip planes in screen space).
#include <cmath>

#include <vexa/fw.h>
#include <vexa/v1db.h>

#include "v1db/render_private.h"

namespace {

constexpr char kModule[] = "enables";

// From an enabled actor's space to view space, and back. False for an
// actor outside the world, which the scene does not see.
bool SetupView(vx_matrix34 *to_view, vx_matrix34 *from_view, vx_actor *a, vx_actor *world,
               const vx_matrix34 *world_to_view, vx_int32 view_class)
{
    VX_ASSERT_TEXT(kModule, "setupView NULL pointer : world_to_view != NULL", world_to_view != nullptr);
    VX_ASSERT_TEXT(kModule, "setupView NULL pointer : world != NULL", world != nullptr);
    if (world_to_view == nullptr || world == nullptr)
        return false;
    vx_matrix34 m;
    vx_uint8 c = 0;
    // c receives the class of the actor-to-world matrix, which the choice of inverse below needs.
    if (!VxActorToRootMatrix34(&m, a, world, &c))
        return false;
    // Actor to world comes first, then world to view; swapping the factors would give a different
    // matrix.
    VxMatrix34Mul(to_view, &m, world_to_view);
    // The inverse is picked by the class of the whole product, so both the actor's and the view's
    // classes go in. A class that describes only one factor could select an inverse that does not
    // fit the other.
    vx::db::InverseOfClass(from_view, to_view, vx::render::CombineClass(c, static_cast<vx_uint32>(view_class)));
    return true;
}

// Indices set before but not this time are switched off.
void SwitchOffAbove(vx_token part, vx_int32 used, vx_int32 *high_water)
{
    // If the last scene used 3 parts and this one uses 1, parts 1 and 2 are set to VXT_NONE. The
    // zeroed second pair ends each list.
    for (vx_int32 i = used; i < *high_water; i++) {
        vx_token_value off[2] = {};
        off[0].t = VXT_TYPE_T;
        off[0].v.t = VXT_NONE;
        vx::render::PartSetMany(part, i, off);
    }
    // The mark only grows, so parts above the current count are switched off again at each call,
    // even if they are off already.
    if (used > *high_water)
        *high_water = used;
}

// The light stores its cone as angles, while the renderer is given cosines.
vx_scalar SpotCos(vx_angle a)
{
    return static_cast<vx_scalar>(std::cos(a * VX_ANGLE_TO_RADIAN));
}

// The light's pairs into tv; false for a type no renderer knows.
bool LightList(vx_token_value *tv, const vx_light *light, const vx_matrix34 &to_view, const vx_matrix34 &from_view,
               vx_scalar direction[3])
{
    // The third column of the inverse is the light's z axis carried to view space as a normal. For
    // a pure rotation it equals row 2 of to_view. It is not normalised: a light scaled by 2 gives
    // a vector of length 0.5.
    direction[0] = from_view.m[0][2];
    direction[1] = from_view.m[1][2];
    direction[2] = from_view.m[2][2];
    int n = 0;
    // Appends a pair with a cleared value and returns that value, so each call below fills in the
    // union member that suits its token.
    auto add = [&](vx_token t) -> vx_value & {
        tv[n].t = t;
        tv[n].v = {};
        return tv[n++].v;
    };
    add(VXT_COLOUR_RGB).rgb = light->colour;
    add(VXT_ATTENUATION_C_F).f = light->attenuation_c;
    add(VXT_ATTENUATION_L_F).f = light->attenuation_l;
    add(VXT_ATTENUATION_Q_F).f = light->attenuation_q;
    add(VXT_SPACE_T).t = (light->type & VX_LIGHT_VIEW) ? VXT_VIEW : VXT_MODEL;
    // The list holds pointers into to_view and direction, not copies, so both must stay alive and
    // unchanged until the renderer has been given the list.
    const vx_scalar *position = to_view.m[3];
    switch (light->type & VX_LIGHT_TYPE) {
    case VX_LIGHT_POINT:
        add(VXT_TYPE_T).t = VXT_POINT;
        add(VXT_POSITION_V3_F).v_f = const_cast<vx_scalar *>(position);
        break;
    case VX_LIGHT_DIRECT:
        add(VXT_TYPE_T).t = VXT_DIRECT;
        add(VXT_DIRECTION_V3_F).v_f = direction;
        break;
    case VX_LIGHT_SPOT:
        add(VXT_TYPE_T).t = VXT_SPOT;
        add(VXT_POSITION_V3_F).v_f = const_cast<vx_scalar *>(position);
        add(VXT_DIRECTION_V3_F).v_f = direction;
        add(VXT_SPOT_OUTER_F).f = SpotCos(light->cone_outer);
        add(VXT_SPOT_INNER_F).f = SpotCos(light->cone_inner);
        break;
    // The list is left without its end marker here, so the caller must not use tv after false.
    default: return false;
    }
    // A zero token ends the list.
    tv[n].t = 0;
    return true;
}

} // namespace

extern "C" {

void VxSetupLights(vx_actor *world, const vx_matrix34 *world_to_view, vx_int32 view_class)
{
    VX_ASSERT_TEXT(kModule, "VxSetupLights NULL pointer to actor : world != NULL", world != nullptr);
    VX_ASSERT_TEXT(kModule, "VxSetupLights NULL pointer : world_to_view != NULL", world_to_view != nullptr);
    const vx_enable_table &lights = v1db.enabled_lights;
    // Null slots mean that no light has been enabled since VxV1dbBegin, so there are no earlier
    // parts to switch off either.
    if (world == nullptr || world_to_view == nullptr || lights.slots == nullptr || v1db.renderer == nullptr)
        return;
    vx_int32 used = 0;
    for (vx_int32 s = 0; s < lights.max; s++) {
        vx_actor *a = lights.slots[s];
        // Disabled lights leave holes, hence the walk over all max slots.
        if (a == nullptr)
            continue;
        const auto *light = static_cast<const vx_light *>(a->type_data);
        VX_ASSERT_TEXT(kModule, "Invalid light data : light != NULL", light != nullptr);
        vx_matrix34 to_view, from_view;
        if (light == nullptr || !SetupView(&to_view, &from_view, a, world, world_to_view, view_class))
            continue;
        // A spot light makes the longest list: five common pairs, five of its own and the end
        // marker, 11 in all. Enlarge this array if LightList gains more pairs.
        vx_token_value tv[12];
        vx_scalar direction[3];
        if (!LightList(tv, light, to_view, from_view, direction))
            continue;
        // The index advances only for lights actually sent, so parts stay contiguous: slots {A,
        // null, C} become parts 0 and 1.
        vx::render::PartSetMany(VXT_LIGHT, used++, tv);
    }
    // Must follow the loop, because it needs the final count to know which older parts are stale.
    SwitchOffAbove(VXT_LIGHT, used, &v1db.light_high_water);
}

void VxSetupClipPlanes(vx_actor *world, const vx_matrix34 *world_to_view, vx_int32 view_class,
                       const vx_matrix4 *view_to_screen)
{
    VX_ASSERT_TEXT(kModule, "VxSetupClipPlanes NULL pointer to actor : world != NULL", world != nullptr);
    VX_ASSERT_TEXT(kModule, "VxSetupClipPlanes NULL pointer : world_to_view != NULL", world_to_view != nullptr);
    VX_ASSERT_TEXT(kModule, "VxSetupClipPlanes NULL pointer : view_to_screen != NULL", view_to_screen != nullptr);
    const vx_enable_table &planes = v1db.enabled_clip_planes;
    if (world == nullptr || world_to_view == nullptr || view_to_screen == nullptr || planes.slots == nullptr ||
        v1db.renderer == nullptr)
        return;
    vx_matrix4 screen_to_view;
    VxMatrix4Identity(&screen_to_view);
    // The inverse is worked out once for all planes, and skipped when none is enabled, as the loop
    // then never uses it.
    if (planes.enabled > 0)
        VxMatrix4Inverse(&screen_to_view, view_to_screen);
    vx_int32 used = 0;
    for (vx_int32 s = 0; s < planes.max; s++) {
        vx_actor *a = planes.slots[s];
        vx_matrix34 to_view, from_view;
        // The null tests come first because SetupView and the plane equation below both read
        // through the actor.
        if (a == nullptr || a->type_data == nullptr ||
            !SetupView(&to_view, &from_view, a, world, world_to_view, view_class))
            continue;
        // A plane maps by the transpose of the inverse of what maps points.
        vx_matrix4 from_view4, from_screen;
        VxMatrix4Copy34(&from_view4, &from_view);
        // Chains screen to view with view to actor space, giving the inverse of the
        // actor-to-screen matrix. VxMatrix4TApply then applies its transpose to the plane
        // equation.
        VxMatrix4Mul(&from_screen, &screen_to_view, &from_view4);
        vx_vector4 plane;
        VxMatrix4TApply(&plane, &static_cast<const vx_plane *>(a->type_data)->eqn, &from_screen);
        vx_token_value tv[3] = {};
        tv[0].t = VXT_TYPE_T;
        tv[0].v.t = VXT_PLANE;
        tv[1].t = VXT_PLANE_V4_F;
        // Points at the local plane, which is valid only for this pass of the loop, so it is sent
        // before the pass ends. The zeroed third pair ends the list.
        tv[1].v.v_f = &plane.x;
        vx::render::PartSetMany(VXT_CLIP, used++, tv);
    }
    SwitchOffAbove(VXT_CLIP, used, &v1db.clip_high_water);
}

void VxSetupEnvironment(vx_actor *world, const vx_matrix34 *world_to_view, vx_int32 view_class)
{
    VX_ASSERT_TEXT(kModule, "VxSetupEnvironment NULL pointer to actor : world != NULL", world != nullptr);
    VX_ASSERT_TEXT(kModule, "VxSetupEnvironment NULL pointer : world_to_view != NULL", world_to_view != nullptr);
    if (world == nullptr || world_to_view == nullptr || v1db.renderer == nullptr)
        return;
    vx_actor *env = v1db.enabled_environment;
    vx_matrix34 to_view, from_view;
    // Stays VXT_DONT_CARE when there is no environment or it lies outside the world; from_view is
    // then not filled in.
    vx_token hint = VXT_DONT_CARE;
    // The world is its own root, so the view matrix can be inverted directly without walking up
    // from an actor.
    if (env == world) {
        vx::db::InverseOfClass(&from_view, world_to_view, static_cast<vx_uint32>(view_class));
        hint = VXT_NONE;
    } else if (env && SetupView(&to_view, &from_view, env, world, world_to_view, view_class)) {
        hint = VXT_NONE;
    }
    // Guards against sending from_view when neither branch above has set it.
    if (hint != VXT_DONT_CARE)
        vx::render::PartSetPointer(VXT_MATRIX, 0, VXT_VIEW_TO_ENVIRONMENT_M34_F, &from_view.m[0][0]);
    // Sent in every case, so that a hint from an earlier scene does not outlive its environment.
    vx::render::PartSetToken(VXT_MATRIX, 0, VXT_VIEW_TO_ENVIRONMENT_HINT_T, hint);
}

} // extern "C"
