// A frame's batches are kept until it ends and then handed over with each
// run of opaque ones (depth tested and written, not blended) nearest first,
// by the mean view depth of their vertices, which puts large floors and
// walls after what stands in front of them: the depth test then turns most
// hidden fragments away before they are textured and lit. Any other batch
// (blended, or drawn without the depth test or without writing depth) is
// drawn where it was submitted, between the runs before and after it, so
// the order changes nothing of the picture.
#include <algorithm>
#include <cstring>

#include "render.h"

namespace sr {

namespace {

template <typename T> bool GrowKeep(Renderer *r, T **p, vx_int32 *capacity, vx_int32 used, vx_int32 need)
{
    if (need <= *capacity)
        return true;
    vx_int32 n = std::max(need, *capacity * 2 + 64);
    auto *q = static_cast<T *>(vx.VxResAllocate(r, sizeof(T) * static_cast<size_t>(n), VX_RES_OBJECT_DATA));
    if (q == nullptr)
        return false;
    if (*p) {
        std::memcpy(q, *p, sizeof(T) * static_cast<size_t>(used));
        vx.VxResFree(*p);
    }
    *p = q;
    *capacity = n;
    return true;
}

int Corners(vx_token type) { return type == VXT_TRIANGLE ? 3 : type == VXT_LINE ? 2 : 1; }

void Draw(Renderer *r, const DeferredBatch &b)
{
    Deferred &d = r->deferred;
    const vx_prim_library_dispatch *ops = Prim(r);
    const vx_prim_vertex *v = d.vertices + b.first_vertex;
    const vx_uint32 *i = d.indices + b.first_index;
    const vx_prim_colour *c = b.first_colour >= 0 ? d.colours + b.first_colour : nullptr;
    if (b.type == VXT_TRIANGLE)
        ops->trianglesDraw(r->prim, &b.state, v, i, b.count, c);
    else if (b.type == VXT_LINE)
        ops->linesDraw(r->prim, &b.state, v, i, b.count, c);
    else
        ops->pointsDraw(r->prim, &b.state, v, i, b.count, c);
}

} // namespace

bool Defer(Renderer *r, const vx_prim_compiled *state, const vx_prim_vertex *v, const vx_uint32 *indices,
           vx_int32 count, const vx_prim_colour *colours, vx_token type, bool opaque)
{
    Deferred &d = r->deferred;
    const vx_int32 n = count * Corners(type);
    vx_uint32 highest = 0;
    for (vx_int32 k = 0; k < n; ++k)
        highest = std::max(highest, indices[k]);
    const vx_int32 span = static_cast<vx_int32>(highest) + 1;
    if (!GrowKeep(r, &d.vertices, &d.vertex_capacity, d.nvertices, d.nvertices + std::min(n, span)) ||
        !GrowKeep(r, &d.indices, &d.index_capacity, d.nindices, d.nindices + n) ||
        !GrowKeep(r, &d.colours, &d.colour_capacity, d.ncolours, d.ncolours + (colours ? count : 0)) ||
        !GrowKeep(r, &d.batches, &d.batch_capacity, d.nbatches, d.nbatches + 1) ||
        !GrowKeep(r, &d.order, &d.order_capacity, 0, d.nbatches + 1) ||
        !GrowKeep(r, &d.remap, &d.remap_capacity, 0, span))
        return false;

    // Only the vertices the batch uses are kept, numbered afresh.
    std::memset(d.remap, 0xFF, sizeof(vx_int32) * static_cast<size_t>(span));
    DeferredBatch &b = d.batches[d.nbatches];
    b.first_vertex = d.nvertices;
    b.first_index = d.nindices;
    b.count = count;
    b.type = type;
    b.opaque = opaque;
    vx_int32 used = 0;
    float depth = 0.0f;
    for (vx_int32 k = 0; k < n; ++k) {
        const vx_uint32 i = indices[k];
        if (d.remap[i] < 0) {
            d.remap[i] = used;
            d.vertices[b.first_vertex + used++] = v[i];
            depth += 1.0f / v[i].q;
        }
        d.indices[d.nindices++] = static_cast<vx_uint32>(d.remap[i]);
    }
    b.depth = used ? depth / static_cast<float>(used) : 0.0f;
    d.nvertices += used;
    b.first_colour = -1;
    if (colours) {
        b.first_colour = d.ncolours;
        std::memcpy(d.colours + d.ncolours, colours, sizeof(vx_prim_colour) * static_cast<size_t>(count));
        d.ncolours += count;
    }
    // A copy: the state the batch was made with may change before it is drawn.
    b.state = *state;
    d.nbatches++;
    return true;
}

void DrawDeferred(Renderer *r)
{
    Deferred &d = r->deferred;
    if (d.nbatches == 0)
        return;
    const DeferredBatch *batches = d.batches;
    for (vx_int32 i = 0; i < d.nbatches; ++i)
        d.order[i] = i;
    for (vx_int32 i = 0; i < d.nbatches;) {
        vx_int32 end = i;
        while (end < d.nbatches && batches[end].opaque)
            ++end;
        // Ties in submission order: stable without the buffer stable_sort would allocate.
        std::sort(d.order + i, d.order + end, [batches](vx_int32 a, vx_int32 b) {
            return batches[a].depth != batches[b].depth ? batches[a].depth < batches[b].depth : a < b;
        });
        i = end > i ? end : i + 1;
    }
    for (vx_int32 i = 0; i < d.nbatches; ++i)
        Draw(r, d.batches[d.order[i]]);
    DropDeferred(r);
}

void DropDeferred(Renderer *r)
{
    Deferred &d = r->deferred;
    d.nvertices = d.nindices = d.ncolours = d.nbatches = 0;
}

} // namespace sr
