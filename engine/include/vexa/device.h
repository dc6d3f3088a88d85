/* Devices: the open-device table, device start, enumeration of the
 * configured devices and their modes, and the default facilities. */
#ifndef VEXA_DEVICE_H
#define VEXA_DEVICE_H

#include "base.h"
#include "image.h"
#include "object.h"

VX_BEGIN_DECLS

struct vx_pixelmap;

/* Devices and facilities are object containers. */
typedef vx_object vx_device;

/* A driver's entry: starts its device; args is the argument text (may be
 * null). Null when the device cannot start. */
typedef vx_device *vx_device_begin_fn(const char *args);

/* What the mode enumeration tells about an output facility. fullscreen is 1
 * unless the facility says otherwise; the other fields are 0 unless it says. */
typedef struct vx_output_facility_info {
    vx_int32 width, width_min, width_max;
    vx_int32 height, height_min, height_max;
    vx_uint8 pixel_type;
    vx_int32 pixel_bits;
    vx_int32 indexed;
    vx_int32 fullscreen;
} vx_output_facility_info;

/* A non-zero result ends the enumeration. */
typedef vx_int32 vx_device_enum_cbfn(const char *identifier, vx_uint32 version, const char *creator,
                                     const char *title, const char *product, const char *product_version,
                                     void *arg);
typedef vx_int32 vx_output_facility_enum_cbfn(const char *identifier, vx_output_facility_info *info, void *arg);

/* Loads the driver image and starts its device. */
vx_error VxDevAdd(vx_device **pdev, const char *image, const char *args);
/* Starts a device from a begin function in the program (no image). */
vx_error VxDevAddStatic(vx_device **pdev, vx_device_begin_fn *begin, const char *args);
/* An open device whose identifier matches image, else as VxDevAdd. */
vx_error VxDevCheckAdd(vx_device **pdev, const char *image, const char *args);
/* Frees the device and releases its image. */
vx_error VxDevRemove(vx_device *dev);

/* Lookups over the open devices in table order. The first of them loads the
 * configured drivers (once per framework start). */
vx_error VxDevFind(vx_device **pdev, const char *pattern);
vx_error VxDevFindMany(vx_device **devices, vx_int32 *pcount, vx_int32 max, const char *pattern);
vx_error VxDevCount(vx_int32 *pcount, const char *pattern);
vx_error VxDevContainedFind(vx_object **pobject, vx_token type, const char *pattern, vx_token_value *tv);
vx_error VxDevContainedFindMany(vx_object **objects, vx_int32 max, vx_int32 *pcount, vx_token type,
                                const char *pattern, vx_token_value *tv);
vx_error VxDevContainedCount(vx_int32 *pcount, vx_token type, const char *pattern, vx_token_value *tv);

/* Starts a device and makes its screen. setup is "name[,arguments]" (null:
 * the configured default device; "" or "*": any open device's first output
 * facility). The arguments are a token-value text; the pairs of tv (or of
 * the variadic list, ended by token 0) replace those of the same token. */
vx_error VxDevBegin(struct vx_pixelmap **pscreen, const char *setup);
vx_error VxDevBeginVar(struct vx_pixelmap **pscreen, const char *setup, ...);
vx_error VxDevBeginTV(struct vx_pixelmap **pscreen, const char *setup, vx_token_value *tv);
struct vx_pixelmap *VxDevLastBeginQuery(void);
void VxDevLastBeginSet(struct vx_pixelmap *screen);

/* One device at a time, kept for old programs. */
struct vx_pixelmap *VxDevBeginOld(const char *setup);
void VxDevEndOld(void);
/* Through the colour table of the last begun screen; nothing without one. */
void VxDevPaletteSetOld(struct vx_pixelmap *palette);
void VxDevPaletteSetEntryOld(vx_int32 index, vx_uint32 colour);

/* Calls back for each configured device (loading those not open, and
 * removing them again afterwards). Returns 0. */
vx_error VxDevEnumConfigured(vx_device_enum_cbfn *callback, void *arg);
/* Calls back for each output facility of the named device, loading it for
 * the time of the call when it is not open. */
vx_error VxDevModeQuery(const char *device_name, vx_output_facility_enum_cbfn *callback, void *arg);

/* The default facilities: the destination's own, then any open device's,
 * then those of the software drivers, loaded on demand. scalar_type is
 * FIXED, FLOAT or 0 (either). */
vx_error VxRendererFacilityFind(vx_object **pfacility, struct vx_pixelmap *destination, vx_token scalar_type);
vx_error VxPrimitiveLibraryFind(vx_object **plibrary, struct vx_pixelmap *destination, vx_token scalar_type);
vx_error VxFormatFacilityFind(vx_object **pformat, vx_object *renderer, vx_object *renderer_facility,
                              vx_token scalar_type, vx_token format_type);

VX_END_DECLS

#endif
