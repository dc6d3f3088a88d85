// The panel toolkit and the game's panels: opening, hit testing, choosing,
// check items, sub-panels, dragging, drawing.
#include <cstring>

#include "game_fixture.h"

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;

constexpr vx_uint32 kLeft = kButtonLeft, kRight = kButtonRight;

class MenuTest : public GameTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Start(), VXE_OK);
        MenuCloseAll();
    }

    // The panel's width as it is drawn.
    vx_int32 Width(vx_int32 panel)
    {
        const menu_panel *p = MenuPanel(panel);
        vx_int32 maxw = std::max<vx_int32>(32, VxPixelmapTextWidth(nullptr, &fntp7x9, p->title));
        vx_int32 e = 0, f = 0;
        for (int i = 0; i < MENU_ITEMS; i++) {
            if (p->text[i] == nullptr)
                continue;
            maxw = std::max<vx_int32>(maxw, VxPixelmapTextWidth(nullptr, &fntp7x9, p->text[i]));
            if (p->flags[i] & MENU_SUBMENU)
                e = 12;
            if (p->flags[i] & MENU_CHECK)
                f = 12;
        }
        return maxw + e + f + 8;
    }

    // One frame of the mouse as the game hands it over.
    vx_int32 At(vx_int32 x, vx_int32 y, vx_uint32 buttons = 0)
    {
        return MenuMouse(x, y, buttons);
    }
    // Press and release on one spot.
    void Choose(vx_int32 x, vx_int32 y, vx_uint32 button)
    {
        At(x, y, button);
        At(x, y, 0);
    }
    // The middle of item row k of a panel whose corner is at (px, py).
    static vx_int32 RowY(vx_int32 py, vx_int32 k) { return py + 14 + 11 * k + 5; }

    vx_int32 Open(vx_int32 slot) { return MenuSlotPanel(slot, nullptr, nullptr); }
};

TEST_F(MenuTest, SixteenSlotsAtMost)
{
    for (int i = 0; i < MENU_SLOTS; i++)
        EXPECT_EQ(MenuOpen(panels.info, i * 4, 0), i);
    EXPECT_EQ(MenuOpen(panels.info, 0, 0), -1);
    EXPECT_EQ(MenuOpen(-1, 0, 0), -1);
    MenuSlotClose(3);
    EXPECT_EQ(MenuOpen(panels.main, 0, 0), 3);
    MenuSlotClose(16); // not a slot: nothing happens
    MenuCloseAll();
    for (int i = 0; i < MENU_SLOTS; i++)
        EXPECT_EQ(Open(i), -1);
}

TEST_F(MenuTest, ThirtyTwoPanelsAtMost)
{
    // The game's seven are made; the table takes 25 more.
    for (int i = 7; i < MENU_PANELS; i++)
        EXPECT_EQ(MenuPanelAllocate(), i);
    EXPECT_EQ(MenuPanelAllocate(), -1);
}

TEST_F(MenuTest, LeftClickOnACheckItemFlipsItAndClosesEverythingRightClickFlipsAndKeepsIt)
{
    vx_material *overlay = VxMaterialFind("overlaymat");
    ASSERT_NE(overlay, nullptr);
    MenuOpen(panels.main, 0, 0);
    Choose(10, RowY(0, 3), kLeft); // "PSX emulation"
    EXPECT_TRUE(MenuItemFlagsGet(panels.main, 3) & MENU_CHECKED);
    EXPECT_FALSE(overlay->flags & VX_MATF_MAP_INTERPOLATION);
    EXPECT_EQ(Open(0), -1);

    MenuOpen(panels.main, 0, 0);
    Choose(10, RowY(0, 3), kRight);
    EXPECT_FALSE(MenuItemFlagsGet(panels.main, 3) & MENU_CHECKED);
    EXPECT_TRUE(overlay->flags & VX_MATF_MAP_INTERPOLATION);
    EXPECT_EQ(Open(0), panels.main);
}

TEST_F(MenuTest, RowsCountOnlyItemsWithText)
{
    GameStateSet(GAME_STATE_EDIT, panels.main);
    MenuOpen(panels.main, 0, 0);
    // Row 4 is the separator (item 15): nothing happens, the panel stays.
    Choose(10, RowY(0, 4), kLeft);
    EXPECT_EQ(game.state, GAME_STATE_EDIT);
    // Row 5 is item 16, "Exit to game".
    MenuOpen(panels.main, 0, 0);
    Choose(10, RowY(0, 5), kLeft);
    EXPECT_EQ(game.state, GAME_STATE_PLAY);
    EXPECT_EQ(Open(0), -1);
}

TEST_F(MenuTest, SubPanelsOpenFromTheArrowColumnsBesideTheirItem)
{
    MenuOpen(panels.main, 0, 0);
    const vx_int32 w = Width(panels.main);
    At(w - 13, RowY(0, 2));
    EXPECT_EQ(Open(1), -1);
    EXPECT_EQ(At(w - 12, RowY(0, 2)), 0);
    vx_int32 x, y;
    EXPECT_EQ(MenuSlotPanel(1, &x, &y), panels.edit);
    EXPECT_EQ(x, w + 4);
    EXPECT_EQ(y, 11 * 2);
    EXPECT_TRUE(MenuItemFlagsGet(panels.main, 2) & MENU_SUBMENU_OPEN);

    // "Edit" / "Lights": the light editor with its own context panel.
    Choose(x + 10, RowY(y, 0), kLeft);
    EXPECT_EQ(game.state, GAME_STATE_LIGHTS);
    Click(100, 100, kButtonRight);
    EXPECT_EQ(Open(0), panels.lights);

    // "Info" replaces "Edit" as the open child.
    MenuCloseAll();
    MenuOpen(panels.main, 0, 0);
    At(w - 5, RowY(0, 2));
    At(w - 5, RowY(0, 0));
    EXPECT_EQ(Open(1), panels.info);
    EXPECT_FALSE(MenuItemFlagsGet(panels.main, 2) & MENU_SUBMENU_OPEN);
}

TEST_F(MenuTest, LightParametersOpenOnlyFromTheArrowAndPickTheCurrentLight)
{
    vx_actor *root = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    for (int i = 0; i < 3; i++)
        VxActorAdd(root, VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
    LightsListBuild(root);
    MenuOpen(panels.lights, 0, 0);
    const vx_int32 w = Width(panels.lights);
    At(w - 13, RowY(0, 1));
    EXPECT_EQ(Open(1), -1);
    At(w - 1, RowY(0, 1));
    vx_int32 x, y;
    ASSERT_EQ(MenuSlotPanel(1, &x, &y), panels.light_parameters);
    EXPECT_EQ(y, 11);
    Choose(x + 5, RowY(y, 0), kLeft);
    EXPECT_EQ(LightCurrent(), 1);
    EXPECT_EQ(Open(0), -1);
}

TEST_F(MenuTest, DraggingByTheTitleMovesThePanelLeftClosesItsChildRightKeepsIt)
{
    MenuOpen(panels.main, 0, 0);
    const vx_int32 w = Width(panels.main);
    At(w - 5, RowY(0, 1)); // "New" opens
    ASSERT_EQ(Open(1), panels.make_new);

    EXPECT_EQ(At(5, 5, kLeft), 0);
    EXPECT_EQ(Open(1), -1);
    EXPECT_FALSE(MenuItemFlagsGet(panels.main, 1) & MENU_SUBMENU_OPEN);
    EXPECT_EQ(At(105, 55, kLeft), 0);
    EXPECT_EQ(At(-195, 155, kLeft), 0); // anywhere, even off the panel
    At(-195, 155, 0);
    vx_int32 x, y;
    MenuSlotPanel(0, &x, &y);
    EXPECT_EQ(x, -200);
    EXPECT_EQ(y, 150);

    At(-200 + w - 5, RowY(150, 1));
    ASSERT_EQ(Open(1), panels.make_new);
    At(-190, 152, kRight);
    At(-90, 202, kRight);
    At(-90, 202, 0);
    MenuSlotPanel(0, &x, &y);
    EXPECT_EQ(x, -100);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(Open(1), panels.make_new);
}

TEST_F(MenuTest, RightClickInEmptySpaceClosesPanelsAndOpensTheContextPanelIfAny)
{
    MenuOpen(panels.info, 100, 100);
    MenuContextSet(-1);
    EXPECT_EQ(At(-200, -200, kRight), -1);
    At(-200, -200);
    EXPECT_EQ(Open(0), -1);

    MenuOpen(panels.info, 100, 100);
    MenuContextSet(panels.animation);
    EXPECT_EQ(At(-200, -200, kRight), 0);
    vx_int32 x, y;
    EXPECT_EQ(MenuSlotPanel(0, &x, &y), panels.animation);
    EXPECT_EQ(x, -208);
    EXPECT_EQ(y, -215);
    EXPECT_EQ(Open(1), -1);
}

TEST_F(MenuTest, ALowerPanelKeepsItsHighlightWhileThePointerIsOnAPanelAbove)
{
    MenuOpen(panels.main, 0, 0);
    MenuOpen(panels.info, 20, 30);
    At(10, RowY(0, 0)); // "Info" of the main menu, outside the upper panel
    EXPECT_TRUE(MenuItemFlagsGet(panels.main, 0) & MENU_HIGHLIGHT);
    At(30, RowY(0, 2)); // inside the upper panel, over the main menu's "Edit"
    EXPECT_TRUE(MenuItemFlagsGet(panels.main, 0) & MENU_HIGHLIGHT);
    EXPECT_FALSE(MenuItemFlagsGet(panels.main, 2) & MENU_HIGHLIGHT);
    At(-100, -100);
    EXPECT_FALSE(MenuItemFlagsGet(panels.main, 0) & MENU_HIGHLIGHT);
}

TEST_F(MenuTest, LabelsAndDisabledItemsAreNeverChosen)
{
    MenuOpen(panels.info, 0, 0);
    At(10, RowY(0, 0));
    EXPECT_FALSE(MenuItemFlagsGet(panels.info, 0) & MENU_HIGHLIGHT);
    MenuItemFlagsSet(panels.main, 3, MENU_CHECK | MENU_DISABLED);
    MenuCloseAll();
    MenuOpen(panels.main, 0, 0);
    Choose(10, RowY(0, 3), kLeft);
    EXPECT_FALSE(MenuItemFlagsGet(panels.main, 3) & MENU_CHECKED);
}

TEST_F(MenuTest, GameFrameIgnoresTheButtonsOverAPanel)
{
    for (int i = 0; i < 30; i++)
        Frame();
    MenuOpen(panels.main, 0, 0);
    const vx_matrix34 before = game.camera->t.t.mat;
    Mouse(10, 5, kButtonLeft); // the title bar: a drag, not the camera
    Frame();
    Mouse(40, 25, kButtonLeft);
    Frame();
    EXPECT_EQ(std::memcmp(&before, &game.camera->t.t.mat, sizeof before), 0);
}

TEST_F(MenuTest, PanelDrawing)
{
    vx_pixelmap *pm = game.back_buffer;
    VxPixelmapFill(pm, 0x1111);
    MenuItemFlagsSet(panels.main, 3, MENU_CHECK | MENU_CHECKED);
    MenuItemFlagsSet(panels.main, 2, MENU_SUBMENU | MENU_HIGHLIGHT);
    MenuPanelDraw(pm, panels.main, -100, -50);
    const vx_int32 x = -100, y = -50, w = Width(panels.main), h = 16 + 11 * 6;
    auto at = [&](vx_int32 px, vx_int32 py) { return VxPixelmapPixelGet(pm, px, py); };
    // Two outlines, the title bar's bottom line.
    for (vx_int32 i = 0; i < w + 4; i++) {
        EXPECT_EQ(at(x - 2 + i, y - 2), 0x14A5u);
        EXPECT_EQ(at(x - 2 + i, y + h + 1), 0x14A5u);
    }
    EXPECT_EQ(at(x - 1, y + 20), 0x14A5u);
    EXPECT_EQ(at(x + w, y + 20), 0x14A5u);
    EXPECT_EQ(at(x - 3, y + 20), 0x1111u);
    EXPECT_EQ(at(x + 10, y + 13), 0u);
    // Only the two colours of each dither, in the body both.
    int light = 0, dark = 0;
    for (vx_int32 py = y + 14; py < y + 25; py++)
        for (vx_int32 px = x; px < x + w; px++) {
            const vx_uint32 c = at(px, py);
            light += c == 0xFFFF;
            dark += c == 0x6F7B;
            EXPECT_TRUE(c == 0xFFFF || c == 0x6F7B || c == 0) << px << "," << py;
        }
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, 4 * dark);
    // The highlighted row is black with light text and its arrow.
    const vx_int32 r2 = y + 14 + 22, a = x + w - 12;
    EXPECT_EQ(at(x + w - 1, r2), 0u);
    for (vx_int32 row = r2 + 2; row <= r2 + 8; row++)
        EXPECT_EQ(at(a, row), 0x7FFFu);
    EXPECT_EQ(at(a + 3, r2 + 5), 0x7FFFu);
    EXPECT_EQ(at(a + 3, r2 + 4), 0u);
    // The tick of the checked row, in the text colour.
    const vx_int32 r3 = y + 14 + 33;
    vx_int32 maxw = w - 32;
    const vx_int32 t = x + maxw + 12 - 4;
    for (auto [dx, dy] : {std::pair{0, 4}, {1, 6}, {3, 5}, {6, 2}, {6, 3}})
        EXPECT_EQ(at(t + dx, r3 + dy), 0u) << dx << "," << dy;
}

} // namespace
} // namespace quon::test
