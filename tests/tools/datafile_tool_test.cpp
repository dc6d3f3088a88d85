// The datafile tool on damaged and old files, run as a user runs it: what it
// writes loads as the engine reads the original.
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <vexa/vexa.h>

#include "support/engine_fixture.h"
#include "support/run_program.h"
#include "support/temp_root.h"

namespace quon::test {
namespace {

class DatafileTool : public ::testing::Test {
protected:
    DatafileTool() { EXPECT_EQ(VxV1dbBegin(), VXE_OK); }
    ~DatafileTool() override { VxV1dbEnd(); }

    std::string Write(const char *name, const std::string &bytes) const
    {
        const std::string path = (root / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    int Run(std::vector<std::string> args, std::string *err) const
    {
        args.insert(args.begin(), DATAFILE);
        return RunProgram(args, root / "datafile.err", err, root / "datafile.out", &out);
    }

    TempRoot root;
    DiagCapture diag;
    mutable std::string out;
};

std::string U32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(uint32_t id, const std::string &body)
{
    return U32(id) + U32(static_cast<uint32_t>(body.size())) + body;
}

TEST_F(DatafileTool, ANameListLongerThanItsNamesIsReadOnce)
{
    // A count far beyond the one name there; printing and converting end at
    // once, with one message, and what follows is still read.
    const std::string text = "*FILE_INFO 3\n  struct file_info\n    enum_32 FILE_TYPE_MODEL\n    uint_32 2\n"
                             "*MATERIAL_INDEX 2\n count 4000000000\n  name \"A\"\n"
                             "*MODEL 3\n  struct vx_model\n    uint_16 0\n    asciz \"after\"\n*END 0\n";
    const std::string in = Write("names.txt", text);
    for (const char *command : {"print", "binary"}) {
        SCOPED_TRACE(command);
        std::string err;
        std::vector<std::string> args{command, in};
        if (std::strcmp(command, "binary") == 0)
            args.push_back((root / "names.bin").string());
        EXPECT_EQ(Run(args, &err), 1);
        EXPECT_EQ(err, "datafile: Failure: no name: 1 of the 4000000000 counted are there\n");
        if (std::strcmp(command, "print") == 0) {
            EXPECT_NE(out.find("asciz     \"after\""), std::string::npos) << out;
        }
    }
    // The converted file holds the name that was there, counted as one.
    EXPECT_TRUE(VxModelLoad((root / "names.bin").c_str()) != nullptr);
}

TEST_F(DatafileTool, GenerationZeroModelsKeepTheirFaceMaterials)
{
    vx_material *a = VxMaterialAdd(VxMaterialAllocate("A"));
    vx_material *b = VxMaterialAdd(VxMaterialAllocate("B"));
    std::string vertices, faces;
    for (int i = 0; i < 3; ++i)
        vertices += U32(0) + U32(0) + U32(0);
    // The high half of the smoothing word is the position in the index.
    faces += std::string("\0\0\0\1\0\2\0\0", 8) + U32(0x00010000);
    faces += std::string("\0\0\0\1\0\2\0\0", 8) + U32(0x00000000);
    const std::string file = std::string("\0\0\0\x12\0\0\0\x08", 8) + U32(DF_FILE_TYPE_MODEL) + U32(2) +
                             Chunk(DF_CHUNKID_OLD_MATERIAL_INDEX, std::string("A\0B\0", 4)) +
                             Chunk(DF_CHUNKID_OLD_VERTICES, vertices) + Chunk(DF_CHUNKID_OLD_FACES, faces) +
                             Chunk(DF_CHUNKID_OLD_MODEL, std::string("\0\0old\0", 6)) + Chunk(DF_CHUNKID_END, "");
    const std::string in = Write("gen0.dat", file);
    vx_model *original = VxModelLoad(in.c_str());
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(original->faces[0].material, b);
    ASSERT_EQ(original->faces[1].material, a);
    for (const char *form : {"text", "binary"}) {
        SCOPED_TRACE(form);
        const std::string once = (root / (std::string("once.") + form)).string();
        const std::string twice = (root / (std::string("twice.") + form)).string();
        std::string err;
        ASSERT_EQ(Run({form, in, once}, &err), 0) << err;
        // And back through the other form.
        ASSERT_EQ(Run({std::strcmp(form, "text") == 0 ? "binary" : "text", once, twice}, &err), 0) << err;
        for (const std::string &path : {once, twice}) {
            vx_model *m = VxModelLoad(path.c_str());
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(m->nfaces, 2);
            EXPECT_EQ(m->faces[0].material, b);
            EXPECT_EQ(m->faces[1].material, a);
        }
    }
}

} // namespace
} // namespace quon::test
