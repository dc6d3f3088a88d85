// What the framework's modules share among themselves and nothing else sees.
#ifndef VEXA_FW_PRIVATE_H
#define VEXA_FW_PRIVATE_H

#include <vexa/fw.h>

namespace vx::fw {

// Records of the classes the resource code needs before the class registry
// exists: registry entries and the anchor.
vx_resource_class *RegistryClass();
vx_resource_class *AnchorClass();

// Adds the built-in resource classes, in their fixed order.
void AddBuiltinClasses();

} // namespace vx::fw

#endif
