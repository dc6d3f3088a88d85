// No-op pixelmap methods, for devices whose pixelmaps cannot be drawn on:
// each does nothing and reports success.
#include "pixelmap/pm_private.h"

extern "C" {

// Takes its parameters unnamed, so nothing a caller passes is read or written: pixelmaps keep
// their contents and out pointers keep the value they came with. No method here calls another and
// no state is shared, so they can be called in any order and with any arguments, null included. A
// caller that wants a result must set its own default first, since VXE_OK does not mean that
// anything was filled in.
vx_error _M_vx_device_pixelmap_null_copyBits(vx_pixelmap *, const vx_point *, const vx_uint8 *, vx_uint16,
                                             const vx_rectangle *, vx_uint32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_copyDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *, vx_int32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_copyFrom(vx_pixelmap *, vx_pixelmap *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_copyFromDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *, vx_int32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_copyTo(vx_pixelmap *, vx_pixelmap *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_copyToDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *, vx_int32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_doubleBuffer(vx_pixelmap *, vx_pixelmap *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_doubleBufferDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *, vx_int32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_fill(vx_pixelmap *, vx_uint32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_fillDirty(vx_pixelmap *, vx_uint32, const vx_rectangle *, vx_int32)
{
    return VXE_OK;
}

// Success comes back with both out parameters unwritten, so a caller that goes on to use the
// address must have initialised it and test it as well as the return value.
vx_error _M_vx_device_pixelmap_null_pixelAddressQuery(vx_pixelmap *, void **, vx_uint32 *, const vx_point *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_pixelAddressSet(vx_pixelmap *, void *, vx_uint32 *)
{
    return VXE_OK;
}

// The colour is left as the caller set it; VxPixelmapPixelGet starts from 0, so through this
// method it gives 0.
vx_error _M_vx_device_pixelmap_null_pixelQuery(vx_pixelmap *, vx_uint32 *, const vx_point *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_pixelSet(vx_pixelmap *, const vx_point *, vx_uint32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_rectangleCopyFrom(vx_pixelmap *, const vx_point *, vx_pixelmap *,
                                                      const vx_rectangle *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_rectangleCopyTo(vx_pixelmap *, const vx_point *, vx_pixelmap *,
                                                    const vx_rectangle *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_rectangleFill(vx_pixelmap *, const vx_rectangle *, vx_uint32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_rectangleStretchCopyFrom(vx_pixelmap *, const vx_rectangle *, vx_pixelmap *,
                                                             const vx_rectangle *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_null_rectangleStretchCopyTo(vx_pixelmap *, const vx_rectangle *, vx_pixelmap *,
                                                           const vx_rectangle *)
{
    return VXE_OK;
}

// The pixelmap keeps its old width and height, yet VxPixelmapResize sees VXE_OK and hands it back
// as resized.
vx_error _M_vx_device_pixelmap_null_resize(vx_pixelmap *, vx_int32, vx_int32)
{
    return VXE_OK;
}

} // extern "C"
