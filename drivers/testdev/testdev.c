/* A small device for the tests: two screen modes ("Window", 320x200 at 16
 * bits unless the argument text says "w=<width>", and "640x480x8", full
 * screen and indexed), and a renderer facility "Default-Renderer" holding
 * one geometry format "Test-Format". Its screens are pixelmaps in memory
 * drawn by the engine's memory methods (imported from VXPMAP1); an indexed
 * screen answers CLUT_O with a colour table of 256 entries. The argument
 * text "fail" makes the start fail.
 * Built without its entry (TESTDEV_NO_ENTRY) or with an import no image has
 * (TESTDEV_BAD_SYMBOL, TESTDEV_BAD_IMAGE) for the loader's failures.
 * Written in C against the engine's headers and the drivers' shared one. */
#include <vexa/driver.h>
#include <vexa/pixelmap_device.h>

#include "../common/drv_object.h"

#ifndef TESTDEV_NAME
#define TESTDEV_NAME "testdev"
#endif

static struct {
    VX_DRV1_SLOT(VxSScanf);
    VX_DRV1_SLOT(VxStrCmp);
    VX_DRV1_SLOT(HostInfo);
    void *missing;
} vx;

VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    DRV_OBJECT_IMPORTS
    VX_DRV1_IMPORT("VXCORE1", vx, VxSScanf),
    VX_DRV1_IMPORT("VXCORE1", vx, VxStrCmp),
    VX_DRV1_IMPORT("VXHOST1", vx, HostInfo),
    DRV_SCREEN_IMPORTS
#if defined(TESTDEV_BAD_SYMBOL)
    {"VXCORE1", "VxNoSuchFunction", 7, &vx.missing},
#elif defined(TESTDEV_BAD_IMAGE)
    {"VXNONE1", "VxResAllocate", 0, &vx.missing},
#endif
    {NULL, NULL, 0, NULL},
};

static vx_tv_template_entry screen_entries[] = {
    DRV_ENTRY(VXT_IDENTIFIER_CSTR, drv_screen, pm.identifier, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_WIDTH_I32, drv_screen, pm.width, VXTV_CONV_I32_U16),
    DRV_ENTRY(VXT_HEIGHT_I32, drv_screen, pm.height, VXTV_CONV_I32_U16),
    DRV_ENTRY(VXT_PIXEL_TYPE_U8, drv_screen, pm.type, VXTV_CONV_I32_U8),
    DRV_ENTRY(VXT_OUTPUT_FACILITY_O, drv_screen, mode, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_CLUT_O, drv_screen, clut, VXTV_CONV_COPY),
};

static vx_tv_template_entry named_entries[] = {
    DRV_ENTRY(VXT_IDENTIFIER_CSTR, drv_object, identifier, VXTV_CONV_COPY),
};

static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv);

static vx_output_facility_dispatch mode_ops;
static vx_device_pixelmap_dispatch screen_ops;
static vx_device_clut_dispatch clut_ops;
static vx_renderer_facility_dispatch renderer_facility_ops;
static vx_object_container_dispatch device_ops;
static vx_object_dispatch leaf_ops;

/* The generic operations are known only once the imports are bound. */
static void FillTables(void)
{
    DRV_SCREEN_OPS(screen_ops);
    DRV_CLUT_OPS(clut_ops);
    DRV_OBJECT_OPS(leaf_ops);
    DRV_CONTAINER_OPS(device_ops);
    DRV_CONTAINER_OPS(mode_ops);
    mode_ops.pixelmapNew = ModePixelmapNew;
    DRV_CONTAINER_OPS(renderer_facility_ops);
}

static drv_mode *NewMode(drv_device *dev, const char *identifier, vx_int32 w, vx_int32 h, vx_int32 bits,
                        vx_int32 type, vx_int32 indexed, vx_int32 fullscreen)
{
    drv_mode *m = DrvObjectNew(dev, sizeof *m, &mode_ops, identifier, VXT_OUTPUT_FACILITY, &dev->base,
                               drv_mode_entries, DRV_COUNT(drv_mode_entries), 1);
    if (m) {
        m->width = w;
        m->height = h;
        m->pixel_bits = bits;
        m->pixel_type = type;
        m->indexed = indexed;
        m->fullscreen = fullscreen;
    }
    return m;
}

/* The screen takes its size from the list, else from the mode. */
static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv)
{
    drv_mode *mode = (drv_mode *)self;
    vx_int32 width = mode->width, height = mode->height;
    for (; tv && tv->t; tv++) {
        if (tv->t == VXT_WIDTH_I32)
            width = tv->v.i32;
        else if (tv->t == VXT_HEIGHT_I32)
            height = tv->v.i32;
    }
    vx_error e;
    drv_screen *s = DrvScreenNew(&mode->base, sizeof(drv_screen), &screen_ops, &clut_ops, screen_entries,
                                 DRV_COUNT(screen_entries), width, height, mode->pixel_bits,
                                 (vx_uint8)mode->pixel_type, mode->indexed, &e);
    if (s == NULL)
        return e;
    *ppixelmap = &s->pm;
    return VXE_OK;
}

#if defined(TESTDEV_NO_ENTRY)
#define TD_ENTRY TestDevBegin /* there, but not under the entry's name */
#else
#define TD_ENTRY VxDrv1Begin
#endif

VX_DRV1_EXPORT vx_device *TD_ENTRY(const char *args);

vx_device *TD_ENTRY(const char *args)
{
    vx_host_info host;
    if (vx.HostInfo(&host, sizeof host) != VXE_OK)
        return NULL;
    if (args && vx.VxStrCmp(args, "fail") == 0)
        return NULL;
    vx_int32 width = 320;
    if (args)
        vx.VxSScanf(args, "w=%d", &width);

    FillTables();
    drv_device *dev = DrvObjectNew(NULL, sizeof *dev, &device_ops, TESTDEV_NAME, VXT_DEVICE, NULL,
                                   drv_device_entries, DRV_COUNT(drv_device_entries), 1);
    if (dev == NULL)
        return NULL;
    dev->version = 0x00010002;
    dev->creator = "quon tests";
    dev->title = "Test device " TESTDEV_NAME;
    dev->product = "testdev";
    dev->product_version = "1.2";

    drv_object *renderers = DrvObjectNew(dev, sizeof(drv_object), &renderer_facility_ops, "Default-Renderer",
                                         VXT_RENDERER_FACILITY, &dev->base, named_entries, DRV_COUNT(named_entries), 1);
    int ok = DrvObjectAdd(&dev->base, (drv_object *)NewMode(dev, "Window", width, 200, 16, 5, 0, 0)) &&
             DrvObjectAdd(&dev->base, (drv_object *)NewMode(dev, "640x480x8", 640, 480, 8, 3, 1, 1)) &&
             DrvObjectAdd(&dev->base, renderers) &&
             DrvObjectAdd(renderers, DrvObjectNew(renderers, sizeof(drv_object), &leaf_ops, "Test-Format",
                                                  VXT_GEOMETRY_V1_MODEL, &dev->base, named_entries,
                                                  DRV_COUNT(named_entries), 0));
    if (!ok) {
        DrvObjectFree((vx_object *)dev);
        return NULL;
    }
    return (vx_device *)dev;
}
