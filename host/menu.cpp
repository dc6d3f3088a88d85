// Menus as a small model of popups and items, drawn as the window's menu
// bar with Dear ImGui each frame. A chosen item posts its command, which the
// program's loop dispatches after the frame.
#include <imgui.h>

#include "host_private.h"

namespace quon::host {

namespace {

// Searches depth first through the popups and returns the first match, so of two items with the
// same command only the earlier is reached. The pointer is into the entry list and holds only
// until that menu changes. A null menu finds nothing.
MenuEntry *FindCommand(Menu *menu, uint32_t command)
{
    if (menu == nullptr)
        return nullptr;
    for (MenuEntry &e : menu->entries) {
        if (e.kind == MenuEntry::Kind::kItem && e.command == command)
            return &e;
        if (e.kind == MenuEntry::Kind::kPopup)
            if (MenuEntry *found = FindCommand(e.popup, command))
                return found;
    }
    return nullptr;
}

// "&" marks the access key and "&&" is a plain "&"; ImGui shows neither
// mark, and the "##" part keeps labels of equal text apart.
std::string Label(const std::string &text, size_t index)
{
    // "&Cut && Paste" at index 2 becomes "Cut & Paste##2".
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&') {
            // Stepping i onto the second "&" keeps it from being read as a mark of its own. A lone
            // "&", also at the end of the text, is dropped.
            if (i + 1 < text.size() && text[i + 1] == '&')
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out + "##" + std::to_string(index);
}

// Draws one level and calls itself for each open popup; bar is true only for the top level.
void EntriesDraw(Menu *menu, bool bar)
{
    for (size_t i = 0; i < menu->entries.size(); i++) {
        MenuEntry &e = menu->entries[i];
        switch (e.kind) {
        case MenuEntry::Kind::kSeparator:
            ImGui::Separator();
            break;
        case MenuEntry::Kind::kPopup:
            if (ImGui::BeginMenu(Label(e.text, i).c_str(), !e.greyed)) {
                // ImGuiWantsKeyboard reads this to keep keys from the program while a menu is
                // down.
                g.menu_open = true;
                EntriesDraw(e.popup, false);
                // Escape closes the open menu and its submenus, even while
                // the pointer rests on an item that opens one.
                if (bar && g.menu_escape)
                    ImGui::CloseCurrentPopup();
                // Must be called only when BeginMenu returned true, hence inside the if.
                ImGui::EndMenu();
            }
            break;
        case MenuEntry::Kind::kItem:
            // Choosing an item leaves its check mark alone; that changes only through MenuCheck.
            if (ImGui::MenuItem(Label(e.text, i).c_str(), nullptr, e.checked, !e.greyed))
                MessagePost(&g.window, MessageType::kCommand, e.command, 0);
            break;
        }
    }
}

// Writes one line per entry, indented two spaces per level, so a checked item 101 inside a popup
// reads "  101 Grid [checked]". The text keeps its "&" marks.
void Dump(const Menu *menu, int depth, std::string *out)
{
    for (const MenuEntry &e : menu->entries) {
        out->append(static_cast<size_t>(depth) * 2, ' ');
        switch (e.kind) {
        case MenuEntry::Kind::kSeparator:
            *out += "-\n";
            break;
        case MenuEntry::Kind::kPopup:
            *out += e.text + (e.greyed ? " [greyed]" : "") + "\n";
            Dump(e.popup, depth + 1, out);
            break;
        case MenuEntry::Kind::kItem:
            *out += std::to_string(e.command) + " " + e.text + (e.checked ? " [checked]" : "") +
                    (e.greyed ? " [greyed]" : "") + "\n";
            break;
        }
    }
}

bool Insert(Menu *menu, size_t position, MenuEntry entry)
{
    if (menu == nullptr)
        return false;
    // Positions past the end append, which is why the callers below can pass SIZE_MAX.
    if (position > menu->entries.size())
        position = menu->entries.size();
    menu->entries.insert(menu->entries.begin() + static_cast<ptrdiff_t>(position), std::move(entry));
    return true;
}

} // namespace

Menu *MenuCreate()
{
    return new Menu;
}

// Destroys attached popups with their parent, so a popup once attached must not be destroyed
// separately.
void MenuDestroy(Menu *menu)
{
    if (menu == nullptr)
        return;
    for (MenuEntry &e : menu->entries)
        MenuDestroy(e.popup);
    // Clears the window's pointer before the menu is freed, so that it never points at a deleted
    // one.
    if (g.window.menu == menu)
        g.window.menu = nullptr;
    delete menu;
}

bool MenuAppendItem(Menu *menu, uint32_t command, const char *text)
{
    MenuEntry e;
    e.command = command;
    e.text = text ? text : "";
    return Insert(menu, SIZE_MAX, std::move(e));
}

bool MenuAppendSeparator(Menu *menu)
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::kSeparator;
    return Insert(menu, SIZE_MAX, std::move(e));
}

bool MenuAppendPopup(Menu *menu, Menu *popup, const char *text)
{
    return MenuInsertPopup(menu, -1, popup, text);
}

// A negative position appends. On success the popup belongs to menu; on false it is still the
// caller's to destroy.
bool MenuInsertPopup(Menu *menu, int position, Menu *popup, const char *text)
{
    // A menu holding itself would send FindCommand, drawing and MenuDestroy into endless
    // recursion.
    if (popup == nullptr || popup == menu)
        return false;
    MenuEntry e;
    e.kind = MenuEntry::Kind::kPopup;
    e.popup = popup;
    e.text = text ? text : "";
    return Insert(menu, position < 0 ? SIZE_MAX : static_cast<size_t>(position), std::move(e));
}

bool MenuCheck(Menu *menu, uint32_t command, bool checked)
{
    MenuEntry *e = FindCommand(menu, command);
    if (e == nullptr)
        return false;
    // Traced only on a real change, so a program that sets the same state repeatedly does not fill
    // the trace.
    if (e->checked != checked)
        Trace("menu %u %s", command, checked ? "checked" : "unchecked");
    e->checked = checked;
    return true;
}

bool MenuEnable(Menu *menu, uint32_t command, bool enabled)
{
    MenuEntry *e = FindCommand(menu, command);
    if (e == nullptr)
        return false;
    e->greyed = !enabled;
    return true;
}

bool MenuChecked(const Menu *menu, uint32_t command)
{
    // FindCommand takes a mutable menu; the cast is sound because the entry is only read here.
    const MenuEntry *e = FindCommand(const_cast<Menu *>(menu), command);
    return e && e->checked;
}

std::string MenuDump(const Menu *menu)
{
    std::string out;
    if (menu)
        Dump(menu, 0, &out);
    return out;
}

void MenuBarDraw(Menu *bar)
{
    // Reset before drawing and set again by whichever popup is open, so between frames it tells
    // the state of the last one drawn.
    g.menu_open = false;
    if (ImGui::BeginMainMenuBar()) {
        EntriesDraw(bar, true);
        ImGui::EndMainMenuBar();
    }
    // An Escape counts for one draw only; left set, it would close the next menu opened.
    g.menu_escape = false;
}

} // namespace quon::host
