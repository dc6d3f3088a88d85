// Pixelmap files: the pixelmap record's templates, the chunk handlers that
// rebuild pixelmaps (and their palettes) on the DatafileStack, and the saver
// that writes each pixelmap with packed rows.
#include <cstring>
#include <iterator>

#include <vexa/datafile.h>
#include <vexa/fw.h>
#include <vexa/pixelmap.h>
#include <vexa/pmfile.h>
#include <vexa/resource.h>

namespace {

constexpr char kModule[] = "pmfile";

constexpr vx_file_enum_member kTypeNames[] = {
    {VX_PMT_INDEX_1, "VX_PMT_INDEX_1"},     {VX_PMT_INDEX_2, "VX_PMT_INDEX_2"},
    {VX_PMT_INDEX_4, "VX_PMT_INDEX_4"},     {VX_PMT_INDEX_8, "VX_PMT_INDEX_8"},
    {VX_PMT_RGB_555, "VX_PMT_RGB_555"},     {VX_PMT_RGB_565, "VX_PMT_RGB_565"},
    {VX_PMT_RGB_888, "VX_PMT_RGB_888"},     {VX_PMT_RGBX_888, "VX_PMT_RGBX_888"},
    {VX_PMT_RGBA_8888, "VX_PMT_RGBA_8888"}, {VX_PMT_YUYV_8888, "VX_PMT_YUYV_8888"},
    {VX_PMT_YUV_888, "VX_PMT_YUV_888"},     {VX_PMT_DEPTH_16, "VX_PMT_DEPTH_16"},
    {VX_PMT_DEPTH_32, "VX_PMT_DEPTH_32"},   {VX_PMT_ALPHA_8, "VX_PMT_ALPHA_8"},
    {VX_PMT_INDEXA_88, "VX_PMT_INDEXA_88"},
};
constexpr vx_file_enum kTypeEnum = DF_ENUM(kTypeNames);

// Origins are signed in memory and travel as their 16-bit patterns.
constexpr vx_file_struct_member kPixelmapMembers[] = {
    DF_MEMBER(DF_TYPE_ENUM_8, vx_pixelmap, type, &kTypeEnum),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, row_bytes, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, width, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, height, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, origin_x, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, origin_y, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, mip_offset, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_pixelmap, identifier, nullptr),
};

constexpr vx_file_struct_member kOldPixelmapMembers[] = {
    DF_MEMBER(DF_TYPE_ENUM_8, vx_pixelmap, type, &kTypeEnum),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, row_bytes, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, width, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, height, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, origin_x, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_pixelmap, origin_y, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_pixelmap, identifier, nullptr),
};

// A handler's result that ends loading: the file holds a pixelmap the
// engine cannot hold.
constexpr int kStopLoading = -1;

vx_uint32 BytesPerPixel(const vx_pixelmap *pm)
{
    return VxPixelmapTypeInfo[pm->type].bits / 8u;
}

vx_uint32 FileBytes(const vx_pixelmap *pm)
{
    return VxPixelmapTypeInfo[pm->type].file_bytes;
}

// The chain of square levels of side width, width / 2, ... 1.
uint64_t MipChainBytes(const vx_pixelmap *pm)
{
    uint64_t total = 0;
    for (uint64_t side = pm->width; side > 0; side /= 2)
        total += side * side * BytesPerPixel(pm);
    return total;
}

// What the pixels of a loaded pixelmap (packed rows) must hold.
uint64_t NeededBytes(const vx_pixelmap *pm)
{
    uint64_t rows = uint64_t{BytesPerPixel(pm)} * pm->width * pm->height;
    if (pm->mip_offset == 0)
        return rows;
    uint64_t chain = MipChainBytes(pm);
    return chain > rows ? chain : rows;
}

const char *Name(const vx_pixelmap *pm)
{
    return pm->identifier ? pm->identifier : "";
}

// Gives pm the got bytes of block (which may be null) as its pixels when
// they are all it needs: a short block would let drawing run past its end,
// and filling it out would cost what the file only claims. False (the block
// freed, with a warning) when they are not.
bool FitPixels(vx_pixelmap *pm, void *block, uint64_t got)
{
    const uint64_t need = NeededBytes(pm);
    if (got < need) {
        VxWarning("Pixelmap \"%s\": %llu bytes of pixels for the %llu it needs; it is dropped", Name(pm),
                  static_cast<unsigned long long>(got), static_cast<unsigned long long>(need));
        if (block != nullptr)
            VxResFree(block);
        return false;
    }
    // Pixels of no bytes (sub-byte types) still get a block.
    if (block == nullptr && (block = VxResAllocate(pm, 1, VX_RES_PIXELS)) == nullptr) {
        VxWarning("Pixelmap \"%s\": no memory for its pixels", Name(pm));
        return false;
    }
    if (pm->pixels != nullptr && pm->pixels != block)
        VxResFree(pm->pixels); // an earlier PIXELS chunk's
    pm->pixels = block;
    pm->flags |= VX_PMF_CONTIGUOUS;
    return true;
}

int PixelmapChunk(vx_datafile *df, vx_uint32 id, vx_uint32, vx_uint32)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 0, 0, nullptr, VX_PMAF_NO_PIXEL_STORE);
    if (pm == nullptr)
        return kStopLoading;
    df->res = pm;
    df->prims->struct_read(df, id == DF_CHUNKID_PIXELMAP ? &VxOldPixelmapFileStruct : &VxPixelmapFileStruct,
                           pm);
    df->res = nullptr;
    if (pm->type >= VX_PMT_MAX) {
        VxWarning("Pixelmap \"%s\": %d is not a pixel type", Name(pm), pm->type);
        VxPixelmapFree(pm);
        return kStopLoading;
    }
    vx_uint32 row_bytes = BytesPerPixel(pm) * pm->width;
    if (row_bytes > INT16_MAX) {
        VxWarning("Pixelmap \"%s\": a row of %u bytes is longer than a pixelmap row can be", Name(pm),
                  row_bytes);
        VxPixelmapFree(pm);
        return kStopLoading;
    }
    pm->row_bytes = static_cast<vx_int16>(row_bytes);
    const vx_uint32 depth = DfStackDepth();
    DfPush(DFST_PIXELMAP, pm, 1);
    if (DfStackDepth() == depth) { // the stack is full
        VxPixelmapFree(pm);
        return kStopLoading;
    }
    return 0;
}

int PixelsChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32)
{
    auto *pm = static_cast<vx_pixelmap *>(DfTop(DFST_PIXELMAP, nullptr));
    if (pm == nullptr) {
        df->prims->skip(df, length);
        return 0;
    }
    vx_uint32 count = 0;
    df->res = pm;
    void *block = df->prims->block_read(df, nullptr, &count, FileBytes(pm), VX_RES_PIXELS);
    df->res = nullptr;
    // A file that ends inside the pixels (reported by the reader), or a block
    // shorter than the rows: this pixelmap is lost.
    if ((block == nullptr && VxFileEof(df->h)) || !FitPixels(pm, block, uint64_t{count} * FileBytes(pm)))
        VxPixelmapFree(static_cast<vx_pixelmap *>(DfPop(DFST_PIXELMAP, nullptr)));
    return 0;
}

int AddMapChunk(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    auto *palette = static_cast<vx_pixelmap *>(DfPop(DFST_PIXELMAP, nullptr));
    if (palette == nullptr)
        return 0;
    auto *pm = static_cast<vx_pixelmap *>(DfTop(DFST_PIXELMAP, nullptr));
    if (pm == nullptr || (palette->pixels == nullptr && !FitPixels(palette, nullptr, 0))) {
        VxPixelmapFree(palette);
        return 0;
    }
    if (pm->palette != nullptr)
        VxPixelmapFree(pm->palette);
    pm->palette = palette;
    VxResAdd(pm, palette);
    return 0;
}

int EndChunk(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    return 1;
}

constexpr vx_chunks_table_entry kLoadEntries[] = {
    {DF_CHUNKID_PIXELMAP_2, 0, PixelmapChunk},
    {DF_CHUNKID_PIXELMAP, 0, PixelmapChunk},
    {DF_CHUNKID_PIXELS, 0, PixelsChunk},
    {DF_CHUNKID_ADD_MAP, 0, AddMapChunk},
    {DF_CHUNKID_END, 0, EndChunk},
};
constexpr vx_chunks_table kLoadTable{std::size(kLoadEntries), kLoadEntries};

// P's chunks up to and without its END: the record, the palette's chunks
// and ADD_MAP, the pixels.
void WritePixelmap(vx_datafile *df, vx_pixelmap *pm)
{
    VxPixelmapDirectLock(pm, true);
    VX_ASSERT_TEXT(kModule, "pp->pixels", pm->pixels != nullptr);
    const vx_file_primitives *p = df->prims;

    vx_pixelmap record = *pm;
    record.row_bytes = static_cast<vx_int16>(BytesPerPixel(pm) * pm->width);
    p->chunk_write(df, DF_CHUNKID_PIXELMAP_2, p->struct_size(df, &VxPixelmapFileStruct, &record));
    p->struct_write(df, &VxPixelmapFileStruct, &record);

    if (pm->palette != nullptr) {
        WritePixelmap(df, pm->palette);
        p->chunk_write(df, DF_CHUNKID_ADD_MAP, 0);
    }

    // Without pixels (a failed check that returned) the block is empty, so
    // the file stays well formed.
    const vx_uint32 g = FileBytes(pm), e = BytesPerPixel(pm);
    const unsigned char *base = nullptr;
    vx_uint32 row_elements = 0, rows = 0;
    vx_int32 stride = 0;
    if (pm->pixels != nullptr) {
        base = static_cast<const unsigned char *>(pm->pixels) + ptrdiff_t{pm->base_y} * pm->row_bytes +
               ptrdiff_t{pm->base_x} * e;
        if (pm->mip_offset == 0) {
            row_elements = e * pm->width / g;
            stride = pm->row_bytes;
            rows = pm->height;
        } else {
            uint64_t total = MipChainBytes(pm);
            row_elements = static_cast<vx_uint32>(total / g);
            stride = static_cast<vx_int32>(total);
            rows = 1;
        }
    }
    p->chunk_write(df, DF_CHUNKID_PIXELS, p->block_size(df, base, row_elements, stride, rows, g));
    p->block_write(df, base, row_elements, stride, rows, g);
    VxPixelmapDirectUnlock(pm);
}

bool ArgumentsGiven(const char *filename, vx_pixelmap **pixelmaps)
{
    VX_ASSERT_TEXT(kModule, "filename != NULL", filename != nullptr);
    VX_ASSERT_TEXT(kModule, "pixelmaps != NULL", pixelmaps != nullptr);
    return filename != nullptr && pixelmaps != nullptr;
}

} // namespace

extern "C" {

const vx_file_struct VxPixelmapFileStruct = DF_STRUCT("vx_pixelmap", vx_pixelmap, kPixelmapMembers);
const vx_file_struct VxOldPixelmapFileStruct = DF_STRUCT("vx_old_pixelmap", vx_pixelmap, kOldPixelmapMembers);

vx_uint32 VxPixelmapLoadMany(const char *filename, vx_pixelmap **pixelmaps, vx_uint16 max)
{
    if (!ArgumentsGiven(filename, pixelmaps))
        return 0;
    vx_datafile *df = DfOpen(filename, 0, VXT_FIXED);
    if (df == nullptr)
        return 0;
    vx_uint32 n = 0;
    while (n < max) {
        int r = DfChunksInterpret(df, &kLoadTable);
        if (DfTopType() == DFST_PIXELMAP) {
            auto *pm = static_cast<vx_pixelmap *>(DfPop(DFST_PIXELMAP, nullptr));
            // A pixelmap whose PIXELS chunk is missing still gets pixels.
            if (pm->pixels != nullptr || FitPixels(pm, nullptr, 0))
                pixelmaps[n++] = pm;
            else
                VxPixelmapFree(pm);
        }
        if (r != 1)
            break;
    }
    // Pixelmaps the file left unfinished (a palette without its ADD_MAP)
    // are no one's: they go rather than stay under the anchor.
    while (DfTopType() == DFST_PIXELMAP)
        VxPixelmapFree(static_cast<vx_pixelmap *>(DfPop(DFST_PIXELMAP, nullptr)));
    DfClose(df);
    return n;
}

vx_pixelmap *VxPixelmapLoad(const char *filename)
{
    vx_pixelmap *pm = nullptr;
    return VxPixelmapLoadMany(filename, &pm, 1) == 1 ? pm : nullptr;
}

vx_uint32 VxPixelmapSaveMany(const char *filename, vx_pixelmap **pixelmaps, vx_uint16 n)
{
    if (!ArgumentsGiven(filename, pixelmaps))
        return 0;
    vx_datafile *df = DfOpen(filename, 1, VXT_FIXED);
    if (df == nullptr)
        return 0;
    DfFileInfoWrite(df, DF_FILE_TYPE_PIXELMAP);
    for (vx_uint16 i = 0; i < n; ++i) {
        WritePixelmap(df, pixelmaps[i]);
        DfEndWrite(df);
    }
    return DfCloseWrite(df, 1) ? n : 0;
}

vx_uint32 VxPixelmapSave(const char *filename, vx_pixelmap *pixelmap)
{
    return VxPixelmapSaveMany(filename, &pixelmap, 1) != 0 ? 1 : 0;
}

} // extern "C"
