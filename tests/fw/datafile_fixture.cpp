/*
 * Writes the sample data file that the tests read and damage, and reads it back. One table of
 * members serves both ways: WriteSampleFile sends a filled Sample through the open file's
 * primitives, and the chunk handlers behind kSampleTable bring it back into the current
 * SampleReader. That reader is shared through a global pointer, so one must exist before the
 * interpreter runs with this table. DatafileTest keeps its files in drive_c under its root, which
 * the engine opens as c:\.
 */
#include "fw/datafile_fixture.h"

#include <cstdio>
#include <filesystem>

namespace quon::test {

namespace {

// 70000 fits only the 32-bit enum form and -2 needs a signed reading, so the sample uses SEVEN for
// its 8-bit and 16-bit members and MINUS_TWO for the 32-bit one.
const vx_file_enum_member kSampleEnumMembers[] = {{0, "ZERO"}, {7, "SEVEN"}, {-2, "MINUS_TWO"}, {70000, "BIG"}};

const vx_file_struct_member kInnerMembers[] = {
    DF_MEMBER(DF_TYPE_UINT_16, Inner, a, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, Inner, label, nullptr),
};

} // namespace

const vx_file_enum kSampleEnum = DF_ENUM(kSampleEnumMembers);
const vx_file_struct kInnerStruct = DF_STRUCT("inner", Inner, kInnerMembers);

namespace {

// Members are written and read in this order. Tests rely on it: they find the binary sample by the
// bytes of i8 and u8, and expect inner after e32 and colour after text.
const vx_file_struct_member kSampleMembers[] = {
    DF_MEMBER(DF_TYPE_INT_8, Sample, i8, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, Sample, u8, nullptr),
    DF_MEMBER(DF_TYPE_INT_16, Sample, i16, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, Sample, u16, nullptr),
    DF_MEMBER(DF_TYPE_INT_32, Sample, i32, nullptr),
    DF_MEMBER(DF_TYPE_UINT_32, Sample, u32, nullptr),
    DF_MEMBER(DF_TYPE_FIXED, Sample, fixed, nullptr),
    DF_MEMBER(DF_TYPE_ANGLE, Sample, angle, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT, Sample, f, nullptr),
    DF_MEMBER(DF_TYPE_DOUBLE, Sample, d, nullptr),
    DF_MEMBER(DF_TYPE_ENUM_8, Sample, e8, &kSampleEnum),
    DF_MEMBER(DF_TYPE_ENUM_16, Sample, e16, &kSampleEnum),
    DF_MEMBER(DF_TYPE_ENUM_32, Sample, e32, &kSampleEnum),
    DF_MEMBER(DF_TYPE_STRUCT, Sample, inner, &kInnerStruct),
    DF_MEMBER(DF_TYPE_ASCIZ, Sample, text, nullptr),
    DF_MEMBER(DF_TYPE_COLOUR, Sample, colour, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_FRACTION, Sample, ffrac, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_UFRACTION, Sample, fufrac, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_FRACTION, Sample, frac, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_UFRACTION, Sample, ufrac, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_VECTOR2, Sample, fv2, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_VECTOR3, Sample, fv3, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_VECTOR4, Sample, fv4, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_VECTOR2, Sample, v2, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_VECTOR3, Sample, v3, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_VECTOR4, Sample, v4, nullptr),
};

} // namespace

const vx_file_struct kSampleStruct = DF_STRUCT("sample", Sample, kSampleMembers);

// The strings are duplicated under parent, so the returned sample must not be used after parent is
// freed. Several numbers show a wrong type at once: 60000 does not fit a signed 16-bit value, nor
// 4000000000 a signed 32-bit one.
Sample FilledSample(void *parent)
{
    Sample s{};
    s.i8 = -100;
    s.u8 = 200;
    s.i16 = -30000;
    s.u16 = 60000;
    s.i32 = -2000000000;
    s.u32 = 4000000000u;
    s.fixed = 98304; // 1.5
    s.angle = 16384; // 90 degrees
    s.f = 0.25f;
    s.d = -1.0e10;
    s.e8 = 7;
    s.e16 = 7;
    s.e32 = -2;
    // 513 is 0x0201, two different bytes, so a wrong byte order would read as 258.
    s.inner.a = 513;
    s.inner.label = VxResStrDup(parent, "in ner");
    s.text = VxResStrDup(parent, "hello world");
    s.colour = 0xFF8000; // 255,128,0
    s.ffrac = -16384;    // -0.5
    s.fufrac = 49152;    // 0.75
    s.frac = -0.125f;
    s.ufrac = 0.5f;
    s.fv2[0] = 65536;
    s.fv2[1] = -32768;
    for (int i = 0; i < 3; ++i)
        s.fv3[i] = (i + 1) * 65536;
    // In 16.16 fixed point these are -0.25, -0.5, -0.75 and -1.
    for (int i = 0; i < 4; ++i)
        s.fv4[i] = -(i + 1) * 16384;
    s.v2[0] = 1.5f;
    s.v2[1] = -2.0f;
    for (int i = 0; i < 3; ++i)
        s.v3[i] = 0.5f * i;
    for (int i = 0; i < 4; ++i)
        s.v4[i] = 100.0f * i;
    return s;
}

// Writes FILE_INFO, the sample (as chunk 100), a count, two names and a block.
void WriteSampleFile(vx_datafile *df, const Sample &s)
{
    const vx_uint8 pixels[5] = {1, 2, 3, 4, 5};
    const char *names[2] = {"first", "second"};
    const vx_file_primitives *p = df->prims;
    DfFileInfoWrite(df, DF_FILE_TYPE_TREE);
    // A chunk's length comes before its data, so it is worked out first, from the same struct and
    // values that are then written.
    p->chunk_write(df, kSampleChunk, p->struct_size(df, &kSampleStruct, &s));
    p->struct_write(df, &kSampleStruct, &s);
    // The sum must name exactly what is written below, the count and both names, or a reader that
    // skips by length would land in the wrong place.
    p->chunk_write(df, DF_CHUNKID_MATERIAL_INDEX,
                   p->count_size(df) + p->name_size(df, names[0]) + p->name_size(df, names[1]));
    p->count_write(df, 2);
    p->name_write(df, names[0]);
    p->name_write(df, names[1]);
    p->chunk_write(df, DF_CHUNKID_PIXELS, p->block_size(df, pixels, 5, 5, 1, 1));
    p->block_write(df, pixels, 5, 5, 1, 1);
    DfEndWrite(df);
}

namespace {

SampleReader *g_reader;

int ReadSampleChunk(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32)
{
    df->prims->struct_read(df, &kSampleStruct, &g_reader->sample);
    return 0;
}

int ReadNamesChunk(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32 count)
{
    // The count is kept as read, while the loop stops at 4, so a broken count cannot make it run
    // on.
    g_reader->counts = count;
    for (vx_uint32 i = 0; i < count && i < 4; ++i) {
        char name[256];
        g_reader->names.emplace_back(df->prims->name_read(df, name));
    }
    return 0;
}

int ReadBlockChunk(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32)
{
    vx_uint32 n = 0;
    auto *b = static_cast<char *>(df->prims->block_read(df, nullptr, &n, 1, VX_RES_STRING));
    // The length is given explicitly because a block may hold zero bytes, which would end a plain
    // string copy early.
    if (b)
        g_reader->block.assign(b, n);
    return 0;
}

int ReadEndChunk(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    ++g_reader->ends;
    return 1;
}

} // namespace

SampleReader::SampleReader()
{
    // With two readers alive, the one made last gets the chunks. Destroying either clears the
    // pointer.
    g_reader = this;
}

SampleReader::~SampleReader()
{
    g_reader = nullptr;
}

namespace {

// The 1 marks a chunk whose data starts with a count. The count is read before the handler is
// called and arrives as its last argument, so ReadNamesChunk goes straight to the names.
const vx_chunks_table_entry kSampleEntries[] = {
    {kSampleChunk, 0, ReadSampleChunk},
    {DF_CHUNKID_MATERIAL_INDEX, 1, ReadNamesChunk},
    {DF_CHUNKID_PIXELS, 0, ReadBlockChunk},
    {DF_CHUNKID_END, 0, ReadEndChunk},
};
} // namespace

// The 4 must be kept equal to the number of entries above.
const vx_chunks_table kSampleTable{4, kSampleEntries};

DatafileTest::DatafileTest()
{
    // The directory has to be there before a test opens a file on c: for writing.
    std::filesystem::create_directories(root / "drive_c");
}

DatafileTest::~DatafileTest()
{
    // The write mode is global and outlives the test, so one that wrote text must not leave it set
    // for the next.
    VxWriteModeSet(VX_FS_MODE_BINARY);
}

std::string DatafileTest::WriteFile(const char *name, int mode, const std::function<void(vx_datafile *)> &body)
{
    VxWriteModeSet(mode);
    std::string path = std::string("c:\\") + name;
    vx_datafile *df = DfOpen(path.c_str(), 1, VXT_FIXED);
    EXPECT_NE(df, nullptr) << name;
    if (df == nullptr)
        return {};
    body(df);
    DfClose(df);
    // The bytes are read back only after DfClose, when the file is complete.
    return Bytes(name);
}

void DatafileTest::PutFile(const char *name, const std::string &bytes)
{
    root.Write(std::string("drive_c/") + name, bytes);
}

std::string DatafileTest::Bytes(const char *name) const
{
    // A missing file gives this marker, so that it cannot be mistaken for an empty one.
    return root.Read(std::string("drive_c/") + name).value_or("<missing>");
}

std::string Hex(const std::string &bytes)
{
    std::string out;
    char b[4];
    // The bytes are taken as unsigned: a negative char would be widened and 9C printed as
    // FFFFFF9C. Bytes 01 and AB give "01 AB", and the buffer holds a space, two digits and the
    // terminator.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

} // namespace quon::test
