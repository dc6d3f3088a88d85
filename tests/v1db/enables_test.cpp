// Enabled lights, clip planes and horizon planes, and the environment.
#include "v1db/v1db_fixture.h"

namespace quon::test {
namespace {

using Enables = V1dbTest;

TEST_F(Enables, ALightEnabledTwiceTakesOneSlot)
{
    vx_actor *light = VxActorAllocate(VX_ACTOR_LIGHT, nullptr);
    VxLightEnable(light);
    VxLightEnable(light);
    EXPECT_EQ(v1db.enabled_lights.enabled, 1);
    ASSERT_NE(v1db.enabled_lights.slots, nullptr);
    EXPECT_EQ(VxResClass(v1db.enabled_lights.slots), VX_RES_ENABLED_ACTORS);
    EXPECT_EQ(v1db.enabled_lights.slots[0], light);
    // Reading slot 1 relies on the array having been allocated at its full size and cleared, not
    // grown one actor at a time.
    EXPECT_EQ(v1db.enabled_lights.slots[1], nullptr);
}

TEST_F(Enables, TheLowestFreeSlotIsTakenAndOverflowFails)
{
    // This is one more than the 16 lights the table holds, so the last one has to be refused.
    vx_actor *lights[17];
    for (auto &l : lights)
        l = VxActorAllocate(VX_ACTOR_LIGHT, nullptr);
    for (int i = 0; i < 16; i++)
        VxLightEnable(lights[i]);
    EXPECT_EQ(v1db.enabled_lights.enabled, 16);
    EXPECT_TRUE(diag.failures.empty());
    VxLightEnable(lights[16]);
    ASSERT_EQ(diag.failures.size(), 1u);
    EXPECT_EQ(diag.failures[0], "Failure: too many enabled lights");
    // The refused light leaves the count alone, so the table can still be used after the failure.
    EXPECT_EQ(v1db.enabled_lights.enabled, 16);

    VxLightDisable(lights[3]);
    // Disabling the same light again must not lower the count a second time: 15 is expected, not
    // 14.
    VxLightDisable(lights[3]);
    EXPECT_EQ(v1db.enabled_lights.enabled, 15);
    VxLightEnable(lights[16]);
    // The refused light now fits, and it goes into the hole at slot 3. The other lights keep their
    // slots.
    EXPECT_EQ(v1db.enabled_lights.slots[3], lights[16]);

    vx_actor *planes[7];
    for (auto &p : planes) {
        p = VxActorAllocate(VX_ACTOR_CLIP_PLANE, nullptr);
        VxClipPlaneEnable(p);
    }
    // Seven planes were tried against a limit of 6, so the seventh is the one reported.
    EXPECT_EQ(v1db.enabled_clip_planes.enabled, 6);
    EXPECT_EQ(diag.failures.back(), "Failure: too many enabled clip planes");
}

TEST_F(Enables, DisablingWhatWasNeverEnabledDoesNothing)
{
    vx_actor *light = VxActorAllocate(VX_ACTOR_LIGHT, nullptr);
    VxLightDisable(light); // no slots yet
    // Disabling must not allocate the array just to search it.
    EXPECT_EQ(v1db.enabled_lights.slots, nullptr);
    VxLightEnable(light);
    // This time the array exists but holds a different light, so the search runs to its end
    // without a match.
    VxLightDisable(VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
    EXPECT_EQ(v1db.enabled_lights.enabled, 1);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(Enables, EachTableTakesOnlyItsActorType)
{
    vx_actor *model = VxActorAllocate(VX_ACTOR_MODEL, nullptr);
    VxLightEnable(model);
    EXPECT_EQ(v1db.enabled_lights.enabled, 0);
    ASSERT_EQ(diag.failures.size(), 1u);
    // Only two fragments of the assertion message are looked for, so the rest of its text may
    // change freely.
    EXPECT_NE(diag.failures[0].find("enables"), std::string::npos);
    EXPECT_NE(diag.failures[0].find("a->type == e->type"), std::string::npos);

    VxHorizonPlaneEnable(VxActorAllocate(VX_ACTOR_HORIZON_PLANE, nullptr));
    EXPECT_EQ(v1db.enabled_horizon_planes.enabled, 1);

    VxClipPlaneEnable(nullptr);
    VxClipPlaneDisable(nullptr);
    EXPECT_TRUE(diag.Failed("actorEnable NULL pointer to an actor : a != NULL"));
    EXPECT_TRUE(diag.Failed("actorDisable NULL pointer to an actor : a != NULL"));
}

TEST_F(Enables, EnvironmentSetReturnsThePreviousActor)
{
    vx_actor *a = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    vx_actor *b = VxActorAllocate(VX_ACTOR_MODEL, nullptr);
    EXPECT_EQ(VxEnvironmentSet(a), nullptr);
    EXPECT_EQ(VxEnvironmentSet(b), a);
    // Setting null hands back the last actor and leaves no environment set when the test ends.
    EXPECT_EQ(VxEnvironmentSet(nullptr), b);
}

} // namespace
} // namespace quon::test
