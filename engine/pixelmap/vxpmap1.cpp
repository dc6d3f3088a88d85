// The image VXPMAP1.
#include "fw/image_private.h"
#include "pixelmap/pm_private.h"
#include "pixelmap/vxpmap1.h"

namespace {

// Makes resident images that share one constant table, through which a driver can reach the
// engine's own pixelmap functions. ResidentImage is the way in: it passes the caller's identifier,
// the table's address and its entry count to the framework's allocator and returns the result as
// it comes. The table is static and constant, so its address stays valid for the whole run,
// however many images are made from it. The entries run in byte order of their names, capitals
// before the underscore and copyFrom before copyFromDirty; a new entry belongs at its place in
// that order.
const vx::fw::ResidentExport kPixelmapExports[] = {
    VX_RESIDENT_EXPORT(PixelmapCopyBitsClip),
    VX_RESIDENT_EXPORT(PixelmapLineClip),
    VX_RESIDENT_EXPORT(PixelmapPointClip),
    VX_RESIDENT_EXPORT(PixelmapRectangleClip),
    VX_RESIDENT_EXPORT(PixelmapRectangleClipTwo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_copy),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_copyBits),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_copyDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_copyFrom),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_copyFromDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_copyTo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_copyToDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_directLock),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_directUnlock),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_doubleBuffer),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_doubleBufferDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_fill),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_fillDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_flush),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_line),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_rectangle),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_rectangle2),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_synchronise),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_text),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_gen_textBounds),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_allocateSub),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_copy),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_copyBits),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_copyDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_copyFrom),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_copyFromDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_copyTo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_copyToDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_device),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_doubleBuffer),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_doubleBufferDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_fill),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_fillDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_free),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_identifier),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_isType),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_line),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_match),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_originSet),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_pixelAddressQuery),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_pixelAddressSet),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_pixelQuery),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_pixelSet),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rectangleCopy),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rectangleCopyFrom),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rectangleCopyTo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rectangleFill),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rectangleStretchCopy),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rectangleStretchCopyFrom),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rectangleStretchCopyTo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_resize),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rowQuery),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rowSet),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_rowSize),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_space),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_templateQuery),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_type),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_mem_validSource),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_copyBits),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_copyDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_copyFrom),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_copyFromDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_copyTo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_copyToDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_doubleBuffer),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_doubleBufferDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_fill),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_fillDirty),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_pixelAddressQuery),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_pixelAddressSet),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_pixelQuery),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_pixelSet),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_rectangleCopyFrom),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_rectangleCopyTo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_rectangleFill),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_rectangleStretchCopyFrom),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_rectangleStretchCopyTo),
    VX_RESIDENT_EXPORT(_M_vx_device_pixelmap_null_resize),
};

} // namespace

namespace vx::pm {

// The identifier goes through untouched and is not compared with an expected name here, so the
// caller decides what the image is called. Nothing is cached: two calls with the same identifier
// make two separate requests to the allocator. A null result also goes straight back, so the
// caller has to test for it before using or listing the image. The function keeps no state of its
// own, and the same table serves whatever identifier is given.
vx_image *ResidentImage(const char *identifier)
{
    // The division turns the array's size in bytes into a number of entries, so the count follows
    // the table when a line is added or removed: three entries of 16 bytes would give 48 / 16 = 3.
    // This holds only while kPixelmapExports is a true array in view of this line; with a pointer,
    // sizeof would measure the pointer and the count would be wrong. The count travels beside the
    // table because an array that decays to a pointer loses its length.
    return vx::fw::ResidentImageAllocate(identifier, kPixelmapExports,
                                         sizeof kPixelmapExports / sizeof kPixelmapExports[0]);
}

} // namespace vx::pm
