// An asset library scene turned into the import result the 3D Studio
// importer makes.
#ifndef VEXA_FMT_SCENE_CONVERT_H
#define VEXA_FMT_SCENE_CONVERT_H

#include <string>

#include <vexa/fmt.h>

struct aiScene;

namespace vx::fmt {

// The asset library's steps after reading a file, fixed for every import
// (scene_import.cpp says which).
unsigned SceneImportSteps();

// Empty when the scene holds nothing the conversion refuses; otherwise why:
// an index out of range, a position, normal, texture coordinate or
// transform that is not finite, a node reached twice. Checked before
// anything is made.
std::string SceneRefusal(const aiScene &scene);

// The result record, as Vx3dsImport's options and settings ask for it;
// null without memory. The scene must have passed SceneRefusal.
vx_fmt_results *SceneConvert(const aiScene &scene, const char *name, vx_uint16 options,
                             const vx_3ds_settings &settings);

} // namespace vx::fmt

#endif
