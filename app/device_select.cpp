// Device selection: the configured devices whose driver files are present,
// their modes in the Device menu, the choice of a mode, and the start of
// the chosen device with its palette, back buffer and depth buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "shell_private.h"

namespace quon::shell {

namespace {

// Devices past this limit are passed over by DemoDeviceEnumCallback, and DemoDeviceIdentifier
// answers "" for an index at or above it.
constexpr int kMaxDevices = 10;
constexpr int kMaxNames = 5;
constexpr char kDependencyFile[] = "VXDRVDEP.TXT";

// One selectable item of the Device menu. The command is the key: DemoModeSelect gets it from the
// menu, finds the node and copies the other fields into demo.
struct demo_mode {
    vx_uint16 command;
    vx_uint16 width;
    vx_uint16 height;
    vx_uint8 bits_per_pixel;
    vx_uint32 windowed;
    vx_uint32 render_method;
    // Index into g_names and g_descriptions, signed because -1 marks a mode whose identifier gave
    // no usable name.
    vx_int8 name_index;
    vx_uint8 device_index;
    demo_mode *next;
};

// A row number is at once the position of the device's popup in the Device menu and the
// device_index of its modes. A row holds 19 characters and the terminator; CopyText cuts longer
// identifiers.
char g_devices[kMaxDevices][20];
int g_device_count;

// Distinct names in the order they were first met. Modes store indices into this table, so entries
// must not be moved or removed.
char *g_names[kMaxNames];
char *g_descriptions[kMaxNames];
int g_name_count;

demo_mode *g_modes;
// Points at the link to fill next: g_modes itself while the list is empty, then the last node's
// next. Appending so needs no walk and no special case for the first node.
demo_mode **g_modes_tail = &g_modes;

// The popup pointers and previous values are cursors that the enumeration callbacks move while the
// menu is built. The command fields outlive that and tell which items carry the check marks.
struct MenuState {
    host::Menu *bar = nullptr;
    host::Menu *device = nullptr;         // the Device popup
    host::Menu *device_popup = nullptr;   // of the device being enumerated
    host::Menu *name_popup = nullptr;
    host::Menu *current = nullptr;        // receives mode items
    // Each is made when the first mode of its depth arrives. They belong under the current parent
    // popup, so they are reset when a new device or render method begins.
    host::Menu *depth_popups[4] = {};     // 8, 15, 16, 24 bits per pixel
    vx_int8 previous_name = -1;
    vx_uint32 previous_method = 0;
    vx_uint16 next_command = DEMO_CMD_BASE;
    // Stays 0 until the configured device reports a windowed mode or one is selected; DemoMenuLoad
    // relies on that to choose the item to check.
    vx_uint16 windowed_command = 0;
    vx_uint16 fullscreen_command = 0;
    vx_uint16 last_selected = 0;
    bool first_selection = true;
    bool loaded = false; // the first window of the run has been opened
} g_menu;

// The best full-screen mode found so far for the configured device. A width of 0 means that there
// is none yet.
struct Offer {
    vx_uint32 width = 0, height = 0;
    vx_uint8 bits = 0;
    vx_uint16 command = 0;
} g_offer;

// Menu resource 101.
struct MenuItemTemplate {
    uint32_t command;
    const char *text; // "-": a separator; null ends the popup
    bool greyed;
};
// Items not listed in the table are zero-initialised, so their null text ends the popup. A popup
// with all ten items filled is ended by the array bound instead.
struct PopupTemplate {
    const char *text;
    MenuItemTemplate items[10];
};
constexpr PopupTemplate kMenu101[] = {
    {"&File", {{CMD_OPEN, "&Open", false}, {CMD_EXIT, "E&xit", false}}},
    {"&View",
     {{CMD_NORMAL, "&Normal", false},
      {0, "-", false},
      {CMD_STRETCH_100, "&Stretch 100x100", false},
      {CMD_STRETCH_200, "&Stretch 200x200", false},
      {CMD_STRETCH_300, "&Stretch 300x300", false}}},
    {"&Options",
     {{CMD_BILINEAR, "Bilinear", false},
      {CMD_TWO_SIDED, "Two Sided", false},
      {CMD_TEXTURE_MAPPING, "Texture mapping", false},
      {CMD_MMX, "MMX", true},
      {0, "-", false},
      {CMD_SOLID, "Solid", false},
      {CMD_WIREFRAME, "Wireframe", false},
      {CMD_POINTS, "Points", false}}},
    {"&Help", {{CMD_ABOUT, "&About", false}}},
};

host::Menu *MenuResourceLoad()
{
    host::Menu *bar = host::MenuCreate();
    for (const PopupTemplate &p : kMenu101) {
        host::Menu *popup = host::MenuCreate();
        for (const MenuItemTemplate &item : p.items) {
            if (item.text == nullptr)
                break;
            if (std::strcmp(item.text, "-") == 0) {
                host::MenuAppendSeparator(popup);
                continue;
            }
            host::MenuAppendItem(popup, item.command, item.text);
            if (item.greyed)
                host::MenuEnable(popup, item.command, false);
        }
        host::MenuAppendPopup(bar, popup, p.text);
    }
    return bar;
}

// Null is taken as empty text, and text that is too long is cut with its terminator kept.
void CopyText(char *out, size_t size, const char *text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// Where the host loader looks for drivers: drivers/ beside the program,
// then the engine's search path.
bool DriverFileExists(const char *name)
{
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        // Cuts the program's own name off: "/opt/demo/run" becomes "/opt/demo", to which
        // "/drivers/" and the driver name are added.
        if (char *slash = std::strrchr(exe, '/')) {
            *slash = '\0';
            char path[PATH_MAX + 300];
            std::snprintf(path, sizeof path, "%s/drivers/%s", exe, name);
            struct stat st;
            // A directory with the driver's name does not count as the driver.
            if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
                return true;
        }
    }
    // Opening the file is the test itself, so it is closed at once. This is reached as well when
    // the program's path could not be read.
    if (vx_file *f = VxFileOpenRead(name, 0, nullptr, nullptr)) {
        VxFileClose(f);
        return true;
    }
    return false;
}

// Clears the pointers without destroying anything: the popups already hang in the menu, and the
// next mode of each depth gets a new one under the new parent.
void DepthPopupsForget()
{
    for (host::Menu *&p : g_menu.depth_popups)
        p = nullptr;
}

// Gives the index into depth_popups, or -1 for a depth without a popup, such as 32.
// DemoModeAccepted then narrows the choice further, so the callback goes on with slots 1 and 2
// alone.
int DepthSlot(vx_int32 bits)
{
    switch (bits) {
    case 8:
        return 0;
    case 15:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    default:
        return -1;
    }
}

void DemoModeAdd(vx_uint16 command, vx_int8 name_index, vx_uint8 device_index, vx_uint32 method, vx_int32 width,
                 vx_int32 height, vx_int32 bits, bool windowed)
{
    // Without memory the mode is missing from the list, and DemoModeSelect answers VXE_FAIL for
    // its command.
    auto *m = static_cast<demo_mode *>(VxMemAllocate(sizeof(demo_mode), VX_RES_APPLICATION));
    if (m == nullptr)
        return;
    m->command = command;
    m->width = static_cast<vx_uint16>(width);
    m->height = static_cast<vx_uint16>(height);
    m->bits_per_pixel = static_cast<vx_uint8>(bits);
    m->windowed = windowed;
    m->render_method = method;
    m->name_index = name_index;
    m->device_index = device_index;
    m->next = nullptr;
    *g_modes_tail = m;
    g_modes_tail = &m->next;
}

// Command numbers rise by one for each mode, so at most one node matches. Null means that the
// command belongs to no mode.
demo_mode *DemoModeFind(uint32_t command)
{
    for (demo_mode *m = g_modes; m; m = m->next)
        if (m->command == command)
            return m;
    return nullptr;
}

// Receives one mode of the device being enumerated. A full-screen mode with a name and render
// method lands at device, description, render method, depth, size, as in "RGB Emulation", "16 bits
// per pixel", "640x480". The mode record and the menu item must get the same command number, so
// next_command rises after both are made.
vx_int32 DemoModeEnumCallback(const char *identifier, vx_output_facility_info *info, void *)
{
    vx_uint32 method = 0;
    char render[64] = "";
    const vx_int8 name_index = DemoModeIdentifierParse(identifier ? identifier : "", &method, render, sizeof render);
    if (name_index >= 0) {
        // Only the last name is remembered, so modes with the same name share a popup when they
        // arrive one after another.
        if (name_index != g_menu.previous_name) {
            g_menu.name_popup = host::MenuCreate();
            host::MenuAppendPopup(g_menu.device_popup, g_menu.name_popup,
                                  g_descriptions[name_index] ? g_descriptions[name_index] : "");
            g_menu.previous_name = name_index;
        }
        // The depth popups made so far hang under the previous method; forgetting them makes the
        // next mode open its depth popup under this one.
        if (method != g_menu.previous_method) {
            host::Menu *popup = host::MenuCreate();
            host::MenuAppendPopup(g_menu.name_popup, popup, render);
            g_menu.current = popup;
            g_menu.previous_method = method;
            DepthPopupsForget();
        }
    } else {
        g_menu.current = g_menu.device_popup;
    }
    // Modes are numbered by the device's place in the device table.
    const bool state_device = g_device_count == demo.device_index;
    char label[64];
    // A windowed mode is one item without a depth popup, and it skips the size and depth tests
    // that full-screen modes must pass.
    if (!info->fullscreen) {
        DemoModeAdd(g_menu.next_command, name_index, static_cast<vx_uint8>(g_device_count), method, info->width,
                    info->height, info->pixel_bits, true);
        std::snprintf(label, sizeof label, "Windowed ( %d bpp )", info->pixel_bits);
        host::MenuAppendItem(g_menu.current, g_menu.next_command, label);
        // A windowed mode on the configured device turns the start into a windowed one. If it
        // reports several, the last one is kept.
        if (state_device) {
            g_menu.windowed_command = g_menu.next_command;
            demo.windowed_bits_per_pixel = static_cast<vx_uint8>(info->pixel_bits);
            demo.full_screen = 0;
        }
        g_menu.next_command++;
        return 0;
    }
    // Modes refused here return before a command number is used, so the numbers in the menu stay
    // consecutive.
    const int slot = DepthSlot(info->pixel_bits);
    if (slot < 0 || !DemoModeAccepted(info))
        return 0;
    DemoModeAdd(g_menu.next_command, name_index, static_cast<vx_uint8>(g_device_count), method, info->width,
                info->height, info->pixel_bits, false);
    // Made only once a mode has been accepted, so no empty depth popup appears.
    if (g_menu.depth_popups[slot] == nullptr) {
        g_menu.depth_popups[slot] = host::MenuCreate();
        std::snprintf(label, sizeof label, "%d bits per pixel", info->pixel_bits);
        host::MenuAppendPopup(g_menu.current, g_menu.depth_popups[slot], label);
    }
    if (state_device)
        DemoModeDefaultOffer(static_cast<vx_uint32>(info->width), static_cast<vx_uint32>(info->height),
                             static_cast<vx_uint8>(info->pixel_bits), g_menu.next_command);
    std::snprintf(label, sizeof label, "%dx%d", info->width, info->height);
    host::MenuAppendItem(g_menu.depth_popups[slot], g_menu.next_command, label);
    g_menu.next_command++;
    return 0;
}

vx_int32 DemoDeviceEnumCallback(const char *identifier, vx_uint32, const char *, const char *title, const char *,
                                const char *, void *)
{
    if (g_device_count >= kMaxDevices)
        return 0;
    // The row is filled first because the mode query below is given the stored copy.
    CopyText(g_devices[g_device_count], sizeof g_devices[0], identifier);
    g_menu.device_popup = host::MenuCreate();
    g_menu.current = g_menu.device_popup;
    DepthPopupsForget();
    VxDevModeQuery(g_devices[g_device_count], DemoModeEnumCallback, &demo);
    host::MenuInsertPopup(g_menu.device, g_device_count, g_menu.device_popup, title ? title : "Not specified");
    // Raised after the mode query has returned. During the query g_device_count is thus the row of
    // the device whose modes arrive, and DemoModeEnumCallback uses it as their device_index.
    g_device_count++;
    return 0;
}

} // namespace

// The Device popup must exist before DemoDevicesLoad, whose callback inserts into it. The check
// mark and the start values come after, since the commands and the offer are known only once the
// modes have been enumerated.
host::Menu *DemoMenuLoad()
{
    g_menu.bar = MenuResourceLoad();
    if (g_menu.bar == nullptr) {
        VxFailure("Could not load Vexa demo framework menu.");
        return nullptr;
    }
    g_menu.device = host::MenuCreate();
    host::MenuInsertPopup(g_menu.bar, 1, g_menu.device, "&Device");
    g_menu.next_command = DEMO_CMD_BASE;
    if (DemoDevicesLoad() != VXE_OK)
        return nullptr;
    g_menu.fullscreen_command = g_offer.command;
    // A windowed mode has precedence; the full-screen offer is checked when the configured device
    // has none.
    host::MenuCheck(g_menu.bar, g_menu.windowed_command ? g_menu.windowed_command : g_menu.fullscreen_command,
                    true);
    if (g_offer.width != 0) {
        demo.width = g_offer.width;
        demo.height = g_offer.height;
        demo.bits_per_pixel = g_offer.bits;
        // The render method and name matter for a windowed start too, since DemoDeviceStart passes
        // both in either case.
        if (const demo_mode *m = DemoModeFind(g_offer.command)) {
            demo.render_method = m->render_method;
            demo.directdraw_name_index = m->name_index;
        }
    }
    vx_uint32 features = 0;
    // The MMX item is greyed in the menu table and is enabled here when the processor reports the
    // feature.
    VxCpuInfo(nullptr, &features);
    if (features & VX_HOST_CAPS_MMX)
        host::MenuEnable(g_menu.bar, CMD_MMX, true);
    return g_menu.bar;
}

// The list is filtered first, so that devices with absent driver files are gone from the setting
// before the enumeration. Success is judged by the number of devices the callback stored.
vx_error DemoDevicesLoad()
{
    DemoDeviceListFilter();
    VxDevEnumConfigured(DemoDeviceEnumCallback, &demo);
    if (g_device_count == 0) {
        VxFailure("Could not load any Vexa devices. Cannot continue.");
        return VXE_FAIL;
    }
    return VXE_OK;
}

// Rewrites the device setting without the devices that fail the dependency check: "a;b;c" becomes
// "a;c" when a file of b is absent. When the setting is empty the default device is checked
// instead, and it is then stored in the device setting.
void DemoDeviceListFilter()
{
    char list[256] = "";
    VxSystemConfigQueryString(VXT_VEXA_DEVICES_STR, list, sizeof list);
    if (list[0] == '\0')
        VxSystemConfigQueryString(VXT_DEFAULT_DEVICE_STR, list, sizeof list);
    char result[256] = "";
    size_t used = 0;
    char *save = nullptr;
    // The dependency check splits a string of its own inside this loop. strtok_r with a separate
    // save pointer keeps the place in this list; plain strtok would lose it.
    for (char *name = strtok_r(list, ";", &save); name; name = strtok_r(nullptr, ";", &save)) {
        if (DemoDeviceDependenciesCheck(name) != VXE_OK)
            continue;
        const int n = std::snprintf(result + used, sizeof result - used, "%s;", name);
        // snprintf returns the length it wanted to write. With 6 bytes left, "abcde;" returns 6
        // and is refused, because the terminator has no room; the partial name is then cut off
        // again.
        if (n < 0 || static_cast<size_t>(n) >= sizeof result - used) {
            result[used] = '\0'; // what does not fit is not listed
            break;
        }
        used += static_cast<size_t>(n);
    }
    // Drops the last semicolon. With nothing listed, used is 0 and the index would lie before the
    // array.
    if (used > 0)
        result[used - 1] = '\0';
    VxSystemConfigSetString(VXT_VEXA_DEVICES_STR, result);
}

// Finds the line "device:file,file" for the name and requires each listed file to be present. A
// device without a line is refused; one with an empty file list passes.
vx_error DemoDeviceDependenciesCheck(const char *name)
{
    vx_file *f = VxFileOpenRead(kDependencyFile, 0, nullptr, nullptr);
    if (f == nullptr) {
        VxFailure("Vexa device driver dependency file VXDRVDEP.TXT missing.\n");
        return VXE_FAIL;
    }
    // Declared outside the loop because files points into it and is still read after the file is
    // closed.
    char line[256];
    char *files = nullptr;
    while (!VxFileEof(f)) {
        int n = VxFileGetLine(line, sizeof line, f);
        // Also keeps line[n - 1] below from reading before the buffer.
        if (n <= 0)
            continue;
        if (line[0] == '#')
            continue;
        // The file may have CR LF or LF line ends: only a carriage return
        // is dropped, never a name's last letter.
        if (line[n - 1] == '\r')
            line[--n] = '\0';
        // Ending the line at the colon leaves just the device name for the comparison; the file
        // list stays intact behind it.
        char *colon = std::strchr(line, ':');
        if (colon)
            *colon = '\0';
        if (VxStrICmp(line, name) == 0) {
            // Without a colon, files points at the terminator: an empty list, which differs from
            // the null that means no entry was found.
            files = colon ? colon + 1 : line + n;
            break;
        }
    }
    VxFileClose(f);
    if (files == nullptr) {
        VxFailure("Entry for device %s is missing from VXDRVDEP.TXT. Contact Meridane.", name);
        return VXE_FAIL;
    }
    char *save = nullptr;
    // Pieces are split at commas alone, so a space beside a comma counts as part of the file name.
    for (char *file = strtok_r(files, ",", &save); file; file = strtok_r(nullptr, ",", &save))
        if (!DriverFileExists(file))
            return VXE_FAIL;
    return VXE_OK;
}

// Splits "Name=x;Description=y;Render=RGB Emulation" at the semicolons. It returns the index of x,
// adding it to the table if new, sets the method to DIRECT3D_RGB and copies "RGB Emulation" to
// render as the popup's title. Without a Name entry the result is -1, and without a Render entry
// the method is 0.
vx_int8 DemoModeIdentifierParse(const char *identifier, vx_uint32 *pmethod, char *render, size_t render_size)
{
    *pmethod = 0;
    vx_int8 result = -1;
    char text[512];
    // strtok_r writes into the text it splits, so it works on a copy.
    CopyText(text, sizeof text, identifier);
    char *save = nullptr;
    for (char *entry = strtok_r(text, ";", &save); entry; entry = strtok_r(nullptr, ";", &save)) {
        if (std::strncmp(entry, "Name=", 5) == 0) {
            const char *name = entry + 5;
            int i = 0;
            while (i < g_name_count && std::strcmp(g_names[i], name) != 0)
                i++;
            // A known name gives its old index. A new name when the table is full leaves the
            // result at -1, and the mode is then listed without a name popup.
            if (i < g_name_count) {
                result = static_cast<vx_int8>(i);
            } else if (g_name_count < kMaxNames) {
                g_names[g_name_count] = VxMemStrDup(name);
                result = static_cast<vx_int8>(g_name_count++);
            }
        } else if (std::strncmp(entry, "Description=", 12) == 0) {
            if (g_name_count > 0) {
                if (g_descriptions[g_name_count - 1])
                    VxMemFree(g_descriptions[g_name_count - 1]);
                g_descriptions[g_name_count - 1] = VxMemStrDup(entry + 12);
            }
        } else if (std::strncmp(entry, "Render=", 7) == 0) {
            const char *method = entry + 7;
            // Copied before the method is recognised, so an unknown method still gives a title
            // while its number stays 0.
            CopyText(render, render_size, method);
            if (std::strcmp(method, "Ramp Emulation") == 0)
                *pmethod = DIRECT3D_RAMP;
            else if (std::strcmp(method, "RGB Emulation") == 0)
                *pmethod = DIRECT3D_RGB;
            else if (std::strcmp(method, "Direct3D HAL") == 0)
                *pmethod = DIRECT3D_HAL;
            else
                VxFailure("Found unknown render method");
        }
    }
    return result;
}

// Both the size and the depth must match: 640x480 at 24 bits is refused, at 15 or 16 bits it is
// listed.
bool DemoModeAccepted(const vx_output_facility_info *info)
{
    return info->width == 640 && info->height == 480 && (info->pixel_bits == 15 || info->pixel_bits == 16);
}

void DemoModeDefaultOffer(vx_uint32 width, vx_uint32 height, vx_uint8 bits, vx_uint16 command)
{
    // Lower depth wins, then smaller width; an equal mode does not replace the earlier one. If
    // 640x480 at 16 bits comes first, the same size at 15 bits takes its place, but not the other
    // way round.
    if (g_offer.width == 0 || bits < g_offer.bits || (bits == g_offer.bits && g_offer.width > width))
        g_offer = Offer{width, height, bits, command};
}

// DemoDeviceStart reads the device, size and method from demo, so these are filled in before the
// restart. If the start fails they keep the new values, but the check marks are left as they were.
vx_error DemoModeSelect(uint32_t command)
{
    const demo_mode *m = DemoModeFind(command);
    if (m == nullptr)
        return VXE_FAIL;
    demo.bits_per_pixel = m->bits_per_pixel;
    demo.render_method = m->render_method;
    demo.directdraw_name_index = m->name_index;
    demo.width = m->width;
    demo.height = m->height;
    demo.device_index = m->device_index;
    demo.full_screen = !m->windowed;
    // The last command of each kind is kept apart, because DemoMenuChecksUpdate sets one mark and
    // clears the other.
    if (m->windowed) {
        g_menu.windowed_command = static_cast<vx_uint16>(command);
        demo.windowed_bits_per_pixel = m->bits_per_pixel;
    } else {
        g_menu.fullscreen_command = static_cast<vx_uint16>(command);
    }
    DemoStop();
    if (vx_error e = DemoStart()) {
        VxFailure("Could not start device !");
        return e;
    }
    if (g_menu.first_selection)
        g_menu.first_selection = false;
    else
        host::MenuCheck(g_menu.bar, g_menu.last_selected, false);
    g_menu.last_selected = static_cast<vx_uint16>(command);
    DemoMenuChecksUpdate();
    return VXE_OK;
}

// Of the two remembered items, the one matching demo.full_screen is checked and the other is
// cleared.
void DemoMenuChecksUpdate()
{
    host::MenuCheck(g_menu.bar, g_menu.windowed_command, !demo.full_screen);
    host::MenuCheck(g_menu.bar, g_menu.fullscreen_command, demo.full_screen);
}

host::Menu *DemoMenuBar()
{
    return g_menu.bar;
}

// Rows not yet filled are zero-initialised and read as "", so only the table's bound needs a test.
const char *DemoDeviceIdentifier(vx_uint8 index)
{
    return index < kMaxDevices ? g_devices[index] : "";
}

// The -1 of a mode without a name gives "", which DemoDeviceStart passes on as the device name.
const char *DemoDirectDrawName(vx_int8 index)
{
    return index >= 0 && index < g_name_count ? g_names[index] : "";
}

// The order follows the dependencies: the screen first, then the palette set on it, the back
// buffer matched to the screen, and the depth buffer matched to the back buffer.
vx_error DemoDeviceStart()
{
    const char *identifier = DemoDeviceIdentifier(demo.device_index);
    const char *name = DemoDirectDrawName(demo.directdraw_name_index);
    void *window = host::WindowHandle(demo.window);
    vx_error e;
    if (demo.full_screen) {
        // The arguments are pairs of tag and value, ended by 0. A variadic call does not convert
        // values to the type a tag expects, hence the casts to int.
        e = VxDevBeginVar(&demo.screen, identifier, VXT_WINDOW_HANDLE_H, window, VXT_WINDOW_FULLSCREEN_B, 1,
                          VXT_WIDTH_I32, static_cast<int>(demo.width), VXT_HEIGHT_I32,
                          static_cast<int>(demo.height), VXT_PIXEL_BITS_I32, static_cast<int>(demo.bits_per_pixel),
                          VXT_DIRECT3D_RENDER_METHOD_T, static_cast<int>(demo.render_method),
                          VXT_DIRECTDRAW_DEVICENAME_CSTR, name, 0);
        if (e) {
            VxFailure("Could not start device '%s' full screen %dx%dx%d.", identifier, demo.width, demo.height,
                      demo.bits_per_pixel);
            return e;
        }
    } else {
        // No size or depth is passed for a window; windowed_bits_per_pixel serves only the message
        // below.
        e = VxDevBeginVar(&demo.screen, identifier, VXT_WINDOW_HANDLE_H, window, VXT_WINDOW_FULLSCREEN_B, 0,
                          VXT_DIRECT3D_RENDER_METHOD_T, static_cast<int>(demo.render_method),
                          VXT_DIRECTDRAW_DEVICENAME_CSTR, name, 0);
        if (e) {
            VxFailure("Could not start device '%s' windowed, %d bpp", identifier, demo.windowed_bits_per_pixel);
            return e;
        }
    }
    host::Trace("device %s %s %dx%d type %d", identifier, demo.full_screen ? "full screen" : "windowed",
                demo.screen->width, demo.screen->height, demo.screen->type);

    if (demo.wants_palette) {
        demo.palette = demo.palette_file ? VxPixelmapLoad(demo.palette_file) : nullptr;
        if (demo.palette == nullptr) {
            VxFailure("Could not load palette %s", demo.palette_file ? demo.palette_file : "");
            return VXE_FAIL;
        }
        VxPixelmapPaletteSet(demo.screen, demo.palette);
    }
    demo.back_buffer = demo.stretch ? VxPixelmapMatchSized(demo.screen, VX_MATCH_OFFSCREEN, demo.stretch_width,
                                                           demo.stretch_height)
                                    : VxPixelmapMatch(demo.screen, VX_MATCH_OFFSCREEN);
    if (demo.back_buffer == nullptr) {
        VxFailure("Could not allocate back buffer");
        return VXE_FAIL;
    }
    // The back buffer and the screen share the one palette object; it is not copied.
    demo.back_buffer->palette = demo.palette;
    // Cleared so that a start without depth leaves no pointer from an earlier one.
    demo.depth_buffer = nullptr;
    if (demo.wants_depth) {
        // Matching the back buffer rather than the screen gives the depth buffer the stretched
        // size when stretching is on.
        demo.depth_buffer = VxPixelmapMatch(demo.back_buffer, VX_MATCH_DEPTH_16);
        if (demo.depth_buffer == nullptr) {
            VxFailure("Could not allocate depth buffer");
            return VXE_FAIL;
        }
    }
    return VXE_OK;
}

} // namespace quon::shell

// A null pdepth or ppalette means that the caller wants no such buffer, and DemoDeviceStart then
// makes none.
vx_error DemoWindowOpen(const char *title, vx_pixelmap **pscreen, vx_pixelmap **pback, vx_pixelmap **pdepth,
                        vx_pixelmap **ppalette, const char *palette_file)
{
    using namespace quon::shell;
    demo.wants_palette = ppalette != nullptr;
    demo.wants_depth = pdepth != nullptr;
    demo.title = title ? title : "Vexa Demo";
    // The menu is built once and shared by later windows. The flag is set before the load, so a
    // failed load is not tried again.
    if (!g_menu.loaded) {
        g_menu.loaded = true;
        g_menu.bar = DemoMenuLoad();
    }
    quon::host::Window *window = quon::host::WindowCreate(demo.title);
    if (window == nullptr)
        return VXE_FAIL;
    demo.window = window;
    quon::host::WindowMenuSet(window, g_menu.bar);
    if (demo.palette_file)
        VxMemFree(demo.palette_file);
    // A private copy, because DemoDeviceStart reads the name whenever it loads the palette, which
    // may be after the caller's string is gone.
    demo.palette_file = palette_file ? VxMemStrDup(palette_file) : nullptr;
    if (vx_error e = DemoDeviceStart())
        return e;
    DemoBuffersGet(pscreen, pback, pdepth);
    if (ppalette)
        *ppalette = demo.palette;
    // Reached only when the window, device and wanted buffers all exist.
    demo.started = 1;
    return VXE_OK;
}
