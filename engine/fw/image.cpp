// Images: the list of loaded images, and the resident images that export the
// engine's own functions to drivers.
#include <algorithm>
#include <cstring>

#include <vexa/fw.h>
#include <vexa/image.h>

#include "fw/image_private.h"

namespace vx::fw {

vx_image *ResidentImageAllocate(const char *identifier, const ResidentExport *exports, vx_uint32 n)
{
    auto *image = static_cast<vx_image *>(VxResAllocate(::fw.res, sizeof(vx_image), VX_RES_IMAGE));
    if (image == nullptr)
        return nullptr;
    size_t name_bytes = 0;
    for (vx_uint32 i = 0; i < n; i++)
        name_bytes += std::strlen(exports[i].name) + 2;

    auto *sorted = static_cast<ResidentExport *>(VxResAllocate(image, sizeof(ResidentExport) * n, VX_RES_IMAGE_NAMES));
    image->functions = static_cast<void **>(VxResAllocate(image, sizeof(void *) * n, VX_RES_IMAGE_NAMES));
    image->names = static_cast<char **>(VxResAllocate(image, sizeof(char *) * n, VX_RES_IMAGE_NAMES));
    image->name_ordinals = static_cast<vx_uint16 *>(VxResAllocate(image, sizeof(vx_uint16) * n, VX_RES_IMAGE_NAMES));
    auto *text = static_cast<char *>(VxResAllocate(image, name_bytes, VX_RES_IMAGE_NAMES));
    if (!sorted || !image->functions || !image->names || !image->name_ordinals || !text) {
        VxResFree(image);
        return nullptr;
    }

    // The leading '_' is common to all, so sorting the plain names sorts the
    // stored ones.
    std::copy(exports, exports + n, sorted);
    std::sort(sorted, sorted + n, [](const ResidentExport &a, const ResidentExport &b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (vx_uint32 i = 0; i < n; i++) {
        VX_ASSERT_TEXT("image", "i == 0 || strcmp(names[i-1], names[i]) != 0",
                       i == 0 || std::strcmp(sorted[i - 1].name, sorted[i].name) != 0);
        image->names[i] = text;
        *text++ = '_';
        size_t len = std::strlen(sorted[i].name) + 1;
        std::memcpy(text, sorted[i].name, len);
        text += len;
        image->functions[i] = sorted[i].address;
        image->name_ordinals[i] = static_cast<vx_uint16>(i);
    }
    VxResFree(sorted);

    image->identifier = identifier;
    image->type = VX_IMAGE_RESIDENT;
    image->ref_count = 1;
    image->ordinal_base = 1;
    image->n_functions = n;
    image->n_names = n;
    return image;
}

} // namespace vx::fw

extern "C" {

vx_bool VxImageAdd(vx_image *image)
{
    VxAddHead(&fw.images, &image->node);
    return 1;
}

vx_bool VxImageRemove(vx_image *image)
{
    VxRemove(&image->node);
    return 1;
}

vx_image *VxImageFind(const char *pattern)
{
    if (fw.images.head == nullptr) // not started
        return nullptr;
    for (vx_node *n = fw.images.head; n->next; n = n->next) {
        auto *image = reinterpret_cast<vx_image *>(n);
        if (VxNamePatternMatch(pattern, image->identifier))
            return image;
    }
    return nullptr;
}

} // extern "C"
