// Stored buffers: texture maps handed to the primitive library, which keeps
// them converted for the output, and tables read by the rasteriser, either
// in the application's pixelmap (when it asks to share) or in a copy.
#include <cstring>

#include "render.h"

namespace sr {

namespace {

struct BufferDispatch {
    VX_BUFFER_STORED_DISPATCH_OPS(struct vx_object);
};
BufferDispatch buffer_ops;

vx_tv_template_entry buffer_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(Buffer, base.identifier), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_SHARED_B, nullptr, offsetof(Buffer, shared), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_USE_T, nullptr, offsetof(Buffer, use), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
};

vx_int32 BytesPerPixel(vx_uint8 type)
{
    switch (type) {
    case VX_PMT_INDEX_8:
    case VX_PMT_ALPHA_8:
    case VX_PMT_DEPTH_8:
        return 1;
    case VX_PMT_RGB_555:
    case VX_PMT_RGB_565:
    case VX_PMT_DEPTH_16:
    case VX_PMT_INDEXA_88:
        return 2;
    case VX_PMT_RGB_888:
        return 3;
    case VX_PMT_RGBX_888:
    case VX_PMT_RGBA_8888:
    case VX_PMT_DEPTH_32:
        return 4;
    default:
        return 0;
    }
}

bool PreferShare(const vx_token_value *tv)
{
    for (; tv && tv->t; ++tv)
        if (tv->t == VXT_PREFER_SHARE_B)
            return tv->v.b != 0;
    return false;
}

// A block the primitives of a bucket-sorted scene may still read goes
// under the renderer's keep until the scene is drawn; false when no such
// primitive is held: free it now. Without memory for the keep it stays
// where it is, freed with its owner.
bool Keep(Renderer *r, void *block)
{
    if (!r->buckets_held || r->dying)
        return false;
    if (r->kept == nullptr)
        r->kept = vx.VxResAllocate(r, 1, VX_RES_OBJECT_DATA);
    if (r->kept)
        vx.VxResAdd(r->kept, block);
    return true;
}

// The table's rows, packed, in a block of the buffer's own.
vx_error CopyTable(Buffer *b, vx_pixelmap *pm)
{
    vx_int32 bpp = BytesPerPixel(pm->type);
    if (bpp == 0 || pm->pixels == nullptr || pm->width == 0 || pm->height == 0)
        return VXE_FAIL;
    size_t row = static_cast<size_t>(pm->width) * static_cast<size_t>(bpp);
    auto *pixels = static_cast<vx_uint8 *>(vx.VxResAllocate(b, row * pm->height, VX_RES_PIXELS));
    if (pixels == nullptr)
        return VXE_NO_MEMORY;
    for (vx_int32 y = 0; y < pm->height; ++y) {
        const auto *src = static_cast<const vx_uint8 *>(pm->pixels) +
                          static_cast<ptrdiff_t>(pm->base_y + y) * pm->row_bytes +
                          static_cast<ptrdiff_t>(pm->base_x) * bpp;
        std::memcpy(pixels + row * y, src, row);
    }
    if (b->copy.pixels && !Keep(b->renderer, b->copy.pixels))
        vx.VxResFree(b->copy.pixels);
    b->copy = {};
    b->copy.identifier = pm->identifier;
    b->copy.pixels = pixels;
    b->copy.palette = pm->palette;
    b->copy.type = pm->type;
    b->copy.row_bytes = static_cast<vx_int16>(row);
    b->copy.flags = VX_PMF_CONTIGUOUS | VX_PMF_WHOLE_PIXEL_ROWS;
    b->copy.width = pm->width;
    b->copy.height = pm->height;
    b->table = &b->copy;
    b->shared = 0;
    return VXE_OK;
}

// Batches held for the frame's end, and what the library has queued, may
// read the buffer's texels or table: they are drawn before it changes or
// goes.
void DrawHeld(Renderer *r)
{
    if (r->dying)
        return;
    DrawDeferred(r);
    Prim(r)->flush(r->prim);
}

vx_error Load(Buffer *b, vx_pixelmap *pm, const vx_token_value *tv, bool first)
{
    if (pm == nullptr)
        return VXE_FAIL;
    if (!first)
        DrawHeld(b->renderer);
    b->source_type = pm->type;
    b->renderer->buffer_generation++;
    if (b->use == VXT_COLOUR_MAP_O) {
        // The library keeps maps in the output's own form: never shared.
        const vx_prim_library_dispatch *ops = Prim(b->renderer);
        return first ? ops->textureNew(b->renderer->prim, &b->texture, pm)
                     : ops->textureUpdate(b->renderer->prim, b->texture, pm);
    }
    if (PreferShare(tv) && BytesPerPixel(pm->type) != 0) {
        b->table = pm;
        b->shared = 1;
        return VXE_OK;
    }
    return CopyTable(b, pm);
}

void Release(Buffer *b)
{
    if (b->texture && !b->renderer->dying)
        Prim(b->renderer)->textureFree(b->renderer->prim, b->texture);
    b->texture = nullptr;
    vx.VxResFree(b);
}

void BufferFree(vx_object *self)
{
    auto *b = reinterpret_cast<Buffer *>(self);
    Renderer *r = b->renderer;
    DrawHeld(r);
    if (!Keep(r, b)) {
        Release(b);
        return;
    }
    b->next_kept = r->kept_buffers;
    r->kept_buffers = b;
}

vx_error BufferUpdate(vx_object *self, vx_pixelmap *pm, vx_token_value *tv)
{
    return Load(reinterpret_cast<Buffer *>(self), pm, tv, false);
}

} // namespace

Buffer *AsBuffer(vx_object *o)
{
    return o && o->dispatch == reinterpret_cast<const vx_object_dispatch *>(&buffer_ops)
               ? reinterpret_cast<Buffer *>(o)
               : nullptr;
}

void ReleaseKept(Renderer *r)
{
    r->buckets_held = false;
    while (Buffer *b = r->kept_buffers) {
        r->kept_buffers = b->next_kept;
        Release(b);
    }
    if (r->kept)
        vx.VxResFree(r->kept);
    r->kept = nullptr;
}

void BufferFillTables()
{
    FillObjectOps(reinterpret_cast<vx_object_dispatch *>(&buffer_ops));
    buffer_ops.free = BufferFree;
    buffer_ops.update = BufferUpdate;
}

vx_error BufferNew(Renderer *r, vx_object **pbuffer, vx_token use, vx_pixelmap *pm, vx_token_value *tv)
{
    if (pbuffer == nullptr || pm == nullptr)
        return VXE_FAIL;
    auto *b = static_cast<Buffer *>(NewObject(r, sizeof(Buffer), &buffer_ops, "stored buffer", VXT_BUFFER_STORED,
                                              r->base.device, buffer_entries,
                                              static_cast<vx_int32>(sizeof buffer_entries / sizeof buffer_entries[0]),
                                              false));
    if (b == nullptr)
        return VXE_NO_MEMORY;
    b->renderer = r;
    b->use = use;
    if (vx_error e = Load(b, pm, tv, true)) {
        vx.VxResFree(b);
        return e;
    }
    *pbuffer = reinterpret_cast<vx_object *>(b);
    return VXE_OK;
}

} // namespace sr
