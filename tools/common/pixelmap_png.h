// Pixelmaps as 8-bit RGBA images and PNG files, for tools, tests and
// screenshots.
#ifndef QUON_TOOLS_PIXELMAP_PNG_H
#define QUON_TOOLS_PIXELMAP_PNG_H

#include <cstdint>
#include <string>
#include <vector>

#include <vexa/pixelmap.h>

namespace quon::tools {

// Width x height pixels of four bytes, red, green, blue, alpha, top row first.
// 5- and 6-bit channels widen by repeating their top bits (31 becomes 255).
// Indexed pixels take their colour from the palette (black past its end) or,
// with none, are grey levels; depth and alpha-only pixels are grey levels of
// their top eight bits. False, with the reason in *error, for pixel types
// that have no such reading (fewer than 8 bits, YUV) or pixels that cannot be
// reached.
bool PixelmapToRgba(vx_pixelmap *pm, std::vector<uint8_t> *rgba, std::string *error);

// Writes the pixelmap as a PNG file, with an alpha channel only for pixel
// types that have one.
bool PixelmapWritePng(vx_pixelmap *pm, const std::string &path, std::string *error);

} // namespace quon::tools

#endif
