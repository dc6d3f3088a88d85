// The benchmark's scenes as the yardstick renderers take them: meshes read
// with lib3ds, normals smoothed by the file's smoothing groups, corners
// with the same point and normal welded; textures as RGBA; and the view.
#ifndef QUON_BENCH_RENDER_SCENE_H
#define QUON_BENCH_RENDER_SCENE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
};

struct Mesh {
    std::vector<float> positions, normals, uvs; // 3, 3, 2 per vertex
    std::vector<uint16_t> indices;
    std::array<float, 3> diffuse{1, 1, 1};
    int texture = -1; // into Scene::textures
};

struct Scene {
    std::vector<Mesh> meshes;
    std::vector<Texture> textures;
    size_t triangles = 0;
};

// The view of the scenes' README.
struct View {
    static constexpr int kWidth = 640, kHeight = 480;
    static constexpr float kEye[3] = {-29, -27, 7}, kTarget[3] = {10, 8, 3};
    static constexpr float kFovDegrees = 60, kNear = 0.5f, kFar = 300;
    static constexpr float kClear[3] = {0.10f, 0.10f, 0.20f};
    static constexpr float kAmbient = 0.25f, kLinearAttenuation = 1.0f / 12.0f;
    struct Light {
        float position[3], colour[3];
    };
    static constexpr Light kLights[2] = {{{-14, -12, 10}, {1.00f, 0.90f, 0.75f}},
                                         {{16, 14, 10}, {0.65f, 0.75f, 1.00f}}};
};

// False, with the reason, when the file or a texture cannot be read.
bool LoadScene(const std::string &dir, const std::string &name, Scene *scene, std::string *error);

// A true-colour TGA (24 or 32 bits, uncompressed or run-length encoded).
bool LoadTga(const std::string &path, Texture *t, std::string *error);

} // namespace bench

#endif
