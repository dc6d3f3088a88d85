// The light editor: the list, switching in the engine and the panel
// together, the keys and the texts.
#include <string>

#include "game_fixture.h"

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;

// Builds small actor trees by hand, gives them to the light editor and checks that the list, the
// engine's table of enabled lights, the panel's check marks and the text on screen agree. LightAdd
// hangs lights under the shared level actor and LightsListBuild then lists them, so lights have to
// be added before the list is built. A test presses a key and runs a Frame, in which the editor
// acts on it. SetUp puts the game into the lights state, without which the keys would not reach
// the editor.
class LightsTest : public GameTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Start(), VXE_OK);
        for (int i = 0; i < 25; i++)
            Frame();
        GameStateSet(GAME_STATE_LIGHTS, panels.lights);
        level = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    }

    // Lights are listed in child order, which is the reverse of adding.
    vx_actor *LightAdd(const char *name, vx_uint8 type = VX_LIGHT_POINT)
    {
        vx_actor *a = VxActorAllocate(VX_ACTOR_LIGHT, nullptr);
        auto *l = static_cast<vx_light *>(a->type_data);
        // The name is duplicated because a caller may pass the text of a temporary string. A null
        // name stays null and makes the list fall back to "Unnamed".
        l->identifier = name ? VxResStrDup(a, name) : nullptr;
        l->type = type;
        VxActorAdd(level, a);
        return a;
    }

    bool Enabled(vx_actor *light)
    {
        // The engine's own table is read here, apart from the panel's flags, so the tests can tell
        // when the two disagree.
        const vx_enable_table &t = v1db.enabled_lights;
        for (vx_int32 i = 0; t.slots && i < t.max; i++)
            if (t.slots[i] == light)
                return true;
        return false;
    }

    bool Checked(vx_int32 item) { return MenuItemFlagsGet(panels.lights, item) & MENU_CHECKED; }

    vx_actor *level = nullptr;
};

TEST_F(LightsTest, TheFirstSixteenLightsAreListedCheckedWithTheirNamesAndSwitchedOn)
{
    std::vector<vx_actor *> added;
    // Listing reverses the order, so light i lands at index 19 - i. The nameless one, 17, is
    // therefore third, and its "Unnamed 2" carries the list index.
    for (int i = 0; i < 20; i++)
        added.push_back(LightAdd(i == 17 ? nullptr : ("lamp" + std::to_string(i)).c_str()));
    // Added last, the model is the first child; it must be passed over without using up an index.
    VxActorAdd(level, VxActorAllocate(VX_ACTOR_MODEL, nullptr));
    LightsListBuild(level);
    ASSERT_EQ(LightsCount(), 16);
    // The last added comes first among the children.
    EXPECT_EQ(LightsListed(0), added[19]);
    EXPECT_STREQ(MenuPanel(panels.lights)->text[0], "lamp19");
    // The third listed has no name.
    EXPECT_STREQ(MenuPanel(panels.lights)->text[2], "Unnamed 2");
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(MenuItemFlagsGet(panels.lights, i), 0x182u) << i;
        EXPECT_TRUE(Enabled(LightsListed(i))) << i;
    }
    // The four left out stay as the level left them.
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(Enabled(added[i])) << i;
    EXPECT_EQ(MenuPanel(panels.lights)->text[16], nullptr);
    EXPECT_STREQ(MenuPanel(panels.lights)->text[32], "Exit");
}

TEST_F(LightsTest, KeysSwitchTheEngineAndThePanelTogether)
{
    // Added in reverse so that a is listed first and is the current light.
    LightAdd("b");
    LightAdd("a");
    LightsListBuild(level);
    vx_actor *a = LightsListed(0), *b = LightsListed(1);

    // T switches the current light alone.
    Press(kKeyT);
    Frame();
    EXPECT_FALSE(Checked(0));
    EXPECT_FALSE(Enabled(a));
    EXPECT_TRUE(Enabled(b));

    // D leaves only the current light on: a comes back and b goes off.
    Press(kKeyD);
    Frame();
    EXPECT_TRUE(Checked(0) && Enabled(a));
    EXPECT_FALSE(Checked(1) || Enabled(b));

    // S switches all of them off, and A below all of them on.
    Press(kKeyS);
    Frame();
    EXPECT_FALSE(Checked(0) || Enabled(a) || Checked(1) || Enabled(b));
    Press(kKeyA);
    Frame();
    EXPECT_TRUE(Checked(0) && Enabled(a) && Checked(1) && Enabled(b));

    // The panel's check items do the same through its callback.
    MenuOpen(panels.lights, 0, 0);
    // The press at y = 14 + 11 + 5 = 30 falls on the second item; the release at the same point
    // completes the click.
    MenuMouse(5, 14 + 11 + 5, kButtonLeft);
    MenuMouse(5, 14 + 11 + 5, 0);
    EXPECT_FALSE(Checked(1) || Enabled(b));
}

TEST_F(LightsTest, CurrentLightWrapsBothWays)
{
    for (const char *n : {"c", "b", "a"})
        LightAdd(n);
    LightsListBuild(level);
    const vx_uint32 keys[] = {kKeyE, kKeyE, kKeyE, kKeyW, kKeyW};
    // From 0, E steps 1, 2 and wraps to 0; W then wraps to 2 and steps back to 1.
    const vx_int32 expected[] = {1, 2, 0, 2, 1};
    for (int i = 0; i < 5; i++) {
        Press(keys[i]);
        Frame();
        EXPECT_EQ(LightCurrent(), expected[i]) << i;
    }
}

TEST_F(LightsTest, WithNoLightsOnlyTheCountIsShownAndParameterKeysDoNothing)
{
    LightsListBuild(level);
    Mouse(300, 200);
    Press(kKeyE);
    Frame();
    EXPECT_EQ(LightCurrent(), 0);
    Press(kKeyW);
    Frame();
    // Stepping back wraps to count - 1, which is -1 for an empty list. The parameter keys below
    // have to cope with that index.
    EXPECT_EQ(LightCurrent(), -1);
    for (vx_uint32 key : {kKeyP, kKeyL, kKeyT, kKeyZ, kKeyA})
        Press(key);
    EXPECT_EQ(Frame(), VXE_OK);
    // "Light 0 out of 0 lights" at (-288, -168); nothing at the parameters.
    bool line = false, parameters = false;
    for (vx_int32 y = -168; y < -159; y++)
        for (vx_int32 x = -288; x < -200; x++)
            line |= Pixel(x, y) == 0xFFFF;
    // This area covers the three parameter rows that start at -158, -148 and -138.
    for (vx_int32 y = -158; y < -130; y++)
        for (vx_int32 x = -96; x < 200; x++)
            parameters |= Pixel(x, y) == 0xFFFF;
    EXPECT_TRUE(line);
    EXPECT_FALSE(parameters);
}

TEST_F(LightsTest, AttenuationAndConeKeysChangeTheCurrentLight)
{
    vx_actor *spot = LightAdd("spot", VX_LIGHT_SPOT);
    LightsListBuild(level);
    // Points at the light's live data, so the checks below see what the editor wrote.
    auto *l = static_cast<vx_light *>(spot->type_data);
    l->attenuation_c = 1.0f;
    l->cone_outer = 100;
    l->cone_inner = 65500;
    struct Step {
        vx_uint32 key;
        int count;
    };
    for (const Step s : {Step{kKeyL, 3}, Step{kKeyO, 2}, Step{kKeyI, 1}, Step{kKeyJ, 4}, Step{kKeyZ, 1},
                         Step{kKeyV, 1}})
        for (int i = 0; i < s.count; i++) {
            Press(s.key);
            Frame();
        }
    EXPECT_NEAR(l->attenuation_q, 0.3f, 1e-6f);
    // Two presses of O at 0.1 each; the value may go below zero.
    EXPECT_NEAR(l->attenuation_l, -0.2f, 1e-6f);
    EXPECT_NEAR(l->attenuation_c, 1.3f, 1e-6f);
    // Both cones wrap within 16 bits.
    EXPECT_EQ(l->cone_outer, static_cast<vx_angle>(100 - 182));
    EXPECT_EQ(l->cone_inner, static_cast<vx_angle>(65500 + 182));

    l->cone_outer = 0;
    for (int i = 0; i < 2000; i++) {
        Press(kKeyZ);
        // Handles the key without running a whole frame for each of the 2000 presses.
        LightEditorKeys();
    }
    // 2000 * 182 = 364000 goes round the 16-bit range more than five times and ends at 29216.
    EXPECT_EQ(l->cone_outer, static_cast<vx_angle>(-2000 * 182));
}

TEST_F(LightsTest, ATextLineForEachParameterOfASpotLight)
{
    vx_actor *spot = LightAdd("spot", VX_LIGHT_SPOT);
    LightsListBuild(level);
    static_cast<vx_light *>(spot->type_data)->colour = 0x102030;
    Mouse(300, 200);
    Frame();
    // A text row counts as present if any pixel in a box 60 wide and 9 high is 0xFFFF.
    auto row_lit = [&](vx_int32 x0, vx_int32 y0) {
        for (vx_int32 y = y0; y < y0 + 9; y++)
            for (vx_int32 x = x0; x < x0 + 60; x++)
                if (Pixel(x, y) == 0xFFFF)
                    return true;
        return false;
    };
    for (auto [x, y] : {std::pair{-288, -168}, {-96, -158}, {-96, -148}, {-96, -138}, {96, -158}, {-288, -148},
                        {-288, -138}, {-288, -158}})
        EXPECT_TRUE(row_lit(x, y)) << x << "," << y;

    // A point light has no cone lines.
    static_cast<vx_light *>(spot->type_data)->type = VX_LIGHT_POINT;
    // The type is read anew for each frame, so the list need not be rebuilt.
    Frame();
    EXPECT_FALSE(row_lit(-288, -148));
    EXPECT_TRUE(row_lit(-288, -158));
}

TEST_F(LightsTest, TheListEndsWithTheEngineButTheCurrentIndexStays)
{
    LightAdd("a");
    LightAdd("b");
    LightsListBuild(level);
    // Moves the current index from 0 to 1, so that a value kept over the restart differs from the
    // starting one.
    Press(kKeyE);
    Frame();
    ASSERT_EQ(Restart(), VXE_OK);
    EXPECT_EQ(LightsCount(), 0);
    EXPECT_EQ(LightCurrent(), 1);
    GameStateSet(GAME_STATE_LIGHTS, panels.lights);
    // The index is 1 while the list is empty, and the key must not reach for a light there.
    Press(kKeyT);
    EXPECT_EQ(Frame(), VXE_OK);
}

} // namespace
} // namespace quon::test
