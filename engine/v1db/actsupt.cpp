// Actors: building the tree, searching it, and the matrices and boxes
// between its spaces.
#include <algorithm>
#include <cfloat>

#include <vexa/fw.h>
#include <vexa/v1db.h>

#include "v1db/v1db_private.h"

namespace {

// Builds and searches the tree of actors and works out matrices and boxes between their spaces. An
// actor's transform leads from its space into its parent's, so matrices are products gathered on
// the way up, and each product carries a class that says whether the length-keeping inverse will
// do. The climbs from two actors meet by comparing depths, so VxActorAdd and VxActorRemove
// renumber the subtree they move; links changed in another way would break the matrices. Walks
// over whole subtrees follow the parent and next links instead of recursing.
constexpr const char *kModule = "actsupt";

// combine[a][b]: the class of a product of class a followed by one more
// transform of type b. Class 0 is any affine matrix; the others keep lengths.
constexpr vx_uint8 kCombine[7][7] = {
    {0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 2, 2}, {0, 1, 1, 1, 1, 3, 3},
    {0, 1, 1, 1, 1, 4, 4}, {0, 1, 2, 3, 4, 5, 5}, {0, 1, 2, 3, 4, 5, 6},
};

// Where the class of a product starts. Fold passes identities over, so a product still in this
// class had nothing folded in and is the identity matrix.
constexpr vx_uint8 kClassIdentity = VX_TRANSFORM_IDENTITY;

vx_simple_list *ChildList(vx_actor *a)
{
    return reinterpret_cast<vx_simple_list *>(&a->children);
}

// The cast holds only while vx_actor begins with the same links as vx_simple_node.
vx_simple_node *Node(vx_actor *a)
{
    return reinterpret_cast<vx_simple_node *>(a);
}

// Depths of the whole subtree, without recursion: a tree read from a file
// may be deep.
void Renumber(vx_actor *a, vx_uint16 depth)
{
    VX_ASSERT_TEXT(kModule, "NULL pointer to an actor  : a != NULL", a != nullptr);
    if (a == nullptr)
        return;
    a->depth = depth;
    vx_actor *cur = a->children;
    while (cur != nullptr) {
        cur->depth = static_cast<vx_uint16>(cur->parent->depth + 1);
        if (cur->children != nullptr) {
            cur = cur->children;
            continue;
        }
        // Climbs to the nearest actor with a sibling left, but not past a, whose own siblings are
        // outside the subtree.
        while (cur != a && cur->next == nullptr)
            cur = cur->parent;
        cur = (cur == a) ? nullptr : cur->next;
    }
}

// The data is allocated with the actor as its resource parent. Null means either no memory or a
// type without data; HasTypeData tells the two apart and must list the same types.
void *TypeDataMake(vx_actor *a)
{
    switch (a->type) {
    case VX_ACTOR_LIGHT: {
        auto *light = static_cast<vx_light *>(VxResAllocate(a, sizeof(vx_light), VX_RES_LIGHT));
        if (light != nullptr) {
            light->type = VX_LIGHT_DIRECT;
            light->colour = 0xFFFFFF;
            light->attenuation_c = 1.0f;
            light->cone_outer = 2730; // 15 degrees
            light->cone_inner = 1820; // 10 degrees
        }
        return light;
    }
    case VX_ACTOR_CAMERA: {
        auto *camera = static_cast<vx_camera *>(VxResAllocate(a, sizeof(vx_camera), VX_RES_CAMERA));
        if (camera != nullptr) {
            camera->type = VX_CAMERA_PERSPECTIVE;
            camera->field_of_view = 8190; // 45 degrees
            camera->hither_z = 1.0f;
            camera->yon_z = 10.0f;
            camera->aspect = 1.0f;
        }
        return camera;
    }
    case VX_ACTOR_BOUNDS:
    case VX_ACTOR_BOUNDS_CORRECT:
        return VxResAllocate(a, sizeof(vx_bounds3), VX_RES_BOUNDS);
    case VX_ACTOR_CLIP_PLANE: {
        auto *plane = static_cast<vx_plane *>(VxResAllocate(a, sizeof(vx_plane), VX_RES_BOUNDS));
        if (plane != nullptr)
            plane->eqn = {0, 0, 1, 0};
        return plane;
    }
    default:
        return nullptr;
    }
}

bool HasTypeData(vx_uint8 type)
{
    return type == VX_ACTOR_LIGHT || type == VX_ACTOR_CAMERA || type == VX_ACTOR_BOUNDS ||
           type == VX_ACTOR_BOUNDS_CORRECT || type == VX_ACTOR_CLIP_PLANE;
}

// A fold of one transform into a product: nothing for the identity.
void Fold(vx_matrix34 &m, vx_uint8 &cls, const vx_transform &t)
{
    if (t.type == VX_TRANSFORM_IDENTITY)
        return;
    VxMatrix34PostTransform(&m, &t);
    cls = vx::db::CombineClasses(cls, static_cast<vx_uint8>(t.type));
}

// Matches one component of the path here and the rest by recursion, which goes as deep as the path
// has components. Leading, repeated and trailing slashes do not count: "//a//b/" works as "a/b".
vx_uint32 SearchInto(vx_actor *root, const char *path, vx_actor **out, int max)
{
    while (*path == '/')
        path++;
    const char *rest = path;
    while (*rest != '\0' && *rest != '/')
        rest++;
    while (*rest == '/')
        rest++;
    bool more = *rest != '\0';

    int n = 0;
    for (vx_actor *c = root->children; c != nullptr && n < max; c = c->next) {
        if (!VxNamePatternMatch(path, c->identifier)) // never an actor without a name
            continue;
        if (more)
            n += static_cast<int>(SearchInto(c, rest, out + n, max - n));
        else
            out[n++] = c;
    }
    return static_cast<vx_uint32>(n);
}

const vx_camera *CameraOf(vx_actor *camera)
{
    return camera != nullptr ? static_cast<const vx_camera *>(camera->type_data) : nullptr;
}

bool ParallelCameraValid(const vx_camera &c)
{
    bool ok = true;
    if (c.width == 0) {
        VxFailure("Parallel camera has zero width");
        ok = false;
    }
    if (c.height == 0) {
        VxFailure("Parallel camera has zero height");
        ok = false;
    }
    // Written as a negation so that a NaN fails too.
    if (!(c.hither_z < c.yon_z)) {
        VxFailure("Parallel camera has invalid yon and hither");
        ok = false;
    }
    return ok;
}

// Each axis of the box through m, as an axis-aligned box.
void BoundsTransform(vx_bounds3 &d, const vx_bounds3 *s, const vx_matrix34 &m)
{
    VX_ASSERT_TEXT(kModule, "NULL pointer to the bounding box : s != NULL", s != nullptr);
    if (s == nullptr)
        return;
    const vx_scalar *smin = &s->min.x;
    const vx_scalar *smax = &s->max.x;
    vx_scalar *dmin = &d.min.x;
    vx_scalar *dmax = &d.max.x;
    for (int i = 0; i < 3; i++) {
        dmin[i] = dmax[i] = m.m[3][i];
        for (int j = 0; j < 3; j++) {
            // A negative factor swaps which end is lower, so both products are compared. With
            // factor -2 and no offset, an extent of 1 to 3 gives -2 and -6, hence -6 to -2.
            vx_scalar a = m.m[j][i] * smin[j];
            vx_scalar b = m.m[j][i] * smax[j];
            dmin[i] += std::min(a, b);
            dmax[i] += std::max(a, b);
        }
    }
}

void BoundsMerge(vx_bounds3 &d, const vx_bounds3 &s)
{
    d.min = {std::min(d.min.x, s.min.x), std::min(d.min.y, s.min.y), std::min(d.min.z, s.min.z)};
    d.max = {std::max(d.max.x, s.max.x), std::max(d.max.y, s.max.y), std::max(d.max.z, s.max.z)};
}

// What each actor on the way down to the one being visited passes to its
// children: the matrix from its space into the starting actor's, and the
// model they draw when they have none.
struct BoundsLevel {
    vx_matrix34 m;
    vx_model *model;
};

// The levels of the walk, grown as it goes deeper: a tree read from a file
// may be far deeper than the stack allows recursion.
class BoundsLevels {
public:
    ~BoundsLevels()
    {
        if (levels_ != nullptr)
            VxResFree(levels_);
    }
    // Room for level n; false (after the failure) when it cannot be had.
    bool Room(vx_uint32 n)
    {
        if (n < room_)
            return true;
        // Doubling once is enough because the walk asks for one level more at a time: 64 levels at
        // first, 128 when level 64 is asked for.
        const vx_uint32 room = std::max<vx_uint32>(64, room_ * 2);
        auto *more = static_cast<BoundsLevel *>(VxResAllocate(fw.res, sizeof(BoundsLevel) * room, VX_RES_SCRATCH));
        if (more == nullptr) {
            VxFailure("Bounds: no memory for a tree %u deep", n);
            return false;
        }
        if (levels_ != nullptr) {
            std::copy(levels_, levels_ + room_, more);
            VxResFree(levels_);
        }
        levels_ = more;
        room_ = room;
        return true;
    }
    BoundsLevel &operator[](vx_uint32 i) { return levels_[i]; }

private:
    BoundsLevel *levels_ = nullptr;
    vx_uint32 room_ = 0;
};

// The boxes of the model actors below root, depth first without recursion,
// merged into result in root's space.
void ChildrenBounds(vx_bounds3 &result, vx_actor *root, vx_model *model)
{
    BoundsLevels levels;
    if (!levels.Room(0))
        return;
    VxMatrix34Identity(&levels[0].m);
    levels[0].model = model;
    vx_uint32 depth = 1; // of c below root
    for (vx_actor *c = root->children; c != nullptr;) {
        // A local copy, since Room may move the levels before this one is stored.
        BoundsLevel here;
        VxTransformToMatrix34(&here.m, &c->t);
        VxMatrix34Post(&here.m, &levels[depth - 1].m);
        here.model = c->model != nullptr ? c->model : levels[depth - 1].model;
        if (c->type == VX_ACTOR_MODEL) {
            vx_bounds3 box;
            BoundsTransform(box, &here.model->bounds, here.m);
            BoundsMerge(result, box);
        }
        if (c->children != nullptr) {
            if (!levels.Room(depth))
                return;
            levels[depth++] = here;
            c = c->children;
            continue;
        }
        // Each step up drops one level, so levels[depth - 1] is again the parent of the actor
        // visited next.
        while (c != root && c->next == nullptr) {
            c = c->parent;
            --depth;
        }
        c = c == root ? nullptr : c->next;
    }
}

} // namespace

namespace vx::db {

vx_uint8 CombineClasses(vx_uint8 a, vx_uint8 b)
{
    // Unknown types are general matrices.
    if (a >= VX_TRANSFORM_MAX || b >= VX_TRANSFORM_MAX)
        return 0;
    // Class 2 followed by 2 gives 1, 2 followed by 5 stays 2, and 0 with any other gives 0.
    return kCombine[a][b];
}

// Classes other than 0 keep lengths, so the length-keeping inverse is enough for them. Class 0
// needs the general inverse, which is built in a local matrix, so dst may then be src.
void InverseOfClass(vx_matrix34 *dst, const vx_matrix34 *src, vx_uint32 transform_class)
{
    if (transform_class != 0) {
        VxMatrix34LPInverse(dst, src);
        return;
    }
    vx_matrix34 inverse;
    VxMatrix34Identity(&inverse); // what a singular matrix leaves
    VxMatrix34Inverse(&inverse, src);
    *dst = inverse;
}

} // namespace vx::db

extern "C" {

vx_actor *VxActorAllocate(vx_uint8 type, void *type_data)
{
    auto *a = static_cast<vx_actor *>(VxResAllocate(v1db.res, sizeof(vx_actor), VX_RES_ACTOR));
    if (a == nullptr)
        return nullptr;
    VxSimpleNewList(ChildList(a));
    a->type = type;
    // A new actor has the general matrix type, not the identity type, so products treat it as any
    // affine matrix even while its matrix is the identity.
    a->t.type = VX_TRANSFORM_MATRIX34;
    VxMatrix34Identity(&a->t.t.mat);
    a->type_data = type_data != nullptr ? type_data : TypeDataMake(a);
    if (a->type_data == nullptr && HasTypeData(type)) {
        VxResFree(a);
        return nullptr;
    }
    return a;
}

// The actor passed in is freed but not unlinked, so one still under a parent must go through
// VxActorRemove first.
void VxActorFree(vx_actor *a)
{
    // Depth first without recursion; each actor is unlinked, disabled and
    // freed after its children.
    vx_actor *cur = a;
    for (;;) {
        if (cur->children != nullptr) {
            cur = cur->children;
            continue;
        }
        if (cur == a)
            break;
        vx_actor *parent = cur->parent;
        VxSimpleRemove(Node(cur));
        vx::db::ActorDisableAll(cur);
        VxResFree(cur);
        cur = parent;
    }
    vx::db::ActorDisableAll(a);
    VxResFree(a);
}

// Adds at the head, so children are listed newest first. The actor must not be in a list already.
vx_actor *VxActorAdd(vx_actor *parent, vx_actor *a)
{
    VxSimpleAddHead(ChildList(parent), Node(a));
    a->parent = parent;
    Renumber(a, static_cast<vx_uint16>(parent->depth + 1));
    return a;
}

vx_actor *VxActorRemove(vx_actor *a)
{
    // An actor without parent is already out of every list.
    if (a->prev != nullptr)
        VxSimpleRemove(Node(a));
    a->parent = nullptr;
    Renumber(a, 0);
    return a;
}

// Moves an actor under another parent without moving it in space: its transform becomes its matrix
// into the new parent's space. That matrix is found before the links change, as it depends on the
// old parents.
void VxActorRelink(vx_actor *parent, vx_actor *a)
{
    if (a->parent == parent)
        return;
    vx_matrix34 m;
    VxActorToActorMatrix34(&m, a, parent);
    VxMatrix34ToTransform(&a->t, &m);
    VxActorRemove(a);
    VxActorAdd(parent, a);
}

vx_uint32 VxActorEnum(vx_actor *parent, vx_actor_enum_cbfn *callback, void *arg)
{
    for (vx_actor *c = parent->children, *next; c != nullptr; c = next) {
        // Read before the call, so the callback may unlink or free the child it is given.
        next = c->next;
        if (vx_uint32 r = callback(c, arg))
            return r;
    }
    return 0;
}

vx_uint32 VxActorSearchMany(vx_actor *root, const char *path, vx_actor **actors, int max)
{
    if (path == nullptr) {
        int n = 0;
        for (vx_actor *c = root->children; c != nullptr && n < max; c = c->next)
            actors[n++] = c;
        return static_cast<vx_uint32>(n);
    }
    return max > 0 ? SearchInto(root, path, actors, max) : 0;
}

vx_actor *VxActorSearch(vx_actor *root, const char *path)
{
    vx_actor *found = nullptr;
    return VxActorSearchMany(root, path, &found, 1) == 1 ? found : nullptr;
}

// Gives the matrix from a's space into b's, and its class. Three near cases are taken first;
// otherwise both sides climb to the common ancestor, and the result is a's product followed by the
// inverse of b's.
vx_uint8 VxActorToActorMatrix34(vx_matrix34 *m, vx_actor *a, vx_actor *b)
{
    if (a == b) {
        VxMatrix34Identity(m);
        return kClassIdentity;
    }
    if (a->parent == b) {
        VxTransformToMatrix34(m, &a->t);
        return static_cast<vx_uint8>(a->t.type);
    }
    if (b->parent == a) {
        vx_matrix34 t;
        VxTransformToMatrix34(&t, &b->t);
        // The transform of b leads into a, so the way from a to b is its inverse; only a general
        // matrix needs the full one.
        vx::db::InverseOfClass(m, &t, b->t.type == VX_TRANSFORM_MATRIX34 ? 0 : 1);
        return static_cast<vx_uint8>(b->t.type);
    }

    vx_matrix34 ma, mb;
    VxMatrix34Identity(&ma);
    VxMatrix34Identity(&mb);
    vx_uint8 ca = kClassIdentity;
    vx_uint8 cb = kClassIdentity;
    vx_actor *wa = a;
    vx_actor *wb = b;
    while (wa != nullptr && wb != nullptr && wa != wb) {
        // The deeper side climbs alone until the depths agree, then both climb together, so they
        // meet at the nearest common ancestor. From depths 5 and 3, a goes up twice before b
        // moves.
        if (wb->depth > wa->depth) {
            Fold(mb, cb, wb->t);
            wb = wb->parent;
        } else if (wa->depth == wb->depth) {
            Fold(ma, ca, wa->t);
            Fold(mb, cb, wb->t);
            wa = wa->parent;
            wb = wb->parent;
        } else {
            Fold(ma, ca, wa->t);
            wa = wa->parent;
        }
    }

    // Nothing but identities lie on b's side, so no inverse is needed.
    if (cb == kClassIdentity) {
        *m = ma;
        return ca;
    }
    if (ca == kClassIdentity) {
        vx::db::InverseOfClass(m, &mb, cb);
        return cb;
    }
    vx_matrix34 inv;
    vx::db::InverseOfClass(&inv, &mb, cb);
    VxMatrix34Mul(m, &ma, &inv);
    return vx::db::CombineClasses(ca, cb);
}

// Multiplies the transforms from a up to, but without, ancestor. False means that ancestor is not
// above a, and m then includes the topmost actor's transform. A null ancestor asks for just that
// product and gives true.
vx_bool VxActorToRootMatrix34(vx_matrix34 *m, vx_actor *a, vx_actor *ancestor, vx_uint8 *pclass)
{
    vx_uint8 cls = kClassIdentity;
    vx_actor *p = a;
    if (a == ancestor) {
        VxMatrix34Identity(m);
    } else {
        VxTransformToMatrix34(m, &a->t);
        cls = static_cast<vx_uint8>(a->t.type);
        for (p = a->parent; p != nullptr && p != ancestor; p = p->parent)
            Fold(*m, cls, p->t);
    }
    if (pclass != nullptr)
        *pclass = cls;
    return p == ancestor;
}

// Returns the kind of projection, or 0 with m untouched for an actor without camera data, a bad
// parallel camera or an unknown type.
vx_token VxCameraToScreenMatrix4(vx_matrix4 *m, vx_actor *camera)
{
    const vx_camera *c = CameraOf(camera);
    if (c == nullptr)
        return 0;
    vx_scalar ox = v1db.view_origin_x;
    vx_scalar oy = v1db.view_origin_y;
    vx_scalar hither = c->hither_z;
    vx_scalar yon = c->yon_z;
    switch (c->type) {
    case VX_CAMERA_PARALLEL: {
        if (!ParallelCameraValid(*c))
            return 0;
        vx_matrix34 m34;
        // The camera looks down -z. With hither 1 and yon 10, z is shifted by 5.5 and scaled by
        // 2/9, so -1 goes to 1 and -10 to -1.
        VxMatrix34Scale(&m34, 2 / (c->aspect * c->width), 2 / c->height, 2 / (yon - hither));
        VxMatrix34PreTranslate(&m34, 0, 0, (hither + yon) * 0.5f);
        VxMatrix34PostTranslate(&m34, ox, oy, 0);
        VxMatrix4Copy34(m, &m34);
        return VXT_PARALLEL;
    }
    case VX_CAMERA_PERSPECTIVE: {
        vx_angle half = static_cast<vx_angle>(c->field_of_view >> 1);
        vx_scalar cot = VxAngleCos(half) / VxAngleSin(half);
        vx_scalar h = -hither;
        vx_scalar y = -yon;
        *m = {};
        m->m[0][0] = cot / c->aspect;
        m->m[1][1] = cot;
        // Multiplied by z and then divided by w = -z, these two shift the picture by +ox and +oy.
        m->m[2][0] = -ox;
        m->m[2][1] = -oy;
        // Hither becomes 1 and yon -1 after the division by w. With hither 1 and yon 10 the two
        // terms are 11/9 and 20/9: z = -10 gives -10 over w = 10.
        m->m[2][2] = (y + h) / (y - h);
        m->m[2][3] = -1;
        m->m[3][2] = -2 * h * y / (y - h);
        return VXT_PERSPECTIVE;
    }
    case VX_CAMERA_PERSPECTIVE_OLD:
        return VXT_PERSPECTIVE;
    case VX_CAMERA_PARALLEL_OLD: {
        if (!ParallelCameraValid(*c))
            return 0;
        vx_matrix34 m34;
        // Here z runs from 0 at hither to -1 at yon, and the view origin is not applied.
        VxMatrix34Scale(&m34, 1 / c->width, 1 / c->height, 1 / (yon - hither));
        VxMatrix34PreTranslate(&m34, 0, 0, hither);
        VxMatrix4Copy34(m, &m34);
        return VXT_PARALLEL;
    }
    case VX_CAMERA_PERSPECTIVE_MATRIX4:
        VxMatrix4Perspective(m, c->field_of_view, c->aspect, -hither, -yon);
        return VXT_PERSPECTIVE;
    default:
        return 0;
    }
}

void VxActorToScreenMatrix4(vx_matrix4 *m, vx_actor *a, vx_actor *camera)
{
    VxCameraToScreenMatrix4(m, camera);
    if (a != camera) {
        vx_matrix34 m34;
        // The actor's matrix goes in front of the projection, so points pass through the camera's
        // space first.
        VxActorToActorMatrix34(&m34, a, camera);
        VxMatrix4Pre34(m, &m34);
    }
}

// The box is in ap's own space, as ap's transform is not applied. A model is looked for in ap and
// then in the default, not in ap's ancestors.
vx_bounds3 *VxActorToBounds(vx_bounds3 *dest, vx_actor *ap)
{
    VX_ASSERT_TEXT(kModule, "NULL pointer to the resulting bounding box : dest != NULL", dest != nullptr);
    VX_ASSERT_TEXT(kModule, "NULL pointer to actor : ap != NULL", ap != nullptr);
    if (dest == nullptr || ap == nullptr)
        return dest;
    vx_model *model = ap->model != nullptr ? ap->model : v1db.default_model;
    VX_ASSERT_TEXT(kModule, "model != NULL", model != nullptr);
    if (model == nullptr)
        return dest;

    if (ap->type == VX_ACTOR_MODEL) {
        *dest = model->bounds;
    } else {
        // Starts inside out so that the first box merged replaces it; with no model actor below,
        // it stays so, with min above max.
        dest->min = {FLT_MAX, FLT_MAX, FLT_MAX};
        dest->max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    }
    ChildrenBounds(*dest, ap, model);
    return dest;
}

} // extern "C"
