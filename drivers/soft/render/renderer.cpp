// The renderer object: its state parts and their tokens, the state stack,
// stored states, the matrix operations, and the hand-over of primitive
// states and targets to the primitive library.
#include <cmath>
#include <cstring>

#include "render.h"

namespace sr {

namespace {

// What a set changed, from the template entries' masks.
enum : vx_uint32 {
    // Makes Changed rebuild model_to_screen.
    kChangeMatrix = 0x1,
    // Makes Changed drop the compiled primitive state, so that PrimCompiled builds it again before
    // the next use.
    kChangePrimitive = 0x2,
    // Makes Changed forget the frame in progress, so that TargetReady picks up the new pixelmaps.
    kChangeOutput = 0x4,
};

constexpr vx_uint16 kQSA = VXTV_QUERY | VXTV_SET | VXTV_ALL;
constexpr vx_uint16 kQA = VXTV_QUERY | VXTV_ALL;

// The last argument is the change mask that a set reports back through its changed word; 0 means
// that nothing outside the part depends on the field.
#define SR_FIELD(token, record, field, conv, change)                                               \
    { token, nullptr, offsetof(record, field), kQSA, conv, 0, change }
#define SR_COPY(token, record, field, change) SR_FIELD(token, record, field, VXTV_CONV_COPY, change)

vx_tv_template_entry cull_entries[] = {
    SR_COPY(VXT_TYPE_T, CullPart, type, 0),
};

// An _F token and its _X twin name the same float field, the _X one converting from fixed point on
// the way in, so whichever is set last wins. No entry has a change bit, since neither the compiled
// primitive state nor the matrices are made from this part.
vx_tv_template_entry surface_entries[] = {
    SR_COPY(VXT_COLOUR_RGB, SurfacePart, colour, 0),
    SR_COPY(VXT_OPACITY_F, SurfacePart, opacity, 0),
    SR_FIELD(VXT_OPACITY_X, SurfacePart, opacity, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_AMBIENT_F, SurfacePart, ka, 0),
    SR_FIELD(VXT_AMBIENT_X, SurfacePart, ka, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_DIFFUSE_F, SurfacePart, kd, 0),
    SR_FIELD(VXT_DIFFUSE_X, SurfacePart, kd, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_SPECULAR_F, SurfacePart, ks, 0),
    SR_FIELD(VXT_SPECULAR_X, SurfacePart, ks, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_SPECULAR_POWER_F, SurfacePart, power, 0),
    SR_FIELD(VXT_SPECULAR_POWER_X, SurfacePart, power, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_LIGHTING_B, SurfacePart, lighting, 0),
    SR_COPY(VXT_FORCE_FRONT_B, SurfacePart, force_front, 0),
    SR_COPY(VXT_COLOUR_SOURCE_T, SurfacePart, colour_source, 0),
    SR_COPY(VXT_MAPPING_SOURCE_T, SurfacePart, mapping_source, 0),
    SR_FIELD(VXT_MAP_MATRIX_M23_F, SurfacePart, map_matrix, VXTV_CONV_M23_COPY, 0),
    SR_FIELD(VXT_MAP_MATRIX_M23_X, SurfacePart, map_matrix, VXTV_CONV_M23_FIXED_FLOAT, 0),
};

// The change bit is built in because PrimState turns this part into the compiled state. An entry
// added without it would leave a stale compiled state in use, as the key in PrimCompiled does not
// cover the part's fields.
#define SR_PRIM(token, field) SR_COPY(token, PrimitivePart, field, kChangePrimitive)
// PERSPECTIVE_B and PERSPECTIVE_T write the same token field: the boolean form goes through a
// conversion that stores VXT_DEFAULT for true, while the token form can also choose VXT_SUBDIVIDE.
vx_tv_template_entry primitive_entries[] = {
    SR_PRIM(VXT_COLOUR_RGB, colour),
    SR_PRIM(VXT_OPACITY_F, opacity),
    SR_FIELD(VXT_OPACITY_X, PrimitivePart, opacity, VXTV_CONV_FIXED_FLOAT, kChangePrimitive),
    SR_PRIM(VXT_MODULATE_B, modulate),
    SR_PRIM(VXT_BLEND_B, blend),
    SR_PRIM(VXT_SMOOTH_B, smooth),
    SR_PRIM(VXT_ZTRANSPARENCY_B, ztransparency),
    {VXT_PERSPECTIVE_B, nullptr, offsetof(PrimitivePart, perspective), kQSA, VXTV_CONV_BOOL_TOKEN, VXT_DEFAULT,
     kChangePrimitive},
    SR_PRIM(VXT_PERSPECTIVE_T, perspective),
    SR_PRIM(VXT_SUBDIVIDE_TOLERANCE_I32, subdivide_tolerance),
    SR_PRIM(VXT_DECAL_B, decal),
    SR_PRIM(VXT_DITHER_MAP_B, dither_map),
    SR_PRIM(VXT_DITHER_COLOUR_B, dither_colour),
    SR_PRIM(VXT_DEPTH_WRITE_B, depth_write),
    SR_PRIM(VXT_DEPTH_TEST_T, depth_test),
    SR_PRIM(VXT_INDEX_BASE_I32, index_base),
    SR_PRIM(VXT_INDEX_RANGE_I32, index_range),
    SR_PRIM(VXT_ANTIALIASING_T, antialiasing),
    SR_PRIM(VXT_MAP_ANTIALIASING_T, map_antialiasing),
    SR_PRIM(VXT_MAP_INTERPOLATION_T, map_interpolation),
    SR_PRIM(VXT_MIP_INTERPOLATION_T, mip_interpolation),
    SR_PRIM(VXT_MAP_WIDTH_LIMIT_T, width_limit),
    SR_PRIM(VXT_MAP_HEIGHT_LIMIT_T, height_limit),
    SR_PRIM(VXT_FOG_T, fog),
    SR_PRIM(VXT_FOG_MIN_F, fog_min),
    SR_FIELD(VXT_FOG_MIN_X, PrimitivePart, fog_min, VXTV_CONV_FIXED_FLOAT, kChangePrimitive),
    SR_PRIM(VXT_FOG_MAX_F, fog_max),
    SR_FIELD(VXT_FOG_MAX_X, PrimitivePart, fog_max, VXTV_CONV_FIXED_FLOAT, kChangePrimitive),
    SR_PRIM(VXT_FOG_RGB, fog_colour),
    SR_PRIM(VXT_COLOUR_MAP_O, colour_map),
    SR_PRIM(VXT_INDEX_SHADE_O, index_shade),
    SR_PRIM(VXT_INDEX_BLEND_O, index_blend),
    SR_PRIM(VXT_INDEX_FOG_O, index_fog),
    SR_PRIM(VXT_SCREEN_DOOR_O, screen_door),
};

// Hints, hither and yon carry the matrix bit too. Setting them recomputes a product that has not
// changed, which costs time but alters nothing.
#define SR_MATRIX(token, field, conv) SR_FIELD(token, MatrixPart, field, conv, kChangeMatrix)
vx_tv_template_entry matrix_entries[] = {
    SR_MATRIX(VXT_MODEL_TO_VIEW_M34_F, model_to_view, VXTV_CONV_M34_COPY),
    SR_MATRIX(VXT_MODEL_TO_VIEW_M34_X, model_to_view, VXTV_CONV_M34_FIXED_FLOAT),
    SR_MATRIX(VXT_MODEL_TO_VIEW_HINT_T, model_to_view_hint, VXTV_CONV_COPY),
    SR_MATRIX(VXT_VIEW_TO_SCREEN_M4_F, view_to_screen, VXTV_CONV_M4_COPY),
    SR_MATRIX(VXT_VIEW_TO_SCREEN_M4_X, view_to_screen, VXTV_CONV_M4_FIXED_FLOAT),
    SR_MATRIX(VXT_VIEW_TO_SCREEN_HINT_T, view_to_screen_hint, VXTV_CONV_COPY),
    SR_MATRIX(VXT_VIEW_TO_ENVIRONMENT_M34_F, view_to_environment, VXTV_CONV_M34_COPY),
    SR_MATRIX(VXT_VIEW_TO_ENVIRONMENT_M34_X, view_to_environment, VXTV_CONV_M34_FIXED_FLOAT),
    SR_MATRIX(VXT_VIEW_TO_ENVIRONMENT_HINT_T, view_to_environment_hint, VXTV_CONV_COPY),
    SR_MATRIX(VXT_HITHER_Z_F, hither, VXTV_CONV_COPY),
    SR_MATRIX(VXT_HITHER_Z_X, hither, VXTV_CONV_FIXED_FLOAT),
    SR_MATRIX(VXT_YON_Z_F, yon, VXTV_CONV_COPY),
    SR_MATRIX(VXT_YON_Z_X, yon, VXTV_CONV_FIXED_FLOAT),
    // Made from the two matrices: read only.
    {VXT_MODEL_TO_SCREEN_M4_F, nullptr, offsetof(MatrixPart, model_to_screen), kQA, VXTV_CONV_M4_COPY, 0, 0},
    {VXT_MODEL_TO_SCREEN_M4_X, nullptr, offsetof(MatrixPart, model_to_screen), kQA, VXTV_CONV_M4_FLOAT_FIXED, 0,
     0},
};

vx_tv_template_entry enable_entries[] = {
    SR_COPY(VXT_CULL_B, EnablePart, cull, 0),
    SR_COPY(VXT_TRANSFORM_B, EnablePart, transform, 0),
    SR_COPY(VXT_SURFACE_B, EnablePart, surface, 0),
    SR_COPY(VXT_CLIPPING_B, EnablePart, clipping, 0),
    SR_COPY(VXT_BOUNDS_B, EnablePart, bounds, 0),
    SR_COPY(VXT_RENDER_B, EnablePart, render, 0),
};

vx_tv_template_entry light_entries[] = {
    SR_COPY(VXT_TYPE_T, LightPart, type, 0),
    SR_COPY(VXT_SPACE_T, LightPart, space, 0),
    SR_COPY(VXT_COLOUR_RGB, LightPart, colour, 0),
    SR_COPY(VXT_ATTENUATION_C_F, LightPart, atten_c, 0),
    SR_FIELD(VXT_ATTENUATION_C_X, LightPart, atten_c, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_ATTENUATION_L_F, LightPart, atten_l, 0),
    SR_FIELD(VXT_ATTENUATION_L_X, LightPart, atten_l, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_ATTENUATION_Q_F, LightPart, atten_q, 0),
    SR_FIELD(VXT_ATTENUATION_Q_X, LightPart, atten_q, VXTV_CONV_FIXED_FLOAT, 0),
    SR_FIELD(VXT_POSITION_V3_F, LightPart, position, VXTV_CONV_V3_COPY, 0),
    SR_FIELD(VXT_POSITION_V3_X, LightPart, position, VXTV_CONV_V3_FIXED_FLOAT, 0),
    SR_FIELD(VXT_DIRECTION_V3_F, LightPart, direction, VXTV_CONV_V3_COPY, 0),
    SR_FIELD(VXT_DIRECTION_V3_X, LightPart, direction, VXTV_CONV_V3_FIXED_FLOAT, 0),
    SR_COPY(VXT_SPOT_OUTER_F, LightPart, spot_outer, 0),
    SR_FIELD(VXT_SPOT_OUTER_X, LightPart, spot_outer, VXTV_CONV_FIXED_FLOAT, 0),
    SR_COPY(VXT_SPOT_INNER_F, LightPart, spot_inner, 0),
    SR_FIELD(VXT_SPOT_INNER_X, LightPart, spot_inner, VXTV_CONV_FIXED_FLOAT, 0),
};

vx_tv_template_entry clip_entries[] = {
    SR_COPY(VXT_TYPE_T, ClipPart, type, 0),
    SR_FIELD(VXT_PLANE_V4_F, ClipPart, plane, VXTV_CONV_V4_COPY, 0),
    SR_FIELD(VXT_PLANE_V4_X, ClipPart, plane, VXTV_CONV_V4_FIXED_FLOAT, 0),
};

vx_tv_template_entry bounds_entries[] = {
    SR_FIELD(VXT_MIN_V2_F, BoundsPart, min, VXTV_CONV_V2_COPY, 0),
    SR_FIELD(VXT_MAX_V2_F, BoundsPart, max, VXTV_CONV_V2_COPY, 0),
};

// Only the type touches the compiled state, because DepthMode gives no depth flags under bucket
// sort. The table, heap and insert arguments do not enter PrimState, so they carry no change bit.
vx_tv_template_entry hidden_entries[] = {
    SR_COPY(VXT_TYPE_T, HiddenSurfacePart, type, kChangePrimitive), // depth testing follows it
    SR_COPY(VXT_V1ORDER_TABLE_P, HiddenSurfacePart, order_table, 0),
    SR_COPY(VXT_V1PRIMITIVE_HEAP_P, HiddenSurfacePart, heap, 0),
    SR_COPY(VXT_V1INSERT_FUNCTION_P, HiddenSurfacePart, insert_function, 0),
    SR_COPY(VXT_V1INSERT_ARG1_P, HiddenSurfacePart, insert_arg1, 0),
    SR_COPY(VXT_V1INSERT_ARG2_P, HiddenSurfacePart, insert_arg2, 0),
    SR_COPY(VXT_V1INSERT_ARG3_P, HiddenSurfacePart, insert_arg3, 0),
};

// Both pixelmaps are part of the target given to frameBegin, so replacing either one needs a new
// frame.
vx_tv_template_entry output_entries[] = {
    SR_COPY(VXT_COLOUR_BUFFER_O, OutputPart, colour, kChangeOutput),
    SR_COPY(VXT_DEPTH_BUFFER_O, OutputPart, depth, kChangeOutput),
};

// Takes the length from the array type at compile time, so a table can grow without a count to
// keep in step; a pointer would not compile here.
template <typename T, size_t N> constexpr vx_int32 Count(T (&)[N]) { return static_cast<vx_int32>(N); }

// One row per kind of state part: the token callers name it by, the table its template is
// allocated from, and how many instances of it a State holds.
struct PartKind {
    vx_token token;
    vx_tv_template_entry *entries;
    vx_int32 n_entries;
    vx_int32 count; // indices the part takes
};

// The row number is also the case number in PartBlock and the index into part_tpl. Moving or
// inserting a row means changing PartBlock to match, or sets would write one part through another
// part's offsets.
const PartKind kParts[kPartKinds] = {
    {VXT_CULL, cull_entries, Count(cull_entries), 1},
    {VXT_SURFACE, surface_entries, Count(surface_entries), 1},
    {VXT_PRIMITIVE, primitive_entries, Count(primitive_entries), 1},
    {VXT_MATRIX, matrix_entries, Count(matrix_entries), 1},
    {VXT_ENABLE, enable_entries, Count(enable_entries), 1},
    {VXT_LIGHT, light_entries, Count(light_entries), SOFTREND_LIGHTS},
    {VXT_CLIP, clip_entries, Count(clip_entries), SOFTREND_CLIP_PLANES},
    {VXT_BOUNDS, bounds_entries, Count(bounds_entries), 1},
    {VXT_HIDDEN_SURFACE, hidden_entries, Count(hidden_entries), 1},
    {VXT_OUTPUT, output_entries, Count(output_entries), 1},
};

// Maps a row of kParts to the matching record in a State. The index matters only for lights and
// clip planes and is not checked here; FindPart has checked it against the row's count before
// calling.
void *PartBlock(State *s, int kind, vx_int32 index)
{
    switch (kind) {
    case 0: return &s->cull;
    case 1: return &s->surface;
    case 2: return &s->primitive;
    case 3: return &s->matrix;
    case 4: return &s->enable;
    case 5: return &s->light[index];
    case 6: return &s->clip[index];
    case 7: return &s->bounds;
    case 8: return &s->hidden;
    default: return &s->output;
    }
}

// VXE_UNKNOWN for a part the renderer does not have, VXE_FAIL for an index
// beyond it.
vx_error FindPart(Renderer *r, vx_token part, vx_int32 index, void **pblock, vx_tv_template **ptpl)
{
    for (int k = 0; k < kPartKinds; ++k) {
        if (kParts[k].token != part)
            continue;
        // Parts with a single instance have count 1, so they accept index 0 and nothing else. The
        // outputs are written only after this check, so on an error the caller's block and
        // template stay unset and must not be used.
        if (index < 0 || index >= kParts[k].count)
            return VXE_FAIL;
        *pblock = PartBlock(&r->current, k, index);
        *ptpl = r->part_tpl[k];
        return VXE_OK;
    }
    return VXE_UNKNOWN;
}

// Has to follow each write to model_to_view or view_to_screen, since model_to_screen is stored and
// not worked out when read. The model-to-view step comes first in the product, then the
// projection.
void MatrixChanged(MatrixPart *m) { Mul34x4(&m->model_to_screen, &m->model_to_view, &m->view_to_screen); }

// Brings the data derived from the current state up to date after a token set. State copies do not
// pass through here: StateCopy and StateDefault look after the matrix product and the compiled key
// themselves, and their callers reset frame_begun.
void Changed(Renderer *r, vx_uint32 changed)
{
    if (changed & kChangeMatrix)
        MatrixChanged(&r->current.matrix);
    // Key 0 can never match, because the keys PrimCompiled makes have their top bit set.
    if (changed & kChangePrimitive)
        r->current.prim.key = 0;
    if (changed & kChangeOutput)
        r->frame_begun = false; // the next drawing begins a frame on the new target
}

// A plain cast with no check of the type. It works because Object is the first member of Renderer,
// so both have the same address.
Renderer *AsRenderer(vx_object *o) { return reinterpret_cast<Renderer *>(o); }

// Unlike AsRenderer this checks, as the stored state is an argument chosen by the caller: null or
// an object of another type gives null, which save and restore turn into VXE_FAIL.
StoredState *AsStored(vx_object *o)
{
    auto *s = reinterpret_cast<StoredState *>(o);
    return s && s->base.type == VXT_RENDERER_STATE_STORED ? s : nullptr;
}

// ---- Operations.

void RendererFree(vx_object *self)
{
    Renderer *r = AsRenderer(self);
    // Once dying is set there is nothing left to do here, and the library must not be called, so a
    // repeated or nested free returns at once.
    if (r->dying)
        return;
    // Waiting batches are thrown away, not drawn. This comes before the frame is ended and the
    // kept buffers go, since the batches hold compiled states that may point at them.
    DropDeferred(r);
    if (r->frame_begun)
        Prim(r)->frameEnd(r->prim);
    r->frame_begun = false;
    ReleaseKept(r);
    // Set before the free below, so that whatever runs during it can see that the renderer is
    // going away.
    r->dying = true;
    vx.VxResFree(self);
}

vx_error RendererStateStoredNew(vx_object *self, vx_object **pstored, vx_uint32 mask, vx_token_value *);
vx_error RendererBufferStoredNew(vx_object *self, vx_object **pbuffer, vx_token use, vx_pixelmap *pm,
                                 vx_token_value *tv)
{
    return BufferNew(AsRenderer(self), pbuffer, use, pm, tv);
}

// Sets one token of a part of the current state, through the template that FindPart returns with
// the block.
vx_error RendererPartSet(vx_object *self, vx_token part, vx_int32 index, vx_token t, vx_value value)
{
    Renderer *r = AsRenderer(self);
    void *block;
    vx_tv_template *tpl;
    if (vx_error e = FindPart(r, part, index, &block, &tpl))
        return e;
    vx_uint32 changed = 0;
    vx_error e = vx.VxTokenValueSet(block, &changed, t, value, tpl);
    // Runs before the error is returned, so any change the set reports takes effect even when the
    // call as a whole fails.
    Changed(r, changed);
    return e;
}

// Like RendererPartSet for a list of tokens. A failure partway may leave earlier tokens stored, so
// the change bits are applied and the count is passed on whatever the result.
vx_error RendererPartSetMany(vx_object *self, vx_token part, vx_int32 index, vx_token_value *tv, vx_int32 *pcount)
{
    Renderer *r = AsRenderer(self);
    void *block;
    vx_tv_template *tpl;
    if (vx_error e = FindPart(r, part, index, &block, &tpl))
        return e;
    vx_uint32 changed = 0;
    // A local count lets the caller pass null for pcount.
    vx_int32 count = 0;
    vx_error e = vx.VxTokenValueSetMany(block, &count, &changed, tv, tpl);
    Changed(r, changed);
    if (pcount)
        *pcount = count;
    return e;
}

// Reads from the current state only; stored and pushed states are not reachable through the part
// queries. The read needs no call to Changed, as model_to_screen is already kept up to date.
vx_error RendererPartQueryBuffer(vx_object *self, vx_token part, vx_int32 index, vx_value *pvalue, void *buffer,
                                 size_t buffer_size, vx_token t)
{
    void *block;
    vx_tv_template *tpl;
    if (vx_error e = FindPart(AsRenderer(self), part, index, &block, &tpl))
        return e;
    return vx.VxTokenValueQuery(pvalue, buffer, buffer_size, t, block, tpl);
}

vx_error RendererPartQueryMany(vx_object *self, vx_token part, vx_int32 index, vx_token_value *tv, void *extra,
                               size_t extra_size, vx_int32 *pcount)
{
    void *block;
    vx_tv_template *tpl;
    if (vx_error e = FindPart(AsRenderer(self), part, index, &block, &tpl))
        return e;
    return vx.VxTokenValueQueryMany(tv, extra, extra_size, pcount, block, tpl);
}

// Puts m in front of the existing transform: the new matrix is applied to the model first, then
// the old model_to_view.
vx_error RendererModelMul(vx_object *self, const vx_matrix34 *m)
{
    if (m == nullptr)
        return VXE_FAIL;
    MatrixPart *mp = &AsRenderer(self)->current.matrix;
    // The result goes back into one of the operands, so Mul34 has to read its inputs before it
    // overwrites them.
    Mul34(&mp->model_to_view, m, &mp->model_to_view);
    MatrixChanged(mp);
    return VXE_OK;
}

// Inverts model_to_view in place, which requires Inverse34 to accept the same matrix as input and
// output.
vx_error RendererModelInvert(vx_object *self)
{
    MatrixPart *mp = &AsRenderer(self)->current.matrix;
    bool ok = Inverse34(&mp->model_to_view, &mp->model_to_view);
    // Done on failure as well, so that model_to_screen agrees with whatever model_to_view now
    // holds.
    MatrixChanged(mp);
    return ok ? VXE_OK : VXE_FAIL;
}

// Saves the masked parts in the next stack slot and leaves the current state as it is. Parts
// outside the mask keep whatever an earlier push left in that slot, which is why the mask is
// stored beside it.
vx_error RendererStatePush(vx_object *self, vx_uint32 mask)
{
    Renderer *r = AsRenderer(self);
    // The stack has a fixed size. A push that finds it full changes nothing, so it must not be
    // matched by a pop.
    if (r->depth >= SOFTREND_STACK_DEPTH)
        return VXE_OVERFLOW;
    StateCopy(&r->stack[r->depth], &r->current, mask);
    r->stack_mask[r->depth] = mask;
    r->depth++;
    return VXE_OK;
}

// Takes the top slot off the stack whatever the mask says. Parts that were pushed but not asked
// for here are lost, not left for a later pop.
vx_error RendererStatePop(vx_object *self, vx_uint32 mask)
{
    Renderer *r = AsRenderer(self);
    if (r->depth == 0)
        return VXE_FAIL;
    r->depth--;
    // Only parts both pushed and asked for come back. For example, a push of cull and matrix
    // followed by a pop of matrix and light restores just the matrix; the light data in the slot
    // was never saved by that push.
    vx_uint32 m = mask & r->stack_mask[r->depth];
    StateCopy(&r->current, &r->stack[r->depth], m);
    // StateCopy works on plain State records and cannot reach frame_begun, so the output change is
    // handled here, as it is in restore and default.
    if (m & SOFTREND_PART_OUTPUT)
        r->frame_begun = false;
    return VXE_OK;
}

// Adds parts to a stored state, replacing the ones it already had under the same mask bits.
vx_error RendererStateSave(vx_object *self, vx_object *stored, vx_uint32 mask)
{
    StoredState *s = AsStored(stored);
    if (s == nullptr)
        return VXE_FAIL;
    StateCopy(&s->state, &AsRenderer(self)->current, mask);
    // The mask gathers over several saves: parts saved earlier stay valid and can still be
    // restored.
    s->mask |= mask;
    return VXE_OK;
}

vx_error RendererStateRestore(vx_object *self, vx_object *stored, vx_uint32 mask)
{
    Renderer *r = AsRenderer(self);
    StoredState *s = AsStored(stored);
    if (s == nullptr)
        return VXE_FAIL;
    // Parts the stored state never received hold only the defaults from its creation. Masking them
    // out keeps a wide restore from resetting the current state.
    vx_uint32 m = mask & s->mask;
    StateCopy(&r->current, &s->state, m);
    if (m & SOFTREND_PART_OUTPUT)
        r->frame_begun = false;
    return VXE_OK;
}

// Resets parts of the current state only; the stack and the stored states are not touched.
vx_error RendererStateDefault(vx_object *self, vx_uint32 mask)
{
    Renderer *r = AsRenderer(self);
    StateDefault(&r->current, mask);
    if (mask & SOFTREND_PART_OUTPUT)
        r->frame_begun = false;
    return VXE_OK;
}

vx_error RendererBoundsTest(vx_object *self, vx_token *presult, const vx_bounds3 *bounds)
{
    if (presult == nullptr || bounds == nullptr)
        return VXE_FAIL;
    *presult = BoundsTest(AsRenderer(self), bounds);
    return VXE_OK;
}

// Ends the scene: waiting batches are drawn, the library's frame is closed, and then the kept
// buffers are released. The order matters, since the first two steps may still read texels and
// tables through compiled states. The next drawing starts a new frame through TargetReady.
vx_error RendererFlush(vx_object *self, vx_bool)
{
    Renderer *r = AsRenderer(self);
    DrawDeferred(r);
    vx_error e = VXE_OK;
    // Without an open frame there is nothing to close and the flush succeeds. The error returned
    // is that of frameEnd alone, and the cleanup below happens either way.
    if (r->frame_begun)
        e = Prim(r)->frameEnd(r->prim);
    r->frame_begun = false;
    ReleaseKept(r); // the scene's order tables are drawn
    return e;
}

// The macro lays out the operation slots. The container slots have to come first, because
// RendererFillTables passes this table to FillContainerOps as a container dispatch.
struct RendererDispatch {
    VX_RENDERER_DISPATCH_OPS(struct vx_object);
};
// Both tables start zeroed and are filled by RendererFillTables, which must run before a renderer
// or a stored state is used. Objects keep a pointer to them, so all renderers share one copy.
RendererDispatch renderer_ops;
vx_object_dispatch stored_state_ops;

// Entries with VXTV_ABS hold the value itself where the others hold an offset, so the light and
// clip limits and the part mask are answered without reading the object. Nothing in the table can
// be set.
vx_tv_template_entry renderer_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(Renderer, base.identifier), kQA, VXTV_CONV_COPY, 0, 0},
    {VXT_RENDERER_FACILITY_O, nullptr, offsetof(Renderer, facility), kQA, VXTV_CONV_COPY, 0, 0},
    {VXT_PRIMITIVE_LIBRARY_O, nullptr, offsetof(Renderer, prim), kQA, VXTV_CONV_COPY, 0, 0},
    {VXT_DESTINATION_O, nullptr, offsetof(Renderer, destination), kQA, VXTV_CONV_COPY, 0, 0},
    {VXT_LIGHT_MAX_I32, nullptr, SOFTREND_LIGHTS, kQA | VXTV_ABS, VXTV_CONV_COPY, 0, 0},
    {VXT_CLIP_MAX_I32, nullptr, SOFTREND_CLIP_PLANES, kQA | VXTV_ABS, VXTV_CONV_COPY, 0, 0},
    {VXT_PARTS_U32, nullptr, SOFTREND_PART_ALL, kQA | VXTV_ABS, VXTV_CONV_COPY, 0, 0},
};

vx_tv_template_entry stored_state_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(StoredState, base.identifier), kQA, VXTV_CONV_COPY, 0, 0},
    {VXT_PARTS_U32, nullptr, offsetof(StoredState, mask), kQA, VXTV_CONV_COPY, 0, 0},
};

// Makes a stored state holding a snapshot of the masked parts. An empty mask is allowed and gives
// a state that restores nothing until something is saved into it.
vx_error RendererStateStoredNew(vx_object *self, vx_object **pstored, vx_uint32 mask, vx_token_value *)
{
    Renderer *r = AsRenderer(self);
    if (pstored == nullptr)
        return VXE_FAIL;
    auto *s = static_cast<StoredState *>(NewObject(r, sizeof(StoredState), &stored_state_ops, "stored state",
                                                   VXT_RENDERER_STATE_STORED, r->base.device, stored_state_entries,
                                                   Count(stored_state_entries), false));
    if (s == nullptr)
        return VXE_NO_MEMORY;
    s->renderer = r;
    // Defaults go in first so that each part holds defined values, and so that the compiled key is
    // 0 if the copy below leaves out the primitive part.
    StateDefault(&s->state, SOFTREND_PART_ALL);
    StateCopy(&s->state, &r->current, mask);
    s->mask = mask;
    *pstored = reinterpret_cast<vx_object *>(s);
    return VXE_OK;
}

// Returns bit 0 for testing and bit 1 for writing, so 0 to 3. With a depth buffer, VXT_LESS and
// writes on give 3, while VXT_ALWAYS with writes on gives 2. Without a depth buffer, or under
// bucket sort where the order table decides visibility, the answer is 0. The part may come from
// another state, but the buffer and sort type are read from the renderer's current one.
vx_uint8 DepthMode(const Renderer *r, const PrimitivePart &p)
{
    bool depth = r->current.output.depth && r->current.hidden.type != VXT_BUCKET_SORT;
    vx_uint8 mode = 0;
    if (depth && p.depth_test != VXT_ALWAYS)
        mode |= 1;
    if (depth && p.depth_write)
        mode |= 2;
    return mode;
}

// Null stands for no table, whether the object is not a buffer or the buffer has no table.
vx_pixelmap *TableOf(vx_object *o)
{
    Buffer *b = AsBuffer(o);
    return b ? b->table : nullptr;
}

// Translates a PRIMITIVE part into the record the library compiles. Texture and table pointers go
// in as they are, so the result is good only while those buffers stay unchanged; PrimCompiled
// watches for that through buffer_generation.
vx_prim_state PrimState(const Renderer *r, const PrimitivePart &p)
{
    // Zeroed first, because the flags are gathered by OR and subdivide is written in one case
    // only.
    vx_prim_state st{};
    Buffer *map = AsBuffer(p.colour_map);
    st.texture = map ? map->texture : nullptr;
    if (p.smooth)
        st.flags |= VX_PRIMF_SMOOTH;
    if (p.modulate)
        st.flags |= VX_PRIMF_MODULATE;
    if (p.decal)
        st.flags |= VX_PRIMF_DECAL;
    // VXT_SUBDIVIDE is also not VXT_NONE, so it gets this flag together with its own.
    if (p.perspective != VXT_NONE)
        st.flags |= VX_PRIMF_PERSPECTIVE;
    if (p.perspective == VXT_SUBDIVIDE) {
        st.flags |= VX_PRIMF_SUBDIVIDE;
        vx_int32 t = p.subdivide_tolerance;
        // Values from 4 to 64 pass through, larger ones become 64, and anything below 4 becomes
        // 16, including the default of 0 and negatives. So 3 gives 16, 4 gives 4 and 100 gives 64.
        st.subdivide = static_cast<vx_uint8>(t < 4 ? 16 : t > 64 ? 64 : t);
    }
    if (p.map_interpolation == VXT_LINEAR)
        st.flags |= VX_PRIMF_BILINEAR;
    if (p.blend) {
        st.flags |= VX_PRIMF_BLEND;
        // The screen door counts only while blending is on. Its table is still filled in further
        // down, but without this flag.
        if (p.screen_door)
            st.flags |= VX_PRIMF_SCREEN_DOOR;
    }
    if (p.fog == VXT_LINEAR)
        st.flags |= VX_PRIMF_FOG;
    if (p.ztransparency)
        st.flags |= VX_PRIMF_ZTRANSPARENCY;
    vx_uint8 depth = DepthMode(r, p);
    if (depth & 1)
        st.flags |= VX_PRIMF_DEPTH_TEST;
    if (depth & 2)
        st.flags |= VX_PRIMF_DEPTH_WRITE;
    st.colour = p.colour & 0xFFFFFF;
    // Scales to 0..255 and rounds: 0.5 gives 128.0 and so 128, while 1.0 gives 255.5, which is cut
    // to 255. The limits are applied before the cast because converting an out-of-range float to
    // an 8-bit integer is undefined.
    float o = p.opacity * 255.0f + 0.5f;
    st.opacity = static_cast<vx_uint8>(o < 0.0f ? 0.0f : o > 255.0f ? 255.0f : o);
    auto wrap = [](vx_token t) -> vx_uint8 {
        // Any token other than clamp or mirror repeats the map.
        return t == VXT_CLAMP ? VX_PRIM_CLAMP : t == VXT_MIRROR ? VX_PRIM_MIRROR : VX_PRIM_WRAP;
    };
    st.wrap_u = wrap(p.width_limit);
    st.wrap_v = wrap(p.height_limit);
    st.index_base = p.index_base;
    st.index_range = p.index_range;
    st.fog_min = p.fog_min;
    st.fog_max = p.fog_max;
    st.fog_colour = p.fog_colour & 0xFFFFFF;
    st.index_shade = TableOf(p.index_shade);
    st.index_blend = TableOf(p.index_blend);
    st.index_fog = TableOf(p.index_fog);
    st.screen_door = TableOf(p.screen_door);
    return st;
}

} // namespace

// Resets only the masked parts. Pointers to buffers and pixelmaps are cleared, not freed, as a
// State does not own them. A caller that resets the output of the current state must clear
// frame_begun itself.
void StateDefault(State *s, vx_uint32 mask)
{
    if (mask & SOFTREND_PART_CULL)
        s->cull.type = VXT_ONE_SIDED;
    if (mask & SOFTREND_PART_SURFACE) {
        SurfacePart &p = s->surface;
        // Clears the whole part, so the fields not named below end up as zero: no specular and no
        // forced front faces.
        p = {};
        p.colour = 0xFFFFFF;
        p.opacity = 1.0f;
        p.ka = 0.1f;
        p.kd = 0.7f;
        p.power = 20.0f;
        p.lighting = 1;
        p.colour_source = VXT_SURFACE;
        p.mapping_source = VXT_GEOMETRY_MAP;
        // With the rest of the matrix zero this is the identity, which leaves map coordinates as
        // they are.
        p.map_matrix.m[0][0] = p.map_matrix.m[1][1] = 1.0f;
    }
    if (mask & SOFTREND_PART_PRIMITIVE) {
        PrimitivePart &p = s->primitive;
        // Also sets the five buffer pointers to null and turns off blending, decal, dithering and
        // z transparency.
        p = {};
        p.colour = 0xFFFFFF;
        p.opacity = 1.0f;
        p.modulate = 1;
        p.smooth = 1;
        p.depth_write = 1;
        p.depth_test = VXT_LESS;
        p.perspective = VXT_DEFAULT;
        p.index_base = 10;
        p.index_range = 31;
        p.antialiasing = p.map_antialiasing = p.map_interpolation = p.mip_interpolation = VXT_NONE;
        p.width_limit = p.height_limit = VXT_WRAP;
        p.fog = VXT_NONE;
        p.fog_max = 1.0f;
        // The compiled form belongs to the old values of this part.
        s->prim.key = 0;
    }
    if (mask & SOFTREND_PART_MATRIX) {
        MatrixPart &m = s->matrix;
        Identity34(&m.model_to_view);
        Identity4(&m.view_to_screen);
        Identity34(&m.view_to_environment);
        m.model_to_view_hint = VXT_NONE;
        m.view_to_screen_hint = VXT_PARALLEL;
        m.view_to_environment_hint = VXT_DONT_CARE;
        m.hither = 1.0f;
        m.yon = 10.0f;
        // The matrices were written directly, so the stored product has to be made again here.
        MatrixChanged(&m);
    }
    if (mask & SOFTREND_PART_ENABLE)
        s->enable = {1, 1, 1, 1, 0, 1};
    if (mask & SOFTREND_PART_LIGHT)
        for (LightPart &l : s->light) {
            l = {};
            l.type = VXT_NONE;
            l.space = VXT_MODEL;
            l.colour = 0xFFFFFF;
            l.atten_c = 1.0f;
            l.direction = {0.0f, 0.0f, 1.0f};
            // Angles of 15 degrees for the outer cone and 10 for the inner one, in radians. Since
            // cosines are stored, the inner value is the larger: about 0.985 against 0.966.
            l.spot_outer = std::cos(0.2617994f);
            l.spot_inner = std::cos(0.1745329f);
        }
    if (mask & SOFTREND_PART_CLIP)
        for (ClipPart &c : s->clip)
            c = {VXT_NONE, {0.0f, 0.0f, 1.0f, 0.0f}};
    if (mask & SOFTREND_PART_BOUNDS)
        s->bounds = {{3.4e38f, 3.4e38f}, {-3.4e38f, -3.4e38f}};
    if (mask & SOFTREND_PART_HIDDEN_SURFACE) {
        s->hidden = {};
        s->hidden.type = VXT_NONE;
        // The depth flags in the compiled state depend on the sort type.
        s->prim.key = 0;
    }
    if (mask & SOFTREND_PART_OUTPUT)
        s->output = {};
}

// Copies the masked parts and leaves the rest of dst alone. Objects are copied as pointers, so
// source and copy refer to the same buffers and pixelmaps. As with StateDefault, frame_begun is
// left to the caller.
void StateCopy(State *dst, const State *src, vx_uint32 mask)
{
    if (mask & SOFTREND_PART_CULL)
        dst->cull = src->cull;
    if (mask & SOFTREND_PART_SURFACE)
        dst->surface = src->surface;
    if (mask & SOFTREND_PART_PRIMITIVE) {
        dst->primitive = src->primitive;
        // Copied only when valid: 512 bytes the library rebuilds if needed.
        if (src->prim.key)
            dst->prim = src->prim;
        else
            dst->prim.key = 0;
    }
    // The part includes model_to_screen, so the product arrives already matching and needs no
    // rebuilding.
    if (mask & SOFTREND_PART_MATRIX)
        dst->matrix = src->matrix;
    if (mask & SOFTREND_PART_ENABLE)
        dst->enable = src->enable;
    if (mask & SOFTREND_PART_LIGHT)
        std::memcpy(dst->light, src->light, sizeof dst->light);
    if (mask & SOFTREND_PART_CLIP)
        std::memcpy(dst->clip, src->clip, sizeof dst->clip);
    if (mask & SOFTREND_PART_BOUNDS)
        dst->bounds = src->bounds;
    // Comes after the primitive part on purpose: it clears the key that the copy above may just
    // have brought over. A copy with both parts therefore always compiles again on its next use.
    if (mask & SOFTREND_PART_HIDDEN_SURFACE) {
        dst->hidden = src->hidden;
        dst->prim.key = 0;
    }
    if (mask & SOFTREND_PART_OUTPUT)
        dst->output = src->output;
}

// Opens a frame on the current output when none is open, so drawing code can call it freely. False
// means there is no colour buffer or the library refused the target.
bool TargetReady(Renderer *r)
{
    if (r->frame_begun)
        return true;
    vx_pixelmap *colour = r->current.output.colour;
    if (colour == nullptr)
        return false;
    // Has to come before r->target is overwritten.
    DrawDeferred(r); // into the target they were made for
    r->target = {};
    r->target.colour = colour;
    // Under bucket sort the library gets no depth buffer, which agrees with DepthMode giving 0.
    r->target.depth = r->current.hidden.type == VXT_BUCKET_SORT ? nullptr : r->current.output.depth;
    // On failure frame_begun stays false, so the next call tries again.
    if (Prim(r)->frameBegin(r->prim, &r->target) != VXE_OK)
        return false;
    r->frame_begun = true;
    return true;
}

// Returns the compiled form kept inside s, building it only when the cached one does not fit. The
// pointer refers into s, so it is good only until that state is compiled again, overwritten or
// freed.
const vx_prim_compiled *PrimCompiled(Renderer *r, State *s)
{
    // Must come first, as both the key and the compilation read r->target.
    if (!TargetReady(r))
        return nullptr;
    // A state made for one target stays good for others of its kind.
    const PrimitivePart &p = s->primitive;
    // The top bit keeps the key from being 0, which means not compiled. The low 16 bits of the
    // buffer generation sit from bit 12, the depth mode from bit 8 and the pixelmap type below.
    // Generation 2, depth mode 3 and type 5 give 0x80002305.
    vx_uint32 key = 0x80000000u | (r->buffer_generation & 0xFFFF) << 12 | DepthMode(r, p) << 8 |
                    r->target.colour->type;
    const vx_pixelmap *palette = r->target.colour->palette;
    // The palette is compared by address, apart from the key, because two targets of the same type
    // can have different palettes.
    if (s->prim.key == key && s->prim.palette == palette)
        return &s->prim.compiled;
    vx_prim_state st = PrimState(r, p);
    if (Prim(r)->stateCompile(r->prim, &s->prim.compiled, &st, &r->target) == VXE_FAIL) {
        // The failed compilation may have overwritten the old result, so the old key must not
        // vouch for it.
        s->prim.key = 0;
        return nullptr;
    }
    s->prim.key = key;
    s->prim.palette = palette;
    return &s->prim.compiled;
}

void RendererFillTables()
{
    // The shared operations go in first; called later, this would overwrite any slot set below
    // that it fills too.
    FillContainerOps(reinterpret_cast<vx_object_container_dispatch *>(&renderer_ops));
    renderer_ops.free = RendererFree;
    renderer_ops.stateStoredNew = RendererStateStoredNew;
    renderer_ops.bufferStoredNew = RendererBufferStoredNew;
    renderer_ops.partSet = RendererPartSet;
    renderer_ops.partSetMany = RendererPartSetMany;
    renderer_ops.partQueryBuffer = RendererPartQueryBuffer;
    renderer_ops.partQueryMany = RendererPartQueryMany;
    renderer_ops.modelMul = RendererModelMul;
    renderer_ops.modelInvert = RendererModelInvert;
    renderer_ops.statePush = RendererStatePush;
    renderer_ops.statePop = RendererStatePop;
    renderer_ops.stateSave = RendererStateSave;
    renderer_ops.stateRestore = RendererStateRestore;
    renderer_ops.stateDefault = RendererStateDefault;
    renderer_ops.boundsTest = RendererBoundsTest;
    renderer_ops.flush = RendererFlush;
    // Stored states have no operations of their own; saving and restoring go through the renderer.
    FillObjectOps(&stored_state_ops);
}

vx_error RendererNew(Facility *facility, vx_object **prenderer, vx_token_value *tv)
{
    if (prenderer == nullptr)
        return VXE_FAIL;
    vx_pixelmap *destination = nullptr;
    // The list ends at a zero token and may be null. Tokens other than the destination are
    // ignored, and if it is given twice the last one counts.
    for (; tv && tv->t; ++tv)
        if (tv->t == VXT_DESTINATION_O)
            destination = static_cast<vx_pixelmap *>(tv->v.o);

    vx_object *lib = nullptr;
    // The destination may still be null here, so the search has to work without one.
    if (vx_error e = vx.VxPrimitiveLibraryFind(&lib, destination, VXT_FLOAT))
        return e;
    auto *prim = reinterpret_cast<vx_prim_library *>(lib);
    // A newer library is accepted, an older one refused. This is checked before the renderer
    // exists, so there is nothing to undo.
    if (prim->dispatch->apiVersion(prim) < VX_PRIM_API_VERSION) {
        vx.VxWarning("softrndf: the primitive library is older than its interface");
        return VXE_FAIL;
    }

    auto *r = static_cast<Renderer *>(NewObject(facility, sizeof(Renderer), &renderer_ops, "Software renderer",
                                                VXT_RENDERER, facility->base.device, renderer_entries,
                                                Count(renderer_entries), true));
    if (r == nullptr)
        return VXE_NO_MEMORY;
    // Fields not assigned in this function, such as depth, frame_begun, dying and the scratch
    // buffers, have to arrive zeroed from NewObject.
    r->facility = facility;
    r->destination = destination;
    r->prim = prim;
    // Room for the full depth is taken once, with the renderer as parent, so a push allocates
    // nothing and cannot run out of memory.
    r->stack = static_cast<State *>(vx.VxResAllocate(r, sizeof(State) * SOFTREND_STACK_DEPTH, VX_RES_OBJECT_DATA));
    r->stack_mask = static_cast<vx_uint32 *>(
        vx.VxResAllocate(r, sizeof(vx_uint32) * SOFTREND_STACK_DEPTH, VX_RES_OBJECT_DATA));
    bool ok = r->stack && r->stack_mask;
    // Stops at the first failure. The templates are stored by row of kParts, the index FindPart
    // uses to fetch them.
    for (int k = 0; ok && k < kPartKinds; ++k)
        ok = (r->part_tpl[k] = vx.VxTVTemplateAllocate(r, kParts[k].entries, kParts[k].n_entries)) != nullptr;
    // Each one is added at the front, so the list ends up reversed: model, then buckets, then
    // lighting. The records themselves are members of the facility and are shared by its
    // renderers.
    Object *formats[] = {&facility->lighting.base, &facility->buckets.base, &facility->model.base};
    for (Object *f : formats)
        ok = ok && vx._M_vx_object_container_addFront(reinterpret_cast<vx_object *>(r),
                                                      reinterpret_cast<vx_object *>(f)) == VXE_OK;
    if (!ok) {
        // Frees directly and not through RendererFree, as no frame has begun and no batches are
        // waiting.
        vx.VxResFree(r);
        return VXE_NO_MEMORY;
    }
    // Done last, and the caller's pointer is written only after it, so on any error that pointer
    // is left as it was.
    StateDefault(&r->current, SOFTREND_PART_ALL);
    *prenderer = reinterpret_cast<vx_object *>(r);
    return VXE_OK;
}

} // namespace sr
