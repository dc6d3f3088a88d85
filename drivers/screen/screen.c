/* The output devices of the program, built from this one source:
 *   DDRAW   the display: a screen shown in the host's window (passed as
 *           WINDOW_HANDLE_H), windowed or full screen;
 *   MEMORY  the same screens in memory alone, for runs without a display;
 *           it follows the host's window when it is given one.
 * Modes: "Windowed", sized to the window's client area and resizable, at the
 * depth QUON_WINDOW_BITS names (8, 15 or 16; 16 when unset, whatever the
 * desktop's depth); full screen 640x480 at 8 (indexed), 15 and 16 bits.
 * Screens are pixelmaps in memory drawn by the engine's memory methods; an
 * indexed screen answers CLUT_O with a colour table of 256 entries. A back
 * buffer of another size is scaled onto the screen when it is
 * double-buffered (the memory device has no scaling). The display shows a
 * screen whenever a back buffer is double-buffered onto it.
 * Built for the tests as a third device (SCREEN_TEST_MODES): "DIRECT3D", in
 * memory, whose full-screen modes name DirectDraw devices and render
 * methods in their identifiers, and some modes the program does not take;
 * and as a fourth (SCREEN_TEST_ODD_MODES): "ODDMODES", only such modes.
 * Written in C against the engine's headers and the host's window record. */
#include <vexa/driver.h>
#include <vexa/pixelmap_device.h>

#include "../common/drv_object.h"
#include "quon/host_window.h"

#if defined(SCREEN_TEST_MODES)
#define SCREEN_NAME "DIRECT3D"
#define SCREEN_TITLE "Mode test device"
#define SCREEN_PRODUCT "quon tests"
#elif defined(SCREEN_TEST_ODD_MODES)
#define SCREEN_NAME "ODDMODES"
#define SCREEN_TITLE "Odd modes test device"
#define SCREEN_PRODUCT "quon tests"
#elif defined(SCREEN_DISPLAY)
#define SCREEN_NAME "DDRAW"
#define SCREEN_TITLE "Display (SDL2)"
#define SCREEN_PRODUCT "quon display"
#else
#define SCREEN_NAME "MEMORY"
#define SCREEN_TITLE "Memory (no display)"
#define SCREEN_PRODUCT "quon memory"
#endif

static struct {
    VX_DRV1_SLOT(VxGetEnv);
} vx;

VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    DRV_OBJECT_IMPORTS
    VX_DRV1_IMPORT("VXCORE1", vx, VxGetEnv),
    DRV_SCREEN_IMPORTS
    {NULL, NULL, 0, NULL},
};

typedef struct sc_screen {
    drv_screen base;
    quon_host_window *window;
} sc_screen;

static vx_tv_template_entry screen_entries[] = {
    DRV_ENTRY(VXT_IDENTIFIER_CSTR, sc_screen, base.pm.identifier, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_WIDTH_I32, sc_screen, base.pm.width, VXTV_CONV_I32_U16),
    DRV_ENTRY(VXT_HEIGHT_I32, sc_screen, base.pm.height, VXTV_CONV_I32_U16),
    DRV_ENTRY(VXT_PIXEL_TYPE_U8, sc_screen, base.pm.type, VXTV_CONV_I32_U8),
    DRV_ENTRY(VXT_OUTPUT_FACILITY_O, sc_screen, base.mode, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_CLUT_O, sc_screen, base.clut, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_WINDOW_HANDLE_H, sc_screen, window, VXTV_CONV_COPY),
};

static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv);

static vx_output_facility_dispatch mode_ops;
static vx_device_pixelmap_dispatch screen_ops;
static vx_device_clut_dispatch clut_ops;
static vx_object_container_dispatch device_ops;

/* Bytes of a pixel of the types screens have; 0 for any other. */
static vx_int32 PixelBytes(vx_uint8 type)
{
    switch (type) {
    case VX_PMT_INDEX_8:
        return 1;
    case VX_PMT_RGB_555:
    case VX_PMT_RGB_565:
        return 2;
    case VX_PMT_RGB_888:
        return 3;
    default:
        return 0;
    }
}

/* Where a pixel of the pixelmap's own rectangle (origin added) lies. */
static vx_uint8 *PixelAddress(const vx_pixelmap *pm, vx_int32 x, vx_int32 y, vx_int32 bytes)
{
    return (vx_uint8 *)pm->pixels + ((ptrdiff_t)pm->base_y + y) * pm->row_bytes +
           ((ptrdiff_t)pm->base_x + x) * bytes;
}

/* The pixel of s nearest to each pixel's centre of d, both rectangles
 * relative to their pixelmap's origin: how a back buffer of a fixed size
 * fills the screen. What either rectangle has outside its pixelmap is left
 * out. The source is read from memory, so it must be of the screen's type. */
static vx_error ScreenStretchCopy(vx_pixelmap *self, const vx_rectangle *d, vx_pixelmap *src, const vx_rectangle *s)
{
    const vx_int32 bytes = PixelBytes(self->type);
    if (bytes == 0 || src->type != self->type || src->pixels == NULL || self->pixels == NULL ||
        (src->flags & VX_PMF_NOT_ADDRESSABLE))
        return VXE_FAIL;
    if (d->w <= 0 || d->h <= 0 || s->w <= 0 || s->h <= 0)
        return VXE_OK;
    for (vx_int32 j = 0; j < d->h; j++) {
        const vx_int32 y = d->y + j + self->origin_y;
        const vx_int32 sy = s->y + (vx_int32)(((2 * (int64_t)j + 1) * s->h) / (2 * (int64_t)d->h)) + src->origin_y;
        if (y < 0 || y >= self->height || sy < 0 || sy >= src->height)
            continue;
        for (vx_int32 i = 0; i < d->w; i++) {
            const vx_int32 x = d->x + i + self->origin_x;
            const vx_int32 sx =
                s->x + (vx_int32)(((2 * (int64_t)i + 1) * s->w) / (2 * (int64_t)d->w)) + src->origin_x;
            if (x < 0 || x >= self->width || sx < 0 || sx >= src->width)
                continue;
            const vx_uint8 *in = PixelAddress(src, sx, sy, bytes);
            vx_uint8 *out = PixelAddress(self, x, y, bytes);
            for (vx_int32 b = 0; b < bytes; b++)
                out[b] = in[b];
        }
    }
    return VXE_OK;
}

#if defined(SCREEN_DISPLAY)
/* The window shows what the screen holds now. */
static vx_error ScreenShow(sc_screen *s)
{
    const quon_host_window_ops *ops = s->window->ops;
    const vx_pixelmap *pm = &s->base.pm;
    return ops->present(s->window, pm->pixels, pm->width, pm->height, pm->row_bytes, pm->type,
                        s->base.clut ? s->base.clut->entries : NULL) == 0
               ? VXE_OK
               : VXE_FAIL;
}

static vx_error ScreenDoubleBuffer(vx_pixelmap *self, vx_pixelmap *src)
{
    vx_error e = drv._M_vx_device_pixelmap_gen_doubleBuffer(self, src);
    return e ? e : ScreenShow((sc_screen *)self);
}

static vx_error ScreenDoubleBufferDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                        vx_int32 num_rects)
{
    vx_error e = drv._M_vx_device_pixelmap_gen_doubleBufferDirty(self, src, dirty, num_rects);
    return e ? e : ScreenShow((sc_screen *)self);
}
#endif

/* The generic operations are known only once the imports are bound. */
static void FillTables(void)
{
    DRV_SCREEN_OPS(screen_ops);
    screen_ops.rectangleStretchCopy = ScreenStretchCopy;
    screen_ops.rectangleStretchCopyTo = ScreenStretchCopy;
#if defined(SCREEN_DISPLAY)
    screen_ops.doubleBuffer = ScreenDoubleBuffer;
    screen_ops.doubleBufferDirty = ScreenDoubleBufferDirty;
#endif
    DRV_CLUT_OPS(clut_ops);
    DRV_CONTAINER_OPS(device_ops);
    DRV_CONTAINER_OPS(mode_ops);
    mode_ops.pixelmapNew = ModePixelmapNew;
}

static int ModeAdd(drv_device *dev, const char *identifier, vx_int32 width, vx_int32 height, vx_int32 bits,
                   vx_int32 fullscreen)
{
    drv_mode *m = DrvObjectNew(dev, sizeof *m, &mode_ops, identifier, VXT_OUTPUT_FACILITY, &dev->base,
                               drv_mode_entries, DRV_COUNT(drv_mode_entries), 1);
    if (m) {
        m->width = width;
        m->height = height;
        m->pixel_bits = bits;
        m->pixel_type = bits == 8    ? VX_PMT_INDEX_8
                        : bits == 15 ? VX_PMT_RGB_555
                        : bits == 24 ? VX_PMT_RGB_888
                                     : VX_PMT_RGB_565;
        m->indexed = bits == 8;
        m->fullscreen = fullscreen;
    }
    return DrvObjectAdd(&dev->base, (drv_object *)m);
}

#if !defined(SCREEN_TEST_ODD_MODES)
/* The depth the windowed screen has: the program says it for its window. */
static vx_int32 WindowedBits(void)
{
    const char *text = vx.VxGetEnv("QUON_WINDOW_BITS");
    if (text && text[0] == '8' && text[1] == '\0')
        return 8;
    if (text && text[0] == '1' && text[1] == '5' && text[2] == '\0')
        return 15;
    return 16;
}
#endif

/* A full-screen screen has its mode's size; a windowed one the window's
 * client area (or the list's size, else the mode's, with no window). Rows
 * are whole 32-bit words. The screen belongs to its mode, so it goes with
 * the device. */
static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv)
{
    drv_mode *mode = (drv_mode *)self;
    quon_host_window *window = NULL;
    vx_int32 width = mode->width, height = mode->height;
    for (; tv && tv->t; tv++) {
        if (tv->t == VXT_WINDOW_HANDLE_H)
            window = (quon_host_window *)tv->v.h;
        else if (tv->t == VXT_WIDTH_I32 && !mode->fullscreen)
            width = tv->v.i32;
        else if (tv->t == VXT_HEIGHT_I32 && !mode->fullscreen)
            height = tv->v.i32;
    }
    if (window && (window->ops == NULL || window->ops->version < 1))
        return VXE_FAIL;
#if defined(SCREEN_DISPLAY)
    if (window == NULL)
        return VXE_FAIL; /* a display shows its screen in the program's window */
#endif
    if (window) {
        if (window->ops->fullScreenSet(window, mode->fullscreen, mode->width, mode->height) != 0)
            return VXE_FAIL;
        if (!mode->fullscreen)
            window->ops->clientSize(window, &width, &height);
    }
    vx_error e;
    sc_screen *s = (sc_screen *)DrvScreenNew(&mode->base, sizeof(sc_screen), &screen_ops, &clut_ops, screen_entries,
                                             DRV_COUNT(screen_entries), width, height, mode->pixel_bits,
                                             (vx_uint8)mode->pixel_type, mode->indexed, &e);
    if (s == NULL)
        return e;
    s->window = window;
    *ppixelmap = &s->base.pm;
    return VXE_OK;
}

VX_DRV1_EXPORT vx_device *VxDrv1Begin(const char *args);

vx_device *VxDrv1Begin(const char *args)
{
    (void)args;
    FillTables();
    drv_device *dev = DrvObjectNew(NULL, sizeof *dev, &device_ops, SCREEN_NAME, VXT_DEVICE, NULL,
                                   drv_device_entries, DRV_COUNT(drv_device_entries), 1);
    if (dev == NULL)
        return NULL;
    dev->version = 0x00010000;
    dev->creator = "quon";
    dev->title = SCREEN_TITLE;
    dev->product = SCREEN_PRODUCT;
    dev->product_version = "1.0";

    /* Added at the front, so listed in the opposite order: the windowed
     * mode first. */
#if defined(SCREEN_TEST_MODES)
    int ok = ModeAdd(dev, "Name=card;Render=Direct3D HAL", 640, 480, 24, 1) &&
             ModeAdd(dev, "Name=card;Render=Direct3D HAL", 800, 600, 16, 1) &&
             ModeAdd(dev, "Name=card;Description=Second Card;Render=Direct3D HAL", 640, 480, 15, 1) &&
             ModeAdd(dev, "Name=display;Render=Ramp Emulation", 640, 480, 16, 1) &&
             ModeAdd(dev, "Name=display;Render=RGB Emulation", 640, 480, 15, 1) &&
             ModeAdd(dev, "Name=display;Description=Primary Display;Render=RGB Emulation", 640, 480, 16, 1) &&
             ModeAdd(dev, "Windowed", 640, 480, WindowedBits(), 0);
#elif defined(SCREEN_TEST_ODD_MODES)
    int ok = ModeAdd(dev, "800x600x16", 800, 600, 16, 1) && ModeAdd(dev, "640x480x24", 640, 480, 24, 1) &&
             ModeAdd(dev, "640x480x8", 640, 480, 8, 1);
#else
    int ok = ModeAdd(dev, "640x480x16", 640, 480, 16, 1) && ModeAdd(dev, "640x480x15", 640, 480, 15, 1) &&
             ModeAdd(dev, "640x480x8", 640, 480, 8, 1) && ModeAdd(dev, "Windowed", 640, 480, WindowedBits(), 0);
#endif
    if (!ok) {
        DrvObjectFree((vx_object *)dev);
        return NULL;
    }
    return (vx_device *)dev;
}
