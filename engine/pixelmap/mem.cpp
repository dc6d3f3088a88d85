// The memory device: pixelmaps whose pixels lie in ordinary memory, and the
// default table of any pixelmap made without a device.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <vexa/fw.h>
#include <vexa/resource.h>

#include "pixelmap/memlow.h"
#include "pixelmap/pm_private.h"

namespace {

using vx::pm::BytesPerPixel;
using vx::pm::g_state;
using vx::pm::kBothRunFlags;
using vx::pm::PixelAddress;
using vx::pm::TypeInfo;
namespace low = vx::pm::low;

constexpr int64_t kMaxRowBytes = INT16_MAX; // row_bytes is a signed 16-bit field
constexpr int64_t kMaxSide = UINT16_MAX;

vx_pixelmap *Self(vx_object *o)
{
    return reinterpret_cast<vx_pixelmap *>(o);
}

// Whole 32-bit words per row (of 12 bytes for 24-bit rows), as the type
// table's row alignment gives them.
int64_t NewRowBytes(vx_uint8 type, int64_t width)
{
    // The arithmetic is 64-bit, so an oversized width still gives a true row length for SizeFits
    // to refuse.
    const vx_pixelmap_type_info &info = TypeInfo(type);
    // align counts pixels, not bytes: 24-bit pixels with an align of 4 at width 5 round up to 8
    // pixels, which is 24 bytes.
    int64_t aligned = (width + info.align - 1) / info.align * info.align;
    return info.bits * aligned / 8;
}

void SetRunFlags(vx_pixelmap *pm)
{
    // The sign of row_bytes only tells the row order, so the flags come out the same before and
    // after MakeBottomUp.
    const int64_t rb = pm->row_bytes < 0 ? -int64_t{pm->row_bytes} : pm->row_bytes;
    const int bits = TypeInfo(pm->type).bits;
    pm->flags &= static_cast<vx_uint8>(~kBothRunFlags);
    if (rb == int64_t{pm->width} * BytesPerPixel(pm))
        pm->flags |= VX_PMF_CONTIGUOUS;
    // A 24-bit row of 12 bytes holds 96 / 24 = 4 whole pixels; one of 16 bytes leaves 8 bits over
    // and does not get the flag. Testing bits first avoids a division by zero.
    if (bits && rb * 8 % bits == 0)
        pm->flags |= VX_PMF_WHOLE_PIXEL_ROWS;
}

// Stores rows last row first: row 0 becomes the highest row in the block.
void MakeBottomUp(vx_pixelmap *pm)
{
    // The pointer moves while row_bytes is still positive: 4 rows of 12 bytes move it by 36, and
    // with a stride of -12 row 3 is back at offset 0. Without pixels only the sign changes, and
    // whoever sets them later must point at row 0.
    if (pm->pixels && pm->height > 0)
        pm->pixels = static_cast<vx_uint8 *>(pm->pixels) + ptrdiff_t{pm->row_bytes} * (pm->height - 1);
    pm->row_bytes = static_cast<vx_int16>(-pm->row_bytes);
}

bool SizeFits(const char *who, vx_uint8 type, int64_t w, int64_t h, int64_t row_bytes)
{
    if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide) {
        VxWarning("%s: size %lldx%lld out of range", who, static_cast<long long>(w), static_cast<long long>(h));
        return false;
    }
    // With 4-byte pixels, 8191 in a row need 32764 bytes and fit, while 8192 need 32768 and are
    // refused.
    if (row_bytes > kMaxRowBytes) {
        VxWarning("%s: a row of %lld pixels of type %d needs %lld bytes; a pixelmap row holds at most %lld", who,
                  static_cast<long long>(w), type, static_cast<long long>(row_bytes),
                  static_cast<long long>(kMaxRowBytes));
        return false;
    }
    return true;
}

// The block is made a child of owner, which is how resize later recognises it as its own. Callers
// go through SizeFits first, so the product is at most 65535 * 32767 = 2147385345 and fits even a
// 32-bit size_t.
void *AllocatePixels(const char *who, vx_pixelmap *owner, int64_t h, int64_t row_bytes)
{
    void *block = VxResAllocate(owner, static_cast<size_t>(h * row_bytes), VX_RES_PIXELS);
    if (block == nullptr)
        VxWarning("%s: no memory for %lld rows of %lld bytes", who, static_cast<long long>(h),
                  static_cast<long long>(row_bytes));
    return block;
}

// Types of less than a byte per pixel report 0 bytes and count as not drawable; the drawing
// methods then do nothing and return VXE_OK.
bool Drawable(const vx_pixelmap *pm)
{
    return pm->pixels != nullptr && BytesPerPixel(pm) != 0;
}

bool Runs(const vx_pixelmap *pm)
{
    return (pm->flags & kBothRunFlags) == kBothRunFlags;
}

// Row y of the run of h rows from row y that lies lowest in memory.
vx_int32 LowestRow(const vx_pixelmap *pm, vx_int32 y, vx_int32 h)
{
    // Rows 2 to 4 (y = 2, h = 3) start in memory at row 4 when stored bottom-up and at row 2
    // otherwise. A run has to start there because it goes upwards in memory.
    return pm->row_bytes < 0 ? y + h - 1 : y;
}

// Copies are raw: pixels of another size cannot be copied without
// converting them (and reading them at the wrong size would overrun).
bool Copyable(const vx_pixelmap *d, const vx_pixelmap *s)
{
    // Only the size is compared, so two types with the same number of bytes per pixel are copied
    // bit for bit without conversion.
    return Drawable(d) && Drawable(s) && BytesPerPixel(d) == BytesPerPixel(s);
}

// Copies the rectangle (sx, sy, w, h) of s, already clipped to both, to
// (dx, dy) of d: one run when the whole block is one run in both.
void CopyBlock(vx_pixelmap *d, vx_int32 dx, vx_int32 dy, vx_pixelmap *s, vx_int32 sx, vx_int32 sy, vx_int32 w,
               vx_int32 h)
{
    const int bpp = BytesPerPixel(d);
    // Equal row_bytes also means equal sign: between a top-down and a bottom-up pixelmap one run
    // would turn the image upside down, so such copies go row by row. A w equal to both widths
    // implies that x is 0 on both sides.
    if (w == d->width && w == s->width && d->row_bytes == s->row_bytes && Runs(d) && Runs(s))
        low::RunCopy(PixelAddress(d, 0, LowestRow(d, dy, h)), PixelAddress(s, 0, LowestRow(s, sy, h)),
                     size_t(w) * size_t(h), bpp);
    else
        low::RectangleCopy(PixelAddress(d, dx, dy), PixelAddress(s, sx, sy), size_t(w), size_t(h), d->row_bytes,
                           s->row_bytes, bpp);
}

void FillBlock(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h, vx_uint32 colour)
{
    const int bpp = BytesPerPixel(pm);
    // A sub-pixelmap narrower than its parent has lost VX_PMF_CONTIGUOUS, so a fill of its full
    // width still goes row by row and leaves the parent's pixels beside it alone.
    if (w == pm->width && Runs(pm))
        low::RunFill(PixelAddress(pm, 0, LowestRow(pm, y, h)), size_t(w) * size_t(h), bpp, colour);
    else
        low::RectangleFill(PixelAddress(pm, x, y), size_t(w), size_t(h), pm->row_bytes, bpp, colour);
}

// A whole copy moves the common top-left part when the sizes differ.
vx_error CopyWhole(vx_pixelmap *d, vx_pixelmap *s)
{
    // Two drawable pixelmaps of unequal pixel size are an error; one that is not drawable makes
    // the copy a successful no-op.
    if (!Copyable(d, s))
        return Drawable(d) && Drawable(s) ? VXE_FAIL : VXE_OK;
    // Positions here are counted from the top-left pixel, whatever the origins: 100x50 onto 80x60
    // copies 80x50.
    CopyBlock(d, 0, 0, s, 0, 0, std::min(d->width, s->width), std::min(d->height, s->height));
    return VXE_OK;
}

vx_error CopyRectangle(vx_pixelmap *d, const vx_point *p, vx_pixelmap *s, const vx_rectangle *r)
{
    vx_rectangle cr;
    vx_point cp;
    // Clipping comes first, so a rectangle with nothing left to copy succeeds even when the pixel
    // sizes differ. Afterwards cr and cp are counted from the top-left pixel and lie inside both
    // pixelmaps.
    if (PixelmapRectangleClipTwo(&cr, &cp, r, p, d, s) == VX_CLIP_REJECT)
        return VXE_OK;
    if (!Copyable(d, s))
        return Drawable(d) && Drawable(s) ? VXE_FAIL : VXE_OK;
    CopyBlock(d, cp.x, cp.y, s, cr.x, cr.y, cr.w, cr.h);
    return VXE_OK;
}

// The arguments of a match call: filled with defaults taken from the source pixelmap, then
// overwritten by the caller's tokens through g_match_entries, which finds the fields by offset.
struct MatchArgs {
    vx_token use;
    vx_uint8 type;
    vx_int32 bits;
    void *renderer; // accepted, not used
    vx_int32 width;
    vx_int32 height;
};

// The conversion must suit the field: type is a single byte and is narrowed from a 32-bit value,
// while the others are copied as they are.
vx_tv_template_entry g_match_entries[] = {
    {VXT_USE_T, nullptr, offsetof(MatchArgs, use), VXTV_SET, VXTV_CONV_COPY, 0, 0},
    {VXT_PIXEL_TYPE_U8, nullptr, offsetof(MatchArgs, type), VXTV_SET, VXTV_CONV_I32_U8, 0, 0},
    {VXT_PIXEL_BITS_I32, nullptr, offsetof(MatchArgs, bits), VXTV_SET, VXTV_CONV_COPY, 0, 0},
    {VXT_RENDERER_O, nullptr, offsetof(MatchArgs, renderer), VXTV_SET, VXTV_CONV_COPY, 0, 0},
    {VXT_WIDTH_I32, nullptr, offsetof(MatchArgs, width), VXTV_SET, VXTV_CONV_COPY, 0, 0},
    {VXT_HEIGHT_I32, nullptr, offsetof(MatchArgs, height), VXTV_SET, VXTV_CONV_COPY, 0, 0},
};

constexpr vx_uint32 kQueryFlags = VXTV_QUERY | VXTV_ALL;
vx_tv_template_entry g_query_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(vx_pixelmap, identifier), kQueryFlags, VXTV_CONV_COPY, 0, 0},
    {VXT_WIDTH_I32, nullptr, offsetof(vx_pixelmap, width), kQueryFlags, VXTV_CONV_I32_U16, 0, 0},
    {VXT_HEIGHT_I32, nullptr, offsetof(vx_pixelmap, height), kQueryFlags, VXTV_CONV_I32_U16, 0, 0},
    {VXT_PIXEL_TYPE_U8, nullptr, offsetof(vx_pixelmap, type), kQueryFlags, VXTV_CONV_I32_U8, 0, 0},
};

template <size_t N>
vx_tv_template *CachedTemplate(vx_tv_template *&cache, vx_tv_template_entry (&entries)[N])
{
    // Built at first use and kept in g_state, so all memory pixelmaps share it. A failed
    // allocation leaves the cache null and is tried again at the next call.
    if (cache == nullptr)
        cache = VxTVTemplateAllocate(g_state.res, entries, static_cast<vx_int32>(N));
    return cache;
}

// A depth buffer beside self: of the asked bit depth, with as many pixels
// per row as self's rows hold (more when a wider buffer is asked for).
vx_error MatchDepth(vx_pixelmap *self, vx_pixelmap **newpm, const MatchArgs &args)
{
    static constexpr char kWho[] = "Depth buffer";
    vx_uint8 type;
    switch (args.bits) {
    // 0 is what the match method passes when the caller names no bit depth.
    case 0:
    case 8:
        type = VX_PMT_DEPTH_8;
        break;
    case 16:
        type = VX_PMT_DEPTH_16;
        break;
    case 32:
        type = VX_PMT_DEPTH_32;
        break;
    default:
        return VXE_FAIL;
    }
    const int self_bpp = BytesPerPixel(self);
    if (self_bpp == 0) // rows of less than a byte per pixel have no pixel count to follow
        return VXE_FAIL;
    const int64_t self_rb = self->row_bytes < 0 ? -int64_t{self->row_bytes} : self->row_bytes;
    // A 16-bit self with 204-byte rows holds 102 pixels per row; with a width of 100 and 32-bit
    // depth each new row becomes 102 * 4 = 408 bytes. The division rounds up so that a partial
    // pixel counts as one.
    const int64_t row_pixels = std::max<int64_t>((self_rb + self_bpp - 1) / self_bpp, args.width);
    const int64_t rb = int64_t{TypeInfo(type).bits / 8} * row_pixels;
    if (!SizeFits(kWho, type, args.width, args.height, rb))
        return VXE_FAIL;

    const bool bottom_up = self->row_bytes < 0;
    // Allocated without pixels because VxPixelmapAllocate would use its own row length; the one
    // worked out above is put in before the block is allocated.
    vx_pixelmap *pm = VxPixelmapAllocate(type, args.width, args.height, nullptr, VX_PMAF_NO_PIXEL_STORE);
    if (pm == nullptr)
        return VXE_FAIL;
    pm->row_bytes = static_cast<vx_int16>(rb);
    pm->pixels = AllocatePixels(kWho, pm, args.height, rb);
    if (pm->pixels == nullptr) {
        VxResFree(pm);
        return VXE_NO_MEMORY;
    }
    // row_bytes was replaced, so the flags set by VxPixelmapAllocate may no longer hold. Turning
    // the rows over comes after, as MakeBottomUp moves the pixel pointer and needs the block in
    // place.
    SetRunFlags(pm);
    if (bottom_up)
        MakeBottomUp(pm);
    *newpm = pm;
    return VXE_OK;
}

} // namespace

extern "C" {

vx_pixelmap *VxPixelmapAllocate(vx_uint8 type, vx_int32 w, vx_int32 h, void *pixels, int flags)
{
    static constexpr char kWho[] = "VxPixelmapAllocate";
    if (g_state.res == nullptr) {
        VxWarning("%s: pixelmaps are not started", kWho);
        return nullptr;
    }
    // Must come before NewRowBytes, which looks the type up.
    if (type >= VX_PMT_MAX) {
        VxWarning("%s: %d is not a pixel type", kWho, type);
        return nullptr;
    }
    const int64_t rb = NewRowBytes(type, w);
    if (!SizeFits(kWho, type, w, h, rb))
        return nullptr;

    auto *pm = static_cast<vx_pixelmap *>(VxResAllocate(g_state.res, sizeof(vx_pixelmap), VX_RES_PIXELMAP));
    if (pm == nullptr) {
        VxWarning("%s: no memory for a pixelmap", kWho);
        return nullptr;
    }
    pm->dispatch = &vx::pm::kMemDispatch;
    pm->type = type;
    pm->width = static_cast<vx_uint16>(w);
    pm->height = static_cast<vx_uint16>(h);
    pm->row_bytes = static_cast<vx_int16>(rb);
    SetRunFlags(pm);
    if (!(flags & VX_PMAF_NO_PIXEL_STORE)) {
        // A block passed in is used in place and is not made a child of pm here, so owning it
        // stays with the caller. It must hold h rows of rb bytes and be given by its lowest
        // address, also for a bottom-up pixelmap.
        pm->pixels = pixels ? pixels : AllocatePixels(kWho, pm, h, rb);
        if (pm->pixels == nullptr) {
            VxResFree(pm);
            return nullptr;
        }
    }
    pm->pixels_segment = low::DataSegment();
    if (flags & VX_PMAF_BOTTOM_UP)
        MakeBottomUp(pm);
    return pm;
}

void _M_vx_device_pixelmap_mem_free(vx_object *self)
{
    VxResFree(self);
}

const char *_M_vx_device_pixelmap_mem_identifier(vx_object *self)
{
    return Self(self)->identifier;
}

vx_token _M_vx_device_pixelmap_mem_type(vx_object *)
{
    return VXT_DEVICE_PIXELMAP;
}

vx_bool _M_vx_device_pixelmap_mem_isType(vx_object *, vx_token t)
{
    return t == VXT_DEVICE_PIXELMAP || t == VXT_OBJECT;
}

// All memory pixelmaps count as one device.
vx_object *_M_vx_device_pixelmap_mem_device(vx_object *)
{
    return nullptr;
}

size_t _M_vx_device_pixelmap_mem_space(vx_object *self)
{
    return VxResSizeTotal(self);
}

vx_tv_template *_M_vx_device_pixelmap_mem_templateQuery(vx_object *)
{
    return CachedTemplate(g_state.query_template, g_query_entries);
}

vx_error _M_vx_device_pixelmap_mem_validSource(vx_pixelmap *, vx_bool *, vx_object *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_resize(vx_pixelmap *self, vx_int32 width, vx_int32 height)
{
    static constexpr char kWho[] = "Pixelmap resize";
    const int64_t rb = NewRowBytes(self->type, width);
    // Checked before anything is changed, so a refused size leaves the pixelmap as it was.
    if (!SizeFits(kWho, self->type, width, height, rb))
        return VXE_FAIL;

    // Only a block the pixelmap owns is freed; its lowest row is where it
    // starts.
    auto *old = static_cast<vx_uint8 *>(self->pixels);
    // Undoes the shift of MakeBottomUp: with 4 rows and row_bytes -12, pixels points at offset 36,
    // and 36 - 12 * 3 = 0 is the start of the block.
    if (old && self->row_bytes < 0 && self->height > 0)
        old += ptrdiff_t{self->row_bytes} * (self->height - 1);
    auto is_block = [](void *child, void *block) -> vx_uint32 { return child == block; };
    // Pixels shared with a parent pixelmap, or passed in by a caller who owns them, are not found
    // among the children and so are left alone.
    const bool owned = old && VxResChildEnum(self, is_block, old);

    // The new block is taken before the old one goes, so running out of memory loses nothing. The
    // old picture is not carried over.
    void *block = AllocatePixels(kWho, self, height, rb);
    if (block == nullptr)
        return VXE_NO_MEMORY;
    if (owned)
        VxResFree(old);

    // The row order has to be noted here, since row_bytes is about to be overwritten with a
    // positive value.
    const bool bottom_up = self->row_bytes < 0;
    self->width = static_cast<vx_uint16>(width);
    self->height = static_cast<vx_uint16>(height);
    self->row_bytes = static_cast<vx_int16>(rb);
    SetRunFlags(self);
    self->pixels = block;
    self->pixels_segment = low::DataSegment();
    // The new block starts at this pixelmap's own first pixel, so an offset into a parent's pixels
    // no longer applies.
    self->base_x = self->base_y = 0;
    if (bottom_up)
        MakeBottomUp(self);
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_match(vx_pixelmap *self, vx_pixelmap **newpm, vx_token_value *tv)
{
    vx_tv_template *tpl = CachedTemplate(g_state.match_template, g_match_entries);
    if (tpl == nullptr)
        return VXE_FAIL;
    // Without tokens the new pixelmap would get self's type and size, but use stays VXT_NONE,
    // which the switch refuses, so a caller has to name a use.
    MatchArgs args{VXT_NONE, self->type, 0, nullptr, self->width, self->height};
    VxTokenValueSetMany(&args, nullptr, nullptr, tv, tpl);

    vx_pixelmap *pm = nullptr;
    switch (args.use) {
    case VXT_DEPTH:
        // Here the bit depth decides the pixel type, and args.type is not looked at.
        if (vx_error e = MatchDepth(self, &pm, args))
            return e;
        break;
    case VXT_HIDDEN:
    case VXT_OFFSCREEN:
    case VXT_CLONE:
    case VXT_HIDDEN_BUFFER:
    case VXT_NO_RENDER:
        // Keeps the row order of self, which CopyBlock needs to copy between the two as one run.
        pm = VxPixelmapAllocate(args.type, args.width, args.height, nullptr,
                                self->row_bytes < 0 ? VX_PMAF_BOTTOM_UP : 0);
        if (pm == nullptr)
            return VXE_FAIL;
        break;
    default:
        return VXE_FAIL;
    }
    // The same origin makes the same coordinates name the same pixels in both.
    pm->origin_x = self->origin_x;
    pm->origin_y = self->origin_y;
    *newpm = pm;
    return VXE_OK;
}

// The sub-pixelmap shares the parent's pixels, identifier and palette and
// owns nothing: it must go before the parent, and be made again after the
// parent is resized.
vx_error _M_vx_device_pixelmap_mem_allocateSub(vx_pixelmap *self, vx_pixelmap **newpm, const vx_rectangle *rect)
{
    vx_rectangle r;
    // A rectangle partly outside gives a smaller sub-pixelmap; one wholly outside gives none.
    if (PixelmapRectangleClip(&r, rect, self) == VX_CLIP_REJECT)
        return VXE_FAIL;
    auto *sub = static_cast<vx_pixelmap *>(VxResAllocate(g_state.res, sizeof(vx_pixelmap), VX_RES_PIXELMAP));
    if (sub == nullptr) {
        VxWarning("VxPixelmapAllocateSub: no memory for a pixelmap");
        return VXE_NO_MEMORY;
    }
    *sub = *self;
    sub->dispatch = &vx::pm::kMemDispatch;
    // The pixel pointer and row_bytes remain the parent's and only the base moves. Bases add up
    // for a sub-pixelmap of a sub-pixelmap: base (10, 5) and r at (3, 2) give (13, 7).
    sub->base_x = static_cast<vx_uint16>(self->base_x + r.x);
    sub->base_y = static_cast<vx_uint16>(self->base_y + r.y);
    sub->width = static_cast<vx_uint16>(r.w);
    sub->height = static_cast<vx_uint16>(r.h);
    // Coordinates in the sub-pixelmap are counted from its own top-left pixel, whatever origin the
    // parent has.
    sub->origin_x = sub->origin_y = 0;
    sub->stored_buffer = nullptr;
    // Narrower rows leave the parent's other pixels between them, which breaks the run; fewer rows
    // of full width still form one.
    if (sub->width != self->width)
        sub->flags &= static_cast<vx_uint8>(~VX_PMF_CONTIGUOUS);
    *newpm = sub;
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_copy(vx_pixelmap *self, vx_pixelmap *src)
{
    return CopyWhole(self, src);
}

vx_error _M_vx_device_pixelmap_mem_copyTo(vx_pixelmap *self, vx_pixelmap *src)
{
    return CopyWhole(self, src);
}

vx_error _M_vx_device_pixelmap_mem_copyFrom(vx_pixelmap *self, vx_pixelmap *dest)
{
    return CopyWhole(dest, self);
}

vx_error _M_vx_device_pixelmap_mem_fill(vx_pixelmap *self, vx_uint32 colour)
{
    if (Drawable(self))
        FillBlock(self, 0, 0, self->width, self->height, colour);
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_rectangleCopy(vx_pixelmap *self, const vx_point *p, vx_pixelmap *src,
                                                 const vx_rectangle *r)
{
    return CopyRectangle(self, p, src, r);
}

vx_error _M_vx_device_pixelmap_mem_rectangleCopyTo(vx_pixelmap *self, const vx_point *p, vx_pixelmap *src,
                                                   const vx_rectangle *r)
{
    return CopyRectangle(self, p, src, r);
}

// The roles are turned round: p is a place in dest and r a part of self.
vx_error _M_vx_device_pixelmap_mem_rectangleCopyFrom(vx_pixelmap *self, const vx_point *p, vx_pixelmap *dest,
                                                     const vx_rectangle *r)
{
    return CopyRectangle(dest, p, self, r);
}

// No scaling on this device.
vx_error _M_vx_device_pixelmap_mem_rectangleStretchCopy(vx_pixelmap *, const vx_rectangle *, vx_pixelmap *,
                                                        const vx_rectangle *)
{
    return VXE_FAIL;
}

vx_error _M_vx_device_pixelmap_mem_rectangleStretchCopyTo(vx_pixelmap *, const vx_rectangle *, vx_pixelmap *,
                                                          const vx_rectangle *)
{
    return VXE_FAIL;
}

vx_error _M_vx_device_pixelmap_mem_rectangleStretchCopyFrom(vx_pixelmap *, const vx_rectangle *, vx_pixelmap *,
                                                            const vx_rectangle *)
{
    return VXE_FAIL;
}

vx_error _M_vx_device_pixelmap_mem_rectangleFill(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour)
{
    vx_rectangle r;
    if (Drawable(self) && PixelmapRectangleClip(&r, rect, self) != VX_CLIP_REJECT)
        FillBlock(self, r.x, r.y, r.w, r.h, colour);
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_pixelSet(vx_pixelmap *self, const vx_point *p, vx_uint32 colour)
{
    vx_point q;
    // A point outside is silently dropped, which lets callers such as the generic copyBits draw
    // without clipping.
    if (Drawable(self) && PixelmapPointClip(&q, p, self) == VX_CLIP_ACCEPT)
        low::PixelWrite(PixelAddress(self, q.x, q.y), BytesPerPixel(self), colour);
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_line(vx_pixelmap *self, const vx_point *s, const vx_point *e,
                                        vx_uint32 colour)
{
    vx_point a, b;
    if (!Drawable(self) || PixelmapLineClip(&a, &b, s, e, self) == VX_CLIP_REJECT)
        return VXE_OK;
    const int bpp = BytesPerPixel(self);
    // Both ends lie inside after clipping, so the pixels between them get no test of their own.
    // The points are already counted from the top-left pixel, so unlike in the generic line no
    // origin is taken off.
    vx::pm::WalkLine(a.x, a.y, b.x, b.y,
                     [&](vx_int32 x, vx_int32 y) { low::PixelWrite(PixelAddress(self, x, y), bpp, colour); });
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_copyBits(vx_pixelmap *self, const vx_point *p, const vx_uint8 *bits,
                                            vx_uint16 stride, const vx_rectangle *bit_rect, vx_uint32 colour)
{
    vx_rectangle r;
    vx_point q;
    if (!Drawable(self) || PixelmapCopyBitsClip(&r, &q, bit_rect, p, self) == VX_CLIP_REJECT)
        return VXE_OK;
    // Whole bytes of the bit rows are skipped; the rest of the offset is the
    // start bit, so the bit at the rectangle's x lands on the point.
    const vx_int32 s = r.x & 7;
    const vx_uint8 *row = bits + ptrdiff_t{stride} * r.y + (r.x >> 3);
    // The address is moved back s pixels so that bit s falls on q.x: with r.x = 13 and r.w = 10
    // the row starts at byte 1, s is 5 and the end bit is 15.
    low::BitExpand(PixelAddress(self, q.x - s, q.y), self->row_bytes, row, stride, static_cast<vx_uint32>(s),
                   static_cast<vx_uint32>(s + r.w), static_cast<vx_uint32>(r.h), BytesPerPixel(self), colour);
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_rowSize(vx_pixelmap *, vx_uint32 *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_rowQuery(vx_pixelmap *, void *, vx_uint32, vx_uint32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_rowSet(vx_pixelmap *, void *, vx_uint32, vx_uint32)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_pixelQuery(vx_pixelmap *self, vx_uint32 *pcolour, const vx_point *p)
{
    vx_point q;
    // Unlike in pixelSet, a point outside is an error, because there is no colour to return;
    // *pcolour is then left as it was. A point inside a pixelmap that is not drawable gives 0.
    if (PixelmapPointClip(&q, p, self) == VX_CLIP_REJECT)
        return VXE_FAIL;
    *pcolour = Drawable(self) ? low::PixelRead(PixelAddress(self, q.x, q.y), BytesPerPixel(self)) : 0;
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_pixelAddressQuery(vx_pixelmap *self, void **paddress, vx_uint32 *pqualifier,
                                                     const vx_point *p)
{
    vx_point q;
    if (PixelmapPointClip(&q, p, self) == VX_CLIP_REJECT)
        return VXE_FAIL;
    if (paddress)
        *paddress = PixelAddress(self, q.x, q.y);
    if (pqualifier)
        *pqualifier = self->pixels_segment;
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_pixelAddressSet(vx_pixelmap *self, void *address, vx_uint32 *pqualifier)
{
    // A null address or qualifier keeps the current value. The new address is taken as that of row
    // 0, and row_bytes, base and flags stay, so the new block must have the same layout; the old
    // one is not freed here.
    if (address)
        self->pixels = address;
    if (pqualifier)
        self->pixels_segment = *pqualifier;
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_originSet(vx_pixelmap *self, const vx_point *p)
{
    // Moves no pixels, only the zero point of later coordinates. The fields are signed 16-bit, so
    // both values must lie from -32768 to 32767.
    self->origin_x = static_cast<vx_int16>(p->x);
    self->origin_y = static_cast<vx_int16>(p->y);
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_mem_doubleBuffer(vx_pixelmap *, vx_pixelmap *)
{
    return VXE_UNSUPPORTED;
}

vx_error _M_vx_device_pixelmap_mem_copyDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *, vx_int32)
{
    return VXE_UNSUPPORTED;
}

vx_error _M_vx_device_pixelmap_mem_copyToDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *, vx_int32)
{
    return VXE_UNSUPPORTED;
}

vx_error _M_vx_device_pixelmap_mem_copyFromDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *, vx_int32)
{
    return VXE_UNSUPPORTED;
}

vx_error _M_vx_device_pixelmap_mem_fillDirty(vx_pixelmap *, vx_uint32, const vx_rectangle *, vx_int32)
{
    return VXE_UNSUPPORTED;
}

vx_error _M_vx_device_pixelmap_mem_doubleBufferDirty(vx_pixelmap *, vx_pixelmap *, const vx_rectangle *,
                                                     vx_int32)
{
    return VXE_UNSUPPORTED;
}

} // extern "C"

namespace vx::pm {

// Who calls: every public operation on a memory pixelmap. Reserved slots
// are null; every other slot is filled.
const vx_device_pixelmap_dispatch kMemDispatch{
    ._reserved_0 = nullptr,
    ._reserved_1 = nullptr,
    ._reserved_2 = nullptr,
    ._reserved_3 = nullptr,
    .free = _M_vx_device_pixelmap_mem_free,
    .identifier = _M_vx_device_pixelmap_mem_identifier,
    .type = _M_vx_device_pixelmap_mem_type,
    .isType = _M_vx_device_pixelmap_mem_isType,
    .device = _M_vx_device_pixelmap_mem_device,
    .space = _M_vx_device_pixelmap_mem_space,
    .templateQuery = _M_vx_device_pixelmap_mem_templateQuery,
    .query = _M_vx_object_query,
    .queryBuffer = _M_vx_object_queryBuffer,
    .queryMany = _M_vx_object_queryMany,
    .queryManySize = _M_vx_object_queryManySize,
    .queryAll = _M_vx_object_queryAll,
    .queryAllSize = _M_vx_object_queryAllSize,

    .validSource = _M_vx_device_pixelmap_mem_validSource,
    .resize = _M_vx_device_pixelmap_mem_resize,
    .match = _M_vx_device_pixelmap_mem_match,
    .allocateSub = _M_vx_device_pixelmap_mem_allocateSub,
    .copy = _M_vx_device_pixelmap_mem_copy,
    .copyTo = _M_vx_device_pixelmap_mem_copyTo,
    .copyFrom = _M_vx_device_pixelmap_mem_copyFrom,
    .fill = _M_vx_device_pixelmap_mem_fill,
    .doubleBuffer = _M_vx_device_pixelmap_gen_doubleBuffer,
    .copyDirty = _M_vx_device_pixelmap_gen_copyDirty,
    .copyToDirty = _M_vx_device_pixelmap_gen_copyToDirty,
    .copyFromDirty = _M_vx_device_pixelmap_gen_copyFromDirty,
    .fillDirty = _M_vx_device_pixelmap_gen_fillDirty,
    .doubleBufferDirty = _M_vx_device_pixelmap_gen_doubleBufferDirty,
    .rectangle = _M_vx_device_pixelmap_gen_rectangle,
    .rectangle2 = _M_vx_device_pixelmap_gen_rectangle2,
    .rectangleCopy = _M_vx_device_pixelmap_mem_rectangleCopy,
    .rectangleCopyTo = _M_vx_device_pixelmap_mem_rectangleCopyTo,
    .rectangleCopyFrom = _M_vx_device_pixelmap_mem_rectangleCopyFrom,
    .rectangleStretchCopy = _M_vx_device_pixelmap_mem_rectangleStretchCopy,
    .rectangleStretchCopyTo = _M_vx_device_pixelmap_mem_rectangleStretchCopyTo,
    .rectangleStretchCopyFrom = _M_vx_device_pixelmap_mem_rectangleStretchCopyFrom,
    .rectangleFill = _M_vx_device_pixelmap_mem_rectangleFill,
    .pixelSet = _M_vx_device_pixelmap_mem_pixelSet,
    .line = _M_vx_device_pixelmap_mem_line,
    .copyBits = _M_vx_device_pixelmap_mem_copyBits,
    .text = _M_vx_device_pixelmap_gen_text,
    .textBounds = _M_vx_device_pixelmap_gen_textBounds,
    .rowSize = _M_vx_device_pixelmap_mem_rowSize,
    .rowQuery = _M_vx_device_pixelmap_mem_rowQuery,
    .rowSet = _M_vx_device_pixelmap_mem_rowSet,
    .pixelQuery = _M_vx_device_pixelmap_mem_pixelQuery,
    .pixelAddressQuery = _M_vx_device_pixelmap_mem_pixelAddressQuery,
    .pixelAddressSet = _M_vx_device_pixelmap_mem_pixelAddressSet,
    .originSet = _M_vx_device_pixelmap_mem_originSet,
    .flush = _M_vx_device_pixelmap_gen_flush,
    .synchronise = _M_vx_device_pixelmap_gen_synchronise,
    .directLock = _M_vx_device_pixelmap_gen_directLock,
    .directUnlock = _M_vx_device_pixelmap_gen_directUnlock,
};

} // namespace vx::pm
