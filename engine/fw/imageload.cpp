// The engine's own image loader.
#include "fw/image_private.h"

namespace vx::fw {

// Not there yet: every file is "no image", so references fall through to the
// host loader.
vx_image *EngineImageLoad(const char *)
{
    return nullptr;
}

} // namespace vx::fw
