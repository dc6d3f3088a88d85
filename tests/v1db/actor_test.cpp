// The actor tree: records, building, searching, matrices and boxes.
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "v1db/v1db_fixture.h"

namespace quon::test {
namespace {

using Actors = V1dbTest;

// Follows the sibling links from the head of the child list, so the result shows list order as
// well as membership. An actor without a name appears as "<null>", because a std::string must not
// be built from a null pointer.
std::vector<std::string> ChildNames(vx_actor *parent)
{
    std::vector<std::string> names;
    for (vx_actor *c = parent->children; c != nullptr; c = c->next)
        names.emplace_back(c->identifier ? c->identifier : "<null>");
    return names;
}

// Compares the four rows of three columns; rows 0 to 2 hold the axes and row 3 the translation.
// With eps 0 the elements must be equal, which suits values that are copied and not computed.
void ExpectMatrixNear(const vx_matrix34 &a, const vx_matrix34 &b, float eps = 1e-5f)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "row " << r << " column " << c;
}

// Points are row vectors here, so in a product the left matrix acts first. Taking p by value lets
// callers pass a braced literal.
vx_vector3 Apply(const vx_matrix34 &m, vx_vector3 p)
{
    vx_vector3 out;
    VxMatrix34ApplyP(&out, &p, &m);
    return out;
}

TEST_F(Actors, AllocateGivesEachTypeItsDefaultRecord)
{
    // A null record asks the allocator for a default one, made as a resource child of the actor.
    vx_actor *light = VxActorAllocate(VX_ACTOR_LIGHT, nullptr);
    auto *l = static_cast<vx_light *>(light->type_data);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(VxResClass(l), VX_RES_LIGHT);
    EXPECT_TRUE(VxResIsChild(light, l));
    EXPECT_EQ(l->type, VX_LIGHT_DIRECT);
    EXPECT_EQ(l->colour, 0xFFFFFFu);
    EXPECT_EQ(l->attenuation_c, 1.0f);
    EXPECT_EQ(l->attenuation_l, 0);
    // Angles run 65536 to the full turn, so these are 15 and 10 degrees rounded down: 65536 * 15 /
    // 360 = 2730.67.
    EXPECT_EQ(l->cone_outer, 2730);
    EXPECT_EQ(l->cone_inner, 1820);

    vx_actor *camera = VxActorAllocate(VX_ACTOR_CAMERA, nullptr);
    auto *c = static_cast<vx_camera *>(camera->type_data);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(VxResClass(c), VX_RES_CAMERA);
    EXPECT_EQ(c->type, VX_CAMERA_PERSPECTIVE);
    // Just under 45 degrees, which would be 8192 exactly.
    EXPECT_EQ(c->field_of_view, 8190);
    EXPECT_EQ(c->hither_z, 1.0f);
    EXPECT_EQ(c->yon_z, 10.0f);
    EXPECT_EQ(c->aspect, 1.0f);

    for (vx_uint8 type : {VX_ACTOR_BOUNDS, VX_ACTOR_BOUNDS_CORRECT}) {
        vx_actor *bounds = VxActorAllocate(type, nullptr);
        auto *b = static_cast<vx_bounds3 *>(bounds->type_data);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(VxResClass(b), VX_RES_BOUNDS);
        EXPECT_EQ(b->max.x, 0);
    }

    vx_actor *clip = VxActorAllocate(VX_ACTOR_CLIP_PLANE, nullptr);
    auto *p = static_cast<vx_plane *>(clip->type_data);
    ASSERT_NE(p, nullptr);
    // The plane shares the resource class of the bounds records, so the class alone does not tell
    // the two apart; the actor's type does.
    EXPECT_EQ(VxResClass(p), VX_RES_BOUNDS);
    EXPECT_EQ(p->eqn.z, 1);
    EXPECT_EQ(p->eqn.w, 0);

    // These types carry no record, so code that reads type_data has to look at the actor's type
    // first.
    for (vx_uint8 type : {VX_ACTOR_NONE, VX_ACTOR_MODEL, _VX_ACTOR_RESERVED})
        EXPECT_EQ(VxActorAllocate(type, nullptr)->type_data, nullptr);

    // A record passed in is kept by pointer and not copied: the actor refers to this very object,
    // which therefore has to outlive its use.
    vx_light own{};
    vx_actor *given = VxActorAllocate(VX_ACTOR_LIGHT, &own);
    EXPECT_EQ(given->type_data, &own);
    EXPECT_EQ(given->type, VX_ACTOR_LIGHT);
    EXPECT_EQ(given->depth, 0);
    EXPECT_EQ(given->children, nullptr);
    // A new actor has a matrix transform that holds the identity, not the identity type. Tests
    // below rely on this when they fill t.mat without setting a type.
    EXPECT_EQ(given->t.type, VX_TRANSFORM_MATRIX34);
    vx_matrix34 identity;
    VxMatrix34Identity(&identity);
    ExpectMatrixNear(given->t.t.mat, identity, 0);
    EXPECT_TRUE(VxResIsChild(v1db.res, given));
}

// Callback for VxActorEnum; arg is the vector that collects the names. It unlinks each actor it is
// shown, and returns 7 at "stop" to end the walk early. Reading the identifier after VxActorRemove
// works because removal only unlinks the actor and does not free it. The identifier must not be
// null.
vx_uint32 Visit(vx_actor *a, void *arg)
{
    auto *seen = static_cast<std::vector<std::string> *>(arg);
    seen->emplace_back(a->identifier);
    VxActorRemove(a); // the walk has already taken the next child
    return std::string(a->identifier) == "stop" ? 7 : 0;
}

TEST_F(Actors, ChildrenAreListedLatestFirstAndEnumMayRemoveThem)
{
    vx_actor *root = NamedActor(nullptr, "root");
    for (const char *name : {"A", "B", "C"})
        NamedActor(root, name);
    // A new child goes to the head of the list, so the order is the reverse of creation.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"C", "B", "A"}));

    std::vector<std::string> seen;
    EXPECT_EQ(VxActorEnum(root, Visit, &seen), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(root->children, nullptr);

    NamedActor(root, "after");
    NamedActor(root, "stop");
    NamedActor(root, "first");
    seen.clear();
    // The list reads first, stop, after. A non-zero result from the callback ends the walk and is
    // handed back, so "after" is not visited.
    EXPECT_EQ(VxActorEnum(root, Visit, &seen), 7u);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "stop"}));
}

TEST_F(Actors, DepthsFollowAddAndRemoveThroughTheWholeSubtree)
{
    vx_actor *a0 = NamedActor(nullptr, "a0");
    vx_actor *a1 = NamedActor(a0, "a1");
    vx_actor *a2 = NamedActor(a1, "a2");
    vx_actor *a3 = NamedActor(a2, "a3");
    EXPECT_EQ(a3->depth, 3);

    // A subtree built apart, then added.
    vx_actor *child = NamedActor(nullptr, "child");
    vx_actor *grand1 = NamedActor(child, "g1");
    vx_actor *grand2 = NamedActor(child, "g2");
    vx_actor *great = NamedActor(grand1, "great");
    // The added actor lands one below a3, at 3 + 1 = 4, and its descendants must move by the same
    // 4: g1 and g2 from 1 to 5, great from 2 to 6.
    VxActorAdd(a3, child);
    EXPECT_EQ(child->parent, a3);
    EXPECT_EQ(child->depth, 4);
    EXPECT_EQ(grand1->depth, 5);
    EXPECT_EQ(grand2->depth, 5);
    EXPECT_EQ(great->depth, 6);

    // Removal hands back the same actor as the root of its own tree. Its descendants stay attached
    // and their depths drop by 4 again.
    EXPECT_EQ(VxActorRemove(child), child);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(a3->children, nullptr);
    EXPECT_EQ(child->depth, 0);
    EXPECT_EQ(grand1->depth, 1);
    EXPECT_EQ(grand2->depth, 1);
    EXPECT_EQ(great->depth, 2);
}

TEST_F(Actors, PathSearch)
{
    vx_actor *root = NamedActor(nullptr, "root");
    vx_actor *a = NamedActor(root, "a");
    vx_actor *b = NamedActor(a, "b");
    vx_actor *c = NamedActor(a, "c"); // a's first child
    vx_actor *other = NamedActor(root, "other");
    NamedActor(other, "b");
    NamedActor(root, nullptr); // root's first child, never matched by name

    // Each path component matches one level, starting with the children of the actor given.
    // Repeated and trailing slashes are ignored, and so is case.
    EXPECT_EQ(VxActorSearch(root, "a/b"), b);
    EXPECT_EQ(VxActorSearch(root, "//a//b"), b);
    EXPECT_EQ(VxActorSearch(root, "A/B/"), b);
    // With several matches the first in list order wins: c was added after b, so it comes first.
    EXPECT_EQ(VxActorSearch(root, "a/*"), c);
    // A null pattern takes the first child whatever its name, here the unnamed one, which a name
    // or a wildcard does not match.
    EXPECT_EQ(VxActorSearch(root, nullptr), root->children);
    EXPECT_EQ(VxActorSearch(root, "a/d"), nullptr);
    // Both actors called b lie two levels down; the search does not descend on its own.
    EXPECT_EQ(VxActorSearch(root, "b"), nullptr);

    vx_actor *found[4]{};
    // Results come in list order: other was added after a, so its b is found[0] and a's b is
    // found[1].
    EXPECT_EQ(VxActorSearchMany(root, "*/b", found, 4), 2u);
    EXPECT_EQ(found[1], b);
    // Root has three children, but "*" passes over the unnamed one. The null pattern below counts
    // all three.
    EXPECT_EQ(VxActorSearchMany(root, "*", found, 4), 2u);
    // Three grandchildren match; the capacity of 1 limits both what is stored and the count
    // returned.
    EXPECT_EQ(VxActorSearchMany(root, "*/?", found, 1), 1u);
    EXPECT_EQ(VxActorSearchMany(root, nullptr, found, 4), 3u);
    EXPECT_EQ(VxActorSearchMany(root, "*", found, 0), 0u);
}

// root -> p (rotation and translation) -> a (scale, a general matrix);
// root -> q (translation) -> i (identity) -> b (Euler angles).
struct Tree {
    vx_actor *root, *p, *a, *q, *i, *b;
};

// Builds the tree with a different kind of transform on nearly every link, so that paths through
// it combine kinds. The type has to agree with the union member that is filled in.
Tree MakeTree()
{
    Tree t;
    t.root = NamedActor(nullptr, "root");
    t.root->t.type = VX_TRANSFORM_IDENTITY;
    t.p = NamedActor(t.root, "p");
    t.p->t.type = VX_TRANSFORM_MATRIX34_LP;
    // A quarter turn first, then the translation after it, so p's origin lies at (1, 2, 3) in
    // root's space.
    VxMatrix34RotateZ(&t.p->t.t.mat, 16384);
    VxMatrix34PostTranslate(&t.p->t.t.mat, 1, 2, 3);
    t.a = NamedActor(t.p, "a");
    // The type is left at the general matrix set by allocation, which is the one that allows for a
    // scale.
    VxMatrix34Scale(&t.a->t.t.mat, 2, 2, 2);
    t.q = NamedActor(t.root, "q");
    t.q->t.type = VX_TRANSFORM_TRANSLATION;
    t.q->t.t.translate.t = {5, 0, 0};
    t.i = NamedActor(t.q, "i");
    t.i->t.type = VX_TRANSFORM_IDENTITY;
    t.b = NamedActor(t.i, "b");
    t.b->t.type = VX_TRANSFORM_EULER;
    // A quarter turn, followed by the translation (0, 1, 0). With q's (5, 0, 0) on top, b's origin
    // lies at (5, 1, 0) in root's space, a point used in the matrix test.
    t.b->t.t.euler.e = {16384, 0, 0, VX_EULER_XYZ_S};
    t.b->t.t.euler.t = {0, 1, 0};
    return t;
}

// The matrix from an actor to the root, built by hand.
vx_matrix34 ToRoot(vx_actor *a)
{
    // Transforms are applied from the actor upwards, each after those below it. The loop stops at
    // the actor without a parent, so the top actor's own transform is left out.
    vx_matrix34 m;
    VxMatrix34Identity(&m);
    for (; a->parent != nullptr; a = a->parent)
        VxMatrix34PostTransform(&m, &a->t);
    return m;
}

TEST_F(Actors, ActorToActorMatricesAndTheirClasses)
{
    Tree t = MakeTree();
    vx_matrix34 m, expect;

    // The return value classifies the matrix, so that callers can tell a length-preserving result
    // from a general one. An actor to itself gives the identity.
    EXPECT_EQ(VxActorToActorMatrix34(&m, t.a, t.a), VX_TRANSFORM_IDENTITY);
    VxMatrix34Identity(&expect);
    ExpectMatrixNear(m, expect, 0);

    EXPECT_EQ(VxActorToActorMatrix34(&m, t.p, t.root), VX_TRANSFORM_MATRIX34_LP);
    ExpectMatrixNear(m, t.p->t.t.mat, 0);

    // Parent to child: the inverse of the child's transform.
    EXPECT_EQ(VxActorToActorMatrix34(&m, t.p, t.a), VX_TRANSFORM_MATRIX34);
    // The scale of 2 is undone on the way down: (2, 4, 6) becomes (1, 2, 3).
    vx_vector3 half = Apply(m, {2, 4, 6});
    EXPECT_NEAR(half.x, 1, 1e-6);
    EXPECT_NEAR(half.z, 3, 1e-6);

    // Through the identity actor: translation and Euler angles keep lengths.
    EXPECT_EQ(VxActorToActorMatrix34(&m, t.b, t.root), 3);
    ExpectMatrixNear(m, ToRoot(t.b));

    // Across the tree: a's point into b's space, through the root.
    vx_uint8 cls = VxActorToActorMatrix34(&m, t.a, t.b);
    // The scale in a makes the whole product general, although b's side of the path keeps lengths.
    EXPECT_EQ(cls, 0);
    vx_matrix34 b_to_root = ToRoot(t.b), root_to_b;
    VxMatrix34Inverse(&root_to_b, &b_to_root);
    vx_matrix34 a_to_root = ToRoot(t.a);
    // The left factor acts first: out of a's space to the root, then from the root into b's space.
    VxMatrix34Mul(&expect, &a_to_root, &root_to_b);
    ExpectMatrixNear(m, expect);

    cls = VxActorToActorMatrix34(&m, t.root, t.b);
    EXPECT_EQ(cls, 3);
    ExpectMatrixNear(m, root_to_b);
    // b's origin as seen from root, (5, 0, 0) + (0, 1, 0), has to come back as zero.
    vx_vector3 origin_of_b = Apply(m, {5, 1, 0});
    EXPECT_NEAR(origin_of_b.x, 0, 1e-5);
    EXPECT_NEAR(origin_of_b.y, 0, 1e-5);
    EXPECT_NEAR(origin_of_b.z, 0, 1e-5);

    // Two separate trees meet through both roots without complaint.
    vx_actor *loose = NamedActor(nullptr, "loose");
    loose->t.type = VX_TRANSFORM_TRANSLATION;
    loose->t.t.translate.t = {0, 0, 9};
    // With no common ancestor the top actors' own transforms count too, as if both trees stood in
    // one space: the origin goes to (0, 0, 9) and, less q's (5, 0, 0), to (-5, 0, 9).
    EXPECT_EQ(VxActorToActorMatrix34(&m, loose, t.q), VX_TRANSFORM_TRANSLATION);
    vx_vector3 p = Apply(m, {0, 0, 0});
    EXPECT_NEAR(p.x, -5, 1e-6);
    EXPECT_NEAR(p.z, 9, 1e-6);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(Actors, ActorToRootMatrixSaysWhetherTheAncestorWasMet)
{
    Tree t = MakeTree();
    vx_matrix34 m;
    // Starts at a value other than the expected class, so a call that leaves it unwritten is
    // noticed.
    vx_uint8 cls = 99;
    EXPECT_TRUE(VxActorToRootMatrix34(&m, t.b, t.root, &cls));
    EXPECT_EQ(cls, 3);
    ExpectMatrixNear(m, ToRoot(t.b));

    // The climb stops at q before applying q's own transform. Only b's Euler transform and the
    // identity above it remain.
    EXPECT_TRUE(VxActorToRootMatrix34(&m, t.b, t.q, &cls));
    vx_matrix34 euler;
    VxTransformToMatrix34(&euler, &t.b->t);
    ExpectMatrixNear(m, euler, 0);

    // p is on the other branch, so the climb from b passes the top without meeting it. An actor
    // counts as its own ancestor, as the next call shows.
    EXPECT_FALSE(VxActorToRootMatrix34(&m, t.b, t.p, &cls));
    EXPECT_TRUE(VxActorToRootMatrix34(&m, t.a, t.a, &cls));
    EXPECT_EQ(cls, VX_TRANSFORM_IDENTITY);
}

TEST_F(Actors, RelinkKeepsTheActorsPlaceInTheWorld)
{
    Tree t = MakeTree();
    vx_actor *moved = NamedActor(t.a, "moved");
    moved->t.type = VX_TRANSFORM_QUAT;
    // A quarter turn about y: both the y and the w component are the sine and cosine of 45
    // degrees.
    moved->t.t.quat.q = {0, 0.70710678f, 0, 0.70710678f};
    moved->t.t.quat.t = {1, 1, 1};
    NamedActor(moved, "below");
    vx_matrix34 before = ToRoot(moved);

    // Relinking rewrites the actor's transform relative to the new parent while keeping its type.
    // The depths follow: b is at 3, so moved is at 4 and its child at 5.
    VxActorRelink(t.b, moved);
    EXPECT_EQ(moved->parent, t.b);
    EXPECT_EQ(moved->t.type, VX_TRANSFORM_QUAT);
    EXPECT_EQ(moved->depth, 4);
    EXPECT_EQ(moved->children->depth, 5);
    EXPECT_EQ(t.a->children, nullptr);
    // The scale of a cannot be held by a quaternion: compare where the
    // origin and the axes' directions went.
    vx_matrix34 after = ToRoot(moved);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(after.m[3][c], before.m[3][c], 1e-4) << c;

    // A general matrix can hold the scale inherited from a, so here the whole matrix must survive
    // the move and not just the origin.
    vx_actor *lp = NamedActor(t.a, "lp");
    lp->t.type = VX_TRANSFORM_MATRIX34;
    VxMatrix34Translate(&lp->t.t.mat, 1, 0, 0);
    before = ToRoot(lp);
    VxActorRelink(t.q, lp);
    ExpectMatrixNear(ToRoot(lp), before, 1e-5f);

    // Relinking to the current parent must leave the transform alone, bit for bit; recomputing it
    // through matrices could introduce rounding.
    vx_transform unchanged = lp->t;
    VxActorRelink(t.q, lp);
    EXPECT_EQ(std::memcmp(&unchanged, &lp->t, sizeof unchanged), 0);
}

// Makes an unattached camera actor by overwriting its default record. The type is a plain number,
// so tests can also pass forms without a name and unknown ones. Width and height matter to the
// parallel forms and default to 0, which those forms reject.
vx_actor *Camera(vx_uint8 type, vx_angle fov, float aspect, float hither, float yon, float width = 0,
                 float height = 0)
{
    vx_actor *a = VxActorAllocate(VX_ACTOR_CAMERA, nullptr);
    auto *c = static_cast<vx_camera *>(a->type_data);
    c->type = type;
    c->field_of_view = fov;
    c->aspect = aspect;
    c->hither_z = hither;
    c->yon_z = yon;
    c->width = width;
    c->height = height;
    return a;
}

void ExpectMatrix4Near(const vx_matrix4 &m, const float (&e)[4][4])
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(m.m[r][c], e[r][c], 1e-5) << "row " << r << " column " << c;
}

TEST_F(Actors, CameraProjectionOfEachForm)
{
    // Non-zero and of opposite signs, so that a lost, swapped or negated offset shows up in the
    // matrices below.
    v1db.view_origin_x = 0.25f;
    v1db.view_origin_y = -0.5f;
    vx_matrix4 m;

    EXPECT_EQ(VxCameraToScreenMatrix4(&m, Camera(VX_CAMERA_PERSPECTIVE, 16384, 1, 1, 10)),
              static_cast<vx_token>(VXT_PERSPECTIVE));
    // A field of view of 90 degrees gives a scale of 1. Depth uses (10 + 1) / (10 - 1) = 11/9 and
    // 2 * 10 * 1 / 9 = 20/9. The view origin sits negated in the z row because w is -z: after the
    // division by w it becomes the offset (0.25, -0.5).
    ExpectMatrix4Near(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {-0.25f, 0.5f, 11.0f / 9, -1}, {0, 0, 20.0f / 9, 0}});
    VxCameraToScreenMatrix4(&m, Camera(VX_CAMERA_PERSPECTIVE, 16384, 2, 1, 10));
    EXPECT_NEAR(m.m[0][0], 0.5f, 1e-6);

    // Parallel: x by 2 / (aspect width), y by 2 / height, z from -hither..-yon to 1..-1.
    EXPECT_EQ(VxCameraToScreenMatrix4(&m, Camera(VX_CAMERA_PARALLEL, 0, 2, 1, 5, 2, 4)),
              static_cast<vx_token>(VXT_PARALLEL));
    // For hither 1 and yon 5 the z scale is 2 / 4 = 0.5 and the offset 6 / 4 = 1.5, so z = -1
    // gives 1 and z = -5 gives -1. There is no division by depth, so the view origin goes
    // unnegated into the translation row.
    ExpectMatrix4Near(m, {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0.25f, -0.5f, 1.5f, 1}});
    vx_vector4 near_point;
    vx_vector3 at_hither{0, 0, -1};
    VxMatrix4ApplyP(&near_point, &at_hither, &m);
    EXPECT_NEAR(near_point.z, 1, 1e-6);

    EXPECT_EQ(VxCameraToScreenMatrix4(&m, Camera(3, 0, 2, 1, 5, 2, 4)), static_cast<vx_token>(VXT_PARALLEL));
    // This form maps z from -1..-5 to 0..-1, half the range of the other one, and takes no offset
    // from the view origin.
    ExpectMatrix4Near(m, {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.25f, 0}, {0, 0, 0.25f, 1}});

    vx_matrix4 expect;
    // Hither and yon are stored as positive distances, but the matrix function takes them as z
    // values, hence the minus signs.
    VxMatrix4Perspective(&expect, 12000, 1.5f, -2, -50);
    EXPECT_EQ(VxCameraToScreenMatrix4(&m, Camera(4, 12000, 1.5f, 2, 50)), static_cast<vx_token>(VXT_PERSPECTIVE));
    EXPECT_EQ(std::memcmp(&m, &expect, sizeof m), 0);

    vx_matrix4 untouched = expect;
    // Form 2 reports a perspective projection without writing a matrix, and an unknown form
    // returns 0. One matrix goes through both calls, so the comparison afterwards covers the two.
    EXPECT_EQ(VxCameraToScreenMatrix4(&untouched, Camera(2, 1, 1, 1, 2)), static_cast<vx_token>(VXT_PERSPECTIVE));
    EXPECT_EQ(VxCameraToScreenMatrix4(&untouched, Camera(9, 1, 1, 1, 2)), 0u);
    EXPECT_EQ(std::memcmp(&untouched, &expect, sizeof m), 0);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(Actors, ParallelCamerasWithoutAViewVolumeFail)
{
    struct {
        float width, height, hither, yon;
        const char *failure;
    } const cases[] = {
        {0, 1, 1, 2, "Parallel camera has zero width"},
        {-0.0f, 1, 1, 2, "Parallel camera has zero width"},
        {1, 0, 1, 2, "Parallel camera has zero height"},
        {1, 1, 2, 2, "Parallel camera has invalid yon and hither"},
        {1, 1, 3, 2, "Parallel camera has invalid yon and hither"},
    };
    for (vx_uint8 type : {0, 3}) {
        for (const auto &c : cases) {
            // Cleared for each case, so that the count of one below refers to this call alone.
            diag.failures.clear();
            vx_matrix4 m{};
            EXPECT_EQ(VxCameraToScreenMatrix4(&m, Camera(type, 0, 1, c.hither, c.yon, c.width, c.height)), 0u);
            ASSERT_EQ(diag.failures.size(), 1u) << c.failure;
            EXPECT_EQ(diag.failures[0], std::string("Failure: ") + c.failure);
        }
    }
}

TEST_F(Actors, ActorToScreenProjectsThroughTheCamerasSpace)
{
    vx_actor *world = NamedActor(nullptr, "world");
    vx_actor *camera = Camera(VX_CAMERA_PERSPECTIVE, 16384, 1, 1, 10);
    VxActorAdd(world, camera);
    camera->t.type = VX_TRANSFORM_TRANSLATION;
    camera->t.t.translate.t = {0, 0, 5};
    vx_actor *thing = NamedActor(world, "thing");
    thing->t.type = VX_TRANSFORM_TRANSLATION;
    thing->t.t.translate.t = {1, 0, 0};

    vx_matrix4 projection, m;
    VxCameraToScreenMatrix4(&projection, camera);
    // From the camera to itself there is no transform to add, so the result is the bare
    // projection, bit for bit.
    VxActorToScreenMatrix4(&m, camera, camera);
    EXPECT_EQ(std::memcmp(&m, &projection, sizeof m), 0);

    // thing's origin is (1, 0, -5) in camera space.
    VxActorToScreenMatrix4(&m, thing, camera);
    vx_vector4 s, expect;
    vx_vector3 origin{0, 0, 0}, in_camera{1, 0, -5};
    VxMatrix4ApplyP(&s, &origin, &m);
    VxMatrix4ApplyP(&expect, &in_camera, &projection);
    EXPECT_NEAR(s.x, expect.x, 1e-5);
    EXPECT_NEAR(s.z, expect.z, 1e-5);
    // For a perspective camera w is the distance in front of it, -z = 5.
    EXPECT_NEAR(s.w, 5, 1e-5);
}

TEST_F(Actors, BoundsOfASubtreeInTheActorsOwnSpace)
{
    vx_bounds3 b;
    vx_actor *group = NamedActor(nullptr, "group");
    NamedActor(NamedActor(group, "empty"), "light", VX_ACTOR_LIGHT);
    VxActorToBounds(&b, group);
    // With no model in the subtree the box stays inverted, minimum above maximum. Callers can
    // recognise an empty result by this.
    EXPECT_EQ(b.min.x, FLT_MAX);
    EXPECT_EQ(b.min.z, FLT_MAX);
    EXPECT_EQ(b.max.y, -FLT_MAX);

    // The group's own transform is not applied; each child's is, before its parent's.
    group->t.type = VX_TRANSFORM_TRANSLATION;
    group->t.t.translate.t = {100, 100, 100};
    vx_actor *holder = NamedActor(group, "holder");
    holder->model = BoxModel("wide", {-2, -1, -1}, {2, 1, 1});
    holder->t.type = VX_TRANSFORM_TRANSLATION;
    holder->t.t.translate.t = {10, 0, 0};
    vx_actor *turned = NamedActor(holder, "turned", VX_ACTOR_MODEL); // draws holder's model
    turned->t.type = VX_TRANSFORM_MATRIX34;
    VxMatrix34RotateZ(&turned->t.t.mat, 16384);
    VxActorToBounds(&b, group);
    // The quarter turn swaps the half sizes 2 and 1, and holder then shifts x by 10, giving 9..11
    // and -2..2. The group's 100 does not appear. Nor does holder count as a model itself, or x
    // would run from 8 to 12.
    EXPECT_NEAR(b.min.x, 9, 1e-5);
    EXPECT_NEAR(b.max.x, 11, 1e-5);
    EXPECT_NEAR(b.min.y, -2, 1e-5);
    EXPECT_NEAR(b.max.y, 2, 1e-5);
    EXPECT_NEAR(b.max.z, 1, 1e-5);

    // A model actor starts from its own model's box; without one, the default cube.
    vx_actor *cube = NamedActor(nullptr, "cube", VX_ACTOR_MODEL);
    cube->t.type = VX_TRANSFORM_TRANSLATION;
    cube->t.t.translate.t = {50, 0, 0};
    VxActorToBounds(&b, cube);
    // The cube actor's own translation of 50 is left out, as the box is in its own space.
    EXPECT_EQ(b.min.x, -1);
    EXPECT_EQ(b.max.x, 1);
    vx_actor *far = NamedActor(cube, "far", VX_ACTOR_MODEL);
    far->model = BoxModel("far", {0, 0, 0}, {1, 1, 1});
    far->t.type = VX_TRANSFORM_TRANSLATION;
    far->t.t.translate.t = {0, 0, 4};
    VxActorToBounds(&b, cube);
    EXPECT_EQ(b.min.z, -1);
    // far covers z from 0 + 4 to 1 + 4, joined with the cube's -1..1.
    EXPECT_EQ(b.max.z, 5);
    EXPECT_EQ(b.max.x, 1);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(Actors, BoundsOfADeepChain)
{
    // Each level one unit further along x; the model at the bottom.
    vx_actor *top = NamedActor(nullptr, "top");
    vx_actor *end = top;
    // Deep enough that a walk using one stack frame per level could exhaust the stack.
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; i++) {
        end = NamedActor(end, nullptr);
        end->t.type = VX_TRANSFORM_TRANSLATION;
        end->t.t.translate.t = {1, 0, 0};
    }
    end->type = VX_ACTOR_MODEL;
    end->model = BoxModel("unit", {0, 0, 0}, {1, 1, 1});
    // This sibling has no translation, so it pins the minimum x at 0. The chain's offsets must not
    // leak into it.
    NamedActor(top, "beside", VX_ACTOR_MODEL)->model = BoxModel("low", {0, -5, 0}, {1, 0, 1});
    vx_bounds3 b;
    VxActorToBounds(&b, top);
    EXPECT_EQ(b.min.x, 0);
    // kDepth steps of 1 plus the width of the box. Floats hold whole numbers of this size exactly,
    // so the comparison needs no tolerance.
    EXPECT_EQ(b.max.x, kDepth + 1);
    EXPECT_EQ(b.min.y, -5);
    EXPECT_EQ(b.max.y, 1);
    EXPECT_TRUE(diag.failures.empty());
    VxActorFree(top);
}

TEST_F(Actors, BoundsAssertTheirArguments)
{
    vx_bounds3 b;
    // Each call reports its failed assertion and returns, so one test can check both arguments.
    VxActorToBounds(nullptr, VxActorAllocate(VX_ACTOR_NONE, nullptr));
    VxActorToBounds(&b, nullptr);
    EXPECT_TRUE(diag.Failed("NULL pointer to the resulting bounding box : dest != NULL"));
    EXPECT_TRUE(diag.Failed("NULL pointer to actor : ap != NULL"));
}

TEST_F(Actors, FreeingASubtreeTakesItsActorsOutOfTheEnabledTables)
{
    vx_actor *group = NamedActor(nullptr, "group");
    vx_actor *light = NamedActor(NamedActor(group, "holder"), "light", VX_ACTOR_LIGHT);
    vx_actor *clip = NamedActor(group, "clip", VX_ACTOR_CLIP_PLANE);
    vx_actor *kept = NamedActor(nullptr, "kept", VX_ACTOR_LIGHT);
    // Enabling order decides the slots: light takes slot 0 and kept slot 1.
    VxLightEnable(light);
    VxLightEnable(kept);
    VxClipPlaneEnable(clip);
    VxEnvironmentSet(group);

    // The tables hold plain pointers to actors, so each entry for an actor in the subtree must go
    // before its memory does, however deep it lies.
    VxActorFree(group);
    EXPECT_EQ(v1db.enabled_lights.enabled, 1);
    EXPECT_EQ(v1db.enabled_lights.slots[0], nullptr);
    // The freed light leaves a hole: the count drops to 1, but kept stays in slot 1. Code that
    // walks the table has to skip null slots.
    EXPECT_EQ(v1db.enabled_lights.slots[1], kept);
    EXPECT_EQ(v1db.enabled_clip_planes.enabled, 0);
    EXPECT_EQ(v1db.enabled_environment, nullptr);
    EXPECT_TRUE(diag.failures.empty());

    // A deep chain is freed without recursion.
    vx_actor *top = NamedActor(nullptr, "top");
    vx_actor *end = top;
    for (int i = 0; i < 100000; i++)
        end = NamedActor(end, nullptr);
    VxActorFree(top);
}

TEST_F(Actors, CameraDepthConversions)
{
    vx_actor *perspective = Camera(VX_CAMERA_PERSPECTIVE, 16384, 2, 1, 10);
    vx_actor *parallel = Camera(VX_CAMERA_PARALLEL, 0, 2, 1, 10, 4, 2);
    const vx_camera *c = static_cast<const vx_camera *>(perspective->type_data);

    // Distances from hither to yon map linearly to -32768..32768, and those outside are clamped.
    // For 1..10, 3.25 is a quarter of the way: -32768 + 65536 / 4 = -16384.
    EXPECT_EQ(VxCameraZToScreenDepth(0.5f, c), -32768);
    EXPECT_EQ(VxCameraZToScreenDepth(1, c), -32768);
    EXPECT_EQ(VxCameraZToScreenDepth(5.5f, c), 0);
    EXPECT_EQ(VxCameraZToScreenDepth(12, c), 32768);
    EXPECT_NEAR(VxCameraZToScreenDepth(3.25f, c), -16384, 1e-2);

    EXPECT_EQ(VxScreenDepthToCameraZ(-40000, c), 1);
    EXPECT_EQ(VxScreenDepthToCameraZ(32768, c), 10);
    EXPECT_NEAR(VxScreenDepthToCameraZ(-16384, c), 3.25f, 1e-5);

    // This conversion returns a z in camera space, which is negative in front of the camera, and
    // inverts the actual projection.
    EXPECT_EQ(VxScreenDepthToCameraSpaceZ(perspective, -32768), -1);
    EXPECT_EQ(VxScreenDepthToCameraSpaceZ(parallel, 50000), -10);
    EXPECT_NEAR(VxScreenDepthToCameraSpaceZ(parallel, 0), -5.5f, 1e-5);
    // Perspective depth is not linear: the middle value lies where 11/9 z + 20/9 = 0, at z =
    // -20/11, much nearer than the parallel camera's -5.5.
    EXPECT_NEAR(VxScreenDepthToCameraSpaceZ(perspective, 0), -20.0f / 11, 1e-5);
    // A camera form this conversion does not handle gives 0.
    EXPECT_EQ(VxScreenDepthToCameraSpaceZ(Camera(4, 1, 1, 1, 10), 0), 0);

    vx_pixelmap *screen = VxPixelmapAllocate(VX_PMT_RGB_565, 640, 480, nullptr, 0);
    vx_vector3 p;
    VxScreenXYZToCamera(&p, perspective, screen, 320, 240, -32768);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_EQ(p.z, -1);
    // The left edge at hither, a 90 degree field of view and aspect 2.
    VxScreenXYZToCamera(&p, perspective, screen, 0, 0, -32768);
    // At distance 1 half the view height is 1, and the aspect of 2 makes half the width 2. Pixel
    // rows count downwards while y points up, so the top edge is +1.
    EXPECT_NEAR(p.x, -2, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    // Screen coordinates are relative to the pixelmap's origin. With it in the centre, x = 320 is
    // the right edge and y = 0 the middle row.
    screen->origin_x = 320;
    screen->origin_y = 240;
    VxScreenXYZToCamera(&p, parallel, screen, 320, 0, 0);
    // Half of the width 4 times the aspect 2.
    EXPECT_NEAR(p.x, 4, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    EXPECT_NEAR(p.z, -5.5f, 1e-5);
}

} // namespace
} // namespace quon::test
