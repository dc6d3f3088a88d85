// An asset library scene (glTF 2.0 or OBJ, loaded with the fixed steps of
// scene_import.cpp) becomes the actors, models, materials, maps, lights and
// cameras of the 3D Studio importer's result, reported in its style.
#include "fmt/scene_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <assimp/material.h>
#include <assimp/scene.h>

#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/std.h>
#include <vexa/texture.h>
#include <vexa/v1db.h>

#include "fmt/import3ds.h"
#include "fmt/names.h"

namespace vx::fmt {
namespace {

constexpr unsigned kModelMax = 65535; // vertices and faces of one model
constexpr size_t kNameMax = 63;       // well within what a material script reads back
constexpr float kDegreeUnits = 182.044444f;
constexpr float kRadianDegrees = 57.2957795f;

bool Finite(const aiVector3D &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const aiMatrix4x4 &m)
{
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

// glTF is Y-up and so, by custom, is OBJ; a 3D Studio scene is Z-up. A
// point (x, y, z) of the file is (x, -z, y) of the 3D Studio scene: up
// stays up and the file's front (+Z, towards its viewer) faces -Y, towards
// a 3D Studio front view. Units stay: a metre of the file is a unit. When
// the settings convert 3D Studio axes ((x, y, z) becomes (x, z, -y)) the
// two turns cancel and the file's own axes remain.
aiMatrix4x4 Basis(const vx_3ds_settings &settings)
{
    if (settings.flags & VX_3DS_CONVERT_AXES)
        return aiMatrix4x4();
    return aiMatrix4x4(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
}

// Column vectors (the library's) to the engine's rows.
vx_matrix34 EngineMatrix(const aiMatrix4x4 &a, float scale)
{
    vx_matrix34 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = a[j][i];
    for (int j = 0; j < 3; ++j)
        m.m[3][j] = a[j][3] * scale;
    return m;
}

vx_uint32 ColourWord(float r, float g, float b)
{
    auto byte = [](float c) { return static_cast<vx_uint32>(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

float Grey(const aiColor3D &c)
{
    return 0.3f * c.r + 0.6f * c.g + 0.1f * c.b;
}

// A file name's stem, as map names are (the level's images are found by it).
std::string Stem(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    std::string stem = base;
    if (size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    return stem;
}

// Names the engine's objects can carry, each once among its kind.
class Names {
public:
    std::string Make(const std::string &wanted, const char *fallback, unsigned n)
    {
        std::string base = wanted.empty() ? fallback + std::to_string(n) : wanted;
        if (base.size() > kNameMax)
            base.resize(kNameMax);
        std::vector<char> buffer(base.begin(), base.end());
        buffer.push_back('\0');
        NameSanitise(buffer.data());
        base = buffer.data();
        std::string name = base;
        for (unsigned k = 2; !used_.insert(name).second; ++k) {
            const std::string suffix = "-" + std::to_string(k);
            name = base.substr(0, kNameMax - suffix.size()) + suffix;
        }
        return name;
    }

private:
    std::unordered_set<std::string> used_;
};

// Vertices of a model by an equal key (position, or position and normal):
// each gets the first vertex with its key. Open addressing in flat arrays,
// since a level holds tens of thousands of corners.
std::vector<unsigned> FirstOfKey(const std::vector<std::array<float, 6>> &keys, size_t width)
{
    size_t size = 64;
    while (size < 2 * keys.size())
        size *= 2;
    std::vector<unsigned> slots(size, ~0u), first(keys.size());
    for (unsigned v = 0; v < keys.size(); ++v) {
        std::uint64_t h = 1469598103934665603ull;
        const auto *b = reinterpret_cast<const unsigned char *>(keys[v].data());
        for (size_t i = 0; i < width * sizeof(float); ++i)
            h = (h ^ b[i]) * 1099511628211ull;
        for (size_t i = h & (size - 1);; i = (i + 1) & (size - 1)) {
            if (slots[i] == ~0u) {
                slots[i] = first[v] = v;
                break;
            }
            if (std::memcmp(keys[slots[i]].data(), keys[v].data(), width * sizeof(float)) == 0) {
                first[v] = slots[i];
                break;
            }
        }
    }
    return first;
}

// Smoothing groups from the normals: faces that meet at a corner with the
// same position and normal are smoothed together (one component); two
// components that share only a position meet at a hard edge and get no
// group in common. Components take the lowest of the 16 groups that no
// component they meet has. Corners are the model's vertices.
void SmoothingGroups(const aiMesh &mesh, const std::vector<unsigned> &used, const vx_face *faces, size_t n,
                     std::vector<vx_uint16> &out)
{
    // Adding zero makes -0 and 0 one key.
    std::vector<std::array<float, 6>> keys(used.size());
    for (size_t i = 0; i < used.size(); ++i) {
        const aiVector3D &p = mesh.mVertices[used[i]];
        const aiVector3D n3 = mesh.mNormals ? mesh.mNormals[used[i]] : aiVector3D();
        keys[i] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f, n3.x + 0.0f, n3.y + 0.0f, n3.z + 0.0f};
    }
    const std::vector<unsigned> same_corner = FirstOfKey(keys, 6), same_place = FirstOfKey(keys, 3);

    std::vector<unsigned> root(n), owner(used.size(), ~0u);
    std::iota(root.begin(), root.end(), 0u);
    auto find = [&](unsigned f) {
        while (root[f] != f)
            f = root[f] = root[root[f]];
        return f;
    };
    for (unsigned f = 0; f < n; ++f)
        for (vx_uint16 v : faces[f].vertices) {
            unsigned &o = owner[same_corner[v]];
            if (o == ~0u)
                o = f;
            else
                root[find(f)] = find(o);
        }
    // The components met at each position, as short lists in flat arrays.
    std::vector<unsigned> head(used.size(), ~0u), item, next;
    for (unsigned f = 0; f < n; ++f)
        for (vx_uint16 v : faces[f].vertices) {
            const unsigned c = find(f), place = same_place[v];
            unsigned i = head[place];
            while (i != ~0u && item[i] != c)
                i = next[i];
            if (i == ~0u) {
                item.push_back(c);
                next.push_back(head[place]);
                head[place] = static_cast<unsigned>(item.size() - 1);
            }
        }
    std::vector<std::pair<unsigned, unsigned>> meets;
    for (unsigned h : head)
        for (unsigned a = h; a != ~0u && next[h] != ~0u; a = next[a])
            for (unsigned b = h; b != ~0u; b = next[b])
                if (a != b)
                    meets.emplace_back(item[a], item[b]);
    std::sort(meets.begin(), meets.end());
    std::vector<vx_uint16> group(n, 0);
    out.resize(n);
    for (unsigned f = 0; f < n; ++f) {
        const unsigned c = find(f);
        if (group[c] == 0) {
            vx_uint16 taken = 0;
            for (auto m = std::lower_bound(meets.begin(), meets.end(), std::make_pair(c, 0u));
                 m != meets.end() && m->first == c; ++m)
                taken |= group[m->second];
            // With all 16 taken, a hard edge may be smoothed: the least harm.
            vx_uint16 bit = 1;
            while (bit && (taken & bit))
                bit = static_cast<vx_uint16>(bit << 1);
            group[c] = bit ? bit : static_cast<vx_uint16>(1u << (c % 16));
        }
        out[f] = group[c];
    }
}

class Converter {
public:
    Converter(const aiScene &scene, const char *name, vx_uint16 options, const vx_3ds_settings &settings)
        : s_(scene), options_(options), settings_(settings), basis_(Basis(settings)),
          unbasis_(aiMatrix4x4(basis_).Transpose())
    {
        report_.file_name = name;
        report_.settings = &settings;
    }
    ~Converter();

    vx_fmt_results *Run();

private:
    struct Placed {
        const aiNode *node;
        vx_actor *parent;
        aiMatrix4x4 world;   // the file's, from the root
        aiMatrix4x4 undo;    // what the parent actor's frame adds to the node's
    };

    float Scale() const { return (settings_.flags1 & VX_3DS_SCALE) ? settings_.scale : 1.0f; }
    bool MakeModels(unsigned m);
    vx_model *MakeModel(const aiMesh &mesh, const std::string &name, const std::vector<unsigned> &faces,
                        std::vector<std::int32_t> &renumber);
    vx_material *Material(unsigned index);
    vx_pixelmap *Map(const std::string &name, const aiTexture *embedded = nullptr);
    vx_actor *Add(vx_actor *parent, vx_uint8 type, const std::string &name, const aiMatrix4x4 &local);
    bool Tree();
    bool Place(const Placed &p, std::vector<Placed> &pending);
    void Light(vx_actor *a, const aiLight &light, const aiMatrix4x4 &world);
    void Camera(vx_actor *a, const aiCamera &camera, const aiMatrix4x4 &world);
    vx_fmt_results *Results();

    const aiScene &s_;
    vx_uint16 options_;
    const vx_3ds_settings &settings_;
    ImportScene report_{};
    aiMatrix4x4 basis_, unbasis_;
    Names model_names_, material_names_;
    std::vector<std::vector<vx_model *>> models_; // per mesh
    std::vector<vx_model *> all_models_;
    std::vector<vx_material *> materials_;          // per library material, or null
    std::vector<vx_material *> made_materials_;     // in the order made
    std::vector<vx_pixelmap *> maps_;
    std::unordered_map<std::string, const aiLight *> lights_;
    std::unordered_map<std::string, const aiCamera *> cameras_;
    vx_actor *root_ = nullptr;
    bool failed_ = false;
};

Converter::~Converter()
{
    // What the result did not take: all of it after a failure.
    if (root_)
        VxActorFree(root_);
    for (vx_model *m : all_models_)
        if (m)
            VxModelFree(m);
    for (vx_material *m : made_materials_)
        if (m)
            VxMaterialFree(m);
    for (vx_pixelmap *p : maps_)
        if (p)
            VxPixelmapFree(p);
}

// A map by name; an image the file embeds (its compressed bytes) is decoded
// into a true-colour map, which the level loader puts into the palette
// unless a TGA image of the name lies beside the level.
vx_pixelmap *Converter::Map(const std::string &name, const aiTexture *embedded)
{
    for (vx_pixelmap *p : maps_)
        if (name == p->identifier)
            return p;
    vx_pixelmap *pm = nullptr;
    if (embedded && embedded->mHeight == 0 && embedded->pcData && embedded->mWidth > 0)
        pm = VxTextureImageRead(embedded->pcData, embedded->mWidth, name.c_str());
    if (pm == nullptr && (pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 1, 1, nullptr, 0)) != nullptr)
        pm->identifier = VxResStrDup(pm, name.c_str());
    if (pm == nullptr)
        return nullptr;
    maps_.push_back(pm);
    return pm->identifier ? pm : nullptr;
}

// By the 3D Studio importer's rules, with the base colour as its diffuse
// colour; the report lists what else the material holds and the engine has
// no place for.
vx_material *Converter::Material(unsigned index)
{
    if (materials_[index])
        return materials_[index];
    const aiMaterial &in = *s_.mMaterials[index];
    aiString ai_name;
    in.Get(AI_MATKEY_NAME, ai_name);
    const std::string name = material_names_.Make(ai_name.C_Str(), "material", index);
    vx_material *m = VxMaterialAllocate(name.c_str());
    if (m == nullptr)
        return nullptr;
    made_materials_.push_back(m);
    materials_[index] = m;

    aiColor4D base(0.75f, 0.75f, 0.75f, 1.0f);
    if (in.Get(AI_MATKEY_BASE_COLOR, base) != AI_SUCCESS)
        in.Get(AI_MATKEY_COLOR_DIFFUSE, base);
    const aiColor3D diffuse(base.r, base.g, base.b);
    aiColor3D ambient(0, 0, 0), specular(0, 0, 0), emissive(0, 0, 0);
    in.Get(AI_MATKEY_COLOR_AMBIENT, ambient);
    in.Get(AI_MATKEY_COLOR_SPECULAR, specular);
    float shininess = 0.0f, opacity = 1.0f;
    in.Get(AI_MATKEY_SHININESS, shininess);
    in.Get(AI_MATKEY_OPACITY, opacity);
    int two_sided = 0, shading = aiShadingMode_Gouraud;
    in.Get(AI_MATKEY_TWOSIDED, two_sided);
    in.Get(AI_MATKEY_SHADING_MODEL, shading);

    m->colour = ColourWord(diffuse.r, diffuse.g, diffuse.b);
    m->opacity = static_cast<vx_uint8>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f);
    m->ka = Grey(ambient);
    m->kd = Grey(diffuse);
    m->ks = Grey(specular);
    // Shininess exponents run to 1000 (OBJ's Ns); the engine's power to 100.
    m->power = std::clamp(std::isfinite(shininess) ? shininess / 10.0f : 0.0f, 0.0f, 99.0f) + 1.0f;
    m->flags = VX_MATF_LIGHT;
    if (shading != aiShadingMode_Flat)
        m->flags |= VX_MATF_SMOOTH;
    if (settings_.flags & VX_3DS_APPLY_PERSPECTIVE)
        m->flags |= VX_MATF_PERSPECTIVE;
    if (two_sided)
        m->flags |= VX_MATF_TWO_SIDED;
    m->colour_map = m->index_shade = nullptr;
    m->index_base = 0;
    m->index_range = 63;

    aiString path;
    bool mapped = in.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS ||
                  in.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS;
    if (mapped) {
        std::string stem;
        const aiTexture *embedded = nullptr;
        if (path.C_Str()[0] == '*') {
            // Embedded: named by its image where the file names it.
            char *end = nullptr;
            const long k = std::strtol(path.C_Str() + 1, &end, 10);
            if (k >= 0 && static_cast<unsigned long>(k) < s_.mNumTextures && s_.mTextures[k]) {
                embedded = s_.mTextures[k];
                stem = Stem(embedded->mFilename.C_Str());
            }
            if (stem.empty() || stem[0] == '*')
                stem = "texture" + std::to_string(k);
        } else {
            stem = Stem(path.C_Str());
        }
        if (stem.size() > kNameMax)
            stem.resize(kNameMax);
        std::vector<char> buffer(stem.begin(), stem.end());
        buffer.push_back('\0');
        NameSanitise(buffer.data());
        m->colour_map = Map(buffer.data(), embedded);
        m->index_shade = Map("shade");
        m->index_base = 64;
        m->index_range = 31;
    }
    ReportMaterial(report_, m, mapped);

    static constexpr struct {
        aiTextureType type;
        const char *what;
    } kIgnoredMaps[] = {
        {aiTextureType_NORMALS, "normal map"},
        {aiTextureType_EMISSIVE, "emissive map"},
        {aiTextureType_LIGHTMAP, "occlusion map"},
        {aiTextureType_METALNESS, "metallic map"},
        {aiTextureType_DIFFUSE_ROUGHNESS, "roughness map"},
        {aiTextureType_UNKNOWN, "metallic-roughness map"},
        {aiTextureType_SPECULAR, "specular map"},
        {aiTextureType_HEIGHT, "height map"},
        {aiTextureType_OPACITY, "opacity map"},
    };
    std::string ignored;
    auto note = [&](const char *what) { ignored += ignored.empty() ? what : std::string(", ") + what; };
    // glTF's base colour map is given as both kinds.
    if (std::max(in.GetTextureCount(aiTextureType_BASE_COLOR), in.GetTextureCount(aiTextureType_DIFFUSE)) > 1)
        note("colour maps after the first");
    for (const auto &k : kIgnoredMaps)
        if (in.GetTextureCount(k.type) > 0)
            note(k.what);
    float factor;
    if (in.Get(AI_MATKEY_METALLIC_FACTOR, factor) == AI_SUCCESS || in.Get(AI_MATKEY_ROUGHNESS_FACTOR, factor) == AI_SUCCESS)
        note("metallic and roughness factors");
    if (in.Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == AI_SUCCESS && (emissive.r > 0 || emissive.g > 0 || emissive.b > 0))
        note("emissive colour");
    if (!ignored.empty())
        SceneReport(report_, "  ignored:  %s\n", ignored.c_str());
    return m;
}

vx_model *Converter::MakeModel(const aiMesh &mesh, const std::string &name, const std::vector<unsigned> &faces,
                               std::vector<std::int32_t> &renumber)
{
    std::vector<unsigned> used;
    for (unsigned f : faces)
        for (int k = 0; k < 3; ++k) {
            const unsigned v = mesh.mFaces[f].mIndices[k];
            if (renumber[v] < 0) {
                renumber[v] = static_cast<std::int32_t>(used.size());
                used.push_back(v);
            }
        }
    vx_model *model = VxModelAllocate(name.c_str(), static_cast<int>(used.size()), static_cast<int>(faces.size()));
    if (model == nullptr) {
        for (unsigned v : used)
            renumber[v] = -1;
        return nullptr;
    }
    all_models_.push_back(model);
    model->flags |= VX_MODF_DATA_KEPT;
    model->pivot = vx_vector3{};
    const float scale = Scale();
    const aiVector3D *uv = mesh.mTextureCoords[0];
    for (size_t i = 0; i < used.size(); ++i) {
        const aiVector3D p = basis_ * mesh.mVertices[used[i]];
        vx_vertex &out = model->vertices[i];
        out.p = {p.x * scale, p.y * scale, p.z * scale};
        // The library gives V upwards from the image's last row, as 3D
        // Studio files and the engine have it.
        if (uv)
            out.map = {uv[used[i]].x, uv[used[i]].y};
    }
    vx_material *material = mesh.mMaterialIndex < s_.mNumMaterials ? Material(mesh.mMaterialIndex) : nullptr;
    for (size_t i = 0; i < faces.size(); ++i) {
        vx_face &out = model->faces[i];
        for (int k = 0; k < 3; ++k)
            out.vertices[k] = static_cast<vx_uint16>(renumber[mesh.mFaces[faces[i]].mIndices[k]]);
        out.material = material;
        out.flags = 0;
    }
    std::vector<vx_uint16> smoothing;
    SmoothingGroups(mesh, used, model->faces, faces.size(), smoothing);
    for (size_t i = 0; i < faces.size(); ++i)
        model->faces[i].smoothing = smoothing[i];
    for (unsigned v : used)
        renumber[v] = -1;
    return model;
}

// Triangles only; a mesh beyond what a model holds is split where the next
// face would take its vertices or faces past 65,535.
bool Converter::MakeModels(unsigned index)
{
    const aiMesh &mesh = *s_.mMeshes[index];
    std::vector<char> shown(mesh.mName.C_Str(), mesh.mName.C_Str() + mesh.mName.length + 1);
    NameSanitise(shown.data());
    SceneReport(report_, "Triangle mesh: '%s'\n", shown.data());
    std::vector<std::vector<unsigned>> parts(1);
    std::vector<std::int32_t> renumber(mesh.mNumVertices, -1);
    std::vector<unsigned> touched;
    unsigned nvertices = 0, ntriangles = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace &face = mesh.mFaces[f];
        if (face.mNumIndices != 3)
            continue;
        ++ntriangles;
        unsigned fresh = 0;
        for (int k = 0; k < 3; ++k)
            fresh += renumber[face.mIndices[k]] < 0 && (k == 0 || face.mIndices[k] != face.mIndices[0]) &&
                     (k < 2 || face.mIndices[2] != face.mIndices[1]);
        if (nvertices + fresh > kModelMax || parts.back().size() == kModelMax) {
            for (unsigned v : touched)
                renumber[v] = -1;
            touched.clear();
            parts.emplace_back();
            nvertices = 0;
        }
        for (int k = 0; k < 3; ++k)
            if (renumber[face.mIndices[k]] < 0) {
                renumber[face.mIndices[k]] = 0;
                touched.push_back(face.mIndices[k]);
                ++nvertices;
            }
        parts.back().push_back(f);
    }
    for (unsigned v : touched)
        renumber[v] = -1;
    SceneReport(report_, "  %u vertices\n", mesh.mNumVertices);
    SceneReport(report_, "  %u faces\n", ntriangles);
    if (mesh.mTextureCoords[0])
        SceneReport(report_, "  %u texture vertices\n", mesh.mNumVertices);
    if (parts.back().empty())
        parts.pop_back();
    if (parts.size() > 1)
        SceneReport(report_, "  split into %zu models\n", parts.size());

    const std::string base = mesh.mName.length ? std::string(mesh.mName.C_Str()) : std::string();
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string wanted = base;
        if (parts.size() > 1)
            wanted = (base.empty() ? "mesh" + std::to_string(index) : base).substr(0, kNameMax - 8) + "-" +
                     std::to_string(k + 1);
        const std::string name = model_names_.Make(wanted, "mesh", index);
        vx_model *model = MakeModel(mesh, name, parts[k], renumber);
        if (model == nullptr)
            return false;
        models_[index].push_back(model);
    }
    return true;
}

vx_actor *Converter::Add(vx_actor *parent, vx_uint8 type, const std::string &name, const aiMatrix4x4 &local)
{
    vx_actor *a = VxActorAllocate(type, nullptr);
    if (a == nullptr)
        return nullptr;
    if (!name.empty())
        a->identifier = VxResStrDup(a, name.c_str());
    a->t.type = VX_TRANSFORM_MATRIX34;
    a->t.t.mat = EngineMatrix(local, Scale());
    if (parent)
        VxActorAdd(parent, a);
    ReportActor(report_, a);
    return a;
}

// The engine's lights and cameras look along their -Z with +Y up, as glTF's
// do, so their actors keep the node's own frame turned into the scene's:
// the basis on the left alone.
void Converter::Light(vx_actor *a, const aiLight &in, const aiMatrix4x4 &world)
{
    auto *light = static_cast<vx_light *>(a->type_data);
    light->identifier = VxResStrDup(light, a->identifier ? a->identifier : "");
    // The colour alone: intensities have no place in the engine's light.
    float r = in.mColorDiffuse.r, g = in.mColorDiffuse.g, b = in.mColorDiffuse.b;
    const float top = std::max({r, g, b, 1.0f});
    light->colour = ColourWord(r / top, g / top, b / top);
    const aiVector3D position = basis_ * aiVector3D(world.a4, world.b4, world.c4) * Scale();
    SceneReport(report_, "Light: '%s'\n", a->identifier ? a->identifier : "");
    SceneReport(report_, "  position: (%f %f %f)\n", position.x, position.y, position.z);
    switch (in.mType) {
    case aiLightSource_DIRECTIONAL:
        light->type = VX_LIGHT_DIRECT;
        SceneReport(report_, "  directional\n");
        break;
    case aiLightSource_SPOT: {
        light->type = VX_LIGHT_SPOT;
        // The library gives each cone from its axis to its edge; the
        // engine's cone angles are whole cones, as 3D Studio's are.
        const float inner = std::clamp(2.0f * in.mAngleInnerCone * kRadianDegrees, 1.0f, 160.0f);
        const float outer = std::clamp(2.0f * in.mAngleOuterCone * kRadianDegrees, inner, 160.0f);
        light->cone_inner = VxAngleFromUnits(inner * kDegreeUnits);
        light->cone_outer = VxAngleFromUnits(outer * kDegreeUnits);
        SceneReport(report_, "  cone angles: %f degrees -> %f degrees\n", inner, outer);
        break;
    }
    default:
        light->type = VX_LIGHT_POINT;
        break;
    }
    const vx_enable_table &enabled = v1db.enabled_lights;
    if (enabled.enabled < enabled.max)
        VxLightEnable(a);
}

void Converter::Camera(vx_actor *a, const aiCamera &in, const aiMatrix4x4 &world)
{
    auto *camera = static_cast<vx_camera *>(a->type_data);
    camera->identifier = VxResStrDup(camera, a->identifier ? a->identifier : "");
    camera->type = VX_CAMERA_PERSPECTIVE;
    // The engine's angle is the view's height, glTF's too; the library
    // gives that height times the width over height (0 when unknown).
    const float height = in.mAspect > 0.0f ? in.mHorizontalFOV / in.mAspect : in.mHorizontalFOV;
    const float degrees = std::clamp(height * kRadianDegrees, 1.0f, 170.0f);
    camera->field_of_view = VxAngleFromUnits(degrees * kDegreeUnits);
    camera->aspect = 1.6f;
    if (settings_.flags & VX_3DS_SET_HITHER)
        camera->hither_z = settings_.hither;
    if (settings_.flags1 & VX_3DS_SET_YON)
        camera->yon_z = settings_.yon;
    const aiVector3D position = basis_ * aiVector3D(world.a4, world.b4, world.c4) * Scale();
    SceneReport(report_, "Camera: '%s'\n", a->identifier ? a->identifier : "");
    SceneReport(report_, "  position: (%f %f %f)\n", position.x, position.y, position.z);
    SceneReport(report_, "  angle: %5.1f degrees\n", degrees);
}

// A node's actor: a model actor for a node of one model, a light or camera
// for a node that is one and nothing else, otherwise an actor of no type
// with its models, light or camera as children.
bool Converter::Place(const Placed &p, std::vector<Placed> &pending)
{
    const aiNode &node = *p.node;
    const std::string name = [&] {
        std::vector<char> b(node.mName.C_Str(), node.mName.C_Str() + std::min<size_t>(node.mName.length, kNameMax));
        b.push_back('\0');
        NameSanitise(b.data());
        return std::string(b.data());
    }();
    const aiMatrix4x4 world = p.world * node.mTransformation;
    // Meshes are placed in the scene's axes: basis, node, basis undone.
    aiMatrix4x4 frame;
    if (settings_.flags & VX_3DS_FLAT_HIERARCHY)
        frame = basis_ * world * unbasis_;
    else
        frame = p.undo * basis_ * node.mTransformation * unbasis_;

    std::vector<vx_model *> models;
    for (unsigned i = 0; i < node.mNumMeshes; ++i)
        for (vx_model *m : models_[node.mMeshes[i]])
            models.push_back(m);
    const aiLight *light = nullptr;
    const aiCamera *camera = nullptr;
    if (auto it = lights_.find(node.mName.C_Str()); it != lights_.end() && !(settings_.flags & VX_3DS_NO_LIGHTS))
        light = it->second;
    else if (auto c = cameras_.find(node.mName.C_Str()); c != cameras_.end() && !(settings_.flags & VX_3DS_NO_CAMERAS))
        camera = c->second;

    vx_actor *a;
    aiMatrix4x4 undo; // for the children, what this actor's frame adds
    const bool alone = models.empty() && node.mNumChildren == 0;
    if (models.size() == 1 && !light && !camera) {
        a = Add(p.parent, VX_ACTOR_MODEL, name, frame);
        if (a)
            a->model = models[0];
    } else if ((light || camera) && alone) {
        a = Add(p.parent, light ? VX_ACTOR_LIGHT : VX_ACTOR_CAMERA, name, frame * basis_);
        if (a && light)
            Light(a, *light, world);
        if (a && camera)
            Camera(a, *camera, world);
        undo = unbasis_;
    } else {
        a = Add(p.parent, VX_ACTOR_NONE, name, frame);
        for (vx_model *m : models)
            if (vx_actor *child = a ? Add(a, VX_ACTOR_MODEL, m->identifier, aiMatrix4x4()) : nullptr)
                child->model = m;
        if (a && (light || camera)) {
            if (vx_actor *child = Add(a, light ? VX_ACTOR_LIGHT : VX_ACTOR_CAMERA, name, basis_)) {
                if (light)
                    Light(child, *light, world);
                else
                    Camera(child, *camera, world);
            }
        }
    }
    if (a == nullptr)
        return false;
    // Children in file order: the stack gives back the last pushed first.
    for (unsigned i = node.mNumChildren; i-- > 0;)
        pending.push_back({node.mChildren[i], (settings_.flags & VX_3DS_FLAT_HIERARCHY) ? root_ : a, world, undo});
    return true;
}

bool Converter::Tree()
{
    root_ = Add(nullptr, VX_ACTOR_NONE, "", aiMatrix4x4());
    if (root_ == nullptr)
        return false;
    root_->t.type = VX_TRANSFORM_IDENTITY;
    for (unsigned i = 0; i < s_.mNumLights; ++i)
        lights_.emplace(s_.mLights[i]->mName.C_Str(), s_.mLights[i]);
    for (unsigned i = 0; i < s_.mNumCameras; ++i)
        cameras_.emplace(s_.mCameras[i]->mName.C_Str(), s_.mCameras[i]);

    // The library's root stands for the file when it is only a container.
    std::vector<Placed> pending;
    const aiNode &top = *s_.mRootNode;
    if (top.mNumMeshes == 0 && top.mTransformation.IsIdentity() && !lights_.count(top.mName.C_Str()) &&
        !cameras_.count(top.mName.C_Str())) {
        for (unsigned i = top.mNumChildren; i-- > 0;)
            pending.push_back({top.mChildren[i], root_, aiMatrix4x4(), aiMatrix4x4()});
    } else {
        pending.push_back({&top, root_, aiMatrix4x4(), aiMatrix4x4()});
    }
    // Depth first from a stack of our own: a deep tree costs no recursion.
    while (!pending.empty()) {
        const Placed p = pending.back();
        pending.pop_back();
        if (!Place(p, pending))
            return false;
    }
    return true;
}

template <typename T>
T **NewArray(void *parent, size_t n)
{
    return n == 0 ? nullptr : static_cast<T **>(VxResAllocate(parent, n * sizeof(T *), VX_RES_FMT_RESULTS));
}

// As the 3D Studio importer's results: an array the options leave out, or
// that cannot be had, is left out everywhere.
vx_fmt_results *Converter::Results()
{
    auto *r = static_cast<vx_fmt_results *>(VxResAllocate(v1db.res, sizeof(vx_fmt_results), VX_RES_FMT_RESULTS));
    if (r == nullptr)
        return nullptr;
    const bool want_models = (options_ & VX_FMT_MODELS) && (r->models = NewArray<vx_model>(r, all_models_.size()));
    const bool want_materials =
        (options_ & VX_FMT_MATERIALS) && (r->materials = NewArray<vx_material>(r, made_materials_.size()));
    const bool want_maps = (options_ & VX_FMT_PIXELMAPS) && (r->maps = NewArray<vx_pixelmap>(r, maps_.size()));
    // The tree in order, each actor before its children.
    std::vector<vx_light *> lights;
    std::vector<vx_camera *> cameras;
    for (vx_actor *a = root_; a;) {
        if (a->type == VX_ACTOR_LIGHT)
            lights.push_back(static_cast<vx_light *>(a->type_data));
        if (a->type == VX_ACTOR_CAMERA)
            cameras.push_back(static_cast<vx_camera *>(a->type_data));
        if (!want_models)
            a->model = nullptr;
        if (a->children) {
            a = a->children;
            continue;
        }
        while (a != root_ && a->next == nullptr)
            a = a->parent;
        a = a == root_ ? nullptr : a->next;
    }
    if ((options_ & VX_FMT_CAMERAS) && (r->cameras = NewArray<vx_camera>(r, cameras.size())) != nullptr) {
        std::copy(cameras.begin(), cameras.end(), r->cameras);
        r->ncameras = static_cast<vx_uint32>(cameras.size());
    }
    if ((options_ & VX_FMT_LIGHTS) && (r->lights = NewArray<vx_light>(r, lights.size())) != nullptr) {
        std::copy(lights.begin(), lights.end(), r->lights);
        r->nlights = static_cast<vx_uint32>(lights.size());
    }
    if (want_models) {
        for (vx_model *m : all_models_) {
            if (!want_materials)
                for (int i = 0; i < m->nfaces; ++i)
                    m->faces[i].material = nullptr;
            r->models[r->nmodels++] = m;
        }
        all_models_.clear();
    }
    if (want_materials) {
        for (vx_material *m : made_materials_) {
            if (!want_maps)
                m->colour_map = m->index_shade = nullptr;
            r->materials[r->nmaterials++] = m;
        }
        made_materials_.clear();
    }
    if (want_maps) {
        std::copy(maps_.begin(), maps_.end(), r->maps);
        r->nmaps = static_cast<vx_uint32>(maps_.size());
        maps_.clear();
    }
    if ((options_ & VX_FMT_ACTORS) && (r->actors = NewArray<vx_actor>(r, 1)) != nullptr) {
        r->actors[0] = root_;
        r->nactors = 1;
        root_ = nullptr;
    } else {
        // The records outlive the tree: they move under the result.
        for (vx_uint32 i = 0; i < r->ncameras; ++i)
            VxResAdd(r, VxResRemove(r->cameras[i]));
        for (vx_uint32 i = 0; i < r->nlights; ++i)
            VxResAdd(r, VxResRemove(r->lights[i]));
    }
    return r;
}

vx_fmt_results *Converter::Run()
{
    materials_.assign(s_.mNumMaterials, nullptr);
    models_.resize(s_.mNumMeshes);
    for (unsigned i = 0; i < s_.mNumMeshes; ++i)
        if ((s_.mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) && !MakeModels(i))
            return nullptr;
    if (options_ & (VX_FMT_ACTORS | VX_FMT_LIGHTS | VX_FMT_CAMERAS))
        if (!Tree())
            return nullptr;
    vx_fmt_results *r = Results();
    if (r)
        SceneReport(report_, "File '%s' successfully parsed\n", report_.file_name);
    return r;
}

} // namespace

std::string SceneRefusal(const aiScene &s)
{
    if (s.mRootNode == nullptr)
        return "it has no nodes";
    for (unsigned i = 0; i < s.mNumMeshes; ++i) {
        const aiMesh *m = s.mMeshes[i];
        if (m == nullptr || m->mVertices == nullptr || (m->mNumFaces > 0 && m->mFaces == nullptr))
            return "a mesh is missing";
        if (m->mMaterialIndex >= s.mNumMaterials || s.mMaterials[m->mMaterialIndex] == nullptr)
            return "a material index is out of range";
        // Positions first: normals made from a position that is not finite
        // are not finite either.
        for (unsigned v = 0; v < m->mNumVertices; ++v)
            if (!Finite(m->mVertices[v]))
                return "a position is not finite";
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            if (m->mNormals && !Finite(m->mNormals[v]))
                return "a normal is not finite";
            if (m->mTextureCoords[0] && !Finite(m->mTextureCoords[0][v]))
                return "a texture coordinate is not finite";
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f)
            for (unsigned k = 0; k < m->mFaces[f].mNumIndices; ++k)
                if (m->mFaces[f].mIndices == nullptr || m->mFaces[f].mIndices[k] >= m->mNumVertices)
                    return "a vertex index is out of range";
    }
    std::unordered_set<const aiNode *> seen;
    std::vector<const aiNode *> pending{s.mRootNode};
    while (!pending.empty()) {
        const aiNode *n = pending.back();
        pending.pop_back();
        if (n == nullptr || !seen.insert(n).second)
            return "a node is missing or reached twice";
        if (!Finite(n->mTransformation))
            return "a transform is not finite";
        for (unsigned i = 0; i < n->mNumMeshes; ++i)
            if (n->mMeshes[i] >= s.mNumMeshes)
                return "a mesh index is out of range";
        for (unsigned i = 0; i < n->mNumChildren; ++i)
            pending.push_back(n->mChildren[i]);
    }
    for (unsigned i = 0; i < s.mNumLights; ++i) {
        const aiLight *l = s.mLights[i];
        if (l == nullptr || !std::isfinite(l->mColorDiffuse.r) || !std::isfinite(l->mColorDiffuse.g) ||
            !std::isfinite(l->mColorDiffuse.b) || !std::isfinite(l->mAngleInnerCone) || !std::isfinite(l->mAngleOuterCone))
            return "a light is not finite";
    }
    for (unsigned i = 0; i < s.mNumCameras; ++i)
        if (s.mCameras[i] == nullptr || !std::isfinite(s.mCameras[i]->mHorizontalFOV))
            return "a camera is not finite";
    for (unsigned i = 0; i < s.mNumMaterials; ++i)
        if (s.mMaterials[i] == nullptr)
            return "a material is missing";
    return {};
}

vx_fmt_results *SceneConvert(const aiScene &scene, const char *name, vx_uint16 options, const vx_3ds_settings &settings)
{
    Converter c(scene, name, options, settings);
    return c.Run();
}

} // namespace vx::fmt
