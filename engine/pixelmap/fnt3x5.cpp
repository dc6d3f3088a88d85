// The fixed 3 x 5 font. Besides printable ASCII it has the bullet, the
// arrows, the house and the box-drawing characters of the PC character set
// (codes above 127 as that set numbers them).
#include "pixelmap/font_sheet.h"

namespace {

using vx::pm::font::Sheet;

// Draws the font as text and turns it into lookup tables while compiling. Each sheet pairs a
// string of character codes with five strings of dots, X for a set pixel, and the groups between
// spaces follow the order of the codes: the second group down the first sheet is the exclamation
// mark, three dots, a gap and a dot. A new character needs its code and a group in all five rows
// at the same position. Codes may be written as hex escapes, but an escape swallows any hex digits
// that follow it, so a plain letter from A to F must not come directly after one.
constexpr auto kSheets = std::to_array<Sheet<5>>({
    {" !\"#$%&'()*+,-./",
     {"... .X. X.X X.X .XX X.X .X. .X. ..X X.. ... ... ... ... ... ..X",
      "... .X. X.X XXX XX. ..X X.X .X. .X. .X. X.X .X. ... ... ... ..X",
      "... .X. ... X.X .X. .X. .X. ... .X. .X. .X. XXX ... XXX ... .X.",
      "... ... ... XXX .XX X.. X.X ... .X. .X. X.X .X. .X. ... ... X..",
      "... .X. ... X.X XX. X.X .XX ... ..X X.. ... ... X.. ... .X. X.."}},
    {"0123456789:;<=>?",
     {"XXX .X. XXX XXX X.X XXX XXX XXX XXX XXX ... ... ..X ... X.. XXX",
      "X.X XX. ..X ..X X.X X.. X.. ..X X.X X.X .X. .X. .X. XXX .X. ..X",
      "X.X .X. XXX .XX XXX XXX XXX ..X XXX XXX ... ... X.. ... ..X .X.",
      "X.X .X. X.. ..X ..X ..X X.X .X. X.X ..X .X. .X. .X. XXX .X. ...",
      "XXX XXX XXX XXX ..X XXX XXX .X. XXX XXX ... X.. ..X ... X.. .X."}},
    {"@ABCDEFGHIJKLMNO",
     {".X. .X. XX. .XX XX. XXX XXX .XX X.X XXX ..X X.X X.. X.X XX. .X.",
      "X.X X.X X.X X.. X.X X.. X.. X.. X.X .X. ..X X.X X.. XXX X.X X.X",
      "XXX X.X XX. X.. X.X XX. XX. X.X XXX .X. ..X XX. X.. XXX X.X X.X",
      "X.. XXX X.X X.. X.X X.. X.. X.X X.X .X. X.X X.X X.. X.X X.X X.X",
      ".XX X.X XX. .XX XX. XXX X.. .XX X.X XXX .X. X.X XXX X.X X.X .X."}},
    {"PQRSTUVWXYZ[\\]^_",
     {"XX. .X. XX. .XX XXX X.X X.X X.X X.X X.X XXX XX. X.. .XX .X. ...",
      "X.X X.X X.X X.. .X. X.X X.X X.X X.X X.X ..X X.. X.. ..X X.X ...",
      "XX. X.X XX. .X. .X. X.X X.X XXX .X. .X. .X. X.. .X. ..X ... ...",
      "X.. XX. X.X ..X .X. X.X X.X XXX X.X .X. X.. X.. ..X ..X ... ...",
      "X.. .XX X.X XX. .X. XXX .X. X.X X.X .X. XXX XX. ..X .XX ... XXX"}},
    {"`abcdefghijklmno",
     {"X.. ... X.. ... ..X ... ..X .XX X.. .X. ..X X.. XX. ... ... ...",
      ".X. .XX XX. .XX .XX .X. .X. X.X XX. ... ... X.X .X. XXX XX. .X.",
      "... X.X X.X X.. X.X XXX XXX .XX X.X .X. ..X XX. .X. XXX X.X X.X",
      "... X.X X.X X.. X.X X.. .X. ..X X.X .X. X.X XX. .X. X.X X.X X.X",
      "... .XX XX. .XX .XX .XX .X. XX. X.X .X. .X. X.X XXX X.X X.X .X."}},
    {"pqrstuvwxyz{|}~",
     {"... ... ... ... .X. ... ... ... ... X.X ... .XX .X. XX. ...",
      "XX. .XX .XX .XX XXX X.X X.X X.X X.X X.X XXX .X. .X. .X. .XX",
      "X.X X.X X.. X.. .X. X.X X.X X.X .X. .XX .X. XX. .X. .XX XX.",
      "XX. .XX X.. ..X .X. X.X X.X XXX .X. ..X X.. .X. .X. .X. ...",
      "X.. ..X X.. XX. ..X .XX .X. X.X X.X XX. XXX .XX .X. XX. ..."}},
    // bullet, up, down, right, left, up triangle, down triangle, house
    {"\x07\x18\x19\x1A\x1B\x1E\x1F\x7F",
     {"... .X. .X. .X. .X. ... ... .X.",
      "XXX XXX .X. ..X X.. .X. XXX X.X",
      "XXX .X. .X. XXX XXX XXX XXX X.X",
      "XXX .X. XXX ..X X.. XXX .X. XXX",
      "... .X. .X. .X. .X. ... ... ..."}},
    // alpha, degree, square root, superscript two
    {"\xE0\xF8\xFB\xFD",
     {"... .X. ..X XX.",
      ".XX X.X ..X .X.",
      "X.X .X. X.X X..",
      ".XX ... .X. XX.",
      "... ... ... ..."}},
    // box drawing: single lines through the middle, double lines on both
    // sides of it
    {"\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC", // │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝
     {".X. .X. .X. X.X ... ... X.X X.X ... X.X",
      ".X. .X. XX. X.X ... XX. X.X X.X XXX X.X",
      ".X. XX. .X. XXX XXX .X. ..X X.X ..X ..X",
      ".X. .X. XX. X.X X.X XX. X.X X.X X.X XXX",
      ".X. .X. .X. X.X X.X .X. X.X X.X X.X ..."}},
    {"\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6", // ╜ ╛ ┐ └ ┴ ┬ ├ ─ ┼ ╞
     {"X.X .X. ... .X. .X. ... .X. ... .X. .X.",
      "X.X XX. ... .X. .X. ... .X. ... .X. .XX",
      "XXX .X. XX. .XX XXX XXX .XX XXX XXX .X.",
      "... XX. .X. ... ... .X. .X. ... .X. .XX",
      "... ... .X. ... ... .X. .X. ... .X. .X."}},
    {"\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0", // ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧ ╨
     {"X.X X.X ... X.X ... X.X ... X.X .X. X.X",
      "X.X X.X XXX X.X XXX X.X XXX X.X XXX X.X",
      "XXX X.. X.. ... ... X.. ... ... .X. XXX",
      "X.X XXX X.X XXX X.X X.X XXX X.X XXX ...",
      "X.X ... X.X ... X.X X.X ... X.X ... ..."}},
    {"\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA", // ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌
     {"... ... X.X .X. ... ... X.X .X. .X. ...",
      "XXX ... X.X .XX .XX ... X.X XXX .X. ...",
      ".X. XXX XXX .X. .X. XXX XXX .X. XX. .XX",
      "XXX X.X ... .XX .XX X.X X.X XXX ... .X.",
      ".X. X.X ... ... .X. X.X X.X .X. ... .X."}},
});

// The glyph storage is sized from the sheets themselves, and must be a constant because it is a
// template argument of Build. Adding or removing characters therefore needs no count changed by
// hand.
constexpr size_t kBytes = vx::pm::font::GlyphBytes(kSheets);
// The 3 is the cell width, the same as .width below and as every group of dots above, so the three
// have to change together. Being constexpr, the tables are worked out by the compiler, and nothing
// has to be set up before the font is used.
constexpr auto kTables = vx::pm::font::Build<kBytes>(kSheets, 3);

} // namespace

// The steps of 4 and 6 leave one blank column and one blank row between neighbouring 3 x 5 cells,
// so ten characters in a line advance 40 pixels. All glyphs share one width, hence no width table
// and no flag. The encoding and glyph pointers refer to kTables, which lives as long as the
// program, so the font owns nothing that needs freeing.
const vx_font fnt3x5 = {
    .flags = 0,
    .width = 3,
    .height = 5,
    .spacing_x = 4,
    .spacing_y = 6,
    .widths = nullptr,
    .encoding = kTables.encoding.data(),
    .glyphs = kTables.glyphs.data(),
};
