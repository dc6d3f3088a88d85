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

// Empties the DatafileStack: what it points to is gone with the engine.
void DatafileStackReset();

// Free callback of the FILE class: closes the file.
void FileFree(void *res, vx_uint8 res_class, vx_uint32 size);

// Free callback of the IMAGE class: unlists the image and releases the
// images it imports from.
void ImageFree(void *res, vx_uint8 res_class, vx_uint32 size);

// Free callback of the OBJECT class: calls the object's own free.
void ObjectFree(void *res, vx_uint8 res_class, vx_uint32 size);

} // namespace vx::fw

#endif
