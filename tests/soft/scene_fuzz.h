// A scene made from arbitrary bytes and drawn through the whole engine with
// the software renderer: one flat mesh with a convex outline (a jittered
// grid or a fan), a camera near it so hither, yon and the guard band cut it,
// clip planes, the mesh split over several models added one by one to a
// depth-buffered or a bucket-sorted scene, with its map and table updated
// or freed and stored again between the adds; every pixel counted through
// an 8-bit blend table that adds one. Shared by a test with fixed seeds and
// a libFuzzer target.
#ifndef QUON_TESTS_SOFT_SCENE_FUZZ_H
#define QUON_TESTS_SOFT_SCENE_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quon::test {

struct SceneCheck {
    // Empty when every pixel was drawn at most once and none was left out
    // between drawn ones; else what went wrong.
    std::string failure;
    // What the scene asked of the renderer, so a run can tell it reached
    // the cases it is for.
    int drawn = 0;              // pixels
    bool buckets = false;       // bucket-sorted rather than depth-buffered
    bool near = false;          // a vertex nearer than hither, or behind the eye
    bool guard = false;         // a vertex in front beyond the guard band
    int changes = 0;            // buffers updated or freed between adds
    bool grazing = false;       // a clip surface a hair from a vertex: holes checked, not doubles
    int twice = 0;              // pixels drawn more than once
};

// Starts and ends the scene database itself; the software renderer's
// drivers must be where the engine finds them.
SceneCheck CheckScene(const uint8_t *data, size_t size);

} // namespace quon::test

#endif
