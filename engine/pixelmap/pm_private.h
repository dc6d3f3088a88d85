// What the pixelmap module's files share: the module state, the memory
// device's table, pixel addressing and the line walker.
#ifndef VEXA_PIXELMAP_PM_PRIVATE_H
#define VEXA_PIXELMAP_PM_PRIVATE_H

#include <cstddef>

#include <vexa/pixelmap.h>
#include <vexa/pixelmap_device.h>

namespace vx::pm {

struct State {
    void *res;                       // anchor: parent of every memory pixelmap
    vx_tv_template *query_template;  // built on first use, freed with the anchor
    vx_tv_template *match_template;
};
extern State g_state;

extern const vx_device_pixelmap_dispatch kMemDispatch;

constexpr vx_uint8 kBothRunFlags = VX_PMF_CONTIGUOUS | VX_PMF_WHOLE_PIXEL_ROWS;

// A type code outside the table reads as a row of zeros: 0 bits, so the
// memory device draws nothing with it.
inline const vx_pixelmap_type_info &TypeInfo(vx_uint8 type)
{
    static constexpr vx_pixelmap_type_info kInvalid{};
    return type < VX_PMT_MAX ? VxPixelmapTypeInfo[type] : kInvalid;
}

inline int BytesPerPixel(const vx_pixelmap *pm)
{
    return TypeInfo(pm->type).bits / 8;
}

// Pixel (x, y) of the pixelmap's own rectangle (origin added, base not).
inline vx_uint8 *PixelAddress(const vx_pixelmap *pm, vx_int32 x, vx_int32 y)
{
    return static_cast<vx_uint8 *>(pm->pixels) + (ptrdiff_t{pm->base_y} + y) * pm->row_bytes +
           (ptrdiff_t{pm->base_x} + x) * BytesPerPixel(pm);
}

inline vx_object *AsObject(vx_pixelmap *pm)
{
    return reinterpret_cast<vx_object *>(pm);
}

// A pixelmap made without a device (read from a file, built statically)
// becomes a memory pixelmap the first time an operation sees it.
inline vx_pixelmap *Ready(vx_pixelmap *pm)
{
    if (pm->dispatch == nullptr)
        pm->dispatch = &kMemDispatch;
    return pm;
}

// Which side carries out a copy from src into dst: dst's plain method when
// both belong to one device, dst's To method when it can read src's memory,
// src's From method when src's device can write into dst's.
enum class Route { Same, To, From, Unsupported };
Route CopyRoute(vx_pixelmap *dst, vx_pixelmap *src);

// The symmetric double-step walk over a line that already lies inside the
// target: both ends inclusive, plot(x, y) once per pixel.
template <class Plot>
void WalkLine(vx_int32 ax, vx_int32 ay, vx_int32 bx, vx_int32 by, Plot &&plot);

} // namespace vx::pm

#include "pixelmap/line_walk.h"

#endif
