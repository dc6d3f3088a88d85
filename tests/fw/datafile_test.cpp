// Data files: both forms byte for byte and line for line, round trips,
// identification, the DatafileStack and the chunk interpreter.
#include <cstring>
#include <string>
#include <vector>

#include "fw/datafile_fixture.h"

namespace {

using namespace quon::test;

// These tests drive the data-file primitives through df->prims in the binary and the text form.
// Most write a file through WriteFile or PutFile, open it again with DfOpen and read it back in
// the order it was written, since a reader only moves forward through chunk headers, bodies and
// skips. Lengths count bytes in binary and lines in text, so one sequence of calls serves both
// forms. Open files and the entries that handlers push share one stack, and the messages the
// engine reports collect in diag, which many tests check at the end.
class Datafile : public DatafileTest {};

// The same two calls give both forms. In binary the FILE_INFO header is id 0x12 and length 8, for
// two 4-byte members. In text the number after the name counts the lines that follow, here 3: the
// struct line and its two members. END has an empty body, so its length is 0 in both.
TEST_F(Datafile, FileInfoAndEndInBothForms)
{
    auto body = [](vx_datafile *df) {
        DfFileInfoWrite(df, DF_FILE_TYPE_MODEL);
        DfEndWrite(df);
    };
    EXPECT_EQ(Hex(WriteFile("m.dat", VX_FS_MODE_BINARY, body)),
              "00 00 00 12 00 00 00 08 00 00 FA CE 00 00 00 02 00 00 00 00 00 00 00 00");
    EXPECT_EQ(WriteFile("m.txt", VX_FS_MODE_TEXT, body),
              "*FILE_INFO        3\n"
              "  struct    file_info\n"
              "    enum_32   FILE_TYPE_MODEL                          # type\n"
              "    uint_32   2                                        # version\n"
              "*END              0\n");
}

// A file in use is itself an entry on the stack, so inside the body the top must be the file, and
// after the last DfClose the depth must be back at 0. Writing takes its primitives from the mode,
// while reading takes them from what the file holds.
TEST_F(Datafile, OpenChoosesPrimitivesAndPushesItself)
{
    WriteFile("b.dat", VX_FS_MODE_BINARY, [](vx_datafile *df) {
        EXPECT_STREQ(df->prims->identifier, "Write Binary");
        EXPECT_EQ(VxResClass(df), VX_RES_DATAFILE);
        EXPECT_EQ(df->scalar_type, VXT_FIXED);
        EXPECT_EQ(df->res, nullptr);
        EXPECT_EQ(DfTopType(), DFST_DATAFILE);
        EXPECT_EQ(DfTop(DFST_DATAFILE, nullptr), df);
        DfFileInfoWrite(df, DF_FILE_TYPE_PIXELMAP);
    });
    WriteFile("t.txt", VX_FS_MODE_TEXT, [](vx_datafile *df) {
        EXPECT_STREQ(df->prims->identifier, "Write Text");
        DfFileInfoWrite(df, DF_FILE_TYPE_PIXELMAP);
    });
    // Both files are opened with the same arguments, so the difference between the two sets of
    // read primitives can only come from the files themselves.
    for (auto [name, prims] : {std::pair{"c:\\b.dat", "Read Binary"}, std::pair{"c:\\t.txt", "Read Text"}}) {
        vx_datafile *df = DfOpen(name, 0, VXT_FLOAT);
        ASSERT_NE(df, nullptr) << name;
        EXPECT_STREQ(df->prims->identifier, prims);
        DfClose(df);
    }
    EXPECT_EQ(DfStackDepth(), 0u);
    EXPECT_EQ(DfTopType(), DFST_NONE);
    EXPECT_TRUE(diag.failures.empty());
}

// Identification needs the full binary header, id 0x12 followed by length 8, or the text name in
// capitals. Each file here misses that by one thing, and a refused open must leave neither a stack
// entry nor a message.
TEST_F(Datafile, FilesThatAreNotDataFilesAreNotOpened)
{
    // The length is passed explicitly because the bytes contain zeros, at which a plain C string
    // would end. Seven bytes stop one short of the header's length field.
    PutFile("short", std::string("\0\0\0\x12\0\0\0", 7));
    // The id is right, but the length is 9 where a FILE_INFO body has 8 bytes, so the first four
    // bytes alone are not enough to be accepted.
    PutFile("other", std::string("\0\0\0\x12\0\0\0\x09rest", 12));
    PutFile("lower", "*file_info 3\n");
    for (const char *name : {"c:\\short", "c:\\other", "c:\\lower", "c:\\missing"})
        EXPECT_EQ(DfOpen(name, 0, VXT_FIXED), nullptr) << name;
    EXPECT_EQ(DfStackDepth(), 0u);
    EXPECT_TRUE(diag.failures.empty()) << "no message for a file that is not a data file";
}

// Member encodings the format fixes, each in both forms.
TEST_F(Datafile, MemberEncodings)
{
    // The fixed value is 98304 / 65536 = 1.5. The angle divides a full turn into 65536 units, so
    // 16384 is 90 degrees. The colour's low three bytes are FF, 80 and 00, which text prints as
    // 255,128,0.
    struct Rec {
        vx_int32 fixed;
        vx_uint16 angle;
        vx_uint32 colour;
    } rec{98304, 16384, 0x00FF8000};
    const vx_file_struct_member members[] = {
        DF_MEMBER(DF_TYPE_FIXED, Rec, fixed, nullptr),
        DF_MEMBER(DF_TYPE_ANGLE, Rec, angle, nullptr),
        DF_MEMBER(DF_TYPE_COLOUR, Rec, colour, nullptr),
    };
    const vx_file_struct str = DF_STRUCT("rec", Rec, members);
    auto body = [&](vx_datafile *df) {
        DfFileInfoWrite(df, DF_FILE_TYPE_NONE);
        // The chunk header carries the body's length, so the size has to be worked out before the
        // struct is written. It comes to 4 + 2 + 3 = 9 bytes in binary and to 4 lines in text, the
        // struct line included.
        df->prims->chunk_write(df, kSampleChunk, df->prims->struct_size(df, &str, &rec));
        df->prims->struct_write(df, &str, &rec);
    };
    // The first 16 bytes are the FILE_INFO chunk, an 8-byte header and an 8-byte body, which
    // another test already checks.
    std::string bin = WriteFile("enc.dat", VX_FS_MODE_BINARY, body).substr(16);
    EXPECT_EQ(Hex(bin), "00 00 00 64 00 00 00 09 3F C0 00 00 40 00 FF 80 00")
        << "fixed 1.5 as a single, the angle's raw units, three colour bytes counted in the length";
    std::string text = WriteFile("enc.txt", VX_FS_MODE_TEXT, body);
    EXPECT_NE(text.find("*0x00000064 4\n"
                        "  struct    rec\n"
                        "    fixed     1.5                                      # fixed\n"
                        "    angle     90                                       # angle\n"
                        "    colour    255,128,0                                # colour\n"),
              std::string::npos)
        << text;

    for (const char *name : {"c:\\enc.dat", "c:\\enc.txt"}) {
        vx_datafile *df = DfOpen(name, 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        vx_uint32 length;
        EXPECT_EQ(df->prims->chunk_read(df, &length), DF_CHUNKID_FILE_INFO);
        // The length goes back to the primitives that returned it, as only they know whether it
        // means bytes or lines.
        df->prims->skip(df, length);
        EXPECT_EQ(df->prims->chunk_read(df, &length), static_cast<int>(kSampleChunk));
        // The colour starts with 0x7F in its high byte, which the file does not store. The forms
        // treat that byte differently, so the check below masks it off.
        Rec back{0, 0, 0x7F000000};
        EXPECT_EQ(df->prims->struct_read(df, &str, &back), 1);
        EXPECT_EQ(back.fixed, 98304) << name;
        EXPECT_EQ(back.angle, 16384) << name;
        // Binary reading keeps the word's high byte; text packs the three parts.
        EXPECT_EQ(back.colour & 0xFFFFFF, 0xFF8000u) << name;
        // This also proves that struct_read took exactly the bytes or lines of the body: anything
        // left over would not give a clean end of file here.
        EXPECT_EQ(df->prims->chunk_read(df, &length), -1) << "end of file";
        DfClose(df);
    }
}

// 1.0 does not fit a signed fraction, nor a negative number an unsigned one:
// both forms hold what they read to the field's range rather than wrap it.
TEST_F(Datafile, FractionsAreHeldToTheirRange)
{
    struct Rec {
        vx_int16 fr;
        vx_uint16 uf;
    };
    const vx_file_struct_member members[] = {
        DF_MEMBER(DF_TYPE_FIXED_FRACTION, Rec, fr, nullptr),
        DF_MEMBER(DF_TYPE_FIXED_UFRACTION, Rec, uf, nullptr),
    };
    const vx_file_struct str = DF_STRUCT("frac", Rec, members);
    // A signed fraction scales by 32768 and an unsigned one by 65536, so 0.5 becomes 16384 and
    // 32768. For 1 the products would be 32768 and 65536, each one past its type's maximum, and
    // the result is held at 32767 and 65535. For -2 the signed field stops at -32768 and the
    // unsigned one at 0.
    const struct {
        const char *text;
        std::string single; // big-endian
        Rec expected;
    } cases[] = {
        {"0.5", std::string("\x3F\x00\x00\x00", 4), {16384, 32768}},
        {"1", std::string("\x3F\x80\x00\x00", 4), {32767, 65535}},
        {"-2", std::string("\xC0\x00\x00\x00", 4), {-32768, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The files are built by hand, so that values outside the range reach the reader without
        // passing through the writer first. The 24 bytes are FILE_INFO with its body, 16 bytes,
        // then the header of chunk 100 with length 8 for the two singles that follow.
        PutFile("frac.dat", std::string("\0\0\0\x12\0\0\0\x08\0\0\0\0\0\0\0\x02\0\0\0\x64\0\0\0\x08", 24) +
                                c.single + c.single);
        // The count of 3 covers the struct line and two members. These lines have no trailing
        // comments and no padding, so the reader must do without both.
        PutFile("frac.txt", std::string("*FILE_INFO        3\n  struct    file_info\n"
                                        "    enum_32   FILE_TYPE_NONE\n    uint_32   2\n"
                                        "*0x00000064 3\n  struct    frac\n    fixed_fraction ") +
                                c.text + "\n    fixed_ufraction " + c.text + "\n");
        for (const char *name : {"c:\\frac.dat", "c:\\frac.txt"}) {
            vx_datafile *df = DfOpen(name, 0, VXT_FIXED);
            ASSERT_NE(df, nullptr);
            vx_uint32 length;
            EXPECT_EQ(df->prims->chunk_read(df, &length), DF_CHUNKID_FILE_INFO);
            df->prims->skip(df, length);
            EXPECT_EQ(df->prims->chunk_read(df, &length), static_cast<int>(kSampleChunk));
            Rec back{};
            df->prims->struct_read(df, &str, &back);
            EXPECT_EQ(back.fr, c.expected.fr) << name;
            EXPECT_EQ(back.uf, c.expected.uf) << name;
            DfClose(df);
        }
    }
    // Holding a value to its range is ordinary reading and must not be reported as a failure.
    EXPECT_TRUE(diag.failures.empty());
}

// The width includes the quotes. With 38 characters the value is exactly 40 wide and only the
// single space before the comment sign follows. With 37 it is 39 wide, so one space of padding is
// added and two show. With 45 the value runs past the column and is neither cut nor padded.
TEST_F(Datafile, ValuesOfFortyCharactersOrMoreAreNotPadded)
{
    struct Rec {
        char *s;
    };
    const vx_file_struct_member members[] = {DF_MEMBER(DF_TYPE_ASCIZ, Rec, s, nullptr)};
    const vx_file_struct str = DF_STRUCT("rec", Rec, members);
    std::string text = WriteFile("pad.txt", VX_FS_MODE_TEXT, [&](vx_datafile *df) {
        std::string s38(38, 'x'), s37(37, 'y'), s45(45, 'z');
        for (const std::string &s : {s38, s37, s45}) {
            Rec rec{const_cast<char *>(s.c_str())};
            df->prims->struct_write(df, &str, &rec);
        }
    });
    EXPECT_NE(text.find("    asciz     \"" + std::string(38, 'x') + "\" # s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    asciz     \"" + std::string(37, 'y') + "\"  # s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    asciz     \"" + std::string(45, 'z') + "\" # s\n"), std::string::npos) << text;
}

// The size of a block in text is its line count: two heading lines plus one line for each 32 bytes
// begun. 33 bytes need two data lines, so 4 in all, and an empty block has just its headings, so
// 2.
TEST_F(Datafile, BlocksInTextAreHexLinesOfThirtyTwoBytes)
{
    std::string bytes;
    // The last value is 32 * 7 = 224, or e0, which stands alone on the second line after offset
    // 00000020.
    for (int i = 0; i < 33; ++i)
        bytes += static_cast<char>(i * 7);
    std::string text = WriteFile("blk.txt", VX_FS_MODE_TEXT, [&](vx_datafile *df) {
        EXPECT_EQ(df->prims->block_size(df, bytes.data(), 33, 33, 1, 1), 4u);
        df->prims->block_write(df, bytes.data(), 33, 33, 1, 1);
        EXPECT_EQ(df->prims->block_size(df, bytes.data(), 0, 0, 1, 1), 2u);
        df->prims->block_write(df, bytes.data(), 0, 0, 1, 1);
    });
    EXPECT_EQ(text,
              "  block 33\n"
              "  size 1\n"
              "    00000000: 00070e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9\n"
              "    00000020: e0\n"
              "  block 0\n"
              "  size 1\n");
}

// Rows with a gap between them, elements of 2 and 4 bytes: written packed
// and big-endian, read back in host order.
TEST_F(Datafile, BlocksGatherRowsAndSwapElements)
{
    const vx_uint16 rows16[2][3] = {{0x0102, 0x0304, 0xdead}, {0x0506, 0x0708, 0xbeef}};
    const vx_uint32 run32[2] = {0x0A0B0C0D, 0x11223344};
    auto body = [&](vx_datafile *df) {
        // The arguments after the data are elements in a row, bytes from one row to the next,
        // rows, and bytes in an element. Each row is 6 bytes apart but only 2 elements of 2 bytes
        // are taken, so dead and beef must not turn up in the file.
        df->prims->block_write(df, rows16, 2, sizeof rows16[0], 2, 2);
        // A single run is a block of one row. The count stored is the total of elements, 2 here
        // and 2 * 2 = 4 for the block above, so the row layout is not kept in the file.
        df->prims->block_write(df, run32, 2, 8, 1, 4);
    };
    EXPECT_EQ(Hex(WriteFile("rows.dat", VX_FS_MODE_BINARY, body)),
              "00 00 00 04 00 00 00 02 01 02 03 04 05 06 07 08 "
              "00 00 00 02 00 00 00 04 0A 0B 0C 0D 11 22 33 44");
    EXPECT_EQ(WriteFile("rows.txt", VX_FS_MODE_TEXT, body),
              "  block 4\n  size 2\n    00000000: 0102030405060708\n"
              "  block 2\n  size 4\n    00000000: 0a0b0c0d11223344\n");
    for (const char *name : {"rows.dat", "rows.txt"}) {
        // A file of blocks alone has no magic: put one in front.
        std::string content = Bytes(name);
        // The sixth character of the name is the d of dat or the t of txt. The content was read
        // before this call because the same file is now overwritten. The binary header claims 8
        // bytes that are not there, which does no harm as the body is never skipped: the blocks
        // are read straight after the header.
        PutFile(name, (name[5] == 'd' ? std::string("\0\0\0\x12\0\0\0\x08", 8) : "*FILE_INFO 0\n") + content);
        vx_datafile *df = DfOpen((std::string("c:\\") + name).c_str(), 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        vx_uint32 length;
        df->prims->chunk_read(df, &length);
        vx_uint32 count = 0;
        // With no buffer given, block_read allocates one itself, as a resource of the class passed
        // in and a child of fw.res, and reports the number of elements through count.
        auto *shorts = static_cast<vx_uint16 *>(df->prims->block_read(df, nullptr, &count, 2, VX_RES_STRING));
        ASSERT_NE(shorts, nullptr);
        EXPECT_EQ(VxResClass(shorts), VX_RES_STRING);
        EXPECT_TRUE(VxResIsChild(fw.res, shorts));
        ASSERT_EQ(count, 4u);
        EXPECT_EQ(shorts[0], 0x0102);
        EXPECT_EQ(shorts[3], 0x0708);
        vx_uint32 words[2] = {};
        // Here the caller supplies the buffer, with count set to the elements it has room for. The
        // same pointer comes back rather than a new resource.
        count = 2;
        EXPECT_EQ(df->prims->block_read(df, words, &count, 4, VX_RES_STRING), words);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(words[0], 0x0A0B0C0Du);
        EXPECT_EQ(words[1], 0x11223344u);
        DfClose(df);
    }
    EXPECT_TRUE(diag.failures.empty());
}

// The two forms check each other: the sample read from the binary file and written as text must
// equal the text file, and the other way round. A member that loses something in one form shows up
// as a difference in the other's bytes.
TEST_F(Datafile, EveryMemberTypeRoundTripsThroughBothForms)
{
    Sample s = FilledSample(fw.res);
    std::string bin = WriteFile("s.dat", VX_FS_MODE_BINARY, [&](vx_datafile *df) { WriteSampleFile(df, s); });
    std::string text = WriteFile("s.txt", VX_FS_MODE_TEXT, [&](vx_datafile *df) { WriteSampleFile(df, s); });
    EXPECT_NE(text.find("    struct    inner                                    # inner\n"
                        "      uint_16   513                                      # a\n"
                        "      asciz     \"in ner\"                                 # label\n"
                        "    asciz     \"hello world\"                            # text\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    enum_32   MINUS_TWO"), std::string::npos);
    EXPECT_NE(text.find("*MATERIAL_INDEX   3\n count 2\n  name \"first\"\n  name \"second\"\n"), std::string::npos);
    EXPECT_NE(text.find("    double    -1e+10 "), std::string::npos) << "%g";
    EXPECT_NE(text.find("    fixed_vector2 1,-0.5                                   # fv2\n"), std::string::npos) << "a type name of 10 or more";

    // Each form read back and written in the other gives the other's bytes.
    for (auto [from, to, mode] : {std::tuple{"c:\\s.dat", "back.txt", VX_FS_MODE_TEXT},
                                  std::tuple{"c:\\s.txt", "back.dat", VX_FS_MODE_BINARY}}) {
        // The handlers fill whichever SampleReader is alive, so it has to exist before the
        // interpreter runs. A new one for each pass keeps the names and counts of the first file
        // out of the second.
        SampleReader reader;
        vx_datafile *df = DfOpen(from, 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        // The 1 is what the END handler returns, and it stops the interpreter. A second call
        // carries on from there, finds no more chunks and returns 0.
        EXPECT_EQ(DfChunksInterpret(df, &kSampleTable), 1);
        EXPECT_EQ(DfChunksInterpret(df, &kSampleTable), 0) << "then the end of the file";
        DfClose(df);
        EXPECT_EQ(reader.ends, 1);
        EXPECT_EQ(reader.counts, 2u);
        EXPECT_EQ(reader.names, (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(reader.block, std::string("\1\2\3\4\5"));
        const Sample &r = reader.sample;
        // The comparison runs in two ranges, before inner and from colour on, because the strings
        // between them are new allocations with different addresses and are compared by content. A
        // pointer member added inside either range would make memcmp fail.
        EXPECT_EQ(std::memcmp(&r.i8, &s.i8, offsetof(Sample, inner) - offsetof(Sample, i8)), 0) << from;
        EXPECT_EQ(r.inner.a, 513);
        EXPECT_STREQ(r.inner.label, "in ner");
        EXPECT_STREQ(r.text, "hello world");
        // The strings belong to fw.res and not to the data file, which is why they can still be
        // read and written out again after DfClose.
        EXPECT_TRUE(VxResIsChild(fw.res, r.text));
        EXPECT_EQ(std::memcmp(&r.colour, &s.colour, sizeof(Sample) - offsetof(Sample, colour)), 0) << from;
        Sample copy = r;
        std::string out = WriteFile(to, mode, [&](vx_datafile *df) { WriteSampleFile(df, copy); });
        // The mode is that of the file being written, so the expected bytes are those of the form
        // that was not read in this pass.
        std::string expected = mode == VX_FS_MODE_TEXT ? text : bin;
        EXPECT_EQ(Hex(out), Hex(expected)) << from << " -> " << to;
    }
    // The streamed part is evaluated only when the check fails, and then there is a first entry to
    // print.
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
}

// A null string and an empty one cannot be told apart in binary, where both are a lone 0 byte.
// Text writes the word NULL: without quotes for a member, which reads back as null, but with
// quotes for a name, which reads back as plain characters.
TEST_F(Datafile, NullAndEmptyStrings)
{
    struct Rec {
        char *s;
    };
    const vx_file_struct_member members[] = {DF_MEMBER(DF_TYPE_ASCIZ, Rec, s, nullptr)};
    const vx_file_struct str = DF_STRUCT("rec", Rec, members);
    auto body = [&](vx_datafile *df) {
        Rec rec{nullptr};
        DfFileInfoWrite(df, 0);
        // A count takes 4 bytes in binary, which tells the two forms apart here. The null string
        // then costs 1 byte, or 2 lines with the struct line.
        EXPECT_EQ(df->prims->struct_size(df, &str, &rec), df->prims->count_size(df) == 4 ? 1u : 2u);
        df->prims->struct_write(df, &str, &rec);
        EXPECT_EQ(df->prims->name_size(df, nullptr), 1u);
        df->prims->name_write(df, nullptr);
    };
    // One 0 byte comes from the struct member and one from the name.
    EXPECT_EQ(Hex(WriteFile("n.dat", VX_FS_MODE_BINARY, body).substr(16)), "00 00");
    std::string text = WriteFile("n.txt", VX_FS_MODE_TEXT, body);
    EXPECT_NE(text.find("    asciz     NULL                                     # s\n  name \"NULL\"\n"),
              std::string::npos)
        << text;
    for (const char *name : {"c:\\n.dat", "c:\\n.txt"}) {
        vx_datafile *df = DfOpen(name, 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        vx_uint32 length;
        df->prims->chunk_read(df, &length);
        df->prims->skip(df, length);
        Rec rec{};
        df->prims->struct_read(df, &str, &rec);
        char back[256];
        df->prims->name_read(df, back);
        // In these paths the sixth character is the first of the extension, d for the binary file.
        if (name[5] == 'd') {
            EXPECT_STREQ(rec.s, "") << "a lone 0 byte reads as an empty string";
            EXPECT_STREQ(back, "");
        } else {
            EXPECT_EQ(rec.s, nullptr) << "NULL reads as a null pointer";
            EXPECT_STREQ(back, "NULL") << "a null name comes back as the text NULL";
        }
        DfClose(df);
    }
}

// A member of an abstract type has the layout in memory that the file's scalar kind calls for,
// while the file stays the same. Each kind therefore needs its own record and member table, under
// one struct name so that the outputs can match.
TEST_F(Datafile, AbstractMembersFollowTheScalarKind)
{
    struct FixedRec {
        vx_int32 s;
        vx_int16 fr;
        vx_uint16 uf;
        vx_int32 v[3];
    };
    struct FloatRec {
        float s;
        float fr;
        float uf;
        float v[3];
    };
    // The fixed fractions are 2 bytes each and the float ones 4, so the vector sits at 8 or at 12.
    // The assertion makes sure that the two records really differ in layout.
    static_assert(offsetof(FixedRec, v) == 8 && offsetof(FloatRec, v) == 12);
    const vx_file_struct_member fixed_members[] = {
        DF_MEMBER(DF_TYPE_SCALAR, FixedRec, s, nullptr),
        DF_MEMBER(DF_TYPE_FRACTION, FixedRec, fr, nullptr),
        DF_MEMBER(DF_TYPE_UFRACTION, FixedRec, uf, nullptr),
        DF_MEMBER(DF_TYPE_VECTOR3, FixedRec, v, nullptr),
    };
    const vx_file_struct_member float_members[] = {
        DF_MEMBER(DF_TYPE_SCALAR, FloatRec, s, nullptr),
        DF_MEMBER(DF_TYPE_FRACTION, FloatRec, fr, nullptr),
        DF_MEMBER(DF_TYPE_UFRACTION, FloatRec, uf, nullptr),
        DF_MEMBER(DF_TYPE_VECTOR3, FloatRec, v, nullptr),
    };
    const vx_file_struct fixed_str = DF_STRUCT("abstract", FixedRec, fixed_members);
    const vx_file_struct float_str = DF_STRUCT("abstract", FloatRec, float_members);
    // Both records hold the same numbers: -98304 / 65536 = -1.5, 16384 / 32768 = 0.5, 32768 /
    // 65536 = 0.5, and the vector 1, 0, -2.
    FixedRec fx{-98304, 16384, 32768, {65536, 0, -131072}};
    FloatRec fl{-1.5f, 0.5f, 0.5f, {1, 0, -2}};

    // The first index is the mode itself, so the two mode constants must be 0 and 1. The second is
    // 1 for the float kind.
    std::string outputs[2][2];
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        for (vx_token kind : {VXT_FIXED, VXT_FLOAT}) {
            // The write mode has to be set before DfOpen, which picks the primitives from it.
            VxWriteModeSet(mode);
            vx_datafile *df = DfOpen("c:\\abs", 1, kind);
            ASSERT_NE(df, nullptr);
            const vx_file_struct *str = kind == VXT_FIXED ? &fixed_str : &float_str;
            const void *rec = kind == VXT_FIXED ? static_cast<const void *>(&fx) : &fl;
            // In binary all six numbers are singles whatever the kind, 6 * 4 = 24 bytes. In text
            // it is the struct line and four members.
            EXPECT_EQ(df->prims->struct_size(df, str, rec), mode == VX_FS_MODE_BINARY ? 24u : 5u);
            df->prims->struct_write(df, str, rec);
            DfClose(df);
            outputs[mode][kind == VXT_FLOAT] = Bytes("abs");
        }
        EXPECT_EQ(outputs[mode][0], outputs[mode][1]) << "the same file for both scalar kinds";
    }
    EXPECT_EQ(outputs[VX_FS_MODE_TEXT][0],
              "  struct    abstract\n"
              "    scalar    -1.5                                     # s\n"
              "    fraction  0.5                                      # fr\n"
              "    ufraction 0.5                                      # uf\n"
              "    vector3   1,0,-2                                   # v\n");

    VxWriteModeSet(VX_FS_MODE_BINARY);
    // Opening still returns a file for a kind that is neither fixed nor float. The message is
    // expected once a struct with abstract members has been written.
    vx_datafile *df = DfOpen("c:\\abs", 1, VXT_INT_32);
    ASSERT_NE(df, nullptr);
    df->prims->struct_write(df, &fixed_str, &fx);
    DfClose(df);
    EXPECT_TRUE(diag.Failed("Incorrect scalar type"));
}

TEST_F(Datafile, ChunkHeadersByNameAndNumber)
{
    // The second chunk says 2 lines but is followed by four, two of them blank. Skipping must
    // count only lines with content, or the next header would be looked for too early. Ids may be
    // names or hex numbers with or without leading zeros.
    PutFile("c.txt",
            "*FILE_INFO 0\n"
            "*0x0000003c 2\n"
            "   \n"
            "  skipped one\n"
            "\n"
            "\tskipped two\n"
            "*MATERIAL_OLD 0\n"
            "*0x3d 0\n");
    // The same ids in binary, the first with a body to skip.
    PutFile("c.dat", std::string("\0\0\0\x12\0\0\0\x08"
                                 "\0\0\0\0\0\0\0\2"
                                 "\0\0\0\x3c\0\0\0\3abc"
                                 "\0\0\0\x04\0\0\0\0"
                                 "\0\0\0\x3d\0\0\0\0",
                                 43));
    for (const char *name : {"c:\\c.txt", "c:\\c.dat"}) {
        vx_datafile *df = DfOpen(name, 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        std::vector<int> ids;
        vx_uint32 length;
        // The loop ends on -1 and not on 0, because 0 is the id of the END chunk.
        for (int id; (id = df->prims->chunk_read(df, &length)) != -1;) {
            ids.push_back(id);
            df->prims->skip(df, length);
        }
        EXPECT_EQ(ids, (std::vector<int>{18, 60, 4, 61})) << name;
        DfClose(df);
    }
    EXPECT_TRUE(diag.failures.empty());
}

// The shortened table has no entry for the sample and the names, so the interpreter must step over
// exactly their length to reach PIXELS. It depends on those two entries coming first in
// kSampleTable.
TEST_F(Datafile, InterpreterSkipsChunksWithoutHandlerAndStopsOnAResult)
{
    Sample s = FilledSample(fw.res);
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        WriteFile("i", mode, [&](vx_datafile *df) { WriteSampleFile(df, s); });
        SampleReader reader;
        // The sample table without its sample and names entries.
        const vx_chunks_table table{2, kSampleTable.entries + 2};
        vx_datafile *df = DfOpen("c:\\i", 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        // The 1 comes from the END handler, which shows that the chunks without a handler neither
        // stopped the run nor gave a result.
        EXPECT_EQ(DfChunksInterpret(df, &table), 1);
        EXPECT_EQ(reader.block, std::string("\1\2\3\4\5")) << "the sample and the names were skipped";
        EXPECT_EQ(reader.counts, 0u);
        DfClose(df);
    }
}

// In memory the records lie sizeof(Inner) apart, padding included, while in the file they are
// packed. Checking the third element after reading shows that the step in memory is right.
TEST_F(Datafile, StructArraysStepTheRecordSize)
{
    Inner in[3] = {{1, nullptr}, {2, nullptr}, {3, nullptr}};
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        WriteFile("arr", mode, [&](vx_datafile *df) {
            DfFileInfoWrite(df, 0);
            EXPECT_EQ(DfStructWriteArray(df, &kInnerStruct, in, 3), 3u);
        });
        vx_datafile *df = DfOpen("c:\\arr", 0, VXT_FIXED);
        ASSERT_NE(df, nullptr);
        vx_uint32 length;
        df->prims->chunk_read(df, &length);
        df->prims->skip(df, length);
        Inner back[5] = {};
        // Five records are asked for and three are in the file, so the return value is the number
        // read and not the number wanted.
        EXPECT_EQ(DfStructReadArray(df, &kInnerStruct, back, 5), 3u) << "stops at the end of the file";
        EXPECT_EQ(back[2].a, 3);
        DfClose(df);
    }
}

// The stack -------------------------------------------------------------------

TEST_F(Datafile, StackPushPopTopAndItsFailures)
{
    int a = 0, b = 0;
    EXPECT_EQ(DfTopType(), DFST_NONE);
    // The stack stores a type, a pointer and a count, and the pointers are only compared here, so
    // the addresses of two ints will do.
    DfPush(DFST_MODEL, &a, 1);
    DfPush(DFST_VERTICES, &b, 8);
    vx_uint32 count = 0;
    EXPECT_EQ(DfTop(DFST_VERTICES, &count), &b);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(DfPop(DFST_MODEL, &count), nullptr);
    // The numbers in the message are entry types: the 8 is DFST_MODEL and has nothing to do with
    // the count of 8 pushed above.
    EXPECT_TRUE(diag.Failed("DatafileStack type mismatch, wanted 8, got 6"));
    EXPECT_EQ(DfStackDepth(), 2u) << "a mismatch pops nothing";
    EXPECT_EQ(DfPop(DFST_VERTICES, nullptr), &b);
    EXPECT_EQ(DfPop(DFST_MODEL, &count), &a);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(DfPop(DFST_MODEL, &count), nullptr);
    EXPECT_TRUE(diag.Failed("DatafileStack Underflow"));

    // The type must lie strictly between DFST_NONE and DFST_MAX, the pointer must not be null and
    // the count must not be 0. Each breach is reported and pushes nothing. With the mismatch and
    // the underflow from above that makes 6 failures.
    DfPush(DFST_NONE, &a, 1);
    DfPush(DFST_MAX, &a, 1);
    DfPush(DFST_MODEL, nullptr, 1);
    DfPush(DFST_MODEL, &a, 0);
    EXPECT_EQ(diag.failures.size(), 6u) << "four broken preconditions";
    EXPECT_EQ(DfStackDepth(), 0u);

    // The stack takes exactly DF_STACK_SIZE entries without complaint. The push after that is
    // reported and dropped, so the top is still a and not b.
    for (int i = 0; i < DF_STACK_SIZE; ++i)
        DfPush(DFST_ACTOR, &a, 1);
    EXPECT_FALSE(diag.Failed("Overflow"));
    DfPush(DFST_ACTOR, &b, 1);
    EXPECT_TRUE(diag.Failed("DatafileStack Overflow"));
    EXPECT_EQ(DfTop(DFST_ACTOR, nullptr), &a);
    EXPECT_EQ(DfOpen("c:\\anything", 0, VXT_FIXED), nullptr) << "no room for the file's own entry";
    // The stack is shared by everything that uses it, so the test empties it again. Popping one
    // type is enough because only actors are left.
    while (DfTopType() != DFST_NONE)
        DfPop(DFST_ACTOR, nullptr);
}

// Stands for a chunk reader that leaves entries behind. It returns 0 so that the interpreter runs
// on to the end of the file, and the actor is static because its address stays on the stack after
// the return.
int PushTwoActors(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    static int actor;
    DfPush(DFST_ACTOR, &actor, 1);
    DfPush(DFST_ACTOR, &actor, 1);
    return 0;
}

// DfClose takes off the file's own entry and whatever lies above it, and nothing below. The depth
// goes from 1 for the model to 4 with the first file and its two actors, then to 7 with the
// second, and back through 4 to 1.
TEST_F(Datafile, CloseDropsWhatReadersLeftAndKeepsOuterEntries)
{
    WriteFile("f", VX_FS_MODE_BINARY, [](vx_datafile *df) {
        DfFileInfoWrite(df, 0);
        DfEndWrite(df);
    });
    int outer = 0;
    DfPush(DFST_MODEL, &outer, 1);
    vx_datafile *first = DfOpen("c:\\f", 0, VXT_FIXED);
    ASSERT_NE(first, nullptr);
    const vx_chunks_table_entry entries[] = {{DF_CHUNKID_END, 0, PushTwoActors}};
    const vx_chunks_table table{1, entries};
    DfChunksInterpret(first, &table);
    vx_datafile *inner = DfOpen("c:\\f", 0, VXT_FIXED);
    ASSERT_NE(inner, nullptr);
    DfChunksInterpret(inner, &table);
    EXPECT_EQ(DfStackDepth(), 7u);
    DfClose(inner);
    EXPECT_EQ(DfStackDepth(), 4u);
    DfClose(first);
    EXPECT_EQ(DfStackDepth(), 1u);
    EXPECT_EQ(DfPop(DFST_MODEL, nullptr), &outer);
    EXPECT_TRUE(diag.failures.empty());
}

// Each set of primitives holds entries for both directions, and those of the wrong one report a
// fatal error and return a neutral value: -1, 0 or null. The report is only recorded here, so the
// test goes on after it and can count 3 failures, then 5 with the two writes.
TEST_F(Datafile, PrimitivesOfTheOtherDirectionAreFatal)
{
    WriteFile("w", VX_FS_MODE_BINARY, [&](vx_datafile *df) {
        DfFileInfoWrite(df, 0);
        vx_uint32 length;
        EXPECT_EQ(df->prims->chunk_read(df, &length), -1);
        EXPECT_EQ(df->prims->count_read(df), 0u);
        char name[256];
        EXPECT_EQ(df->prims->name_read(df, name), nullptr);
    });
    EXPECT_EQ(diag.failures.size(), 3u);
    EXPECT_TRUE(diag.Failed("FATAL datafile:"));
    EXPECT_TRUE(diag.Failed("Invald file primitive call"));
    vx_datafile *df = DfOpen("c:\\w", 0, VXT_FIXED);
    ASSERT_NE(df, nullptr);
    df->prims->chunk_write(df, 0, 0);
    df->prims->block_write(df, "x", 1, 1, 1, 1);
    DfClose(df);
    EXPECT_EQ(diag.failures.size(), 5u);
    // 16 bytes is the FILE_INFO chunk alone, 8 of header and 8 of body.
    EXPECT_EQ(Bytes("w").size(), 16u) << "nothing was written through a reader";
}

} // namespace
