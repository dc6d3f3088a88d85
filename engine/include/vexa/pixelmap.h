/* Pixelmaps: the engine's one kind of image (textures, palettes, shade
 * tables, screens, back and depth buffers), their pixel types, the built-in
 * fonts and the operations through which everything draws. */
#ifndef VEXA_PIXELMAP_H
#define VEXA_PIXELMAP_H

#include <stdarg.h>

#include "base.h"

VX_BEGIN_DECLS

struct vx_device_pixelmap_dispatch;

/* Pixel type codes. Codes 15 to 29 have no names but are valid; above 29
 * nothing is. */
enum {
    VX_PMT_INDEX_1 = 0,
    VX_PMT_INDEX_2 = 1,
    VX_PMT_INDEX_4 = 2,
    VX_PMT_INDEX_8 = 3,
    VX_PMT_RGB_555 = 4,
    VX_PMT_RGB_565 = 5,
    VX_PMT_RGB_888 = 6,
    VX_PMT_RGBX_888 = 7,
    VX_PMT_RGBA_8888 = 8,
    VX_PMT_YUYV_8888 = 9,
    VX_PMT_YUV_888 = 10,
    VX_PMT_DEPTH_16 = 11,
    VX_PMT_DEPTH_32 = 12,
    VX_PMT_ALPHA_8 = 13,
    VX_PMT_INDEXA_88 = 14,
    VX_PMT_DEPTH_8 = 22,
    VX_PMT_MAX = 30 /* number of rows in VxPixelmapTypeInfo */
};

/* Channel bits of a pixel type. */
enum {
    VX_PMCHAN_INDEX = 0x01,
    VX_PMCHAN_RGB = 0x02,
    VX_PMCHAN_DEPTH = 0x04,
    VX_PMCHAN_ALPHA = 0x08,
    VX_PMCHAN_YUV = 0x10
};

typedef struct vx_pixelmap_type_info {
    vx_uint8 bits;       /* per pixel */
    vx_uint8 file_bytes; /* per pixel as stored in files */
    vx_uint8 align;      /* new rows hold a multiple of this many pixels */
    vx_uint8 channels;   /* VX_PMCHAN_* */
} vx_pixelmap_type_info;

extern const vx_pixelmap_type_info VxPixelmapTypeInfo[VX_PMT_MAX];

/* vx_pixelmap.flags */
enum {
    VX_PMF_NOT_ADDRESSABLE = 0x01, /* set only by output drivers */
    VX_PMF_CONTIGUOUS = 0x02,      /* row_bytes == width * bytes per pixel */
    VX_PMF_WHOLE_PIXEL_ROWS = 0x04 /* row_bytes * 8 is a multiple of the bits per pixel */
};

/* Pixel (x, y) of the pixelmap's own rectangle, origin already added, is at
 * pixels + (base_y + y) * row_bytes + (base_x + x) * bytes per pixel. */
typedef struct vx_pixelmap {
    const struct vx_device_pixelmap_dispatch *dispatch; /* null: the memory device's, on first use */
    char *identifier;
    void *pixels;              /* row 0; with bottom-up rows the last row in memory */
    vx_uint32 pixels_segment;  /* qualifier of pixels */
    struct vx_pixelmap *palette;
    vx_uint32 src_key_low;     /* colour keys: kept, never read by the engine */
    vx_uint32 src_key_high;
    vx_uint32 dst_key_low;
    vx_uint32 dst_key_high;
    vx_uint32 key;
    vx_int16 row_bytes;        /* negative when rows are stored bottom-up */
    vx_int16 mip_offset;
    vx_uint8 type;             /* VX_PMT_* */
    vx_uint8 flags;            /* VX_PMF_* */
    vx_uint16 copy_function;   /* not used */
    vx_uint16 base_x;          /* non-zero only for sub-pixelmaps */
    vx_uint16 base_y;
    vx_uint16 width;
    vx_uint16 height;
    vx_int16 origin_x;         /* added to every coordinate a drawing gets */
    vx_int16 origin_y;
    void *user;
    void *stored_buffer;       /* the renderer's buffer made from this pixelmap */
} vx_pixelmap;

typedef struct vx_point {
    vx_int32 x, y;
} vx_point;

/* Top-left corner plus size. */
typedef struct vx_rectangle {
    vx_int32 x, y, w, h;
} vx_rectangle;

/* vx_font.flags */
enum {
    VX_FONTF_PROPORTIONAL = 0x01
};

/* A glyph is height rows of (glyph width + 7) / 8 bytes, the leftmost pixel
 * in the most significant bit; 1 bits are drawn, 0 bits left alone. */
typedef struct vx_font {
    vx_uint32 flags;
    vx_uint16 width;            /* glyph width of a fixed font */
    vx_uint16 height;           /* rows per glyph */
    vx_int16 spacing_x;         /* glyph size plus one; not read when drawing */
    vx_int16 spacing_y;
    const vx_int8 *widths;      /* per character code; null for fixed fonts */
    const vx_uint16 *encoding;  /* per character code: byte offset of its glyph */
    const vx_uint8 *glyphs;
} vx_font;

extern const vx_font fnt3x5;
extern const vx_font fntp4x6;
extern const vx_font fntp7x9; /* the font of text drawn with no font given */

/* Flags of VxPixelmapAllocate. */
enum {
    VX_PMAF_BOTTOM_UP = 0x01,     /* rows stored last row first */
    VX_PMAF_NO_PIXEL_STORE = 0x02 /* no block: pixels stays null for the caller to fill in */
};

/* Kinds of VxPixelmapMatch. */
enum {
    VX_MATCH_OFFSCREEN = 0,
    VX_MATCH_DEPTH_16 = 1,
    VX_MATCH_DEPTH = 2,
    VX_MATCH_HIDDEN = 3,
    VX_MATCH_HIDDEN_BUFFER = 4,
    VX_MATCH_NO_RENDER = 5,
    VX_MATCH_DEPTH_8 = 6,
    VX_MATCH_DEPTH_32 = 7
};

vx_error VxPixelmapBegin(void);
vx_error VxPixelmapEnd(void);

/* A memory pixelmap. A pixels block given is used and not owned. Null, with
 * a warning, when the type is not valid, the size does not fit the record
 * (row_bytes is 16-bit) or the memory cannot be had. */
vx_pixelmap *VxPixelmapAllocate(vx_uint8 type, vx_int32 w, vx_int32 h, void *pixels, int flags);
vx_pixelmap *VxPixelmapAllocateSub(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h);
void VxPixelmapFree(vx_pixelmap *pm);
vx_pixelmap *VxPixelmapResize(vx_pixelmap *pm, vx_int32 w, vx_int32 h);

vx_pixelmap *VxPixelmapMatch(vx_pixelmap *pm, vx_uint8 match_type);
vx_pixelmap *VxPixelmapMatchSized(vx_pixelmap *pm, vx_uint8 match_type, vx_int32 w, vx_int32 h);
vx_pixelmap *VxPixelmapMatchTyped(vx_pixelmap *pm, vx_uint8 match_type, vx_uint8 pixel_type);
vx_pixelmap *VxPixelmapMatchTypedSized(vx_pixelmap *pm, vx_uint8 match_type, vx_uint8 pixel_type,
                                       vx_int32 w, vx_int32 h);
vx_pixelmap *VxPixelmapClone(vx_pixelmap *pm);

/* Colours are raw pixel values of the pixelmap's own type; only the low
 * bytes-per-pixel bytes are stored. Coordinates are relative to the origin. */
vx_error VxPixelmapFill(vx_pixelmap *pm, vx_uint32 colour);
vx_error VxPixelmapRectangle(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h, vx_uint32 colour);
vx_error VxPixelmapRectangle2(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h,
                              vx_uint32 colour_tl, vx_uint32 colour_br);
vx_error VxPixelmapRectangleFill(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h,
                                 vx_uint32 colour);
vx_error VxPixelmapCopy(vx_pixelmap *dst, vx_pixelmap *src);
vx_error VxPixelmapRectangleCopy(vx_pixelmap *dst, vx_int32 dx, vx_int32 dy, vx_pixelmap *src, vx_int32 sx,
                                 vx_int32 sy, vx_int32 w, vx_int32 h);
vx_error VxPixelmapRectangleStretchCopy(vx_pixelmap *dst, vx_int32 dx, vx_int32 dy, vx_int32 dw, vx_int32 dh,
                                        vx_pixelmap *src, vx_int32 sx, vx_int32 sy, vx_int32 sw, vx_int32 sh);
vx_error VxPixelmapStretchCopy(vx_pixelmap *dst, vx_pixelmap *src);
vx_error VxPixelmapDirtyRectangleCopy(vx_pixelmap *dst, vx_pixelmap *src, vx_int32 x, vx_int32 y, vx_int32 w,
                                      vx_int32 h);
vx_error VxPixelmapDirtyRectangleFill(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h,
                                      vx_uint32 colour);
vx_error VxPixelmapDirtyRectangleDoubleBuffer(vx_pixelmap *dst, vx_pixelmap *src, vx_int32 x, vx_int32 y,
                                              vx_int32 w, vx_int32 h);
vx_error VxPixelmapDoubleBuffer(vx_pixelmap *dst, vx_pixelmap *src);

vx_error VxPixelmapPixelSet(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_uint32 colour);
/* 0 when the point is outside. */
vx_uint32 VxPixelmapPixelGet(vx_pixelmap *pm, vx_int32 x, vx_int32 y);
vx_error VxPixelmapLine(vx_pixelmap *pm, vx_int32 x1, vx_int32 y1, vx_int32 x2, vx_int32 y2, vx_uint32 colour);
/* Draws bits start_bit (inclusive) to end_bit (exclusive) of each of nrows
 * rows of bit data at (x, y). */
vx_error VxPixelmapCopyBits(vx_pixelmap *pm, vx_int32 x, vx_int32 y, const vx_uint8 *bits, vx_uint16 stride,
                            vx_int32 start_bit, vx_int32 end_bit, vx_int32 nrows, vx_uint32 colour);

/* A null font is fntp7x9. */
vx_error VxPixelmapText(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_uint32 colour, const vx_font *font,
                        const char *text);
void VxPixelmapTextF(vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_uint32 colour, const vx_font *font,
                     const char *format, ...) VX_PRINTF(6, 7);
/* A null text is as wide as the font's width field, an empty one 0 wide. */
vx_uint16 VxPixelmapTextWidth(vx_pixelmap *pm, const vx_font *font, const char *text);
vx_uint16 VxPixelmapTextHeight(vx_pixelmap *pm, const vx_font *font);

vx_uint16 VxPixelmapFileSize(vx_pixelmap *pm);  /* bytes per pixel in files */
vx_uint16 VxPixelmapPixelSize(vx_pixelmap *pm); /* bits per pixel */
vx_uint16 VxPixelmapChannels(vx_pixelmap *pm);  /* VX_PMCHAN_* */

/* Through the colour table (CLUT_O) of a pixelmap that has one; nothing
 * happens for one that has none. */
void VxPixelmapPaletteSet(vx_pixelmap *pm, vx_pixelmap *palette);
void VxPixelmapPaletteEntrySet(vx_pixelmap *pm, vx_int32 index, vx_uint32 colour);
vx_error VxPixelmapPaletteEntrySetMany(vx_pixelmap *pm, vx_int32 first, vx_int32 count, vx_uint32 *entries);

vx_pixelmap *VxPixelmapDirectLock(vx_pixelmap *pm, vx_bool block);
vx_pixelmap *VxPixelmapDirectUnlock(vx_pixelmap *pm);

VX_END_DECLS

#endif
