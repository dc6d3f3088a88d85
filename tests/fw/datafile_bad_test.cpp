// Data files that are broken: each ends with its failure under the default
// handler; with a handler that returns, reading stays inside its buffers,
// ends, and leaves the DatafileStack as it found it.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fw/datafile_fixture.h"

namespace {

using namespace quon::test;

// The tests write a whole sample file, damage its bytes, store them as "bad" and read that back.
// The method Sample hides the struct of the same name inside the class, so the struct is spelled
// with its full scope here and in the tests.
class DatafileBad : public DatafileTest {
protected:
    // The sample file in the given form.
    std::string Sample(int mode)
    {
        ::quon::test::Sample s = FilledSample(fw.res);
        return WriteFile("sample", mode, [&](vx_datafile *df) { WriteSampleFile(df, s); });
    }

    // Reads "c:\bad" with the sample table until the end of the file; the
    // interpreter's results.
    std::vector<int> Read(SampleReader &reader)
    {
        // An undamaged file gives {1, 0}: 1 when the END handler stops the interpreter, then 0 at
        // the end of the file. A file that has lost its END gives just {0}. The handlers fill
        // whichever SampleReader is current, so the caller must create the reader before calling
        // this.
        std::vector<int> results;
        vx_datafile *df = DfOpen("c:\\bad", 0, VXT_FIXED);
        EXPECT_NE(df, nullptr);
        // An ASSERT macro can only be used in a function returning void, so a failed open is left
        // by hand.
        if (df == nullptr)
            return results;
        // Every call ends at an END or at the end of the file; a file has
        // far fewer chunks than this.
        for (int r = 1, guard = 0; r != 0 && guard < 10000; ++guard)
            results.push_back(r = DfChunksInterpret(df, &kSampleTable));
        EXPECT_EQ(results.back(), 0) << "reading ends";
        DfClose(df);
        EXPECT_EQ(DfStackDepth(), 0u);
        (void)reader;
        return results;
    }
};

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    // Only the first match is changed. Text that is not found is reported, since the test would
    // otherwise go on with an undamaged file.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(DatafileBad, TruncatedFilesInBothForms)
{
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        std::string whole = Sample(mode);
        // In binary the sample is found by its first two members: -100 is the byte 9C and 200 is
        // C8.
        size_t sample_at = whole.find(mode == VX_FS_MODE_TEXT ? "  struct    sample" : "\x9C\xC8");
        size_t block_at = whole.find(mode == VX_FS_MODE_TEXT ? "  block 5" : std::string("\1\2\3\4\5", 5));
        ASSERT_NE(sample_at, std::string::npos);
        ASSERT_NE(block_at, std::string::npos);
        // Every byte of the binary file; in text, a few places on each line.
        std::vector<size_t> cuts;
        // Starting at 8 keeps at - 3 inside the string. In text the cuts fall just before a
        // newline, just after one, and two characters into a line.
        for (size_t at = 8; at < whole.size(); ++at)
            if (mode == VX_FS_MODE_BINARY || whole[at - 1] == '\n' || whole[at] == '\n' || whole[at - 3] == '\n')
                cuts.push_back(at);
        for (size_t cut : cuts) {
            // The messages are cleared for each cut, so that the checks below cannot be met by an
            // earlier one.
            diag.failures.clear();
            diag.warnings.clear();
            PutFile("bad", whole.substr(0, cut));
            SampleReader reader;
            Read(reader);
            // (A text file cut inside a chunk id may leave a smaller one, 0 among them.)
            if (mode == VX_FS_MODE_BINARY) {
                // END is the last chunk of the file, so every shorter binary file has lost at
                // least part of it.
                EXPECT_EQ(reader.ends, 0) << "cut at " << cut;
            }
            // Inside the sample's first members, and inside the block's bytes.
            if (cut > sample_at + 2 && cut < sample_at + 40) {
                EXPECT_TRUE(diag.Failed("Unexpected EOF in strructure")) << mode << " cut at " << cut;
            }
            // Inside the block: a warning, and the block is dropped.
            size_t block_end = mode == VX_FS_MODE_TEXT ? whole.find("0405", block_at) + 3 : block_at + 5;
            // In text the "block 5" and "size 1" lines take 19 characters, so a cut more than 20
            // past their start lies in the hex line. The end is set so that "04" may be whole but
            // nothing of "05" is left; in binary at least the fifth byte is missing.
            if (cut > block_at + (mode == VX_FS_MODE_TEXT ? 20 : 0) && cut < block_end) {
                EXPECT_TRUE(diag.Warned("Unexpected EOF in block")) << mode << " cut at " << cut;
                EXPECT_FALSE(diag.Failed("Unexpected EOF in block"));
                EXPECT_EQ(reader.block, "") << mode << " cut at " << cut;
                EXPECT_EQ(reader.names.size(), 2u) << "what came before it is kept";
            }
        }
    }
}

TEST_F(DatafileBad, ChunkLengthBeyondTheFile)
{
    // The first 16 bytes are the FILE_INFO chunk: 4 of id, 4 of length and two 32-bit values. The
    // chunk put in after them has the id 0x77 and the length 0xFFFFFF00, which covers all that
    // follows, so the interpreter comes straight to the end of the file and returns 0.
    std::string bin = Sample(VX_FS_MODE_BINARY);
    // An unhandled chunk claiming nearly 4 GB, right after FILE_INFO.
    PutFile("bad", bin.substr(0, 16) + std::string("\0\0\0\x77\xFF\xFF\xFF\x00", 8) + bin.substr(16));
    SampleReader reader;
    EXPECT_EQ(Read(reader), std::vector<int>{0});
    EXPECT_EQ(reader.ends, 0) << "what the length covers is skipped";
    EXPECT_TRUE(diag.failures.empty());

    std::string text = Sample(VX_FS_MODE_TEXT);
    // The sample's chunk number 100 is written 0x00000064 in text, so the new header lands just
    // before it. 4000000000 still fits in 32 unsigned bits.
    PutFile("bad", Replace(text, "*0x00000064", "*0x00000077 4000000000\n*0x00000064"));
    SampleReader text_reader;
    EXPECT_EQ(Read(text_reader), std::vector<int>{0});
    EXPECT_EQ(text_reader.ends, 0);
}

TEST_F(DatafileBad, HugeBlockCounts)
{
    std::string bin = Sample(VX_FS_MODE_BINARY);
    // The eight bytes are the block's count, 5, and its element size, 1, both big-endian. Only the
    // count changes, to 0x7FFFFFFF, which is 2147483647.
    PutFile("bad", Replace(bin, std::string("\0\0\0\5\0\0\0\1", 8), std::string("\x7F\xFF\xFF\xFF\0\0\0\1", 8)));
    SampleReader reader;
    Read(reader);
    EXPECT_TRUE(diag.Failed("DfBlockReadBinary: block too long: 2147483647"));
    EXPECT_EQ(reader.block, "");

    diag.failures.clear();
    PutFile("bad", Replace(Sample(VX_FS_MODE_TEXT), "  block 5", "  block 2147483647"));
    SampleReader text_reader;
    EXPECT_EQ(Read(text_reader), (std::vector<int>{1, 0})) << "the hex lines are read over, END is read";
    EXPECT_TRUE(diag.Failed("DfBlockReadText: block too long: 2147483647"));
    EXPECT_EQ(text_reader.names.size(), 2u);

    // A buffer the caller gives is never filled past its capacity.
    PutFile("bad", Sample(VX_FS_MODE_BINARY));
    vx_datafile *df = DfOpen("c:\\bad", 0, VXT_FIXED);
    ASSERT_NE(df, nullptr);
    vx_uint32 length;
    // The headers are read by hand here, without the interpreter. Each unwanted chunk has to be
    // skipped by its length, or the next header would be read from the middle of its data.
    while (df->prims->chunk_read(df, &length) != DF_CHUNKID_PIXELS)
        df->prims->skip(df, length);
    // With a buffer given, count goes in as its capacity and comes out as the number stored: 3 of
    // the file's 5 bytes, the last being 3.
    unsigned char small[3] = {};
    vx_uint32 count = 3;
    EXPECT_EQ(df->prims->block_read(df, small, &count, 1, VX_RES_STRING), small);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(small[2], 3);
    EXPECT_TRUE(diag.Failed("DfBlockReadBinary: block too long: 5"));
    EXPECT_EQ(df->prims->chunk_read(df, &length), DF_CHUNKID_END) << "the rest of the block is read over";
    DfClose(df);
}

// One line of the text sample changed, and the failure it gives; reading
// still finds the file's END afterwards.
struct TextCase {
    const char *from;
    const char *to;
    const char *failure;
};

// Each entry breaks one rule of the text form. A hex line must begin with its offset in the block,
// so 00000004 on the first line fails. "1,-0.5 " cut to "1 " leaves a two-part vector with one
// number. "size 2" is well formed but does not match the 1 that the reader asks for. Since Replace
// changes the first match, a new entry needs a string that first occurs on the line it means to
// break.
const TextCase kTextCases[] = {
    {"    00000000: 0102030405", "    00000004: 0102030405", "block address mismatch"},
    {"    enum_8    SEVEN", "    enum_8    SEVENTEEN", "Unknown enum string: SEVENTEEN"},
    {"255,128,0", "255;128,0", "Incorrect colour"},
    {"1,-0.5 ", "1 ", "Incorrect vector"},
    {"  struct    sample", "  struct    elpmas", "Incorrect structure name \"elpmas\""},
    {"  struct    sample", "  strict    sample", "Unknown text identifer \"strict\""},
    {"    struct    inner ", "    struct    outer ", "Incorrect structure name \"outer\""},
    {"    uint_32   4000000000", "    int_32    4000000000", "Unknown member identifer \"int_32\""},
    {" count 2", " amount 2", "no element count for chunk"},
    {"  name \"first\"", "  label \"first\"", "no name"},
    {"  name \"first\"", "  name first", "no name string"},
    {"  block 5", "  blob 5", "no block"},
    {"  size 1", "  width 1", "no size"},
    {"  size 1", "  size 2", "block size mismatch"},
    {"*PIXELS ", "*PIXIES ", "Chunk ID not known: PIXIES"},
};

TEST_F(DatafileBad, BrokenTextLines)
{
    std::string text = Sample(VX_FS_MODE_TEXT);
    for (const TextCase &c : kTextCases) {
        diag.failures.clear();
        PutFile("bad", Replace(text, c.from, c.to));
        SampleReader reader;
        std::vector<int> results = Read(reader);
        EXPECT_TRUE(diag.Failed(c.failure)) << c.to << ": " << (diag.failures.empty() ? "" : diag.failures[0]);
        // One bad line must not make the reader lose its place: the END chunk is still reached,
        // once.
        EXPECT_EQ(reader.ends, 1) << c.to;
    }
}

TEST_F(DatafileBad, UnknownEnumNameReadsAsZero)
{
    // The line held -2. A match that ignored case would still find MINUS_TWO and give -2, so the 0
    // shows that the name was refused.
    PutFile("bad", Replace(Sample(VX_FS_MODE_TEXT), "    enum_32   MINUS_TWO", "    enum_32   minus_two"));
    SampleReader reader;
    Read(reader);
    EXPECT_TRUE(diag.Failed("Unknown enum string: minus_two")) << "names match exactly";
    EXPECT_EQ(reader.sample.e32, 0);
    EXPECT_EQ(reader.sample.inner.a, 513) << "the members after it are read";
}

TEST_F(DatafileBad, LongLinesAndStringsAreCutWithoutLosingThePlace)
{
    std::string text = Sample(VX_FS_MODE_TEXT);
    std::string long_text(10000, 'w');
    // The digits run 01 to 09 and start again, so every byte takes two digits. The first five are
    // still 01 02 03 04 05, the same block as in the undamaged file.
    std::string long_hex;
    for (int i = 0; i < 5000; ++i)
        long_hex += "0" + std::to_string(1 + i % 9);
    PutFile("bad", Replace(Replace(text, "\"hello world\"", "\"" + long_text + "\""), "0102030405", long_hex));
    SampleReader reader;
    EXPECT_EQ(Read(reader), (std::vector<int>{1, 0}));
    EXPECT_EQ(std::string(reader.sample.text), std::string(255, 'w'));
    EXPECT_EQ(reader.sample.colour, 0xFF8000u) << "the next member line is the next line";
    EXPECT_EQ(reader.block, std::string("\1\2\3\4\5")) << "digits beyond the block are not stored";
    EXPECT_TRUE(diag.Warned("longer than"));
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];

    // The same string in binary: cut to 255 characters, the rest read over.
    ::quon::test::Sample s = FilledSample(fw.res);
    // The sample only borrows this pointer for the write below; long_text outlives it.
    s.text = long_text.data();
    WriteFile("bad", VX_FS_MODE_BINARY, [&](vx_datafile *df) { WriteSampleFile(df, s); });
    SampleReader bin_reader;
    EXPECT_EQ(Read(bin_reader), (std::vector<int>{1, 0}));
    EXPECT_EQ(std::string(bin_reader.sample.text), std::string(255, 'w'));
    EXPECT_EQ(bin_reader.sample.colour, 0xFF8000u);
    EXPECT_EQ(bin_reader.names.size(), 2u);
}

TEST_F(DatafileBad, ClaimedBlocksCostOnlyWhatTheFileHolds)
{
    // The binary block claims 0x03938700 elements of size 1, which is 60,000,000. Its chunk
    // length, 0x03938708, is 8 more for the count and size words, so the two claims agree and only
    // the end of the file shows them to be untrue.
    const std::string info = Sample(VX_FS_MODE_BINARY).substr(0, 16);
    // A block of 60,000,000 bytes that holds 4.
    const std::string bin = info + std::string("\0\0\0\x21\x03\x93\x87\x08\x03\x93\x87\x00\0\0\0\1\1\2\3\4", 20);
    const std::string text = "*FILE_INFO 3\n  struct file_info\n    enum_32 FILE_TYPE_TREE\n    uint_32 2\n"
                             "*PIXELS 3\n  block 60000000\n  size 1\n    00000000: 01020304\n";
    for (const std::string &content : {bin, text}) {
        diag.warnings.clear();
        PutFile("bad", content);
        SampleReader reader;
        size_t largest;
        {
            // The allocator is in a scope of its own around the read, and its largest request is
            // taken out before it goes.
            FailingAllocator watch; // never fails
            Read(reader);
            largest = watch.largest_size();
        }
        // The limit is 1,048,576 bytes, far below the 60,000,000 claimed: memory must follow the
        // bytes that arrive, not the count in the header.
        EXPECT_LT(largest, size_t{1} << 20) << content.substr(0, 4);
        EXPECT_TRUE(diag.Warned("Unexpected EOF in block"));
        EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
        EXPECT_TRUE(reader.block.empty()) << "a cut block is dropped: " << reader.block.size();
    }

    // Blocks larger than the first room grow as they are read.
    std::string big(300001, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 251 shifts the pattern along the way, so a
    // piece that ends up at the wrong offset while the buffer grows is likely to show.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 251);
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        WriteFile("bad", mode, [&](vx_datafile *df) {
            DfFileInfoWrite(df, 0);
            df->prims->chunk_write(df, DF_CHUNKID_PIXELS, df->prims->block_size(df, big.data(), 300001, 300001, 1, 1));
            df->prims->block_write(df, big.data(), 300001, 300001, 1, 1);
            DfEndWrite(df);
        });
        SampleReader reader;
        EXPECT_EQ(Read(reader), (std::vector<int>{1, 0}));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings of 300001
        // bytes.
        EXPECT_TRUE(reader.block == big) << mode;
    }
}

TEST_F(DatafileBad, ChunkIdsBeyondTheIntRangeAreSkippedByTheirLength)
{
    std::string bin = Sample(VX_FS_MODE_BINARY);
    // Two chunks go in after FILE_INFO: id 0x80000000 with 4 bytes of data and id 0xFFFFFFFF with
    // the 2 bytes "ab". Both ids would be negative as signed 32-bit numbers.
    PutFile("bad", bin.substr(0, 16) + std::string("\x80\0\0\0\0\0\0\4\0\0\0\x12\xFF\xFF\xFF\xFF\0\0\0\2ab", 22) +
                       bin.substr(16));
    SampleReader reader;
    EXPECT_EQ(Read(reader), (std::vector<int>{1, 0}));
    EXPECT_EQ(reader.sample.u16, 60000);
    EXPECT_EQ(reader.block, std::string("\1\2\3\4\5"));

    // In text a chunk's length counts lines, not bytes. The first chunk covers two lines, the
    // second of them an indented star that must be skipped as data and not taken for a header.
    PutFile("bad", Replace(Sample(VX_FS_MODE_TEXT), "*0x00000064",
                           "*0x80000000 2\n  struct x\n  *\n*0xffffffff 1\n  count 3\n*0x00000064"));
    SampleReader text_reader;
    EXPECT_EQ(Read(text_reader), (std::vector<int>{1, 0}));
    EXPECT_EQ(text_reader.sample.u16, 60000);
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
}

TEST_F(DatafileBad, StrayTextLinesAreReportedAndReadOver)
{
    // A run of stray lines before a chunk, and a chunk header without its
    // star: its body lines are stray too.
    std::string text = Replace(Sample(VX_FS_MODE_TEXT), "*MATERIAL_INDEX", "garbage here\nand here\n*MATERIAL_INDEX");
    PutFile("bad", Replace(text, "*PIXELS ", "PIXELS "));
    SampleReader reader;
    EXPECT_EQ(Read(reader), (std::vector<int>{1, 0})) << "the END after them is read";
    // A run of stray lines gives one warning, not one for each line. The two garbage lines are the
    // first run; the starless PIXELS header with its three body lines is the second.
    EXPECT_EQ(diag.warnings, std::vector<std::string>(2, "Warning: Chunk ID not found"));
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
    EXPECT_EQ(reader.names, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(reader.block, "");
}

TEST_F(DatafileBad, IntegersBeyondThirtyTwoBitsAreHeldToTheirRange)
{
    std::string text = Replace(Sample(VX_FS_MODE_TEXT), "    int_32    -2000000000", "    int_32    3000000000 ");
    PutFile("bad", Replace(text, "    uint_32   4000000000", "    uint_32   5000000000"));
    SampleReader reader;
    Read(reader);
    // 3000000000 is above 2147483647 and is held there. Likewise 5000000000 becomes 4294967295,
    // where dropping the high bits would have given 705032704.
    EXPECT_EQ(reader.sample.i32, INT32_MAX);
    EXPECT_EQ(reader.sample.u32, UINT32_MAX);
}

// Pushes and never pops, so each END chunk leaves one more entry on the stack. Returning 0 keeps
// the interpreter going, and the object is static because its address stays on the stack after the
// return.
int PushPerChunk(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    static int object;
    DfPush(DFST_MODEL, &object, 1);
    return 0;
}

TEST_F(DatafileBad, MorePushesThanTheStackHolds)
{
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        diag.failures.clear();
        WriteFile("bad", mode, [](vx_datafile *df) {
            DfFileInfoWrite(df, 0);
            for (int i = 0; i < DF_STACK_SIZE + 100; ++i)
                DfEndWrite(df);
        });
        int outer = 0;
        // An entry from before the open stands for a caller's own work: closing the file must take
        // the stack back to this one and no further.
        DfPush(DFST_ACTOR, &outer, 1);
        vx_datafile *df = DfOpen("c:\\bad", 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        const vx_chunks_table_entry entries[] = {{DF_CHUNKID_END, 0, PushPerChunk}};
        const vx_chunks_table table{1, entries};
        EXPECT_EQ(DfChunksInterpret(df, &table), 0);
        EXPECT_EQ(DfStackDepth(), static_cast<vx_uint32>(DF_STACK_SIZE));
        // The file has 100 chunks more than the stack has places. The outer object takes one
        // place, and one more is taken by an entry that neither this test nor the handler pushes,
        // which makes 102 refused pushes.
        EXPECT_EQ(diag.failures.size(), 102u);
        EXPECT_TRUE(diag.Failed("DatafileStack Overflow"));
        DfClose(df);
        EXPECT_EQ(DfStackDepth(), 1u);
        EXPECT_EQ(DfPop(DFST_ACTOR, nullptr), &outer);
    }
}

// Under the default handler each broken file ends the program with its
// failure.
class DatafileBadDeathTest : public DatafileBad, public ::testing::WithParamInterface<int> {};

// The parameter picks one case: 0 to 4 are the damaged files in the table, and 5 is the stack
// overflow below it.
TEST_P(DatafileBadDeathTest, DefaultHandlerEndsWithTheFailure)
{
    std::string bin = Sample(VX_FS_MODE_BINARY);
    std::string text = Sample(VX_FS_MODE_TEXT);
    const std::pair<std::string, const char *> cases[] = {
        {bin.substr(0, bin.find("\x9C\xC8") + 10), "Failure: Unexpected EOF in strructure"},
        {text.substr(0, text.find("  struct    sample") + 40), "Failure: Unexpected EOF in strructure"},
        {Replace(bin, std::string("\0\0\0\5\0\0\0\1", 8), std::string("\x7F\xFF\xFF\xFF\0\0\0\1", 8)),
         "Failure: DfBlockReadBinary: block too long: 2147483647"},
        {Replace(text, "    00000000: 01", "    00000001: 01"), "Failure: block address mismatch"},
        {Replace(text, "SEVEN", "EIGHT"), "Failure: Unknown enum string: EIGHT"},
    };
    if (GetParam() < static_cast<int>(std::size(cases))) {
        const auto &[content, failure] = cases[GetParam()];
        PutFile("bad", content);
        // The statement runs in a child process, so going back to the default handler there leaves
        // this process's handler alone. The child must end with exit code 10 and print the
        // failure.
        EXPECT_EXIT(
            {
                VxDiagHandlerSet(nullptr);
                SampleReader reader;
                Read(reader);
            },
            ::testing::ExitedWithCode(10), failure);
        return;
    }
    // DF_STACK_SIZE chunks are enough to overflow here, without the 100 more of the test above,
    // because one other entry is on the stack while the file is read.
    WriteFile("bad", VX_FS_MODE_BINARY, [](vx_datafile *df) {
        DfFileInfoWrite(df, 0);
        for (int i = 0; i < DF_STACK_SIZE; ++i)
            DfEndWrite(df);
    });
    // The commas in the braces of the table would split the macro's arguments, so the code is put
    // in a lambda and only the call goes into EXPECT_EXIT.
    auto overflow = [] {
        VxDiagHandlerSet(nullptr);
        vx_datafile *df = DfOpen("c:\\bad", 0, VXT_FIXED);
        const vx_chunks_table_entry entries[] = {{DF_CHUNKID_END, 0, PushPerChunk}};
        const vx_chunks_table table{1, entries};
        DfChunksInterpret(df, &table);
    };
    EXPECT_EXIT(overflow(), ::testing::ExitedWithCode(10), "Failure: DatafileStack Overflow");
}

// Range leaves out its end, so this gives 0 to 5. Another entry in the table of cases needs this
// end raised by one, or the overflow case is no longer run.
INSTANTIATE_TEST_SUITE_P(Cases, DatafileBadDeathTest, ::testing::Range(0, 6));

} // namespace
