// The framework's own routines and state, shared by its files.
#ifndef QUON_APP_SHELL_PRIVATE_H
#define QUON_APP_SHELL_PRIVATE_H

#include <cstdint>

#include "quon/host.h"

#include "demo.h"

namespace quon::shell {

// Menu commands of the menu bar.
enum : uint32_t {
    DEMO_CMD_BASE = 700, // Device menu entries, up to 899
    DEMO_CMD_LAST = 899,
    CMD_EXIT = 40001,
    CMD_NORMAL = 40002,
    CMD_STRETCH_100 = 40003,
    CMD_STRETCH_200 = 40004,
    CMD_STRETCH_300 = 40005,
    CMD_BILINEAR = 40006,
    CMD_TEXTURE_MAPPING = 40007,
    CMD_SOLID = 40008,
    CMD_WIREFRAME = 40009,
    CMD_POINTS = 40010,
    CMD_TWO_SIDED = 40011,
    CMD_ABOUT = 40012,
    CMD_MMX = 40013,
    CMD_OPEN = 57601,
};

// What the window procedure and the mouse read keep between messages.
struct Framework {
    int32_t client_width = 0, client_height = 0;
    bool left = false, right = false;
    int argc = 0;
    char *argv[12] = {};
    bool first_mouse_read = true;
    bool first_pointer_read = true;
    // The frame rate.
    float rate_sum = 0;
    uint32_t frames = 0;
    uint32_t previous_counter = 0;
    uint32_t frequency = 0;
    bool frequency_unread = true;
    // The engine is up, and the application's start went through: the game's
    // frame runs only then.
    bool engine_begun = false;
    bool application_started = false;
    int failures = 0; // failure boxes shown: the run did not go as asked
    bool texture_mapping = true;
    bool mmx_switch = false;
};

extern Framework framework;

// Options of the run that are not the game's.
struct RunSettings {
    bool headless = false;
    int64_t frames_drawn = 0;       // frames the game drew
    int64_t frames_not_shown = 0;   // of them, frames that reached no window
};
extern RunSettings run;

// What a run adds around each frame of the loop (frames count from 1):
// before, false ends the loop; after, the frame has been drawn.
struct FrameHooks {
    bool (*before)(int64_t frame);
    void (*after)(int64_t frame);
};
void DemoFrameHooksSet(const FrameHooks *hooks);

int DemoMain(const char *command_line);
void DemoWindowProc(const host::Message &message);
vx_error DemoCommand(uint32_t command);
vx_error DemoStart();
vx_error DemoStop();
vx_error DemoRestart();
vx_error DemoToggleFullScreen();
void DemoFrameRate();
void DemoFailureBox(const char *text);
void DemoWarningBox(const char *text);

// Device selection.
host::Menu *DemoMenuLoad();
vx_error DemoDevicesLoad();
void DemoDeviceListFilter();
vx_error DemoDeviceDependenciesCheck(const char *name);
vx_int8 DemoModeIdentifierParse(const char *identifier, vx_uint32 *pmethod, char *render, size_t render_size);
bool DemoModeAccepted(const vx_output_facility_info *info);
void DemoModeDefaultOffer(vx_uint32 width, vx_uint32 height, vx_uint8 bits, vx_uint16 command);
vx_error DemoModeSelect(uint32_t command);
void DemoMenuChecksUpdate();
vx_error DemoDeviceStart();
host::Menu *DemoMenuBar();
// The identifier of the device in the given slot ("" when empty).
const char *DemoDeviceIdentifier(vx_uint8 index);
// The DirectDraw name of the given index ("" for none).
const char *DemoDirectDrawName(vx_int8 index);

} // namespace quon::shell

#endif
