// The enabled lights, clip planes and horizon planes, and the environment.
#include <vexa/fw.h>
#include <vexa/v1db.h>

#include "v1db/v1db_private.h"

namespace {

constexpr const char *kModule = "enables";

// Enabling an actor twice is harmless: it keeps its slot and the count does not change.
void ActorEnable(vx_enable_table &e, vx_actor *a)
{
    VX_ASSERT_TEXT(kModule, "actorEnable NULL pointer to an actor : a != NULL", a != nullptr);
    if (a == nullptr)
        return;
    VX_ASSERT_TEXT(kModule, "a->type == e->type", a->type == e.type);
    if (a->type != e.type)
        return;

    // The scan below takes null as a free slot, so it relies on this memory coming back zeroed.
    if (e.slots == nullptr) {
        e.slots = static_cast<vx_actor **>(
            VxResAllocate(v1db.res, sizeof(vx_actor *) * static_cast<size_t>(e.max), VX_RES_ENABLED_ACTORS));
        if (e.slots == nullptr)
            return;
    }
    int free_slot = -1;
    // The scan must run to the end before the free slot is used, since the actor may sit behind a
    // hole: with slots {null, A}, enabling A notes slot 0, then finds A in slot 1 and returns.
    for (int i = 0; i < e.max; i++) {
        if (e.slots[i] == a)
            return;
        if (e.slots[i] == nullptr && free_slot < 0)
            free_slot = i;
    }
    if (free_slot < 0) {
        VxFailure("too many enabled %ss", e.name);
        return;
    }
    e.slots[free_slot] = a;
    e.enabled++;
}

// Leaves a hole instead of closing the gap: disabling B in {A, B, C} gives {A, null, C} with
// enabled at 2. Readers must therefore walk all max slots and skip nulls, not stop at enabled. An
// actor that is not in the table is ignored.
void ActorDisable(vx_enable_table &e, vx_actor *a)
{
    VX_ASSERT_TEXT(kModule, "actorDisable NULL pointer to an actor : a != NULL", a != nullptr);
    if (a == nullptr)
        return;
    VX_ASSERT_TEXT(kModule, "a->type == e->type", a->type == e.type);
    if (e.slots == nullptr)
        return;
    for (int i = 0; i < e.max; i++) {
        if (e.slots[i] == a) {
            e.slots[i] = nullptr;
            e.enabled--;
            return;
        }
    }
}

} // namespace

namespace vx::db {

// The actor must not be null, as its type picks the one table that can hold it.
void ActorDisableAll(vx_actor *a)
{
    switch (a->type) {
    case VX_ACTOR_LIGHT:
        ActorDisable(v1db.enabled_lights, a);
        break;
    case VX_ACTOR_CLIP_PLANE:
        ActorDisable(v1db.enabled_clip_planes, a);
        break;
    case VX_ACTOR_HORIZON_PLANE:
        ActorDisable(v1db.enabled_horizon_planes, a);
        break;
    default:
        break;
    }
    // Kept outside the switch because VxEnvironmentSet accepts an actor of any type.
    if (v1db.enabled_environment == a)
        v1db.enabled_environment = nullptr;
}

} // namespace vx::db

extern "C" {

void VxLightEnable(vx_actor *l) { ActorEnable(v1db.enabled_lights, l); }
void VxLightDisable(vx_actor *l) { ActorDisable(v1db.enabled_lights, l); }
void VxClipPlaneEnable(vx_actor *cp) { ActorEnable(v1db.enabled_clip_planes, cp); }
void VxClipPlaneDisable(vx_actor *cp) { ActorDisable(v1db.enabled_clip_planes, cp); }
void VxHorizonPlaneEnable(vx_actor *hp) { ActorEnable(v1db.enabled_horizon_planes, hp); }
void VxHorizonPlaneDisable(vx_actor *hp) { ActorDisable(v1db.enabled_horizon_planes, hp); }

// Null switches the environment off. The old actor is returned so that a caller can put it back
// later.
vx_actor *VxEnvironmentSet(vx_actor *a)
{
    vx_actor *old = v1db.enabled_environment;
    v1db.enabled_environment = a;
    return old;
}

} // extern "C"
