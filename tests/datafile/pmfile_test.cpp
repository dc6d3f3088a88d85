// Pixelmap files: the byte layout of a saved pixelmap, round trips of every
// pixel type in both forms, packed rows, palettes, mip chains, several
// pixelmaps to a file, and broken files.
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fw/datafile_fixture.h"
#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::test {
namespace {

// One past the last type that has a name in the text form, for loops that run from type 0 up to
// it. A named type added after VX_PMT_INDEXA_88 would be left out of the round trips until this
// changes.
constexpr vx_uint8 kNamedTypes = VX_PMT_INDEXA_88 + 1;

// Turns pairs of hex digits into bytes and skips spaces, so "00 3D" gives the two bytes 0 and 61.
// A single digit left at the end is ignored, and a pair that does not start with a number makes
// std::stoi throw.
std::string FromHex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

int BytesPerPixel(const vx_pixelmap *pm)
{
    // The division drops fractions, so types of 1, 2 or 4 bits a pixel give 0. Packed then returns
    // an empty string for them, which matches the empty block their files hold.
    return VxPixelmapTypeInfo[pm->type].bits / 8;
}

// The pixelmap's own rectangle, rows packed, top row first.
std::string Packed(const vx_pixelmap *pm)
{
    std::string out;
    const int e = BytesPerPixel(pm);
    for (int y = 0; y < pm->height; ++y) {
        // The signed arithmetic matters: row_bytes is negative for bottom-up pixelmaps, where the
        // next row down lies at a lower address. The base offsets move the start to a
        // sub-pixelmap's own corner inside the shared pixels.
        auto *row = static_cast<const char *>(pm->pixels) + (ptrdiff_t{pm->base_y} + y) * pm->row_bytes +
                    ptrdiff_t{pm->base_x} * e;
        out.append(row, static_cast<size_t>(e) * pm->width);
    }
    return out;
}

// Every byte of every row (padding too) set from its place and the seed.
void Fill(vx_pixelmap *pm, int seed)
{
    // The stride's size without its sign is the number of bytes to set in a row, while the signed
    // stride below still finds where the row starts. The base offsets are not used, so this suits
    // whole pixelmaps and not sub-pixelmaps.
    const int rows = pm->height, row_bytes = pm->row_bytes < 0 ? -pm->row_bytes : pm->row_bytes;
    // Values wrap at 256. With seed 1, byte 2 of row 1 becomes 1 + 7 + 6 = 14. Because padding is
    // filled as well, a writer that let padding into the file would change the compared bytes.
    for (int y = 0; y < rows; ++y)
        for (int i = 0; i < row_bytes; ++i)
            static_cast<unsigned char *>(pm->pixels)[static_cast<ptrdiff_t>(y) * pm->row_bytes + i] =
                static_cast<unsigned char>(seed + 7 * y + 3 * i);
}

// The chunk ids of a binary file, in order.
std::vector<vx_uint32> ChunkIds(const std::string &bytes)
{
    std::vector<vx_uint32> ids;
    auto get32 = [&](size_t at) {
        // Numbers in the file are high byte first. Each char goes through unsigned char, or a byte
        // of 0x80 and above would be sign-extended and spoil the higher bits.
        return vx_uint32{static_cast<unsigned char>(bytes[at])} << 24 |
               vx_uint32{static_cast<unsigned char>(bytes[at + 1])} << 16 |
               vx_uint32{static_cast<unsigned char>(bytes[at + 2])} << 8 | static_cast<unsigned char>(bytes[at + 3]);
    };
    // A chunk is a 4-byte id, a 4-byte length and that many bytes of data. In the example,
    // FILE_INFO at 0 has length 8, so the next id is read at 16. The closing chunk has length 0
    // and is still listed, as its 8 header bytes fit.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8 + get32(at + 4))
        ids.push_back(get32(at));
    return ids;
}

// Gives each test a running engine over a temporary drive, and captures what the engine reports.
// The two members are built before the constructor's body and destroyed after the destructor's
// body, so the folder and the capture outlast the engine.
class PmFile : public ::testing::Test {
protected:
    PmFile()
    {
        std::filesystem::create_directories(root / "drive_c");
        // A check that returns early cannot be used in a constructor, so a failed start is
        // recorded and the test still runs.
        EXPECT_EQ(VxBegin(), VXE_OK);
    }

    ~PmFile() override
    {
        // Loading and saving work on a shared stack of half-built objects. Whatever a test did,
        // broken files included, it must leave that stack empty.
        EXPECT_EQ(DfStackDepth(), 0u);
        // The write mode is engine-wide and stays as the last Save left it, so it is put back for
        // the next test.
        VxWriteModeSet(VX_FS_MODE_BINARY);
        VxEnd();
    }

    // Allocates a pixelmap and fills it with a pattern that depends on the seed, so two pixelmaps
    // with different seeds can be told apart. It returns null after recording a failure, which is
    // why callers check the result before using it.
    vx_pixelmap *Make(vx_uint8 type, int w, int h, const char *name, int seed = 1, int flags = 0)
    {
        vx_pixelmap *pm = VxPixelmapAllocate(type, w, h, nullptr, flags);
        EXPECT_NE(pm, nullptr);
        if (pm != nullptr) {
            // With no name the identifier is left as the allocation made it. Otherwise the copy is
            // made as a resource below the pixelmap.
            if (name)
                pm->identifier = VxResStrDup(pm, name);
            Fill(pm, seed);
        }
        return pm;
    }

    // Saves in the given form; the file's bytes.
    std::string Save(const char *name, int mode, std::vector<vx_pixelmap *> pms)
    {
        // The mode must be set before the save, and it stays set after this returns.
        VxWriteModeSet(mode);
        EXPECT_EQ(VxPixelmapSaveMany(Path(name).c_str(), pms.data(), static_cast<vx_uint16>(pms.size())),
                  pms.size());
        return Bytes(name);
    }

    vx_pixelmap *Load(const char *name) { return VxPixelmapLoad(Path(name).c_str()); }

    void Put(const char *name, const std::string &bytes) { root.Write(std::string("drive_c/") + name, bytes); }
    std::string Bytes(const char *name) const
    {
        // A missing file yields a marker text instead of an empty string, so a comparison fails
        // with a readable reason.
        return root.Read(std::string("drive_c/") + name).value_or("<missing>");
    }
    // The engine sees drive C, while Put and Bytes reach the same file through the drive_c folder
    // of the temporary root.
    static std::string Path(const char *name) { return std::string("c:\\") + name; }

    TempRoot root;
    DiagCapture diag;
};

// A 2 x 2 INDEX_8 pixelmap named ab with pixels 1, 2, 3, 4 and no palette.
const char kExampleBinary[] = "00 00 00 12 00 00 00 08 00 00 00 02 00 00 00 02 "
                              "00 00 00 3D 00 00 00 10 03 00 02 00 02 00 02 00 00 00 00 00 00 61 62 00 "
                              "00 00 00 21 00 00 00 0C 00 00 00 04 00 00 00 01 01 02 03 04 "
                              "00 00 00 00 00 00 00 00";

// The number after a chunk's name counts the lines that follow it: 9 for the record's struct line
// and eight fields, 3 for the block, size and data lines of PIXELS. The record's id has no name in
// this form, so it appears as hex; 0x3d is the 61 seen in the binary form.
const char kExampleText[] = "*FILE_INFO        3\n"
                            "  struct    file_info\n"
                            "    enum_32   FILE_TYPE_PIXELMAP                       # type\n"
                            "    uint_32   2                                        # version\n"
                            "*0x0000003d 9\n"
                            "  struct    vx_pixelmap\n"
                            "    enum_8    VX_PMT_INDEX_8                           # type\n"
                            "    uint_16   2                                        # row_bytes\n"
                            "    uint_16   2                                        # width\n"
                            "    uint_16   2                                        # height\n"
                            "    uint_16   0                                        # origin_x\n"
                            "    uint_16   0                                        # origin_y\n"
                            "    uint_16   0                                        # mip_offset\n"
                            "    asciz     \"ab\"                                     # identifier\n"
                            "*PIXELS           3\n"
                            "  block 4\n"
                            "  size 1\n"
                            "    00000000: 01020304\n"
                            "*END              0\n";

TEST_F(PmFile, TheExamplePixelmapByteForByteAndLineForLine)
{
    vx_pixelmap *pm = Make(VX_PMT_INDEX_8, 2, 2, "ab");
    ASSERT_NE(pm, nullptr);
    // Without padding in memory, the comparison below could not show that the writer leaves it
    // out.
    ASSERT_GT(pm->row_bytes, 2) << "rows in memory are padded; the file's are not";
    const unsigned char pixels[] = {1, 2, 3, 4};
    // Pixel i goes to row i / 2 and column i % 2, using the real stride. Value 4, at i = 3, lands
    // in row 1, column 1.
    for (int i = 0; i < 4; ++i)
        static_cast<unsigned char *>(pm->pixels)[(i / 2) * pm->row_bytes + i % 2] = pixels[i];

    // VxPixelmapSave is called directly here, without the Save helper that would set the mode.
    VxWriteModeSet(VX_FS_MODE_BINARY);
    EXPECT_EQ(VxPixelmapSave(Path("ab.pix").c_str(), pm), 1u);
    EXPECT_EQ(Hex(Bytes("ab.pix")), kExampleBinary);
    EXPECT_EQ(Save("ab.txt", VX_FS_MODE_TEXT, {pm}), kExampleText);

    // Both forms read back the same pixelmap.
    Put("ab.pix", FromHex(kExampleBinary));
    // The binary file was just rewritten from the expected bytes, so its loading is tested apart
    // from what the save produced.
    for (const char *name : {"ab.pix", "ab.txt"}) {
        SCOPED_TRACE(name);
        vx_pixelmap *back = Load(name);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, VX_PMT_INDEX_8);
        EXPECT_EQ(back->width, 2);
        EXPECT_EQ(back->height, 2);
        EXPECT_EQ(back->row_bytes, 2);
        EXPECT_EQ(back->base_x + back->base_y + back->origin_x + back->origin_y + back->mip_offset, 0);
        EXPECT_STREQ(back->identifier, "ab");
        // The name and the pixels must hang below the loaded pixelmap in the resource tree, so
        // that they belong to it and not to the loader.
        EXPECT_TRUE(VxResIsChild(back, back->identifier));
        EXPECT_TRUE(VxResIsChild(back, back->pixels));
        EXPECT_EQ(Hex(Packed(back)), "01 02 03 04");
        EXPECT_TRUE(back->flags & VX_PMF_CONTIGUOUS);
        EXPECT_EQ(back->palette, nullptr);
        // A memory pixelmap like any other.
        EXPECT_EQ(VxPixelmapPixelGet(back, 1, 1), 4u);
        VxPixelmapFree(back);
    }
    EXPECT_TRUE(diag.warnings.empty());
    EXPECT_TRUE(diag.failures.empty());
}

// Every named type through both forms: binary -> load -> text -> load ->
// binary gives the same bytes and the same pixels; origins keep their sign.
TEST_F(PmFile, EveryTypeRoundTripsThroughBothForms)
{
    // The type also serves as the seed, so neighbouring types get different pixels.
    for (vx_uint8 type = 0; type < kNamedTypes; ++type) {
        SCOPED_TRACE(static_cast<int>(type));
        vx_pixelmap *pm = Make(type, 5, 3, "map", type);
        ASSERT_NE(pm, nullptr);
        // The record writes its origins as uint_16 fields, so a negative value shows whether the
        // sign comes back.
        pm->origin_x = -3;
        pm->origin_y = 7;
        const std::string first = Save("a.pix", VX_FS_MODE_BINARY, {pm});
        vx_pixelmap *a = Load("a.pix");
        ASSERT_NE(a, nullptr);
        const std::string text = Save("a.txt", VX_FS_MODE_TEXT, {a});
        vx_pixelmap *b = Load("a.txt");
        ASSERT_NE(b, nullptr);
        // The binary file made from the text copy must equal the very first one, so neither form
        // may lose or change a field on the way.
        EXPECT_EQ(Hex(Save("b.pix", VX_FS_MODE_BINARY, {b})), Hex(first));
        EXPECT_EQ(Save("b.txt", VX_FS_MODE_TEXT, {b}), text);
        for (vx_pixelmap *back : {a, b}) {
            EXPECT_EQ(back->type, type);
            EXPECT_EQ(back->width, 5);
            EXPECT_EQ(back->height, 3);
            EXPECT_EQ(back->origin_x, -3);
            EXPECT_EQ(back->origin_y, 7);
            // A loaded pixelmap has no padding: five pixels of 3 bytes give rows of exactly 15
            // bytes. For types under 8 bits a pixel, both sides are 0.
            EXPECT_EQ(back->row_bytes, BytesPerPixel(pm) * 5);
            EXPECT_EQ(Hex(Packed(back)), Hex(Packed(pm)));
        }
        VxPixelmapFree(pm);
        VxPixelmapFree(a);
        VxPixelmapFree(b);
    }
    EXPECT_TRUE(diag.warnings.empty());
    EXPECT_TRUE(diag.failures.empty());
}

// Types without a name still travel in the binary form.
TEST_F(PmFile, UnnamedTypesRoundTripInBinary)
{
    vx_pixelmap *pm = Make(VX_PMT_DEPTH_8, 3, 2, nullptr, 9);
    ASSERT_NE(pm, nullptr);
    const std::string bytes = Save("d.pix", VX_FS_MODE_BINARY, {pm});
    // FILE_INFO takes 16 bytes and the record's chunk header 8 more, so offset 24 is the record's
    // first byte, the type.
    EXPECT_EQ(static_cast<unsigned char>(bytes[24]), VX_PMT_DEPTH_8);
    vx_pixelmap *back = Load("d.pix");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, VX_PMT_DEPTH_8);
    EXPECT_STREQ(back->identifier, "") << "a null name is written as the lone 0 byte and read as empty";
    EXPECT_EQ(Hex(Packed(back)), Hex(Packed(pm)));
}

// A pixel smaller than a byte counts as 0 bytes in the file's arithmetic, so no pixel data is
// stored. Such a pixelmap needs 0 bytes and gets 0, so it loads without the warning that a short
// block causes.
TEST_F(PmFile, SubBytePixelsWriteAnEmptyBlock)
{
    for (vx_uint8 type : {VX_PMT_INDEX_1, VX_PMT_INDEX_2, VX_PMT_INDEX_4}) {
        SCOPED_TRACE(static_cast<int>(type));
        vx_pixelmap *pm = Make(type, 16, 2, "bits");
        ASSERT_NE(pm, nullptr);
        const std::string bytes = Save("bits.pix", VX_FS_MODE_BINARY, {pm});
        // The PIXELS chunk: 8 bytes long, count 0, element size 1.
        EXPECT_NE(Hex(bytes).find("00 00 00 21 00 00 00 08 00 00 00 00 00 00 00 01 00 00 00 00"), std::string::npos);
        // With no data line, the chunk counts 2 lines, the block and the size.
        EXPECT_NE(Save("bits.txt", VX_FS_MODE_TEXT, {pm}).find("*PIXELS           2\n  block 0\n  size 1\n*END"),
                  std::string::npos);
        for (const char *name : {"bits.pix", "bits.txt"}) {
            vx_pixelmap *back = Load(name);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->type, type);
            EXPECT_EQ(back->width, 16);
            EXPECT_EQ(back->row_bytes, 0);
            // Even with nothing to read, the loaded pixelmap has a pixel pointer, so code that
            // tests for null still sees a pixelmap with storage.
            EXPECT_NE(back->pixels, nullptr);
        }
    }
    EXPECT_TRUE(diag.warnings.empty());
}

TEST_F(PmFile, SixteenBitPixelsTravelHighByteFirst)
{
    vx_pixelmap *pm = Make(VX_PMT_RGB_565, 2, 1, nullptr);
    ASSERT_NE(pm, nullptr);
    VxPixelmapPixelSet(pm, 0, 0, 0x1234);
    VxPixelmapPixelSet(pm, 1, 0, 0xABCD);
    // The pattern starts with the count 2 and the element size 2, so it pins the block's header as
    // well as the byte order of each value.
    EXPECT_NE(Hex(Save("w.pix", VX_FS_MODE_BINARY, {pm})).find("00 00 00 02 00 00 00 02 12 34 AB CD"),
              std::string::npos);
    EXPECT_NE(Save("w.txt", VX_FS_MODE_TEXT, {pm}).find("    00000000: 1234abcd\n"), std::string::npos);
    for (const char *name : {"w.pix", "w.txt"}) {
        vx_pixelmap *back = Load(name);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(VxPixelmapPixelGet(back, 0, 0), 0x1234u);
        EXPECT_EQ(VxPixelmapPixelGet(back, 1, 0), 0xABCDu);
    }
}

// Only the pixelmap's own rectangle is written, rows packed, top row first.
TEST_F(PmFile, SubPixelmapsAndBottomUpRowsAreWrittenPacked)
{
    vx_pixelmap *whole = Make(VX_PMT_RGB_888, 7, 5, "whole");
    ASSERT_NE(whole, nullptr);
    // A window of 3 x 2 pixels at column 2, row 1 of the 7 x 5 pixelmap. Its pixels are surrounded
    // by others that must not reach the file.
    vx_pixelmap *sub = VxPixelmapAllocateSub(whole, 2, 1, 3, 2);
    ASSERT_NE(sub, nullptr);
    // Three pixels of 3 bytes need 9. A longer stride proves that there is something between the
    // window's rows to leave out.
    ASSERT_GT(sub->row_bytes, 9);
    vx_pixelmap *up = Make(VX_PMT_RGB_565, 3, 3, "up", 5, VX_PMAF_BOTTOM_UP);
    ASSERT_NE(up, nullptr);
    // The negative stride is the condition under test; with a positive one this pixelmap would be
    // an ordinary case.
    ASSERT_LT(up->row_bytes, 0);
    for (vx_pixelmap *pm : {sub, up}) {
        Save("packed.pix", VX_FS_MODE_BINARY, {pm});
        vx_pixelmap *back = Load("packed.pix");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->row_bytes, BytesPerPixel(pm) * pm->width);
        EXPECT_EQ(back->base_x + back->base_y, 0);
        EXPECT_EQ(Hex(Packed(back)), Hex(Packed(pm)));
        // Reading through the engine's own accessor is a second check that does not rest on
        // Packed's address arithmetic.
        for (int y = 0; y < pm->height; ++y)
            for (int x = 0; x < pm->width; ++x)
                EXPECT_EQ(VxPixelmapPixelGet(back, x, y), VxPixelmapPixelGet(pm, x, y)) << x << "," << y;
    }
}

TEST_F(PmFile, PalettesTravelInsideTheirPixelmap)
{
    vx_pixelmap *pm = Make(VX_PMT_INDEX_8, 4, 2, "picture", 1);
    vx_pixelmap *palette = Make(VX_PMT_RGBX_888, 1, 4, "palette", 2);
    vx_pixelmap *inner = Make(VX_PMT_RGB_565, 1, 2, "inner", 3);
    ASSERT_TRUE(pm && palette && inner);
    // The palette has a palette of its own, so the nesting is three deep and attaching has to work
    // at more than one level.
    palette->palette = inner;
    pm->palette = palette;
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        SCOPED_TRACE(mode);
        const std::string bytes = Save("pal", mode, {pm});
        if (mode == VX_FS_MODE_BINARY) {
            // The records come outermost first and the pixels innermost first. Reading pushes
            // three pixelmaps; 33 fills the top one, and 34 then attaches it to the one below. So
            // inner joins palette, palette joins picture, and picture's own pixels come last.
            EXPECT_EQ(ChunkIds(bytes), (std::vector<vx_uint32>{18, 61, 61, 61, 33, 34, 33, 34, 33, 0}));
        }
        vx_pixelmap *back = Load("pal");
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->palette, nullptr);
        ASSERT_NE(back->palette->palette, nullptr);
        EXPECT_STREQ(back->palette->identifier, "palette");
        EXPECT_EQ(back->palette->width, 1);
        EXPECT_EQ(back->palette->height, 4);
        EXPECT_EQ(Hex(Packed(back->palette)), Hex(Packed(palette)));
        EXPECT_EQ(Hex(Packed(back->palette->palette)), Hex(Packed(inner)));
        EXPECT_EQ(Hex(Packed(back)), Hex(Packed(pm)));
        // Each palette must belong to the pixelmap that uses it, level by level.
        EXPECT_TRUE(VxResIsChild(back, back->palette));
        EXPECT_TRUE(VxResIsChild(back->palette, back->palette->palette));
        VxPixelmapFree(back);
    }
}

TEST_F(PmFile, MipChainsAreOneRunOfLevels)
{
    // Levels of 4 x 4, 2 x 2 and 1 x 1 16-bit pixels: 21 elements.
    std::vector<unsigned char> chain(42);
    // The bytes run from 1 to 42 across all three levels, so a level that is missing or moved
    // shows up.
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = static_cast<unsigned char>(i + 1);
    // The chain is passed in as ready storage because the smaller levels lie behind the 4 x 4 one,
    // outside the pixelmap's own rectangle.
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_RGB_565, 4, 4, chain.data(), 0);
    ASSERT_NE(pm, nullptr);
    // With this set, the saved block covers the levels behind the first as well: 16 + 4 + 1
    // elements instead of 16.
    pm->mip_offset = 1;
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        const std::string bytes = Save("mip", mode, {pm});
        if (mode == VX_FS_MODE_BINARY) {
            // The length 0x32 is 50, the 8 bytes of count and size plus 42 of pixels, and the
            // count 0x15 is 21. The bytes 1 and 2 in memory appear as 02 01, since each 16-bit
            // element is written high byte first.
            EXPECT_NE(Hex(bytes).find("00 00 00 21 00 00 00 32 00 00 00 15 00 00 00 02 02 01 04 03"),
                      std::string::npos);
        }
        vx_pixelmap *back = Load("mip");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->mip_offset, 1);
        // The comparison spans the full 42 bytes; Packed would stop after the 32 bytes of the
        // first level.
        EXPECT_EQ(std::memcmp(back->pixels, chain.data(), chain.size()), 0);
    }
}

TEST_F(PmFile, SeveralPixelmapsToAFile)
{
    vx_pixelmap *a = Make(VX_PMT_INDEX_8, 2, 2, "a", 1);
    vx_pixelmap *b = Make(VX_PMT_RGB_555, 3, 1, "b", 2);
    vx_pixelmap *c = Make(VX_PMT_ALPHA_8, 1, 1, "c", 3);
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        SCOPED_TRACE(mode);
        Save("three", mode, {a, b, c});
        vx_pixelmap *got[3] = {};
        // The last argument limits how many are taken. With room for two, the third stays in the
        // file and got[2] keeps its null.
        EXPECT_EQ(VxPixelmapLoadMany(Path("three").c_str(), got, 2), 2u);
        ASSERT_TRUE(got[0] && got[1]);
        EXPECT_STREQ(got[0]->identifier, "a");
        EXPECT_STREQ(got[1]->identifier, "b");
        EXPECT_EQ(got[2], nullptr);
        EXPECT_EQ(VxPixelmapLoadMany(Path("three").c_str(), got, 3), 3u);
        EXPECT_STREQ(got[2]->identifier, "c");
        EXPECT_EQ(Hex(Packed(got[2])), Hex(Packed(c)));
        // The single loader takes the first pixelmap of a longer file.
        vx_pixelmap *first = Load("three");
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->identifier, "a");
    }
}

TEST_F(PmFile, FilesThatCannotBeOpened)
{
    vx_pixelmap *got[1] = {};
    EXPECT_EQ(Load("missing"), nullptr);
    EXPECT_EQ(VxPixelmapLoadMany(Path("missing").c_str(), got, 1), 0u);
    // A file that opens but is not a data file gives null too, and like a missing one it causes no
    // report.
    Put("other", "not a data file at all");
    EXPECT_EQ(Load("other"), nullptr);
    vx_pixelmap *pm = Make(VX_PMT_INDEX_8, 1, 1, nullptr);
    EXPECT_EQ(VxPixelmapSave("c:\\no such folder\\x.pix", pm), 0u);
    EXPECT_EQ(VxPixelmapSaveMany("c:\\no such folder\\x.pix", &pm, 1), 0u);
    // This must come before the null arguments below, as those do report failures and the capture
    // keeps them.
    EXPECT_TRUE(diag.warnings.empty());
    EXPECT_TRUE(diag.failures.empty());

    // A null file name is a broken precondition, unlike a folder that does not exist: it reports
    // the failed condition. The capture lets the call go on, so it can still return 0.
    EXPECT_EQ(VxPixelmapSave(nullptr, pm), 0u);
    EXPECT_TRUE(diag.Failed("filename != NULL"));
    EXPECT_EQ(VxPixelmapSaveMany(Path("x").c_str(), nullptr, 1), 0u);
    EXPECT_TRUE(diag.Failed("pixelmaps != NULL"));
}

// Broken binary files, with a handler that returns: what is loaded, and what
// is said. The record is the example's unless a case says otherwise.
struct BrokenCase {
    const char *what;
    // A pattern for Expand, not plain hex: the words R, P and E stand for whole chunks and any
    // other word is a byte.
    const char *hex;
    int loaded;          // pixelmaps taken
    const char *message; // a failure or warning that contains this
    const char *pixels;  // of the first pixelmap taken, packed
};

// These four end in a space so that they can be joined in any order and still be read as separate
// bytes.
const char kInfo[] = "00 00 00 12 00 00 00 08 00 00 00 02 00 00 00 02 ";
const char kRecord[] = "00 00 00 3D 00 00 00 10 03 00 02 00 02 00 02 00 00 00 00 00 00 61 62 00 ";
// The length 0x0C is 12: 4 bytes of count, 4 of element size and the 4 pixels.
const char kPixels[] = "00 00 00 21 00 00 00 0C 00 00 00 04 00 00 00 01 01 02 03 04 ";
const char kEnd[] = "00 00 00 00 00 00 00 00 ";

// Most lengths here are true, so each case breaks one thing. The short block's 0x0A is 8 + 2
// bytes, the wide row is 65535 pixels of 4 bytes, or 262140, and the older record is 14 bytes
// instead of 16 because it lacks mip_offset.
const BrokenCase kBrokenCases[] = {
    {"no END at the end of the file", "R P", 1, nullptr, "01 02 03 04"},
    {"no PIXELS chunk", "R E", 0, "0 bytes of pixels for the 4 it needs; it is dropped", nullptr},
    {"a short block, then a whole pixelmap", "R 00 00 00 21 00 00 00 0A 00 00 00 02 00 00 00 01 05 06 E R P E", 1,
     "2 bytes of pixels for the 4 it needs; it is dropped", "01 02 03 04"},
    {"a block of 0x7FFFFFFF elements", "R 00 00 00 21 00 00 00 0C 7F FF FF FF 00 00 00 01 01 02 03 04 E", 0,
     "block too long: 2147483647", nullptr},
    {"a block of 2-byte elements", "R 00 00 00 21 00 00 00 0C 00 00 00 02 00 00 00 02 01 02 03 04 E", 0,
     "block size mismatch", nullptr},
    {"PIXELS before any pixelmap", "P R P E", 1, "DatafileStack type mismatch, wanted 2, got 21", "01 02 03 04"},
    {"ADD_MAP without a pixelmap below", "R P 00 00 00 22 00 00 00 00 E", 0,
     "DatafileStack type mismatch, wanted 2, got 21", nullptr},
    {"type 200", "00 00 00 3D 00 00 00 10 C8 00 02 00 02 00 02 00 00 00 00 00 00 61 62 00 P E", 0,
     "200 is not a pixel type", nullptr},
    {"a row longer than a pixelmap row", "00 00 00 3D 00 00 00 10 08 00 02 FF FF 00 02 00 00 00 00 00 00 61 62 00 P E",
     0, "a row of 262140 bytes", nullptr},
    {"a record cut short", "00 00 00 3D 00 00 00 10 03 00 02 00", 1, "Unexpected EOF in strructure", nullptr},
    {"a palette without its ADD_MAP: the one with pixels taken", "R R P E", 1, "0 bytes of pixels for the 4",
     "01 02 03 04"},
    {"the older record", "00 00 00 03 00 00 00 0E 03 00 02 00 02 00 02 00 00 00 00 61 62 00 P E", 1, nullptr,
     "01 02 03 04"},
    {"a chunk length beyond the file", "R 00 00 00 63 00 00 10 00 01 02", 0, "0 bytes of pixels", nullptr},
    {"a file cut inside the second pixelmap's pixels: that one is dropped",
     "R P E R 00 00 00 21 00 00 00 0C 00 00 00 04 00 00 00 01 01 02", 1, "Unexpected EOF in block", "01 02 03 04"},
};

// The case's bytes after FILE_INFO; R, P and E stand for the example's
// record, PIXELS and END chunks.
std::string Expand(const char *pattern)
{
    std::string hex = kInfo;
    std::istringstream words(pattern);
    // "R E" becomes the file header, the record and the end chunk. A lone E cannot be mistaken for
    // data, because the data words have two digits.
    for (std::string word; words >> word;)
        hex += word == "R" ? kRecord : word == "P" ? kPixels : word == "E" ? kEnd : word + " ";
    return hex;
}

TEST_F(PmFile, BrokenFilesLoadWhatCanBeLoaded)
{
    for (const BrokenCase &c : kBrokenCases) {
        SCOPED_TRACE(c.what);
        // The captured reports add up, so without clearing them a message from an earlier case
        // could satisfy this one.
        diag.failures.clear();
        diag.warnings.clear();
        Put("broken", FromHex(Expand(c.hex)));
        vx_pixelmap *got[2] = {};
        EXPECT_EQ(VxPixelmapLoadMany(Path("broken").c_str(), got, 2), static_cast<vx_uint32>(c.loaded));
        // Checked in every case, as an object left on the stack would be found by the next load
        // and change its result.
        EXPECT_EQ(DfStackDepth(), 0u);
        if (c.message) {
            // Some faults are reported as failures and others as warnings; the table does not say
            // which, so either will do.
            EXPECT_TRUE(diag.Failed(c.message) || diag.Warned(c.message));
        }
        if (c.pixels) {
            ASSERT_NE(got[0], nullptr);
            EXPECT_EQ(Hex(Packed(got[0])), c.pixels);
        }
        // The slots beyond the loaded count are still null and are skipped.
        for (vx_pixelmap *pm : got)
            if (pm)
                VxPixelmapFree(pm);
    }
}

// A header can claim far more than the file contains. The loader must not ask for the claimed 64
// MB up front, and must drop the pixelmap once the block proves too short.
TEST_F(PmFile, AClaimedSizeCostsOnlyWhatTheFileHolds)
{
    // 4096 x 4096 RGBA_8888 (64 MB) with four bytes of pixels, in each form.
    const std::string record = "00 00 00 3D 00 00 00 0F 08 40 00 10 00 10 00 00 00 00 00 00 00 62 00 ";
    // The record's length is 0x0F, one less than the example's, because the name is one letter.
    // Its row_bytes 0x4000 is 4096 pixels of 4 bytes.
    const std::string bin = FromHex(Expand((record + "00 00 00 21 00 00 00 0C 00 00 00 01 00 00 00 04 01 02 03 04 E").c_str()));
    // The same pixelmap as text, without column alignment or trailing comments, neither of which
    // the reader needs.
    const std::string text = "*FILE_INFO 3\n  struct file_info\n    enum_32 FILE_TYPE_PIXELMAP\n    uint_32 2\n"
                             "*0x0000003d 9\n  struct vx_pixelmap\n    enum_8 VX_PMT_RGBA_8888\n    uint_16 16384\n"
                             "    uint_16 4096\n    uint_16 4096\n    uint_16 0\n    uint_16 0\n    uint_16 0\n"
                             "    asciz \"b\"\n*PIXELS 3\n  block 1\n  size 4\n    00000000: 01020304\n*END 0\n";
    for (const std::string &content : {bin, text}) {
        SCOPED_TRACE(content.substr(0, 4));
        diag.warnings.clear();
        Put("big", content);
        vx_pixelmap *got = nullptr;
        // Declared outside the block so that the figure survives the watcher.
        size_t largest;
        {
            // The watcher lives for the load alone, so the allocations of the other steps do not
            // count.
            quon::test::FailingAllocator watch; // never fails
            EXPECT_EQ(VxPixelmapLoadMany(Path("big").c_str(), &got, 1), 0u);
            largest = watch.largest_size();
        }
        // The limit is 1 MB, far under the 67108864 bytes claimed, yet it leaves room for the
        // loader's ordinary buffers.
        EXPECT_LT(largest, size_t{1} << 20);
        EXPECT_TRUE(diag.Warned("Pixelmap \"b\": 4 bytes of pixels for the 67108864 it needs; it is dropped"))
            << (diag.warnings.empty() ? (diag.failures.empty() ? "" : diag.failures[0]) : diag.warnings[0]);
    }
}

TEST_F(PmFile, MoreNestedPixelmapsThanTheStackHolds)
{
    std::string pattern;
    // Each record puts another pixelmap on the stack and nothing takes one off, so ten more than
    // its size must run into the limit.
    for (int i = 0; i < DF_STACK_SIZE + 10; ++i)
        pattern += "R ";
    Put("deep", FromHex(Expand(pattern.c_str())));
    vx_pixelmap *got[2] = {};
    EXPECT_EQ(VxPixelmapLoadMany(Path("deep").c_str(), got, 2), 0u) << "none has pixels";
    EXPECT_TRUE(diag.Failed("DatafileStack Overflow"));
    // The overflow must not leave the stack full; the unfinished pixelmaps are cleared away before
    // the load returns.
    EXPECT_EQ(DfStackDepth(), 0u);
}

} // namespace
} // namespace quon::test
