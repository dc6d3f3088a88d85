// Scene rendering: the scene start (view, camera path, lights, clip planes,
// environment), the walk of the actor tree with its transforms kept in the
// renderer's matrix stack, bounds culling, render styles, the box drawn for
// the bounding styles, and the screen rectangle each model covered.
// Scenes are drawn every frame: nothing here allocates, but for a tree
// deeper than any walked before.
#include <cstring>

#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/v1db.h>

#include "v1db/render_private.h"

namespace {

using vx::render::PartSetPointer;
using vx::render::PartSetToken;
using vx::render::Renderer;

constexpr char kModule[] = "render";
// The push and the pop must name the same part, or the pop would not undo the push.
constexpr vx_uint32 kMatrixPart = 0x2;
constexpr vx_uint32 kBoundsPart = 0x20;
constexpr vx_uint8 kClassIdentity = VX_TRANSFORM_IDENTITY;

// ---- The box drawn for the bounding styles ----
//
// A prepared model in static storage; its positions, face distances and
// bounds are those of the model being drawn, rewritten before each use.

struct BoxFace {
    // Corner numbers are bit patterns: 4 picks the maximum x, 2 the maximum y and 1 the maximum z.
    // Corners 5, 6 and 7 all have bit 4, so the first face lies on the maximum x side.
    vx_uint16 vertices[3];
    // Slot k is the edge from corner k to the next one. Two faces that meet at a box edge give it
    // the same number, as with 13 between corners 6 and 7; the diagonal that splits a side into
    // two triangles has 0.
    vx_uint16 edges[3];
    int axis; // of the normal
    // 1 for a side at the maximum of its axis, -1 for one at the minimum.
    vx_scalar sign;
};

constexpr BoxFace kBoxFaces[12] = {
    {{5, 6, 7}, {0, 13, 14}, 0, 1},  {{5, 4, 6}, {3, 4, 0}, 0, 1},   {{7, 6, 2}, {13, 6, 0}, 1, 1},
    {{7, 2, 3}, {0, 5, 16}, 1, 1},   {{1, 5, 7}, {11, 14, 0}, 2, 1}, {{1, 7, 3}, {0, 16, 12}, 2, 1},
    {{3, 0, 1}, {0, 8, 12}, 0, -1},  {{3, 2, 0}, {5, 1, 0}, 0, -1},  {{1, 0, 4}, {8, 9, 0}, 1, -1},
    {{1, 4, 5}, {0, 3, 11}, 1, -1},  {{0, 6, 4}, {0, 4, 9}, 2, -1},  {{0, 2, 6}, {1, 6, 0}, 2, -1},
};

// The order follows the corner bits, as Fit and kBoxFaces expect. Positions are zero because Fit
// writes them. The last triple points out of the box: corner 5, at maximum x, minimum y and
// maximum z, has the signs +, -, +.
constexpr vx_prepared_vertex kBoxVertices[8] = {
    {{0, 0, 0}, {0, 0}, {-0.666f, -0.333f, -0.666f}}, {{0, 0, 0}, {0, 0}, {-0.333f, -0.666f, 0.666f}},
    {{0, 0, 0}, {0, 1}, {-0.408f, 0.816f, -0.408f}},  {{0, 0, 0}, {0, 1}, {-0.816f, 0.408f, 0.408f}},
    {{0, 0, 0}, {1, 0}, {0.408f, -0.816f, -0.408f}},  {{0, 0, 0}, {1, 0}, {0.816f, -0.408f, 0.408f}},
    {{0, 0, 0}, {1, 1}, {0.666f, 0.333f, -0.666f}},   {{0, 0, 0}, {1, 1}, {0.333f, 0.666f, 0.666f}},
};

// The records point into the object itself: model to prepared, prepared to group, group to the
// arrays. A copy would still point at the arrays of the one it was copied from, so the object has
// to stay where it was built.
struct BoxModel {
    vx_prepared_face faces[12];
    vx_prepared_vertex vertices[8];
    vx_uint32 face_colours[12];
    vx_uint32 vertex_colours[8];
    vx_uint16 face_user[12];
    vx_uint16 vertex_user[8];
    vx_prepared_group group;
    vx_prepared_model prepared;
    vx_model model;
    char name[7];

    BoxModel() : faces{}, vertices{}, face_colours{}, vertex_colours{}, face_user{}, vertex_user{}, group{},
                 prepared{}, model{}, name{"Bounds"}
    {
        // The faces start zeroed, so writing the one component named by axis gives a full unit
        // normal: axis 1 with sign -1 becomes (0, -1, 0). Normals, corner indices and edges never
        // change afterwards; Fit rewrites just what depends on the size.
        for (int f = 0; f < 12; f++) {
            for (int k = 0; k < 3; k++) {
                faces[f].vertices[k] = kBoxFaces[f].vertices[k];
                faces[f].edges[k] = kBoxFaces[f].edges[k];
            }
            (&faces[f].eqn.x)[kBoxFaces[f].axis] = kBoxFaces[f].sign;
            face_user[f] = static_cast<vx_uint16>(f);
        }
        for (int v = 0; v < 8; v++) {
            vertices[v] = kBoxVertices[v];
            vertex_user[v] = static_cast<vx_uint16>(v);
        }
        group = {nullptr, nullptr, faces, face_colours, face_user, vertices, vertex_colours, vertex_user, 12, 8, 18};
        prepared.size = sizeof prepared;
        prepared.ngroups = 1;
        prepared.groups = &group;
        model.identifier = name;
        model.prepared = &prepared;
    }

    // Returns the shared model, not a new one, so the result holds good until the next Fit.
    vx_model *Fit(const vx_bounds3 &b)
    {
        for (int k = 0; k < 8; k++)
            vertices[k].p = {(k & 4) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y, (k & 1) ? b.max.z : b.min.z};
        const vx_scalar lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
        // The distance of a side is measured along its own outward normal, hence the negated
        // minimum. With x from -2 to 3, the sides facing +x get 3 and those facing -x get 2.
        for (int f = 0; f < 12; f++)
            faces[f].eqn.w = kBoxFaces[f].sign > 0 ? hi[kBoxFaces[f].axis] : -lo[kBoxFaces[f].axis];
        model.bounds = b;
        return &model;
    }
};

// One box serves all models: each bounding style fits it and draws it at once. Its stored pointer
// stays null, so DrawFaces sends it through the model format.
BoxModel g_box;

// ---- Drawing one model ----

vx_object *StateOf(const vx_material *material)
{
    return material ? material->stored : nullptr;
}

// Through the model format: in full, or without clipping when the caller
// knows the model is wholly in view.
void FormatDraw(vx_model *model, vx_object *state, vx_token type, vx_token on_screen)
{
    // Without prepared data or a model format there is nothing to draw with, and the call does
    // nothing.
    if (model->prepared == nullptr || v1db.format_model == nullptr)
        return;
    auto *format = reinterpret_cast<const vx_geometry_format_dispatch *>(v1db.format_model->dispatch);
    // Only VXT_ACCEPT may skip clipping. VXT_PARTIAL, or a token a caller made up, takes the full
    // path.
    auto draw = on_screen == VXT_ACCEPT ? format->renderOnScreen : format->render;
    draw(v1db.format_model, v1db.renderer, model->prepared, state, type);
}

// Stored geometry is preferred over the prepared data. Points and edges have no such path: a model
// with stored geometry alone draws as faces but not in those two styles.
void DrawFaces(vx_model *model, vx_object *state, vx_token on_screen)
{
    if (vx_object *stored = model->stored) {
        auto *geometry = reinterpret_cast<const vx_geometry_stored_dispatch *>(stored->dispatch);
        auto draw = on_screen == VXT_ACCEPT ? geometry->renderOnScreen : geometry->render;
        draw(stored, v1db.renderer, state, VXT_TRIANGLE);
        return;
    }
    FormatDraw(model, state, VXT_TRIANGLE, on_screen);
}

void DrawNothing(vx_model *, vx_object *, vx_token) {}
void DrawPoints(vx_model *model, vx_object *state, vx_token on_screen)
{
    FormatDraw(model, state, VXT_POINT, on_screen);
}
void DrawEdges(vx_model *model, vx_object *state, vx_token on_screen)
{
    FormatDraw(model, state, VXT_LINE, on_screen);
}
// The box is built in the model's own space, so the matrix already set for the model fits it too.
// A result of on_screen that came from testing these same bounds holds for the box as well.
void DrawBoxPoints(vx_model *model, vx_object *state, vx_token on_screen)
{
    FormatDraw(g_box.Fit(model->bounds), state, VXT_POINT, on_screen);
}
void DrawBoxEdges(vx_model *model, vx_object *state, vx_token on_screen)
{
    FormatDraw(g_box.Fit(model->bounds), state, VXT_LINE, on_screen);
}
void DrawBoxFaces(vx_model *model, vx_object *state, vx_token on_screen)
{
    DrawFaces(g_box.Fit(model->bounds), state, on_screen);
}

// Indexed by render style.
using StyleHandler = void (*)(vx_model *, vx_object *, vx_token);
// The order must match the style values, since ModelRender indexes straight into the table. A
// style past the end is drawn with DrawNothing, so a new style shows nothing until it has an entry
// here.
constexpr StyleHandler kStyleHandlers[] = {
    DrawFaces,     /* VX_RSTYLE_DEFAULT */
    DrawNothing,   /* VX_RSTYLE_NONE */
    DrawPoints,    /* VX_RSTYLE_POINTS */
    DrawEdges,     /* VX_RSTYLE_EDGES */
    DrawFaces,     /* VX_RSTYLE_FACES */
    DrawBoxPoints, /* VX_RSTYLE_BOUNDING_POINTS */
    DrawBoxEdges,  /* VX_RSTYLE_BOUNDING_EDGES */
    DrawBoxFaces,  /* VX_RSTYLE_BOUNDING_FACES */
};

// The pixels the renderer says the model covered, held to the colour
// buffer and made relative to its origin; nothing when none were covered.
void ReportBounds(vx_actor *actor, vx_model *model, vx_material *material, vx_order_table *ot, vx_uint8 style)
{
    const vx_pixelmap *buffer = v1db.colour_buffer;
    if (buffer == nullptr)
        return;
    vx_scalar extra[4];
    // One entry more than there are tokens: the list is passed without a count, and the zeroed
    // last entry closes it.
    vx_token_value tv[3] = {};
    tv[0].t = VXT_MIN_V2_F;
    tv[1].t = VXT_MAX_V2_F;
    if (Renderer()->partQueryMany(v1db.renderer, VXT_BOUNDS, 0, tv, extra, sizeof extra, nullptr) != VXE_OK ||
        tv[0].v.v_f == nullptr || tv[1].v.v_f == nullptr)
        return;
    // Laid out as minimum x, minimum y, maximum x, maximum y, so in the loop an odd index is a y
    // and an even one an x.
    vx_int32 rect[4] = {VxScalarTruncate32(tv[0].v.v_f[0]), VxScalarTruncate32(tv[0].v.v_f[1]),
                        VxScalarTruncate32(tv[1].v.v_f[0]), VxScalarTruncate32(tv[1].v.v_f[1])};
    // Clamping comes before the origin is taken off, as the limits are in buffer pixels. With a
    // width of 640 and origin_x of 320, an x of 700 becomes 639 and then 319, and an x of -5
    // becomes 0 and then -320.
    for (int i = 0; i < 4; i++) {
        const vx_int32 limit = (i & 1) ? buffer->height : buffer->width;
        if (rect[i] < 0)
            rect[i] = 0;
        if (rect[i] >= limit)
            rect[i] = limit - 1;
        rect[i] -= (i & 1) ? buffer->origin_y : buffer->origin_x;
    }
    // Both ends are inclusive, so equal values are one covered pixel and still reported. A maximum
    // below its minimum means nothing was covered.
    if (rect[2] >= rect[0] && rect[3] >= rect[1])
        v1db.render_bounds_callback(actor, model, material, ot, style, &v1db.model_to_screen, rect);
}

// A model drawn into an order table in a bucket-sorted scene: the table
// joins the scene on its first visit.
void EnterOrderTable(vx_actor *actor, vx_model *model, vx_material *material, vx_order_table *ot)
{
    // The table's range is updated for this model on each visit, ahead of the test for the first
    // one.
    vx::render::OrderTableRangeUpdate(ot, &model->bounds);
    if (ot->visits == 0) {
        VxOrderTableClear(ot);
        vx::render::OrderTableListInsert(ot);
    }
    // Held at its top: wrapped to 0, the next model would empty the table
    // and list it a second time.
    if (ot->visits != 0xFFFF)
        ot->visits++;
    // Sent for each model, as neighbouring actors may use different tables and the renderer sorts
    // into the one set last.
    PartSetPointer(VXT_HIDDEN_SURFACE, 0, VXT_V1ORDER_TABLE_P, ot);
    if (v1db.primitive_callback) {
        // The arguments name this actor, model and material, so they are set again for each model.
        // The fifth entry stays zero to close the list.
        vx_token_value tv[5] = {};
        const vx_token tokens[4] = {VXT_V1INSERT_FUNCTION_P, VXT_V1INSERT_ARG1_P, VXT_V1INSERT_ARG2_P,
                                    VXT_V1INSERT_ARG3_P};
        void *const values[4] = {reinterpret_cast<void *>(v1db.primitive_callback), actor, model, material};
        for (int i = 0; i < 4; i++) {
            tv[i].t = tokens[i];
            tv[i].v.p = values[i];
        }
        vx::render::PartSetMany(VXT_HIDDEN_SURFACE, 0, tv);
    }
}

// Draws one model with the matrix that is current in the renderer. Both the tree walk and the
// public single-model calls end up here; those calls do no bounds test, so their caller answers
// for on_screen.
void ModelRender(vx_actor *actor, vx_model *model, vx_material *material, vx_order_table *ot, vx_uint8 style,
                 vx_token on_screen, bool use_custom)
{
    // Lowered before any return, so that a matrix kept from an earlier model is not taken for this
    // one's.
    v1db.model_to_screen_valid = 0;
    // A custom model is left wholly to its callback, and with the flag set but no callback nothing
    // is drawn. This comes before the check for prepared data, so such a model need not be
    // prepared. A callback can draw the model itself by calling back with use_custom off, which
    // passes this branch by.
    if (use_custom && (model->flags & VX_MODF_CUSTOM)) {
        if (model->custom)
            model->custom(actor, model, material, ot, style, on_screen);
        return;
    }
    if (model->prepared == nullptr && model->stored == nullptr) {
        VxFailure("Tried to render un-prepared model %s", model->identifier ? model->identifier : "<NULL>");
        return;
    }
    // Mode 2 is the bucket-sorted scene. It must happen before the handler runs, so that the
    // model's primitives go to the right table.
    if (v1db.rendering == 2 && ot)
        EnterOrderTable(actor, model, material, ot);
    const StyleHandler handler = style < sizeof kStyleHandlers / sizeof kStyleHandlers[0] ? kStyleHandlers[style]
                                                                                         : DrawNothing;
    if (v1db.render_bounds_callback == nullptr) {
        handler(model, StateOf(material), on_screen);
        return;
    }
    // Resets what the renderer has gathered, so that the query after the draw speaks of this model
    // alone. Without a callback both the reset and the query are saved.
    Renderer()->stateDefault(v1db.renderer, kBoundsPart);
    handler(model, StateOf(material), on_screen);
    ReportBounds(actor, model, material, ot, style);
}

// ---- The walk ----

// What an actor's subtree draws with: its own choices over those above.
struct Inherited {
    // Visit refuses a parent with no model or no material, so in a subtree being walked neither is
    // null.
    vx_model *model;
    vx_material *material;
    // May be null, as in a depth-buffered scene where no actor names a table; the model is then
    // drawn without entering one.
    vx_order_table *ot;
    vx_uint8 style;
    vx_uint8 cls; // transform class from the actor's space to view space
};

// How an actor's transform joined the model-to-view matrix, and so how it
// is taken off again. The renderer's matrix stack is not as deep as every
// tree: past its end the walk keeps the matrix itself.
struct MatrixLevel {
    // kNone is also the state of an actor with an identity transform, which lets the walk call
    // MatrixLeave for each frame without asking.
    enum : vx_uint8 { kNone, kPushed, kSaved } how;
    vx_uint8 cls; // before the transform
    // Filled in for kSaved alone.
    vx_matrix34 saved;
};

// Each success needs one matching MatrixLeave. On failure the matrix is untouched and how is
// kNone, so the caller can simply give the subtree up.
bool MatrixEnter(MatrixLevel *level, vx_uint8 cls)
{
    level->cls = cls;
    level->how = MatrixLevel::kPushed;
    if (Renderer()->statePush(v1db.renderer, kMatrixPart) == VXE_OK)
        return true;
    level->how = MatrixLevel::kNone;
    // The push failed, so the matrix is read back before the transform changes it. If that fails
    // too there would be no way to return to the parent's space, and the siblings would be drawn
    // in the wrong place.
    if (VxModelToViewQuery(&level->saved) != VXE_OK) {
        VxWarning("The renderer can neither push nor give its matrix: a subtree is left out");
        return false;
    }
    level->how = MatrixLevel::kSaved;
    return true;
}

void MatrixLeave(const MatrixLevel &level)
{
    if (level.how == MatrixLevel::kPushed) {
        Renderer()->statePop(v1db.renderer, kMatrixPart);
    } else if (level.how == MatrixLevel::kSaved) {
        // Both matrix and hint were replaced when the transform joined, so both are written back,
        // the hint from the class held before it.
        PartSetPointer(VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_M34_F, &level.saved.m[0][0]);
        PartSetToken(VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_HINT_T, vx::render::ModelToViewHint(level.cls));
    }
}

// The actor's transform joins the model-to-view matrix; the caller pops.
void prependActorTransform(vx_actor *ap, vx_uint8 *cls)
{
    VX_ASSERT_TEXT(kModule, "Invalid prependActorTransform pointer : ap != NULL", ap != nullptr);
    if (ap == nullptr)
        return;
    vx_matrix34 m;
    const vx_matrix34 *own = &m;
    // An actor that already holds a matrix has it used in place; other transform types are first
    // converted into m.
    if (ap->t.type == VX_TRANSFORM_MATRIX34 || ap->t.type == VX_TRANSFORM_MATRIX34_LP)
        own = &ap->t.t.mat;
    else
        VxTransformToMatrix34(&m, &ap->t);
    Renderer()->modelMul(v1db.renderer, own);
    *cls = vx::render::CombineClass(*cls, ap->t.type);
    // The hint has to follow the multiplication and describe the combined class, not just this
    // actor's own.
    PartSetToken(VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_HINT_T, vx::render::ModelToViewHint(*cls));
}

vx_token BoundsTest(const vx_bounds3 *box)
{
    // Partial is the cautious answer when there is no box or the test fails: the thing is neither
    // culled nor drawn without clipping. The result is set again on failure in case the call wrote
    // to it first.
    vx_token result = VXT_PARTIAL;
    if (box && Renderer()->boundsTest(v1db.renderer, &result, box) != VXE_OK)
        result = VXT_PARTIAL;
    return result;
}

// An actor whose children are being walked. The walk keeps these in a
// stack of its own rather than recursing, so no tree is too deep for it.
struct WalkFrame {
    // The child to visit next; null once the children have run out, which is when the frame is
    // dropped.
    vx_actor *next; // child
    Inherited in;   // for the children
    bool on_screen; // the children are wholly in view: no bounds tests
    // Taken off when the frame is dropped, not when its actor has been drawn, because the children
    // need it.
    MatrixLevel matrix;
};

constexpr vx_uint32 kStaticFrames = 64;
WalkFrame g_frames[kStaticFrames];

// Deeper trees take a block under the database's root, kept for the next
// scenes.
WalkFrame *Frame(vx_uint32 i)
{
    // A pointer to one of the deeper frames lasts until FramesReserve grows the block. Take it
    // again after any reserve.
    return i < kStaticFrames ? &g_frames[i] : &static_cast<WalkFrame *>(v1db.walk_frames)[i - kStaticFrames];
}

bool FramesReserve(vx_uint32 count)
{
    if (count <= kStaticFrames + v1db.walk_frames_count)
        return true;
    const vx_uint32 have = v1db.walk_frames_count;
    // Doubles, so a deep tree causes few allocations. Level 65 brings a first block of 64 frames,
    // 128 in all; level 129 replaces it with one of 128, 192 in all.
    vx_uint32 want = have ? have * 2 : kStaticFrames;
    while (kStaticFrames + want < count)
        want *= 2;
    auto *block = static_cast<WalkFrame *>(VxResAllocate(v1db.res, sizeof(WalkFrame) * want, VX_RES_SCRATCH));
    if (block == nullptr) {
        VxWarning("Actor tree too deep to render: %u levels", count);
        // The old block is still in place, so the frames in use stay good and the walk can go on
        // with other actors.
        return false;
    }
    if (have != 0) {
        // The walk is under way while this happens, so the frames already in the old block must
        // move along. The static ones stay put.
        std::memcpy(block, v1db.walk_frames, sizeof(WalkFrame) * have);
        VxResFree(v1db.walk_frames);
    }
    v1db.walk_frames = block;
    v1db.walk_frames_count = want;
    return true;
}

// One actor's own part of the walk: its choices, its transform, its model
// or bounds. True when its children are to be walked with *f; otherwise
// its transform is already taken off again.
bool Visit(vx_actor *a, const Inherited &parent, bool on_screen, WalkFrame *f)
{
    if (on_screen) {
        VX_ASSERT_TEXT(kModule, "Invalid actorRenderOnScreen pointer : model != NULL", parent.model != nullptr);
        VX_ASSERT_TEXT(kModule, "Invalid actorRenderOnScreen pointer : material != NULL", parent.material != nullptr);
    } else {
        VX_ASSERT_TEXT(kModule, "Invalid actorRender pointer : model != NULL", parent.model != nullptr);
        VX_ASSERT_TEXT(kModule, "Invalid actorRender pointer : material != NULL", parent.material != nullptr);
    }
    if (parent.model == nullptr || parent.material == nullptr)
        return false;
    // A leaf that is not a model has nothing to draw, so it is dropped before any matrix work.
    if (!on_screen && a->children == nullptr && a->type != VX_ACTOR_MODEL)
        return false;
    *f = {a->children, parent, on_screen, {MatrixLevel::kNone, 0, {}}};
    // A reference into the frame: what is changed below is what the children will inherit.
    Inherited &in = f->in;
    if (a->render_style != VX_RSTYLE_DEFAULT)
        in.style = a->render_style;
    // Hides the subtree as well, since no child is visited. A child's own style cannot bring it
    // back. Nothing has been pushed yet, so there is nothing to undo.
    if (in.style == VX_RSTYLE_NONE)
        return false;
    if (a->material)
        in.material = a->material;
    if (a->model)
        in.model = a->model;
    if (a->render_data)
        in.ot = static_cast<vx_order_table *>(a->render_data);
    if (a->t.type != VX_TRANSFORM_IDENTITY) {
        if (!MatrixEnter(&f->matrix, in.cls))
            return false;
        prependActorTransform(a, &in.cls);
    }
    bool walk_children = true;
    // An enclosing box was already found wholly in view, so models are drawn unclipped and further
    // bounds actors are passed through without a test.
    if (on_screen) {
        if (a->type == VX_ACTOR_MODEL)
            ModelRender(a, in.model, in.material, in.ot, in.style, VXT_ACCEPT, true);
    } else {
        switch (a->type) {
        case VX_ACTOR_MODEL:
            // A rejected model is skipped by itself: its children may lie elsewhere and are still
            // walked. The result goes along, so an accepted model is drawn without clipping.
            if (vx_token r = BoundsTest(&in.model->bounds); r != VXT_REJECT)
                ModelRender(a, in.model, in.material, in.ot, in.style, r, true);
            break;
        case VX_ACTOR_BOUNDS:
            // Culls the subtree when the box is out of view. Even if the box is fully in view the
            // children are still tested one by one, which is the difference from
            // VX_ACTOR_BOUNDS_CORRECT.
            walk_children = BoundsTest(static_cast<const vx_bounds3 *>(a->type_data)) != VXT_REJECT;
            break;
        case VX_ACTOR_BOUNDS_CORRECT: {
            const vx_token r = BoundsTest(static_cast<const vx_bounds3 *>(a->type_data));
            // From here down no model is tested or clipped, so the box must really enclose the
            // whole subtree.
            f->on_screen = r == VXT_ACCEPT;
            walk_children = r != VXT_REJECT;
            break;
        }
        default: break;
        }
    }
    if (walk_children && f->next)
        return true;
    MatrixLeave(f->matrix);
    return false;
}

// The actor and its subtree, depth first, each actor's children latest
// added first.
void actorRender(vx_actor *root, const Inherited &in)
{
    // Frame 0 is static, so it needs no reserve. False means the actor has no children to walk and
    // has cleaned up after itself.
    if (!Visit(root, in, false, Frame(0)))
        return;
    // The number of frames in use; the innermost is depth - 1. It grows when a child has children
    // to walk and shrinks when a frame runs out of them.
    vx_uint32 depth = 1;
    while (depth > 0) {
        vx_actor *c = Frame(depth - 1)->next;
        if (c == nullptr) {
            MatrixLeave(Frame(--depth)->matrix);
            continue;
        }
        // Moved on before the child is visited, so that the walk resumes with the sibling however
        // the visit ends.
        Frame(depth - 1)->next = c->next;
        if (!FramesReserve(depth + 1))
            continue; // this child's subtree is left out
        // Fetched after the reserve, which may have moved the deeper frames. Frame(depth) is now
        // there to be filled by Visit.
        WalkFrame *top = Frame(depth - 1);
        if (Visit(c, top->in, top->on_screen, Frame(depth)))
            depth++;
    }
}

// ---- Scene start and end ----

void ClearScene()
{
    // Zero means no scene is open: SceneAdd then does nothing and SceneEnd returns VXE_FAIL.
    v1db.rendering = 0;
    v1db.render_world = nullptr;
}

// The colour buffer's origin in -1..1 units, and the mapping from there to
// pixels.
bool SetOrigin(const vx_pixelmap *buffer)
{
    VX_ASSERT_TEXT(kModule, "buffer != NULL", buffer != nullptr);
    if (buffer == nullptr)
        return false;
    // Whole-number halves, so a buffer one pixel wide or high gives 0 and is refused below, ahead
    // of the divisions.
    const vx_int32 hw = buffer->width / 2, hh = buffer->height / 2;
    VX_ASSERT_TEXT(kModule, "SetOrigin divide by zero error : VxIntToScalar(buffer->width/2) != 0",
                   VxIntToScalar(hw) != 0);
    VX_ASSERT_TEXT(kModule, "SetOrigin divide by zero error : VxIntToScalar(buffer->height/2) != 0",
                   VxIntToScalar(hh) != 0);
    if (hw == 0 || hh == 0)
        return false;
    const vx_scalar w = VxIntToScalar(hw), h = VxIntToScalar(hh);
    // With a width of 640, origin_x of 0 gives -1 and 320 gives 0. The sign of y is turned, as
    // rows count downwards: with a height of 480, origin_y of 0 gives 1.
    v1db.view_origin_x = (VxIntToScalar(buffer->origin_x) - w) / w;
    v1db.view_origin_y = -(VxIntToScalar(buffer->origin_y) - h) / h;
    v1db.screen_x_offset = w + VxIntToScalar(buffer->base_x) + 0.5f;
    v1db.screen_x_scale = w;
    // For a height of 480 the offset is 240.5 and the scale -240, so y of 1 lands on 0.5 and y of
    // -1 on 480.5.
    v1db.screen_y_offset = h + 0.5f;
    v1db.screen_y_scale = -h;
    return true;
}

void HiddenSurfaceSetup(const vx_camera *camera, vx_int32 mode)
{
    if (mode == 1) {
        PartSetToken(VXT_HIDDEN_SURFACE, 0, VXT_TYPE_T, VXT_NONE);
        v1db.frame_order_table = nullptr;
        return;
    }
    v1db.heap_current = v1db.heap;
    vx_order_table *ot = v1db.default_order_table;
    // The default table spans the camera's depth range.
    ot->min_z = camera->hither_z;
    ot->max_z = camera->yon_z;
    // Makes the first model drawn into it this scene clear the table and list it, in
    // EnterOrderTable.
    ot->visits = 0;
    PartSetPointer(VXT_HIDDEN_SURFACE, 0, VXT_V1ORDER_TABLE_P, ot);
    PartSetPointer(VXT_HIDDEN_SURFACE, 0, VXT_V1PRIMITIVE_HEAP_P, &v1db.heap);
    PartSetToken(VXT_HIDDEN_SURFACE, 0, VXT_TYPE_T, VXT_BUCKET_SORT);
    v1db.frame_order_table = ot;
}

// From the camera up to the world, each entry mapping camera space into
// the space of the actor at its depth. Null when the camera is not under
// the world.
const vx_camera_path_entry *CameraPath(vx_actor *world, vx_actor *camera)
{
    vx_camera_path_entry *path = v1db.camera_path;
    // Entries left by the last scene's camera would otherwise still name their actors.
    for (int i = 0; i < VX_CAMERA_PATH_MAX; i++)
        path[i].actor = nullptr;
    vx_uint32 d = camera->depth;
    VX_ASSERT_TEXT(kModule, "camera->depth < VX_CAMERA_PATH_MAX", d < VX_CAMERA_PATH_MAX);
    if (d >= VX_CAMERA_PATH_MAX)
        return nullptr;
    // The camera's own entry is the identity, and the loop builds the others from it upwards.
    VxMatrix34Identity(&path[d].matrix);
    path[d].transform_class = kClassIdentity;
    vx_actor *a = camera;
    while (d > 0) {
        if (a == world)
            break;
        VX_ASSERT_TEXT(kModule, "a != NULL", a != nullptr);
        if (a == nullptr)
            return nullptr;
        d--;
        vx_matrix34 m;
        VxTransformToMatrix34(&m, &a->t);
        // For a camera in a group under the world, at depth 2, path[1] gets the camera's transform
        // and path[0] that followed by the group's. The loop stops on reaching the world, before
        // the world's own transform could be multiplied in.
        VxMatrix34Mul(&path[d].matrix, &path[d + 1].matrix, &m);
        path[d].transform_class = vx::render::CombineClass(path[d + 1].transform_class, a->t.type);
        path[d + 1].actor = a;
        a = a->parent;
    }
    // The climb reached depth 0 without meeting the world, so the camera belongs to another tree.
    if (a != world) {
        VxFailure("camera is not in world hierachy");
        return nullptr;
    }
    return &path[d];
}

// Stands in for a camera actor without type_data, which then counts as having zero in each field.
const vx_camera kNoCamera{};

// On true the scene stays open until SceneEnd. Each failure after the mode is set goes through
// ClearScene, so that later adds do not draw into a half-built scene.
bool SceneStart(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer, vx_pixelmap *depth_buffer,
                vx_int32 mode)
{
    if (v1db.renderer == nullptr)
        return false;
    vx::render::OrderTablesForget();
    v1db.rendering = mode;
    v1db.render_world = world;
    v1db.colour_buffer = colour_buffer;
    if (!SetOrigin(colour_buffer)) {
        ClearScene();
        return false;
    }
    VX_ASSERT_TEXT(kModule, "a != NULL", camera != nullptr);
    if (camera == nullptr || world == nullptr) {
        ClearScene();
        return false;
    }
    const vx_camera *cam = camera->type_data ? static_cast<const vx_camera *>(camera->type_data) : &kNoCamera;

    PartSetPointer(VXT_OUTPUT, 0, VXT_COLOUR_BUFFER_O, colour_buffer);
    // A bucket scene sets null here, so that a depth buffer from an earlier scene is not kept.
    PartSetPointer(VXT_OUTPUT, 0, VXT_DEPTH_BUFFER_O, mode == 1 ? depth_buffer : nullptr);
    HiddenSurfaceSetup(cam, mode);

    vx_matrix4 view_to_screen;
    VxMatrix4Identity(&view_to_screen);
    const vx_token hint = VxCameraToScreenMatrix4(&view_to_screen, camera);
    vx_value v{};
    PartSetPointer(VXT_MATRIX, 0, VXT_VIEW_TO_SCREEN_M4_F, &view_to_screen.m[0][0]);
    PartSetToken(VXT_MATRIX, 0, VXT_VIEW_TO_SCREEN_HINT_T, hint);
    v.f = cam->hither_z;
    vx::render::PartSet(VXT_MATRIX, 0, VXT_HITHER_Z_F, v);
    v.f = cam->yon_z;
    vx::render::PartSet(VXT_MATRIX, 0, VXT_YON_Z_F, v);

    const vx_camera_path_entry *top = CameraPath(world, camera);
    if (top == nullptr) {
        ClearScene();
        return false;
    }
    // The starting class for the walk: RenderWorld and SceneAdd hand it down, and each actor's
    // transform is combined into it.
    v1db.view_class = top->transform_class;
    PartSetPointer(VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_M34_F, &top->matrix.m[0][0]);
    PartSetToken(VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_HINT_T, vx::render::ModelToViewHint(v1db.view_class));
    // The path matrix leads from camera to world, while drawing needs world to view, so the
    // renderer inverts what was just loaded.
    Renderer()->modelInvert(v1db.renderer);
    vx_matrix34 world_to_view;
    // The inverse is read back for the setup calls below; if the renderer cannot give it, it is
    // worked out here from the same path matrix.
    if (VxModelToViewQuery(&world_to_view) != VXE_OK)
        vx::db::InverseOfClass(&world_to_view, &top->matrix, v1db.view_class);

    VxSetupLights(world, &world_to_view, v1db.view_class);
    VxSetupClipPlanes(world, &world_to_view, v1db.view_class, &view_to_screen);
    VxSetupEnvironment(world, &world_to_view, v1db.view_class);
    return true; // horizon planes have no effect on a scene
}

vx_error SceneEnd()
{
    if (v1db.renderer == nullptr || v1db.rendering == 0)
        return VXE_FAIL;
    // Flushed while the scene is still marked open; the caller gets the flush result.
    const vx_error r = Renderer()->flush(v1db.renderer, 0);
    ClearScene();
    return r;
}

// The world itself is not drawn and its transform does not apply; what it
// holds is inherited.
void RenderWorld(vx_actor *world)
{
    // Missing choices fall back to the defaults, which is what satisfies the null checks in Visit.
    // The style is taken as it is: a world set to VX_RSTYLE_NONE hides those children that have no
    // style of their own.
    const Inherited in{
        .model = world->model ? world->model : v1db.default_model,
        .material = world->material ? world->material : v1db.default_material,
        .ot = world->render_data ? static_cast<vx_order_table *>(world->render_data) : v1db.frame_order_table,
        .style = world->render_style,
        .cls = v1db.view_class,
    };
    for (vx_actor *c = world->children; c; c = c->next)
        actorRender(c, in);
}

// One actor of the world drawn on its own: what its ancestors up to the
// world hold, the nearest one's choice first (the farthest one's for the
// style), and their transforms in one matrix.
void SceneAdd(vx_actor *a)
{
    if (a == nullptr || v1db.rendering == 0 || v1db.renderer == nullptr)
        return;
    // Null means not found yet, so on the way up the first value met is kept. The style is
    // overwritten instead: with edges on the parent and faces on the grandparent, faces wins.
    Inherited in{nullptr, nullptr, nullptr, VX_RSTYLE_DEFAULT, v1db.view_class};
    if (a->parent == nullptr) {
        in.model = v1db.default_model;
        in.material = v1db.default_material;
        in.ot = v1db.frame_order_table;
        actorRender(a, in);
        return;
    }
    vx_matrix34 m;
    VxMatrix34Identity(&m);
    vx_uint8 cls = kClassIdentity;
    for (vx_actor *p = a->parent; p; p = p->parent) {
        if (in.material == nullptr)
            in.material = p->material;
        if (in.model == nullptr)
            in.model = p->model;
        if (in.ot == nullptr)
            in.ot = static_cast<vx_order_table *>(p->render_data);
        if (p->render_style != VX_RSTYLE_DEFAULT)
            in.style = p->render_style;
        // Placed after the world's choices are taken but before its transform, which does not
        // apply, just as in RenderWorld.
        if (p == v1db.render_world)
            break;
        if (p->t.type != VX_TRANSFORM_IDENTITY) {
            // Each ancestor is applied after those below it, so m leads from the parent's space up
            // to the world's.
            VxMatrix34PostTransform(&m, &p->t);
            cls = vx::render::CombineClass(cls, p->t.type);
        }
    }
    if (in.material == nullptr)
        in.material = v1db.default_material;
    if (in.model == nullptr)
        in.model = v1db.default_model;
    if (in.ot == nullptr)
        in.ot = v1db.frame_order_table;
    // No ancestor moved anything, so the world-to-view matrix set at scene start can be used as it
    // is, with no push.
    if (cls == kClassIdentity) {
        actorRender(a, in);
        return;
    }
    MatrixLevel level;
    if (!MatrixEnter(&level, v1db.view_class))
        return;
    Renderer()->modelMul(v1db.renderer, &m);
    in.cls = vx::render::CombineClass(v1db.view_class, cls);
    PartSetToken(VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_HINT_T, vx::render::ModelToViewHint(in.cls));
    // The actor's own transform is not in m; Visit adds it on top.
    actorRender(a, in);
    MatrixLeave(level);
}

vx_error BucketSceneEnd()
{
    if (v1db.renderer == nullptr || v1db.rendering == 0)
        return VXE_FAIL;
    // Handed over again, so that the buckets are drawn into this scene's buffer whatever was set
    // as output since the scene began.
    PartSetPointer(VXT_OUTPUT, 0, VXT_COLOUR_BUFFER_O, v1db.colour_buffer);
    // In this mode the models were only sorted into tables, and this step draws them. It has to
    // come before SceneEnd, which flushes and closes the scene. Without bucket support the scene
    // is still closed.
    if (v1db.format_buckets == nullptr)
        VxFailure("Renderer does not support buckets");
    else
        vx::render::OrderTablesRender();
    return SceneEnd();
}

vx_renderbounds_cbfn *SetRenderBounds(vx_renderbounds_cbfn *callback)
{
    vx_renderbounds_cbfn *old = v1db.render_bounds_callback;
    v1db.render_bounds_callback = callback;
    // The renderer keeps track of covered pixels only while someone asks for them. Without a
    // renderer the callback is stored and no more.
    if (v1db.renderer) {
        vx_value v{};
        v.b = callback != nullptr;
        vx::render::PartSet(VXT_ENABLE, 0, VXT_BOUNDS_B, v);
    }
    return old;
}

} // namespace

extern "C" {

void VxZbSceneRender(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer, vx_pixelmap *depth_buffer)
{
    if (!SceneStart(world, camera, colour_buffer, depth_buffer, 1))
        return;
    RenderWorld(world);
    SceneEnd();
}

// Gives no result. If the start failed, adds are ignored and VxZbSceneRenderEnd returns VXE_FAIL.
void VxZbSceneRenderBegin(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer, vx_pixelmap *depth_buffer)
{
    SceneStart(world, camera, colour_buffer, depth_buffer, 1);
}

void VxZbSceneRenderAdd(vx_actor *tree)
{
    SceneAdd(tree);
}

vx_error VxZbSceneRenderEnd(void)
{
    return SceneEnd();
}

// Passes no order table and needs no open scene, just a renderer whose matrices are already set.
void VxZbModelRender(vx_actor *actor, vx_model *model, vx_material *material, vx_uint8 style, vx_token on_screen,
                     vx_bool use_custom)
{
    if (model && v1db.renderer)
        ModelRender(actor, model, material, nullptr, style, on_screen, use_custom != 0);
}

// Takes no depth buffer, as hidden surfaces are settled by sorting; the picture appears when
// BucketSceneEnd draws the tables.
void VxZsSceneRender(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer)
{
    if (!SceneStart(world, camera, colour_buffer, nullptr, 2))
        return;
    RenderWorld(world);
    BucketSceneEnd();
}

void VxZsSceneRenderBegin(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer)
{
    SceneStart(world, camera, colour_buffer, nullptr, 2);
}

void VxZsSceneRenderAdd(vx_actor *tree)
{
    SceneAdd(tree);
}

vx_error VxZsSceneRenderEnd(void)
{
    return BucketSceneEnd();
}

void VxZsModelRender(vx_actor *actor, vx_model *model, vx_material *material, vx_order_table *order_table,
                     vx_uint8 style, vx_token on_screen, vx_bool use_custom)
{
    if (model && v1db.renderer)
        ModelRender(actor, model, material, order_table, style, on_screen, use_custom != 0);
}

// Read by EnterOrderTable as each model enters its table, so a change counts from the next model
// on. Null turns the callback off.
vx_primitive_cbfn *VxZsSetPrimitiveCallback(vx_primitive_cbfn *callback)
{
    vx_primitive_cbfn *old = v1db.primitive_callback;
    v1db.primitive_callback = callback;
    return old;
}

// All three setters share one callback, so setting it here also replaces the one used for bucket
// scenes. A null result can mean either that there was no earlier callback or that the call was
// refused.
vx_renderbounds_cbfn *VxZbSetRenderBoundsCallback(vx_renderbounds_cbfn *callback)
{
    VX_ASSERT_TEXT(kModule, "new_cbfn != NULL", callback != nullptr);
    if (!v1db.zb_active) {
        VxFailure("VxZbSetRenderBoundsCallback called before VxZbBegin");
        return nullptr;
    }
    return SetRenderBounds(callback);
}

vx_renderbounds_cbfn *VxZsSetRenderBoundsCallback(vx_renderbounds_cbfn *callback)
{
    VX_ASSERT_TEXT(kModule, "new_cbfn != NULL", callback != nullptr);
    if (!v1db.zs_active) {
        VxFailure("VxZsSetRenderBoundsCallback called before VxZsBegin");
        return nullptr;
    }
    return SetRenderBounds(callback);
}

vx_renderbounds_cbfn *VxSetRenderBoundsCallback(vx_renderbounds_cbfn *callback)
{
    return SetRenderBounds(callback);
}

// Tests in the space of the renderer's current matrix, so it suits a custom callback asking about
// its own model. Without a renderer, or with null bounds, the answer is partial.
vx_token VxBoundsInView(const vx_bounds3 *bounds)
{
    return v1db.renderer ? BoundsTest(bounds) : vx_token{VXT_PARTIAL};
}

} // extern "C"
