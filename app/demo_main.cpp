// The framework's entry, message loop and window procedure, the menu
// commands, engine and game start and stop, the mouse, the frame rate in
// the title, diagnostics in message boxes, and the open-file dialog.
#include <cstdio>
#include <cstring>

#include "game.h"
#include "shell_private.h"

// Runs the game: DemoMain resets the state, starts the engine and loops, taking at most one
// message and drawing one frame a pass. DemoWindowProc turns messages into mouse, key and buffer
// changes and hands menu choices to DemoCommand. DemoStart and DemoStop bracket the engine and the
// game; a toggle of the screen mode or of MMX stops both and starts them again, so the pixelmaps
// in demo must not be kept across one. The functions share demo, framework and run, and the
// engine's diagnostics come back through kDiagHandler as message boxes.
demo_state demo;

namespace quon::shell {

Framework framework;
// DemoMain resets demo and framework but not this, so headless can be set before it runs and the
// frame counts read after it returns.
RunSettings run;

namespace {

// Null when no hooks are set. Only the pointer is kept, so the table belongs to whoever set it.
const FrameHooks *g_hooks;

void Warning(const char *text)
{
    DemoWarningBox(text);
}

void Failure(const char *text)
{
    DemoFailureBox(text);
}

// The two differ in what follows the box: a warning lets the run go on, a failure is counted and
// posts a quit.
constexpr vx_diaghandler kDiagHandler = {
    .identifier = "Windows Vexa Error Handler",
    .warning = Warning,
    .failure = Failure,
};

// Acts only on a 15 or 16 bit back buffer: there a material with an 8 bit indexed colour map gets
// the light flag, and materials with another map or none stay as they are. It reads
// demo.back_buffer, so it has to run after GameInit.
vx_uint32 MaterialsLightIndexed(vx_material *material, void *)
{
    const vx_uint8 type = demo.back_buffer ? demo.back_buffer->type : 0;
    if (type != VX_PMT_RGB_555 && type != VX_PMT_RGB_565)
        return 0;
    if (material->colour_map && material->colour_map->type == VX_PMT_INDEX_8) {
        material->flags |= VX_MATF_LIGHT;
        // Each callback here that changes a material's members directly calls VxMaterialUpdate
        // afterwards; keep the two together.
        VxMaterialUpdate(material, VX_MATU_ALL);
    }
    return 0;
}

vx_uint32 MaterialsFlagToggle(vx_material *material, void *flag)
{
    // Exclusive or, so a second call restores the first state. Each material flips for itself: if
    // some have the flag and some do not, they trade places. The flag travels in the pointer's
    // value, which points at nothing.
    material->flags ^= static_cast<vx_uint32>(reinterpret_cast<uintptr_t>(flag));
    VxMaterialUpdate(material, VX_MATU_ALL);
    return 0;
}

// Texturing off parks each colour map in the material's user member.
vx_uint32 MaterialsTextureSwap(vx_material *material, void *on)
{
    // Switching on must follow switching off: it takes back whatever user holds, and a null there
    // would leave the material without its map. DemoCommand flips its own switch before each call,
    // so the two alternate.
    if (on) {
        material->colour_map = static_cast<vx_pixelmap *>(material->user);
        material->user = nullptr;
    } else {
        // A value in user when switching off is not a map parked here, and storing over it would
        // lose it. The material is left as it was.
        if (material->user) {
            VxFailure("Cannot perform operation, app uses material 'user' field");
            return 1;
        }
        material->user = material->colour_map;
        material->colour_map = nullptr;
    }
    VxMaterialUpdate(material, VX_MATU_ALL);
    return 0;
}

// Enumerates the actor with itself as the callback, so the style is carried down the tree. Like
// the flag above, the style is a number inside the pointer.
vx_uint32 RenderStyleSet(vx_actor *actor, void *style)
{
    actor->render_style = static_cast<vx_uint8>(reinterpret_cast<uintptr_t>(style));
    VxActorEnum(actor, RenderStyleSet, style);
    return 0;
}

void RenderStyleCommand(uint32_t command, vx_uint8 style)
{
    // With no world nothing changes, the menu checks included.
    if (demo.world == nullptr)
        return;
    VxActorEnum(demo.world, RenderStyleSet, reinterpret_cast<void *>(static_cast<uintptr_t>(style)));
    // Exactly one of the three ends up checked, the one just chosen.
    for (uint32_t c : {CMD_SOLID, CMD_WIREFRAME, CMD_POINTS})
        host::MenuCheck(DemoMenuBar(), c, c == command);
}

// argv points into a static buffer rather than at the caller's string, because DemoStart passes
// the same words to GameInit again at each restart. The next call overwrites them.
void CommandLineSplit(const char *command_line)
{
    static char words[1024];
    framework.argc = 0;
    // The words start at index 1, as after a program name. This is a literal behind a const_cast
    // and must not be written to.
    framework.argv[framework.argc++] = const_cast<char *>("DUMMY.EXE");
    // strtok_r puts nulls into the text it splits, hence the copy. It is cut at 1023 characters,
    // and a null command line gives no words. Quotes mean nothing: each space separates.
    std::snprintf(words, sizeof words, "%s", command_line ? command_line : "");
    char *save = nullptr;
    // Entry 0, at most ten words, and the closing null.
    for (char *w = strtok_r(words, " ", &save); w && framework.argc < 11; w = strtok_r(nullptr, " ", &save))
        framework.argv[framework.argc++] = w;
    // argc is at most 11 here, so argv needs room for twelve entries. Of twelve words the first
    // ten are kept.
    framework.argv[framework.argc] = nullptr;
}

} // namespace

void DemoFrameHooksSet(const FrameHooks *hooks)
{
    g_hooks = hooks;
}

int DemoMain(const char *command_line)
{
    demo = demo_state{};
    demo.stretch_width = 100;
    demo.stretch_height = 100;
    demo.full_screen = 1;
    demo.directdraw_name_index = -1;
    // Must come before CommandLineSplit, whose words are stored in framework and would be wiped.
    framework = Framework{};
    CommandLineSplit(command_line);

    if (DemoStart() != VXE_OK)
        return 0;
    // Counts passes, not drawn frames: the number goes up even while the engine is stopped, so
    // scripts and the trace keep moving.
    for (int64_t frame = 1;; frame++) {
        // Set ahead of the hook, so that what the hook traces carries this frame's number.
        host::TraceFrameSet(frame);
        // Runs before the queue is looked at, so a message it posts can be handled in this same
        // pass.
        if (g_hooks && g_hooks->before && !g_hooks->before(frame))
            break;
        host::Message message;
        // An if, not a while: one message at most, then a frame. MessageGet returns false for a
        // quit, whose wparam becomes the return value.
        if (host::MessagePeek(&message)) {
            if (!host::MessageGet(&message))
                return static_cast<int>(message.wparam);
            DemoWindowProc(message);
        }
        // Not while the engine is stopped (after Exit or Close, or a start
        // that failed): the game's buffers are gone until the loop ends.
        if (framework.application_started) {
            // Read before the frame is drawn; if the count is the same afterwards, that frame
            // reached no window and the comparison adds 1.
            const int64_t presented = host::FramesPresented();
            if (GameFrame() != VXE_OK)
                break;
            run.frames_drawn++;
            run.frames_not_shown += host::FramesPresented() == presented;
            DemoFrameRate();
        }
        if (g_hooks && g_hooks->after)
            g_hooks->after(frame);
    }
    // Reached only by a break: the hook ended the run or GameFrame failed.
    host::QuitPost(0);
    return 0;
}

void DemoWindowProc(const host::Message &m)
{
    using host::MessageType;
    switch (m.type) {
    case MessageType::kSize: {
        // The width is in the low 16 bits and the height above them: 0x01E00280 is 640 by 480.
        // Stored even when zero, since the mouse functions test for that before they divide.
        framework.client_width = static_cast<int32_t>(m.lparam & 0xFFFF);
        framework.client_height = static_cast<int32_t>(m.lparam >> 16);
        // Both halves: a screen cannot be made 0 pixels high or wide.
        if (framework.client_width && framework.client_height && demo.started && !demo.full_screen &&
            demo.screen) {
            VxPixelmapResize(demo.screen, framework.client_width, framework.client_height);
            // Stretched buffers keep the size chosen in the menu; the others follow the window.
            if (!demo.stretch) {
                if (demo.back_buffer)
                    VxPixelmapResize(demo.back_buffer, framework.client_width, framework.client_height);
                if (demo.depth_buffer)
                    VxPixelmapResize(demo.depth_buffer, framework.client_width, framework.client_height);
            }
            GameBuffersRefresh();
        }
        break;
    }
    case MessageType::kClose:
        // Before the window goes, because DemoStop still takes the menu off it. The loop may run
        // on until the quit is read; application_started is false by then, so it draws nothing.
        DemoStop();
        host::WindowDestroy(demo.window);
        host::QuitPost(0);
        break;
    case MessageType::kKeyUp:
        KeyEvent(static_cast<vx_uint32>(m.wparam), 0);
        break;
    case MessageType::kSysKeyDown:
        // System keys are the game's too, so they have no effect of their
        // own (ALT-F4 does not close); only ALT-ENTER is the framework's.
        if (m.wparam == host::vk::kReturn)
            DemoToggleFullScreen();
        else
            KeyEvent(static_cast<vx_uint32>(m.wparam), 1);
        break;
    case MessageType::kKeyDown:
        KeyEvent(static_cast<vx_uint32>(m.wparam), 1);
        break;
    case MessageType::kCommand:
        DemoCommand(static_cast<uint32_t>(m.wparam & 0xFFFF));
        break;
    case MessageType::kMouseMove:
        // The halves are stored unsigned, so a position of -1 reads as 65535. DemoMouseRead and
        // DemoPointerRead pass over anything above 4096 for that reason.
        demo.mouse_x = m.lparam & 0xFFFF;
        demo.mouse_y = m.lparam >> 16;
        break;
    case MessageType::kLButtonDown:
        framework.left = true;
        host::MouseCapture(demo.window);
        break;
    case MessageType::kLButtonUp:
        framework.left = false;
        // The capture lasts until both buttons are up: with left and right held, letting go of
        // left keeps it for right.
        if (!framework.right)
            host::MouseRelease();
        break;
    case MessageType::kRButtonDown:
        framework.right = true;
        host::MouseCapture(demo.window);
        break;
    case MessageType::kRButtonUp:
        framework.right = false;
        if (!framework.left)
            host::MouseRelease();
        break;
    case MessageType::kPaletteChanged:
        // wparam names the window that changed the palette. Answering our own change would cause
        // another one, without end; after a change by another window ours is set again.
        if (m.wparam == reinterpret_cast<uintptr_t>(demo.window))
            break;
        [[fallthrough]];
    case MessageType::kQueryNewPalette:
        if (demo.screen && demo.palette)
            VxPixelmapPaletteSet(demo.screen, demo.palette);
        break;
    default:
        break; // the rest is the system's, and it does nothing with them
    }
}

vx_error DemoCommand(uint32_t command)
{
    // The modes are a range of numbers rather than single constants, so they are taken out first.
    // Only they return a result of their own; the other commands return VXE_OK whatever happens,
    // unknown ones included.
    if (command >= DEMO_CMD_BASE && command <= DEMO_CMD_LAST)
        return DemoModeSelect(command);
    switch (command) {
    case CMD_EXIT:
        DemoStop();
        host::WindowDestroy(demo.window);
        host::QuitPost(0);
        break;
    case CMD_NORMAL:
        // Back to unstretched: the buffers take the size of the screen again.
        demo.stretch = 0;
        if (demo.screen)
            DemoBuffersResize(demo.screen->width, demo.screen->height);
        break;
    case CMD_STRETCH_100:
    case CMD_STRETCH_200:
    case CMD_STRETCH_300: {
        // Needs the three commands to be numbered in a row: CMD_STRETCH_200 gives 100 * (1 + 1),
        // so buffers of 200 by 200 pixels.
        const vx_uint32 size = 100 * (command - CMD_STRETCH_100 + 1);
        demo.stretch = 1;
        DemoBuffersResize(size, size);
        break;
    }
    case CMD_BILINEAR:
        VxMaterialEnum(nullptr, MaterialsFlagToggle, reinterpret_cast<void *>(uintptr_t{VX_MATF_MAP_INTERPOLATION}));
        break;
    case CMD_TWO_SIDED:
        VxMaterialEnum(nullptr, MaterialsFlagToggle, reinterpret_cast<void *>(uintptr_t{VX_MATF_TWO_SIDED}));
        break;
    case CMD_TEXTURE_MAPPING:
        // Flipped first, because the callback wants the new state; off reaches it as a null
        // pointer.
        framework.texture_mapping = !framework.texture_mapping;
        VxMaterialEnum(nullptr, MaterialsTextureSwap,
                       reinterpret_cast<void *>(uintptr_t{framework.texture_mapping}));
        break;
    case CMD_SOLID:
        RenderStyleCommand(command, VX_RSTYLE_FACES);
        break;
    case CMD_WIREFRAME:
        RenderStyleCommand(command, VX_RSTYLE_EDGES);
        break;
    case CMD_POINTS:
        RenderStyleCommand(command, VX_RSTYLE_POINTS);
        break;
    case CMD_ABOUT:
        host::MessageBox(demo.window, "Press ALT-ENTER to toggle windowed/full screen", "Vexa Demo Framework");
        break;
    case CMD_MMX:
        // Two flags change together: mmx_switch is what the menu shows, demo.mmx is what DemoStart
        // reads to choose the drivers. Only a restart brings the choice into effect.
        framework.mmx_switch = !framework.mmx_switch;
        host::MenuCheck(DemoMenuBar(), CMD_MMX, framework.mmx_switch);
        demo.mmx = !demo.mmx;
        DemoRestart();
        break;
    case CMD_OPEN:
        LevelOpen();
        break;
    default:
        break;
    }
    return VXE_OK;
}

vx_error DemoStart()
{
    if (vx_error e = VxV1dbBegin())
        return e;
    // Set as soon as the engine runs, so that after a failed GameInit DemoStop still ends the
    // engine but does not call GameEnd.
    framework.engine_begun = true;
    // Without a display, the memory device is the only one.
    if (run.headless)
        VxSystemConfigSetString(VXT_VEXA_DEVICES_STR, "MEMORY");
    VxSystemConfigSetString(VXT_VEXA_DRIVERS_STR, demo.mmx ? "mmx_prmf" : "");
    // Set before GameInit, so that problems during the game's own start are shown too.
    VxDiagHandlerSet(&kDiagHandler);
    KeyMapInit();
    if (GameInit(framework.argc, framework.argv) != VXE_OK) {
        VxWarning("Could not initialize application");
        return VXE_FAIL;
    }
    // This flag lets DemoMain draw and DemoStop call GameEnd, so it must stay false until GameInit
    // has succeeded.
    framework.application_started = true;
    VxMaterialEnum(nullptr, MaterialsLightIndexed, nullptr);
    return VXE_OK;
}

// May be called again when already stopped: the two flags see to it that the game and the engine
// are each ended once per start. demo.window stays set, since callers destroy the window
// afterwards. The result is GameEnd's.
vx_error DemoStop()
{
    host::WindowMenuSet(demo.window, nullptr);
    vx_error e = VXE_OK;
    // The game ends first, while the engine and its buffers still exist.
    if (framework.application_started)
        e = GameEnd();
    framework.application_started = false;
    if (framework.engine_begun) {
        VxV1dbEnd();
        VxEnd();
    }
    framework.engine_begun = false;
    // What the engine owned is gone with it.
    demo.screen = nullptr;
    demo.back_buffer = nullptr;
    demo.depth_buffer = nullptr;
    demo.palette = nullptr;
    return e;
}

// The settings in demo and the words in framework survive, so the game starts again with the same
// arguments and whatever was changed in between.
vx_error DemoRestart()
{
    DemoStop();
    return DemoStart();
}

vx_error DemoToggleFullScreen()
{
    // Changed before the restart, so that the game's start sees the new mode. It stays changed if
    // the start fails.
    demo.full_screen = !demo.full_screen;
    DemoStop();
    if (vx_error e = DemoStart()) {
        VxFailure("Could not start device !");
        return e;
    }
    DemoMenuChecksUpdate();
    return VXE_OK;
}

void DemoFrameRate()
{
    framework.frames++;
    if (framework.frequency_unread) {
        framework.frequency = static_cast<uint32_t>(host::CounterFrequency());
        framework.frequency_unread = false;
    } else {
        const uint32_t now = static_cast<uint32_t>(host::Counter());
        // Unsigned 32-bit subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ticks. At 1000000 ticks a second, 20000 elapsed ticks add a rate of 50.
        const uint32_t elapsed = now - framework.previous_counter;
        if (elapsed != 0) // two readings in one tick would divide by zero
            framework.rate_sum += static_cast<float>(framework.frequency) / static_cast<float>(elapsed);
        framework.previous_counter = now;
    }
    // The title changes at every 51st call. The figure is the mean of the single rates, not frames
    // over total time: one frame at 100 and one at 50 give 75.
    if (framework.frames <= 50)
        return;
    const float rate = framework.rate_sum / static_cast<float>(framework.frames);
    framework.rate_sum = 0;
    framework.frames = 0;
    const char *device = DemoDeviceIdentifier(demo.device_index);
    // Shown in a window, and in full screen only for 3DFX_WIN or for DIRECT3D under a name other
    // than "display"; VxStrICmp gives 0 for equal names, so the last test is true when they
    // differ.
    if (!demo.full_screen || VxStrICmp(device, "3DFX_WIN") == 0 ||
        (VxStrICmp(device, "DIRECT3D") == 0 && VxStrICmp(DemoDirectDrawName(demo.directdraw_name_index), "display"))) {
        char title[256];
        std::snprintf(title, sizeof title, "%s       Frame rate : %0.2f", demo.title ? demo.title : "", rate);
        host::WindowTitleSet(demo.window, title);
    }
}

// The quit takes effect only when DemoMain next reads the queue, so the code that reported the
// failure carries on after the box and must cope with that.
void DemoFailureBox(const char *text)
{
    framework.failures++;
    host::MessageBox(demo.window, text, demo.title);
    host::QuitPost(0);
}

void DemoWarningBox(const char *text)
{
    host::MessageBox(demo.window, text, demo.title);
}

} // namespace quon::shell

using namespace quon::shell;

// Any of the three may be null if the caller does not want it. The buffers are good only until the
// next DemoStop.
vx_error DemoBuffersGet(vx_pixelmap **pscreen, vx_pixelmap **pback, vx_pixelmap **pdepth)
{
    if (pscreen)
        *pscreen = demo.screen;
    if (pback)
        *pback = demo.back_buffer;
    if (pdepth)
        *pdepth = demo.depth_buffer;
    return VXE_OK;
}

vx_error DemoBuffersResize(vx_uint32 width, vx_uint32 height)
{
    // Sizes are cut to 16 bits: 65636 becomes 100. The screen itself is not resized here, and the
    // game is told even if neither buffer exists.
    const vx_int32 w = static_cast<vx_uint16>(width), h = static_cast<vx_uint16>(height);
    if (demo.back_buffer)
        VxPixelmapResize(demo.back_buffer, w, h);
    if (demo.depth_buffer)
        VxPixelmapResize(demo.depth_buffer, w, h);
    return GameBuffersRefresh();
}

// Scales the client area to 640 by 480 and moves the origin to the middle: in a client 320 wide, x
// = 160 gives 160 * 640 / 320 - 320 = 0. Until the first size message the client size is 0 and the
// division is skipped.
vx_error DemoMouseRead(vx_int32 *px, vx_int32 *py, vx_uint32 *pbuttons)
{
    *pbuttons = (framework.left ? 1 : 0) + (framework.right ? 2 : 0);
    // Only the first read writes zeros. Later, when the position cannot be used, *px and *py are
    // left alone, so the caller must pass variables that still hold its last position.
    if (framework.first_mouse_read) {
        *px = 0;
        *py = 0;
        framework.first_mouse_read = false;
    }
    // A captured mouse left or above the window reads as large unsigned
    // numbers: the last position inside stays.
    if (demo.mouse_y <= 4096 && demo.mouse_x <= 4096 && framework.client_width && framework.client_height) {
        *px = static_cast<vx_int32>(demo.mouse_x * 640 / static_cast<vx_uint32>(framework.client_width)) - 320;
        *py = static_cast<vx_int32>(demo.mouse_y * 480 / static_cast<vx_uint32>(framework.client_height)) - 240;
    }
    return VXE_OK;
}

// With a back buffer 320 wide in a client 640 wide, x = 320 gives 320 * 320 / 640 = 160, less
// origin_x. The limits must stay those of DemoMouseRead, so that both hold still together.
vx_error DemoPointerRead(vx_int32 *px, vx_int32 *py)
{
    // A flag of its own, since the caller's variables here need not be those given to
    // DemoMouseRead.
    if (framework.first_pointer_read) {
        *px = 0;
        *py = 0;
        framework.first_pointer_read = false;
    }
    // The back buffer fills the client area, stretched or not.
    const vx_pixelmap *back = demo.back_buffer;
    if (back && demo.mouse_y <= 4096 && demo.mouse_x <= 4096 && framework.client_width && framework.client_height) {
        *px = static_cast<vx_int32>(demo.mouse_x * back->width / static_cast<vx_uint32>(framework.client_width)) -
              back->origin_x;
        *py = static_cast<vx_int32>(demo.mouse_y * back->height / static_cast<vx_uint32>(framework.client_height)) -
              back->origin_y;
    }
    return VXE_OK;
}

char *DemoFileOpenDialog(const char *title, vx_bool must_exist)
{
    static char title_buffer[260];
    static char file[260];
    // String resources 8212 to 8215, and the scenes of other tools.
    static const quon::host::FileFilter kFilters[] = {
        {"3DStudio Files (*.3DS)", "*.3DS"},
        {"All scenes (*.3DS;*.gltf;*.glb;*.obj)", "*.3DS;*.gltf;*.glb;*.obj"},
        {"All Files (*.*)", "*.*"},
    };
    std::snprintf(title_buffer, sizeof title_buffer, "%s", title ? title : "");
    // The buffer first carries the starting path into the dialog and later the chosen one out of
    // it; being static, it stays valid after the return.
    std::snprintf(file, sizeof file, "%s", "c:\\quon\\workdir");
    std::optional<std::string> chosen =
        quon::host::FileOpenDialog(demo.window, title_buffer, kFilters, 3, 1, file, "3DS", must_exist != 0);
    // A name longer than the buffer is a failed dialog, as it would be there.
    if (!chosen || chosen->size() >= sizeof file)
        return nullptr;
    // The length was checked to be at most 259, so the copy with its closing null fits.
    std::memcpy(file, chosen->c_str(), chosen->size() + 1);
    return file;
}
