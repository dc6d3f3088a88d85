// The built-in fonts, text drawing with its clipping, and text widths.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pixelmap/pixelmap_fixture.h"

namespace {

using quon::test::Canvas;
using quon::test::PixelmapTest;
using Picture = std::vector<std::string>;

// Drawing tests need the engine session from PixelmapTest. The Fonts tests only read the font
// tables, so they use plain TEST.
class Text : public PixelmapTest {};

int GlyphWidth(const vx_font &font, int code)
{
    return (font.flags & VX_FONTF_PROPORTIONAL) ? font.widths[code] : font.width;
}

// The glyph as rows of '.' and 'X'.
Picture Glyph(const vx_font &font, int code)
{
    // Each glyph row is padded to whole bytes: a width of 5 takes 1 byte, a width of 9 takes 2.
    const int w = GlyphWidth(font, code), stride = (w + 7) / 8;
    const vx_uint8 *g = font.glyphs + font.encoding[code];
    Picture rows;
    for (int y = 0; y < font.height; y++) {
        std::string row;
        // The top bit is the leftmost pixel. For x = 8 the test reads the second byte of the row
        // with mask 0x80.
        for (int x = 0; x < w; x++)
            row += (g[y * stride + x / 8] & (0x80 >> (x % 8))) ? 'X' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(Fonts, RecordsAndTheFixedLayout)
{
    struct Case {
        const vx_font *font;
        bool proportional;
        int width, height, spacing_x, spacing_y, widest;
    } cases[] = {
        {&fnt3x5, false, 3, 5, 4, 6, 3},
        {&fntp4x6, true, 4, 6, 5, 7, 5},
        {&fntp7x9, true, 7, 9, 8, 10, 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ((c.font->flags & VX_FONTF_PROPORTIONAL) != 0, c.proportional);
        EXPECT_EQ(c.font->width, c.width);
        EXPECT_EQ(c.font->height, c.height);
        EXPECT_EQ(c.font->spacing_x, c.spacing_x);
        EXPECT_EQ(c.font->spacing_y, c.spacing_y);
        EXPECT_EQ(c.font->widths == nullptr, !c.proportional);
        int widest = 0;
        // The nominal width does not bound a proportional font: fntp4x6 has width 4 but a glyph 5
        // wide, so the whole table is scanned.
        for (int code = 0; code < 256; code++)
            widest = std::max(widest, GlyphWidth(*c.font, code));
        EXPECT_EQ(widest, c.widest);
        // encoding holds byte offsets into glyphs. Offset 0 is the space, and codes without a
        // glyph of their own also hold 0, so they draw as a space.
        EXPECT_EQ(c.font->encoding[' '], 0) << "the space glyph comes first";
        EXPECT_EQ(Glyph(*c.font, ' '), Picture(static_cast<size_t>(c.height),
                                               std::string(static_cast<size_t>(GlyphWidth(*c.font, ' ')), '.')));
    }

    // The capital A of the fixed font: offset 165, five rows.
    EXPECT_EQ(fnt3x5.encoding['A'], 165);
    // 165 is 33 * 5: 'A' comes 33 codes after the space, and each glyph takes five one-byte rows.
    // 0x40 is ".X.", 0xA0 is "X.X" and 0xE0 is "XXX".
    EXPECT_EQ(std::vector<vx_uint8>(fnt3x5.glyphs + 165, fnt3x5.glyphs + 170),
              (std::vector<vx_uint8>{0x40, 0xA0, 0xA0, 0xE0, 0xA0}));
    // The capital A of the default font: width 5, nine rows.
    EXPECT_EQ(fntp7x9.widths['A'], 5);
    const vx_uint8 *a = fntp7x9.glyphs + fntp7x9.encoding['A'];
    // Only the top five bits count at width 5: 0x20 is "..X..", 0x88 is "X...X" and 0xF8 is
    // "XXXXX". The last two of the nine rows are blank.
    EXPECT_EQ(std::vector<vx_uint8>(a, a + 9),
              (std::vector<vx_uint8>{0x20, 0x50, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x00, 0x00}));
    EXPECT_EQ(fntp7x9.widths['W'], 9);
    for (char narrow : {'!', 'I', 'i', 'l', '|'}) {
        EXPECT_EQ(fntp7x9.widths[static_cast<unsigned char>(narrow)], 1) << narrow;
        EXPECT_EQ(fntp4x6.widths[static_cast<unsigned char>(narrow)], 1) << narrow;
    }
}

TEST(Fonts, EveryPromisedCodeHasAGlyphAndTheRestShowTheSpace)
{
    // Builds a lookup by character code from ranges that include both ends, so {7, 7} marks the
    // single code 7.
    auto codes = [](std::initializer_list<std::pair<int, int>> ranges) {
        std::vector<bool> has(256);
        for (auto [from, to] : ranges)
            for (int c = from; c <= to; c++)
                has[static_cast<size_t>(c)] = true;
        return has;
    };
    const auto proportional = codes({{33, 126}, {7, 7}, {24, 27}, {179, 179}, {219, 219}, {251, 251}});
    const auto fixed = codes({{33, 126}, {7, 7}, {24, 27}, {30, 31}, {127, 127}, {179, 218}, {224, 224},
                              {248, 248}, {251, 251}, {253, 253}});
    for (auto [font, has] : {std::pair{&fnt3x5, fixed}, {&fntp4x6, proportional}, {&fntp7x9, proportional}}) {
        SCOPED_TRACE(testing::Message() << "font of height " << font->height);
        for (int code = 0; code < 256; code++) {
            // The space has offset 0 and a blank glyph, so it would fail both checks made for a
            // code that has a glyph.
            if (code == ' ')
                continue;
            if (has[static_cast<size_t>(code)]) {
                EXPECT_NE(font->encoding[code], 0) << code;
                Picture g = Glyph(*font, code);
                bool drawn = false;
                for (const std::string &row : g)
                    drawn |= row.find('X') != std::string::npos;
                EXPECT_TRUE(drawn) << "glyph " << code << " is blank";
            } else {
                EXPECT_EQ(font->encoding[code], 0) << code;
                // The width table must agree with the fallback, or an unknown code would draw a
                // space but advance by some other amount.
                EXPECT_EQ(GlyphWidth(*font, code), GlyphWidth(*font, ' ')) << code;
            }
        }
    }
}

TEST(Fonts, GlyphsAreDistinct)
{
    // Printable characters a reader must tell apart.
    for (const vx_font *font : {&fnt3x5, &fntp4x6, &fntp7x9}) {
        std::vector<std::pair<Picture, char>> seen;
        // I, L, i and l are left out of the comparison. Each glyph is checked against those before
        // it, so every pair is compared once. Pictures of different widths already count as
        // different.
        for (char c : std::string("0123456789ABCDEFGHJKMNOPQRSTUVWXYZabcdefghjkmnopqrstuvwxyz+-=/*?")) {
            Picture g = Glyph(*font, static_cast<unsigned char>(c));
            for (const auto &[other, code] : seen)
                EXPECT_NE(g, other) << "'" << c << "' looks like '" << code << "' in the font of height "
                                    << font->height;
            seen.push_back({g, c});
        }
    }
}

TEST_F(Text, DrawsGlyphsOneColumnApart)
{
    Canvas c(VX_PMT_INDEX_8, 12, 6);
    VxPixelmapFill(c.pm, 0);
    // From x 1, the A covers columns 1 to 3, the 1 covers 5 to 7 and the dash 9 to 11, which just
    // reaches the right edge. Columns 4 and 8 are the gaps.
    ASSERT_EQ(VxPixelmapText(c.pm, 1, 0, 7, &fnt3x5, "A1-"), VXE_OK);
    EXPECT_EQ(c.Picture(0), (Picture{
                                "..X...X.....",
                                ".X.X.XX.....",
                                ".X.X..X..XXX",
                                ".XXX..X.....",
                                ".X.X.XXX....",
                                "............",
                            }));
    EXPECT_EQ(c.Get(2, 0), 7u);
}

TEST_F(Text, ClippedAtNegativeXAndAtTheBottom)
{
    Canvas c(VX_PMT_RGB_565, 9, 4);
    VxPixelmapFill(c.pm, 0);
    // "AB" from x -2: the A shows only its last column, the B all of its
    // columns from x 2; the rows below the pixelmap are cut.
    ASSERT_EQ(VxPixelmapText(c.pm, -2, 1, 0xFFFF, &fnt3x5, "AB"), VXE_OK);
    // The A covers columns -2 to 0 and column 1 is the gap. Starting at y 1 in a pixelmap 4 high
    // leaves room for glyph rows 0 to 2 only.
    EXPECT_EQ(c.Picture(0), (Picture{
                                ".........",
                                "..XX.....",
                                "X.X.X....",
                                "X.XX.....",
                            }));
    // The picture has already checked the pixels, so they are copied into the expectation as they
    // are. Matches then tests what is left: the guards and any row padding.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 9; x++)
            c.Expect(x, y, c.Get(x, y));
    EXPECT_TRUE(c.Matches()) << "nothing written past the pixelmap";
}

TEST_F(Text, WhollyOutsideDrawsNothing)
{
    // The canvas is not filled here, so block and expectation both still hold the sentinel and
    // Matches fails on any write at all.
    Canvas c(VX_PMT_INDEX_8, 10, 6);
    struct Case {
        int x, y;
    } cases[] = {{0, -9}, {0, 6}, {10, 0}, {-40, 0}, {0, 60}};
    // The first three cases sit exactly on an edge: nine rows from y -9 end at y -1, while y 6 and
    // x 10 are the first row and column past the pixelmap.
    for (const Case &k : cases) {
        ASSERT_EQ(VxPixelmapText(c.pm, k.x, k.y, 1, nullptr, "Hello"), VXE_OK);
        EXPECT_TRUE(c.Matches()) << k.x << "," << k.y;
    }
    // A glyph reaching down into the pixelmap shows its last rows.
    ASSERT_EQ(VxPixelmapText(c.pm, 0, -6, 1, nullptr, "A"), VXE_OK);
    // Six rows are cut off the top, so glyph row 6, the byte 0x88, lands on y 0 with its leftmost
    // bit set.
    EXPECT_EQ(c.Get(0, 0), 1u) << "row 6 of A";
}

TEST_F(Text, TheOriginAndTheDefaultFont)
{
    Canvas a(VX_PMT_INDEX_8, 20, 10), b(VX_PMT_INDEX_8, 20, 10);
    VxPixelmapFill(a.pm, 0);
    VxPixelmapFill(b.pm, 0);
    b.pm->origin_x = 10;
    b.pm->origin_y = 5;
    ASSERT_EQ(VxPixelmapText(a.pm, 2, 1, 3, &fntp7x9, "Wg"), VXE_OK);
    // Text coordinates are relative to the origin: -8 + 10 and -4 + 5 give (2, 1), the position
    // used for a. Picture ignores the origin, so it compares the actual pixels. The null font must
    // select fntp7x9.
    ASSERT_EQ(VxPixelmapText(b.pm, -8, -4, 3, nullptr, "Wg"), VXE_OK);
    EXPECT_EQ(a.Picture(0), b.Picture(0));
    EXPECT_EQ(a.Get(2, 1), 3u) << "top-left of the W";
}

TEST_F(Text, FormattedTextAndTheGenericMethods)
{
    Canvas a(VX_PMT_INDEX_8, 30, 6), b(VX_PMT_INDEX_8, 30, 6);
    VxPixelmapFill(a.pm, 0);
    VxPixelmapFill(b.pm, 0);
    VxPixelmapTextF(a.pm, 0, 0, 5, &fntp4x6, "x=%d%%", 42);
    ASSERT_EQ(VxPixelmapText(b.pm, 0, 0, 5, &fntp4x6, "x=42%"), VXE_OK);
    EXPECT_EQ(a.Picture(0), b.Picture(0));

    // The generic copyBits plots the same pixels through pixelSet.
    VxPixelmapFill(b.pm, 0);
    static const vx_uint8 bits[] = {0xA5, 0x3C, 0x0F, 0xF0};
    vx_point p{-1, 1};
    vx_rectangle r{3, 0, 12, 2};
    // The two calls describe the source bits differently: the rectangle gives start 3 and width
    // 12, while VxPixelmapCopyBits takes start bit 3 and end bit 15. Both use 2 bytes per source
    // row, 2 rows and colour 9.
    ASSERT_EQ(_M_vx_device_pixelmap_gen_copyBits(b.pm, &p, bits, 2, &r, 9), VXE_OK);
    VxPixelmapFill(a.pm, 0);
    ASSERT_EQ(VxPixelmapCopyBits(a.pm, -1, 1, bits, 2, 3, 15, 2, 9), VXE_OK);
    EXPECT_EQ(a.Picture(0), b.Picture(0));
}

TEST_F(Text, WidthsAndBounds)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
    EXPECT_EQ(VxPixelmapTextWidth(pm, &fnt3x5, ""), 0);
    // A null string measures as one character of the font's nominal width, unlike the empty
    // string, which measures 0.
    EXPECT_EQ(VxPixelmapTextWidth(pm, &fnt3x5, nullptr), 3);
    EXPECT_EQ(VxPixelmapTextWidth(pm, &fnt3x5, "ab"), 7);
    EXPECT_EQ(VxPixelmapTextWidth(pm, &fntp7x9, nullptr), 7);
    // The one-column gap is counted between characters but not after the last: 9 + 1 + 1 + 1 + 1
    // is 13.
    EXPECT_EQ(VxPixelmapTextWidth(pm, &fntp7x9, "Wi!"), 9 + 1 + 1 + 1 + 1);
    // Codes above 127 index the tables as unsigned values.
    EXPECT_EQ(VxPixelmapTextWidth(pm, &fntp7x9, "\xDB"), fntp7x9.widths[0xDB]);
    EXPECT_EQ(VxPixelmapTextHeight(pm, &fntp4x6), 6);

    // Starts with values that no expected result contains, so a field that textBounds failed to
    // set would show.
    vx_rectangle r{9, 9, 9, 9};
    ASSERT_EQ(pm->dispatch->textBounds(pm, &r, &fntp4x6, "Hi"), VXE_OK);
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}), std::vector<int>({0, 0, 3 + 1 + 1, 6}));
    ASSERT_EQ(pm->dispatch->textBounds(pm, &r, &fntp4x6, ""), VXE_OK);
    // Here the empty string gives -1, where VxPixelmapTextWidth gives 0. This fits a sum of width
    // + 1 per character, less one final gap: "Hi" is 4 + 2 - 1 = 5.
    EXPECT_EQ(r.w, -1);
    ASSERT_EQ(pm->dispatch->textBounds(pm, &r, &fntp4x6, nullptr), VXE_OK);
    EXPECT_EQ(r.w, 0);
    VxPixelmapFree(pm);
}

} // namespace
