// Fonts written as sheets of glyphs: each sheet names its characters and
// gives their rows side by side, one row string per pixel row, glyphs
// separated by one space, 'X' for a drawn pixel and '.' for a blank one.
// A glyph's width is the length of its row strings. The compiler turns the
// sheets into the font tables, so a malformed sheet does not build.
#ifndef VEXA_PIXELMAP_FONT_SHEET_H
#define VEXA_PIXELMAP_FONT_SHEET_H

#include <array>
#include <cstddef>
#include <string_view>

#include <vexa/pixelmap.h>

namespace vx::pm::font {

template <size_t Height>
struct Sheet {
    std::string_view codes; // the characters, left to right
    std::array<std::string_view, Height> rows;
};

// Not constexpr: reaching it while the tables are built stops the build.
void MalformedFontSheet(const char *why);

// The row string of the k-th glyph of a sheet row.
constexpr std::string_view Cell(std::string_view row, size_t k)
{
    size_t start = 0;
    for (size_t i = 0; i < k; i++) {
        start = row.find(' ', start) + 1;
    }
    size_t end = row.find(' ', start);
    return row.substr(start, end == std::string_view::npos ? row.size() - start : end - start);
}

constexpr size_t BytesPerRow(size_t width)
{
    return (width + 7) / 8;
}

// Where each character code's glyph is in the sheets; width 0: none.
struct Placement {
    size_t sheet = 0, index = 0, width = 0;
};

template <size_t Height, size_t N>
constexpr std::array<Placement, 256> Place(const std::array<Sheet<Height>, N> &sheets)
{
    std::array<Placement, 256> at{};
    for (size_t s = 0; s < N; s++) {
        const Sheet<Height> &sheet = sheets[s];
        for (std::string_view row : sheet.rows) {
            size_t cells = 1;
            for (char ch : row)
                cells += ch == ' ';
            if (cells != sheet.codes.size())
                MalformedFontSheet("a row with another number of glyphs than characters");
        }
        for (size_t k = 0; k < sheet.codes.size(); k++) {
            auto code = static_cast<unsigned char>(sheet.codes[k]);
            if (at[code].width)
                MalformedFontSheet("a character drawn twice");
            size_t width = Cell(sheet.rows[0], k).size();
            if (width == 0 || width > 127)
                MalformedFontSheet("a glyph without a sensible width");
            for (std::string_view row : sheet.rows) {
                std::string_view cell = Cell(row, k);
                if (cell.size() != width)
                    MalformedFontSheet("rows of one glyph differ in width");
                if (cell.find_first_not_of(".X") != std::string_view::npos)
                    MalformedFontSheet("a glyph row holds something else than . and X");
            }
            at[code] = Placement{s, k, width};
        }
    }
    if (at[' '].width == 0)
        MalformedFontSheet("no space glyph");
    return at;
}

// Glyph order in the data: the space first (codes without a glyph point at
// offset 0), then the other codes from 33 up, then those below 32.
constexpr std::array<unsigned, 256> CodeOrder()
{
    std::array<unsigned, 256> order{};
    size_t n = 0;
    for (unsigned c = 32; c < 256; c++)
        order[n++] = c;
    for (unsigned c = 0; c < 32; c++)
        order[n++] = c;
    return order;
}

template <size_t Height, size_t N>
constexpr size_t GlyphBytes(const std::array<Sheet<Height>, N> &sheets)
{
    size_t bytes = 0;
    for (const Placement &p : Place(sheets))
        bytes += Height * BytesPerRow(p.width);
    return bytes;
}

template <size_t Bytes>
struct Tables {
    std::array<vx_int8, 256> widths{};
    std::array<vx_uint16, 256> encoding{};
    std::array<vx_uint8, Bytes> glyphs{};
};

// fixed_width: every glyph must have it (0 for a proportional font).
template <size_t Bytes, size_t Height, size_t N>
constexpr Tables<Bytes> Build(const std::array<Sheet<Height>, N> &sheets, size_t fixed_width)
{
    Tables<Bytes> t{};
    const std::array<Placement, 256> at = Place(sheets);
    const size_t space_width = at[' '].width;
    size_t offset = 0;
    for (unsigned code : CodeOrder()) {
        const Placement &p = at[code];
        if (p.width == 0) {
            t.widths[code] = static_cast<vx_int8>(space_width);
            continue;
        }
        if (fixed_width && p.width != fixed_width)
            MalformedFontSheet("a glyph of a fixed font with another width");
        if (offset > 0xFFFF)
            MalformedFontSheet("glyph data beyond 16-bit offsets");
        t.widths[code] = static_cast<vx_int8>(p.width);
        t.encoding[code] = static_cast<vx_uint16>(offset);
        for (std::string_view row : sheets[p.sheet].rows) {
            std::string_view cell = Cell(row, p.index);
            for (size_t x = 0; x < cell.size(); x++)
                if (cell[x] == 'X')
                    t.glyphs[offset + x / 8] |= static_cast<vx_uint8>(0x80 >> (x % 8));
            offset += BytesPerRow(p.width);
        }
    }
    return t;
}

} // namespace vx::pm::font

#endif
