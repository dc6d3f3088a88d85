// Data files: opening and closing, the DatafileStack, the chunk interpreter
// and what both forms share.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include <vexa/datafile.h>
#include <vexa/bswap.h>
#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/scalar.h>
#include <vexa/std.h>

#include "fw/datafile_private.h"
#include "fw/fw_private.h"

namespace vx::df {

// Opens and closes data files and drives the reading of their chunks, whether text or binary.
// DfOpen picks a table of primitives by form and direction, and the later steps call through that
// table without knowing the form. A single global stack of typed entries is shared by all open
// files: DfOpen pushes the file's own entry, and closing cuts the stack back to below it.
// DfChunksInterpret reads chunk headers and hands each known chunk to its handler. The remaining
// helpers convert types, angles and fractions, and move blocks between host order and the file's
// big-endian order.
struct StackEntry {
    vx_int32 type;
    void *value;
    vx_uint32 count;
};

// Entries below g_depth are live; what lies at or above it is left over and is overwritten by the
// next push.
StackEntry g_stack[DF_STACK_SIZE];
vx_uint32 g_depth;

namespace {


// The position in this array is the chunk id: END is 0, IMAGE_PLANE 1, INDEX_FOG_REF 59. A name
// put in the middle would shift the ids of all that follow.
constexpr const char *kChunkNames[] = {
    "END", "IMAGE_PLANE", "RLE_IMAGE_PLANE", "PIXELMAP", "MATERIAL_OLD", "ADD_MATERIAL", "OLD_ACTOR",
    "OLD_ADD_SIBLING", "OLD_ADD_CHILD", "OLD_MATERIAL_INDEX", "OLD_VERTICES", "OLD_VERTICES_UV", "OLD_FACES",
    "OLD_MODEL", "ADD_MODEL", "ANIM", "ANIM_TRANSFORM", "ANIM_RATE", "FILE_INFO", "OLD_LIGHT", "OLD_CAMERA",
    "PIVOT", "MATERIAL_INDEX", "VERTICES", "VERTEX_UV", "OLD_FACES_1", "FACE_MATERIAL", "OLD_MODEL_1",
    "COLOUR_MAP_REF", "OPACITY_MAP_REF", "INDEX_BLEND_REF", "INDEX_SHADE_REF", "SCREENDOOR_REF", "PIXELS",
    "ADD_MAP", "ACTOR", "ACTOR_MODEL", "ACTOR_TRANSFORM", "ACTOR_MATERIAL", "ACTOR_LIGHT", "ACTOR_CAMERA",
    "ACTOR_BOUNDS", "ACTOR_ADD_CHILD", "TRANSFORM_MATRIX34", "TRANSFORM_MATRIX34_LP", "TRANSFORM_QUAT",
    "TRANSFORM_EULER", "TRANSFORM_LOOK_UP", "TRANSFORM_TRANSLATION", "TRANSFORM_IDENTITY", "BOUNDS", "LIGHT",
    "CAMERA", "FACES", "MODEL", "ACTOR_CLIP_PLANE", "PLANE", "SATURN_FACES", "SATURN_MODEL", "INDEX_FOG_REF",
};
// Catches a name dropped or added, but not two names that have changed places.
static_assert(std::size(kChunkNames) == 60);

constexpr vx_file_enum_member kFileTypeNames[] = {
    {DF_FILE_TYPE_NONE, "FILE_TYPE_NONE"},
    {DF_FILE_TYPE_ACTORS, "FILE_TYPE_ACTORS"},
    {DF_FILE_TYPE_PIXELMAP, "FILE_TYPE_PIXELMAP"},
    {DF_FILE_TYPE_LIGHT, "FILE_TYPE_LIGHT"},
    {DF_FILE_TYPE_CAMERA, "FILE_TYPE_CAMERA"},
    {DF_FILE_TYPE_MATERIAL_OLD, "FILE_TYPE_MATERIAL_OLD"},
    {DF_FILE_TYPE_MODEL, "FILE_TYPE_MODEL"},
    {DF_FILE_TYPE_ANIMATION, "FILE_TYPE_ANIMATION"},
    {DF_FILE_TYPE_TREE, "FILE_TYPE_TREE"},
    {DF_FILE_TYPE_MATERIAL, "FILE_TYPE_MATERIAL"},
};
constexpr vx_file_enum kFileTypeEnum = DF_ENUM(kFileTypeNames);

// The order of members here is their order in the file, type first and then version.
constexpr vx_file_struct_member kFileInfoMembers[] = {
    DF_MEMBER(DF_TYPE_ENUM_32, vx_file_info, type, &kFileTypeEnum),
    DF_MEMBER(DF_TYPE_UINT_32, vx_file_info, version, nullptr),
};

// Eight characters without a closing 0, so it has to be compared by length and not as a C string.
constexpr vx_uint8 kTextMagic[8] = {'*', 'F', 'I', 'L', 'E', '_', 'I', 'N'};
// The header of a file-info chunk as ChunkWriteBinary lays it out: id 0x12, which is 18 and
// FILE_INFO in kChunkNames, then length 8 for two 4-byte members.
constexpr vx_uint8 kBinaryMagic[8] = {0, 0, 0, 0x12, 0, 0, 0, 8};

// DfOpen passes this to VxFileOpenRead to tell the form from the first bytes. Fewer than 8 bytes
// give the unknown mode, and the length is tested before memcmp so that it does not read past
// them.
int Identify(vx_uint8 *magics, vx_uint32 n)
{
    if (n >= 8 && std::memcmp(magics, kTextMagic, 8) == 0)
        return VX_FS_MODE_TEXT;
    if (n >= 8 && std::memcmp(magics, kBinaryMagic, 8) == 0)
        return VX_FS_MODE_BINARY;
    return VX_FS_MODE_UNKNOWN;
}

bool TypeValid(vx_int32 type)
{
    return type > DFST_NONE && type < DFST_MAX;
}

} // namespace

void InvalidCall()
{
    VxFatal(kModule, __LINE__, "Invald file primitive call");
}

// Every operation slot holds a function of the right signature, so a call through this table does
// not meet a null pointer. DfCloseWrite installs it when a file is closed.
const vx_file_primitives kNullPrimitives{
    .identifier = "NULL",
    .skip = Invalid<0, vx_uint32>,
    .chunk_write = Invalid<0, vx_uint32, vx_uint32>,
    .chunk_read = Invalid<-1, vx_uint32 *>,
    .count_write = Invalid<0, vx_uint32>,
    .count_read = Invalid<0u>,
    .count_size = Invalid<0u>,
    .struct_write = Invalid<0, const vx_file_struct *, const void *>,
    .struct_read = Invalid<0, const vx_file_struct *, void *>,
    .struct_size = Invalid<0u, const vx_file_struct *, const void *>,
    .block_write = Invalid<0, const void *, vx_uint32, vx_int32, vx_uint32, vx_uint32>,
    .block_read = Invalid<static_cast<void *>(nullptr), void *, vx_uint32 *, vx_uint32, vx_uint8>,
    .block_size = Invalid<0u, const void *, vx_uint32, vx_int32, vx_uint32, vx_uint32>,
    .name_write = Invalid<0, const char *>,
    .name_read = Invalid<static_cast<char *>(nullptr), char *>,
    .name_size = Invalid<0u, const char *>,
};

// Turns the scalar-dependent types into the fixed or float type that the file's scalar_type asks
// for. Returns -1 after a failure report when scalar_type is neither; callers test for a negative
// type and pass over the member.
int ResolveType(const vx_datafile *df, int type)
{
    // Types that do not depend on the scalar return before scalar_type is looked at, so integers,
    // strings and structures work with any setting.
    if (type != DF_TYPE_SCALAR && type != DF_TYPE_FRACTION && type != DF_TYPE_UFRACTION &&
        (type < DF_TYPE_VECTOR2 || type > DF_TYPE_VECTOR4))
        return type;
    bool fixed = df->scalar_type == VXT_FIXED;
    if (!fixed && df->scalar_type != VXT_FLOAT) {
        VxFailure("Incorrect scalar type");
        return -1;
    }
    switch (type) {
    case DF_TYPE_SCALAR:
        return fixed ? DF_TYPE_FIXED : DF_TYPE_FLOAT;
    case DF_TYPE_FRACTION:
        return fixed ? DF_TYPE_FIXED_FRACTION : DF_TYPE_FLOAT_FRACTION;
    case DF_TYPE_UFRACTION:
        return fixed ? DF_TYPE_FIXED_UFRACTION : DF_TYPE_FLOAT_UFRACTION;
    default:
        // Relies on the 2, 3 and 4 element vectors being numbered in a row in all three families.
        // DF_TYPE_VECTOR3 in a float file gives DF_TYPE_FLOAT_VECTOR2 + 1.
        return type - DF_TYPE_VECTOR2 + (fixed ? DF_TYPE_FIXED_VECTOR2 : DF_TYPE_FLOAT_VECTOR2);
    }
}

// Bytes a resolved type takes in the binary file, which can differ from its size in memory. A
// colour is a 32-bit word in memory but 3 bytes here, and a fixed fraction is 16 bits in memory
// but is stored as a 4-byte float. Structures and strings have no fixed size and give 0.
unsigned BinarySize(int type)
{
    switch (type) {
    case DF_TYPE_INT_8:
    case DF_TYPE_UINT_8:
    case DF_TYPE_ENUM_8:
        return 1;
    case DF_TYPE_INT_16:
    case DF_TYPE_UINT_16:
    case DF_TYPE_ANGLE:
    case DF_TYPE_ENUM_16:
        return 2;
    case DF_TYPE_COLOUR:
        return 3;
    case DF_TYPE_INT_32:
    case DF_TYPE_UINT_32:
    case DF_TYPE_ENUM_32:
    case DF_TYPE_FIXED:
    case DF_TYPE_FLOAT:
    case DF_TYPE_FIXED_FRACTION:
    case DF_TYPE_FIXED_UFRACTION:
    case DF_TYPE_FLOAT_FRACTION:
    case DF_TYPE_FLOAT_UFRACTION:
        return 4;
    case DF_TYPE_DOUBLE:
    case DF_TYPE_FIXED_VECTOR2:
    case DF_TYPE_FLOAT_VECTOR2:
        return 8;
    case DF_TYPE_FIXED_VECTOR3:
    case DF_TYPE_FLOAT_VECTOR3:
        return 12;
    case DF_TYPE_FIXED_VECTOR4:
    case DF_TYPE_FLOAT_VECTOR4:
        return 16;
    default:
        return 0;
    }
}

// What is read hangs under the file's own resource if one is set, else under the framework's.
void *ReadParent(const vx_datafile *df)
{
    return df->res ? df->res : ::fw.res;
}

void WarnCut(const char *what)
{
    VxWarning("%s longer than %d characters cut", what, static_cast<int>(kNameMax));
}

// Copies length characters of text, which needs no closing 0, into a resource string. Longer text
// is cut to kNameMax with a warning. Null means no memory, and the reader then stores that null as
// the string.
char *StringDup(const vx_datafile *df, const char *text, size_t length)
{
    char copy[kNameMax + 1];
    if (length > kNameMax) {
        WarnCut("String");
        length = kNameMax;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    char *text_copy = VxResStrDup(ReadParent(df), copy);
    if (text_copy == nullptr)
        VxWarning("String \"%s\": no memory for it; read as none", copy);
    return text_copy;
}

// A full turn is 65536 units, so 90 degrees give 5898240 / 360 = 16384 and 1 degree gives 182
// (182.04 truncated).
uint16_t AngleFromDegrees(double degrees)
{
    return VxAngleFromUnits(std::trunc(std::trunc(degrees * 65536.0) / 360.0));
}

// Scales by 32768 and clamps, because 1.0 would give 32768, one more than an int16_t holds; it
// becomes 32767. 0.5 gives 16384 and -1.0 gives -32768.
int16_t FractionFrom(double v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(VxScalarTruncate32(v * 32768.0), INT16_MIN, INT16_MAX));
}

// The same for unsigned fractions with scale 65536: 0.5 gives 32768, 1.0 is clamped to 65535 and
// negative values to 0.
uint16_t UFractionFrom(double v)
{
    return static_cast<uint16_t>(std::clamp<int32_t>(VxScalarTruncate32(v * 65536.0), 0, UINT16_MAX));
}

// The first factor is widened before multiplying. 65536 elements by 65536 rows of one byte would
// otherwise wrap to 0 in 32 bits.
uint64_t BlockBytes(uint32_t row_elements, uint32_t rows, uint32_t size)
{
    return uint64_t{row_elements} * rows * size;
}

// Gives the rows packed together in big-endian order. Where base already has that layout it is
// returned as it is; otherwise the result is a scratch copy and scratch_held tells the caller to
// free it. Null means that no scratch memory was to be had.
const unsigned char *BlockGather(const void *base, uint32_t row_elements, int32_t stride, uint32_t rows,
                                 uint32_t size, bool *scratch_held)
{
    *scratch_held = false;
    uint64_t row_bytes = uint64_t{row_elements} * size;
    // With one row at most the stride does not matter. A negative stride converts to a huge
    // unsigned value and so cannot equal row_bytes; such rows are gathered one by one.
    bool one_run = rows <= 1 || row_bytes == static_cast<uint64_t>(stride);
    // Single bytes in one run are already in file order.
    if (one_run && (size == 1 || std::endian::native == std::endian::big))
        return static_cast<const unsigned char *>(base);
    uint64_t total = row_bytes * rows;
    // Asks for at least one byte, so that an empty block is not taken for a failed allocation.
    auto *out = static_cast<unsigned char *>(VxScratchAllocate(total ? total : 1));
    if (out == nullptr)
        return nullptr;
    *scratch_held = true;
    auto *src = static_cast<const unsigned char *>(base);
    // The row number is made signed before it meets the stride, which lets a negative stride walk
    // backwards from base.
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(out + r * row_bytes, src + static_cast<ptrdiff_t>(r) * stride, row_bytes);
    // Swapping is its own inverse, so the routine that brings file data to host order also takes
    // this copy to file order.
    if (std::endian::native == std::endian::little && size > 1 && total > 0)
        BlockToHost(out, total / size, size);
    return out;
}

// Swaps each element in place on a little-endian host and does nothing on a big-endian one. Sizes
// 2 and 4 have loops of their own; other sizes go to VxSwapBlock, whose asserts against zero count
// and size are met by the early return.
void BlockToHost(void *block, uint64_t count, uint32_t size)
{
    if (std::endian::native == std::endian::big || size <= 1 || count == 0)
        return;
    auto *b = static_cast<unsigned char *>(block);
    switch (size) {
    case 2:
        for (uint64_t i = 0; i < count; ++i)
            std::swap(b[2 * i], b[2 * i + 1]);
        break;
    case 4:
        // Words go through memcpy because the block need not be aligned for 32-bit access.
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t w;
            std::memcpy(&w, b + 4 * i, 4);
            w = __builtin_bswap32(w);
            std::memcpy(b + 4 * i, &w, 4);
        }
        break;
    default:
        VxSwapBlock(block, count, size);
        break;
    }
}

// Makes sure that block holds at least n bytes; n must not be above block.total, which caps the
// room. Room starts at 64 KB and doubles, so a block of 200000 bytes goes through 65536, 131072
// and 200000. Memory thus grows with the data that really arrives, not with the length a header
// claims.
bool BlockRoom(GrowingBlock &block, uint64_t n)
{
    if (n <= block.room && block.data != nullptr)
        return true;
    constexpr uint64_t kFirstRoom = 64 << 10;
    uint64_t room = std::max({n, kFirstRoom, block.room * 2});
    room = std::min(room, block.total);
    void *bigger = VxResAllocate(block.parent, room, block.res_class);
    // On failure the old block stays in place and remains the caller's to free.
    if (bigger == nullptr)
        return false;
    if (block.data != nullptr) {
        std::memcpy(bigger, block.data, block.room);
        VxResFree(block.data);
    }
    block.data = static_cast<unsigned char *>(bigger);
    block.room = room;
    return true;
}

void WarnBlockCut()
{
    VxWarning("Unexpected EOF in block");
}

} // namespace vx::df

namespace vx::fw {

// Forgets all entries at once; the files and values they point to are neither closed nor freed.
void DatafileStackReset()
{
    vx::df::g_depth = 0;
}

} // namespace vx::fw

using namespace vx::df;

extern "C" {

const vx_file_struct DfFileInfoStruct = DF_STRUCT("file_info", vx_file_info, kFileInfoMembers);

const char *DfChunkName(vx_uint32 id)
{
    return id < std::size(kChunkNames) ? kChunkNames[id] : nullptr;
}

// For writing, the form comes from the framework's open_mode; for reading, from the file's first 8
// bytes. Returns null, with nothing left open, when the stack is full, the form is unknown, the
// file does not open or memory runs out.
vx_datafile *DfOpen(const char *name, vx_bool write, vx_token scalar_type)
{
    // Tested before anything is opened, so that the DfPush at the end finds room.
    if (g_depth >= DF_STACK_SIZE) {
        VxFailure("DatafileStack Overflow");
        return nullptr;
    }
    vx_file *h = nullptr;
    const vx_file_primitives *prims = nullptr;
    if (write) {
        if (::fw.open_mode == VX_FS_MODE_BINARY)
            prims = &kWriteBinary;
        else if (::fw.open_mode == VX_FS_MODE_TEXT)
            prims = &kWriteText;
        else
            return nullptr;
        h = VxFileOpenWrite(name, ::fw.open_mode);
    } else {
        int mode = VX_FS_MODE_BINARY;
        h = VxFileOpenRead(name, 8, Identify, &mode);
        if (h != nullptr && mode == VX_FS_MODE_BINARY)
            prims = &kReadBinary;
        else if (h != nullptr && mode == VX_FS_MODE_TEXT)
            prims = &kReadText;
        else if (h != nullptr) {
            VxFileClose(h);
            return nullptr;
        }
    }
    if (h == nullptr)
        return nullptr;
    auto *state = static_cast<Datafile *>(VxResAllocate(::fw.res, sizeof(Datafile), VX_RES_DATAFILE));
    if (state == nullptr) {
        VxFileClose(h);
        return nullptr;
    }
    vx_datafile *df = &state->df;
    df->h = h;
    df->prims = prims;
    df->scalar_type = scalar_type;
    df->res = nullptr;
    state->line_pending = false;
    DfPush(DFST_DATAFILE, df, 1);
    return df;
}

void DfClose(vx_datafile *df)
{
    DfCloseWrite(df, 1);
}

// Cuts the stack, closes the handle, then frees the file. The result is what VxFileCloseWrite
// reports for the handle, or 0 when there is no file or no handle.
vx_bool DfCloseWrite(vx_datafile *df, vx_bool keep)
{
    VX_ASSERT_TEXT(kModule, "df != NULL", df != nullptr);
    if (df == nullptr)
        return 0;
    VX_ASSERT_TEXT(kModule, "df->h", df->h != nullptr);
    // Only this file's own entry and what lies above it go: entries of files
    // opened before it stay, even when this one's entry cannot be found.
    vx_uint32 i = g_depth;
    // Searches from the top down and stops with i one past the file's entry, or at 0 if there is
    // none. With depth 5 and the entry at index 2, i stops at 3 and the depth becomes 2.
    while (i > 0 && !(g_stack[i - 1].type == DFST_DATAFILE && g_stack[i - 1].value == df))
        --i;
    VX_ASSERT_TEXT(kModule, "DfPop(DFST_DATAFILE, NULL) == df", i > 0);
    if (i > 0)
        g_depth = i - 1;
    vx_bool written = 0;
    if (df->h)
        written = VxFileCloseWrite(df->h, keep);
    df->h = nullptr;
    df->prims = &kNullPrimitives;
    // DfOpen allocated a whole Datafile, of which df is a member, so this depends on df being at
    // its very start.
    VxResFree(df);
    return written;
}

// A bad type, null value or zero count is dropped even if the asserts let the call go on. Null has
// to be kept out because DfPop takes a null from DfTop as failure.
void DfPush(vx_int32 type, void *value, vx_uint32 count)
{
    VX_ASSERT_TEXT(kModule, "type > DFST_NONE && type < DFST_MAX", TypeValid(type));
    VX_ASSERT_TEXT(kModule, "value != NULL", value != nullptr);
    VX_ASSERT_TEXT(kModule, "count >= 1", count >= 1);
    if (!TypeValid(type) || value == nullptr || count < 1)
        return;
    if (g_depth >= DF_STACK_SIZE) {
        VxFailure("DatafileStack Overflow");
        return;
    }
    g_stack[g_depth++] = {type, value, count};
}

void *DfTop(vx_int32 type, vx_uint32 *pcount)
{
    // Cleared first, so that each failing return leaves a count of 0.
    if (pcount)
        *pcount = 0;
    VX_ASSERT_TEXT(kModule, "type > DFST_NONE && type < DFST_MAX", TypeValid(type));
    if (g_depth == 0) {
        VxFailure("DatafileStack Underflow");
        return nullptr;
    }
    const StackEntry &top = g_stack[g_depth - 1];
    if (top.type != type) {
        VxFailure("DatafileStack type mismatch, wanted %d, got %d", type, top.type);
        return nullptr;
    }
    if (pcount)
        *pcount = top.count;
    return top.value;
}

// The depth changes only when DfTop succeeded; on underflow or a type mismatch the stack stays as
// it was.
void *DfPop(vx_int32 type, vx_uint32 *pcount)
{
    void *value = DfTop(type, pcount);
    if (value != nullptr)
        --g_depth;
    return value;
}

// Unlike DfTop, this reports no failure on an empty stack, so it can be used to look before
// popping.
vx_int32 DfTopType(void)
{
    return g_depth ? g_stack[g_depth - 1].type : DFST_NONE;
}

vx_uint32 DfStackDepth(void)
{
    return g_depth;
}

// Hands each name to take together with its index and returns how many were complete. A list
// shorter than count is reported here, for both forms.
vx_uint32 DfNameListRead(vx_datafile *df, vx_uint32 count, vx_uint32 length,
                         void (*take)(void *arg, vx_uint32 i, const char *name), void *arg)
{
    vx_uint32 n = df->prims == &kReadText ? NameListReadText(df, count, length, take, arg)
                                          : NameListReadBinary(df, count, length, take, arg);
    if (n < count)
        VxFailure("no name: %u of the %u counted are there", n, count);
    return n;
}

// Runs until the file ends, which gives 0, or until a handler returns something other than 0,
// which is passed on at once.
int DfChunksInterpret(vx_datafile *df, const vx_chunks_table *table)
{
    for (;;) {
        vx_uint32 length = 0;
        int id = df->prims->chunk_read(df, &length);
        // -1 is also the id 0xFFFFFFFF, skipped as any other unknown id.
        if (id == -1 && VxFileEof(df->h))
            return 0;
        const vx_chunks_table_entry *entry = nullptr;
        // The first entry with a matching id wins, so a second one for the same id would not be
        // reached.
        for (vx_uint32 i = 0; i < table->nentries && entry == nullptr; ++i)
            if (table->entries[i].id == static_cast<vx_uint32>(id))
                entry = &table->entries[i];
        if (entry == nullptr) {
            df->prims->skip(df, length);
            continue;
        }
        // For entries with has_count the count is consumed here, before the handler runs, so the
        // handler must not read it again.
        vx_uint32 count = entry->has_count ? df->prims->count_read(df) : 0;
        if (int r = entry->handler(df, static_cast<vx_uint32>(id), length, count); r != 0)
            return r;
    }
}

vx_uint32 DfStructWriteArray(vx_datafile *df, const vx_file_struct *str, const void *base, vx_uint32 n)
{
    if (df->prims == &vx::df::kWriteBinary && vx::df::StructWriteArrayBinary(df, str, base, n))
        return n;
    auto *record = static_cast<const char *>(base);
    for (vx_uint32 i = 0; i < n; ++i, record += str->mem_size)
        df->prims->struct_write(df, str, record);
    return n;
}

// Returns the number of whole records read. The batched reader sets i only when it takes the job;
// when it declines, i is still 0 and the loop below starts at the first record.
vx_uint32 DfStructReadArray(vx_datafile *df, const vx_file_struct *str, void *base, vx_uint32 n)
{
    vx_uint32 i = 0;
    if (df->prims == &vx::df::kReadBinary && vx::df::StructReadArrayBinary(df, str, base, n, &i))
        return i;
    auto *record = static_cast<char *>(base);
    // The end is tested before each record, so a file that stops between two records ends the loop
    // without a failed read.
    for (; i < n && !AtEnd(df); ++i, record += str->mem_size)
        if (!df->prims->struct_read(df, str, record))
            break;
    return i;
}

int DfFileInfoWrite(vx_datafile *df, vx_uint32 type)
{
    vx_file_info info{type, 2};
    // The chunk's length precedes its data, so the size is worked out before the record is
    // written: 8 in the binary form.
    df->prims->chunk_write(df, DF_CHUNKID_FILE_INFO, df->prims->struct_size(df, &DfFileInfoStruct, &info));
    df->prims->struct_write(df, &DfFileInfoStruct, &info);
    return 0;
}

int DfEndWrite(vx_datafile *df)
{
    df->prims->chunk_write(df, DF_CHUNKID_END, 0);
    return 0;
}

} // extern "C"
