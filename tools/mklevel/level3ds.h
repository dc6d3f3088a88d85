// A 3D Studio file written from meshes, materials, lights and a camera:
// the little-endian chunk file a level is, with only the chunks the game's
// importer reads.
#ifndef QUON_TOOLS_MKLEVEL_LEVEL3DS_H
#define QUON_TOOLS_MKLEVEL_LEVEL3DS_H

#include <cstdint>
#include <string>
#include <vector>

namespace quon::mklevel {

struct Vec3 {
    float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

struct Rgb {
    uint8_t r, g, b;
};

// Shading values as the file holds them: wire, flat, Gouraud.
enum Shading : uint16_t { kWire = 0, kFlat = 1, kGouraud = 2 };

struct Material {
    std::string name;    // at most 16 characters
    Rgb ambient, diffuse, specular;
    uint16_t shininess;  // percent
    Shading shading;
    std::string map;     // texture file name (8.3), or empty
};

struct Face {
    uint16_t a, b, c;
    uint32_t smoothing; // group bits, 0 for none
};

// Faces are counter-clockwise seen from their front.
struct Mesh {
    std::string name;     // at most 10 characters
    std::string material; // every face's, or none
    std::vector<Vec3> vertices;
    std::vector<float> uv; // two per vertex, or none
    std::vector<Face> faces;
};

struct Light {
    std::string name;
    Vec3 position;
    Rgb colour;
    bool spot = false;
    Vec3 target{};
    float hotspot = 0, falloff = 0; // degrees
};

struct Camera {
    std::string name;
    Vec3 position, target;
    float bank, lens; // degrees, millimetres
};

struct Scene {
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Light> lights;
    std::vector<Camera> cameras;
};

// The file's bytes; empty, with the reason in *error, when a name or count
// does not fit the format.
std::string Level3dsBytes(const Scene &scene, std::string *error);

} // namespace quon::mklevel

#endif
