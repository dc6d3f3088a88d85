// TGA loading on files made byte by byte: pixel types, orders, run-length
// packets, colour maps, refused kinds and damaged files.
#include <string>
#include <vector>

#include "fmt/tga_fixture.h"

namespace {

using quon::test::FailingAllocator;
using quon::test::Pixels;
using quon::test::TgaFile;
using quon::test::TgaTest;
using Values = std::vector<uint32_t>;

// Pixel values as the file stores them: little-endian, bytes bytes each.
std::string Le(const Values &values, int bytes)
{
    // The lowest byte goes first: 0x83EA with bytes = 2 becomes EA 83.
    std::string out;
    for (uint32_t v : values)
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

// Takes ints so that values above 127 can be listed without a cast at each call; every one is cut
// to a byte here.
std::string Raw(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

using Tga = TgaTest;

// Sends the same kind of three-pixel file through each supported type and depth and expects Pixels
// to return the stored numbers unchanged, with no colour conversion on the way.
TEST_F(Tga, PixelTypesKeepTheFileValues)
{
    struct Case {
        uint8_t type, depth;
        vx_uint32 flags;
        vx_uint8 pixel_type;
        Values values;
    };
    const Case cases[] = {
        {1, 8, 0, VX_PMT_INDEX_8, {0x00, 0xFF, 0x7E}},
        {2, 15, 0, VX_PMT_RGB_555, {0x7FFF, 0x001F, 0x0421}},
        // 16 bits are x-5-5-5 too; the attribute bit stays in the value.
        {2, 16, 0, VX_PMT_RGB_555, {0x541F, 0x83EA, 0xFFFF}},
        {2, 24, 0, VX_PMT_RGB_888, {0x112233, 0xFF0000, 0x0000FF}},
        {2, 32, 0, VX_PMT_RGBX_888, {0x80112233, 0x00FF0000, 0xFF0000FF}},
        {2, 32, VX_TGAF_ALPHA, VX_PMT_RGBA_8888, {0x80112233, 0x00FF0000, 0xFF0000FF}},
        {10, 16, 0, VX_PMT_RGB_555, {0x541F, 0x83EA, 0xFFFF}},
        {10, 32, VX_TGAF_ALPHA, VX_PMT_RGBA_8888, {0x80112233, 0x00FF0000, 0xFF0000FF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", depth " << int(c.depth));
        TgaFile f{.type = c.type, .width = 3, .depth = c.depth};
        // Rounds up to whole bytes, so 15-bit pixels take (15 + 7) / 8 = 2 bytes, as 16-bit ones
        // do.
        const int bytes = (c.depth + 7) / 8;
        // Run-length files get one raw packet of all three pixels.
        f.data = (c.type == 10 ? Raw({0x02}) : "") + Le(c.values, bytes);
        vx_pixelmap *pm = Load(f.Bytes(), c.flags);
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(pm->type, c.pixel_type);
        EXPECT_EQ(pm->width, 3);
        EXPECT_EQ(pm->height, 1);
        // Holds for the type 1 case too, because map_present stays 0 in these files.
        EXPECT_EQ(pm->palette, nullptr);
        EXPECT_STREQ(pm->identifier, "c:\\image.tga");
        // The name has to be a child resource of the pixelmap, which ties its lifetime to the
        // pixelmap's.
        EXPECT_TRUE(VxResIsChild(pm, pm->identifier));
        EXPECT_EQ(Pixels(pm), c.values);
        VxPixelmapFree(pm);
    }
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_EQ(OpenFiles(), 0);
}

// Two rows of values counting from 1 in file order, read under each
// descriptor; an even width too, whose mirrored rows move every pixel.
TEST_F(Tga, RowAndPixelOrders)
{
    struct Case {
        uint8_t descriptor;
        uint16_t width;
        Values top_down; // the pixelmap's rows from the top
    };
    // Bit 0x20 says that the file starts with the top row, bit 0x10 that each row runs from right
    // to left. With 0x10 and width 3 the file holds 1 2 3 for the bottom row and 4 5 6 for the top
    // one; mirrored, the top row reads 6 5 4 and the bottom one 3 2 1.
    const Case cases[] = {
        {0x00, 3, {4, 5, 6, 1, 2, 3}},
        {0x10, 3, {6, 5, 4, 3, 2, 1}},
        {0x20, 3, {1, 2, 3, 4, 5, 6}},
        {0x30, 3, {3, 2, 1, 6, 5, 4}},
        {0x00, 4, {5, 6, 7, 8, 1, 2, 3, 4}},
        {0x10, 4, {8, 7, 6, 5, 4, 3, 2, 1}},
        {0x30, 4, {4, 3, 2, 1, 8, 7, 6, 5}},
    };
    for (const Case &c : cases) {
        for (uint8_t depth : {8, 16, 24, 32}) {
            for (bool rle : {false, true}) {
                SCOPED_TRACE(testing::Message() << "descriptor " << int(c.descriptor) << ", width " << c.width
                                                << ", depth " << int(depth) << (rle ? ", run-length" : ""));
                // Adding 8 to a plain type gives its run-length form: 1 becomes 9 and 2 becomes
                // 10.
                const uint8_t type = depth == 8 ? 1 : 2;
                TgaFile f{.type = uint8_t(rle ? type + 8 : type), .width = c.width, .height = 2, .depth = depth,
                          .descriptor = c.descriptor};
                // Spread each value over every byte, so a mirrored row with
                // its bytes in the wrong order inside a pixel shows.
                const uint32_t spread = depth == 8 ? 1 : depth == 16 ? 0x0101 : depth == 24 ? 0x010101 : 0x01010101;
                Values file_order, expected;
                // The extra 0x10 makes the lowest byte differ from the rest. At 24 bits the value
                // 1 becomes 0x010111, stored as 11 01 01, so swapped bytes cannot go unnoticed.
                // Values end at 8, so the addition never carries into the next byte.
                for (uint32_t v = 1; v <= 2u * c.width; ++v)
                    file_order.push_back(v * spread + (depth > 8 ? 0x10 : 0));
                for (uint32_t v : c.top_down)
                    expected.push_back(v * spread + (depth > 8 ? 0x10 : 0));
                // One raw packet holds both rows.
                f.data = (rle ? Raw({uint8_t(2 * c.width - 1)}) : "") + Le(file_order, depth / 8);
                // Without the alpha flag 32-bit files load as RGBX, but Pixels still returns the
                // top byte, so all four bytes of a pixel are compared.
                vx_pixelmap *pm = Load(f.Bytes());
                ASSERT_NE(pm, nullptr);
                EXPECT_EQ(Pixels(pm), expected);
                VxPixelmapFree(pm);
            }
        }
    }
}

TEST_F(Tga, RunLengthPackets)
{
    struct Case {
        const char *what;
        uint16_t width, height;
        uint8_t depth;
        std::string data;
        Values top_down;
    };
    // The high bit of a packet byte marks a run and the low seven bits hold the count less one, so
    // 0x83 is a run of four and 0x01 announces two raw values. Rows are stored from the bottom up
    // here: in the 2x2 case 0x82, 5 gives three fives and 0x00, 6 one six, so the file's rows are
    // 5 5 and 5 6, and the second is the top one. Counts beyond the image must be cut off at its
    // last pixel.
    const Case cases[] = {
        {"a run of four", 4, 1, 8, Raw({0x83, 7}), {7, 7, 7, 7}},
        {"raw then run", 4, 1, 8, Raw({0x01, 1, 2, 0x81, 3}), {1, 2, 3, 3}},
        {"a run on into the next row", 2, 2, 8, Raw({0x82, 5, 0x00, 6}), {5, 6, 5, 5}},
        {"raw values on into the next row", 3, 2, 8, Raw({0x04, 1, 2, 3, 4, 5, 0x00, 6}), {4, 5, 6, 1, 2, 3}},
        {"a run past the image, file ending there", 2, 1, 8, Raw({0x85, 9}), {9, 9}},
        {"raw values past the image are not read", 2, 1, 8, Raw({0x05, 1, 2}), {1, 2}},
        {"the longest packet", 130, 1, 8, Raw({0xFF, 4, 0x81, 8}), Values(128, 4)},
        {"16-bit run", 2, 1, 16, Raw({0x81, 0xEA, 0x83}), {0x83EA, 0x83EA}},
        {"24-bit run then raw", 3, 1, 24, Raw({0x81, 1, 2, 3, 0x00, 4, 5, 6}), {0x030201, 0x030201, 0x060504}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TgaFile f{.type = uint8_t(c.depth == 8 ? 9 : 10), .width = c.width, .height = c.height, .depth = c.depth};
        f.data = c.data;
        vx_pixelmap *pm = Load(f.Bytes());
        ASSERT_NE(pm, nullptr);
        // A copy, because the 130-pixel case lists only the 128 values of its first packet, 0xFF
        // being a run of 127 + 1.
        Values expected = c.top_down;
        if (c.width == 130) // the second packet fills the last two
            expected.insert(expected.end(), {8, 8});
        EXPECT_EQ(Pixels(pm), expected);
        VxPixelmapFree(pm);
    }
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(Tga, ColourMapEntriesFillThePalette)
{
    struct Case {
        uint8_t bits;
        std::string entries; // two entries
        Values slots;        // palette slots 0 and 1
    };
    // Entries are little-endian with blue in the lowest bits, so 33 22 11 is 0x112233. In the
    // 16-bit case 1F 80 is 0x801F: blue is 31, widened to 31 * 8 = 0xF8, and the top bit vanishes.
    // The fourth byte of a 32-bit entry is dropped as well.
    const Case cases[] = {
        {24, Raw({0x33, 0x22, 0x11, 0xFF, 0x00, 0x80}), {0x112233, 0x8000FF}},
        // 16 and 15 bits widen by 8; the attribute bit is dropped.
        {16, Raw({0xFF, 0x7F, 0x1F, 0x80}), {0xF8F8F8, 0x0000F8}},
        {15, Raw({0x00, 0x7C, 0xE0, 0x03}), {0xF80000, 0x00F800}},
        {32, Raw({0x33, 0x22, 0x11, 0x80, 0x01, 0x02, 0x03, 0xFF}), {0x112233, 0x030201}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bits) << "-bit entries");
        TgaFile f{.map_present = 1, .type = 1, .map_length = 2, .map_bits = c.bits, .width = 2, .depth = 8};
        f.map = c.entries;
        // The indices run against the order of the map, so a loader that ignored them or stored
        // slot numbers in sequence would fail the comparison below.
        f.data = Raw({1, 0});
        vx_pixelmap *pm = Load(f.Bytes());
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(Pixels(pm), (Values{1, 0}));
        vx_pixelmap *palette = pm->palette;
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->type, VX_PMT_RGBX_888);
        EXPECT_EQ(palette->width, 1);
        EXPECT_EQ(palette->height, 256);
        EXPECT_STREQ(palette->identifier, "c:\\image.tga");
        EXPECT_TRUE(VxResIsChild(pm, palette)) << "freed with the image";
        // The palette is one pixel wide and 256 high, so element i of this list is slot i.
        Values slots = Pixels(palette);
        EXPECT_EQ(Values(slots.begin(), slots.begin() + 2), c.slots);
        EXPECT_EQ(Values(slots.begin() + 2, slots.end()), Values(254, 0)) << "slots no entry reaches are black";
        VxPixelmapFree(pm);
    }
}

// Entries go to the slots of their own index; those of 256 and up are read
// and dropped; pixels may name slots the map never filled.
TEST_F(Tga, ColourMapIndicesPastTheMapOrThePalette)
{
    // The map covers indices 250 to 259, and its first six entries fit. The other four must still
    // be consumed, 12 bytes in all, or the pixels would be read from the middle of the map.
    TgaFile f{.map_present = 1, .type = 1, .map_first = 250, .map_length = 10, .map_bits = 24, .width = 3,
              .depth = 8};
    for (int i = 0; i < 10; ++i)
        f.map += Raw({i, 0, 0});
    f.data = Raw({255, 5, 250});
    vx_pixelmap *pm = Load(f.Bytes());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(Pixels(pm), (Values{255, 5, 250})) << "the pixels after the map were found";
    Values expected(256, 0);
    // Entry i has only its blue byte set, to i, so slot 250 + i must hold the value i.
    for (int i = 0; i < 6; ++i)
        expected[250 + i] = uint32_t(i);
    EXPECT_EQ(Pixels(pm->palette), expected);
    VxPixelmapFree(pm);
    EXPECT_TRUE(diag.failures.empty());
}

// A true-colour file may carry a colour map that its pixels do not use. The loader has to step
// over the id and the map by their exact sizes to reach the first pixel.
TEST_F(Tga, TrueColourImagesSkipTheirColourMap)
{
    for (uint8_t bits : {15, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << int(bits) << "-bit entries");
        TgaFile f{.map_present = 1, .type = 2, .map_length = 3, .map_bits = bits, .width = 2, .depth = 24};
        f.id = "an id field";
        // Entry sizes round up to whole bytes, so three 15-bit entries take 6 bytes. The filler
        // 0x77 occurs in no expected pixel, so stopping too early shows in the values.
        f.map = std::string(3 * ((bits + 7) / 8), '\x77');
        f.data = Le({0x010203, 0x040506}, 3);
        vx_pixelmap *pm = Load(f.Bytes());
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(pm->palette, nullptr);
        EXPECT_EQ(Pixels(pm), (Values{0x010203, 0x040506}));
        VxPixelmapFree(pm);
    }
}

// A missing map is no error for an indexed picture: the indices load as they are and the palette
// stays null.
TEST_F(Tga, ColourMappedImageWithoutAMapHasNoPalette)
{
    TgaFile f{.type = 9, .width = 2, .depth = 8};
    f.data = Raw({0x81, 3});
    vx_pixelmap *pm = Load(f.Bytes());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->type, VX_PMT_INDEX_8);
    EXPECT_EQ(pm->palette, nullptr);
    EXPECT_EQ(Pixels(pm), (Values{3, 3}));
    VxPixelmapFree(pm);
}

TEST_F(Tga, RefusedKinds)
{
    struct Case {
        uint8_t type, depth;
        const char *message;
    };
    // Two messages share this table. The one about bits appears for a known type whose depth suits
    // no type, such as 12 or 4. A depth that another type accepts, such as 16 with type 1, is
    // blamed on the type, and so is any depth with an unknown type, as type 3 at 1 bit shows.
    const Case cases[] = {
        {3, 1, "TGA image type 3 in file 'c:\\image.tga' not supported"},
        {11, 8, "TGA image type 11 in file 'c:\\image.tga' not supported"},
        {0, 8, "TGA image type 0 in file 'c:\\image.tga' not supported"},
        {32, 24, "TGA image type 32 in file 'c:\\image.tga' not supported"},
        // A known type with a depth it does not take.
        {1, 16, "TGA image type 1 in file 'c:\\image.tga' not supported"},
        {2, 8, "TGA image type 2 in file 'c:\\image.tga' not supported"},
        {10, 8, "TGA image type 10 in file 'c:\\image.tga' not supported"},
        {2, 12, "12 bit TGA file 'c:\\image.tga' not supported"},
        {9, 4, "4 bit TGA file 'c:\\image.tga' not supported"},
        {10, 0, "0 bit TGA file 'c:\\image.tga' not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared for each case, so the list compared below holds the messages of this load alone.
        diag.failures.clear();
        TgaFile f{.type = c.type, .depth = c.depth};
        // Eight bytes are more than a 1x1 picture needs at any depth listed, so a refusal cannot
        // come from missing data.
        f.data = std::string(8, '\0');
        EXPECT_EQ(Load(f.Bytes()), nullptr);
        EXPECT_EQ(diag.failures, std::vector<std::string>{std::string("Failure: ") + c.message});
    }
    EXPECT_EQ(OpenFiles(), 0);
}

// Every cut of a file fails with the message for the part it cuts into.
TEST_F(Tga, TruncatedFiles)
{
    // This file has its header in bytes 0 to 17, the id up to 19, the map up to 31 and the pixels
    // up to 39. A cut at 19 falls inside the id, yet is reported as a palette failure, the map
    // being the next part needed.
    TgaFile mapped{.map_present = 1, .type = 1, .map_length = 4, .map_bits = 24, .width = 4, .height = 2,
                   .depth = 8};
    mapped.id = "id";
    mapped.map = std::string(12, '\x40');
    mapped.data = Raw({0, 1, 2, 3, 3, 2, 1, 0});
    // The run fills the first row and the raw packet the second. Cuts at 18, 19, 21 and 22 leave
    // no packet byte, a packet byte alone, two of the three value bytes, and a complete run with
    // nothing after it; 34 lacks just the last byte.
    TgaFile packed{.type = 10, .width = 4, .height = 2, .depth = 24};
    packed.data = Raw({0x83, 1, 2, 3, 0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});

    const std::string header = "Unable to read header information from 'c:\\image.tga'";
    const std::string palette = "Unable to read palette from 'c:\\image.tga'";
    const std::string data = "Unable to read image data from 'c:\\image.tga'";
    struct Cut {
        const TgaFile *file;
        size_t keep;
        // A reference to one of the strings above, which therefore have to outlive cuts.
        const std::string &message;
    };
    const Cut cuts[] = {
        {&mapped, 0, header}, {&mapped, 17, header},  {&mapped, 19, palette}, {&mapped, 25, palette},
        {&mapped, 31, palette}, {&mapped, 32, data},  {&mapped, 39, data},    {&packed, 18, data},
        {&packed, 19, data},  {&packed, 21, data},    {&packed, 22, data},    {&packed, 34, data},
    };
    for (const Cut &cut : cuts) {
        const std::string bytes = cut.file->Bytes();
        SCOPED_TRACE(testing::Message() << cut.keep << " of " << bytes.size() << " bytes");
        // Guards the table: a keep as long as the file would cut nothing, and the load would
        // rightly succeed.
        ASSERT_LT(cut.keep, bytes.size());
        diag.failures.clear();
        EXPECT_EQ(Load(bytes.substr(0, cut.keep)), nullptr);
        EXPECT_EQ(diag.failures, std::vector<std::string>{"Failure: " + cut.message});
        EXPECT_EQ(OpenFiles(), 0);
    }
    // The whole files load.
    for (const TgaFile *f : {&mapped, &packed}) {
        // Shows that the cuts failed for their missing bytes and not because either description is
        // invalid.
        vx_pixelmap *pm = Load(f->Bytes());
        EXPECT_NE(pm, nullptr);
        VxPixelmapFree(pm);
    }
}

// An entry size of 17 bits would round up to the same three bytes as 24, so the test pins down
// that the bit count itself is checked.
TEST_F(Tga, ColourMapsOfOtherEntrySizesAreRefused)
{
    for (uint8_t bits : {0, 8, 17, 152}) {
        SCOPED_TRACE(testing::Message() << int(bits) << "-bit entries");
        diag.failures.clear();
        TgaFile f{.map_present = 1, .type = 1, .map_length = 2, .map_bits = bits, .depth = 8};
        // Two entries of 152 bits, the largest size tried, take 2 * 19 = 38 bytes, so 40 rule out
        // a short read as the cause.
        f.map = std::string(40, '\0');
        f.data = Raw({0});
        EXPECT_EQ(Load(f.Bytes()), nullptr);
        EXPECT_EQ(diag.failures, std::vector<std::string>{"Failure: " + std::to_string(bits) +
                                                           " bit colour map in TGA file 'c:\\image.tga' not supported"});
    }
}

// Sizes no pixelmap can hold fail before anything is read past the header.
TEST_F(Tga, AbsurdSizes)
{
    struct Case {
        uint8_t type, depth;
        uint16_t width, height;
    };
    // A 24-bit row of 65535 pixels alone takes 196605 bytes. At 8000x8000 a row takes only 32000,
    // but the whole block comes to 256 million.
    const Case cases[] = {
        {1, 8, 65535, 65535},
        {10, 32, 65535, 65535},
        {2, 24, 65535, 1},
        {2, 32, 8000, 8000}, // rows fit, the block does not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        diag.failures.clear();
        // No pixel data is supplied, so a loader that read on before making the pixelmap would
        // report missing image data instead of the message expected below.
        TgaFile f{.type = c.type, .width = c.width, .height = c.height, .depth = c.depth};
        EXPECT_EQ(Load(f.Bytes()), nullptr);
        EXPECT_EQ(diag.failures,
                  std::vector<std::string>{"Failure: Unable to make a " + std::to_string(c.width) + "x" +
                                           std::to_string(c.height) + " pixelmap for 'c:\\image.tga'"});
    }
    EXPECT_EQ(OpenFiles(), 0);
}

TEST_F(Tga, EmptyImagesLoad)
{
    for (auto [w, h] : {std::pair{0, 0}, {0, 5}, {5, 0}}) {
        // The file ends after its header. With no pixels to fill, the loader must not ask for even
        // one packet byte, or the load would fail as truncated.
        TgaFile f{.type = 10, .width = uint16_t(w), .height = uint16_t(h), .depth = 32};
        vx_pixelmap *pm = Load(f.Bytes());
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(pm->width, w);
        EXPECT_EQ(pm->height, h);
        VxPixelmapFree(pm);
    }
}

TEST_F(Tga, FilesThatCannotBeOpened)
{
    EXPECT_EQ(VxTgaLoad("c:\\missing.tga", 0), nullptr);
    // A null name counts as a failed open and is reported as an empty one.
    EXPECT_EQ(VxTgaLoad(nullptr, 0), nullptr);
    EXPECT_EQ(diag.failures, (std::vector<std::string>{"Failure: Could not open 'c:\\missing.tga' for reading",
                                                       "Failure: Could not open '' for reading"}));
}

TEST_F(Tga, BareNamesAreLookedForAlongTheSearchPath)
{
    TgaFile f{.width = 1, .depth = 24};
    f.data = Le({0xABCDEF}, 3);
    root.Write("drive_c/maps/bare.tga", f.Bytes());
    // The first folder is never created, so the search has to carry on past it to the second.
    ASSERT_EQ(VxSystemConfigSetString(VXT_VEXA_PATH_STR, "c:\\nowhere;c:\\maps"), VXE_OK);
    vx_pixelmap *pm = VxTgaLoad("bare.tga", 0);
    ASSERT_NE(pm, nullptr);
    // The identifier stays the name that was asked for, not the path where the file was found.
    EXPECT_STREQ(pm->identifier, "bare.tga");
    EXPECT_EQ(Pixels(pm), Values{0xABCDEF});
    VxPixelmapFree(pm);
}

// Whichever allocation fails, the load reports it and gives null.
TEST_F(Tga, AllocationFailures)
{
    TgaFile f{.map_present = 1, .type = 1, .map_length = 1, .map_bits = 24, .width = 2, .depth = 8};
    f.map = Raw({1, 2, 3});
    f.data = Raw({0, 0});
    // Written once, before any allocator is made to fail, and loaded below with VxTgaLoad
    // directly, because Load would write the file again in every round.
    root.Write("drive_c/image.tga", f.Bytes());
    vx_pixelmap *pm = nullptr;
    int n = 1;
    // Each round lets one more allocation through, until the load gets all it needs. The limit of
    // 20 ends the loop if it never does.
    for (; n < 20 && pm == nullptr; ++n) {
        diag.failures.clear();
        FailingAllocator failing(n);
        pm = VxTgaLoad("c:\\image.tga", 0);
        if (pm == nullptr) {
            // Exactly one message: a failure may be neither silent nor reported again by an outer
            // step.
            EXPECT_EQ(diag.failures.size(), 1u) << "failing from allocation " << n;
        }
    }
    ASSERT_NE(pm, nullptr) << "loads once enough allocations succeed";
    EXPECT_GT(n, 3) << "the file, the pixelmap and the palette were each refused once";
    // A picture without its palette must not pass for a successful load when the palette's
    // allocation fails.
    EXPECT_NE(pm->palette, nullptr);
    VxPixelmapFree(pm);
    // Covers the failed rounds as well, since a file left open by any of them would still be
    // counted here.
    EXPECT_EQ(OpenFiles(), 0);
}

} // namespace
