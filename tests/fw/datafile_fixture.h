// Data-file tests: a fresh data root, files written and read back as bytes,
// and a sample template with a member of every concrete type.
#ifndef QUON_TESTS_FW_DATAFILE_FIXTURE_H
#define QUON_TESTS_FW_DATAFILE_FIXTURE_H

#include <functional>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::test {

struct Inner {
    vx_uint16 a;
    char *label;
};

struct Sample {
    vx_int8 i8;
    vx_uint8 u8;
    vx_int16 i16;
    vx_uint16 u16;
    vx_int32 i32;
    vx_uint32 u32;
    vx_int32 fixed;
    vx_uint16 angle;
    float f;
    double d;
    vx_uint8 e8;
    vx_uint16 e16;
    vx_int32 e32;
    Inner inner;
    char *text;
    vx_uint32 colour;
    vx_int16 ffrac;
    vx_uint16 fufrac;
    float frac;
    float ufrac;
    vx_int32 fv2[2];
    vx_int32 fv3[3];
    vx_int32 fv4[4];
    float v2[2];
    float v3[3];
    float v4[4];
};

extern const vx_file_enum kSampleEnum;
extern const vx_file_struct kInnerStruct;
extern const vx_file_struct kSampleStruct;

// A sample with a value in every member (strings under parent).
Sample FilledSample(void *parent);

// The chunk a test writes its sample in: an id without a name.
constexpr vx_uint32 kSampleChunk = 100;

// FILE_INFO, the sample as chunk 100, a MATERIAL_INDEX chunk with a count
// and two names, a PIXELS chunk with a block of bytes 1 to 5, END.
void WriteSampleFile(vx_datafile *df, const Sample &s);

// What the sample table's handlers read.
struct SampleReader {
    SampleReader();
    ~SampleReader();
    Sample sample{};
    std::vector<std::string> names;
    std::string block;
    vx_uint32 counts = 0;
    int ends = 0;
};

// Handlers for the sample file's chunks, filling the live SampleReader; END
// returns 1.
extern const vx_chunks_table kSampleTable;

class DatafileTest : public FwTest {
protected:
    DatafileTest();
    ~DatafileTest() override;

    // Writes "c:\<name>" in the given form; the file's bytes.
    std::string WriteFile(const char *name, int mode, const std::function<void(vx_datafile *)> &body);
    // Puts bytes into "c:\<name>".
    void PutFile(const char *name, const std::string &bytes);
    std::string Bytes(const char *name) const;

    TempRoot root;
};

// "00 00 00 12" from bytes, for readable comparisons.
std::string Hex(const std::string &bytes);

} // namespace quon::test

#endif
