// Order tables: the buckets a bucket-sorted scene's renderer links its
// primitives into, the ordering of one scene's tables, and their drawing
// back to front at the scene's end, interleaved with the primary table.
#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/v1db.h>

#include "v1db/render_private.h"

namespace {

constexpr char kModule[] = "otable";

constexpr vx_uint16 kBuiltInSize = 256;
void *g_builtin_buckets[kBuiltInSize];
vx_order_table g_builtin{
    .table = g_builtin_buckets,
    .size = kBuiltInSize,
    .next = nullptr,
    .min_z = 1.0f,
    .max_z = 10.0f,
    .sort_z = 0.0f,
    .scale = 0.11111111f,
    .flags = 0,
    .type = VX_OT_Z_AVERAGE,
    .visits = 0,
};

// Buckets per unit of depth; a range too small to divide by gets a fixed
// scale.
vx_scalar Scale(vx_uint16 size, vx_scalar range)
{
    return range > 0.001f ? static_cast<vx_scalar>(size) / range : 1000.0f;
}

void ScaleUpdate(vx_order_table *ot)
{
    const vx_scalar range = ot->max_z - ot->min_z;
    ot->scale = Scale(ot->size, range);
    if (ot->flags & VX_OTF_SORT_MIN)
        ot->sort_z = ot->min_z;
    else if (ot->flags & VX_OTF_SORT_MAX)
        ot->sort_z = ot->max_z;
    else if (ot->flags & VX_OTF_SORT_CENTRE)
        ot->sort_z = ot->min_z + range * 0.5f;
}

// The whole table, or one bucket of it, to the bucket format.
void RenderBuckets(void **buckets, vx_uint32 count)
{
    auto *format = reinterpret_cast<const vx_bucket_format_dispatch *>(v1db.format_buckets->dispatch);
    format->render(v1db.format_buckets, v1db.renderer, buckets, count);
}

// Draws list tables from *pnext on while they lie at depth z or beyond;
// *pnext is left at the first one nearer.
void RenderListFrom(vx_order_table **pnext, bool all, vx_scalar z)
{
    for (vx_order_table *t = *pnext; t && (all || t->sort_z >= z); t = t->next) {
        RenderBuckets(t->table, t->size);
        t->visits = 0;
        *pnext = t->next;
    }
}

} // namespace

namespace vx::render {

vx_order_table *BuiltInOrderTable()
{
    return &g_builtin;
}

void OrderTableRangeUpdate(vx_order_table *ot, const vx_bounds3 *b)
{
    if ((ot->flags & VX_OTF_RANGE_EACH_MODEL) || ((ot->flags & VX_OTF_RANGE_ONCE) && ot->visits == 1)) {
        VxModelToScreenQuery(&v1db.model_to_screen);
        const vx_matrix4 &m = v1db.model_to_screen;
        const vx_scalar lo[3] = {b->min.x, b->min.y, b->min.z}, hi[3] = {b->max.x, b->max.y, b->max.z};
        vx_scalar min_z = m.m[3][3], max_z = m.m[3][3];
        for (int i = 0; i < 3; i++) {
            const vx_scalar a = lo[i] * m.m[i][3], c = hi[i] * m.m[i][3];
            min_z += a < c ? a : c;
            max_z += a < c ? c : a;
        }
        ot->min_z = min_z;
        ot->max_z = max_z;
    }
    ScaleUpdate(ot);
}

// Among equal sort_z the later insertion comes after.
void OrderTableListInsert(vx_order_table *ot)
{
    VX_ASSERT_TEXT(kModule, "order_table!=NULL", ot != nullptr);
    if (ot == nullptr)
        return;
    if (ot == v1db.primary_order_table) {
        v1db.primary_visited = ot;
        return;
    }
    vx_order_table *head = v1db.order_table_list;
    if (head == nullptr || head->sort_z < ot->sort_z) {
        ot->next = head;
        v1db.order_table_list = ot;
        return;
    }
    vx_order_table *after = head;
    while (after->next && after->next->sort_z >= ot->sort_z)
        after = after->next;
    ot->next = after->next;
    after->next = ot;
}

void OrderTablesForget()
{
    for (vx_order_table *t = v1db.order_table_list; t; t = t->next)
        t->visits = 0;
    v1db.order_table_list = nullptr;
    if (v1db.primary_visited)
        v1db.primary_visited->visits = 0;
    v1db.primary_visited = nullptr;
}

// Farther material first: each list table is drawn right after the primary
// bucket whose depth slice holds its sort_z.
void OrderTablesRender()
{
    vx_order_table *next = v1db.order_table_list;
    vx_order_table *p = v1db.primary_order_table;
    if (p == nullptr) {
        RenderListFrom(&next, true, 0.0f);
        return;
    }
    VX_ASSERT_TEXT(kModule, "v1db.primary_order_table->size>0", p->size > 0);
    if (p->visits == 0 || p->size == 0) {
        RenderListFrom(&next, true, 0.0f);
        return;
    }
    vx_scalar z = p->max_z;
    const vx_scalar step = (p->max_z - p->min_z) / static_cast<vx_scalar>(p->size);
    RenderListFrom(&next, false, z);
    for (vx_uint32 i = p->size; i-- > 0;) {
        if (p->table[i])
            RenderBuckets(&p->table[i], 1);
        z -= step;
        RenderListFrom(&next, false, z);
    }
    RenderListFrom(&next, true, 0.0f);
    p->visits = 0;
}

} // namespace vx::render

extern "C" {

vx_order_table *VxOrderTableAllocate(vx_uint16 size, vx_uint32 flags, vx_uint16 type)
{
    auto *ot = static_cast<vx_order_table *>(VxResAllocate(v1db.res, sizeof(vx_order_table), VX_RES_ORDER_TABLE));
    if (ot == nullptr)
        return nullptr;
    ot->table = static_cast<void **>(VxResAllocate(ot, sizeof(void *) * size, VX_RES_ORDER_TABLE));
    if (ot->table == nullptr) {
        VxResFree(ot);
        return nullptr;
    }
    ot->size = size;
    ot->flags = flags;
    ot->type = type;
    return ot;
}

void VxOrderTableFree(vx_order_table *ot)
{
    if (ot == nullptr)
        return;
    if (v1db.primary_order_table == ot)
        v1db.primary_order_table = nullptr;
    if (v1db.primary_visited == ot)
        v1db.primary_visited = nullptr;
    // A scene's list must not lead to freed memory, whether the scene is
    // still going or was never ended.
    for (vx_order_table **p = &v1db.order_table_list; *p; p = &(*p)->next)
        if (*p == ot) {
            *p = ot->next;
            break;
        }
    VxResFree(ot);
}

void VxActorOrderTableSet(vx_actor *a, vx_order_table *ot)
{
    a->render_data = ot;
}

vx_order_table *VxActorOrderTableGet(vx_actor *a)
{
    return static_cast<vx_order_table *>(a->render_data);
}

void VxOrderTableClear(vx_order_table *ot)
{
    for (vx_uint32 i = 0; i < ot->size; i++)
        ot->table[i] = nullptr;
}

// A primitive's first word links it to the next one of its bucket.
void VxOrderTableInsert(vx_order_table *ot, void *primitive, vx_uint16 bucket)
{
    VX_ASSERT_TEXT(kModule, "bucket < order_table->size", bucket < ot->size);
    if (bucket >= ot->size)
        return;
    *static_cast<void **>(primitive) = ot->table[bucket];
    ot->table[bucket] = primitive;
}

vx_uint16 VxPrimitiveBucketIndex(vx_scalar z0, vx_scalar z1, vx_scalar z2, vx_token type, vx_scalar min_z,
                                 vx_scalar max_z, vx_uint16 size, vx_uint16 ot_type)
{
    auto least = [](vx_scalar a, vx_scalar b) { return a < b ? a : b; };
    auto most = [](vx_scalar a, vx_scalar b) { return a < b ? b : a; };
    vx_scalar z = z0;
    if (type == VXT_LINE) {
        if (ot_type == VX_OT_Z_AVERAGE)
            z = (z1 + z0) * 0.5f;
        else if (ot_type == VX_OT_Z_MIN)
            z = least(z0, z1);
        else if (ot_type == VX_OT_Z_MAX)
            z = most(z0, z1);
    } else if (type == VXT_TRIANGLE) {
        if (ot_type == VX_OT_Z_AVERAGE)
            z = (z1 + z2 + z0) * 0.33333334f;
        else if (ot_type == VX_OT_Z_MIN)
            z = least(least(z0, z1), z2);
        else if (ot_type == VX_OT_Z_MAX)
            z = most(most(z0, z1), z2);
    }
    if (size == 0)
        return 0;
    vx_scalar d = z - min_z;
    if (!(d > 0.0f)) // and NaN
        d = 0.0f;
    const vx_int32 index = VxScalarTruncate32(Scale(size, max_z - min_z) * d);
    return static_cast<vx_uint16>(index >= size ? size - 1 : index);
}

void VxPrimaryOrderTableSet(vx_order_table *ot)
{
    v1db.primary_order_table = ot ? ot : v1db.default_order_table;
}

void VxPrimaryOrderTableClear(void)
{
    v1db.primary_order_table = nullptr;
}

void VxOrderTableScaleUpdate(vx_order_table *ot)
{
    ScaleUpdate(ot);
}

} // extern "C"
