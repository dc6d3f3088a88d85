// The proportional 4 x 6 font: glyphs 1 to 5 pixels wide, capitals five rows
// high, one row below the baseline for descenders.
#include "pixelmap/font_sheet.h"

namespace {

using vx::pm::font::Sheet;

// Holds a font of varying glyph widths, drawn as text and built into tables by the compiler. The
// groups of dots here differ in length: the exclamation mark is one column, the space two and the
// M five. Blank columns inside a group are part of the glyph, so a group must be equally long in
// all six rows. Capitals and digits leave the last row empty, while letters such as g and p, and
// the comma, reach into it. The vertical line and the full block fill all six.
constexpr auto kSheets = std::to_array<Sheet<6>>({
    {" !\"#$%&'()*+,-./",
     {".. X X.X .X.X. .XX X.X .X.. X .X X. ... ... .. ... . ..X",
      ".. X X.X XXXXX XX. ..X X.X. X X. .X X.X .X. .. ... . ..X",
      ".. X ... .X.X. .X. .X. .X.. . X. .X .X. XXX .. XXX . .X.",
      ".. . ... XXXXX .XX X.. X.X. . X. .X X.X .X. .. ... . X..",
      ".. X ... .X.X. XX. X.X .X.X . .X X. ... ... .X ... X X..",
      ".. . ... ..... ... ... .... . .. .. ... ... X. ... . ..."}},
    {"0123456789:;<=>?",
     {".X. .X. XX. XX. X.X XXX .XX XXX .X. .X. . .. ..X ... X.. XX.",
      "X.X XX. ..X ..X X.X X.. X.. ..X X.X X.X X .X .X. XXX .X. ..X",
      "X.X .X. .X. .X. XXX XX. XX. .X. .X. .XX . .. X.. ... ..X .X.",
      "X.X .X. X.. ..X ..X ..X X.X .X. X.X ..X X .X .X. XXX .X. ...",
      ".X. XXX XXX XX. ..X XX. .X. .X. .X. XX. . X. ..X ... X.. .X.",
      "... ... ... ... ... ... ... ... ... ... . .. ... ... ... ..."}},
    {"@ABCDEFGHIJKLMNO",
     {".XX. .X. XX. .XX XX. XXX XXX .XX. X.X X ..X X.X X.. X...X X..X .XX.",
      "X..X X.X X.X X.. X.X X.. X.. X... X.X X ..X X.X X.. XX.XX XX.X X..X",
      "X.XX XXX XX. X.. X.X XX. XX. X.XX XXX X ..X XX. X.. X.X.X X.XX X..X",
      "X... X.X X.X X.. X.X X.. X.. X..X X.X X X.X X.X X.. X...X X..X X..X",
      ".XX. X.X XX. .XX XX. XXX X.. .XX. X.X X .X. X.X XXX X...X X..X .XX.",
      ".... ... ... ... ... ... ... .... ... . ... ... ... ..... .... ...."}},
    {"PQRSTUVWXYZ[\\]^_",
     {"XX. .XX. XX. .XX XXX X.X X.X X...X X.X X.X XXX XX X.. XX .X. ...",
      "X.X X..X X.X X.. .X. X.X X.X X...X X.X X.X ..X X. X.. .X X.X ...",
      "XX. X..X XX. .X. .X. X.X X.X X.X.X .X. .X. .X. X. .X. .X ... ...",
      "X.. X.X. X.X ..X .X. X.X .X. XX.XX X.X .X. X.. X. ..X .X ... ...",
      "X.. .X.X X.X XX. .X. .X. .X. X...X X.X .X. XXX XX ..X XX ... ...",
      "... .... ... ... ... ... ... ..... ... ... ... .. ... .. ... XXX"}},
    {"`abcdefghijklmno",
     {"X. ... X.. ... ..X ... .X ... X.. X .X X.. X ..... ... ...",
      ".X .XX XX. .XX .XX .X. X. .XX XX. . .. X.X X XXXX. XX. .X.",
      ".. X.X X.X X.. X.X XXX XX X.X X.X X .X XX. X X.X.X X.X X.X",
      ".. X.X X.X X.. X.X X.. X. .XX X.X X .X XX. X X.X.X X.X X.X",
      ".. .XX XX. .XX .XX .XX X. ..X X.X X .X X.X X X.X.X X.X .X.",
      ".. ... ... ... ... ... .. XX. ... . X. ... . ..... ... ..."}},
    {"pqrstuvwxyz{|}~",
     {"... ... ... ... .X. ... ... ..... ... ... ... ..X X X.. ....",
      "XX. .XX X.X .XX XXX X.X X.X X...X X.X X.X XXX .X. X .X. .X.X",
      "X.X X.X XX. X.. .X. X.X X.X X.X.X .X. X.X .X. XX. X .XX X.X.",
      "X.X X.X X.. ..X .X. X.X X.X X.X.X .X. .XX X.. .X. X .X. ....",
      "XX. .XX X.. XX. ..X .XX .X. .X.X. X.X ..X XXX ..X X X.. ....",
      "X.. ..X ... ... ... ... ... ..... ... XX. ... ... . ... ...."}},
    {"\x07\x18\x19\x1A\x1B", // bullet, up, down, right, left
     {"... .X. .X. .... ....",
      "XXX XXX .X. ..X. .X..",
      "XXX .X. .X. XXXX XXXX",
      "XXX .X. XXX ..X. .X..",
      "... .X. .X. .... ....",
      "... ... ... .... ...."}},
    {"\xB3\xDB\xFB", // vertical line, full block, square root
     {".X. XXXX ...X",
      ".X. XXXX ...X",
      ".X. XXXX ...X",
      ".X. XXXX X.X.",
      ".X. XXXX .X..",
      ".X. XXXX ...."}},
});

// Counted from the sheets, so it follows when a glyph is added or redrawn.
constexpr size_t kBytes = vx::pm::font::GlyphBytes(kSheets);
// Passes 0 where the fixed 3 x 5 font passes its cell width, as no single width fits these glyphs.
// The result also supplies the width table used below.
constexpr auto kTables = vx::pm::font::Build<kBytes>(kSheets, 0);

} // namespace

// The proportional flag goes together with .widths, which gives the width glyph by glyph. The
// .width of 4 is not an upper limit, since characters such as # and M are five columns wide; space
// for a glyph should be taken from the table. A vertical step of 7 leaves one blank row under the
// six of the glyph, keeping descenders clear of the next line.
const vx_font fntp4x6 = {
    .flags = VX_FONTF_PROPORTIONAL,
    .width = 4,
    .height = 6,
    .spacing_x = 5,
    .spacing_y = 7,
    .widths = kTables.widths.data(),
    .encoding = kTables.encoding.data(),
    .glyphs = kTables.glyphs.data(),
};
