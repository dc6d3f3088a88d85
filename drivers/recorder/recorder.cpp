// The recording renderer (recorder.h tells what it offers and how tests
// reach it). It links nothing of the engine: every engine function comes
// through the import table.
#include <cstddef>
#include <cstring>

#include <vexa/driver.h>
#include <vexa/order_table.h>
#include <vexa/pixelmap_device.h>

#include "../common/drv_imports.h"
#include "recorder.h"

namespace {

// Engine entry points used below, one slot per name in DRV_OBJECT_FUNCTIONS plus VxTokenType.
// Nothing may call through vx until the imports are bound, which is why the dispatch tables
// further down are filled at run time and not by static initialisers.
struct {
    DRV_OBJECT_FUNCTIONS(DRV_CORE_SLOT)
    VX_DRV1_SLOT(VxTokenType);
} vx;

} // namespace

// Must be defined before the table below, whose DRV_CORE_IMPORT rows need the name of the record
// they fill. It has to stay the same record that DRV_CORE_SLOT declared its slots in.
#define DRV_IMPORTS_RECORD vx
// Pairs imported names with slots of vx. A function added to the record needs a row here too, or
// its slot stays null. The row of nulls ends the table and must stay last.
VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    DRV_OBJECT_FUNCTIONS(DRV_CORE_IMPORT)
    VX_DRV1_IMPORT("VXCORE1", vx, VxTokenType),
    {nullptr, nullptr, 0, nullptr},
};

namespace {

// Only the first g_control.count entries belong to the current recording. Reset lowers the count
// without wiping the array; Log clears an entry when it hands it out.
recorder_entry g_log[RECORDER_LOG_MAX];
recorder_control g_control;

// Values the renderer holds, one per (part, index, token).
struct Value {
    vx_token part;
    vx_int32 index;
    vx_token t;
    // For a vector or matrix, v.v_f must point at this record's own f. A plain struct copy leaves
    // it aimed at the source record, so Put and Forget set it again after copying.
    vx_value v;
    // Number of floats used in f, or 0 when the value is a plain one held entirely in v.
    vx_int32 nf;
    float f[16];
};

// Distinct (part, index, token) keys one state can hold. Setting a key that is already present
// reuses its slot, so only a 161st different key makes Put return VXE_OVERFLOW.
constexpr int kStateValues = 160;
// Shared by all the pushed frames of a renderer, not reserved per frame. Twelve pushes of a full
// state take 1920 values and fit; a thirteenth would need 2080 and is refused.
constexpr int kStackValues = 2048;
constexpr int kStackFrames = 64;

// An unordered array searched linearly; v[0] to v[n-1] are in use and no key appears twice,
// because additions go through Put.
struct State {
    int n;
    Value v[kStateValues];
};

// Every object of this driver: a named record with a template, and a list
// when it contains others.
struct Object {
    const void *dispatch;
    const char *identifier;
    // The true type. ObjectType may answer VXT_NONE instead while a format is hidden, so code in
    // the driver that needs the real type reads this field.
    vx_token type;
    Object *device;
    vx_tv_template *template_;
    // Null unless NewObject was asked for a container.
    vx_object_list *list;
    vx_uint32 hide; // formats: the RECORDER_HIDE_* bit that hides it
};

struct Facility {
    Object base;
};

struct Renderer {
    Object base;
    Object *facility;
    State current;
    // Values saved by RendererStatePush, frame after frame. The newest frame runs from its start
    // up to nstack. Copies here may carry stale float pointers, which Put corrects when a pop
    // brings them back.
    Value stack[kStackValues];
    int nstack;
    struct {
        vx_uint32 mask;
        // Value of nstack when the frame was pushed, and so the index of its first saved value. A
        // frame that saved nothing has start equal to the next frame's start.
        int start;
    } frames[kStackFrames];
    int nframes;
    // Incremented before use, so the first primitive is number 1.
    vx_uint32 primitives; // numbers the primitives it inserts
};

struct StoredState {
    Object base;
    State state;
};

struct StoredBuffer {
    Object base;
    vx_token use;
    // The caller's pointer as given; no pixels are copied.
    vx_pixelmap *pixelmap;
};

struct StoredGeometry {
    Object base;
    Object *format;
    void *data;
    vx_token type;
};

struct Mode {
    Object base;
    vx_int32 width, height, pixel_type;
    Object *facility;
};

// Has no Object at its head, unlike the other records, so the shared Object accessors would read
// the wrong fields. FillTables gives it the Screen versions instead.
struct Screen {
    vx_pixelmap pm; // first: the screen is a pixelmap
    Object *device;
    Mode *mode;
    Object *facility;
    vx_tv_template *template_;
};

// Describes one field by its byte offset in the record, so an entry is only valid in a template
// used with that same record type. The conv argument must suit the field's stored width.
#define RECORDER_FIELD(record, field, token, conv)                                                  \
    vx_tv_template_entry { token, nullptr, offsetof(record, field), VXTV_QUERY | VXTV_ALL, conv, 0, 0 }

vx_tv_template_entry g_named_entries[] = {
    RECORDER_FIELD(Object, identifier, VXT_IDENTIFIER_CSTR, VXTV_CONV_COPY),
};
vx_tv_template_entry g_renderer_entries[] = {
    RECORDER_FIELD(Renderer, base.identifier, VXT_IDENTIFIER_CSTR, VXTV_CONV_COPY),
    RECORDER_FIELD(Renderer, facility, VXT_RENDERER_FACILITY_O, VXTV_CONV_COPY),
};
vx_tv_template_entry g_mode_entries[] = {
    RECORDER_FIELD(Mode, base.identifier, VXT_IDENTIFIER_CSTR, VXTV_CONV_COPY),
    RECORDER_FIELD(Mode, width, VXT_WIDTH_I32, VXTV_CONV_COPY),
    RECORDER_FIELD(Mode, height, VXT_HEIGHT_I32, VXTV_CONV_COPY),
    RECORDER_FIELD(Mode, pixel_type, VXT_PIXEL_TYPE_U8, VXTV_CONV_COPY),
    RECORDER_FIELD(Mode, facility, VXT_RENDERER_FACILITY_O, VXTV_CONV_COPY),
};
// Width, height and type are stored narrower in vx_pixelmap than the integers used elsewhere in
// this driver, hence the converting entries where the mode's table copies directly.
vx_tv_template_entry g_screen_entries[] = {
    RECORDER_FIELD(Screen, pm.identifier, VXT_IDENTIFIER_CSTR, VXTV_CONV_COPY),
    RECORDER_FIELD(Screen, pm.width, VXT_WIDTH_I32, VXTV_CONV_I32_U16),
    RECORDER_FIELD(Screen, pm.height, VXT_HEIGHT_I32, VXTV_CONV_I32_U16),
    RECORDER_FIELD(Screen, pm.type, VXT_PIXEL_TYPE_U8, VXTV_CONV_I32_U8),
    RECORDER_FIELD(Screen, mode, VXT_OUTPUT_FACILITY_O, VXTV_CONV_COPY),
    RECORDER_FIELD(Screen, facility, VXT_RENDERER_FACILITY_O, VXTV_CONV_COPY),
};

// Takes the array by reference so the length comes from its type; passing a pointer by mistake
// fails to compile.
template <typename T, size_t N>
constexpr vx_int32 Count(T (&)[N])
{
    return static_cast<vx_int32>(N);
}

// ---- The log ----

recorder_entry g_overflow;

// Hands out a cleared entry and never null. Once RECORDER_LOG_MAX entries are used, it counts the
// loss in dropped and returns the shared g_overflow, so callers can fill in the result without
// checking for a full log.
recorder_entry *Log(vx_uint32 op)
{
    recorder_entry *e = &g_overflow;
    if (g_control.count < RECORDER_LOG_MAX)
        e = &g_log[g_control.count++];
    else
        g_control.dropped++;
    *e = {};
    e->op = op;
    // Entries made by one driver call carry the same number, which lets a reader group the pairs
    // of a list or the primitives of a bucket render.
    e->call = g_control.calls;
    return e;
}

// Starts a new call number and its first entry. Further entries for the same operation must come
// from Log, or they would look like separate calls.
recorder_entry *Call(vx_uint32 op)
{
    g_control.calls++;
    return Log(op);
}

// Floats behind a token's pointer, judged by the token's value type: a 3x4 matrix gives 12. Other
// types give 0 and are then treated as plain values. No result may exceed 16, the size of Value's
// f.
vx_int32 FloatCount(vx_token t)
{
    switch (vx.VxTokenType(t)) {
    case VXT_VECTOR2_FLOAT: return 2;
    case VXT_VECTOR3_FLOAT: return 3;
    case VXT_VECTOR4_FLOAT: return 4;
    case VXT_MATRIX23_FLOAT: return 6;
    case VXT_MATRIX34_FLOAT: return 12;
    case VXT_MATRIX4_FLOAT: return 16;
    default: return 0;
    }
}

// Takes the floats while the caller's pointer is still good, since the caller may reuse its memory
// after the call. A null pointer counts as no floats, so dst is left untouched and the count is 0.
void CopyFloats(float *dst, vx_int32 *pnf, vx_token t, const vx_value &v)
{
    *pnf = v.v_f ? FloatCount(t) : 0;
    if (*pnf)
        std::memcpy(dst, v.v_f, sizeof(float) * static_cast<size_t>(*pnf));
}

void LogPair(recorder_entry *e, vx_token t, const vx_value &v)
{
    e->token = t;
    e->value = v;
    CopyFloats(e->f, &e->nf, t, v);
}

// One entry per pair of the list; the first is the entry already made.
void LogList(recorder_entry *first, const vx_token_value *tv)
{
    // Copied before any pair is written, so later entries repeat the operation, part, index,
    // object and mask but not the first pair. Callers must therefore set those shared fields
    // before calling LogList; anything set afterwards reaches the first entry alone.
    recorder_entry head = *first;
    recorder_entry *e = first;
    // A token of 0 ends the list. A null or empty list leaves the single entry without a pair, so
    // the call still shows in the log. Three pairs give three entries with one call number.
    for (; tv && tv->t; tv++) {
        if (e == nullptr) {
            e = Log(head.op);
            vx_uint32 call = e->call;
            *e = head;
            e->call = call;
        }
        LogPair(e, tv->t, tv->v);
        e = nullptr;
    }
}

// ---- Renderer state ----

vx_uint32 PartMask(vx_token part)
{
    switch (part) {
    case VXT_CULL: return 0x1;
    case VXT_MATRIX: return 0x2;
    case VXT_ENABLE: return 0x4;
    case VXT_LIGHT: return 0x8;
    case VXT_CLIP: return 0x10;
    case VXT_BOUNDS: return 0x20;
    case VXT_SURFACE: return 0x40;
    case VXT_HIDDEN_SURFACE: return 0x100;
    case VXT_OUTPUT: return 0x200;
    case VXT_PRIMITIVE: return 0x80000000u;
    default: return 0;
    }
}

// The returned pointer aims into the state's array. Forget moves values down and Put overwrites
// them, so do not keep it across a change to the state.
Value *Find(State *s, vx_token part, vx_int32 index, vx_token t)
{
    for (int i = 0; i < s->n; i++)
        if (s->v[i].part == part && s->v[i].index == index && s->v[i].t == t)
            return &s->v[i];
    return nullptr;
}

// Replaces the value with the same key or appends a new one. When the state is full, replacing
// still works and a new key gives VXE_OVERFLOW with the state unchanged.
vx_error Put(State *s, const Value &value)
{
    Value *v = Find(s, value.part, value.index, value.t);
    if (v == nullptr) {
        if (s->n == kStateValues)
            return VXE_OVERFLOW;
        v = &s->v[s->n++];
    }
    *v = value;
    // The copy brought along a pointer into the source record, which may be a local in Set or a
    // stack slot about to be reused. Point it at the floats just copied.
    if (v->nf)
        v->v.v_f = v->f;
    return VXE_OK;
}

// Builds a whole record first, so the floats are taken from the caller before the state is
// touched.
vx_error Set(State *s, vx_token part, vx_int32 index, vx_token t, vx_value value)
{
    Value v{};
    v.part = part;
    v.index = index;
    v.t = t;
    v.v = value;
    CopyFloats(v.f, &v.nf, t, value);
    return Put(s, v);
}

// Drops the values whose part is in the mask and closes the gaps, keeping the order of the rest.
// With five values of which the second and fourth match, the others end in slots 0, 1 and 2 and n
// becomes 3.
void Forget(State *s, vx_uint32 mask)
{
    int kept = 0;
    for (int i = 0; i < s->n; i++)
        if ((PartMask(s->v[i].part) & mask) == 0) {
            s->v[kept] = s->v[i];
            // A value that moved down still points at its old slot, which a later value may
            // overwrite.
            if (s->v[kept].nf)
                s->v[kept].v.v_f = s->v[kept].f;
            kept++;
        }
    s->n = kept;
}

// The masked parts of dst become those of src.
vx_error CopyParts(State *dst, const Value *src, int n, vx_uint32 mask)
{
    // Clearing first removes values that dst has and src lacks, and frees their slots before new
    // ones are added. Parts outside the mask are left alone. src must not lie in dst, since this
    // step would rearrange it.
    Forget(dst, mask);
    for (int i = 0; i < n; i++)
        if (PartMask(src[i].part) & mask)
            if (vx_error r = Put(dst, src[i]); r != VXE_OK)
                return r;
    return VXE_OK;
}

// ---- The matrix part ----

void ModelToView(Renderer *r, float m[4][3])
{
    // A matrix that was set through a null pointer holds no floats, so it too falls through to the
    // identity.
    if (Value *v = Find(&r->current, VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_M34_F); v && v->nf == 12) {
        std::memcpy(m, v->f, sizeof(float) * 12);
        return;
    }
    std::memset(m, 0, sizeof(float) * 12);
    // The identity: ones on the diagonal of the upper three rows, and row 3, the translation,
    // stays zero.
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

vx_error SetModelToView(Renderer *r, float m[4][3])
{
    vx_value v{};
    v.v_f = &m[0][0];
    return Set(&r->current, VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_M34_F, v);
}

// Row vectors: a x b applies a first.
void Mul34(float out[4][3], const float a[4][3], const float b[4][3])
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++) {
            float s = i == 3 ? b[3][j] : 0.0f;
            for (int k = 0; k < 3; k++)
                s += a[i][k] * b[k][j];
            out[i][j] = s;
        }
}

// Inverts the upper 3x3 through its cofactors and then derives the translation. A uniform scale of
// 2 has determinant 8, so out[0][0] is 4 * 0.125 = 0.5. Returns false, with out untouched, when
// the determinant is exactly zero; a merely tiny one is still divided by.
bool Invert34(float out[4][3], const float m[4][3])
{
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0.0f)
        return false;
    const float d = 1.0f / det;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * d;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * d;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * d;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * d;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * d;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * d;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * d;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * d;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * d;
    // The inverse must undo the move after undoing the rotation and scale, so the old translation
    // is run through the new 3x3 and negated. With the scale of 2 and a move of 10 in x, out[3][0]
    // is -(10 * 0.5) = -5. The 3x3 must be finished before this.
    for (int j = 0; j < 3; j++)
        out[3][j] = -(m[3][0] * out[0][j] + m[3][1] * out[1][j] + m[3][2] * out[2][j]);
    return true;
}

// ---- Object operations shared by every object ----

Renderer *AsRenderer(vx_object *o) { return reinterpret_cast<Renderer *>(o); }
Object *AsObject(vx_object *o) { return reinterpret_cast<Object *>(o); }

// What an object holds is its resource children and goes with it. The
// dispatch is cleared first so the resource's own callback does not call
// free a second time.
void ObjectFree(vx_object *self)
{
    Object *o = AsObject(self);
    recorder_entry *e = Call(RECORDER_FREE);
    e->object = self;
    e->part = o->type;
    // Keeps the live counts in step with the increments in FacilityRendererNew and NewStored. A
    // new kind of stored object has to be added here as well, or stored_live will not come back
    // down.
    if (o->type == VXT_RENDERER)
        g_control.renderers--;
    else if (o->type == VXT_RENDERER_STATE_STORED || o->type == VXT_BUFFER_STORED || o->type == VXT_GEOMETRY_STORED)
        g_control.stored_live--;
    o->dispatch = nullptr;
    vx.VxResFree(self);
}

// Devices, facilities and modes leave no trace in the log.
void QuietFree(vx_object *self)
{
    AsObject(self)->dispatch = nullptr;
    vx.VxResFree(self);
}

const char *ObjectIdentifier(vx_object *self) { return AsObject(self)->identifier; }
vx_token ObjectType(vx_object *self)
{
    // A format whose bit is set in g_control.hide reports VXT_NONE, so a test can make the driver
    // appear to lack it. Objects with no hide bits always give their real type. The check is made
    // on each call, so a change to hide takes effect at once.
    const Object *o = AsObject(self);
    return (o->hide & g_control.hide) ? vx_token{VXT_NONE} : o->type;
}
// Compares with the visible type, so a hidden format does not match its own token either.
vx_bool ObjectIsType(vx_object *self, vx_token t) { return ObjectType(self) == t; }
vx_object *ObjectDevice(vx_object *self) { return reinterpret_cast<vx_object *>(AsObject(self)->device); }
size_t ObjectSpace(vx_object *self) { return vx.VxResSizeTotal(self); }
vx_tv_template *ObjectTemplate(vx_object *self) { return AsObject(self)->template_; }
vx_object_list *ObjectList(vx_object *self) { return AsObject(self)->list; }

// A template because the dispatch tables are separate struct types that share these member names.
// The query entries are the engine's own functions, and the free operation is chosen by the
// caller: ObjectFree to log it, QuietFree not to.
template <typename Table>
void ObjectOps(Table &t, void (*free)(vx_object *))
{
    t.free = free;
    t.identifier = ObjectIdentifier;
    t.type = ObjectType;
    t.isType = ObjectIsType;
    t.device = ObjectDevice;
    t.space = ObjectSpace;
    t.templateQuery = ObjectTemplate;
    t.query = vx._M_vx_object_query;
    t.queryBuffer = vx._M_vx_object_queryBuffer;
    t.queryMany = vx._M_vx_object_queryMany;
    t.queryManySize = vx._M_vx_object_queryManySize;
    t.queryAll = vx._M_vx_object_queryAll;
    t.queryAllSize = vx._M_vx_object_queryAllSize;
}

// For objects made with container set, whose list ObjectList returns. Using it on a table whose
// objects have no list would hand the engine a null one.
template <typename Table>
void ContainerOps(Table &t, void (*free)(vx_object *))
{
    ObjectOps(t, free);
    t.listQuery = ObjectList;
    t.tokensMatchBegin = vx._M_vx_object_container_tokensMatchBegin;
    t.tokensMatch = vx._M_vx_object_container_tokensMatch;
    t.tokensMatchEnd = vx._M_vx_object_container_tokensMatchEnd;
    t.addFront = vx._M_vx_object_container_addFront;
    t.removeFront = vx._M_vx_object_container_removeFront;
    t.remove = vx._M_vx_object_container_remove;
    t.find = vx._M_vx_object_container_find;
    t.findMany = vx._M_vx_object_container_findMany;
    t.count = vx._M_vx_object_container_count;
}

// The tables hold imported functions, so they are filled once the imports
// are bound.
vx_object_container_dispatch g_device_ops;
vx_output_facility_dispatch g_mode_ops;
vx_device_pixelmap_dispatch g_screen_ops;
vx_renderer_facility_dispatch g_facility_ops;
vx_renderer_dispatch g_renderer_ops;
vx_geometry_format_dispatch g_model_format_ops;
vx_bucket_format_dispatch g_bucket_format_ops;
vx_object_dispatch g_state_ops;
vx_buffer_stored_dispatch g_buffer_ops;
vx_geometry_stored_dispatch g_geometry_ops;

// Allocates a T as a resource under parent, so it goes when the parent does. Only the Object part
// is filled in here: counters such as nstack, nframes and a state's n are not set, so the
// allocator has to return zeroed memory. Returns null when any allocation fails, with nothing left
// behind.
template <typename T>
T *NewObject(void *parent, const void *dispatch, const char *identifier, vx_token type, Object *device,
             vx_tv_template_entry *entries, vx_int32 n_entries, bool container)
{
    auto *t = static_cast<T *>(vx.VxResAllocate(parent, sizeof(T), VX_RES_OBJECT));
    if (t == nullptr)
        return nullptr;
    Object *o = reinterpret_cast<Object *>(t);
    o->identifier = identifier;
    o->type = type;
    // The device itself is made with no device argument and becomes its own.
    o->device = device ? device : o;
    o->template_ = vx.VxTVTemplateAllocate(o, entries, n_entries);
    o->list = container ? vx.VxObjectListAllocate(o) : nullptr;
    if (o->template_ == nullptr || (container && o->list == nullptr)) {
        vx.VxResFree(o);
        return nullptr;
    }
    o->dispatch = dispatch; // last: a half-made object is freed without its free operation
    return t;
}

// Parents the object to the renderer, so freeing the renderer takes its stored objects along. Only
// a successful creation is counted, to match the decrement in ObjectFree.
template <typename T>
T *NewStored(Renderer *r, const void *dispatch, vx_token type)
{
    T *t = NewObject<T>(r, dispatch, "Recorded", type, r->base.device, g_named_entries, Count(g_named_entries),
                        false);
    if (t)
        g_control.stored_live++;
    return t;
}

// ---- Renderer operations ----

vx_error RendererStateStoredNew(vx_object *self, vx_object **pstored, vx_uint32 mask, vx_token_value *tv)
{
    Renderer *r = AsRenderer(self);
    recorder_entry *e = Call(RECORDER_STATE_STORED_NEW);
    e->mask = mask;
    auto *s = NewStored<StoredState>(r, &g_state_ops, VXT_RENDERER_STATE_STORED);
    // Set before LogList so that each entry of the list names the new object. When the allocation
    // failed the call is still logged, with a null object.
    e->object = s;
    LogList(e, tv);
    if (s == nullptr)
        return VXE_NO_MEMORY;
    // Cannot overflow: the source is itself a State of the same capacity.
    CopyParts(&s->state, r->current.v, r->current.n, mask);
    *pstored = reinterpret_cast<vx_object *>(s);
    return VXE_OK;
}

vx_error RendererBufferStoredNew(vx_object *self, vx_object **pbuffer, vx_token use, vx_pixelmap *pixelmap,
                                 vx_token_value *tv)
{
    recorder_entry *e = Call(RECORDER_BUFFER_STORED_NEW);
    e->part = use;
    // The log names the source pixelmap here, not the stored buffer that results.
    e->object = pixelmap;
    LogList(e, tv);
    auto *b = NewStored<StoredBuffer>(AsRenderer(self), &g_buffer_ops, VXT_BUFFER_STORED);
    if (b == nullptr)
        return VXE_NO_MEMORY;
    b->use = use;
    b->pixelmap = pixelmap;
    *pbuffer = reinterpret_cast<vx_object *>(b);
    return VXE_OK;
}

// Logged before it is stored, so a set that fails with VXE_OVERFLOW is in the log as well.
vx_error RendererPartSet(vx_object *self, vx_token part, vx_int32 index, vx_token t, vx_value value)
{
    recorder_entry *e = Call(RECORDER_PART_SET);
    e->part = part;
    e->index = index;
    LogPair(e, t, value);
    return Set(&AsRenderer(self)->current, part, index, t, value);
}

vx_error RendererPartSetMany(vx_object *self, vx_token part, vx_int32 index, vx_token_value *tv, vx_int32 *pcount)
{
    recorder_entry *e = Call(RECORDER_PART_SET_MANY);
    e->part = part;
    e->index = index;
    LogList(e, tv);
    vx_int32 n = 0;
    vx_error r = VXE_OK;
    // Stops at the first pair that cannot be stored; the pairs before it stay in force. The log
    // above already holds the whole list.
    for (; tv && tv->t && r == VXE_OK; tv++, n++)
        r = Set(&AsRenderer(self)->current, part, index, tv->t, tv->v);
    if (pcount)
        *pcount = n;
    return r;
}

// The value held, vectors and matrices as floats; the model-to-view matrix
// is the identity until set.
const Value *Held(Renderer *r, vx_token part, vx_int32 index, vx_token t, Value *scratch)
{
    if (const Value *v = Find(&r->current, part, index, t))
        return v;
    if (part == VXT_MATRIX && index == 0 && t == VXT_MODEL_TO_VIEW_M34_F) {
        *scratch = {};
        scratch->part = part;
        scratch->t = t;
        scratch->nf = 12;
        ModelToView(r, reinterpret_cast<float(*)[3]>(scratch->f));
        return scratch;
    }
    // Until the engine sets bounds, the corners come from g_control, where a test can place them.
    if (part == VXT_BOUNDS && index == 0 && (t == VXT_MIN_V2_F || t == VXT_MAX_V2_F)) {
        *scratch = {};
        scratch->t = t;
        scratch->nf = 2;
        std::memcpy(scratch->f, t == VXT_MIN_V2_F ? g_control.screen_min : g_control.screen_max, sizeof(float) * 2);
        return scratch;
    }
    return nullptr;
}

// Vectors and matrices are copied into the caller's buffer, which the
// value then points at.
vx_error Answer(const Value *v, vx_value *pvalue, void *buffer, size_t size)
{
    if (v->nf == 0) {
        *pvalue = v->v;
        return VXE_OK;
    }
    const size_t bytes = sizeof(float) * static_cast<size_t>(v->nf);
    if (buffer == nullptr || size < bytes)
        return VXE_OVERFLOW;
    std::memcpy(buffer, v->f, bytes);
    *pvalue = {};
    pvalue->v_f = static_cast<float *>(buffer);
    return VXE_OK;
}

vx_error RendererPartQueryBuffer(vx_object *self, vx_token part, vx_int32 index, vx_value *pvalue, void *buffer,
                                 size_t size, vx_token t)
{
    recorder_entry *e = Call(RECORDER_PART_QUERY_BUFFER);
    e->part = part;
    e->index = index;
    e->token = t;
    Value scratch;
    const Value *v = Held(AsRenderer(self), part, index, t, &scratch);
    return v ? Answer(v, pvalue, buffer, size) : vx_error{VXE_FAIL};
}

// Answers each pair in place and packs the floats one after another into extra. A matrix followed
// by a 2-vector puts them at offsets 0 and 48. A pair that fails is passed over and the rest are
// still answered; the count covers the answered ones and the result is the last failure.
vx_error RendererPartQueryMany(vx_object *self, vx_token part, vx_int32 index, vx_token_value *tv, void *extra,
                               size_t extra_size, vx_int32 *pcount)
{
    recorder_entry *e = Call(RECORDER_PART_QUERY_MANY);
    e->part = part;
    e->index = index;
    LogList(e, tv);
    auto *next = static_cast<char *>(extra);
    vx_int32 n = 0;
    vx_error result = VXE_OK;
    for (; tv && tv->t; tv++) {
        Value scratch;
        const Value *v = Held(AsRenderer(self), part, index, tv->t, &scratch);
        if (v == nullptr) {
            result = VXE_FAIL;
            continue;
        }
        const size_t bytes = sizeof(float) * static_cast<size_t>(v->nf);
        const size_t used = static_cast<size_t>(next - static_cast<char *>(extra));
        // With no extra buffer the size offered is 0, so plain values still succeed and float
        // values report VXE_OVERFLOW.
        if (vx_error r = Answer(v, &tv->v, next, next ? extra_size - used : 0); r != VXE_OK) {
            result = r;
            continue;
        }
        // Advances after success only, so a value that did not fit leaves its space to a smaller
        // one later in the list.
        if (v->nf)
            next += bytes;
        n++;
    }
    if (pcount)
        *pcount = n;
    return result;
}

vx_error RendererModelMul(vx_object *self, const vx_matrix34 *matrix)
{
    recorder_entry *e = Call(RECORDER_MODEL_MUL);
    e->nf = 12;
    std::memcpy(e->f, matrix->m, sizeof(float) * 12);
    Renderer *r = AsRenderer(self);
    float current[4][3], product[4][3];
    ModelToView(r, current);
    // The new matrix goes first, so it acts on model coordinates before the transform already in
    // place. Swapping the operands would apply it in view space. A separate product array is
    // needed because Mul34 cannot write over its inputs.
    Mul34(product, matrix->m, current);
    return SetModelToView(r, product);
}

vx_error RendererModelInvert(vx_object *self)
{
    Call(RECORDER_MODEL_INVERT);
    Renderer *r = AsRenderer(self);
    float current[4][3], inverse[4][3];
    ModelToView(r, current);
    // A singular matrix fails the call and leaves the current one as it was.
    if (!Invert34(inverse, current))
        return VXE_FAIL;
    return SetModelToView(r, inverse);
}

// Saves the current values of the masked parts as one frame and leaves the current state alone. A
// frame is pushed even if no value matched, so each successful push needs its pop.
vx_error RendererStatePush(vx_object *self, vx_uint32 mask)
{
    Call(RECORDER_STATE_PUSH)->mask = mask;
    Renderer *r = AsRenderer(self);
    if (r->nframes == kStackFrames)
        return VXE_OVERFLOW;
    const int start = r->nstack;
    for (int i = 0; i < r->current.n; i++)
        if (PartMask(r->current.v[i].part) & mask) {
            if (r->nstack == kStackValues) {
                // Gives back the values already copied, so a failed push leaves no partial frame
                // and must not be matched by a pop.
                r->nstack = start;
                return VXE_OVERFLOW;
            }
            r->stack[r->nstack++] = r->current.v[i];
        }
    r->frames[r->nframes].mask = mask;
    r->frames[r->nframes].start = start;
    r->nframes++;
    return VXE_OK;
}

// Restores the parts named both here and in the matching push. After a push with 0x3, a pop with
// 0x6 restores just 0x2; the values saved for 0x1 are discarded. Within the restored parts, values
// set since the push disappear. Popping with no frame gives VXE_FAIL.
vx_error RendererStatePop(vx_object *self, vx_uint32 mask)
{
    Call(RECORDER_STATE_POP)->mask = mask;
    Renderer *r = AsRenderer(self);
    if (r->nframes == 0)
        return VXE_FAIL;
    r->nframes--;
    const int start = r->frames[r->nframes].start;
    vx_error result = CopyParts(&r->current, &r->stack[start], r->nstack - start, mask & r->frames[r->nframes].mask);
    // Drops the whole frame even when the mask restored only some of it or the copy failed, so the
    // stack stays matched with nframes.
    r->nstack = start;
    return result;
}

// Valid only for an object made by RendererStateStoredNew; the type is not checked here.
State *StateOf(vx_object *stored)
{
    return &reinterpret_cast<StoredState *>(stored)->state;
}

// Replaces the masked parts of an existing stored state, and what it held for other parts stays.
vx_error RendererStateSave(vx_object *self, vx_object *stored, vx_uint32 mask)
{
    recorder_entry *e = Call(RECORDER_STATE_SAVE);
    e->object = stored;
    e->mask = mask;
    Renderer *r = AsRenderer(self);
    return CopyParts(StateOf(stored), r->current.v, r->current.n, mask);
}

vx_error RendererStateRestore(vx_object *self, vx_object *stored, vx_uint32 mask)
{
    recorder_entry *e = Call(RECORDER_STATE_RESTORE);
    e->object = stored;
    e->mask = mask;
    State *s = StateOf(stored);
    return CopyParts(&AsRenderer(self)->current, s->v, s->n, mask);
}

// Defaults are not written as values: the parts are simply forgotten, and Held then supplies the
// identity matrix or the screen bounds when asked.
vx_error RendererStateDefault(vx_object *self, vx_uint32 mask)
{
    Call(RECORDER_STATE_DEFAULT)->mask = mask;
    Forget(&AsRenderer(self)->current, mask);
    return VXE_OK;
}

// Exact float comparison, so a test must list the very coordinates the engine will pass, not ones
// that are merely close.
bool SameBox(const vx_bounds3 &a, const vx_bounds3 &b)
{
    return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
           a.max.y == b.max.y && a.max.z == b.max.z;
}

vx_error RendererBoundsTest(vx_object *, vx_token *presult, const vx_bounds3 *bounds)
{
    recorder_entry *e = Call(RECORDER_BOUNDS_TEST);
    vx_token result = g_control.bounds_default;
    // The first matching box decides, so an earlier duplicate wins. The second limit keeps the
    // loop inside the array if a test sets nbounds too high.
    for (vx_int32 i = 0; i < g_control.nbounds && i < RECORDER_BOUNDS_MAX; i++)
        if (SameBox(g_control.bounds[i].box, *bounds)) {
            result = g_control.bounds[i].result;
            break;
        }
    e->token = result;
    e->nf = 6;
    const float box[6] = {bounds->min.x, bounds->min.y, bounds->min.z, bounds->max.x, bounds->max.y, bounds->max.z};
    std::memcpy(e->f, box, sizeof box);
    *presult = result;
    return VXE_OK;
}

vx_error RendererFlush(vx_object *, vx_bool wait)
{
    Call(RECORDER_FLUSH)->value.b = wait;
    return VXE_OK;
}

// ---- Drawing ----

// In a bucket-sorted scene a draw leaves one primitive in the current
// order table, taken from the heap the engine described.
void InsertPrimitive(Renderer *r)
{
    const Value *type = Find(&r->current, VXT_HIDDEN_SURFACE, 0, VXT_TYPE_T);
    const Value *table = Find(&r->current, VXT_HIDDEN_SURFACE, 0, VXT_V1ORDER_TABLE_P);
    const Value *heap = Find(&r->current, VXT_HIDDEN_SURFACE, 0, VXT_V1PRIMITIVE_HEAP_P);
    // A negative insert_bucket, which is what Reset sets, turns insertion off. Otherwise hidden
    // surface removal must be set to bucket sort, with both a table and a heap. When a condition
    // is missing the draw is still logged and succeeds.
    if (g_control.insert_bucket < 0 || !type || type->v.t != VXT_BUCKET_SORT || !table || !table->v.p || !heap ||
        !heap->v.p)
        return;
    auto *words = static_cast<char **>(heap->v.p); // start, size, current
    const size_t size = reinterpret_cast<size_t>(words[1]);
    // A primitive here is two pointers, the link to the next and its number: 16 bytes where
    // pointers take 8.
    constexpr size_t kPrimitive = 2 * sizeof(void *);
    // Checks that the whole primitive fits before anything is written. In a heap of 64 bytes with
    // 48 used, 48 + 16 fits exactly; with 56 used it comes to 72 and nothing is inserted.
    if (words[2] < words[0] || static_cast<size_t>(words[2] - words[0]) + kPrimitive > size)
        return;
    auto *ot = static_cast<vx_order_table *>(table->v.p);
    if (ot->table == nullptr || ot->size == 0)
        return;
    // A bucket past the end goes into the last one: with 8 buckets, a request for 20 lands in 7.
    const vx_int32 bucket = g_control.insert_bucket < ot->size ? g_control.insert_bucket : ot->size - 1;
    auto *prim = reinterpret_cast<void **>(words[2]);
    words[2] += kPrimitive;
    // Links in at the head of the bucket, so primitives come out newest first. The old head must
    // be read before the table entry is replaced, or the rest of the chain is lost.
    prim[0] = ot->table[bucket];
    prim[1] = reinterpret_cast<void *>(static_cast<uintptr_t>(++r->primitives));
    ot->table[bucket] = prim;
}

// Shared end of the four render operations. The state passed in is logged but not applied, and
// InsertPrimitive works from the renderer's current state.
vx_error Draw(vx_uint32 op, vx_token format_type, vx_object *renderer, void *data, vx_object *state, vx_token type)
{
    recorder_entry *e = Call(op);
    e->part = format_type;
    e->object = data;
    e->state = state;
    e->token = type;
    InsertPrimitive(AsRenderer(renderer));
    return VXE_OK;
}

vx_error FormatRender(vx_object *self, vx_object *renderer, void *data, vx_object *state, vx_token type)
{
    // Logs the real type field, so hiding a format does not change what its draws are recorded as.
    return Draw(RECORDER_RENDER, AsObject(self)->type, renderer, data, state, type);
}

vx_error FormatRenderOnScreen(vx_object *self, vx_object *renderer, void *data, vx_object *state, vx_token type)
{
    return Draw(RECORDER_RENDER_ON_SCREEN, AsObject(self)->type, renderer, data, state, type);
}

vx_error FormatStoredNew(vx_object *self, vx_object *renderer, vx_object **pstored, void *data, vx_token type,
                         vx_token_value *tv)
{
    recorder_entry *e = Call(RECORDER_STORED_NEW);
    e->part = AsObject(self)->type;
    e->object = data;
    LogList(e, tv);
    auto *g = NewStored<StoredGeometry>(AsRenderer(renderer), &g_geometry_ops, VXT_GEOMETRY_STORED);
    if (g == nullptr)
        return VXE_NO_MEMORY;
    g->format = AsObject(self);
    g->data = data;
    g->type = type;
    *pstored = reinterpret_cast<vx_object *>(g);
    return VXE_OK;
}

// The stored geometry is what the log names as drawn.
vx_error StoredRender(vx_object *self, vx_object *renderer, vx_object *state, vx_token type)
{
    return Draw(RECORDER_RENDER, VXT_GEOMETRY_STORED, renderer, self, state, type);
}

vx_error StoredRenderOnScreen(vx_object *self, vx_object *renderer, vx_object *state, vx_token type)
{
    return Draw(RECORDER_RENDER_ON_SCREEN, VXT_GEOMETRY_STORED, renderer, self, state, type);
}

// Painter's order: the last bucket first. A list longer than any heap
// could hold is a cycle; the walk stops there.
vx_error BucketsRender(vx_object *, vx_object *, void **buckets, vx_uint32 count)
{
    recorder_entry *e = Call(RECORDER_BUCKETS);
    e->object = buckets;
    e->index = static_cast<vx_int32>(count);
    // The test decrements after comparing, so the body sees count - 1 down to 0 and a count of 0
    // does nothing, without the unsigned index wrapping inside the loop. Three buckets are walked
    // as 2, 1, 0.
    for (vx_uint32 i = count; i-- > 0;) {
        int steps = 0;
        for (void **p = static_cast<void **>(buckets[i]); p && steps < 1000000; p = static_cast<void **>(p[0]), steps++) {
            // Log rather than Call, so the primitives share the call number of the
            // RECORDER_BUCKETS entry. The first pointer of a primitive is its link, as
            // InsertPrimitive writes it.
            recorder_entry *pe = Log(RECORDER_PRIMITIVE);
            pe->object = p;
            pe->index = static_cast<vx_int32>(i);
        }
    }
    return VXE_OK;
}

vx_error BufferUpdate(vx_object *, vx_pixelmap *pixelmap, vx_token_value *tv)
{
    recorder_entry *e = Call(RECORDER_BUFFER_UPDATE);
    e->object = pixelmap;
    LogList(e, tv);
    return VXE_OK;
}

// ---- Facilities and the screen ----

vx_error FacilityRendererNew(vx_object *self, vx_object **prenderer, vx_token_value *tv)
{
    recorder_entry *e = Call(RECORDER_RENDERER_NEW);
    LogList(e, tv);
    // Lets a test see how the engine copes with a refused renderer. It comes after the logging, so
    // the attempt is recorded either way.
    if (g_control.fail_renderer_new)
        return VXE_FAIL;
    Object *facility = AsObject(self);
    auto *r = NewObject<Renderer>(facility, &g_renderer_ops, "Recording-Renderer", VXT_RENDERER, facility->device,
                                  g_renderer_entries, Count(g_renderer_entries), true);
    if (r == nullptr)
        return VXE_NO_MEMORY;
    r->facility = facility;
    g_control.renderers++;
    // Made after the list was logged, so only the first entry of the call names the renderer.
    e->object = r;
    *prenderer = reinterpret_cast<vx_object *>(r);
    return VXE_OK;
}

// Makes a screen with the mode's size unless the list overrides it; other tokens are ignored. The
// screen is a resource of the mode and its pixels a resource of the screen, so freeing either
// owner releases what is below it. Nothing is logged.
vx_error ModePixelmapNew(vx_object *self, vx_pixelmap **ppixelmap, vx_token_value *tv)
{
    Mode *mode = reinterpret_cast<Mode *>(self);
    vx_int32 width = mode->width, height = mode->height;
    for (; tv && tv->t; tv++) {
        if (tv->t == VXT_WIDTH_I32)
            width = tv->v.i32;
        else if (tv->t == VXT_HEIGHT_I32)
            height = tv->v.i32;
    }
    if (width < 0 || height < 0 || width > 0x3FFE || height > 0xFFFF) // what the record holds at 2 bytes a pixel
        return VXE_FAIL;
    // Rounds a row up to a multiple of 4 bytes: 5 pixels take 10 bytes and become 12. The widest
    // screen allowed, 16382, gives 32764, which still fits the signed 16-bit row_bytes; one pixel
    // more would give 32768 and not fit.
    const vx_int32 row_bytes = (width * 2 + 3) & ~3;
    auto *s = static_cast<Screen *>(vx.VxResAllocate(mode, sizeof(Screen), VX_RES_PIXELMAP));
    if (s == nullptr)
        return VXE_NO_MEMORY;
    s->device = mode->base.device;
    s->mode = mode;
    s->facility = mode->facility;
    s->template_ = vx.VxTVTemplateAllocate(s, g_screen_entries, Count(g_screen_entries));
    s->pm.pixels = vx.VxResAllocate(s, static_cast<size_t>(row_bytes) * static_cast<size_t>(height), VX_RES_PIXELS);
    if (s->template_ == nullptr || s->pm.pixels == nullptr) {
        // Takes the template or pixels down too if one of them was made. The screen's dispatch is
        // not set until everything has succeeded.
        vx.VxResFree(s);
        return VXE_NO_MEMORY;
    }
    s->pm.identifier = const_cast<char *>("Recording screen");
    s->pm.type = VX_PMT_RGB_565;
    s->pm.row_bytes = static_cast<vx_int16>(row_bytes);
    s->pm.flags = VX_PMF_WHOLE_PIXEL_ROWS;
    s->pm.width = static_cast<vx_uint16>(width);
    s->pm.height = static_cast<vx_uint16>(height);
    s->pm.dispatch = &g_screen_ops;
    *ppixelmap = &s->pm;
    return VXE_OK;
}

const char *ScreenIdentifier(vx_object *self) { return reinterpret_cast<Screen *>(self)->pm.identifier; }
vx_token ScreenType(vx_object *) { return VXT_DEVICE_PIXELMAP; }
vx_bool ScreenIsType(vx_object *, vx_token t) { return t == VXT_DEVICE_PIXELMAP || t == VXT_OBJECT; }
vx_object *ScreenDevice(vx_object *self) { return reinterpret_cast<vx_object *>(reinterpret_cast<Screen *>(self)->device); }
vx_tv_template *ScreenTemplate(vx_object *self) { return reinterpret_cast<Screen *>(self)->template_; }
void ScreenFree(vx_object *self)
{
    // Cleared before freeing for the same reason as in ObjectFree.
    reinterpret_cast<Screen *>(self)->pm.dispatch = nullptr;
    vx.VxResFree(self);
}

// ---- Control ----

vx_error ValueQuery(vx_object *holder, vx_token part, vx_int32 index, vx_token t, vx_value *pvalue)
{
    if (holder == nullptr)
        return VXE_FAIL;
    const Object *o = AsObject(holder);
    State *s = o->type == VXT_RENDERER ? &AsRenderer(holder)->current
               : o->type == VXT_RENDERER_STATE_STORED ? StateOf(holder)
                                                      : nullptr;
    const Value *v = s ? Find(s, part, index, t) : nullptr;
    if (v == nullptr)
        return VXE_FAIL;
    *pvalue = v->v;
    return VXE_OK;
}

// Starts a fresh recording and puts the controls back to their defaults. The live counts are
// carried over, because the objects they count still exist and will be subtracted when freed.
void Reset()
{
    const vx_int32 renderers = g_control.renderers, stored_live = g_control.stored_live;
    g_control = {};
    g_control.log = g_log;
    g_control.bounds_default = VXT_PARTIAL;
    g_control.insert_bucket = -1;
    g_control.renderers = renderers;
    g_control.stored_live = stored_live;
    g_control.valueQuery = ValueQuery;
    g_control.reset = Reset;
}

// Fills every dispatch table, which has to happen before any object that uses them is handed to
// the engine.
void FillTables()
{
    ContainerOps(g_device_ops, QuietFree);
    ContainerOps(g_mode_ops, QuietFree);
    g_mode_ops.pixelmapNew = ModePixelmapNew;
    ContainerOps(g_facility_ops, QuietFree);
    g_facility_ops.rendererNew = FacilityRendererNew;
    ObjectOps(g_screen_ops, ScreenFree);
    // These replace entries ObjectOps has just written, so they must come after it.
    g_screen_ops.identifier = ScreenIdentifier;
    g_screen_ops.type = ScreenType;
    g_screen_ops.isType = ScreenIsType;
    g_screen_ops.device = ScreenDevice;
    g_screen_ops.templateQuery = ScreenTemplate;

    ContainerOps(g_renderer_ops, ObjectFree);
    g_renderer_ops.stateStoredNew = RendererStateStoredNew;
    g_renderer_ops.bufferStoredNew = RendererBufferStoredNew;
    g_renderer_ops.partSet = RendererPartSet;
    g_renderer_ops.partSetMany = RendererPartSetMany;
    g_renderer_ops.partQueryBuffer = RendererPartQueryBuffer;
    g_renderer_ops.partQueryMany = RendererPartQueryMany;
    g_renderer_ops.modelMul = RendererModelMul;
    g_renderer_ops.modelInvert = RendererModelInvert;
    g_renderer_ops.statePush = RendererStatePush;
    g_renderer_ops.statePop = RendererStatePop;
    g_renderer_ops.stateSave = RendererStateSave;
    g_renderer_ops.stateRestore = RendererStateRestore;
    g_renderer_ops.stateDefault = RendererStateDefault;
    g_renderer_ops.boundsTest = RendererBoundsTest;
    g_renderer_ops.flush = RendererFlush;

    ObjectOps(g_model_format_ops, QuietFree);
    g_model_format_ops.render = FormatRender;
    g_model_format_ops.renderOnScreen = FormatRenderOnScreen;
    g_model_format_ops.storedNew = FormatStoredNew;
    ObjectOps(g_bucket_format_ops, QuietFree);
    g_bucket_format_ops.render = BucketsRender;
    ObjectOps(g_state_ops, ObjectFree);
    ObjectOps(g_buffer_ops, ObjectFree);
    g_buffer_ops.update = BufferUpdate;
    ObjectOps(g_geometry_ops, ObjectFree);
    g_geometry_ops.render = StoredRender;
    g_geometry_ops.renderOnScreen = StoredRenderOnScreen;
}

// Takes charge of the object: if it cannot be listed it is freed here, and the caller must not use
// it again. A null object counts as failure, so the result of a creation can be passed in
// unchecked.
bool Add(Object *container, Object *object)
{
    if (object == nullptr)
        return false;
    if (vx._M_vx_object_container_addFront(reinterpret_cast<vx_object *>(container),
                                           reinterpret_cast<vx_object *>(object)) != VXE_OK) {
        QuietFree(reinterpret_cast<vx_object *>(object));
        return false;
    }
    return true;
}

// hide is the bit that ObjectType tests. The model and lighting formats share one dispatch table
// and are told apart by type alone.
Object *NewFormat(Object *facility, const void *ops, const char *identifier, vx_token type, vx_uint32 hide)
{
    auto *f = NewObject<Object>(facility, ops, identifier, type, facility->device, g_named_entries,
                                Count(g_named_entries), false);
    if (f)
        f->hide = hide;
    return f;
}

} // namespace

VX_DRV1_EXPORT vx_device *VxDrv1Begin(const char *args);
VX_DRV1_EXPORT recorder_control *RecorderControl(void);

// Builds the device with one renderer facility and one 640x480 mode, then lists three formats in
// the facility. The argument string is ignored. Returns null if any piece fails.
vx_device *VxDrv1Begin(const char *)
{
    FillTables();
    // Reset keeps these two counts, so a new start has to zero them first.
    g_control.renderers = g_control.stored_live = 0;
    Reset();
    auto *dev = NewObject<Object>(nullptr, &g_device_ops, "recorder", VXT_DEVICE, nullptr, g_named_entries,
                                  Count(g_named_entries), true);
    if (dev == nullptr)
        return nullptr;
    auto *facility = NewObject<Object>(dev, &g_facility_ops, "Recording-Renderer", VXT_RENDERER_FACILITY, dev,
                                       g_named_entries, Count(g_named_entries), true);
    auto *mode = NewObject<Mode>(dev, &g_mode_ops, "Recording-Screen", VXT_OUTPUT_FACILITY, dev, g_mode_entries,
                                 Count(g_mode_entries), true);
    if (mode) {
        mode->width = 640;
        mode->height = 480;
        mode->pixel_type = VX_PMT_RGB_565;
        mode->facility = facility;
    }
    // The order matters: a null facility fails the first Add, and && then skips the NewFormat
    // calls, which read facility->device. A null mode stops the chain at the second step in the
    // same way.
    const bool ok =
        Add(dev, facility) && Add(dev, reinterpret_cast<Object *>(mode)) &&
        Add(facility, NewFormat(facility, &g_model_format_ops, "Recording-Model", VXT_GEOMETRY_V1_MODEL,
                                RECORDER_HIDE_MODEL)) &&
        Add(facility, NewFormat(facility, &g_bucket_format_ops, "Recording-Buckets", VXT_GEOMETRY_V1_BUCKETS,
                                RECORDER_HIDE_BUCKETS)) &&
        Add(facility, NewFormat(facility, &g_model_format_ops, "Recording-Lighting", VXT_GEOMETRY_LIGHTING,
                                RECORDER_HIDE_LIGHTING));
    if (!ok) {
        // Everything was allocated under the device, directly or through the facility, so this one
        // call releases the pieces that were made, listed or not.
        QuietFree(reinterpret_cast<vx_object *>(dev));
        return nullptr;
    }
    return reinterpret_cast<vx_device *>(dev);
}

// The address stays the same for the life of the driver. Reset rewrites the record in place, so a
// test can fetch it once and keep it.
recorder_control *RecorderControl(void)
{
    return &g_control;
}
