// The in-game panels: records, drawing into the back buffer, hit testing,
// dragging by the title bar, sub-panels, check items and callbacks.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "game_private.h"

namespace {

// Keeps a table of panel records and a separate table of slots that say which panels are open and
// where. MenuMouse counts the frames a button is held, so it expects one call a frame; it moves,
// opens and closes panels and runs their callbacks, and MenuDrawAll paints the result. Sizes are
// not stored: drawing and hit testing both take them from PanelGeometry. Highlights, ticks and
// open-child marks live in the panel's flags, which carry the outcome of the mouse pass to the
// drawing.
constexpr vx_int32 kTitleHeight = 14;
constexpr vx_int32 kRowHeight = 11;
constexpr vx_int32 kArrowColumns = 12;

// A slot is free when its panel is -1. Slots are drawn in rising order, so a higher one lies on
// top.
struct Slot {
    vx_int32 panel = -1;
    vx_int32 x = 0, y = 0;
};

struct MouseMenu {
    // Frames the button has been held, this one included: 1 means it went down just now.
    vx_int32 left_frames = 0;
    vx_int32 right_frames = 0;
    bool left_down = false;
    bool right_down = false;
    vx_int32 drag_slot = -1;
    // From the pointer to the panel's corner, fixed when the drag starts.
    vx_int32 drag_dx = 0, drag_dy = 0;
    vx_int32 hover_panel = -1;
    vx_int32 hover_item = -1;
    vx_int32 slot_under = -1;
    // The panel a right press on empty ground opens; -1 for none.
    vx_int32 context = -1;
};

menu_panel *g_panels[MENU_PANELS];
Slot g_slots[MENU_SLOTS];
MouseMenu g_mouse;

bool ItemValid(vx_int32 item)
{
    return item >= 0 && item < MENU_ITEMS;
}

vx_int32 TextWidth(vx_pixelmap *pm, const char *text)
{
    return text ? VxPixelmapTextWidth(pm, &fntp7x9, text) : 0;
}

struct Geometry {
    vx_int32 maxw; // widest text
    vx_int32 e;    // room for sub-panel arrows
    vx_int32 f;    // room for ticks
    vx_int32 w, h;
};

// For a widest text of 60 with both ticks and arrows, w is 60 + 12 + 12 + 8 = 92. Five items give
// h = 16 + 55 = 71: the title bar, the rows and 2 pixels below them. Items without text take no
// row.
Geometry PanelGeometry(vx_pixelmap *pm, const menu_panel *p)
{
    Geometry g{std::max<vx_int32>(32, TextWidth(pm, p->title)), 0, 0, 0, 0};
    vx_int32 items = 0;
    for (int i = 0; i < MENU_ITEMS; i++) {
        if (p->text[i] == nullptr)
            continue;
        items++;
        g.maxw = std::max(g.maxw, TextWidth(pm, p->text[i]));
        if (p->flags[i] & MENU_SUBMENU)
            g.e = 12;
        if (p->flags[i] & MENU_CHECK)
            g.f = 12;
    }
    g.w = g.maxw + g.e + g.f + 8;
    g.h = 16 + kRowHeight * items;
    return g;
}

// The same pattern every frame: the C library's generator of the original
// platform, seeded afresh for each area.
void Dither(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h, vx_uint32 c1, vx_uint32 c2)
{
    // The first step gives 7584, whose low three bits are 0, so the first pixel takes c1; about
    // one pixel in eight takes c2. Offsets start from the area's corner, so the pattern moves with
    // a dragged panel.
    vx_uint32 state = 12345;
    for (vx_int32 i = 0; i < w; i++)
        for (vx_int32 j = 0; j < h; j++) {
            state = state * 214013u + 2531011u;
            const vx_uint32 value = (state >> 16) & 0x7FFF;
            VxPixelmapPixelSet(pm, x + i, y + j, (value & 7) == 7 ? c2 : c1);
        }
}

void ArrowDraw(vx_pixelmap *pm, vx_int32 a, vx_int32 r, vx_uint32 c)
{
    // The four columns are 7, 5, 3 and 1 pixels tall, centred on row r + 5, which makes a triangle
    // pointing right.
    for (vx_int32 column = 0; column < 4; column++)
        for (vx_int32 row = r + 2 + column; row <= r + 8 - column; row++)
            VxPixelmapPixelSet(pm, a + column, row, c);
}

void TickDraw(vx_pixelmap *pm, vx_int32 t, vx_int32 r, vx_uint32 c)
{
    static constexpr vx_int32 kTick[][2] = {{0, 4}, {0, 5}, {1, 5}, {1, 6}, {2, 6}, {2, 7}, {3, 5},
                                            {3, 6}, {4, 4}, {4, 5}, {5, 3}, {5, 4}, {6, 2}, {6, 3}};
    for (const auto &p : kTick)
        VxPixelmapPixelSet(pm, t + p[0], r + p[1], c);
}

// The child opened from this panel goes, and its item shows it.
void ChildClose(menu_panel *p)
{
    if (p->open_child != -1)
        MenuSlotClose(p->open_child);
    p->open_child = -1;
    for (int i = 0; i < MENU_ITEMS; i++)
        p->flags[i] &= ~MENU_SUBMENU_OPEN;
}

// The item at row k: the (k + 1)-th item that has a text, or item k when
// there are fewer.
vx_int32 ItemAtRow(const menu_panel *p, vx_int32 k)
{
    vx_int32 row = 0;
    for (vx_int32 i = 0; i < MENU_ITEMS; i++)
        if (p->text[i] != nullptr && row++ == k)
            return i;
    return k;
}

// Besides answering whether the pointer is on the panel or its border, this sets the hovered item,
// starts a drag and opens or closes the child panel. The slot must hold an existing panel.
vx_bool MenuPanelHit(vx_int32 slot, vx_int32 x, vx_int32 y)
{
    const vx_int32 panel = g_slots[slot].panel;
    menu_panel *p = g_panels[panel];
    const vx_int32 px = g_slots[slot].x, py = g_slots[slot].y;
    for (int i = 0; i < MENU_ITEMS; i++)
        if (p->text[i] != nullptr)
            p->flags[i] &= ~MENU_HIGHLIGHT;
    const Geometry g = PanelGeometry(quon::game::game.back_buffer, p);

    if (x >= px && x < px + g.w && y >= py && y < py + kTitleHeight) {
        if (g_mouse.left_frames == 1 || g_mouse.right_frames == 1) {
            g_mouse.drag_slot = slot;
            // A panel at x 100 grabbed at 110 stores -10, so a pointer at 150 puts it at 140 and
            // the grabbed point stays under the pointer.
            g_mouse.drag_dx = px - x;
            g_mouse.drag_dy = py - y;
            if (g_mouse.left_frames == 1)
                ChildClose(p);
        }
    }
    // The 2 extra pixels cover the double border MenuPanelDraw puts outside the panel.
    const bool under = x >= px - 2 && x < px + g.w + 2 && y >= py - 2 && y < py + g.h + 2;

    if (g_mouse.drag_slot == -1 && x >= px && x < px + g.w && y >= py + kTitleHeight && y < py + g.h) {
        const vx_int32 item = ItemAtRow(p, (y - py - kTitleHeight) / kRowHeight);
        // The strip below the last row can yield a number without text, or 64 in a full panel, so
        // both are tested before the item is read.
        if (!ItemValid(item) || p->text[item] == nullptr)
            return under;
        if (!(p->flags[item] & (MENU_DISABLED | MENU_LABEL))) {
            p->flags[item] |= MENU_HIGHLIGHT;
            g_mouse.hover_panel = panel;
            g_mouse.hover_item = item;
        }
        // Resting on the item whose child is open leaves the child alone; without this it would be
        // closed and opened again on every call. Another item with text closes it.
        if (p->flags[item] & MENU_SUBMENU_OPEN)
            return under;
        ChildClose(p);
        if (x >= px + g.w - kArrowColumns && (p->flags[item] & MENU_SUBMENU) && !(p->flags[item] & MENU_DISABLED) &&
            p->submenu[item] != -1) {
            // The callback runs before the child opens, and the child's number is read again
            // afterwards, so the callback may still choose or fill the panel.
            MenuItemActivate(panel, item, MENU_EVENT_SUBMENU);
            p->flags[item] |= MENU_SUBMENU_OPEN;
            // The child's left border begins where this panel's right border ends, so the pointer
            // can cross between them without leaving both.
            p->open_child = MenuOpen(p->submenu[item], px + g.w + 4, py + kRowHeight * item);
        }
    }
    return under;
}

void ButtonTrack(bool down, vx_int32 *frames, bool *flag)
{
    if (down) {
        ++*frames;
        *flag = true;
        return;
    }
    // Both buttons pass through here on each call. Testing the frame count keeps the button that
    // was not held from ending a drag made with the other.
    if (g_mouse.drag_slot != -1 && *frames > 0)
        g_mouse.drag_slot = -1;
    *flag = false;
    *frames = 0;
}

} // namespace

void MenuReset(void)
{
    // Panels come from the general heap, so they are the game's to free.
    for (menu_panel *&p : g_panels) {
        std::free(p);
        p = nullptr;
    }
    // Slots hold panel numbers, and MenuPanelHit reads the record without a null test, so no slot
    // may outlive the freed panels.
    MenuCloseAll();
}

// Returns the lowest free number, or -1 when all 32 are taken or memory runs out. The record lasts
// until MenuReset.
vx_int32 MenuPanelAllocate(void)
{
    for (vx_int32 i = 0; i < MENU_PANELS; i++) {
        if (g_panels[i] != nullptr)
            continue;
        auto *p = static_cast<menu_panel *>(std::calloc(1, sizeof(menu_panel)));
        if (p == nullptr)
            return -1;
        // Zeroed memory would name panel 0 as every item's child, since 0 is a valid number; -1
        // means none.
        std::fill(std::begin(p->submenu), std::end(p->submenu), -1);
        p->open_child = -1;
        g_panels[i] = p;
        return i;
    }
    return -1;
}

// Gives null for an unused number as well as one out of range, so the setters quietly ignore the
// -1 of a panel not built.
menu_panel *MenuPanel(vx_int32 panel)
{
    return panel >= 0 && panel < MENU_PANELS ? g_panels[panel] : nullptr;
}

void MenuTitleSet(vx_int32 panel, const char *text)
{
    if (menu_panel *p = MenuPanel(panel))
        p->title = text;
}

void MenuCallbackSet(vx_int32 panel, menu_callback *callback)
{
    if (menu_panel *p = MenuPanel(panel))
        p->callback = callback;
}

// The text is kept as a pointer, so the caller's string must live as long as the item. A null text
// hides the item and the rows below move up; the item's submenu number is left as it was.
void MenuItemSet(vx_int32 panel, vx_int32 item, const char *text, vx_uint32 flags)
{
    if (menu_panel *p = MenuPanel(panel); p && ItemValid(item)) {
        p->text[item] = text;
        p->flags[item] = flags;
    }
}

void MenuSubmenuSet(vx_int32 panel, vx_int32 item, vx_int32 submenu)
{
    if (menu_panel *p = MenuPanel(panel); p && ItemValid(item))
        p->submenu[item] = submenu;
}

void MenuItemFlagsSet(vx_int32 panel, vx_int32 item, vx_uint32 flags)
{
    if (menu_panel *p = MenuPanel(panel); p && ItemValid(item))
        p->flags[item] = flags;
}

vx_uint32 MenuItemFlagsGet(vx_int32 panel, vx_int32 item)
{
    const menu_panel *p = MenuPanel(panel);
    return p && ItemValid(item) ? p->flags[item] : 0;
}

// Takes the lowest free slot and returns it, or -1 when there is no such panel or all 16 are
// taken. A panel opened twice has two slots sharing one record.
vx_int32 MenuOpen(vx_int32 panel, vx_int32 x, vx_int32 y)
{
    menu_panel *p = MenuPanel(panel);
    if (p == nullptr)
        return -1;
    for (vx_int32 slot = 0; slot < MENU_SLOTS; slot++) {
        if (g_slots[slot].panel != -1)
            continue;
        // Closing only frees the slot, so marks from the last time the panel was open are still in
        // the record and are removed here.
        for (int i = 0; i < MENU_ITEMS; i++)
            p->flags[i] &= ~(MENU_HIGHLIGHT | MENU_SUBMENU_OPEN);
        p->open_child = -1;
        g_slots[slot] = {panel, x, y};
        return slot;
    }
    return -1;
}

void MenuSlotClose(vx_int32 slot)
{
    if (slot >= 0 && slot < MENU_SLOTS)
        g_slots[slot].panel = -1;
}

void MenuCloseAll(void)
{
    for (vx_int32 slot = 0; slot < MENU_SLOTS; slot++)
        MenuSlotClose(slot);
}

void MenuItemActivate(vx_int32 panel, vx_int32 item, vx_int32 event)
{
    menu_panel *p = MenuPanel(panel);
    if (p == nullptr || !ItemValid(item))
        return;
    // The tick flips before the callback runs, so a callback that reads the flags sees the new
    // state.
    if ((p->flags[item] & MENU_CHECK) && event == MENU_EVENT_CHOSEN)
        p->flags[item] ^= MENU_CHECKED;
    if (p->callback)
        p->callback(panel, item, event);
}

void MenuMouseReset(void)
{
    g_mouse = MouseMenu{};
}

void MenuContextSet(vx_int32 panel)
{
    g_mouse.context = panel;
}

// A free slot still reports its last position; a slot number out of range leaves px and py
// unwritten.
vx_int32 MenuSlotPanel(vx_int32 slot, vx_int32 *px, vx_int32 *py)
{
    if (slot < 0 || slot >= MENU_SLOTS)
        return -1;
    if (px)
        *px = g_slots[slot].x;
    if (py)
        *py = g_slots[slot].y;
    return g_slots[slot].panel;
}

void MenuPanelDraw(vx_pixelmap *pm, vx_int32 panel, vx_int32 x, vx_int32 y)
{
    const menu_panel *p = MenuPanel(panel);
    if (p == nullptr)
        return;
    const Geometry g = PanelGeometry(pm, p);
    Dither(pm, x, y, g.w, 13, 0x5294, 0x5EF7);
    VxPixelmapLine(pm, x, y + 13, x + g.w, y + 13, 0);
    Dither(pm, x, y + kTitleHeight, g.w, g.h - kTitleHeight, 0xFFFF, 0x6F7B);
    VxPixelmapRectangle(pm, x - 1, y - 1, g.w + 2, g.h + 2, 0x14A5);
    VxPixelmapRectangle(pm, x - 2, y - 2, g.w + 4, g.h + 4, 0x14A5);
    if (p->title)
        VxPixelmapText(pm, x + 4, y + 2, 0, &fntp7x9, p->title);

    vx_int32 r = y + kTitleHeight;
    for (int i = 0; i < MENU_ITEMS; i++) {
        if (p->text[i] == nullptr)
            continue;
        const vx_uint32 flags = p->flags[i];
        vx_uint32 c = 0;
        if (flags & MENU_DISABLED) {
            Dither(pm, x, r, g.w, kRowHeight, 0x39CE, 0x4631);
            c = 0x2529;
        }
        // Comes after the disabled shading and paints over it, so an item with both marks shows
        // white on black.
        if (flags & (MENU_HIGHLIGHT | MENU_SUBMENU_OPEN)) {
            VxPixelmapRectangleFill(pm, x, r, g.w, kRowHeight, 0);
            c = 0x7FFF;
        }
        const vx_int32 tw = TextWidth(pm, p->text[i]);
        vx_int32 tx = x + 4;
        // With maxw 60, f 12 and a text 20 wide, right alignment starts at x + 56 and centring at
        // x + 30. The arrow column is left out of the sum, so text never runs into it.
        if (flags & MENU_RIGHT)
            tx = x + 4 + (g.maxw + g.f) - tw;
        else if (flags & MENU_CENTRE)
            tx = x + 4 + (g.maxw + g.f) / 2 - tw / 2;
        VxPixelmapText(pm, tx, r + 1, c, &fntp7x9, p->text[i]);
        if (flags & MENU_SUBMENU)
            ArrowDraw(pm, x + g.w - kArrowColumns, r, c);
        // With maxw 60 and f 12 the tick starts at x + 68, 4 pixels after the widest left-aligned
        // text ends.
        if (flags & MENU_CHECKED)
            TickDraw(pm, x + g.maxw + g.f - 4, r, c);
        r += kRowHeight;
    }
}

void MenuDrawAll(vx_pixelmap *pm)
{
    for (const Slot &s : g_slots)
        if (s.panel != -1)
            MenuPanelDraw(pm, s.panel, s.x, s.y);
}

vx_int32 MenuMouse(vx_int32 x, vx_int32 y, vx_uint32 buttons)
{
    MouseMenu &m = g_mouse;
    ButtonTrack(buttons & quon::game::kButtonLeft, &m.left_frames, &m.left_down);
    ButtonTrack(buttons & quon::game::kButtonRight, &m.right_frames, &m.right_down);
    m.hover_panel = m.hover_item = m.slot_under = -1;
    // A panel closed under the pointer (by a callback) is dragged no more.
    if (m.drag_slot != -1 && g_slots[m.drag_slot].panel == -1)
        m.drag_slot = -1;

    // The frame that starts a drag has a count of 1, so the panel first moves on the next one.
    // Moving comes before the hit test, which then sees the new place.
    const bool dragging = m.drag_slot != -1 && (m.left_frames > 1 || m.right_frames > 1);
    if (dragging) {
        m.slot_under = m.drag_slot;
        g_slots[m.drag_slot].x = x + m.drag_dx;
        g_slots[m.drag_slot].y = y + m.drag_dy;
    }
    // Runs from the top slot down, the reverse of the drawing order, so the panel seen under the
    // pointer gets the hit and those beneath are not tested.
    for (vx_int32 slot = MENU_SLOTS - 1; slot >= 0; slot--)
        if (g_slots[slot].panel != -1 && MenuPanelHit(slot, x, y)) {
            m.slot_under = slot;
            break;
        }
    if (m.drag_slot != -1)
        m.slot_under = m.drag_slot;

    // A left choice closes every panel, including one the callback opened; a right choice leaves
    // them open, so several items can be ticked in a row. The slot returned is still the one that
    // was hit.
    if (m.left_frames == 1 && m.hover_item != -1) {
        MenuItemActivate(m.hover_panel, m.hover_item, MENU_EVENT_CHOSEN);
        MenuCloseAll();
    }
    if (m.right_frames == 1 && m.hover_item != -1)
        MenuItemActivate(m.hover_panel, m.hover_item, MENU_EVENT_CHOSEN);
    if ((m.left_down || m.right_down) && m.slot_under == -1)
        MenuCloseAll();
    // The offset puts the pointer one row of pixels below the 14-pixel title bar, on the first
    // item. That item is not chosen by this press, as the right count is 2 or 0 by the next call.
    if (m.right_frames == 1 && m.slot_under == -1) {
        m.slot_under = MenuOpen(m.context, x - 8, y - 15);
        // A left button held at the same time counts as newly pressed on the next call.
        m.left_frames = 0;
    }
    return m.slot_under;
}
