// What a scene file must be before the asset library sees it: its kind from
// its name and bytes, and the structure of a glTF file's node tree.
#ifndef VEXA_FMT_SCENE_CHECK_H
#define VEXA_FMT_SCENE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <vexa/fmt_scene.h>

namespace vx::fmt {

vx_scene_kind SceneKindOf(const char *name, std::span<const std::uint8_t> head);

// Empty when the glTF file (JSON, or binary with its JSON chunk) is one the
// asset library may read; otherwise why not. Refused: JSON nested deeper
// than kJsonDepthMax (the library's parser recurses), a node that is its own
// ancestor or the child of two nodes (the library would recurse for ever or
// copy a subtree once for every path to it), a node index out of range, and
// a binary file whose chunks do not fit it.
std::string GltfRefusal(std::span<const std::uint8_t> bytes, bool binary);

constexpr int kJsonDepthMax = 64;

// Empty when the OBJ file's faces, lines and points name only vertices,
// texture vertices and normals it has by then; otherwise why not (the
// library's OBJ reader leaks what it made when it finds one that is not).
std::string ObjRefusal(std::span<const std::uint8_t> bytes);

} // namespace vx::fmt

#endif
