// glTF 2.0 files made by the tests: meshes, nodes and the JSON of whatever
// else a test puts in (materials, lights, cameras), written as .gltf with
// its buffer inline or as .glb.
#ifndef QUON_TESTS_GLTF_WRITER_H
#define QUON_TESTS_GLTF_WRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quon::test {

struct GltfMesh {
    std::string name;
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> normals;   // none, or one per vertex
    std::vector<float> uvs;       // none, or u, v per vertex
    std::vector<uint32_t> indices;
    int material = -1;
};

struct GltfNode {
    std::string name;
    int mesh = -1;
    std::vector<int> children;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1}; // quaternion x, y, z, w
    std::array<float, 3> scale{1, 1, 1};
    std::string extra; // more members of the node's JSON object, comma first
};

struct Gltf {
    std::vector<GltfMesh> meshes;
    std::vector<GltfNode> nodes;
    std::vector<int> scene; // the scene's root nodes
    // Top-level members written as given ("materials": [...], ...), comma
    // separated, no leading comma.
    std::string more;
    std::string image; // PNG bytes: images[0] in the buffer, when present

    std::string Json(bool binary = false) const;
    std::string Glb() const;

private:
    std::string Buffer(std::string *views, std::string *accessors, std::string *primitives) const;
};

std::string Base64(const std::string &bytes);

} // namespace quon::test

#endif
