// Defaults the framework installs from the standard-library layer.
#ifndef VEXA_STD_PRIVATE_H
#define VEXA_STD_PRIVATE_H

#include <vexa/fw.h>

namespace vx::sys {

const vx_allocator *MallocAllocator();

} // namespace vx::sys

#endif
