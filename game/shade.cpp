// The shade table textured materials are lit through, one per pixel type of
// the back buffer.
#include "game_private.h"

vx_error ShadeTableLoad(vx_uint8 pixel_type)
{
    const char *file = nullptr;
    switch (pixel_type) {
    case VX_PMT_INDEX_8:
        file = "winsh8.tab";
        break;
    case VX_PMT_RGB_555:
        file = "winsh15.tab";
        break;
    case VX_PMT_RGB_565:
        file = "winsh16.tab";
        break;
    }
    vx_pixelmap *table = file ? VxPixelmapLoad(file) : nullptr;
    if (table == nullptr) {
        VxFailure("Could not load shade table");
        return VXE_FAIL;
    }
    VxTableAdd(table);
    return VXE_OK;
}
