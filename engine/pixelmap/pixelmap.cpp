// The pixel type table, the module's start and stop, and the public
// operations: each readies its pixelmaps and calls the method of the device
// that owns them.
#include <iterator>

#include <vexa/device.h>
#include <vexa/fw.h>
#include <vexa/image.h>
#include <vexa/resource.h>

#include "pixelmap/pm_private.h"
#include "pixelmap/vxpmap1.h"

// Turns each public call into a device method call: the pixelmap goes through Ready, loose
// coordinates are packed into points and rectangles, and the method is taken from the pixelmap's
// dispatch table. Copies between two pixelmaps first ask CopyRoute which side's device does the
// work, and match requests are written as token lists by MatchList. Palette calls take one step
// more, fetching the colour table object from the device and calling its own methods.
// VxPixelmapBegin and VxPixelmapEnd bracket the module's life through g_state. The rows below are
// in pixel type order, so a row's position is its meaning.
const vx_pixelmap_type_info VxPixelmapTypeInfo[VX_PMT_MAX] = {
    // bits, file bytes, row alignment in pixels, channels
    {1, 1, 32, VX_PMCHAN_INDEX},                    // 0 INDEX_1
    {2, 1, 16, VX_PMCHAN_INDEX},                    // 1 INDEX_2
    {4, 1, 8, VX_PMCHAN_INDEX},                     // 2 INDEX_4
    {8, 1, 4, VX_PMCHAN_INDEX},                     // 3 INDEX_8
    {16, 2, 2, VX_PMCHAN_RGB},                      // 4 RGB_555
    {16, 2, 2, VX_PMCHAN_RGB},                      // 5 RGB_565
    {24, 3, 4, VX_PMCHAN_RGB},                      // 6 RGB_888
    {32, 4, 1, VX_PMCHAN_RGB},                      // 7 RGBX_888
    {32, 4, 1, VX_PMCHAN_RGB | VX_PMCHAN_ALPHA},    // 8 RGBA_8888
    {16, 1, 2, VX_PMCHAN_YUV},                      // 9 YUYV_8888
    {32, 1, 1, VX_PMCHAN_YUV},                      // 10 YUV_888
    {16, 2, 4, VX_PMCHAN_DEPTH},                    // 11 DEPTH_16
    {32, 4, 4, VX_PMCHAN_DEPTH},                    // 12 DEPTH_32
    {8, 1, 4, VX_PMCHAN_ALPHA},                     // 13 ALPHA_8
    {16, 2, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},  // 14 INDEXA_88
    {16, 2, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},  // 15
    {16, 2, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},  // 16
    {16, 2, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},  // 17
    {16, 2, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},  // 18
    {16, 2, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},  // 19
    {16, 2, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},  // 20
    {8, 1, 4, VX_PMCHAN_RGB},                       // 21
    {8, 1, 4, VX_PMCHAN_DEPTH},                     // 22 DEPTH_8
    {32, 4, 1, VX_PMCHAN_RGB | VX_PMCHAN_ALPHA},    // 23
    {4, 1, 8, VX_PMCHAN_ALPHA},                     // 24
    {8, 1, 4, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA},   // 25
    {16, 2, 2, VX_PMCHAN_DEPTH},                    // 26
    {32, 4, 1, VX_PMCHAN_DEPTH},                    // 27
    {16, 2, 2, VX_PMCHAN_DEPTH},                    // 28
    {16, 2, 2, VX_PMCHAN_DEPTH},                    // 29
};

namespace vx::pm {

// A non-null res is what marks the module as started; both VxPixelmapBegin and VxPixelmapEnd test
// it.
State g_state;

// Reads the dispatch tables and flags of both pixelmaps, so callers run Ready on each first. The
// tests go in order of preference: with two devices, a source that is not addressable and a
// destination that is, the first two fail and the answer is From.
Route CopyRoute(vx_pixelmap *dst, vx_pixelmap *src)
{
    // Tested before the flags because a device copies between its own pixelmaps whether or not
    // they are addressable.
    if (src->dispatch->device(AsObject(src)) == dst->dispatch->device(AsObject(dst)))
        return Route::Same;
    // The destination's device does the work here, so when both sides are addressable it wins over
    // the source's.
    if (!(src->flags & VX_PMF_NOT_ADDRESSABLE))
        return Route::To;
    if (dst->flags & VX_PMF_NOT_ADDRESSABLE)
        return Route::Unsupported;
    return Route::From;
}

} // namespace vx::pm

namespace {

using vx::pm::AsObject;
using vx::pm::g_state;
using vx::pm::Ready;
using vx::pm::Route;

vx_resource_class g_pixelmap_class{0, "PIXELMAP", VX_RES_PIXELMAP, nullptr, 0};
vx_resource_class g_pixels_class{0, "PIXELS", VX_RES_PIXELS, nullptr, 32};

// VxPixelmapEnd finds the image again by this name alone, so start and stop must use the same one.
constexpr char kImageName[] = "VXPMAP1";

// Builds the list a match kind stands for. Sized and typed requests put
// their size and type right after the use; the kinds they do not accept
// send a use of 0, which no device takes.
class MatchList {
public:
    // The variant flag limits the accepted kinds to the first six rows. Kind 6 thus means
    // VXT_DEPTH with 8 bits in a plain request, but gives a use of 0 in a sized or typed one.
    MatchList(vx_uint8 kind, bool variant)
    {
        struct Kind {
            vx_token use;
            vx_int32 bits; // 0: none given
        };
        // Indexed by the caller's match kind, so rows cannot be reordered, and the first six must
        // stay the ones that variants accept. Kinds 1 and 2 both ask for depth, but only kind 1
        // fixes the bits.
        constexpr Kind kKinds[] = {
            {VXT_OFFSCREEN, 0}, {VXT_DEPTH, 16}, {VXT_DEPTH, 0},  {VXT_HIDDEN, 0},
            {VXT_HIDDEN_BUFFER, 0}, {VXT_NO_RENDER, 0}, {VXT_DEPTH, 8}, {VXT_DEPTH, 32},
            {VXT_DEPTH, 16}, {VXT_DEPTH, 32}, {VXT_DEPTH, 16}, {VXT_DEPTH, 16},
        };
        constexpr vx_uint8 kVariantKinds = 6;
        Kind k{0, 0};
        if (kind < (variant ? kVariantKinds : std::size(kKinds)))
            k = kKinds[kind];
        vx_value use{};
        use.t = k.use;
        Add(VXT_USE_T, use);
        // Held back until Finish, so that Size and Type can put their pairs straight after the
        // use.
        bits_ = k.bits;
    }

    MatchList &Size(vx_int32 w, vx_int32 h)
    {
        vx_value vw{}, vh{};
        vw.i32 = w;
        vh.i32 = h;
        Add(VXT_WIDTH_I32, vw);
        Add(VXT_HEIGHT_I32, vh);
        return *this;
    }

    MatchList &Type(vx_uint8 type)
    {
        vx_value v{};
        v.u8 = type;
        Add(VXT_PIXEL_TYPE_U8, v);
        return *this;
    }

    // Call it once, after Size and Type. The pointer leads into this object, so it is good only
    // while the object lives; the callers' temporaries last until the end of the full expression,
    // which includes the Match call.
    vx_token_value *Finish()
    {
        if (bits_) {
            vx_value v{};
            v.i32 = bits_;
            Add(VXT_PIXEL_BITS_I32, v);
        }
        // An all-zero pair ends the list.
        pairs_[n_] = vx_token_value{};
        return pairs_;
    }

private:
    void Add(vx_token t, vx_value v) { pairs_[n_++] = vx_token_value{t, v}; }

    // Six is the fullest list: use, width, height, type, bits and the closing pair, as for kind 1
    // with both a size and a type. Add does not check the bound, so a further kind of pair needs a
    // larger array.
    vx_token_value pairs_[6];
    int n_ = 0;
    vx_int32 bits_ = 0;
};

vx_pixelmap *Match(vx_pixelmap *pm, vx_token_value *tv)
{
    Ready(pm);
    // Starts null so that a device which reports success without giving a pixelmap still yields
    // null.
    vx_pixelmap *result = nullptr;
    if (pm->dispatch->match(pm, &result, tv) != VXE_OK)
        return nullptr;
    return result;
}

// A match whose result is not what was asked for frees it and gives null.
vx_pixelmap *Checked(vx_pixelmap *result, bool ok)
{
    // A null result passes straight through; callers begin their condition with r && so that a
    // failed match is not dereferenced.
    if (result && !ok) {
        VxPixelmapFree(result);
        return nullptr;
    }
    return result;
}

// The screen's colour table, when its device gives one.
vx_error ColourTable(vx_pixelmap *pm, vx_object **pclut)
{
    Ready(pm);
    vx_value v{};
    // The table arrives in v.o, which is read only on success; after an error *pclut is null.
    // Success with a null table is a separate outcome that callers test for.
    vx_error e = pm->dispatch->query(AsObject(pm), &v, VXT_CLUT_O);
    *pclut = e == VXE_OK ? static_cast<vx_object *>(v.o) : nullptr;
    return e;
}

const vx_device_clut_dispatch *ClutMethods(vx_object *clut)
{
    // Valid only for an object obtained through the VXT_CLUT_O query, whose dispatch table has the
    // colour table layout.
    return reinterpret_cast<const vx_device_clut_dispatch *>(clut->dispatch);
}

} // namespace

extern "C" {

// Needs the framework to be active, because the module's anchor is allocated under fw.res. A
// second call without a VxPixelmapEnd between them is refused and changes nothing.
vx_error VxPixelmapBegin(void)
{
    if (!fw.active)
        return VXE_NOT_ACTIVE;
    if (g_state.res)
        return VXE_ALREADY_ACTIVE;
    g_state = {};
    // Under the framework's anchor rather than on its own: a childless
    // zero-sized block is reached only through the address just past it,
    // which leak checkers do not count as a reference, so a program that
    // never ends the engine would report it lost.
    g_state.res = VxResAllocate(fw.res, 0, VX_RES_ANCHOR);
    VxResClassAdd(&g_pixelmap_class);
    VxResClassAdd(&g_pixels_class);
    vx_image *image = vx::pm::ResidentImage(kImageName);
    if (g_state.res == nullptr || image == nullptr) {
        if (g_state.res)
            VxResFree(g_state.res);
        // Back to the stopped state, so a later call can try again instead of getting
        // VXE_ALREADY_ACTIVE.
        g_state = {};
        return VXE_NO_MEMORY;
    }
    // Added only after the last point of failure, so the error path never has to take it off the
    // list.
    VxImageAdd(image);
    return VXE_OK;
}

vx_error VxPixelmapEnd(void)
{
    if (g_state.res == nullptr)
        return VXE_NOT_ACTIVE;
    // No pointer to the image is kept, so it is looked up; if it is already gone, the rest of the
    // shutdown still runs.
    if (vx_image *image = VxImageFind(kImageName)) {
        // Must come before the free, or the image list would hold a freed block.
        VxImageRemove(image);
        VxResFree(image);
    }
    VxResFree(g_state.res);
    // Clears the freed anchor, so a second stop gives VXE_NOT_ACTIVE and a new start is possible.
    g_state = {};
    return VXE_OK;
}

// The device's error code is dropped: a caller learns only that it got no pixelmap.
vx_pixelmap *VxPixelmapAllocateSub(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h)
{
    Ready(pm);
    vx_rectangle r{x, y, w, h};
    vx_pixelmap *sub = nullptr;
    if (pm->dispatch->allocateSub(pm, &sub, &r) != VXE_OK)
        return nullptr;
    return sub;
}

void VxPixelmapFree(vx_pixelmap *pm)
{
    // If this pixelmap is the remembered last begin target, that is forgotten before the free, so
    // the record does not point at a freed object.
    if (pm == VxDevLastBeginQuery())
        VxDevLastBeginSet(nullptr);
    Ready(pm);
    pm->dispatch->free(AsObject(pm));
}

// Success returns the same pointer that came in. Null reports failure and this function does not
// free pm then, so callers should not overwrite their only pointer with the result.
vx_pixelmap *VxPixelmapResize(vx_pixelmap *pm, vx_int32 w, vx_int32 h)
{
    Ready(pm);
    return pm->dispatch->resize(pm, w, h) == VXE_OK ? pm : nullptr;
}

// Accepts all twelve kinds and returns what the device chose without checking it, unlike the sized
// and typed requests.
vx_pixelmap *VxPixelmapMatch(vx_pixelmap *pm, vx_uint8 match_type)
{
    return Match(pm, MatchList(match_type, false).Finish());
}

vx_pixelmap *VxPixelmapMatchSized(vx_pixelmap *pm, vx_uint8 match_type, vx_int32 w, vx_int32 h)
{
    vx_pixelmap *r = Match(pm, MatchList(match_type, true).Size(w, h).Finish());
    // The device may answer with another size: asked for 640 by 480 and given 640 by 512, the
    // result is freed and the caller gets null.
    return Checked(r, r && r->width == w && r->height == h);
}

vx_pixelmap *VxPixelmapMatchTyped(vx_pixelmap *pm, vx_uint8 match_type, vx_uint8 pixel_type)
{
    vx_pixelmap *r = Match(pm, MatchList(match_type, true).Type(pixel_type).Finish());
    return Checked(r, r && r->type == pixel_type);
}

vx_pixelmap *VxPixelmapMatchTypedSized(vx_pixelmap *pm, vx_uint8 match_type, vx_uint8 pixel_type,
                                       vx_int32 w, vx_int32 h)
{
    // For kind 1 the list reads use, width, height, type, 16 bits, end.
    vx_pixelmap *r = Match(pm, MatchList(match_type, true).Size(w, h).Type(pixel_type).Finish());
    return Checked(r, r && r->type == pixel_type && r->width == w && r->height == h);
}

vx_pixelmap *VxPixelmapClone(vx_pixelmap *pm)
{
    vx_value use{};
    use.t = VXT_CLONE;
    // Written out by hand because VXT_CLONE is not among the uses MatchList knows; the empty
    // second pair ends the list.
    vx_token_value tv[] = {{VXT_USE_T, use}, {}};
    return Match(pm, tv);
}

vx_error VxPixelmapFill(vx_pixelmap *pm, vx_uint32 colour)
{
    Ready(pm);
    return pm->dispatch->fill(pm, colour);
}

vx_error VxPixelmapRectangle(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h, vx_uint32 colour)
{
    Ready(pm);
    vx_rectangle r{x, y, w, h};
    return pm->dispatch->rectangle(pm, &r, colour);
}

vx_error VxPixelmapRectangle2(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h,
                              vx_uint32 colour_tl, vx_uint32 colour_br)
{
    Ready(pm);
    vx_rectangle r{x, y, w, h};
    return pm->dispatch->rectangle2(pm, &r, colour_tl, colour_br);
}

vx_error VxPixelmapRectangleFill(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h,
                                 vx_uint32 colour)
{
    Ready(pm);
    vx_rectangle r{x, y, w, h};
    return pm->dispatch->rectangleFill(pm, &r, colour);
}

vx_error VxPixelmapCopy(vx_pixelmap *dst, vx_pixelmap *src)
{
    // Both sides are readied before CopyRoute, which reads their dispatch tables and flags.
    Ready(dst);
    Ready(src);
    switch (vx::pm::CopyRoute(dst, src)) {
    case Route::Same:
        return dst->dispatch->copy(dst, src);
    case Route::To:
        return dst->dispatch->copyTo(dst, src);
    case Route::From:
        // The arguments swap because a method takes its own device's pixelmap first; the data
        // still flows from src to dst.
        return src->dispatch->copyFrom(src, dst);
    case Route::Unsupported:
        break;
    }
    return VXE_UNSUPPORTED;
}

vx_error VxPixelmapRectangleCopy(vx_pixelmap *dst, vx_int32 dx, vx_int32 dy, vx_pixelmap *src, vx_int32 sx,
                                 vx_int32 sy, vx_int32 w, vx_int32 h)
{
    Ready(dst);
    Ready(src);
    // The point is in the destination and the rectangle in the source, and they keep those roles
    // on each route, including From, where the two pixelmaps change places.
    vx_point p{dx, dy};
    vx_rectangle r{sx, sy, w, h};
    switch (vx::pm::CopyRoute(dst, src)) {
    case Route::Same:
        return dst->dispatch->rectangleCopy(dst, &p, src, &r);
    case Route::To:
        return dst->dispatch->rectangleCopyTo(dst, &p, src, &r);
    case Route::From:
        return src->dispatch->rectangleCopyFrom(src, &p, dst, &r);
    case Route::Unsupported:
        break;
    }
    return VXE_UNSUPPORTED;
}

vx_error VxPixelmapRectangleStretchCopy(vx_pixelmap *dst, vx_int32 dx, vx_int32 dy, vx_int32 dw, vx_int32 dh,
                                        vx_pixelmap *src, vx_int32 sx, vx_int32 sy, vx_int32 sw, vx_int32 sh)
{
    Ready(dst);
    Ready(src);
    vx_rectangle d{dx, dy, dw, dh}, s{sx, sy, sw, sh};
    switch (vx::pm::CopyRoute(dst, src)) {
    case Route::Same:
        return dst->dispatch->rectangleStretchCopy(dst, &d, src, &s);
    case Route::To:
        return dst->dispatch->rectangleStretchCopyTo(dst, &d, src, &s);
    case Route::From:
        // Only the pixelmaps swap: the destination rectangle stays ahead of the source one.
        return src->dispatch->rectangleStretchCopyFrom(src, &d, dst, &s);
    case Route::Unsupported:
        break;
    }
    return VXE_UNSUPPORTED;
}

vx_error VxPixelmapStretchCopy(vx_pixelmap *dst, vx_pixelmap *src)
{
    // Readied here although the functions called below do it again, because the sizes and origins
    // are read first.
    Ready(dst);
    Ready(src);
    // Equal sizes need no scaling, so the plain copy methods serve.
    if (dst->width == src->width && dst->height == src->height)
        return VxPixelmapCopy(dst, src);
    // Coordinates are relative to each pixelmap's origin, so the whole area starts at minus the
    // origin: with origin_x 10 and width 100 it runs from -10 up to, but not including, 90.
    return VxPixelmapRectangleStretchCopy(dst, -dst->origin_x, -dst->origin_y, dst->width, dst->height, src,
                                          -src->origin_x, -src->origin_y, src->width, src->height);
}

vx_error VxPixelmapDirtyRectangleCopy(vx_pixelmap *dst, vx_pixelmap *src, vx_int32 x, vx_int32 y, vx_int32 w,
                                      vx_int32 h)
{
    Ready(dst);
    Ready(src);
    vx_rectangle r{x, y, w, h};
    switch (vx::pm::CopyRoute(dst, src)) {
    case Route::Same:
        // The dirty methods take an array of rectangles and a count; here it is one local
        // rectangle, which serves for both source and destination since no separate point is
        // passed.
        return dst->dispatch->copyDirty(dst, src, &r, 1);
    case Route::To:
        return dst->dispatch->copyToDirty(dst, src, &r, 1);
    case Route::From:
        return src->dispatch->copyFromDirty(src, dst, &r, 1);
    case Route::Unsupported:
        break;
    }
    return VXE_UNSUPPORTED;
}

vx_error VxPixelmapDirtyRectangleFill(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h,
                                      vx_uint32 colour)
{
    Ready(pm);
    vx_rectangle r{x, y, w, h};
    return pm->dispatch->fillDirty(pm, colour, &r, 1);
}

vx_error VxPixelmapDirtyRectangleDoubleBuffer(vx_pixelmap *dst, vx_pixelmap *src, vx_int32 x, vx_int32 y,
                                              vx_int32 w, vx_int32 h)
{
    Ready(dst);
    Ready(src);
    vx_rectangle r{x, y, w, h};
    // Does not consult CopyRoute: the destination's device gets the call whichever device owns
    // src.
    return dst->dispatch->doubleBufferDirty(dst, src, &r, 1);
}

vx_error VxPixelmapDoubleBuffer(vx_pixelmap *dst, vx_pixelmap *src)
{
    Ready(dst);
    Ready(src);
    return dst->dispatch->doubleBuffer(dst, src);
}

vx_error VxPixelmapPixelSet(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_uint32 colour)
{
    Ready(pm);
    vx_point p{x, y};
    return pm->dispatch->pixelSet(pm, &p, colour);
}

vx_uint32 VxPixelmapPixelGet(vx_pixelmap *pm, vx_int32 x, vx_int32 y)
{
    Ready(pm);
    vx_point p{x, y};
    vx_uint32 colour = 0;
    // An error also gives 0, so a caller cannot tell it from a pixel whose value is 0.
    if (pm->dispatch->pixelQuery(pm, &colour, &p) != VXE_OK)
        return 0;
    return colour;
}

vx_error VxPixelmapLine(vx_pixelmap *pm, vx_int32 x1, vx_int32 y1, vx_int32 x2, vx_int32 y2, vx_uint32 colour)
{
    Ready(pm);
    vx_point s{x1, y1}, e{x2, y2};
    return pm->dispatch->line(pm, &s, &e, colour);
}

vx_error VxPixelmapCopyBits(vx_pixelmap *pm, vx_int32 x, vx_int32 y, const vx_uint8 *bits, vx_uint16 stride,
                            vx_int32 start_bit, vx_int32 end_bit, vx_int32 nrows, vx_uint32 colour)
{
    Ready(pm);
    vx_point p{x, y};
    // The end bit is exclusive and becomes a width: bits 3 to 11 give x 3 and width 8. The y of 0
    // starts at the first row of the bit data.
    vx_rectangle r{start_bit, 0, end_bit - start_bit, nrows};
    return pm->dispatch->copyBits(pm, &p, bits, stride, &r, colour);
}

// Not derivable from the pixel size: type 10 in the table has 32 bits but 1 file byte.
vx_uint16 VxPixelmapFileSize(vx_pixelmap *pm)
{
    return vx::pm::TypeInfo(Ready(pm)->type).file_bytes;
}

vx_uint16 VxPixelmapPixelSize(vx_pixelmap *pm)
{
    return vx::pm::TypeInfo(Ready(pm)->type).bits;
}

vx_uint16 VxPixelmapChannels(vx_pixelmap *pm)
{
    return vx::pm::TypeInfo(Ready(pm)->type).channels;
}

// The palette is a pixelmap with one entry per row: its height is the entry count, and its pixels
// are read directly as consecutive 32-bit colours from index 0. With no colour table the call does
// nothing, and no failure is reported.
void VxPixelmapPaletteSet(vx_pixelmap *pm, vx_pixelmap *palette)
{
    vx_object *clut = nullptr;
    if (ColourTable(pm, &clut) == VXE_OK && clut)
        ClutMethods(clut)->entrySetMany(clut, 0, palette->height, static_cast<const vx_uint32 *>(palette->pixels));
}

void VxPixelmapPaletteEntrySet(vx_pixelmap *pm, vx_int32 index, vx_uint32 colour)
{
    vx_object *clut = nullptr;
    if (ColourTable(pm, &clut) == VXE_OK && clut)
        ClutMethods(clut)->entrySet(clut, index, colour);
}

vx_error VxPixelmapPaletteEntrySetMany(vx_pixelmap *pm, vx_int32 first, vx_int32 count, vx_uint32 *entries)
{
    vx_object *clut = nullptr;
    // Unlike the two setters above, this one passes the query's error on to the caller.
    if (vx_error e = ColourTable(pm, &clut))
        return e;
    // A device that answers the query but has no table counts as success, and the entries are
    // ignored.
    if (clut == nullptr)
        return VXE_OK;
    return ClutMethods(clut)->entrySetMany(clut, first, count, entries);
}

vx_pixelmap *VxPixelmapDirectLock(vx_pixelmap *pm, vx_bool block)
{
    Ready(pm);
    // The result is pm itself and not a new pixelmap, so there is nothing extra to free; null
    // means the lock was not obtained.
    return pm->dispatch->directLock(pm, block) == VXE_OK ? pm : nullptr;
}

vx_pixelmap *VxPixelmapDirectUnlock(vx_pixelmap *pm)
{
    Ready(pm);
    // Null here says only that the device refused the unlock; this function does not free pm.
    return pm->dispatch->directUnlock(pm) == VXE_OK ? pm : nullptr;
}

} // extern "C"
