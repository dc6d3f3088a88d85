// 3D Studio scene import: the gathered objects become a tree of actors and
// the arrays of the result record.
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/std.h>
#include <vexa/v1db.h>

#include "fmt/import3ds.h"
#include "fmt/names.h"

namespace vx::fmt {

// Turns a scene file into one result record. Vx3dsImport opens the file, has ReadScene gather
// objects, nodes, materials and maps into an ImportScene, and passes that to BuildResults, which
// uses TreeBuilder to make the actors. The ImportScene is the shared state: it owns the gathered
// models, materials and maps until BuildResults moves them into the result, and FreeGathered
// releases whatever is still there. The tree has to be built before the models are handed over,
// because it reads them from the objects. These defaults apply when the caller passes no settings.
const vx_3ds_settings kDefaultSettings = {
    .flags = VX_3DS_CONVERT_AXES | VX_3DS_MESH_AXES | VX_3DS_APPLY_PIVOTS | VX_3DS_SET_HITHER,
    .flags1 = VX_3DS_SET_YON,
    .hither = 1.0f,
    .yon = 10.0f,
    .scale = 1.0f,
    .report = nullptr,
};

namespace {

// Actors in tree order: each before its children, children in list order.
vx_actor *NextInTree(vx_actor *a, const vx_actor *root)
{
    // Goes down before sideways, and climbs by the parent links when a branch ends, so no stack is
    // needed. For a root with children A and B, where A has child A1, the order is root, A, A1, B,
    // null.
    if (a->children)
        return a->children;
    // Stops at root even if root has siblings, so the walk stays inside the subtree. The starting
    // actor must be root or lie below it, or the climb would run past the top.
    while (a != root && a->next == nullptr)
        a = a->parent;
    return a == root ? nullptr : a->next;
}

// Makes the actors for one ImportScene. Actors point at the objects' models without owning them,
// and applying a pivot changes the object itself, so BuildResults hands the models on after the
// build.
class TreeBuilder {
public:
    explicit TreeBuilder(ImportScene &scene) : scene_(scene) {}

    vx_actor *Build();

private:
    vx_actor *Add(vx_actor *parent, vx_uint8 type, const char *name);
    void Report(const vx_actor *a);
    vx_actor *FromObject(vx_actor *parent, ImportObject *object, const ImportNode *node,
                         const ImportObject *parent_object);
    void ApplyPivot(ImportObject &object, const vx_vector3 &pivot);

    ImportScene &scene_;
};

// Returns null when the allocation fails, with nothing attached. The name is copied under the
// actor and so lives as long as it does; a null or empty name leaves the identifier as allocated.
vx_actor *TreeBuilder::Add(vx_actor *parent, vx_uint8 type, const char *name)
{
    vx_actor *a = VxActorAllocate(type, nullptr);
    if (a == nullptr)
        return nullptr;
    if (name != nullptr && name[0] != '\0')
        a->identifier = VxResStrDup(a, name);
    if (parent)
        VxActorAdd(parent, a);
    return a;
}

void TreeBuilder::Report(const vx_actor *a)
{
    ReportActor(scene_, a);
}

// Moves the mesh origin to the pivot without moving the mesh in the scene. With pivot x = 2, a
// vertex at x = 5 becomes 3, and the transform now adds the 2 back first. The inverse gets the
// opposite translation on its other side, so it still undoes the transform.
void TreeBuilder::ApplyPivot(ImportObject &object, const vx_vector3 &pivot)
{
    // Several nodes may share an object, and its vertices must be shifted once: the pivot of the
    // first node to get here is the one that counts.
    if (object.pivot_applied)
        return;
    object.pivot_applied = true;
    VxMatrix34PreTranslate(&object.transform, pivot.x, pivot.y, pivot.z);
    VxMatrix34PostTranslate(&object.inverse, -pivot.x, -pivot.y, -pivot.z);
    for (vx_model *m : {object.fill, object.wire}) {
        if (m == nullptr)
            continue;
        for (int i = 0; i < m->nvertices; ++i)
            VxVector3Sub(&m->vertices[i].p, &m->vertices[i].p, &pivot);
    }
}

// Object and node may each be null, but not both: a node without an object gives a plain actor
// named after its instance, and the flat layout passes objects without nodes. The result is null
// if the actor can't be allocated, and the caller then skips the children.
vx_actor *TreeBuilder::FromObject(vx_actor *parent, ImportObject *object, const ImportNode *node,
                                  const ImportObject *parent_object)
{
    char name[2 * kObjectNameSize];
    if (object == nullptr)
        VxSprintfN(name, sizeof name, "%s", node->instance);
    else if (node && node->instance[0])
        VxSprintfN(name, sizeof name, "%s.%s", object->name, node->instance);
    else
        VxSprintfN(name, sizeof name, "%s", object->name);
    NameSanitise(name);

    vx_uint8 type = VX_ACTOR_NONE;
    if (object && object->converted)
        type = object->kind == ObjectKind::kLight ? VX_ACTOR_LIGHT : VX_ACTOR_CAMERA;
    // True when exactly one of the two meshes exists. With both, the actor stays VX_ACTOR_NONE and
    // gets a child for each; with neither, it is just a placed frame.
    const bool one_model = object && object->kind == ObjectKind::kMesh && (object->fill == nullptr) != (object->wire == nullptr);
    if (one_model)
        type = VX_ACTOR_MODEL;
    vx_actor *a = Add(parent, type, name);
    if (a == nullptr)
        return nullptr;

    if (object != nullptr) {
        // Has to come before the matrix below is computed, as it changes the object's transform.
        // The parent was handled earlier in the walk, so its inverse already includes its own
        // pivot.
        if (node && (scene_.settings->flags & VX_3DS_APPLY_PIVOTS))
            ApplyPivot(*object, node->pivot);
        // Placed relative to its parent.
        a->t.type = VX_TRANSFORM_MATRIX34;
        // Object transforms share one space, so multiplying by the parent's inverse leaves the
        // step from parent to child: an object at x = 7 under a parent at x = 5 gets 2.
        if (parent_object)
            VxMatrix34Mul(&a->t.t.mat, &object->transform, &parent_object->inverse);
        else
            a->t.t.mat = object->transform;
    }
    Report(a);
    if (object == nullptr)
        return a;

    if (type == VX_ACTOR_LIGHT) {
        auto *light = static_cast<vx_light *>(a->type_data);
        // Allocated under the light rather than the actor, so that the name goes along when
        // BuildResults moves the record out of a tree it then frees. The camera's name is handled
        // the same way.
        light->identifier = VxResStrDup(light, object->identifier);
        light->colour = object->colour;
        light->type = object->light_type;
        if (object->light_type == VX_LIGHT_SPOT) {
            light->cone_inner = object->cone_inner;
            light->cone_outer = object->cone_outer;
        }
        // The engine holds 16 enabled lights; enabling one more would fail
        // and end the program, so the lights beyond them start off.
        const vx_enable_table &enabled = v1db.enabled_lights;
        if (object->off)
            VxLightDisable(a);
        else if (enabled.enabled < enabled.max)
            VxLightEnable(a);
    } else if (type == VX_ACTOR_CAMERA) {
        auto *camera = static_cast<vx_camera *>(a->type_data);
        camera->identifier = VxResStrDup(camera, object->identifier);
        camera->type = VX_CAMERA_PERSPECTIVE;
        camera->field_of_view = object->field_of_view;
        camera->aspect = 1.6f;
        // Without its flag, each clip distance keeps the value the camera was allocated with.
        if (scene_.settings->flags & VX_3DS_SET_HITHER)
            camera->hither_z = scene_.settings->hither;
        if (scene_.settings->flags1 & VX_3DS_SET_YON)
            camera->yon_z = scene_.settings->yon;
    } else if (one_model) {
        a->model = object->fill ? object->fill : object->wire;
        a->render_style = object->fill ? VX_RSTYLE_FACES : VX_RSTYLE_EDGES;
    } else if (object->fill && object->wire) {
        // An actor carries one model and one render style, so the faces and the edges need an
        // actor each.
        const struct {
            vx_model *model;
            vx_uint8 style;
        } parts[] = {{object->fill, VX_RSTYLE_FACES}, {object->wire, VX_RSTYLE_EDGES}};
        for (const auto &part : parts) {
            if (vx_actor *child = Add(a, VX_ACTOR_MODEL, part.model->identifier)) {
                child->model = part.model;
                child->render_style = part.style;
                Report(child);
            }
        }
    }
    return a;
}

// Returns null only if the root can't be made; later failures leave a smaller tree.
vx_actor *TreeBuilder::Build()
{
    vx_actor *root = Add(nullptr, VX_ACTOR_NONE, nullptr);
    if (root == nullptr)
        return nullptr;
    Report(root);
    // Without nodes there are no parents and no pivots: each listed object goes straight under the
    // root with its own transform.
    if (scene_.nnodes == 0 || (scene_.settings->flags & VX_3DS_FLAT_HIERARCHY)) {
        for (ImportObject *o = scene_.objects; o; o = o->next)
            FromObject(root, o, nullptr, nullptr);
        return root;
    }

    // Nodes name their parents by index, and a parent always comes before
    // its children: walk the tree depth first from a stack of our own, so
    // that a deep hierarchy costs no recursion. Children keep file order.
    const int n = scene_.nnodes;
    // The number of index values, which may differ from the number of nodes. Node indices, and
    // parents other than -1, subscript position directly and so must lie from 0 to node_count - 1.
    const int nindices = scene_.node_count;
    auto *work = static_cast<vx_int32 *>(
        VxResAllocate(scene_.anchor, (3 * static_cast<size_t>(n) + nindices) * sizeof(vx_int32), VX_RES_SCRATCH));
    auto *actors = static_cast<vx_actor **>(VxResAllocate(scene_.anchor, n * sizeof(vx_actor *), VX_RES_SCRATCH));
    // The caller gets the bare root. If one of the two blocks was allocated, it goes when
    // Vx3dsImport frees the anchor.
    if (work == nullptr || actors == nullptr)
        return root;
    // One block split in four: three arrays with an entry per node, then position, which maps an
    // index from the file to a place in the nodes array, or -1 where no node has that index.
    vx_int32 *first_child = work, *next_sibling = work + n, *pending = work + 2 * n, *position = work + 3 * n;
    for (int i = 0; i < nindices; ++i)
        position[i] = -1;
    for (int i = 0; i < n; ++i) {
        position[scene_.nodes[i].index] = i;
        first_child[i] = -1;
    }
    int top = 0;
    // Running backwards while adding at the front leaves each child list in file order: for
    // children 1 and 2, 2 goes in first and 1 is then put before it.
    for (int i = n - 1; i >= 0; --i) {
        const vx_int32 p = scene_.nodes[i].parent;
        if (p == -1) {
            pending[top++] = i;
        } else if (position[p] != -1) {
            next_sibling[i] = first_child[position[p]];
            first_child[position[p]] = i;
        }
    }
    // Roots were stacked last first, so the first comes off first.
    while (top > 0) {
        const int i = pending[--top];
        const ImportNode &node = scene_.nodes[i];
        const int p = node.parent == -1 ? -1 : position[node.parent];
        vx_actor *parent = p == -1 ? root : actors[p];
        const ImportObject *parent_object = p == -1 ? nullptr : scene_.nodes[p].object;
        // A parent that could not be made has a null entry here, which passes down and skips its
        // whole branch.
        actors[i] = parent ? FromObject(parent, node.object, &node, parent_object) : nullptr;
        int children = 0;
        for (int c = first_child[i]; c != -1; c = next_sibling[c])
            ++children;
        // Filled from the top down so that the first child is popped first. With top at 3 and two
        // children, the first goes to slot 4, the second to slot 3, and top becomes 5. A node is
        // pushed at most once, so n slots are enough.
        int k = top + children;
        for (int c = first_child[i]; c != -1; c = next_sibling[c])
            pending[--k] = c;
        top += children;
    }
    VxResFree(work);
    VxResFree(actors);
    return root;
}

// Makes an array of pointers owned by parent. Null means either no entries or no memory;
// BuildResults treats both alike and sets the count to 0.
template <typename T>
T **NewArray(void *parent, vx_uint32 n)
{
    if (n == 0)
        return nullptr;
    return static_cast<T **>(VxResAllocate(parent, n * sizeof(T *), VX_RES_FMT_RESULTS));
}

// The light or camera records of the tree, in tree order.
template <typename T>
vx_uint32 CollectTypeData(vx_actor *root, vx_uint8 type, T **out)
{
    vx_uint32 n = 0;
    for (vx_actor *a = root; a; a = NextInTree(a, root)) {
        if (a->type == type) {
            if (out)
                out[n] = static_cast<T *>(a->type_data);
            ++n;
        }
    }
    return n;
}

} // namespace

// Does nothing without a report callback. The text is formatted in the shared scratch string, so a
// callback that wants to keep it must copy it.
void SceneReport(const ImportScene &scene, const char *format, ...)
{
    if (scene.settings->report == nullptr)
        return;
    char *text = VxScratchString();
    va_list args;
    va_start(args, format);
    VxVSprintfN(text, static_cast<size_t>(VxScratchStringSize()), format, args);
    va_end(args);
    scene.settings->report(text);
}

void ReportActor(const ImportScene &scene, const vx_actor *a)
{
    // Indexed by the actor's type, so the order must follow the values of the VX_ACTOR constants.
    static constexpr const char *kActorTypeNames[] = {"VX_ACTOR_NONE", "VX_ACTOR_MODEL", "VX_ACTOR_LIGHT",
                                                      "VX_ACTOR_CAMERA"};
    if (scene.settings->report == nullptr)
        return;
    // A local buffer, because SceneReport writes to the scratch string while reading this line.
    char line[256];
    // Indentation starts over every ten levels, which keeps the line short: depth 12 prints its
    // number, the dots and two bars.
    int n = VxSprintfN(line, sizeof line, "%4d  %s", a->depth, a->depth >= 10 ? "... " : "");
    for (int i = 0; i < a->depth % 10; ++i)
        n += VxSprintfN(line + n, sizeof line - n, "|   ");
    n += VxSprintfN(line + n, sizeof line - n, "%s", kActorTypeNames[a->type]);
    if (a->identifier)
        VxSprintfN(line + n, sizeof line - n, ": '%s'", a->identifier);
    // The line is passed as an argument, not as the format, so a percent sign in a name prints as
    // it is.
    SceneReport(scene, "%s\n", line);
}

void ReportMaterial(const ImportScene &scene, const vx_material *m, bool mapped)
{
    SceneReport(scene, "Material: '%s'\n", m->identifier ? m->identifier : "");
    // The colour is taken apart a byte at a time from bit 16 down: 0x102030 prints as 16 32 48.
    SceneReport(scene, "  colour:   %3d %3d %3d\n", static_cast<int>(m->colour >> 16 & 0xFF),
                static_cast<int>(m->colour >> 8 & 0xFF), static_cast<int>(m->colour & 0xFF));
    SceneReport(scene, "  ka kd ks: %f %f %f\n", m->ka, m->kd, m->ks);
    SceneReport(scene, "  index_base:     %3d\n", m->index_base);
    SceneReport(scene, "  index_range:    %3d\n", m->index_range);
    if (mapped) {
        SceneReport(scene, "  texture:  '%s'\n", m->colour_map ? m->colour_map->identifier : "");
        SceneReport(scene, "  shade:    '%s'\n", m->index_shade ? m->index_shade->identifier : "");
    }
}

// Releases what the scene still owns and clears the pointers, so nothing is freed twice if it is
// called again. It walks all_objects, which also reaches objects that were never listed. The list
// records themselves stay, as they are not freed here.
void FreeGathered(ImportScene &scene)
{
    for (ImportObject *o = scene.all_objects; o; o = o->next_all) {
        if (o->fill)
            VxModelFree(o->fill);
        if (o->wire)
            VxModelFree(o->wire);
        o->fill = o->wire = nullptr;
    }
    for (ImportMaterial *m = scene.materials; m; m = m->next)
        VxMaterialFree(m->material);
    scene.materials = nullptr;
    for (ImportMap *m = scene.maps; m; m = m->next)
        VxPixelmapFree(m->pixelmap);
    scene.maps = nullptr;
}

// Null means the record itself could not be allocated; the scene is then untouched and the caller
// must free it. Otherwise the scene's models, materials and maps have each been moved to the
// result or freed on return.
vx_fmt_results *BuildResults(ImportScene &scene, vx_uint16 options)
{
    auto *r = static_cast<vx_fmt_results *>(VxResAllocate(v1db.res, sizeof(vx_fmt_results), VX_RES_FMT_RESULTS));
    if (r == nullptr)
        return nullptr;

    // Meshes of objects that never finished have no place in the scene.
    for (ImportObject *o = scene.all_objects; o; o = o->next_all) {
        if (o->listed)
            continue;
        // Clearing the pointers before the tree is built also keeps an actor from picking up a
        // freed model.
        for (vx_model **m : {&o->fill, &o->wire}) {
            if (*m)
                VxModelFree(*m);
            *m = nullptr;
        }
    }

    // The arrays of models, materials and maps first: what cannot have its
    // array is left out everywhere, as if it had not been asked for.
    for (ImportObject *o = scene.objects; o; o = o->next)
        r->nmodels += (o->fill != nullptr) + (o->wire != nullptr);
    for (ImportMaterial *m = scene.materials; m; m = m->next)
        ++r->nmaterials;
    for (ImportMap *m = scene.maps; m; m = m->next)
        ++r->nmaps;
    // The option bit is cleared along with the count, and the later steps test that bit to drop
    // pointers to things that FreeGathered is going to free.
    if (!(options & VX_FMT_MODELS) || (r->models = NewArray<vx_model>(r, r->nmodels)) == nullptr) {
        options &= ~VX_FMT_MODELS;
        r->nmodels = 0;
    }
    if (!(options & VX_FMT_MATERIALS) || (r->materials = NewArray<vx_material>(r, r->nmaterials)) == nullptr) {
        options &= ~VX_FMT_MATERIALS;
        r->nmaterials = 0;
    }
    if (!(options & VX_FMT_PIXELMAPS) || (r->maps = NewArray<vx_pixelmap>(r, r->nmaps)) == nullptr) {
        options &= ~VX_FMT_PIXELMAPS;
        r->nmaps = 0;
    }

    vx_actor *root = nullptr;
    // Lights and cameras exist only as the type data of actors, so asking for either needs the
    // tree even when the actors are not wanted.
    if (options & (VX_FMT_ACTORS | VX_FMT_LIGHTS | VX_FMT_CAMERAS))
        root = TreeBuilder(scene).Build();
    if (root) {
        for (vx_actor *a = root; a; a = NextInTree(a, root)) {
            // Scales the translation row alone. Matrices are relative to their parents, so scaling
            // each step scales the whole distance: steps of 3 and 4 at scale 2 become 6 and 8,
            // which is twice 7.
            if (scene.settings->flags1 & VX_3DS_SCALE)
                for (float &c : a->t.t.mat.m[3])
                    c *= scene.settings->scale;
            if (!(options & VX_FMT_MODELS))
                a->model = nullptr;
            if (!(options & VX_FMT_MATERIALS))
                a->material = nullptr;
        }
        if (options & VX_FMT_CAMERAS) {
            r->ncameras = CollectTypeData<vx_camera>(root, VX_ACTOR_CAMERA, nullptr);
            if ((r->cameras = NewArray<vx_camera>(r, r->ncameras)) == nullptr)
                r->ncameras = 0;
            CollectTypeData(root, VX_ACTOR_CAMERA, r->cameras);
        }
        if (options & VX_FMT_LIGHTS) {
            r->nlights = CollectTypeData<vx_light>(root, VX_ACTOR_LIGHT, nullptr);
            if ((r->lights = NewArray<vx_light>(r, r->nlights)) == nullptr)
                r->nlights = 0;
            CollectTypeData(root, VX_ACTOR_LIGHT, r->lights);
        }
        if ((options & VX_FMT_ACTORS) && (r->actors = NewArray<vx_actor>(r, 1)) != nullptr) {
            r->actors[0] = root;
            r->nactors = 1;
        } else {
            // The records outlive the tree: they move under the result.
            for (vx_uint32 i = 0; i < r->ncameras; ++i)
                VxResAdd(r, VxResRemove(r->cameras[i]));
            for (vx_uint32 i = 0; i < r->nlights; ++i)
                VxResAdd(r, VxResRemove(r->lights[i]));
            // Frees the records that were not asked for along with the actors; those moved above
            // are no longer part of the tree.
            VxActorFree(root);
        }
    }

    vx_uint32 n = 0;
    for (ImportObject *o = scene.objects; o && r->models; o = o->next) {
        for (vx_model **m : {&o->fill, &o->wire}) {
            if (*m == nullptr)
                continue;
            // The materials are about to be freed, so the faces must not keep pointing at them.
            if (!(options & VX_FMT_MATERIALS))
                for (int i = 0; i < (*m)->nfaces; ++i)
                    (*m)->faces[i].material = nullptr;
            r->models[n++] = *m;
            *m = nullptr;
        }
    }
    n = 0;
    for (ImportMaterial *m = scene.materials; m && r->materials; m = m->next) {
        // The maps go in FreeGathered when they were not kept, so the materials that stay must let
        // go of them first.
        if (!(options & VX_FMT_PIXELMAPS))
            m->material->colour_map = m->material->index_shade = nullptr;
        r->materials[n++] = m->material;
    }
    if (r->materials)
        scene.materials = nullptr;
    n = 0;
    for (ImportMap *m = scene.maps; m && r->maps; m = m->next)
        r->maps[n++] = m->pixelmap;
    if (r->maps)
        scene.maps = nullptr;
    // Whatever the result does not hold goes.
    FreeGathered(scene);
    return r;
}

} // namespace vx::fmt

extern "C" vx_fmt_results *Vx3dsImport(const char *name, vx_uint16 options, const vx_3ds_settings *settings)
{
    using namespace vx::fmt;
    vx_file *file = VxFileOpenRead(name, 0, nullptr, nullptr);
    if (file == nullptr) {
        VxFailure("Could not open file '%s' for reading", name ? name : "");
        return nullptr;
    }
    // Starts with empty lists and zero counts, so BuildResults and FreeGathered can run even if
    // nothing was read.
    ImportScene scene{};
    scene.file_name = name;
    scene.settings = settings ? settings : &kDefaultSettings;
    scene.anchor = VxResAllocate(nullptr, 0, VX_RES_ANCHOR);
    ReadStatus status = scene.anchor ? ReadScene(scene, file) : ReadStatus::kNoMemory;
    VxFileClose(file);

    vx_fmt_results *results = nullptr;
    // A corrupt file gives no results. Any other status goes on to BuildResults with what the
    // scene holds.
    if (status == ReadStatus::kCorrupt) {
        SceneReport(scene, "File '%s' is corrupt\n", name);
        FreeGathered(scene);
    } else if ((results = BuildResults(scene, options)) != nullptr) {
        SceneReport(scene, "File '%s' successfully parsed\n", name);
    } else {
        FreeGathered(scene);
    }
    // Freed last, since the scene is used up to this point. The result record hangs from v1db.res
    // instead and so outlives it.
    if (scene.anchor)
        VxResFree(scene.anchor);
    return results;
}
