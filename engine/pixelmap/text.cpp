// Text: drawing through a device's copyBits, text widths and bounds.
#include <vexa/resource.h>
#include <vexa/std.h>

#include "pixelmap/pm_private.h"

namespace {

// Draws a string glyph by glyph through the device's own copyBits, and measures strings with the
// same glyph widths and one-pixel gaps. VxPixelmapTextF formats into the scratch string and calls
// VxPixelmapText, which goes through the dispatch table's text method; the generic version here
// can fill that slot. The measuring functions read only the font and the string, not the pixelmap.
vx_int32 GlyphWidth(const vx_font *font, unsigned char code)
{
    return (font->flags & VX_FONTF_PROPORTIONAL) ? font->widths[code] : font->width;
}

// Sum of the glyph widths plus one pixel between glyphs: -1 for no glyphs.
vx_int32 TextSpan(const vx_font *font, const char *text)
{
    vx_int32 w = 0;
    for (const char *c = text; *c; c++)
        w += GlyphWidth(font, static_cast<unsigned char>(*c)) + 1;
    return w - 1;
}

} // namespace

extern "C" {

vx_error _M_vx_device_pixelmap_gen_text(vx_pixelmap *self, const vx_point *p, const vx_font *font,
                                        const char *text, vx_uint32 colour)
{
    if (text == nullptr)
        return VXE_OK;
    vx_int32 x = p->x + self->origin_x;
    const vx_int32 y = p->y + self->origin_y;
    // The last row of a glyph is y + height - 1, so with a height of 9 a y of -9 covers rows -9 to
    // -1 and shows nothing.
    if (y <= -vx_int32{font->height} || y >= self->height || x >= self->width)
        return VXE_OK;

    // at stays in the caller's coordinates for copyBits, while x counts from the left edge; both
    // must advance by the same amount.
    vx_point at = *p;
    for (const char *c = text; *c && x <= self->width; c++) {
        auto code = static_cast<unsigned char>(*c);
        vx_int32 gw = GlyphWidth(font, code);
        if (x + gw > 0) {
            vx_rectangle glyph{0, 0, gw, font->height};
            // Each row of glyph bits takes whole bytes: a width of 9 gives (9 + 7) / 8 = 2.
            self->dispatch->copyBits(self, &at, font->glyphs + font->encoding[code],
                                     static_cast<vx_uint16>((gw + 7) / 8), &glyph, colour);
        }
        at.x += gw + 1;
        x += gw + 1;
    }
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_gen_textBounds(vx_pixelmap *, vx_rectangle *rect, const vx_font *font,
                                              const char *text)
{
    *rect = vx_rectangle{0, 0, text ? TextSpan(font, text) : 0, font->height};
    return VXE_OK;
}

vx_error VxPixelmapText(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_uint32 colour, const vx_font *font,
                        const char *text)
{
    vx::pm::Ready(pm);
    vx_point p{x, y};
    return pm->dispatch->text(pm, &p, font ? font : &fntp7x9, text, colour);
}

void VxPixelmapTextF(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_uint32 colour, const vx_font *font,
                     const char *format, ...)
{
    char *buffer = VxScratchString();
    va_list args;
    va_start(args, format);
    VxVSprintfN(buffer, static_cast<size_t>(VxScratchStringSize()), format, args);
    va_end(args);
    VxPixelmapText(pm, x, y, colour, font, buffer);
}

// Widths are 16-bit, as callers keep them.
vx_uint16 VxPixelmapTextWidth(vx_pixelmap *, const vx_font *font, const char *text)
{
    if (text == nullptr)
        return font->width;
    // Without this test, TextSpan's -1 would become 65535 in the cast below.
    if (*text == '\0')
        return 0;
    return static_cast<vx_uint16>(TextSpan(font, text));
}

vx_uint16 VxPixelmapTextHeight(vx_pixelmap *, const vx_font *font)
{
    return font->height;
}

} // extern "C"
