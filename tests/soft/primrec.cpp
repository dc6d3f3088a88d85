// The recording primitive library (primrec.h): a driver image the tests
// load through the engine.
#include <cstring>

#include <vexa/driver.h>
#include <vexa/order_table.h>

#include "primrec.h"

namespace {

// Declares a pointer with the exact type of the engine function and the same name. The leading ::
// reaches the global function rather than the member being declared.
#define PR_SLOT(function) decltype(&::function) function
// Engine functions, called through pointers. They must be in place before VxDrv1Begin runs, since
// FillContainer copies several of them into the dispatch tables.
struct Imports {
    PR_SLOT(VxResAllocate);
    PR_SLOT(VxResFree);
    PR_SLOT(VxObjectListAllocate);
    PR_SLOT(VxTVTemplateAllocate);
    PR_SLOT(_M_vx_object_query);
    PR_SLOT(_M_vx_object_container_addFront);
    PR_SLOT(_M_vx_object_container_find);
    PR_SLOT(_M_vx_object_container_findMany);
    PR_SLOT(_M_vx_object_container_count);
    PR_SLOT(_M_vx_object_container_tokensMatchBegin);
    PR_SLOT(_M_vx_object_container_tokensMatch);
    PR_SLOT(_M_vx_object_container_tokensMatchEnd);
} vx;

// The common head of both objects made here. The library object is cast to this type too, so
// primrec_library must begin with the same fields in the same order.
struct Device {
    const void *dispatch;
    const char *identifier;
    vx_token type;
    void *device;
    vx_tv_template *tpl;
    vx_object_list *list;
};

// The offset is taken in Device, so one entry serves the device and the library alike.
vx_tv_template_entry named_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(Device, identifier), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
};

// Holds the caller's pointer: the pixels are neither copied nor freed here.
struct Texture {
    vx_pixelmap *map;
};

primrec_library *Lib(vx_prim_library *self) { return reinterpret_cast<primrec_library *>(self); }

// The template and the list were allocated with the object as their parent, so they get no free of
// their own.
void ObjectFree(vx_object *self) { vx.VxResFree(self); }
const char *ObjectIdentifier(vx_object *self) { return reinterpret_cast<Device *>(self)->identifier; }
vx_token ObjectType(vx_object *self) { return reinterpret_cast<Device *>(self)->type; }
vx_bool ObjectIsType(vx_object *self, vx_token t) { return reinterpret_cast<Device *>(self)->type == t; }
vx_tv_template *ObjectTemplate(vx_object *self) { return reinterpret_cast<Device *>(self)->tpl; }
vx_object_list *ObjectList(vx_object *self) { return reinterpret_cast<Device *>(self)->list; }

// Works for both dispatch types because they name these slots alike; each cast adapts the function
// to the slot's own signature. The drawing slots of the library are filled in by VxDrv1Begin.
template <typename T> void FillContainer(T *t)
{
    t->free = reinterpret_cast<decltype(t->free)>(ObjectFree);
    t->identifier = reinterpret_cast<decltype(t->identifier)>(ObjectIdentifier);
    t->type = reinterpret_cast<decltype(t->type)>(ObjectType);
    t->isType = reinterpret_cast<decltype(t->isType)>(ObjectIsType);
    t->templateQuery = reinterpret_cast<decltype(t->templateQuery)>(ObjectTemplate);
    t->query = reinterpret_cast<decltype(t->query)>(vx._M_vx_object_query);
    t->listQuery = reinterpret_cast<decltype(t->listQuery)>(ObjectList);
    t->tokensMatchBegin = reinterpret_cast<decltype(t->tokensMatchBegin)>(vx._M_vx_object_container_tokensMatchBegin);
    t->tokensMatch = reinterpret_cast<decltype(t->tokensMatch)>(vx._M_vx_object_container_tokensMatch);
    t->tokensMatchEnd = reinterpret_cast<decltype(t->tokensMatchEnd)>(vx._M_vx_object_container_tokensMatchEnd);
    t->find = reinterpret_cast<decltype(t->find)>(vx._M_vx_object_container_find);
    t->findMany = reinterpret_cast<decltype(t->findMany)>(vx._M_vx_object_container_findMany);
    t->count = reinterpret_cast<decltype(t->count)>(vx._M_vx_object_container_count);
}

vx_uint32 ApiVersion(vx_prim_library *) { return VX_PRIM_API_VERSION; }
vx_error ThreadsSet(vx_prim_library *, vx_int32) { return VXE_OK; }

vx_error TextureNew(vx_prim_library *self, vx_prim_texture **pt, vx_pixelmap *map)
{
    auto *t = static_cast<Texture *>(vx.VxResAllocate(self, sizeof(Texture), VX_RES_OBJECT_DATA));
    if (t == nullptr)
        return VXE_NO_MEMORY;
    t->map = map;
    // Counted after the allocation has succeeded, so textures_live is the number of textures made
    // and not yet freed.
    Lib(self)->textures_live++;
    *pt = reinterpret_cast<vx_prim_texture *>(t);
    return VXE_OK;
}

vx_error TextureUpdate(vx_prim_library *, vx_prim_texture *t, vx_pixelmap *map)
{
    reinterpret_cast<Texture *>(t)->map = map;
    return VXE_OK;
}

void TextureFree(vx_prim_library *self, vx_prim_texture *t)
{
    Lib(self)->textures_live--;
    vx.VxResFree(t);
}

// Compiling is a plain copy of the state to the start of the compiled block. Draw and BucketsDraw
// copy it back out from there, which lets a test see the state exactly as it was given.
vx_error StateCompile(vx_prim_library *self, vx_prim_compiled *compiled, const vx_prim_state *state,
                      const vx_prim_target *)
{
    static_assert(sizeof(vx_prim_state) <= sizeof(vx_prim_compiled));
    std::memcpy(compiled, state, sizeof *state);
    Lib(self)->compiles++;
    return VXE_OK;
}

vx_error FrameBegin(vx_prim_library *self, const vx_prim_target *target)
{
    Lib(self)->frames_begun++;
    // Copies the struct, so it can be read after the caller's own is gone, but the pixelmaps in it
    // are still the caller's.
    Lib(self)->target = *target;
    return VXE_OK;
}

vx_error FrameEnd(vx_prim_library *self)
{
    Lib(self)->frames_ended++;
    return VXE_OK;
}

vx_error Flush(vx_prim_library *self)
{
    Lib(self)->flushes++;
    return VXE_OK;
}

// Hands out the next free record, or null once PRIMREC_MAX are used. The record is not cleared, so
// the caller must set each field that will be read.
primrec_primitive *Next(primrec_library *lib)
{
    if (lib->count >= PRIMREC_MAX) {
        // Callers stop at the first null, so this counts draw calls cut short, not primitives
        // lost: a call with 10 primitives too many adds 1.
        lib->dropped++;
        return nullptr;
    }
    return &lib->prims[lib->count++];
}

// Primitive k takes the nv vertices from nv * k on, through the indices if there are any. For
// triangles with indices 0 1 2 0 2 3, k = 1 records vertices 0, 2 and 3. A full recorder still
// returns VXE_OK, so the code being tested carries on as usual.
vx_error Draw(vx_prim_library *self, vx_token type, int nv, const vx_prim_compiled *state,
              const vx_prim_vertex *vertices, const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *faces)
{
    for (vx_int32 k = 0; k < count; ++k) {
        primrec_primitive *p = Next(Lib(self));
        if (p == nullptr)
            return VXE_OK;
        p->type = type;
        p->nv = nv;
        std::memcpy(&p->state, state, sizeof p->state);
        for (int j = 0; j < nv; ++j)
            p->v[j] = vertices[indices ? indices[nv * k + j] : static_cast<vx_uint32>(nv * k + j)];
        p->has_face = faces != nullptr;
        // Without faces the field keeps its old contents, so has_face must be checked before face
        // is read.
        if (faces)
            p->face = faces[k];
        // Marks a primitive drawn directly; BucketsDraw stores a bucket number of 0 or more.
        p->bucket = -1;
    }
    return VXE_OK;
}

vx_error Triangles(vx_prim_library *self, const vx_prim_compiled *state, const vx_prim_vertex *v,
                   const vx_uint32 *i, vx_int32 n, const vx_prim_colour *f)
{
    return Draw(self, VXT_TRIANGLE, 3, state, v, i, n, f);
}

vx_error Lines(vx_prim_library *self, const vx_prim_compiled *state, const vx_prim_vertex *v, const vx_uint32 *i,
               vx_int32 n, const vx_prim_colour *f)
{
    return Draw(self, VXT_LINE, 2, state, v, i, n, f);
}

vx_error Points(vx_prim_library *self, const vx_prim_compiled *state, const vx_prim_vertex *v, const vx_uint32 *i,
                vx_int32 n, const vx_prim_colour *f)
{
    return Draw(self, VXT_POINT, 1, state, v, i, n, f);
}

// Reduces the depths to one value and scales it to a bucket. With 16 buckets over 0 to 64, depths
// 8, 12 and 28 go to bucket 4 by average, 2 by minimum and 7 by maximum. Any other type, or a
// single point, uses the first vertex.
vx_uint16 BucketIndex(const vx_prim_buckets *b, const float *d, int nv)
{
    float z = d[0];
    if (nv > 1 && b->type == VX_OT_Z_AVERAGE) {
        z = 0.0f;
        for (int j = 0; j < nv; ++j)
            z += d[j];
        z /= static_cast<float>(nv);
    } else if (nv > 1 && (b->type == VX_OT_Z_MIN || b->type == VX_OT_Z_MAX)) {
        // One comparison serves both cases: for the minimum d[j] is taken when it is smaller than
        // z, for the maximum when it is not.
        for (int j = 1; j < nv; ++j)
            z = (b->type == VX_OT_Z_MIN) == (d[j] < z) ? d[j] : z;
    }
    float range = b->max_z - b->min_z;
    // A range near zero would make the division blow up, so a fixed scale is used instead.
    float s = range > 0.001f ? b->size / range : 1000.0f;
    float dz = z - b->min_z;
    // Depths nearer than min_z fall into bucket 0, and the next line puts those at or beyond max_z
    // into the last one.
    int index = static_cast<int>(s * (dz < 0.0f ? 0.0f : dz));
    return static_cast<vx_uint16>(index >= b->size ? b->size - 1 : index);
}

vx_error BucketsInsert(vx_prim_library *, vx_prim_heap *heap, const vx_prim_buckets *buckets,
                       const vx_prim_insert *insert, const vx_prim_compiled *state, vx_token type,
                       const vx_prim_vertex *vertices, const vx_uint32 *indices, vx_int32 count,
                       const vx_prim_colour *faces)
{
    const int nv = type == VXT_TRIANGLE ? 3 : type == VXT_LINE ? 2 : 1;
    // Room for just the vertices in use, rounded up to a multiple of 8 so that the next record
    // stays aligned: 100 bytes take 104.
    const size_t size = (offsetof(vx_prim_bucket_primitive, v) + sizeof(vx_prim_vertex) * nv + 7) & ~size_t{7};
    for (vx_int32 k = 0; k < count; ++k) {
        char *at = static_cast<char *>(heap->current);
        // Checked before anything is written. Primitives placed earlier in the same call stay in
        // their buckets and keep their heap space.
        if (at + size > static_cast<char *>(heap->start) + heap->size)
            return VXE_OVERFLOW;
        auto *p = reinterpret_cast<vx_prim_bucket_primitive *>(at);
        heap->current = at + size;
        // Only the pointer is kept, unlike in Draw, so the compiled state must stay alive and
        // unchanged until BucketsDraw has run.
        p->state = state;
        p->type = type;
        for (int j = 0; j < nv; ++j) {
            p->v[j] = vertices[indices ? indices[nv * k + j] : static_cast<vx_uint32>(nv * k + j)];
            // q is 1/w, so this recovers the distance: q = 0.25 gives 4.
            p->depth[j] = 1.0f / p->v[j].q;
        }
        // An alpha of -1 means no face colour; BucketsDraw tests for it.
        p->face = faces ? faces[k] : vx_prim_colour{-1.0f, -1.0f, -1.0f, -1.0f};
        // With a callback the table is left alone, and linking the primitive into a bucket is up
        // to the callback.
        if (insert && insert->function) {
            p->next = nullptr;
            insert->function(p, insert->arg1, insert->arg2, insert->arg3);
            continue;
        }
        vx_uint16 index = BucketIndex(buckets, p->depth, nv);
        // Added at the head of the chain, so within a bucket the last one inserted is drawn first.
        p->next = buckets->table[index];
        buckets->table[index] = p;
    }
    return VXE_OK;
}

// Walks from the highest bucket down, so the farthest primitives are recorded first. If A and then
// B went into bucket 5 and C into bucket 2, the order is B, A, C.
vx_error BucketsDraw(vx_prim_library *self, void *const *buckets, vx_int32 count)
{
    for (vx_int32 i = count - 1; i >= 0; --i)
        for (auto *p = static_cast<vx_prim_bucket_primitive *>(buckets[i]); p;
             p = static_cast<vx_prim_bucket_primitive *>(p->next)) {
            primrec_primitive *r = Next(Lib(self));
            if (r == nullptr)
                return VXE_OK;
            r->type = p->type;
            r->nv = p->type == VXT_TRIANGLE ? 3 : p->type == VXT_LINE ? 2 : 1;
            std::memcpy(&r->state, p->state, sizeof r->state);
            // Copies nv vertices and no more, because the heap record was given room for just that
            // many.
            std::memcpy(r->v, p->v, sizeof(vx_prim_vertex) * r->nv);
            r->face = p->face;
            r->has_face = p->face.a >= 0.0f;
            r->bucket = i;
        }
    return VXE_OK;
}

// Static because each object keeps a pointer to its table for as long as it lives.
vx_object_container_dispatch device_ops;
vx_prim_library_dispatch library_ops;

// Makes either object: size must cover at least Device, and what a larger type adds is not set
// here. The identifier is stored as a pointer, so it has to outlive the object; the callers pass
// constants. Returns null if any allocation fails.
void *NewObject(void *parent, size_t size, const void *dispatch, const char *identifier, vx_token type)
{
    auto *o = static_cast<Device *>(vx.VxResAllocate(parent, size, VX_RES_OBJECT));
    if (o == nullptr)
        return nullptr;
    o->identifier = identifier;
    o->type = type;
    o->tpl = vx.VxTVTemplateAllocate(o, named_entries, 1);
    o->list = vx.VxObjectListAllocate(o);
    if (o->tpl == nullptr || o->list == nullptr) {
        vx.VxResFree(o);
        return nullptr;
    }
    o->dispatch = dispatch;
    return o;
}

} // namespace

#define PR_IMPORT(function) VX_DRV1_IMPORT("VXCORE1", vx, function)

// Each member of Imports needs its entry here, or its pointer would stay null and crash when
// called. The empty entry marks the end.
VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    PR_IMPORT(VxResAllocate),
    PR_IMPORT(VxResFree),
    PR_IMPORT(VxObjectListAllocate),
    PR_IMPORT(VxTVTemplateAllocate),
    PR_IMPORT(_M_vx_object_query),
    PR_IMPORT(_M_vx_object_container_addFront),
    PR_IMPORT(_M_vx_object_container_find),
    PR_IMPORT(_M_vx_object_container_findMany),
    PR_IMPORT(_M_vx_object_container_count),
    PR_IMPORT(_M_vx_object_container_tokensMatchBegin),
    PR_IMPORT(_M_vx_object_container_tokensMatch),
    PR_IMPORT(_M_vx_object_container_tokensMatchEnd),
    {nullptr, nullptr, 0, nullptr},
};

VX_DRV1_EXPORT vx_device *VxDrv1Begin(const char *args);

vx_device *VxDrv1Begin(const char *)
{
    // Both tables are completed before any object is made that points to them.
    FillContainer(&device_ops);
    FillContainer(&library_ops);
    library_ops.apiVersion = ApiVersion;
    library_ops.threadsSet = ThreadsSet;
    library_ops.textureNew = TextureNew;
    library_ops.textureUpdate = TextureUpdate;
    library_ops.textureFree = TextureFree;
    library_ops.stateCompile = StateCompile;
    library_ops.frameBegin = FrameBegin;
    library_ops.frameEnd = FrameEnd;
    library_ops.flush = Flush;
    library_ops.trianglesDraw = Triangles;
    library_ops.linesDraw = Lines;
    library_ops.pointsDraw = Points;
    library_ops.bucketsInsert = BucketsInsert;
    library_ops.bucketsDraw = BucketsDraw;

    auto *dev = static_cast<Device *>(NewObject(nullptr, sizeof(Device), &device_ops, "primrec", VXT_DEVICE));
    if (dev == nullptr)
        return nullptr;
    // Allocated under the device, so it shares the device's lifetime. The type and facility name
    // are the pair that PrimLibrary searches for.
    auto *lib = static_cast<Device *>(NewObject(dev, sizeof(primrec_library), &library_ops,
                                                VX_PRIM_FACILITY_NAME, VXT_PRIMITIVE_LIBRARY));
    // addFront returns non-zero on failure. The test for null comes first, so a missing library is
    // never added.
    if (lib == nullptr ||
        vx._M_vx_object_container_addFront(reinterpret_cast<vx_object *>(dev), reinterpret_cast<vx_object *>(lib))) {
        // Freeing the device is enough, since the library was allocated as its child.
        vx.VxResFree(dev);
        return nullptr;
    }
    return reinterpret_cast<vx_device *>(dev);
}
