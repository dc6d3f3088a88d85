// What the shell asks of the desktop: a window with a menu strip, messages
// in the terms a window procedure reads, mouse capture, modal message boxes,
// the open-file dialog, the high-resolution counter and full screen. Built
// on SDL2 and Dear ImGui; nothing outside host/ (and the drivers) sees
// either. Single-threaded, like the program.
#ifndef QUON_HOST_H
#define QUON_HOST_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quon/host_window.h"

namespace quon::host {

// Virtual-key codes, as a window procedure receives them in key messages.
// Left and right Shift arrive as kLShift and kRShift, never as the generic
// code; both Ctrl keys as kControl.
namespace vk {
enum : uint32_t {
    kBack = 0x08,
    kTab = 0x09,
    kClear = 0x0C, // pad 5 without Num Lock
    kReturn = 0x0D,
    kShift = 0x10,
    kControl = 0x11,
    kMenu = 0x12, // Alt
    kPause = 0x13,
    kCapital = 0x14,
    kEscape = 0x1B,
    kSpace = 0x20,
    kPrior = 0x21,
    kNext = 0x22,
    kEnd = 0x23,
    kHome = 0x24,
    kLeft = 0x25,
    kUp = 0x26,
    kRight = 0x27,
    kDown = 0x28,
    kInsert = 0x2D,
    kDelete = 0x2E,
    k0 = 0x30, // '0' to '9'
    kA = 0x41, // 'A' to 'Z'
    kNumpad0 = 0x60, // to kNumpad0 + 9
    kMultiply = 0x6A,
    kAdd = 0x6B,
    kSubtract = 0x6D,
    kDecimal = 0x6E,
    kDivide = 0x6F,
    kF1 = 0x70, // to kF1 + 11
    kNumLock = 0x90,
    kScroll = 0x91,
    kLShift = 0xA0,
    kRShift = 0xA1,
};
} // namespace vk

enum class MessageType {
    kNone,
    kSize,            // lparam: client width | height << 16
    kClose,           // the window's close box, or the system asking the program to end
    kKeyDown,         // wparam: virtual key; lparam bit 30: the key was already down (auto-repeat)
    kKeyUp,           // wparam: virtual key
    kSysKeyDown,      // a key with Alt held, or F10; wparam: virtual key
    kSysKeyUp,        // wparam: virtual key
    kCommand,         // wparam: menu command id
    kMouseMove,       // lparam: x & 0xFFFF | y << 16, client pixels
    kLButtonDown,     // lparam as kMouseMove
    kLButtonUp,
    kRButtonDown,
    kRButtonUp,
    kPaletteChanged,  // wparam: the window that changed the system palette
    kQueryNewPalette, // the window is about to get the focus
    kQuit,            // wparam: the exit code given to QuitPost
};

struct Window;
struct Menu;

struct Message {
    Window *window = nullptr;
    MessageType type = MessageType::kNone;
    uintptr_t wparam = 0;
    uint32_t lparam = 0;
};

// How the host runs. Without a display (headless, or SDL's dummy or
// offscreen video driver) message boxes print to standard error; with
// automation too, and the file dialog then answers from the script alone.
struct Settings {
    bool headless = false;       // no window at all
    bool automated = false;      // input comes from a script; nothing waits for a user
    int32_t client_width = 640;  // a new window's client area
    int32_t client_height = 480;
};

// False, with the reason on standard error, when the desktop cannot be had.
bool Begin(const Settings &settings);
void End();
// False when boxes and dialogs cannot be shown to a user.
bool Interactive();

// The main window. Creating it again (every device start does) gives the
// same window back, reset to the start size; its old menu is detached.
// Creating posts a size message, as every resize does.
Window *WindowCreate(const char *title);
void WindowDestroy(Window *window);
bool WindowAlive(const Window *window);
void WindowTitleSet(Window *window, const char *title);
std::string WindowTitle(const Window *window);
// Null detaches the menu bar.
void WindowMenuSet(Window *window, Menu *menu);
Menu *WindowMenu(const Window *window);
// The record drivers receive as WINDOW_HANDLE_H.
quon_host_window *WindowHandle(Window *window);
void WindowClientSize(Window *window, int32_t *pwidth, int32_t *pheight);
bool WindowFullScreen(const Window *window);

// Messages. Peek looks without removing, and gathers what the desktop has
// sent when nothing is waiting; Get removes the first (false for quit).
bool MessagePeek(Message *message);
bool MessageGet(Message *message);
void MessagePost(Window *window, MessageType type, uintptr_t wparam, uint32_t lparam);
void QuitPost(int code);

// Input as if the user gave it; it goes through the same translation as the
// desktop's. Key names are those of the automation scripts ("A", "F4",
// "PageUp", "Pad7", "LShift"...); alt makes it a system key. Mouse positions
// are client pixels, and may lie outside the window while a button holds the
// capture.
bool KeyNameValid(std::string_view name);
void InjectKey(std::string_view name, bool down, bool alt);
void InjectMouseMove(int32_t x, int32_t y);
void InjectButton(bool right, bool down);

// The mouse keeps reporting to the window, wherever it goes, until released.
void MouseCapture(Window *window);
void MouseRelease();

// Menus: a bar of popups, popups of items with command ids, check marks,
// greyed items and separators. "&" marks the access key in texts. Lookups
// by command search the popups below, as menus do.
Menu *MenuCreate();
void MenuDestroy(Menu *menu); // and its popups
bool MenuAppendItem(Menu *menu, uint32_t command, const char *text);
bool MenuAppendSeparator(Menu *menu);
bool MenuAppendPopup(Menu *menu, Menu *popup, const char *text);
// Before the entry at position (or at the end, when there is none).
bool MenuInsertPopup(Menu *menu, int position, Menu *popup, const char *text);
// Both false when no item has the command.
bool MenuCheck(Menu *menu, uint32_t command, bool checked);
bool MenuEnable(Menu *menu, uint32_t command, bool enabled);
bool MenuChecked(const Menu *menu, uint32_t command);
// The menu as indented text: one entry a line, popups with their entries
// below, items as "<id> <text>" with " [checked]" and " [greyed]".
std::string MenuDump(const Menu *menu);

// A modal box with an OK button; returns when it is closed.
void MessageBox(Window *owner, const char *text, const char *caption);

struct FileFilter {
    const char *label;   // "3DStudio Files (*.3DS)"
    const char *pattern; // "*.3DS"; ";" separates several
};
// The open-file dialog: the chosen path, or nullopt when cancelled. The
// default extension is added to a name without one; must_exist refuses
// names that are not there.
std::optional<std::string> FileOpenDialog(Window *owner, const char *title, const FileFilter *filters,
                                          int n_filters, int filter_index, const char *initial_name,
                                          const char *default_extension, bool must_exist);
// The answer the next dialog gives (nullopt: cancel) instead of asking.
void DialogAnswerQueue(std::optional<std::string> answer);

uint64_t Counter();
uint64_t CounterFrequency();

// The trace of what the program does on its window, for automation: each
// line starts with the frame number the caller last set.
bool TraceOpen(const char *path);
void TraceFrameSet(int64_t frame);
void Trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Frames a screen put on the window since Begin.
int64_t FramesPresented();

} // namespace quon::host

#endif
