// The host's own state, shared by its files.
#ifndef QUON_HOST_PRIVATE_H
#define QUON_HOST_PRIVATE_H

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "quon/host.h"

namespace quon::host {

struct MenuEntry {
    enum class Kind { kItem, kPopup, kSeparator } kind = Kind::kItem;
    uint32_t command = 0;
    std::string text;
    Menu *popup = nullptr; // owned
    bool checked = false;
    bool greyed = false;
};

struct Menu {
    std::vector<MenuEntry> entries;
};

struct Window {
    quon_host_window record; // first: drivers hold its address
    bool alive = false;
    std::string title;
    Menu *menu = nullptr;
    bool full_screen = false;
    int32_t client_width = 0, client_height = 0;     // what the shell and the screen see
    int32_t windowed_width = 0, windowed_height = 0; // to go back to from full screen
};

// Where the frame is drawn in the SDL window, in window pixels.
struct ViewRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

struct HostState {
    bool begun = false;
    Settings settings;
    bool display = false; // a user can see the window
    SDL_Window *sdl_window = nullptr;
    SDL_Renderer *renderer = nullptr;
    bool imgui = false;
    int32_t menu_height = 0;
    Window window;

    // The last frame shown, kept as a texture so it can be shown again.
    SDL_Texture *frame = nullptr;
    int64_t frames_presented = 0;
    int32_t frame_width = 0, frame_height = 0;
    uint32_t frame_format = 0;

    std::deque<Message> queue;
    bool quit_posted = false;
    bool close_requested = false; // the desktop asked the program to end

    // Input as the host tracked it from events (ImGui is fed from here).
    int32_t mouse_x = -1, mouse_y = -1;   // window pixels
    int32_t mouse_cx = 0, mouse_cy = 0;   // the same in client pixels
    bool mouse_in_window = false;
    bool left = false, right = false;
    bool left_clicked = false, right_clicked = false; // went down since the last ImGui frame
    bool captured = false;
    // A click that comes with a move waits for the next ImGui frame, so
    // ImGui sees the pointer over an item before the click on it.
    bool moved_this_frame = false;
    bool holding = false;
    std::deque<SDL_Event> held;
    bool keys_down[512] = {};
    bool key_went_down[512] = {};   // this ImGui frame
    std::vector<int> held_key_ups; // scancodes whose release ImGui sees next frame
    bool vk_down[256] = {};
    int modal_depth = 0;
    bool menu_open = false;   // a popup of the menu bar was open in the last frame
    bool menu_escape = false; // and Escape went down since
    uint64_t last_frame_counter = 0;
    uint64_t windows_drawn = 0;         // by WindowRender
    uint64_t windows_drawn_at_peek = 0; // as the program's loop last looked

    std::deque<std::optional<std::string>> dialog_answers;

    FILE *trace = nullptr;
    int64_t trace_frame = 0;
};

extern HostState g;

// Posts the window's client size.
void SizePost(Window *window);
// Reads what the desktop sent: translated into messages, fed to ImGui.
void EventsPump();
// Draws the window once: the last frame below the menu strip, the menu bar
// and whatever the modal adds; then shows it.
void WindowRender(const std::function<void()> &modal);
ViewRect View();
void MenuBarDraw(Menu *bar);
void ImGuiBegin();
void ImGuiEnd();
// Removes the window's contents when the program ends.
void WindowRelease();

} // namespace quon::host

#endif
