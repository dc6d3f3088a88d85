#include "fw/datafile_fixture.h"

#include <cstdio>
#include <filesystem>

namespace quon::test {

namespace {

const vx_file_enum_member kSampleEnumMembers[] = {{0, "ZERO"}, {7, "SEVEN"}, {-2, "MINUS_TWO"}, {70000, "BIG"}};

const vx_file_struct_member kInnerMembers[] = {
    DF_MEMBER(DF_TYPE_UINT_16, Inner, a, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, Inner, label, nullptr),
};

} // namespace

const vx_file_enum kSampleEnum = DF_ENUM(kSampleEnumMembers);
const vx_file_struct kInnerStruct = DF_STRUCT("inner", Inner, kInnerMembers);

namespace {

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

DatafileTest::DatafileTest()
{
    std::filesystem::create_directories(root / "drive_c");
}

DatafileTest::~DatafileTest()
{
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
    return Bytes(name);
}

void DatafileTest::PutFile(const char *name, const std::string &bytes)
{
    root.Write(std::string("drive_c/") + name, bytes);
}

std::string DatafileTest::Bytes(const char *name) const
{
    return root.Read(std::string("drive_c/") + name).value_or("<missing>");
}

std::string Hex(const std::string &bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

} // namespace quon::test
