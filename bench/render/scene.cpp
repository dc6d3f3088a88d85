/*
 * Turns a 3DS level and the TGA images its materials name into flat vertex, index and RGBA arrays.
 * LoadScene walks the library's mesh list, and calls LoadTga the first time a texture name turns
 * up; later meshes reuse its index. Both report failure by returning false with a reason in the
 * error string, and a failed LoadScene leaves whatever it had already added in the scene. The
 * library's file object is released on each path once it has loaded, so everything kept is copied
 * out first.
 */
#include "scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

namespace bench {

bool LoadTga(const std::string &path, Texture *t, std::string *error)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    if (data.size() < 18 || (data[2] != 2 && data[2] != 10) || (data[16] != 24 && data[16] != 32)) {
        *error = path + ": not a true-colour TGA";
        return false;
    }
    // Sizes are little-endian 16-bit: bytes 0x80, 0x02 give 128 + 2 * 256 = 640.
    const int w = data[12] | data[13] << 8, h = data[14] | data[15] << 8, bpp = data[16] / 8;
    const bool top_first = data[17] & 0x20;
    size_t at = 18 + data[0];
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(w) * h * bpp);
    while (pixels.size() < size_t(w) * h * bpp && at < data.size()) {
        if (data[2] == 2) {
            pixels.push_back(data[at++]);
            continue;
        }
        // A packet header holds the pixel count less one in its low seven bits and the run flag in
        // the top one: 0x83 repeats the next pixel four times, 0x03 is followed by four separate
        // pixels.
        const int count = (data[at] & 0x7F) + 1;
        const bool run = data[at++] & 0x80;
        for (int i = 0; i < count && at + bpp <= data.size(); ++i) {
            pixels.insert(pixels.end(), data.begin() + at, data.begin() + at + bpp);
            if (!run)
                at += bpp;
        }
        // A run's single pixel is stepped over only after its last repeat.
        if (run)
            at += bpp;
    }
    if (pixels.size() < size_t(w) * h * bpp) {
        *error = path + ": cut short";
        return false;
    }
    t->width = w, t->height = h;
    t->rgba.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Without the top-first flag rows are stored bottom up, so at height 480 output row 0
            // comes from stored row 479.
            const uint8_t *s = &pixels[(size_t(top_first ? y : h - 1 - y) * w + x) * bpp];
            uint8_t *d = &t->rgba[(size_t(y) * w + x) * 4];
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = bpp == 4 ? s[3] : 255;
        }
    return true;
}

bool LoadScene(const std::string &dir, const std::string &name, Scene *scene, std::string *error)
{
    Lib3dsFile *file = lib3ds_file_load((dir + "/" + name).c_str());
    if (file == nullptr) {
        *error = "lib3ds cannot read " + dir + "/" + name;
        return false;
    }
    std::map<std::string, int> textures;
    for (Lib3dsMesh *m = file->meshes; m; m = m->next) {
        // The material lookup below reads face 0, so a mesh must have one.
        if (m->faces == 0)
            continue;
        std::vector<Lib3dsVector> normals(size_t(m->faces) * 3);
        lib3ds_mesh_calculate_normals(m, normals.data());
        Mesh mesh;
        // The first face's material stands for the whole mesh.
        if (Lib3dsMaterial *mat = lib3ds_file_material_by_name(file, m->faceL[0].material)) {
            mesh.diffuse = {mat->diffuse[0], mat->diffuse[1], mat->diffuse[2]};
            std::string tex = mat->texture1_map.name;
            if (!tex.empty()) {
                // The index offered is the texture count before the append, which is the slot the
                // new texture then takes.
                auto [it, added] = textures.emplace(tex, static_cast<int>(scene->textures.size()));
                if (added) {
                    scene->textures.emplace_back();
                    if (!LoadTga(dir + "/" + tex, &scene->textures.back(), error)) {
                        lib3ds_file_free(file);
                        return false;
                    }
                }
                mesh.texture = it->second;
            }
        }
        // Keyed on exact normal values, so a point on a hard edge gets a vertex for each distinct
        // normal.
        std::map<std::tuple<unsigned, float, float, float>, uint16_t> welded;
        for (unsigned f = 0; f < m->faces; ++f)
            for (int k = 0; k < 3; ++k) {
                const unsigned p = m->faceL[f].points[k];
                const float *n = normals[f * 3 + k];
                auto [it, added] = welded.emplace(std::make_tuple(p, n[0], n[1], n[2]),
                                                  static_cast<uint16_t>(mesh.positions.size() / 3));
                if (added) {
                    mesh.positions.insert(mesh.positions.end(), m->pointL[p].pos, m->pointL[p].pos + 3);
                    mesh.normals.insert(mesh.normals.end(), n, n + 3);
                    const float *uv = p < m->texels ? m->texelL[p] : nullptr;
                    mesh.uvs.push_back(uv ? uv[0] : 0.0f);
                    mesh.uvs.push_back(uv ? uv[1] : 0.0f);
                }
                mesh.indices.push_back(it->second);
            }
        scene->triangles += m->faces;
        scene->meshes.push_back(std::move(mesh));
    }
    lib3ds_file_free(file);
    return true;
}

} // namespace bench
