// glTF and OBJ import, our side of it: the glTF node-tree check reads any
// bytes as JSON and as a binary file, the OBJ index check as OBJ text; the same bytes then describe a scene
// as the asset library hands it over (meshes with any indices and floats,
// a node tree naming any meshes, materials, lights, cameras, embedded
// images), which is refused or converted, never reading or writing out of
// bounds, and what a conversion makes is whole and is freed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <vexa/vexa.h>

#include "fmt/scene_check.h"
#include "fmt/scene_convert.h"

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

void Sink(const char *) {}

// Checks the faces of every model before anything is freed, so a trap leaves the whole result to
// look at. The block r goes last, because the arrays walked here are reached through it.
void FreeResults(vx_fmt_results *r)
{
    for (vx_uint32 i = 0; i < r->nmodels; ++i) {
        const vx_model *m = r->models[i];
        for (int f = 0; f < m->nfaces; ++f)
            for (vx_uint16 v : m->faces[f].vertices)
                if (v >= m->nvertices)
                    __builtin_trap();
    }
    if (r->nactors)
        VxActorFree(r->actors[0]);
    for (vx_uint32 i = 0; i < r->nmodels; ++i)
        VxModelFree(r->models[i]);
    for (vx_uint32 i = 0; i < r->nmaterials; ++i)
        VxMaterialFree(r->materials[i]);
    for (vx_uint32 i = 0; i < r->nmaps; ++i)
        VxPixelmapFree(r->maps[i]);
    VxResFree(r);
}

aiString Name(FuzzedDataProvider &in)
{
    return aiString(in.ConsumeRandomLengthString(40));
}

// The arrays come from new[] because the mesh's destructor frees them with delete[]. Input that
// runs out does not stop the loops: the provider then gives the low end of each range, so the
// vertices left over all get -1 for x, y and z.
aiMesh *Mesh(FuzzedDataProvider &in, unsigned nmaterials)
{
    auto *m = new aiMesh;
    m->mName = Name(in);
    // Any mix of the point, line, triangle and polygon bits, drawn apart from the face sizes
    // below, so the two may disagree.
    m->mPrimitiveTypes = in.ConsumeIntegralInRange(0u, 15u);
    // The range includes its upper end: with 3 materials the index runs from 0 to 3, and 3 names
    // none of them.
    m->mMaterialIndex = in.ConsumeIntegralInRange(0u, nmaterials);
    m->mNumVertices = in.ConsumeIntegralInRange(1u, 400u);
    m->mVertices = new aiVector3D[m->mNumVertices];
    const bool normals = in.ConsumeBool(), uvs = in.ConsumeBool();
    if (normals)
        m->mNormals = new aiVector3D[m->mNumVertices];
    if (uvs) {
        m->mTextureCoords[0] = new aiVector3D[m->mNumVertices];
        m->mNumUVComponents[0] = 2;
    }
    // Few distinct values, so that corners share positions and normals.
    auto value = [&in] { return in.ConsumeBool() ? in.ConsumeFloatingPoint<float>() : in.ConsumeIntegralInRange(-2, 2) * 0.5f; };
    for (unsigned v = 0; v < m->mNumVertices; ++v) {
        m->mVertices[v] = aiVector3D(value(), value(), value());
        if (normals)
            m->mNormals[v] = aiVector3D(value(), value(), value());
        if (uvs)
            m->mTextureCoords[0][v] = aiVector3D(value(), value(), 0);
    }
    m->mNumFaces = in.ConsumeIntegralInRange(0u, 600u);
    m->mFaces = new aiFace[m->mNumFaces];
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
        aiFace &face = m->mFaces[f];
        face.mNumIndices = in.ConsumeIntegralInRange(1u, 4u);
        face.mIndices = new unsigned[face.mNumIndices];
        // An index may equal mNumVertices, one past the last vertex, so a mesh made here is not
        // always whole.
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            face.mIndices[k] = in.ConsumeIntegralInRange(0u, m->mNumVertices);
    }
    return m;
}

// AddProperty copies the value it is given, so the locals can be passed by address and go out of
// scope. The base colour and the textures are left out of some materials; the other properties are
// set on every one.
aiMaterial *Material(FuzzedDataProvider &in)
{
    auto *m = new aiMaterial;
    const aiString name = Name(in);
    m->AddProperty(&name, AI_MATKEY_NAME);
    if (in.ConsumeBool()) {
        const aiColor4D c(in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(),
                          in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>());
        m->AddProperty(&c, 1, AI_MATKEY_BASE_COLOR);
    }
    // These floats span the whole finite range, negative and huge values included, but are not NaN
    // or infinite.
    const float opacity = in.ConsumeFloatingPoint<float>(), shininess = in.ConsumeFloatingPoint<float>();
    m->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    m->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    const int two_sided = in.ConsumeBool(), shading = in.ConsumeIntegralInRange(0, 12);
    m->AddProperty(&two_sided, 1, AI_MATKEY_TWOSIDED);
    m->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
    for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR, aiTextureType_NORMALS})
        if (in.ConsumeBool()) {
            // The path is drawn freely and need not match the name of a texture embedded in the
            // scene.
            const aiString path = Name(in);
            m->AddProperty(&path, AI_MATKEY_TEXTURE(type, 0));
        }
    return m;
}

// A tree by construction (each node under one made before it): the
// library's loaders hand over nothing else, and its destructors free each
// child once.
aiScene *SceneFrom(FuzzedDataProvider &in, std::vector<std::string> &names)
{
    // The parts are made in the order they refer to one another: meshes need the number of
    // materials, nodes the number of meshes, and lights and cameras the names of the nodes.
    auto *s = new aiScene;
    s->mNumMaterials = in.ConsumeIntegralInRange(0u, 3u);
    s->mMaterials = new aiMaterial *[s->mNumMaterials];
    for (unsigned i = 0; i < s->mNumMaterials; ++i)
        s->mMaterials[i] = Material(in);
    s->mNumMeshes = in.ConsumeIntegralInRange(0u, 4u);
    s->mMeshes = new aiMesh *[s->mNumMeshes];
    for (unsigned i = 0; i < s->mNumMeshes; ++i)
        s->mMeshes[i] = Mesh(in, s->mNumMaterials);

    // The root is there from the start, so nodes.size() - 1 below cannot wrap. children[i] lists
    // the children of nodes[i], and both vectors grow together.
    std::vector<aiNode *> nodes{new aiNode(in.ConsumeRandomLengthString(20))};
    std::vector<std::vector<aiNode *>> children(1);
    const unsigned n = in.ConsumeIntegralInRange(0u, 24u);
    for (unsigned i = 0; i < n; ++i) {
        // Drawn before the new node joins the list, so a node cannot be its own parent; the first
        // one made here can only go under the root.
        const size_t parent = in.ConsumeIntegralInRange<size_t>(0, nodes.size() - 1);
        auto *node = new aiNode(in.ConsumeRandomLengthString(20));
        node->mParent = nodes[parent];
        children[parent].push_back(node);
        nodes.push_back(node);
        children.emplace_back();
    }
    // The child lists are complete by now, so each node's array is allocated once at its final
    // size.
    for (size_t i = 0; i < nodes.size(); ++i) {
        aiNode *node = nodes[i];
        names.push_back(node->mName.C_Str());
        // Entries not drawn keep the identity the matrix starts with; the others become -2 to 2 in
        // steps of a half. The bottom row is included, so the matrix may be singular or not
        // affine.
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
                if (in.ConsumeBool())
                    node->mTransformation[r][c] = in.ConsumeIntegralInRange(-4, 4) * 0.5f;
        if (!children[i].empty()) {
            node->mNumChildren = static_cast<unsigned>(children[i].size());
            node->mChildren = new aiNode *[node->mNumChildren];
            std::copy(children[i].begin(), children[i].end(), node->mChildren);
        }
        node->mNumMeshes = in.ConsumeIntegralInRange(0u, 3u);
        node->mMeshes = new unsigned[node->mNumMeshes];
        // The same mesh may be listed twice, and an index equal to mNumMeshes names no mesh.
        for (unsigned k = 0; k < node->mNumMeshes; ++k)
            node->mMeshes[k] = in.ConsumeIntegralInRange(0u, s->mNumMeshes);
    }
    s->mRootNode = nodes[0];

    // Lights and cameras are tied to nodes by name. names holds at least the root's, so the range
    // is valid, but nodes may share a name.
    auto named = [&](void) -> aiString {
        return aiString(names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)]);
    };
    s->mNumLights = in.ConsumeIntegralInRange(0u, 3u);
    s->mLights = new aiLight *[s->mNumLights];
    for (unsigned i = 0; i < s->mNumLights; ++i) {
        auto *l = new aiLight;
        l->mName = named();
        l->mType = static_cast<aiLightSourceType>(in.ConsumeIntegralInRange(0, 5));
        l->mColorDiffuse = aiColor3D(in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(),
                                     in.ConsumeFloatingPoint<float>());
        // The inner cone is drawn without regard to the outer one and may be the wider.
        l->mAngleInnerCone = in.ConsumeFloatingPoint<float>();
        l->mAngleOuterCone = in.ConsumeFloatingPoint<float>();
        s->mLights[i] = l;
    }
    s->mNumCameras = in.ConsumeIntegralInRange(0u, 2u);
    s->mCameras = new aiCamera *[s->mNumCameras];
    for (unsigned i = 0; i < s->mNumCameras; ++i) {
        auto *c = new aiCamera;
        c->mName = named();
        c->mHorizontalFOV = in.ConsumeFloatingPoint<float>();
        c->mAspect = in.ConsumeFloatingPoint<float>();
        s->mCameras[i] = c;
    }
    s->mNumTextures = in.ConsumeIntegralInRange(0u, 2u);
    s->mTextures = new aiTexture *[s->mNumTextures];
    for (unsigned i = 0; i < s->mNumTextures; ++i) {
        // Only the name is filled in; the pixel pointer stays null and both sides zero, as the
        // constructor leaves them.
        auto *t = new aiTexture;
        t->mFilename = Name(in);
        s->mTextures[i] = t;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        // The engine's anchors are held only past their blocks' ends, which
        // the leak check does not follow: end it before the check runs.
        std::atexit([] { VxV1dbEnd(); });
        return VxV1dbBegin() == VXE_OK;
    }();
    if (!started)
        return 0;
    // The three checks see the raw bytes, and their answers are dropped: neither a refusal nor a
    // pass keeps the scene from being made.
    const std::span<const uint8_t> bytes(data, size);
    (void)vx::fmt::GltfRefusal(bytes, false);
    (void)vx::fmt::GltfRefusal(bytes, true);
    (void)vx::fmt::ObjRefusal(bytes);

    FuzzedDataProvider in(data, size);
    static const vx_3ds_settings kGame{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, Sink};
    // Leaving out the flat bit is what sets this apart from kGame in hierarchy.
    static const vx_3ds_settings kEverything{0xFF & ~VX_3DS_FLAT_HIERARCHY, VX_3DS_SET_YON | VX_3DS_SCALE, 0.5f,
                                             100.0f, 2.0f, Sink};
    const vx_3ds_settings &settings = in.ConsumeBool() ? kGame : kEverything;
    // Half of the choices ask for everything, the rest for any 16 bits, zero included.
    const vx_uint16 options = in.ConsumeBool() ? VX_FMT_ALL : in.ConsumeIntegral<vx_uint16>();
    std::vector<std::string> names;
    // The scene owns all that was hung on it, so the one delete below frees it whether it was
    // refused or converted.
    aiScene *scene = SceneFrom(in, names);
    if (vx::fmt::SceneRefusal(*scene).empty())
        if (vx_fmt_results *r = vx::fmt::SceneConvert(*scene, "fuzz", options, settings))
            FreeResults(r);
    delete scene;
    return 0;
}
