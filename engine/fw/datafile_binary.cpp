// The binary form: chunks of big-endian values.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <vexa/datafile.h>
#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/scalar.h>

#include "fw/datafile_private.h"

namespace vx::df {
namespace {

// Reads and writes the binary form, in which a chunk is an 8-byte header of id and length followed
// by big-endian values, and fixed-point numbers are stored as floats. Records of fixed size are
// flattened and converted through one buffer, singly or in batches; those with strings, or too
// large, go member by member and give the same bytes. Both paths share EncodeMember and
// DecodeMember, which must stay mirror images. Readers that reject or shorten data still advance
// over the rest, as the next chunk header is found by file position alone. The two tables at the
// end bind these functions to the generic calls.
void Put32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t Get32(const unsigned char *p)
{
    // The bytes are widened before shifting, since a first byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Copies the bit pattern without converting the value: 1.0f gives 0x3F800000.
uint32_t FloatBits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

float BitsFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

template <typename T>
T Field(const void *record, uint32_t offset)
{
    T v;
    // A memcpy at a byte offset needs no alignment and no pointer cast to T. T has to match the
    // member's type in memory, not its form in the file.
    std::memcpy(&v, static_cast<const char *>(record) + offset, sizeof v);
    return v;
}

template <typename T>
void SetField(void *record, uint32_t offset, T v)
{
    std::memcpy(static_cast<char *>(record) + offset, &v, sizeof v);
}

bool WriteBytes(vx_datafile *df, const void *p, size_t n)
{
    // Zero bytes count as success without a call to the file layer.
    return n == 0 || VxFileWrite(p, 1, n, df->h) == n;
}

bool ReadBytes(vx_datafile *df, void *p, size_t n)
{
    return n == 0 || VxFileRead(p, 1, n, df->h) == n;
}

// A string up to its 0 byte or the end of the file; at most the longest
// name is kept, the rest is read over so the file keeps its place.
size_t ReadString(vx_datafile *df, char *out)
{
    size_t n = 0;
    bool cut = false;
    // c is an int so that the byte 0xFF can be told from EOF.
    for (int c; (c = VxFileGetChar(df->h)) != EOF && c != 0;) {
        // At most kNameMax characters are stored and one 0 follows, so out must have room for
        // kNameMax + 1.
        if (n < kNameMax)
            out[n++] = static_cast<char>(c);
        else
            cut = true;
    }
    out[n] = '\0';
    if (cut)
        WarnCut("String");
    return n;
}

// Puts one member at out in its file form, filling BinarySize(type) bytes. The type must already
// be resolved; structures and strings are dealt with by the callers.
void EncodeMember(vx_datafile *df, const vx_file_struct_member &m, int type, const void *record,
                  unsigned char *out)
{
    uint32_t off = m.offset;
    switch (type) {
    case DF_TYPE_INT_8:
    case DF_TYPE_UINT_8:
    case DF_TYPE_ENUM_8:
        out[0] = Field<uint8_t>(record, off);
        break;
    case DF_TYPE_INT_16:
    case DF_TYPE_UINT_16:
    case DF_TYPE_ANGLE:
    case DF_TYPE_ENUM_16: {
        uint16_t v = Field<uint16_t>(record, off);
        out[0] = static_cast<unsigned char>(v >> 8);
        out[1] = static_cast<unsigned char>(v);
        break;
    }
    case DF_TYPE_INT_32:
    case DF_TYPE_UINT_32:
    case DF_TYPE_ENUM_32:
    case DF_TYPE_FLOAT:
    case DF_TYPE_FLOAT_FRACTION:
    case DF_TYPE_FLOAT_UFRACTION:
        // Floats share the integer case, as their bits are moved as a 32-bit word and need no
        // conversion.
        Put32(out, Field<uint32_t>(record, off));
        break;
    case DF_TYPE_FLOAT_VECTOR2:
    case DF_TYPE_FLOAT_VECTOR3:
    case DF_TYPE_FLOAT_VECTOR4:
        for (unsigned i = 0; i < BinarySize(type) / 4; ++i)
            Put32(out + 4 * i, Field<uint32_t>(record, off + 4 * i));
        break;
    case DF_TYPE_FIXED:
        // Fixed point has 16 fraction bits, so 0x00018000 is 98304 / 65536 = 1.5 and goes out as
        // 3F C0 00 00.
        Put32(out, FloatBits(static_cast<float>(Field<int32_t>(record, off) / 65536.0)));
        break;
    case DF_TYPE_FIXED_VECTOR2:
    case DF_TYPE_FIXED_VECTOR3:
    case DF_TYPE_FIXED_VECTOR4:
        for (unsigned i = 0; i < BinarySize(type) / 4; ++i)
            Put32(out + 4 * i, FloatBits(static_cast<float>(Field<int32_t>(record, off + 4 * i) / 65536.0)));
        break;
    case DF_TYPE_FIXED_FRACTION:
        // A 16-bit value becomes a 4-byte float: 16384 / 32768 = 0.5.
        Put32(out, FloatBits(static_cast<float>(Field<int16_t>(record, off) / 32768.0)));
        break;
    case DF_TYPE_FIXED_UFRACTION:
        Put32(out, FloatBits(static_cast<float>(Field<uint16_t>(record, off) / 65536.0)));
        break;
    case DF_TYPE_DOUBLE: {
        uint64_t v = Field<uint64_t>(record, off);
        Put32(out, static_cast<uint32_t>(v >> 32));
        Put32(out + 4, static_cast<uint32_t>(v));
        break;
    }
    case DF_TYPE_COLOUR: {
        // The high byte of the word is not stored: 0xFF102030 is written as 10 20 30.
        uint32_t c = Field<uint32_t>(record, off);
        out[0] = static_cast<unsigned char>(c >> 16);
        out[1] = static_cast<unsigned char>(c >> 8);
        out[2] = static_cast<unsigned char>(c);
        break;
    }
    default:
        (void)df;
        break;
    }
}

// The inverse of EncodeMember: takes BinarySize(type) bytes from in and stores the member at off.
// Types it does not know leave the record untouched.
void DecodeMember(int type, const unsigned char *in, void *record, uint32_t off)
{
    switch (type) {
    case DF_TYPE_INT_8:
    case DF_TYPE_UINT_8:
    case DF_TYPE_ENUM_8:
        SetField<uint8_t>(record, off, in[0]);
        break;
    case DF_TYPE_INT_16:
    case DF_TYPE_UINT_16:
    case DF_TYPE_ANGLE:
    case DF_TYPE_ENUM_16:
        SetField<uint16_t>(record, off, static_cast<uint16_t>(in[0] << 8 | in[1]));
        break;
    case DF_TYPE_INT_32:
    case DF_TYPE_UINT_32:
    case DF_TYPE_ENUM_32:
    case DF_TYPE_FLOAT:
    case DF_TYPE_FLOAT_FRACTION:
    case DF_TYPE_FLOAT_UFRACTION:
        SetField<uint32_t>(record, off, Get32(in));
        break;
    case DF_TYPE_FLOAT_VECTOR2:
    case DF_TYPE_FLOAT_VECTOR3:
    case DF_TYPE_FLOAT_VECTOR4:
        for (unsigned i = 0; i < BinarySize(type) / 4; ++i)
            SetField<uint32_t>(record, off + 4 * i, Get32(in + 4 * i));
        break;
    case DF_TYPE_FIXED:
        // Multiplied as a double, which keeps the product exact until it is truncated: 1.5 gives
        // 98304 again.
        SetField<int32_t>(record, off, VxScalarTruncate32(double{BitsFloat(Get32(in))} * 65536.0));
        break;
    case DF_TYPE_FIXED_VECTOR2:
    case DF_TYPE_FIXED_VECTOR3:
    case DF_TYPE_FIXED_VECTOR4:
        for (unsigned i = 0; i < BinarySize(type) / 4; ++i)
            SetField<int32_t>(record, off + 4 * i, VxScalarTruncate32(double{BitsFloat(Get32(in + 4 * i))} * 65536.0));
        break;
    case DF_TYPE_FIXED_FRACTION:
        // FractionFrom clamps, so a stored 1.0 comes back as 32767, the largest value the member
        // can hold.
        SetField<int16_t>(record, off, FractionFrom(BitsFloat(Get32(in))));
        break;
    case DF_TYPE_FIXED_UFRACTION:
        SetField<uint16_t>(record, off, UFractionFrom(BitsFloat(Get32(in))));
        break;
    case DF_TYPE_DOUBLE:
        SetField<uint64_t>(record, off, uint64_t{Get32(in)} << 32 | Get32(in + 4));
        break;
    case DF_TYPE_COLOUR: {
        // The high byte of the word stays as it was.
        uint32_t c = Field<uint32_t>(record, off) & 0xFF000000u;
        SetField<uint32_t>(record, off, c | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2]);
        break;
    }
    default:
        break;
    }
}

int SkipBinary(vx_datafile *df, vx_uint32 length)
{
    VxFileAdvance(length, df->h);
    return 0;
}

int ChunkWriteBinary(vx_datafile *df, vx_uint32 id, vx_uint32 length)
{
    unsigned char header[8];
    Put32(header, id);
    Put32(header + 4, length);
    WriteBytes(df, header, 8);
    return 0;
}

// Returns the id, or -1 with a length of 0 when fewer than 8 bytes are left. As the id 0xFFFFFFFF
// also reads as -1, DfChunksInterpret checks for the end of the file as well. plength may be null.
int ChunkReadBinary(vx_datafile *df, vx_uint32 *plength)
{
    unsigned char header[8];
    if (plength)
        *plength = 0;
    if (!ReadBytes(df, header, 8))
        return -1;
    if (plength)
        *plength = Get32(header + 4);
    // Ids beyond the int's range come back as their 32-bit pattern.
    return static_cast<int>(Get32(header));
}

int CountWriteBinary(vx_datafile *df, vx_uint32 count)
{
    unsigned char b[4];
    Put32(b, count);
    WriteBytes(df, b, 4);
    return 0;
}

// A missing count is reported and given as 0, so a handler that loops over it does nothing.
vx_uint32 CountReadBinary(vx_datafile *df)
{
    unsigned char b[4];
    if (!ReadBytes(df, b, 4)) {
        VxFailure("no element count for chunk");
        return 0;
    }
    return Get32(b);
}

vx_uint32 CountSizeBinary(vx_datafile *)
{
    return 4;
}

// A record whose members all have a fixed size, laid out flat so that it
// goes to or from the file in one call rather than one call per member: a
// level's models are tens of thousands of such records.
struct FlatMember {
    // Points into the structure description, which must outlive the flat record.
    const vx_file_struct_member *member;
    // Already resolved for this file's scalar type, so it holds just for files with the same one.
    int type;
    // Added to the member's own offset to find it in memory. A member at offset 4 of a structure
    // nested at offset 16 has base 16.
    vx_uint32 base; // of the (nested) record that holds the member
    // Bytes in the file, not in memory.
    vx_uint32 size;
};

// The layout of one record as it lies in the file. bytes is the sum of the members' file sizes and
// stays within kBytes, so a buffer of that size holds any flattened record.
struct FlatRecord {
    static constexpr int kMembers = 32;
    static constexpr size_t kBytes = 256;
    FlatMember members[kMembers];
    int n = 0;
    size_t bytes = 0;
};

// Walks nested structures depth first, so members come out in file order. Returns false at a
// string, an unresolved type or a record over either limit; flat is then only partly filled and
// must not be used.
bool FlattenMembers(const vx_datafile *df, const vx_file_struct *str, vx_uint32 base, FlatRecord &flat)
{
    for (vx_uint32 i = 0; i < str->nmembers; ++i) {
        const vx_file_struct_member &m = str->members[i];
        const int type = ResolveType(df, m.type);
        if (type == DF_TYPE_STRUCT) {
            // Offsets in a nested description count from that structure's start, so its place in
            // the outer record is added to base.
            if (!FlattenMembers(df, static_cast<const vx_file_struct *>(m.extra), base + m.offset, flat))
                return false;
            continue;
        }
        if (type == DF_TYPE_ASCIZ || type < 0 || flat.n == FlatRecord::kMembers)
            return false;
        const auto size = static_cast<vx_uint32>(BinarySize(type));
        if (flat.bytes + size > FlatRecord::kBytes)
            return false;
        flat.members[flat.n++] = {&m, type, base, size};
        flat.bytes += size;
    }
    return true;
}

// False sends the record member by member, which also reports a scalar
// type the file cannot have once per member as before.
bool Flatten(const vx_datafile *df, const vx_file_struct *str, FlatRecord &flat)
{
    // The scalar type is tested before FlattenMembers runs, so ResolveType has no failure to
    // report here that the slower path would then report again.
    return (df->scalar_type == VXT_FIXED || df->scalar_type == VXT_FLOAT) && FlattenMembers(df, str, 0, flat);
}

// The members of one record from its bytes; false where the bytes end first.
bool DecodeRecord(const FlatRecord &flat, const unsigned char *in, size_t bytes, char *record)
{
    size_t at = 0;
    for (int i = 0; i < flat.n; ++i) {
        const FlatMember &f = flat.members[i];
        // With three 4-byte members and 10 bytes, the first two are decoded and the third is not,
        // since 8 + 4 is more than 10.
        if (at + f.size > bytes)
            return false;
        DecodeMember(f.type, in + at, record + f.base, f.member->offset);
        at += f.size;
    }
    return true;
}

// The slow path, one write per member, for records that Flatten turns down. Nested structures are
// written in place, with no header of their own.
int StructWriteMembers(vx_datafile *df, const vx_file_struct *str, const void *record)
{
    for (vx_uint32 i = 0; i < str->nmembers; ++i) {
        const vx_file_struct_member &m = str->members[i];
        int type = ResolveType(df, m.type);
        if (type == DF_TYPE_STRUCT) {
            StructWriteMembers(df, static_cast<const vx_file_struct *>(m.extra),
                               static_cast<const char *>(record) + m.offset);
        } else if (type == DF_TYPE_ASCIZ) {
            const char *s = Field<const char *>(record, m.offset);
            // The closing 0 is written with the text. A null string goes out as a lone 0 byte, so
            // it reads back as an empty string and not as null.
            WriteBytes(df, s ? s : "", (s ? std::strlen(s) : 0) + 1);
        } else if (type >= 0) {
            // 16 bytes hold the largest single member, a vector of four.
            unsigned char buf[16];
            EncodeMember(df, m, type, record, buf);
            WriteBytes(df, buf, BinarySize(type));
        }
    }
    return 0;
}

// Encodes the whole record into a buffer and writes it with one call; records that cannot be
// flattened go member by member.
int StructWriteBinary(vx_datafile *df, const vx_file_struct *str, const void *record)
{
    FlatRecord flat;
    if (!Flatten(df, str, flat))
        return StructWriteMembers(df, str, record);
    unsigned char buf[FlatRecord::kBytes];
    size_t at = 0;
    for (int i = 0; i < flat.n; ++i) {
        const FlatMember &f = flat.members[i];
        EncodeMember(df, *f.member, f.type, static_cast<const char *>(record) + f.base, buf + at);
        at += f.size;
    }
    WriteBytes(df, buf, at);
    return 0;
}

// 1 when the whole record was read; 0 after a failure, or silently when the
// file ends where a record would start.
int StructReadMembers(vx_datafile *df, const vx_file_struct *str, void *record, bool first)
{
    // first is true only until one member has been passed, and a nested structure in first place
    // inherits it.
    for (vx_uint32 i = 0; i < str->nmembers; ++i, first = false) {
        const vx_file_struct_member &m = str->members[i];
        int type = ResolveType(df, m.type);
        if (type == DF_TYPE_STRUCT) {
            if (!StructReadMembers(df, static_cast<const vx_file_struct *>(m.extra),
                                   static_cast<char *>(record) + m.offset, first))
                return 0;
        } else if (type == DF_TYPE_ASCIZ) {
            char text[kNameMax + 1];
            size_t n = ReadString(df, text);
            // The pointer in the record is overwritten without freeing what it held. It may become
            // null if there was no memory for the copy.
            SetField<char *>(record, m.offset, StringDup(df, text, n));
        } else if (type >= 0) {
            unsigned char buf[16];
            size_t want = BinarySize(type);
            size_t got = VxFileRead(buf, 1, want, df->h);
            if (got < want) {
                // An end of file before the first byte of a record is an ordinary end and stays
                // silent; an end anywhere later is reported.
                if (!(first && got == 0))
                    VxFailure("Unexpected EOF in strructure");
                return 0;
            }
            DecodeMember(type, buf, record, m.offset);
        }
    }
    return 1;
}

int StructReadBinary(vx_datafile *df, const vx_file_struct *str, void *record)
{
    FlatRecord flat;
    if (!Flatten(df, str, flat))
        return StructReadMembers(df, str, record, true);
    unsigned char buf[FlatRecord::kBytes];
    // A record without members reads nothing and counts as read, because DecodeRecord has no
    // member to fall short on.
    const size_t got = flat.bytes == 0 ? 0 : VxFileRead(buf, 1, flat.bytes, df->h);
    if (DecodeRecord(flat, buf, got, static_cast<char *>(record)))
        return 1;
    // The members before the end are kept, as when read one by one.
    if (got != 0)
        VxFailure("Unexpected EOF in strructure");
    return 0;
}

// The bytes that StructWriteBinary would produce. It must agree with the writer, since callers
// such as DfFileInfoWrite store it as the chunk length. With a null record each string counts as
// its closing 0 alone.
vx_uint32 StructSizeBinary(vx_datafile *df, const vx_file_struct *str, const void *record)
{
    vx_uint32 size = 0;
    for (vx_uint32 i = 0; i < str->nmembers; ++i) {
        const vx_file_struct_member &m = str->members[i];
        int type = ResolveType(df, m.type);
        if (type == DF_TYPE_STRUCT) {
            size += StructSizeBinary(df, static_cast<const vx_file_struct *>(m.extra),
                                     record ? static_cast<const char *>(record) + m.offset : nullptr);
        } else if (type == DF_TYPE_ASCIZ) {
            const char *s = record ? Field<const char *>(record, m.offset) : nullptr;
            size += static_cast<vx_uint32>((s ? std::strlen(s) : 0) + 1);
        } else if (type >= 0) {
            size += BinarySize(type);
        }
    }
    return size;
}

// Writes the total number of elements and the element size, then the packed rows. Four rows of 3
// elements of 2 bytes give the header values 12 and 2, followed by 24 bytes.
int BlockWriteBinary(vx_datafile *df, const void *base, vx_uint32 row_elements, vx_int32 stride,
                     vx_uint32 rows, vx_uint32 size)
{
    uint64_t bytes = BlockBytes(row_elements, rows, size);
    unsigned char header[8];
    Put32(header, static_cast<uint32_t>(uint64_t{row_elements} * rows));
    Put32(header + 4, size);
    WriteBytes(df, header, 8);
    // An empty block is its header alone, and base is not looked at.
    if (bytes == 0)
        return 0;
    bool held;
    const unsigned char *data = BlockGather(base, row_elements, stride, rows, size, &held);
    if (data == nullptr)
        return 0;
    WriteBytes(df, data, bytes);
    // Freed only if BlockGather made a copy; otherwise data is the caller's own memory.
    if (held)
        VxScratchFree(const_cast<unsigned char *>(data));
    return 0;
}

// Reads into base if given, with *pcount as its capacity in elements, else into a new resource of
// class res_class. On return *pcount is the number of elements stored. A missing header or a wrong
// element size returns base with a count of 0.
void *BlockReadBinary(vx_datafile *df, void *base, vx_uint32 *pcount, vx_uint32 size, vx_uint8 res_class)
{
    unsigned char header[8];
    // The capacity is taken before *pcount is cleared. Without base the incoming value is not
    // used.
    vx_uint32 capacity = base ? *pcount : 0;
    *pcount = 0;
    if (!ReadBytes(df, header, 8)) {
        VxFailure("no block");
        return base;
    }
    uint32_t n = Get32(header), s = Get32(header + 4);
    uint64_t bytes = uint64_t{n} * s;
    if (s != size) {
        VxFailure("block size mismatch");
        // Skips the data by the size given in the file, not the one expected, to reach the end of
        // this block.
        VxFileAdvance(bytes, df->h);
        return base;
    }
    uint64_t keep = n; // elements stored; the rest is read over
    // The limit applies only where memory would be allocated here; a caller's buffer is bounded by
    // its capacity instead.
    if (base == nullptr && bytes > kBlockLimit) {
        VxFailure("DfBlockReadBinary: block too long: %d", static_cast<int>(n));
        VxFileAdvance(bytes, df->h);
        return nullptr;
    }
    if (base != nullptr && n > capacity) {
        VxFailure("DfBlockReadBinary: block too long: %d", static_cast<int>(n));
        // With room for 100 elements and 120 in the file, 100 are kept and the other 20 are passed
        // over after the read.
        keep = capacity;
    }
    const uint64_t want = keep * size;
    GrowingBlock grown{ReadParent(df), res_class, want};
    uint64_t got = 0;
    while (got < want) {
        // Asking for got + 1 makes the block grow only once its room is full. After 65536 bytes
        // the next request is 65537, and the room doubles.
        if (base == nullptr && !BlockRoom(grown, got + 1)) {
            VxFailure("DfBlockReadBinary: block too long: %d", static_cast<int>(n));
            if (grown.data != nullptr) // no memory for the first part
                VxResFree(grown.data);
            // What has been read already is taken off, so the file ends up just behind the block.
            VxFileAdvance(bytes - got, df->h);
            return nullptr;
        }
        auto *out = base ? static_cast<unsigned char *>(base) : grown.data;
        // A caller's buffer is filled with one request; a growing block asks for what is free in
        // its present room. A short read therefore means that the file ended or failed.
        uint64_t ask = (base ? want : grown.room) - got;
        uint64_t read = VxFileRead(out + got, 1, ask, df->h);
        got += read;
        if (read < ask)
            break;
    }
    // A block cut short gives null and a count of 0 even when base was passed. That buffer may by
    // then hold part of the data, still in file order.
    if (got < want) {
        WarnBlockCut();
        if (grown.data != nullptr)
            VxResFree(grown.data);
        return nullptr;
    }
    if (keep < n)
        VxFileAdvance((n - keep) * size, df->h);
    // An empty block did not enter the loop and has no data yet, so it gets a resource of length
    // 0.
    if (base == nullptr)
        base = want ? grown.data : VxResAllocate(ReadParent(df), 0, res_class);
    // Swapped after all the data is in, because a partial read may end in the middle of an
    // element.
    BlockToHost(base, keep, size);
    *pcount = static_cast<vx_uint32>(keep);
    return base;
}

vx_uint32 BlockSizeBinary(vx_datafile *, const void *, vx_uint32 row_elements, vx_int32, vx_uint32 rows,
                          vx_uint32 size)
{
    // The 8 bytes are the block's own header of count and element size.
    return static_cast<vx_uint32>(BlockBytes(row_elements, rows, size) + 8);
}

int NameWriteBinary(vx_datafile *df, const char *name)
{
    WriteBytes(df, name ? name : "", (name ? std::strlen(name) : 0) + 1);
    return 0;
}

// name must have room for kNameMax + 1 characters, as ReadString checks only against that limit.
char *NameReadBinary(vx_datafile *df, char *name)
{
    ReadString(df, name);
    return name;
}

vx_uint32 NameSizeBinary(vx_datafile *, const char *name)
{
    return static_cast<vx_uint32>((name ? std::strlen(name) : 0) + 1);
}

// A flat record takes at most 256 bytes, so a batch holds at least 64 of them and the batch count
// cannot be 0.
constexpr size_t kBatchBytes = 16384;

} // namespace

// Reads records in batches. False means that the records cannot be flattened or are empty; nothing
// has then been read and *read is untouched, so DfStructReadArray can go on one by one. True means
// the job is done, with *read the number of whole records, which may be below n.
bool StructReadArrayBinary(vx_datafile *df, const vx_file_struct *str, void *base, vx_uint32 n, vx_uint32 *read)
{
    FlatRecord flat;
    if (!Flatten(df, str, flat) || flat.bytes == 0)
        return false;
    const size_t size = flat.bytes;
    // Records of 12 bytes go 1365 to a batch, using 16380 of the 16384 bytes.
    const auto per_batch = static_cast<vx_uint32>(kBatchBytes / size);
    unsigned char buf[kBatchBytes];
    auto *record = static_cast<char *>(base);
    vx_uint32 i = 0;
    while (i < n && !VxFileEof(df->h)) {
        const vx_uint32 want = std::min(per_batch, n - i);
        const size_t got = VxFileRead(buf, 1, want * size, df->h);
        // If 10 records of 12 bytes were asked for and 100 bytes came, 8 are whole and 4 bytes are
        // left over.
        const auto whole = static_cast<vx_uint32>(got / size);
        for (vx_uint32 j = 0; j < whole; ++j, record += str->mem_size)
            DecodeRecord(flat, buf + j * size, size, record);
        i += whole;
        if (whole < want) {
            // The members before the end are kept, as when read one by one.
            if (got % size != 0) {
                // record already points behind the last whole one, so the leftover bytes fill the
                // start of the next. That one is not counted in *read.
                DecodeRecord(flat, buf + whole * size, got % size, record);
                VxFailure("Unexpected EOF in strructure");
            }
            break;
        }
    }
    *read = i;
    return true;
}

// The counterpart of StructReadArrayBinary, with the same meaning of false: nothing has been
// written, and the caller writes the records singly.
bool StructWriteArrayBinary(vx_datafile *df, const vx_file_struct *str, const void *base, vx_uint32 n)
{
    FlatRecord flat;
    if (!Flatten(df, str, flat) || flat.bytes == 0)
        return false;
    const auto per_batch = static_cast<vx_uint32>(kBatchBytes / flat.bytes);
    unsigned char buf[kBatchBytes];
    const auto *record = static_cast<const char *>(base);
    for (vx_uint32 i = 0; i < n;) {
        const vx_uint32 batch = std::min(per_batch, n - i);
        size_t at = 0;
        // record moves by the size in memory while at moves by the size in the file; the two can
        // differ.
        for (vx_uint32 j = 0; j < batch; ++j, record += str->mem_size)
            for (int k = 0; k < flat.n; ++k) {
                const FlatMember &f = flat.members[k];
                EncodeMember(df, *f.member, f.type, record + f.base, buf + at);
                at += f.size;
            }
        WriteBytes(df, buf, at);
        i += batch;
    }
    return true;
}

// Reads up to count names without going past the chunk's length, and returns the number of
// complete ones. The name given to take lies in a buffer that the next name overwrites, so take
// must copy what it wants to keep.
vx_uint32 NameListReadBinary(vx_datafile *df, vx_uint32 count, vx_uint32 length, NameTaker take, void *arg)
{
    // A length of 10 leaves 6 bytes, enough for the names ab and cd with their closing 0s. A
    // length of 4 or less leaves none instead of wrapping round.
    uint64_t left = length > 4 ? length - 4 : 0; // after the count
    char name[kNameMax + 1];
    vx_uint32 i = 0;
    for (bool cut = false; i < count && left > 0; ++i) {
        size_t n = 0;
        int c = EOF;
        while (left > 0 && (c = VxFileGetChar(df->h)) != EOF) {
            // Every byte read counts, including the closing 0 and characters cut from an overlong
            // name.
            --left;
            if (c == 0)
                break;
            if (n < kNameMax)
                name[n++] = static_cast<char>(c);
            else
                cut = true;
        }
        // Here c is either EOF or the chunk's last character. The unfinished name is not handed to
        // take or counted.
        if (c != 0)
            break; // the chunk or the file ends inside the name
        name[n] = '\0';
        if (cut)
            WarnCut("String");
        cut = false;
        take(arg, i, name);
    }
    // Bytes behind the last counted name are passed over, so that the next read starts at the
    // following chunk.
    if (left > 0 && !VxFileEof(df->h))
        VxFileAdvance(left, df->h);
    return i;
}

// Sizes can be asked for in either direction, while the write slots hold Invalid. DfNameListRead
// and DfStructReadArray compare prims with the addresses of the read tables, so files must point
// to these objects and not to copies.
const vx_file_primitives kReadBinary{
    .identifier = "Read Binary",
    .skip = SkipBinary,
    .chunk_write = Invalid<0, vx_uint32, vx_uint32>,
    .chunk_read = ChunkReadBinary,
    .count_write = Invalid<0, vx_uint32>,
    .count_read = CountReadBinary,
    .count_size = CountSizeBinary,
    .struct_write = Invalid<0, const vx_file_struct *, const void *>,
    .struct_read = StructReadBinary,
    .struct_size = StructSizeBinary,
    .block_write = Invalid<0, const void *, vx_uint32, vx_int32, vx_uint32, vx_uint32>,
    .block_read = BlockReadBinary,
    .block_size = BlockSizeBinary,
    .name_write = Invalid<0, const char *>,
    .name_read = NameReadBinary,
    .name_size = NameSizeBinary,
};

// DfStructWriteArray recognises this table by its address. A copy of it would still write correct
// records, but one at a time instead of in batches.
const vx_file_primitives kWriteBinary{
    .identifier = "Write Binary",
    .skip = SkipBinary,
    .chunk_write = ChunkWriteBinary,
    .chunk_read = Invalid<-1, vx_uint32 *>,
    .count_write = CountWriteBinary,
    .count_read = Invalid<0u>,
    .count_size = CountSizeBinary,
    .struct_write = StructWriteBinary,
    .struct_read = Invalid<0, const vx_file_struct *, void *>,
    .struct_size = StructSizeBinary,
    .block_write = BlockWriteBinary,
    .block_read = Invalid<static_cast<void *>(nullptr), void *, vx_uint32 *, vx_uint32, vx_uint8>,
    .block_size = BlockSizeBinary,
    .name_write = NameWriteBinary,
    .name_read = Invalid<static_cast<char *>(nullptr), char *>,
    .name_size = NameSizeBinary,
};

} // namespace vx::df
