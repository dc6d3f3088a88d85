// Keyboard and mouse: what the desktop sends (or a script gives) becomes
// the messages a window procedure reads, and the state ImGui is fed from.
#include <cstring>
#include <string_view>

#include <imgui.h>

#include "host_private.h"

namespace quon::host {

namespace {

// Keys as the window procedure knows them. The numeric pad gives its digit
// codes with Num Lock on and the editing keys' codes with it off.
struct KeyCode {
    // Matched against the scancode SDL reports, which names a key's position and not the letter
    // printed on it.
    SDL_Scancode scancode;
    uint32_t vk;
    // Zero here means that Num Lock makes no difference and vk is used in both states.
    uint32_t vk_no_num_lock; // pad keys only
};

// Letters, the digit row and F1 to F12 are absent because VirtualKey computes them. The rest are
// found by a linear search.
constexpr KeyCode kKeys[] = {
    {SDL_SCANCODE_ESCAPE, vk::kEscape, 0},
    {SDL_SCANCODE_BACKSPACE, vk::kBack, 0},
    {SDL_SCANCODE_TAB, vk::kTab, 0},
    {SDL_SCANCODE_RETURN, vk::kReturn, 0},
    {SDL_SCANCODE_KP_ENTER, vk::kReturn, 0},
    {SDL_SCANCODE_SPACE, vk::kSpace, 0},
    {SDL_SCANCODE_LCTRL, vk::kControl, 0},
    {SDL_SCANCODE_RCTRL, vk::kControl, 0},
    {SDL_SCANCODE_LSHIFT, vk::kLShift, 0},
    {SDL_SCANCODE_RSHIFT, vk::kRShift, 0},
    {SDL_SCANCODE_LALT, vk::kMenu, 0},
    {SDL_SCANCODE_RALT, vk::kMenu, 0},
    {SDL_SCANCODE_PAUSE, vk::kPause, 0},
    {SDL_SCANCODE_CAPSLOCK, vk::kCapital, 0},
    {SDL_SCANCODE_SCROLLLOCK, vk::kScroll, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, vk::kNumLock, 0},
    {SDL_SCANCODE_PAGEUP, vk::kPrior, 0},
    {SDL_SCANCODE_PAGEDOWN, vk::kNext, 0},
    {SDL_SCANCODE_END, vk::kEnd, 0},
    {SDL_SCANCODE_HOME, vk::kHome, 0},
    {SDL_SCANCODE_LEFT, vk::kLeft, 0},
    {SDL_SCANCODE_UP, vk::kUp, 0},
    {SDL_SCANCODE_RIGHT, vk::kRight, 0},
    {SDL_SCANCODE_DOWN, vk::kDown, 0},
    {SDL_SCANCODE_INSERT, vk::kInsert, 0},
    {SDL_SCANCODE_DELETE, vk::kDelete, 0},
    {SDL_SCANCODE_KP_MULTIPLY, vk::kMultiply, 0},
    {SDL_SCANCODE_KP_PLUS, vk::kAdd, 0},
    {SDL_SCANCODE_KP_MINUS, vk::kSubtract, 0},
    {SDL_SCANCODE_KP_DIVIDE, vk::kDivide, 0},
    {SDL_SCANCODE_KP_PERIOD, vk::kDecimal, vk::kDelete},
    {SDL_SCANCODE_KP_0, vk::kNumpad0, vk::kInsert},
    {SDL_SCANCODE_KP_1, vk::kNumpad0 + 1, vk::kEnd},
    {SDL_SCANCODE_KP_2, vk::kNumpad0 + 2, vk::kDown},
    {SDL_SCANCODE_KP_3, vk::kNumpad0 + 3, vk::kNext},
    {SDL_SCANCODE_KP_4, vk::kNumpad0 + 4, vk::kLeft},
    {SDL_SCANCODE_KP_5, vk::kNumpad0 + 5, vk::kClear},
    {SDL_SCANCODE_KP_6, vk::kNumpad0 + 6, vk::kRight},
    {SDL_SCANCODE_KP_7, vk::kNumpad0 + 7, vk::kHome},
    {SDL_SCANCODE_KP_8, vk::kNumpad0 + 8, vk::kUp},
    {SDL_SCANCODE_KP_9, vk::kNumpad0 + 9, vk::kPrior},
    // Punctuation, by the positions of a US keyboard.
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0},
    {SDL_SCANCODE_EQUALS, 0xBB, 0},
    {SDL_SCANCODE_COMMA, 0xBC, 0},
    {SDL_SCANCODE_MINUS, 0xBD, 0},
    {SDL_SCANCODE_PERIOD, 0xBE, 0},
    {SDL_SCANCODE_SLASH, 0xBF, 0},
    {SDL_SCANCODE_GRAVE, 0xC0, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0},
};

// Runs of neighbouring scancodes are mapped by their offset, everything else through kKeys.
// Returns 0 for a key without a code, which KeyChanged takes as nothing to post.
uint32_t VirtualKey(SDL_Scancode sc, bool num_lock)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return vk::kA + (sc - SDL_SCANCODE_A);
    // SDL numbers the digit row 1 to 9 and then 0, so 0 needs its own test below. The 3 key lies
    // two after the 1 key and gives k0 + 1 + 2, which is k0 + 3.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return vk::k0 + 1 + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0)
        return vk::k0;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return vk::kF1 + (sc - SDL_SCANCODE_F1);
    // Pad 7 gives kNumpad0 + 7 with Num Lock on and kHome with it off; Tab has no second code and
    // gives kTab either way.
    for (const KeyCode &k : kKeys)
        if (k.scancode == sc)
            return num_lock || k.vk_no_num_lock == 0 ? k.vk : k.vk_no_num_lock;
    return 0;
}

// The names automation scripts use.
struct KeyName {
    const char *name;
    SDL_Scancode scancode;
};

// Single letters, digits and F keys are not listed, as ScancodeByName works them out. Comparison
// is exact, so "esc" is not found.
constexpr KeyName kNames[] = {
    {"Esc", SDL_SCANCODE_ESCAPE},     {"Enter", SDL_SCANCODE_RETURN},       {"Space", SDL_SCANCODE_SPACE},
    {"Tab", SDL_SCANCODE_TAB},        {"Backspace", SDL_SCANCODE_BACKSPACE}, {"PageUp", SDL_SCANCODE_PAGEUP},
    {"PageDown", SDL_SCANCODE_PAGEDOWN}, {"Left", SDL_SCANCODE_LEFT},       {"Right", SDL_SCANCODE_RIGHT},
    {"Up", SDL_SCANCODE_UP},          {"Down", SDL_SCANCODE_DOWN},           {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE},  {"Home", SDL_SCANCODE_HOME},           {"End", SDL_SCANCODE_END},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR}, {"PadPlus", SDL_SCANCODE_KP_PLUS}, {"PadMinus", SDL_SCANCODE_KP_MINUS},
    {"PadMul", SDL_SCANCODE_KP_MULTIPLY}, {"PadDiv", SDL_SCANCODE_KP_DIVIDE}, {"PadDot", SDL_SCANCODE_KP_PERIOD},
    {"LShift", SDL_SCANCODE_LSHIFT},  {"RShift", SDL_SCANCODE_RSHIFT},       {"Ctrl", SDL_SCANCODE_LCTRL},
    {"Pad0", SDL_SCANCODE_KP_0},      {"Pad1", SDL_SCANCODE_KP_1},           {"Pad2", SDL_SCANCODE_KP_2},
    {"Pad3", SDL_SCANCODE_KP_3},      {"Pad4", SDL_SCANCODE_KP_4},           {"Pad5", SDL_SCANCODE_KP_5},
    {"Pad6", SDL_SCANCODE_KP_6},      {"Pad7", SDL_SCANCODE_KP_7},           {"Pad8", SDL_SCANCODE_KP_8},
    {"Pad9", SDL_SCANCODE_KP_9},
};

// Tries one-character names, then F keys, then kNames. SDL_SCANCODE_UNKNOWN is the failure value
// that KeyNameValid and InjectKey test for.
SDL_Scancode ScancodeByName(std::string_view name)
{
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'A' && c <= 'Z')
            return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A'));
        if (c >= '1' && c <= '9')
            return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
        if (c == '0')
            return SDL_SCANCODE_0;
    }
    // The letter "F" alone has already returned above, so what follows the F here must be a
    // number.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9')
                return SDL_SCANCODE_UNKNOWN;
            n = n * 10 + (c - '0');
        }
        // "F12" builds n as 1 and then 1 * 10 + 2 = 12 and gives the eleventh scancode after F1.
        // "F13" is out of range, and "F05" is refused for its leading zero.
        if (n >= 1 && n <= 12 && name[1] != '0')
            return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + n - 1);
        return SDL_SCANCODE_UNKNOWN;
    }
    for (const KeyName &k : kNames)
        if (name == k.name)
            return k.scancode;
    return SDL_SCANCODE_UNKNOWN;
}

bool ImGuiWantsMouse()
{
    // The context is tested first, since GetIO may only be called once ImGui has one.
    return g.imgui && ImGui::GetIO().WantCaptureMouse;
}

// While a menu is open its keys are the menu's. ImGui's own flag says more:
// it holds the keyboard whenever its menu bar has the focus.
bool ImGuiWantsKeyboard()
{
    return g.imgui && g.menu_open;
}

// x goes in the low 16 bits and y in the high 16. Negative values keep their low bits, so (-1, 2)
// packs to 0x0002FFFF and a reader has to sign-extend each half.
uint32_t PackPoint(int32_t x, int32_t y)
{
    return (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) & 0xFFFF) << 16;
}

// Right and bottom edges are exclusive: with a client width of 640, cx 639 is inside and 640 is
// not.
bool InClient(int32_t cx, int32_t cy)
{
    return cx >= 0 && cy >= 0 && cx < g.window.client_width && cy < g.window.client_height;
}

// Floor division, so positions left of or above the view stay negative.
int32_t Scale(int32_t v, int32_t num, int32_t den)
{
    // A client or view of no size would divide by zero; the value passes through unscaled instead.
    if (den <= 0)
        return v;
    // The product is taken in 64 bits so that two large 32-bit values cannot overflow it. For v =
    // -3, num = 1, den = 2, p is -3 and the result -((3 + 1) / 2) = -2, where plain division would
    // give -1.
    const int64_t p = static_cast<int64_t>(v) * num;
    return static_cast<int32_t>(p >= 0 ? p / den : -((-p + den - 1) / den));
}

// Takes off the view's origin before scaling. With a 640 wide client shown in a view 1280 wide at
// x = 100, window x 300 becomes 200 * 640 / 1280 = 100.
void ClientFromWindow(int32_t wx, int32_t wy, int32_t *cx, int32_t *cy)
{
    const ViewRect v = View();
    *cx = Scale(wx - v.x, g.window.client_width, v.w);
    *cy = Scale(wy - v.y, g.window.client_height, v.h);
}

// The inverse of ClientFromWindow, except for rounding: when the view is half the client's size,
// client x 3 becomes 1 and would come back as 2.
void WindowFromClient(int32_t cx, int32_t cy, int32_t *wx, int32_t *wy)
{
    const ViewRect v = View();
    *wx = v.x + Scale(cx, v.w, g.window.client_width);
    *wy = v.y + Scale(cy, v.h, g.window.client_height);
}

// Positions in both measures: the window's for ImGui, the client's for the
// program.
void MouseMoved(int32_t wx, int32_t wy, int32_t cx, int32_t cy, bool in_window)
{
    // Recorded before the early return below, so the position stays current for ImGui while a
    // modal box keeps the program from getting messages.
    g.mouse_x = wx;
    g.mouse_y = wy;
    g.mouse_cx = cx;
    g.mouse_cy = cy;
    g.mouse_in_window = in_window;
    // EventsPump reads this to hold back a press that follows a move in the same frame.
    g.moved_this_frame = true;
    if (g.modal_depth > 0 || !g.window.alive)
        return;
    // A captured mouse reports moves outside the client and over ImGui's windows too; the packed
    // coordinates may then be negative.
    if (g.captured || (InClient(cx, cy) && !ImGuiWantsMouse()))
        MessagePost(&g.window, MessageType::kMouseMove, 0, PackPoint(cx, cy));
}

// Updates the held and clicked state first, whatever happens next, and then decides whether the
// program gets a message.
void ButtonChanged(bool right, bool down, int32_t cx, int32_t cy)
{
    bool &held = right ? g.right : g.left;
    held = down;
    // Latched apart from the held state, so a press released before the next frame is not lost.
    if (down)
        (right ? g.right_clicked : g.left_clicked) = true;
    if (g.modal_depth > 0 || !g.window.alive)
        return;
    // A press over a menu belongs to ImGui. A release is judged without asking ImGui, so a button
    // pressed in the client and let go over a menu there still reaches the program as released.
    const bool deliver = down ? InClient(cx, cy) && !ImGuiWantsMouse() : g.captured || InClient(cx, cy);
    if (!deliver)
        return;
    const MessageType type = right ? (down ? MessageType::kRButtonDown : MessageType::kRButtonUp)
                                   : (down ? MessageType::kLButtonDown : MessageType::kLButtonUp);
    MessagePost(&g.window, type, 0, PackPoint(cx, cy));
}

// Keeps two sets of key state, one by scancode for ImGui and one by virtual key for the program's
// messages. Both real and injected keys come through here.
void KeyChanged(SDL_Scancode sc, bool down, uint16_t mod)
{
    // The scancode indexes keys_down and key_went_down directly, so it must be below 512.
    if (sc < 0 || sc >= 512)
        return;
    g.keys_down[sc] = down;
    if (down)
        g.key_went_down[sc] = true; // seen down by ImGui even when released in the same frame
    // EntriesDraw acts on this at the next draw and MenuBarDraw then clears it.
    if (down && sc == SDL_SCANCODE_ESCAPE && g.menu_open)
        g.menu_escape = true;
    if (g.modal_depth > 0 || !g.window.alive)
        return;
    const uint32_t key = VirtualKey(sc, (mod & KMOD_NUM) != 0);
    // Zero is a key without a code, and the upper bound keeps the index into vk_down within one
    // byte.
    if (key == 0 || key > 0xFF)
        return;
    // Read before it is overwritten, and kept up to date even when an open menu takes the key, so
    // the repeat bit below stays right afterwards.
    const bool was_down = g.vk_down[key];
    g.vk_down[key] = down;
    if (ImGuiWantsKeyboard())
        return;
    // Alt turns keys into system keys; F10 and Alt itself are always.
    const bool system = (mod & KMOD_ALT) || key == vk::kMenu || key == vk::kF1 + 9;
    const MessageType type = down ? (system ? MessageType::kSysKeyDown : MessageType::kKeyDown)
                                  : (system ? MessageType::kSysKeyUp : MessageType::kKeyUp);
    // Bit 30 marks a key that was already down, as in a Windows key message. Holding a key posts 0
    // with the first message and 0x40000000 with each repeat; releases carry 0.
    MessagePost(&g.window, type, key, down && was_down ? 1u << 30 : 0);
}

void WindowEvent(const SDL_WindowEvent &e)
{
    Window &w = g.window;
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // In full screen the client keeps the mode's size, so changes of the desktop window are
        // ignored.
        if (!w.alive || w.full_screen)
            return;
        // The event gives the height with the menu strip, while client_height leaves it out. An
        // unchanged size posts nothing.
        if (w.client_width == e.data1 && w.client_height == e.data2 - g.menu_height)
            return;
        w.client_width = w.windowed_width = e.data1;
        // A 640 x 480 window with a strip of 20 gives a client of 640 x 460. A window shorter than
        // its strip gives height 0, not a negative one.
        w.client_height = w.windowed_height = std::max(0, e.data2 - g.menu_height);
        SizePost(&w);
        return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (w.alive)
            MessagePost(&w, MessageType::kQueryNewPalette, 0, 0);
        return;
    case SDL_WINDOWEVENT_LEAVE:
        g.mouse_in_window = false;
        return;
    default:
        return;
    }
}

// Routes one event. EventsPump calls it for new events and for those it held back, so it must not
// assume that an event has just arrived.
void Dispatch(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_QUIT:
        // The close box of the one window, or a termination signal.
        g.close_requested = true;
        // A live window is asked by message and can answer for itself; with no window there is
        // nobody to ask, and the quit is posted directly.
        if (g.window.alive)
            MessagePost(&g.window, MessageType::kClose, 0, 0);
        else
            QuitPost(0);
        break;
    case SDL_WINDOWEVENT:
        WindowEvent(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        KeyChanged(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.keysym.mod);
        break;
    // Typed text feeds ImGui's input fields only; the program gets key messages instead.
    case SDL_TEXTINPUT:
        if (g.imgui)
            ImGui::GetIO().AddInputCharactersUTF8(e.text.text);
        break;
    case SDL_MOUSEMOTION: {
        int32_t cx, cy;
        ClientFromWindow(e.motion.x, e.motion.y, &cx, &cy);
        MouseMoved(e.motion.x, e.motion.y, cx, cy, true);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT)
            break;
        int32_t cx, cy;
        ClientFromWindow(e.button.x, e.button.y, &cx, &cy);
        g.mouse_x = e.button.x;
        g.mouse_y = e.button.y;
        ButtonChanged(e.button.button == SDL_BUTTON_RIGHT, e.type == SDL_MOUSEBUTTONDOWN, cx, cy);
        break;
    }
    // Added up, since several wheel events can arrive before ImGui reads the total in its next
    // frame.
    case SDL_MOUSEWHEEL:
        if (g.imgui)
            ImGui::GetIO().MouseWheel += static_cast<float>(e.wheel.y);
        break;
    default:
        break;
    }
}

} // namespace

// Events held by an earlier pump go first, then new ones are polled. Called once per frame by
// ModalLoop as well, so input keeps flowing under a modal box.
void EventsPump()
{
    if (!g.begun)
        return;
    // Drained before polling, so the original order is kept. While holding is still set nothing is
    // released, and new events join the end of the queue.
    while (!g.holding && !g.held.empty()) {
        const SDL_Event e = g.held.front();
        g.held.pop_front();
        Dispatch(e);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // ImGui works out what lies under the pointer once per frame, so a press straight after a
        // move would be judged by the old position. Given a move, a press and a release, the move
        // is dispatched and the other two wait.
        if (!g.holding && g.imgui && e.type == SDL_MOUSEBUTTONDOWN && g.moved_this_frame)
            g.holding = true;
        // The desktop asking the program to end never waits behind a click.
        if (g.holding && e.type != SDL_QUIT)
            g.held.push_back(e); // in order, behind the click
        else
            Dispatch(e);
    }
}

// Lets a caller reject a bad name beforehand, as InjectKey ignores unknown names silently.
bool KeyNameValid(std::string_view name)
{
    return ScancodeByName(name) != SDL_SCANCODE_UNKNOWN;
}

void InjectKey(std::string_view name, bool down, bool alt)
{
    const SDL_Scancode sc = ScancodeByName(name);
    if (sc == SDL_SCANCODE_UNKNOWN)
        return;
    // Num Lock is reported as on, so "Pad7" gives the digit code and not kHome. Alt comes from the
    // argument alone and turns the key into a system key.
    KeyChanged(sc, down, static_cast<uint16_t>(KMOD_NUM | (alt ? KMOD_LALT : 0)));
}

// Takes client coordinates and derives the window's for ImGui. The client pair is passed on as
// given, so no rounding creeps into the program's message.
void InjectMouseMove(int32_t x, int32_t y)
{
    int32_t wx, wy;
    WindowFromClient(x, y, &wx, &wy);
    MouseMoved(wx, wy, x, y, InClient(x, y));
}

// Acts at the client position last recorded by MouseMoved, so a script moves the pointer first.
void InjectButton(bool right, bool down)
{
    ButtonChanged(right, down, g.mouse_cx, g.mouse_cy);
}

void MouseCapture(Window *)
{
    // This flag is what MouseMoved and ButtonChanged go by, so capture also works for scripted
    // input without a desktop window.
    g.captured = true;
    if (g.sdl_window)
        SDL_CaptureMouse(SDL_TRUE); // not every video driver can; the host tracks it all the same
}

void MouseRelease()
{
    g.captured = false;
    if (g.sdl_window)
        SDL_CaptureMouse(SDL_FALSE);
}

} // namespace quon::host
