// Questions about devices: the configured devices, their modes, and the
// default renderer, primitive and format facilities.
#include <cstring>

#include <vexa/device.h>
#include <vexa/driver.h>
#include <vexa/fw.h>

#include "fw/devices_private.h"

namespace {

// Answers questions about devices by calling through their dispatch tables. The two enumerating
// calls use a device that is already open or add it for the time of the question, and then remove
// only what they added. The facility lookups go from the nearest source to the farthest: the
// objects the caller passes in, then the open devices, then the built-in driver names. Drivers
// loaded by that last step stay open, since the facility returned belongs to one of them.
constexpr size_t kDevicesText = 512;

const vx_object_container_dispatch *Ops(vx_object *container)
{
    return reinterpret_cast<const vx_object_container_dispatch *>(container->dispatch);
}

// Clears the value first, so a caller that ignores the error does not read what an earlier query
// left there.
vx_error Query(vx_object *object, vx_value *v, vx_token t)
{
    *v = {};
    return object->dispatch->query ? object->dispatch->query(object, v, t) : vx_error{VXE_UNKNOWN};
}

vx_error FindIn(vx_object *container, vx_object **pobject, vx_token type, const char *pattern)
{
    // A missing container counts as "not found", which lets callers try one source after another
    // without checking for null.
    if (container == nullptr || Ops(container)->find == nullptr)
        return VXE_FAIL;
    return Ops(container)->find(container, pobject, type, pattern, nullptr);
}

void EnumerateDevice(vx_device *dev, vx_device_enum_cbfn *callback, void *arg, bool *stop)
{
    size_t size = 0;
    // The size is asked first because the list's length is known only to the device. If this or a
    // later step fails, the callback is not run and stop keeps its value.
    if (!dev->dispatch->queryAllSize || !dev->dispatch->queryAll ||
        dev->dispatch->queryAllSize(dev, &size) != VXE_OK || size == 0)
        return;
    auto *all = static_cast<vx_token_value *>(VxResAllocate(fw.res, size, VX_RES_APPLICATION));
    if (all == nullptr)
        return;
    if (dev->dispatch->queryAll(dev, all, size) == VXE_OK) {
        // Whatever the device does not report reaches the callback as null, or as version 0.
        const char *identifier = nullptr, *creator = nullptr, *title = nullptr, *product = nullptr,
                   *product_version = nullptr;
        vx_uint32 version = 0;
        for (const vx_token_value *p = all; p->t; p++) {
            switch (p->t) {
            case VXT_IDENTIFIER_CSTR: identifier = p->v.cstr; break;
            case VXT_VERSION_U32: version = p->v.u32; break;
            case VXT_CREATOR_CSTR: creator = p->v.cstr; break;
            case VXT_TITLE_CSTR: title = p->v.cstr; break;
            case VXT_PRODUCT_CSTR: product = p->v.cstr; break;
            case VXT_PRODUCT_VERSION_CSTR: product_version = p->v.cstr; break;
            default: break;
            }
        }
        *stop = callback(identifier, version, creator, title, product, product_version, arg) != 0;
    }
    // The strings given to the callback may lie in this block, so it is freed only after the
    // callback returns. A callback that wants to keep them must copy them.
    VxResFree(all);
}

void FillInfo(vx_object *facility, vx_output_facility_info *info)
{
    *info = {};
    // A facility that does not answer the fullscreen query counts as fullscreen; the other fields
    // fall back to zero.
    info->fullscreen = 1;
    struct Field {
        vx_token t;
        vx_int32 *field;
    };
    const Field fields[] = {
        {VXT_WIDTH_I32, &info->width},       {VXT_WIDTH_MIN_I32, &info->width_min},
        {VXT_WIDTH_MAX_I32, &info->width_max}, {VXT_HEIGHT_I32, &info->height},
        {VXT_HEIGHT_MIN_I32, &info->height_min}, {VXT_HEIGHT_MAX_I32, &info->height_max},
        {VXT_PIXEL_BITS_I32, &info->pixel_bits}, {VXT_INDEXED_B, &info->indexed},
        {VXT_WINDOW_FULLSCREEN_B, &info->fullscreen},
    };
    vx_value v;
    // A failed query leaves the field at its default.
    for (const Field &f : fields)
        if (Query(facility, &v, f.t) == VXE_OK)
            *f.field = v.i32;
    // Kept out of the table because its value is held in the u8 member, while the table's fields
    // are read from i32.
    if (Query(facility, &v, VXT_PIXEL_TYPE_U8) == VXE_OK)
        info->pixel_type = v.u8;
}

// Where the default facility of one kind is looked for.
struct DefaultFacility {
    vx_token type;
    vx_token token; // the destination's own facility of this kind
    const char *name, *name_fixed, *name_float;
    const char *image, *image_fixed, *image_float;
};

constexpr DefaultFacility kRenderer{
    VXT_RENDERER_FACILITY, VXT_RENDERER_FACILITY_O, "Default-Renderer", "Default-Renderer-Fixed",
    "Default-Renderer-Float", "softrend", "softrndx", "softrndf",
};

constexpr DefaultFacility kPrimitives{
    VXT_PRIMITIVE_LIBRARY, VXT_PRIMITIVE_LIBRARY_O, "Default-Primitives", "Default-Primitives-Fixed",
    "Default-Primitives-Float", "softprim", "softprmx", "softprmf",
};

// The zeros are not used: VxFormatFacilityFind passes the wanted type itself and goes straight to
// FindDefault, which does not read either field.
constexpr DefaultFacility kFormat{
    0, 0, "Default-Format", "Default-Format-Fixed", "Default-Format-Float", "softform", "softfrmx", "softfrmf",
};

// The open devices, then the typed driver, then the base driver (each loaded
// when no device of its name is open), each asked for the facility by name.
vx_error FindDefault(vx_object **pfacility, const DefaultFacility &d, vx_token type, vx_token scalar_type)
{
    // Scalar types other than fixed and float have no typed name, so only the base name and base
    // driver are tried for them.
    const char *typed_name = scalar_type == VXT_FIXED ? d.name_fixed : scalar_type == VXT_FLOAT ? d.name_float : nullptr;
    const char *typed_image =
        scalar_type == VXT_FIXED ? d.image_fixed : scalar_type == VXT_FLOAT ? d.image_float : nullptr;
    if (typed_name && VxDevContainedFind(pfacility, type, typed_name, nullptr) == VXE_OK)
        return VXE_OK;
    // A base facility that is already open is preferred to loading the typed driver. For a float
    // renderer the order is "Default-Renderer-Float", "Default-Renderer", then "softrndf" is added
    // and the first name tried again, then "softrend" and the second.
    if (VxDevContainedFind(pfacility, type, d.name, nullptr) == VXE_OK)
        return VXE_OK;
    if (typed_image) {
        // The result is ignored because the search after it shows whether the driver brought the
        // facility.
        VxDevCheckAdd(nullptr, typed_image, nullptr);
        if (VxDevContainedFind(pfacility, type, typed_name, nullptr) == VXE_OK)
            return VXE_OK;
    }
    VxDevCheckAdd(nullptr, d.image, nullptr);
    if (VxDevContainedFind(pfacility, type, d.name, nullptr) == VXE_OK)
        return VXE_OK;
    return VXE_FAIL;
}

vx_error FindForDestination(vx_object **pfacility, vx_pixelmap *destination, vx_token scalar_type,
                            const DefaultFacility &d)
{
    if (auto *dest = reinterpret_cast<vx_object *>(destination)) {
        vx_value v;
        // A query that succeeds with a null object counts as no answer, and the search goes on.
        if (Query(dest, &v, d.token) == VXE_OK && v.o) {
            *pfacility = static_cast<vx_object *>(v.o);
            return VXE_OK;
        }
        // The destination's output facility may know the facility even when the destination itself
        // does not.
        if (Query(dest, &v, VXT_OUTPUT_FACILITY_O) == VXE_OK && v.o) {
            auto *output = static_cast<vx_object *>(v.o);
            if (Query(output, &v, d.token) == VXE_OK && v.o) {
                *pfacility = static_cast<vx_object *>(v.o);
                return VXE_OK;
            }
        }
    }
    return FindDefault(pfacility, d, d.type, scalar_type);
}

} // namespace

extern "C" {

vx_error VxDevEnumConfigured(vx_device_enum_cbfn *callback, void *arg)
{
    char text[kDevicesText];
    bool with_args = vx::fw::ConfigString(VXT_VEXA_DEVICES_STR, text, sizeof text);
    // Without a device list, the default device's text is used. Its arguments are not passed to
    // the begin function, just as VxDevBeginTV treats them as token values for the screen. If that
    // is unset too, the empty text gives one empty entry, which is skipped.
    if (!with_args)
        vx::fw::ConfigString(VXT_DEFAULT_DEVICE_STR, text, sizeof text);
    vx::fw::ForEachEntry(text, [&](char *entry) {
        char *name, *args;
        vx::fw::SplitEntry(entry, ",", &name, &args);
        if (name[0] == '\0')
            return true;
        vx_device *dev = nullptr;
        bool added = false;
        if (VxDevFind(&dev, name) != VXE_OK) {
            // A device that cannot be started is left out, and the walk goes on with the next
            // entry.
            if (VxDevAdd(&dev, name, with_args ? args : nullptr) != VXE_OK)
                return true;
            added = true;
        }
        bool stop = false;
        EnumerateDevice(dev, callback, arg, &stop);
        // Only a device added here is removed again; one that was already open stays. This comes
        // after the callback, which may be given strings that belong to the device.
        if (added)
            VxDevRemove(dev);
        return !stop;
    });
    return VXE_OK;
}

vx_error VxDevModeQuery(const char *device_name, vx_output_facility_enum_cbfn *callback, void *arg)
{
    vx_device *dev = nullptr;
    bool added = false;
    vx_error r = VxDevFind(&dev, device_name);
    // VXE_FAIL means that no open device matches, so the name is tried as an image.
    if (r == VXE_FAIL) {
        if ((r = VxDevAdd(&dev, device_name, nullptr)) != VXE_OK)
            return r;
        added = true;
    } else if (r != VXE_OK) {
        return r;
    }

    vx_int32 n = 0;
    // The count gives the size of the array that findMany then fills. A device without modes, or
    // unable to list them, ends in VXE_OK with no callback made.
    if (Ops(dev)->count && Ops(dev)->findMany &&
        Ops(dev)->count(dev, &n, VXT_OUTPUT_FACILITY, nullptr, nullptr) == VXE_OK && n > 0) {
        auto *modes = static_cast<vx_object **>(
            VxResAllocate(fw.res, sizeof(vx_object *) * static_cast<size_t>(n), VX_RES_APPLICATION));
        vx_int32 found = 0;
        if (modes && Ops(dev)->findMany(dev, modes, n, &found, VXT_OUTPUT_FACILITY, nullptr, nullptr) == VXE_OK) {
            VX_ASSERT_TEXT("devquery", "n == count", found == n);
            for (vx_int32 i = 0; i < found; i++) {
                vx_output_facility_info info;
                FillInfo(modes[i], &info);
                vx_value id;
                Query(modes[i], &id, VXT_IDENTIFIER_CSTR);
                // A nonzero result ends the listing, but the array and an added device are still
                // cleaned up below.
                if (callback(id.cstr, &info, arg) != 0)
                    break;
            }
        }
        // Frees just the array; the facilities in it are not released here.
        if (modes)
            VxResFree(modes);
    }
    if (added)
        VxDevRemove(dev);
    return VXE_OK;
}

vx_error VxRendererFacilityFind(vx_object **pfacility, vx_pixelmap *destination, vx_token scalar_type)
{
    return FindForDestination(pfacility, destination, scalar_type, kRenderer);
}

vx_error VxPrimitiveLibraryFind(vx_object **plibrary, vx_pixelmap *destination, vx_token scalar_type)
{
    return FindForDestination(plibrary, destination, scalar_type, kPrimitives);
}

vx_error VxFormatFacilityFind(vx_object **pformat, vx_object *renderer, vx_object *renderer_facility,
                              vx_token scalar_type, vx_token format_type)
{
    // The renderer itself is asked first, then its facility, and the defaults last.
    if (renderer && FindIn(renderer, pformat, format_type, nullptr) == VXE_OK)
        return VXE_OK;
    // A facility given by the caller takes precedence; the renderer is asked for its own only when
    // none was given.
    if (renderer_facility == nullptr && renderer) {
        vx_value v;
        if (Query(renderer, &v, VXT_RENDERER_FACILITY_O) == VXE_OK)
            renderer_facility = static_cast<vx_object *>(v.o);
    }
    if (FindIn(renderer_facility, pformat, format_type, nullptr) == VXE_OK)
        return VXE_OK;
    return FindDefault(pformat, kFormat, format_type, scalar_type);
}

} // extern "C"
