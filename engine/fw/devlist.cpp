// The open-device table: adding devices from driver images or from the
// program, finding them and their contained objects, and starting a device
// with a screen.
#include <cstdarg>
#include <cstring>

#include <vexa/device.h>
#include <vexa/driver.h>
#include <vexa/fw.h>
#include <vexa/pixelmap.h>
#include <vexa/std.h>
#include <vexa/sysconf.h>

#include "fw/devices_private.h"
#include "fw/token_private.h"

namespace {

// Keeps the open devices in fw.dev_slots, each paired with the image its code came from, or with
// null when the program supplied the begin function itself. Both ways of adding go through Start,
// which runs the begin function, enters the device and releases the image on failure. The lookups
// load the configured drivers first and then walk the slots in order, passing over empty ones.
// VxDevBeginTV ties this together: it finds or adds a device, merges the arguments, and has an
// output facility create the screen. That screen is held in g_last_screen, which must not outlive
// its device.
constexpr vx_int32 kSlotStep = 16;
constexpr int kListPairs = 64; // 63 pairs and the terminator
constexpr size_t kSetupMax = 512;
constexpr size_t kDriversText = 256;
constexpr size_t kDevicesText = 512;

// The screen of the last successful start.
vx_pixelmap *g_last_screen;

// Treats a device as an object container. The cast holds only while a device's dispatch table is
// laid out like the container's.
const vx_object_container_dispatch *Ops(vx_device *dev)
{
    return reinterpret_cast<const vx_object_container_dispatch *>(dev->dispatch);
}

const char *IdentifierOf(vx_object *object)
{
    return object->dispatch->identifier ? object->dispatch->identifier(object) : nullptr;
}

// Works in place and returns a pointer into the same text, so the result lives only as long as the
// caller's buffer. Text of nothing but white space comes back as an empty string.
char *Trim(char *text)
{
    // The cast keeps characters above 127 from reaching VxIsSpace as negative values where char is
    // signed.
    while (VxIsSpace(static_cast<unsigned char>(*text)))
        text++;
    size_t n = std::strlen(text);
    while (n > 0 && VxIsSpace(static_cast<unsigned char>(text[n - 1])))
        text[--n] = '\0';
    return text;
}

// Puts a started device into the first free slot, growing the table when
// it is full. The device is freed when there is no room for it.
vx_error Enter(vx_device *dev, vx_image *image)
{
    // Slots emptied by VxDevRemove are reused, so slot order is not always the order in which
    // devices were added.
    vx_int32 slot = 0;
    while (slot < fw.ndev_slots && fw.dev_slots[slot].device)
        slot++;
    if (slot == fw.ndev_slots) {
        // The table grows by a fixed step: 0 slots become 16, then 32. After a full scan, slot
        // equals the old count, which is the first index of the new part.
        size_t n = static_cast<size_t>(fw.ndev_slots) + kSlotStep;
        auto *grown = static_cast<vx_open_device *>(VxResAllocate(fw.res, sizeof(vx_open_device) * n, VX_RES_DRIVER));
        if (grown == nullptr) {
            // The device is freed here, while its image is still loaded; Start drops the image
            // reference only after this returns.
            if (dev->dispatch->free)
                dev->dispatch->free(dev);
            return VXE_NO_MEMORY;
        }
        // There is no old table to copy on the first growth.
        if (fw.dev_slots) {
            std::memcpy(grown, fw.dev_slots, sizeof(vx_open_device) * static_cast<size_t>(fw.ndev_slots));
            VxResFree(fw.dev_slots);
        }
        fw.dev_slots = grown;
        fw.ndev_slots = static_cast<vx_int32>(n);
    }
    fw.dev_slots[slot] = {dev, image};
    return VXE_OK;
}

// Starts the device of a begin function; the image reference (if any) passes
// to the device's slot, and is released when the device does not start.
vx_error Start(vx_device **pdev, vx_device_begin_fn *begin, vx_image *image, const char *args)
{
    vx_device *dev = begin(args);
    // A begin function that returns null counts as VXE_FAIL; otherwise the error comes from Enter,
    // which has already freed the device. Either way only the image reference is left to release.
    vx_error r = dev ? Enter(dev, image) : vx_error{VXE_FAIL};
    if (r != VXE_OK) {
        VxImageDereference(image);
        return r;
    }
    // Written only on success, so a failed start leaves the caller's pointer as it was.
    if (pdev)
        *pdev = dev;
    return VXE_OK;
}

vx_device_begin_fn *BeginOf(vx_image *image)
{
    // Gives null when the image has no such symbol. The caller still holds the image reference
    // then and has to release it.
    return reinterpret_cast<vx_device_begin_fn *>(VxImageLookupName(image, VX_DRV1_BEGIN_NAME, 0));
}

// The arguments VEXA_DEVICES_STR gives the device, copied to out; false when
// it names no such device.
bool ConfiguredArguments(const char *name, char *out, size_t size)
{
    char text[kDevicesText];
    if (!vx::fw::ConfigString(VXT_VEXA_DEVICES_STR, text, sizeof text))
        return false;
    bool found = false;
    // With the text "a,x;b,y" and the name "b", the walk passes the first entry and copies "y" to
    // out.
    vx::fw::ForEachEntry(text, [&](char *entry) {
        char *entry_name, *args;
        vx::fw::SplitEntry(entry, ",", &entry_name, &args);
        if (VxStrICmp(entry_name, name) != 0)
            return true;
        // The first entry of that name settles the matter, even when it has no arguments. In that
        // case out is left untouched.
        found = args != nullptr;
        if (found)
            VxSprintfN(out, size, "%s", args);
        return false;
    });
    return found;
}

// Stores a variadic value the way its token's type holds it.
vx_value ReadValue(vx_token t, va_list *args)
{
    // The type read here must match what the caller passed, or the arguments after it are misread
    // too. The list comes by pointer so that the caller's position moves along.
    vx_value v{};
    vx_token type = VxTokenType(t);
    if (vx::fw::TokenTypeIsPointer(type)) {
        v.p = va_arg(*args, void *);
        return v;
    }
    // A float passed through an ellipsis arrives as a double, so it has to be read as one and
    // narrowed.
    if (type == VXT_FLOAT) {
        v.f = static_cast<float>(va_arg(*args, double));
        return v;
    }
    // Integers narrower than int are promoted to int in a variadic call. They are read at that
    // width and then stored in the member of their own size.
    int i = va_arg(*args, int);
    switch (type) {
    case VXT_INT_8: v.i8 = static_cast<vx_int8>(i); break;
    case VXT_UINT_8: v.u8 = static_cast<vx_uint8>(i); break;
    case VXT_INT_16: v.i16 = static_cast<vx_int16>(i); break;
    case VXT_UINT_16: v.u16 = static_cast<vx_uint16>(i); break;
    default: v.i32 = i; break;
    }
    return v;
}

} // namespace

namespace vx::fw {

bool ConfigString(vx_token t, char *buffer, size_t size)
{
    // Some callers, VxDevBeginTV among them, use the text without checking the result, so it must
    // be a valid string even when there is no configuration to ask. The size must be at least 1.
    buffer[0] = '\0';
    return ::fw.sys_config && VxSystemConfigQueryString(t, buffer, static_cast<vx_uint32>(size)) == VXE_OK &&
           buffer[0] != '\0';
}

void SplitEntry(char *entry, const char *separators, char **pname, char **pargs)
{
    // The split is at whichever separator comes first: "a:b,c" with ",:" gives the name "a" and
    // the arguments "b,c". Only the name is trimmed; white space in the arguments stays.
    char *split = std::strpbrk(entry, separators);
    *pargs = nullptr;
    if (split) {
        *split = '\0';
        *pargs = split + 1;
    }
    *pname = Trim(entry);
}

void LoadConfiguredDrivers()
{
    // The flag is set before any driver is started, so a begin function that looks up devices does
    // not enter the loading again. A call made while the framework is inactive leaves the flag
    // clear, and a later one can still load.
    if (::fw.drivers_loaded || !::fw.active)
        return;
    ::fw.drivers_loaded = 1;
    char text[kDriversText];
    if (!ConfigString(VXT_VEXA_DRIVERS_STR, text, sizeof text))
        return;
    ForEachEntry(text, [](char *entry) {
        char *name, *args;
        SplitEntry(entry, ",:", &name, &args);
        // Empty entries, as in "a;;b" or after a final ';', are passed over.
        if (name[0] == '\0')
            return true;
        // A driver that cannot be loaded or started is left out.
        vx_image *image = VxImageReference(name);
        if (image == nullptr)
            return true;
        if (vx_device_begin_fn *begin = BeginOf(image))
            Start(nullptr, begin, image, args);
        else
            VxImageDereference(image);
        // True keeps the walk going, so one failing driver does not hold back those after it.
        return true;
    });
}

void DevicesCloseAll()
{
    // VxDevRemove empties slots without moving the others, so the index stays valid during the
    // loop. The table itself is kept.
    for (vx_int32 i = 0; i < ::fw.ndev_slots; i++)
        if (::fw.dev_slots[i].device)
            VxDevRemove(static_cast<vx_device *>(::fw.dev_slots[i].device));
    g_last_screen = nullptr;
}

} // namespace vx::fw

extern "C" {

vx_error VxDevAdd(vx_device **pdev, const char *image, const char *args)
{
    // The assertion reports the null image; the test after it still turns the call into a plain
    // failure.
    VX_ASSERT_TEXT("devlist", "image != NULL", image != nullptr);
    if (image == nullptr || !fw.active)
        return VXE_FAIL;
    vx_image *img = VxImageReference(image);
    if (img == nullptr)
        return VXE_FAIL;
    vx_device_begin_fn *begin = BeginOf(img);
    if (begin == nullptr) {
        VxImageDereference(img);
        return VXE_FAIL;
    }
    // From here the image reference belongs to Start, which keeps it in the slot or releases it.
    return Start(pdev, begin, img, args);
}

vx_error VxDevAddStatic(vx_device **pdev, vx_device_begin_fn *begin, const char *args)
{
    if (begin == nullptr || !fw.active)
        return VXE_FAIL;
    return Start(pdev, begin, nullptr, args);
}

vx_error VxDevCheckAdd(vx_device **pdev, const char *image, const char *args)
{
    // The name serves twice: as a pattern for the identifiers of open devices, and as the image to
    // load when none matches. When a device is found, args is not used.
    vx_device *dev = nullptr;
    if (image && VxDevFind(&dev, image) == VXE_OK) {
        if (pdev)
            *pdev = dev;
        return VXE_OK;
    }
    return VxDevAdd(pdev, image, args);
}

vx_error VxDevRemove(vx_device *dev)
{
    for (vx_int32 i = 0; i < fw.ndev_slots; i++) {
        if (fw.dev_slots[i].device != dev)
            continue;
        vx_image *image = fw.dev_slots[i].image;
        // The slot is emptied before the device is freed, so a lookup made during the free cannot
        // return a half-destroyed device. The image is saved first because this clears it as well.
        fw.dev_slots[i] = {};
        // The last screen goes with its device.
        if (auto *screen = reinterpret_cast<vx_object *>(g_last_screen))
            if (screen->dispatch && screen->dispatch->device && screen->dispatch->device(screen) == dev)
                g_last_screen = nullptr;
        // The device's code lives in the image: free it before the image goes.
        if (dev->dispatch->free)
            dev->dispatch->free(dev);
        VxImageDereference(image);
        break;
    }
    // A device that is not in the table is left alone, and the result is still VXE_OK.
    return VXE_OK;
}

vx_error VxDevFind(vx_device **pdev, const char *pattern)
{
    vx::fw::LoadConfiguredDrivers();
    for (vx_int32 i = 0; i < fw.ndev_slots; i++) {
        auto *dev = static_cast<vx_device *>(fw.dev_slots[i].device);
        // The first match in slot order wins.
        if (dev && VxNamePatternMatch(pattern, IdentifierOf(dev))) {
            if (pdev)
                *pdev = dev;
            return VXE_OK;
        }
    }
    return VXE_FAIL;
}

vx_error VxDevFindMany(vx_device **devices, vx_int32 *pcount, vx_int32 max, const char *pattern)
{
    vx::fw::LoadConfiguredDrivers();
    vx_int32 n = 0;
    vx_error r = VXE_OK;
    for (vx_int32 i = 0; i < fw.ndev_slots; i++) {
        auto *dev = static_cast<vx_device *>(fw.dev_slots[i].device);
        if (!dev || !VxNamePatternMatch(pattern, IdentifierOf(dev)))
            continue;
        // Overflow is reported only when there is one match too many. With max 2, two matches give
        // VXE_OK; three give VXE_OVERFLOW with two devices stored and a count of 2.
        if (n >= max) {
            r = VXE_OVERFLOW;
            break;
        }
        devices[n++] = dev;
    }
    if (pcount)
        *pcount = n;
    return r;
}

vx_error VxDevCount(vx_int32 *pcount, const char *pattern)
{
    vx::fw::LoadConfiguredDrivers();
    vx_int32 n = 0;
    for (vx_int32 i = 0; i < fw.ndev_slots; i++) {
        auto *dev = static_cast<vx_device *>(fw.dev_slots[i].device);
        if (dev && VxNamePatternMatch(pattern, IdentifierOf(dev)))
            n++;
    }
    if (pcount)
        *pcount = n;
    return VXE_OK;
}

vx_error VxDevContainedFind(vx_object **pobject, vx_token type, const char *pattern, vx_token_value *tv)
{
    vx::fw::LoadConfiguredDrivers();
    for (vx_int32 i = 0; i < fw.ndev_slots; i++) {
        auto *dev = static_cast<vx_device *>(fw.dev_slots[i].device);
        // A device without a find function, or one whose find fails for whatever reason, just
        // passes the question to the next device.
        if (dev && Ops(dev)->find && Ops(dev)->find(dev, pobject, type, pattern, tv) == VXE_OK)
            return VXE_OK;
    }
    return VXE_FAIL;
}

vx_error VxDevContainedFindMany(vx_object **objects, vx_int32 max, vx_int32 *pcount, vx_token type,
                                const char *pattern, vx_token_value *tv)
{
    vx::fw::LoadConfiguredDrivers();
    vx_int32 total = 0;
    vx_error r = VXE_OK;
    for (vx_int32 i = 0; i < fw.ndev_slots && r == VXE_OK; i++) {
        auto *dev = static_cast<vx_device *>(fw.dev_slots[i].device);
        if (!dev || !Ops(dev)->findMany)
            continue;
        vx_int32 n = 0;
        // Each device writes behind the results of those before it and is told only the room that
        // is left.
        r = Ops(dev)->findMany(dev, objects + total, max - total, &n, type, pattern, tv);
        // The count is capped at the room offered: with max 10, total 7 and a reported n of 5,
        // only 3 are added. This also runs for the call whose error ends the loop, so its partial
        // results are counted.
        total += n < max - total ? n : max - total;
    }
    if (pcount)
        *pcount = total;
    return r;
}

vx_error VxDevContainedCount(vx_int32 *pcount, vx_token type, const char *pattern, vx_token_value *tv)
{
    vx::fw::LoadConfiguredDrivers();
    vx_int32 total = 0;
    for (vx_int32 i = 0; i < fw.ndev_slots; i++) {
        auto *dev = static_cast<vx_device *>(fw.dev_slots[i].device);
        vx_int32 n = 0;
        // Devices that cannot count, or fail to, add nothing and do not make the call fail.
        if (dev && Ops(dev)->count && Ops(dev)->count(dev, &n, type, pattern, tv) == VXE_OK)
            total += n;
    }
    if (pcount)
        *pcount = total;
    return VXE_OK;
}

vx_error VxDevBeginTV(vx_pixelmap **pscreen, const char *setup, vx_token_value *tv)
{
    char text[kSetupMax];
    // The setup text is copied because SplitEntry writes into what it splits.
    if (setup)
        VxSprintfN(text, sizeof text, "%s", setup);
    else
        vx::fw::ConfigString(VXT_DEFAULT_DEVICE_STR, text, sizeof text);
    char *name, *args;
    vx::fw::SplitEntry(text, ",", &name, &args);

    vx_device *dev = nullptr;
    // An empty name or "*" leaves dev null, which later means that the open devices are all asked
    // for an output facility.
    if (name[0] != '\0' && std::strcmp(name, "*") != 0 && VxDevFind(&dev, name) != VXE_OK) {
        char configured[kDevicesText];
        // The configured arguments go to the begin function of a newly added device. Those in the
        // setup text go to the facility instead, as token values.
        bool has_args = ConfiguredArguments(name, configured, sizeof configured);
        if (vx_error r = VxDevAdd(&dev, name, has_args ? configured : nullptr))
            return r;
    }

    // The argument text becomes the working list; the strings it holds stay
    // in the parse buffer, so pairs can be added to the list.
    vx_token_value parsed[kListPairs];
    vx_token_value list[kListPairs];
    vx_token_value *working = nullptr;
    int used = 0;
    // Arguments that do not parse are ignored, and the start goes on with the caller's list alone.
    if (args && args[0] != '\0' && VxStringToTokenValue(parsed, sizeof parsed, args) == VXE_OK) {
        while (used < kListPairs - 1 && parsed[used].t)
            list[used] = parsed[used], used++;
        list[used] = {};
        working = list;
    }
    if (working && tv) {
        // The caller's pairs win over the setup text: a token already in the list has its value
        // replaced, and a new one is appended.
        for (const vx_token_value *p = tv; p->t; p++) {
            int i = 0;
            while (i < used && list[i].t != p->t)
                i++;
            if (i == used) {
                if (used == kListPairs - 1) {
                    VxFailure("Too many token value pairs");
                    // Later pairs may still replace a token already present, so the loop goes on
                    // instead of stopping.
                    continue;
                }
                used++;
                // Moves the terminator up one place before the old one is overwritten, so the list
                // stays terminated.
                list[used] = {};
            }
            list[i] = *p;
        }
    }
    // Without usable arguments in the text, the caller's own list is passed on as it is, which may
    // be null.
    if (working == nullptr)
        working = tv;

    vx_object *facility = nullptr;
    vx_error r = VXE_FAIL;
    // A named device is asked alone; there is no falling back to other devices when it has no
    // facility.
    if (dev == nullptr)
        r = VxDevContainedFind(&facility, VXT_OUTPUT_FACILITY, nullptr, working);
    else if (Ops(dev)->find)
        r = Ops(dev)->find(dev, &facility, VXT_OUTPUT_FACILITY, nullptr, working);
    if (r != VXE_OK)
        return r;
    auto *ops = reinterpret_cast<const vx_output_facility_dispatch *>(facility->dispatch);
    vx_pixelmap *screen = nullptr;
    if (ops->pixelmapNew == nullptr)
        return VXE_FAIL;
    if ((r = ops->pixelmapNew(facility, &screen, working)) != VXE_OK)
        return r;
    if (screen == nullptr)
        return VXE_FAIL;
    // Set only once a screen exists, so a failed start leaves the previous screen remembered.
    g_last_screen = screen;
    if (pscreen)
        *pscreen = screen;
    return VXE_OK;
}

vx_error VxDevBeginVar(vx_pixelmap **pscreen, const char *setup, ...)
{
    vx_token_value list[kListPairs];
    int used = 0;
    va_list args;
    va_start(args, setup);
    for (;;) {
        // The caller has to end the pairs with a zero token; nothing else marks the end.
        vx_token t = va_arg(args, vx_token);
        if (t == 0)
            break;
        if (used == kListPairs - 1) {
            // What follows cannot be read safely without room for it.
            VxFailure("Too many token value pairs");
            break;
        }
        list[used].t = t;
        list[used].v = ReadValue(t, &args);
        used++;
    }
    va_end(args);
    list[used] = {};
    return VxDevBeginTV(pscreen, setup, list);
}

vx_error VxDevBegin(vx_pixelmap **pscreen, const char *setup)
{
    return VxDevBeginTV(pscreen, setup, nullptr);
}

vx_pixelmap *VxDevLastBeginQuery(void)
{
    return g_last_screen;
}

void VxDevLastBeginSet(vx_pixelmap *screen)
{
    // Only swaps the pointer: the screen held before is not freed. Setting null lets VxDevBeginOld
    // start again.
    g_last_screen = screen;
}

vx_pixelmap *VxDevBeginOld(const char *setup)
{
    // Allows one screen at a time, unlike VxDevBeginTV, which simply replaces the remembered one.
    if (g_last_screen) {
        VxFailure("Device already active");
        return nullptr;
    }
    vx_pixelmap *screen = nullptr;
    if (VxDevBeginTV(&screen, setup, nullptr) != VXE_OK) {
        VxFailure("Could not start driver");
        return nullptr;
    }
    return screen;
}

void VxDevEndOld(void)
{
    if (g_last_screen)
        VxPixelmapFree(g_last_screen); // forgets it first
}

void VxDevPaletteSetOld(vx_pixelmap *palette)
{
    if (g_last_screen)
        VxPixelmapPaletteSet(g_last_screen, palette);
}

void VxDevPaletteSetEntryOld(vx_int32 index, vx_uint32 colour)
{
    if (g_last_screen)
        VxPixelmapPaletteEntrySet(g_last_screen, index, colour);
}

} // extern "C"
