// The main window: an SDL window whose top strip holds the menu bar drawn
// with Dear ImGui, and below it the frame a screen last presented. Without
// a display nothing is drawn, but the window's sizes and messages are kept
// all the same.
#include <algorithm>
#include <cstring>

#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include "host_private.h"

namespace quon::host {

// One size message waits at most: a later size replaces it where it is.
void SizePost(Window *w)
{
    // Width goes in the low 16 bits and height in the high 16, so 640x480 becomes 0x01E00280. The
    // masks keep either value from spilling into the other.
    const uint32_t size = (static_cast<uint32_t>(w->client_width) & 0xFFFF) |
                          (static_cast<uint32_t>(w->client_height) & 0xFFFF) << 16;
    for (Message &m : g.queue)
        if (m.type == MessageType::kSize && m.window == w) {
            // Overwritten in place, the message keeps its turn in the queue and the reader sees
            // just the latest size.
            m.lparam = size;
            return;
        }
    MessagePost(w, MessageType::kSize, 0, size);
}

namespace {

// Pixel types of frames, as the engine numbers them.
constexpr int32_t kIndex8 = 3, kRgb555 = 4, kRgb565 = 5;

// Undoes WindowHandle. The cast relies on record lying at the very start of Window, so no member
// may be put before it.
Window *FromRecord(quon_host_window *record)
{
    return reinterpret_cast<Window *>(record);
}

// Needs g.renderer, so SdlWindowOpen calls it once the renderer exists. It leaves the measured bar
// height in g.menu_height.
void ImGuiStart()
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr; // no imgui.ini in the working directory
    io.BackendPlatformName = "quon";
    // Escape closes an open menu instead of reaching the game.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    const struct {
        ImGuiKey key;
        SDL_Scancode scancode;
    } keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_A, SDL_SCANCODE_A},              {ImGuiKey_C, SDL_SCANCODE_C},
        {ImGuiKey_V, SDL_SCANCODE_V},              {ImGuiKey_X, SDL_SCANCODE_X},
        {ImGuiKey_Y, SDL_SCANCODE_Y},              {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    // ImGui looks its keys up in KeysDown at the index stored here. ImGuiBegin fills KeysDown by
    // scancode, so the scancode itself is the index.
    for (const auto &k : keys)
        io.KeyMap[k.key] = k.scancode;
    ImGui::StyleColorsDark();
    ImGui_ImplSDLRenderer_Init(g.renderer);
    ImFont *font = io.Fonts->AddFontDefault();
    io.Fonts->Build(); // the font's size is known from here on
    // One line of text plus the padding above and below it: 13 + 2 * 3 = 19 pixels with ImGui's
    // default font and style.
    g.menu_height = static_cast<int32_t>(font->FontSize + ImGui::GetStyle().FramePadding.y * 2.0f);
    g.imgui = true;
}

// Opens window, renderer and ImGui in that order, each needing the one before. False means that
// nothing was left open.
bool SdlWindowOpen(Window *w)
{
    g.menu_height = 19; // the default font's bar, until ImGui measures it
    g.sdl_window = SDL_CreateWindow(w->title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    w->client_width, w->client_height + g.menu_height, SDL_WINDOW_RESIZABLE);
    if (g.sdl_window == nullptr)
        return false;
    g.renderer = SDL_CreateRenderer(g.sdl_window, -1, 0);
    if (g.renderer == nullptr) {
        // WindowCreate takes a non-null g.sdl_window as fully open, so a window without a renderer
        // must not stay behind.
        SDL_DestroyWindow(g.sdl_window);
        g.sdl_window = nullptr;
        return false;
    }
    ImGuiStart();
    // The window was created with the provisional bar height. Now that the bar is measured, the
    // size is set again so that the area below it is exactly the client size.
    SDL_SetWindowSize(g.sdl_window, w->client_width, w->client_height + g.menu_height);
    return true;
}

// The frame kept as a texture of its own format; indexed frames are
// expanded through their palette first.
int Present(quon_host_window *record, const void *pixels, int32_t width, int32_t height, int32_t row_bytes,
            int32_t pixel_type, const uint32_t *palette)
{
    Window *w = FromRecord(record);
    if (!w->alive || pixels == nullptr || width <= 0 || height <= 0)
        return -1;
    // The pixel type and palette are checked further down, so without a renderer they are not
    // looked at.
    if (g.renderer == nullptr)
        return 0; // nothing to show it on
    uint32_t format;
    switch (pixel_type) {
    case kIndex8:
        if (palette == nullptr)
            return -1;
        format = SDL_PIXELFORMAT_ARGB8888;
        break;
    case kRgb555:
        format = SDL_PIXELFORMAT_RGB555;
        break;
    case kRgb565:
        format = SDL_PIXELFORMAT_RGB565;
        break;
    default:
        return -1;
    }
    // The texture is reused while size and format stay the same. If creating a new one fails,
    // g.frame is left null, which makes the next call try again whatever sizes are noted.
    if (g.frame == nullptr || g.frame_width != width || g.frame_height != height || g.frame_format != format) {
        if (g.frame)
            SDL_DestroyTexture(g.frame);
        g.frame = SDL_CreateTexture(g.renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (g.frame == nullptr)
            return -1;
        g.frame_width = width;
        g.frame_height = height;
        g.frame_format = format;
    }
    void *out = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g.frame, nullptr, &out, &pitch) != 0)
        return -1;
    // Rows are copied one at a time because the texture's pitch may differ from the source's row
    // length. With row_bytes -640, row 1 starts 640 bytes before pixels, which itself points at
    // the top row.
    for (int32_t y = 0; y < height; y++) {
        // Negative row_bytes: rows stored bottom-up, row 0 last in memory.
        const auto *row = static_cast<const uint8_t *>(pixels) + static_cast<ptrdiff_t>(y) * row_bytes;
        auto *dst = static_cast<uint8_t *>(out) + static_cast<ptrdiff_t>(y) * pitch;
        // The palette's top byte is ignored and alpha set to opaque: an entry 0x00FF8000 is stored
        // as 0xFFFF8000.
        if (pixel_type == kIndex8) {
            auto *argb = reinterpret_cast<uint32_t *>(dst);
            for (int32_t x = 0; x < width; x++)
                argb[x] = 0xFF000000u | (palette[row[x]] & 0xFFFFFFu);
        } else {
            // Both 16-bit formats take two bytes a pixel, so a 640 pixel row copies 1280 bytes and
            // leaves out any padding after it.
            std::memcpy(dst, row, static_cast<size_t>(width) * 2);
        }
    }
    SDL_UnlockTexture(g.frame);
    g.frames_presented++;
    EventsPump();
    WindowRender(nullptr);
    return 0;
}

// In full screen this is the size of the mode asked for, not that of the display. Either pointer
// may be null.
void ClientSize(quon_host_window *record, int32_t *pwidth, int32_t *pheight)
{
    Window *w = FromRecord(record);
    if (pwidth)
        *pwidth = w->client_width;
    if (pheight)
        *pheight = w->client_height;
}

// Full screen covers the desktop without changing the display's mode: the requested size just
// becomes the client size, and View scales the picture. The windowed size stays untouched for the
// way back.
int FullScreenSet(quon_host_window *record, int32_t on, int32_t width, int32_t height)
{
    Window *w = FromRecord(record);
    if (!w->alive || (on && (width <= 0 || height <= 0)))
        return -1;
    const int32_t old_width = w->client_width, old_height = w->client_height;
    const bool was_full = w->full_screen;
    if (on) {
        // SDL is asked only on the way in; going from 640x480 to 800x600 while already full screen
        // changes the client size alone. A refusal returns before any field of the window has
        // changed.
        if (g.sdl_window && !was_full && SDL_SetWindowFullscreen(g.sdl_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return -1;
        w->full_screen = true;
        w->client_width = width;
        w->client_height = height;
    } else {
        if (g.sdl_window && was_full) {
            SDL_SetWindowFullscreen(g.sdl_window, 0);
            // Leaving full screen does not bring the old size back by itself.
            SDL_SetWindowSize(g.sdl_window, w->windowed_width, w->windowed_height + g.menu_height);
        }
        w->full_screen = false;
        // Switching off a window that was not full screen leaves its client size alone.
        if (was_full) {
            w->client_width = w->windowed_width;
            w->client_height = w->windowed_height;
        }
    }
    // Asking again for the state already in force posts no size message.
    if (was_full == w->full_screen && old_width == w->client_width && old_height == w->client_height)
        return 0;
    Trace("fullscreen %s %dx%d", on ? "on" : "off", w->client_width, w->client_height);
    SizePost(w);
    return 0;
}

// WindowCreate puts this table on the record, which is how the holder of a handle reaches
// functions that are local to this file.
constexpr quon_host_window_ops kWindowOps = {
    .version = QUON_HOST_WINDOW_OPS_VERSION,
    .present = Present,
    .clientSize = ClientSize,
    .fullScreenSet = FullScreenSet,
};

} // namespace

// There is one Window, g.window, filled in anew by each call, so pointers from earlier calls refer
// to the same object. The SDL window is opened the first time and afterwards only retitled,
// resized and shown. Returns null before the host has begun or when SDL cannot open.
Window *WindowCreate(const char *title)
{
    if (!g.begun)
        return nullptr;
    Window *w = &g.window;
    w->record.ops = &kWindowOps;
    w->title = title ? title : "";
    w->menu = nullptr;
    w->windowed_width = g.settings.client_width;
    w->windowed_height = g.settings.client_height;
    // WindowDestroy does not clear full_screen, so a window created again in full screen keeps the
    // mode's size.
    if (!w->full_screen) {
        w->client_width = w->windowed_width;
        w->client_height = w->windowed_height;
    }
    if (!g.settings.headless) {
        if (g.sdl_window == nullptr) {
            if (!SdlWindowOpen(w))
                return nullptr;
        } else {
            SDL_SetWindowTitle(g.sdl_window, w->title.c_str());
            if (!w->full_screen)
                SDL_SetWindowSize(g.sdl_window, w->client_width, w->client_height + g.menu_height);
            SDL_ShowWindow(g.sdl_window);
        }
    }
    // Set after the SDL window is there, since Present and WindowRender do their work only for a
    // window that is alive.
    w->alive = true;
    Trace("window %dx%d%s", w->client_width, w->client_height, w->full_screen ? " full screen" : "");
    SizePost(w);
    return w;
}

// The SDL window is merely hidden; it, the renderer and the last frame last until WindowRelease. A
// second call does nothing.
void WindowDestroy(Window *w)
{
    if (w == nullptr || !w->alive)
        return;
    w->alive = false;
    w->menu = nullptr;
    if (g.sdl_window)
        SDL_HideWindow(g.sdl_window);
    Trace("window destroyed");
}

bool WindowAlive(const Window *w)
{
    return w && w->alive;
}

void WindowTitleSet(Window *w, const char *title)
{
    if (w == nullptr)
        return;
    w->title = title ? title : "";
    if (g.sdl_window)
        SDL_SetWindowTitle(g.sdl_window, w->title.c_str());
    Trace("title %s", w->title.c_str());
}

std::string WindowTitle(const Window *w)
{
    return w ? w->title : std::string();
}

// Only the pointer is kept, and WindowRender hands it to MenuBarDraw on every frame that shows the
// bar. The menu must therefore stay valid until it is replaced or the window is destroyed.
void WindowMenuSet(Window *w, Menu *menu)
{
    if (w)
        w->menu = menu;
}

Menu *WindowMenu(const Window *w)
{
    return w ? w->menu : nullptr;
}

quon_host_window *WindowHandle(Window *w)
{
    return w ? &w->record : nullptr;
}

// Unlike the getters around it, this one needs a window that is not null.
void WindowClientSize(Window *w, int32_t *pwidth, int32_t *pheight)
{
    ClientSize(&w->record, pwidth, pheight);
}

bool WindowFullScreen(const Window *w)
{
    return w && w->full_screen;
}

// Where the client picture lies inside the SDL window, in window coordinates. Without an SDL
// window it is the client size at the origin, with no bar above it.
ViewRect View()
{
    const Window &w = g.window;
    if (g.sdl_window == nullptr)
        return ViewRect{0, 0, w.client_width, w.client_height};
    int ww = 0, wh = 0;
    SDL_GetWindowSize(g.sdl_window, &ww, &wh);
    // In a window the picture fills all the space below the bar. The height stops at 0 when the
    // window is shorter than the bar.
    if (!w.full_screen)
        return ViewRect{0, g.menu_height, ww, std::max(0, wh - g.menu_height)};
    // The mode's picture scaled to the display: by whole multiples when it
    // fits, and kept in proportion.
    if (w.client_width <= 0 || w.client_height <= 0)
        return ViewRect{0, 0, ww, wh};
    // Whole division, so the scale is 0 when the mode exceeds the display in either direction. For
    // 640x480 on 1920x1080 it is min(3, 2) = 2, giving 1280x960 at (320, 60).
    int32_t scale = std::min(ww / w.client_width, wh / w.client_height);
    int32_t vw, vh;
    if (scale >= 1) {
        vw = w.client_width * scale;
        vh = w.client_height * scale;
    } else if (static_cast<int64_t>(ww) * w.client_height <= static_cast<int64_t>(wh) * w.client_width) {
        // The width is the tighter limit: 1600x900 on 1280x1024 becomes 1280x720, placed at y =
        // 152. The products are taken in 64 bits so that they cannot overflow.
        vw = ww;
        vh = static_cast<int32_t>(static_cast<int64_t>(ww) * w.client_height / w.client_width);
    } else {
        vh = wh;
        vw = static_cast<int32_t>(static_cast<int64_t>(wh) * w.client_width / w.client_height);
    }
    return ViewRect{(ww - vw) / 2, (wh - vh) / 2, vw, vh};
}

// Hands ImGui the size, time and input for one frame. All of it has to be set before
// ImGui::NewFrame reads it, and each call is matched by one to ImGuiEnd.
void ImGuiBegin()
{
    ImGuiIO &io = ImGui::GetIO();
    int ww = 0, wh = 0;
    SDL_GetWindowSize(g.sdl_window, &ww, &wh);
    io.DisplaySize = ImVec2(static_cast<float>(ww), static_cast<float>(wh));
    const uint64_t now = SDL_GetPerformanceCounter();
    // The first frame has no earlier counter and counts as 1/60 second. The lower bound keeps the
    // step above zero when two frames follow closely.
    io.DeltaTime = g.last_frame_counter
                       ? std::max(1e-4f, static_cast<float>(now - g.last_frame_counter) /
                                             static_cast<float>(SDL_GetPerformanceFrequency()))
                       : 1.0f / 60.0f;
    g.last_frame_counter = now;

    // The backend of this release polls the desktop's mouse, which synthetic
    // input never reaches: ImGui takes the mouse as the host tracked it, a
    // click that came and went since the last frame included.
    io.MousePos = g.mouse_in_window || g.captured
                      ? ImVec2(static_cast<float>(g.mouse_x), static_cast<float>(g.mouse_y))
                      : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = g.left || g.left_clicked;
    io.MouseDown[1] = g.right || g.right_clicked;
    // Cleared once read, so a short click is down for one frame and up in the next, which ImGui
    // takes as its release.
    g.left_clicked = g.right_clicked = false;
    for (int i = 0; i < 512; i++)
        io.KeysDown[i] = g.keys_down[i] || g.key_went_down[i];
    std::memset(g.key_went_down, 0, sizeof g.key_went_down);
    // From the events: synthetic ones do not reach SDL's own modifier state.
    io.KeyCtrl = g.keys_down[SDL_SCANCODE_LCTRL] || g.keys_down[SDL_SCANCODE_RCTRL];
    io.KeyShift = g.keys_down[SDL_SCANCODE_LSHIFT] || g.keys_down[SDL_SCANCODE_RSHIFT];
    io.KeyAlt = g.keys_down[SDL_SCANCODE_LALT] || g.keys_down[SDL_SCANCODE_RALT];
    g.moved_this_frame = false;
    g.holding = false;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();
}

// Draws over what the renderer already holds, so the picture has to be copied before this.
void ImGuiEnd()
{
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

// The interface is built first but drawn last, so the bar and any dialog lie on top of the
// picture.
void WindowRender(const std::function<void()> &modal)
{
    if (g.renderer == nullptr || !g.window.alive)
        return;
    ImGuiBegin();
    const Window &w = g.window;
    // In full screen the bar shows only while the pointer is at the top.
    const bool bar = w.menu && (!w.full_screen || (g.mouse_in_window && g.mouse_y < g.menu_height) ||
                                ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    // An open popup keeps the bar up as well, because the pointer has to leave the strip to reach
    // a menu's items.
    if (bar)
        MenuBarDraw(w.menu);
    // Runs between ImGui's NewFrame and Render, so it may make ImGui calls of its own.
    if (modal)
        modal();

    // Black shows wherever the picture does not reach, such as the borders in full screen.
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    if (g.frame) {
        const ViewRect v = View();
        const SDL_Rect dst{v.x, v.y, v.w, v.h};
        SDL_RenderCopy(g.renderer, g.frame, nullptr, &dst);
    }
    ImGuiEnd();
    SDL_RenderPresent(g.renderer);
    g.windows_drawn++;
}

// Takes things down in reverse order of dependence: ImGui's backend and the frame use the
// renderer, and the renderer uses the window.
void WindowRelease()
{
    if (g.imgui) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui::DestroyContext();
        g.imgui = false;
    }
    if (g.frame)
        SDL_DestroyTexture(g.frame);
    if (g.renderer)
        SDL_DestroyRenderer(g.renderer);
    if (g.sdl_window)
        SDL_DestroyWindow(g.sdl_window);
    // With the pointers null a second call does nothing, and WindowCreate can open everything
    // again.
    g.frame = nullptr;
    g.renderer = nullptr;
    g.sdl_window = nullptr;
}

} // namespace quon::host
