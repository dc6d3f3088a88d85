/* The output devices of the program, built from this one source:
 *   DDRAW   the display: a screen shown in the host's window (passed as
 *           WINDOW_HANDLE_H), windowed or full screen;
 *   MEMORY  the same screens in memory alone, for runs without a display;
 *           it follows the host's window when it is given one.
 * Modes: "Windowed", sized to the window's client area and resizable, at the
 * depth QUON_WINDOW_BITS names (8, 15 or 16; 16 when unset, whatever the
 * desktop's depth); full screen 640x480 at 8 (indexed), 15 and 16 bits.
 * Screens are pixelmaps in memory drawn by the engine's memory methods; an
 * indexed screen answers CLUT_O with a colour table of 256 entries. The
 * display shows a screen whenever a back buffer is double-buffered onto it.
 * Built for the tests as a third device (SCREEN_TEST_MODES): "DIRECT3D", in
 * memory, whose full-screen modes name DirectDraw devices and render
 * methods in their identifiers, and some modes the program does not take.
 * Written in C against the engine's headers and the host's window record. */
#include <stddef.h>

#include <vexa/driver.h>
#include <vexa/pixelmap_device.h>

#include "quon/host_window.h"

#if defined(SCREEN_TEST_MODES)
#define SCREEN_NAME "DIRECT3D"
#define SCREEN_TITLE "Mode test device"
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

#define SC_MEM_METHODS(X)                                                                                  \
    X(validSource) X(resize) X(match) X(allocateSub) X(copy) X(copyTo) X(copyFrom) X(fill)               \
    X(rectangleCopy) X(rectangleCopyTo) X(rectangleCopyFrom) X(rectangleStretchCopy)                     \
    X(rectangleStretchCopyTo) X(rectangleStretchCopyFrom) X(rectangleFill) X(pixelSet) X(line)           \
    X(copyBits) X(rowSize) X(rowQuery) X(rowSet) X(pixelQuery) X(pixelAddressQuery) X(pixelAddressSet)    \
    X(originSet)
#define SC_GEN_METHODS(X)                                                                                  \
    X(doubleBuffer) X(copyDirty) X(copyToDirty) X(copyFromDirty) X(fillDirty) X(doubleBufferDirty)       \
    X(rectangle) X(rectangle2) X(text) X(textBounds) X(flush) X(synchronise) X(directLock)               \
    X(directUnlock)

#define SC_MEM_SLOT(m) VX_DRV1_SLOT(_M_vx_device_pixelmap_mem_##m);
#define SC_GEN_SLOT(m) VX_DRV1_SLOT(_M_vx_device_pixelmap_gen_##m);
#define SC_MEM_IMPORT(m) VX_DRV1_IMPORT("VXPMAP1", vx, _M_vx_device_pixelmap_mem_##m),
#define SC_GEN_IMPORT(m) VX_DRV1_IMPORT("VXPMAP1", vx, _M_vx_device_pixelmap_gen_##m),
#define SC_MEM_SET(m) screen_ops.m = vx._M_vx_device_pixelmap_mem_##m;
#define SC_GEN_SET(m) screen_ops.m = vx._M_vx_device_pixelmap_gen_##m;

static struct {
    VX_DRV1_SLOT(VxResAllocate);
    VX_DRV1_SLOT(VxResFree);
    VX_DRV1_SLOT(VxResSizeTotal);
    VX_DRV1_SLOT(VxGetEnv);
    VX_DRV1_SLOT(VxObjectListAllocate);
    VX_DRV1_SLOT(VxTVTemplateAllocate);
    VX_DRV1_SLOT(_M_vx_object_query);
    VX_DRV1_SLOT(_M_vx_object_queryBuffer);
    VX_DRV1_SLOT(_M_vx_object_queryMany);
    VX_DRV1_SLOT(_M_vx_object_queryManySize);
    VX_DRV1_SLOT(_M_vx_object_queryAll);
    VX_DRV1_SLOT(_M_vx_object_queryAllSize);
    VX_DRV1_SLOT(_M_vx_object_container_addFront);
    VX_DRV1_SLOT(_M_vx_object_container_removeFront);
    VX_DRV1_SLOT(_M_vx_object_container_remove);
    VX_DRV1_SLOT(_M_vx_object_container_find);
    VX_DRV1_SLOT(_M_vx_object_container_findMany);
    VX_DRV1_SLOT(_M_vx_object_container_count);
    VX_DRV1_SLOT(_M_vx_object_container_tokensMatchBegin);
    VX_DRV1_SLOT(_M_vx_object_container_tokensMatch);
    VX_DRV1_SLOT(_M_vx_object_container_tokensMatchEnd);
    SC_MEM_METHODS(SC_MEM_SLOT)
    SC_GEN_METHODS(SC_GEN_SLOT)
} vx;

VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    VX_DRV1_IMPORT("VXCORE1", vx, VxResAllocate),
    VX_DRV1_IMPORT("VXCORE1", vx, VxResFree),
    VX_DRV1_IMPORT("VXCORE1", vx, VxResSizeTotal),
    VX_DRV1_IMPORT("VXCORE1", vx, VxGetEnv),
    VX_DRV1_IMPORT("VXCORE1", vx, VxObjectListAllocate),
    VX_DRV1_IMPORT("VXCORE1", vx, VxTVTemplateAllocate),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_query),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_queryBuffer),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_queryMany),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_queryManySize),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_queryAll),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_queryAllSize),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_addFront),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_removeFront),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_remove),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_find),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_findMany),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_count),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_tokensMatchBegin),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_tokensMatch),
    VX_DRV1_IMPORT("VXCORE1", vx, _M_vx_object_container_tokensMatchEnd),
    SC_MEM_METHODS(SC_MEM_IMPORT)
    SC_GEN_METHODS(SC_GEN_IMPORT)
    {NULL, NULL, 0, NULL},
};

/* Every object of this driver: a named record with a template, and a list
 * when it holds others. */
typedef struct sc_object {
    const void *dispatch;
    const char *identifier;
    vx_token type;
    struct sc_object *device;
    vx_tv_template *template_;
    vx_object_list *list;
} sc_object;

typedef struct sc_device {
    sc_object base;
    const char *creator, *title, *product, *product_version;
    vx_uint32 version;
} sc_device;

typedef struct sc_mode {
    sc_object base;
    vx_int32 width, height, pixel_bits, pixel_type, indexed, fullscreen;
} sc_mode;

typedef struct sc_clut {
    sc_object base;
    vx_uint32 entries[256];
} sc_clut;

typedef struct sc_screen {
    vx_pixelmap pm; /* first: the screen is a pixelmap */
    sc_object *device;
    sc_mode *mode;
    sc_clut *clut; /* null unless the mode is indexed */
    quon_host_window *window;
    vx_tv_template *template_;
} sc_screen;

#define SC_ENTRY(token, record, member, conv) \
    {token, NULL, offsetof(record, member), VXTV_QUERY | VXTV_ALL, conv, 0, 0}

static vx_tv_template_entry device_entries[] = {
    SC_ENTRY(VXT_IDENTIFIER_CSTR, sc_device, base.identifier, VXTV_CONV_COPY),
    SC_ENTRY(VXT_VERSION_U32, sc_device, version, VXTV_CONV_COPY),
    SC_ENTRY(VXT_CREATOR_CSTR, sc_device, creator, VXTV_CONV_COPY),
    SC_ENTRY(VXT_TITLE_CSTR, sc_device, title, VXTV_CONV_COPY),
    SC_ENTRY(VXT_PRODUCT_CSTR, sc_device, product, VXTV_CONV_COPY),
    SC_ENTRY(VXT_PRODUCT_VERSION_CSTR, sc_device, product_version, VXTV_CONV_COPY),
};

static vx_tv_template_entry mode_entries[] = {
    SC_ENTRY(VXT_IDENTIFIER_CSTR, sc_mode, base.identifier, VXTV_CONV_COPY),
    SC_ENTRY(VXT_WIDTH_I32, sc_mode, width, VXTV_CONV_COPY),
    SC_ENTRY(VXT_HEIGHT_I32, sc_mode, height, VXTV_CONV_COPY),
    SC_ENTRY(VXT_PIXEL_BITS_I32, sc_mode, pixel_bits, VXTV_CONV_COPY),
    SC_ENTRY(VXT_PIXEL_TYPE_U8, sc_mode, pixel_type, VXTV_CONV_COPY),
    SC_ENTRY(VXT_INDEXED_B, sc_mode, indexed, VXTV_CONV_COPY),
    SC_ENTRY(VXT_WINDOW_FULLSCREEN_B, sc_mode, fullscreen, VXTV_CONV_COPY),
};

static vx_tv_template_entry screen_entries[] = {
    SC_ENTRY(VXT_IDENTIFIER_CSTR, sc_screen, pm.identifier, VXTV_CONV_COPY),
    SC_ENTRY(VXT_WIDTH_I32, sc_screen, pm.width, VXTV_CONV_I32_U16),
    SC_ENTRY(VXT_HEIGHT_I32, sc_screen, pm.height, VXTV_CONV_I32_U16),
    SC_ENTRY(VXT_PIXEL_TYPE_U8, sc_screen, pm.type, VXTV_CONV_I32_U8),
    SC_ENTRY(VXT_OUTPUT_FACILITY_O, sc_screen, mode, VXTV_CONV_COPY),
    SC_ENTRY(VXT_CLUT_O, sc_screen, clut, VXTV_CONV_COPY),
    SC_ENTRY(VXT_WINDOW_HANDLE_H, sc_screen, window, VXTV_CONV_COPY),
};

static vx_tv_template_entry named_entries[] = {
    SC_ENTRY(VXT_IDENTIFIER_CSTR, sc_object, identifier, VXTV_CONV_COPY),
};

#define SC_COUNT(a) ((vx_int32)(sizeof(a) / sizeof((a)[0])))

/* What an object holds (modes, lists, templates, screens) are its resource
 * children and go with it. */
static void ObjectFree(vx_object *self)
{
    vx.VxResFree(self);
}

static const char *ObjectIdentifier(vx_object *self) { return ((sc_object *)self)->identifier; }
static vx_token ObjectType(vx_object *self) { return ((sc_object *)self)->type; }
static vx_bool ObjectIsType(vx_object *self, vx_token t) { return ((sc_object *)self)->type == t; }
static vx_object *ObjectDevice(vx_object *self) { return (vx_object *)((sc_object *)self)->device; }
static size_t ObjectSpace(vx_object *self) { return vx.VxResSizeTotal(self); }
static vx_tv_template *ObjectTemplate(vx_object *self) { return ((sc_object *)self)->template_; }
static vx_object_list *ObjectList(vx_object *self) { return ((sc_object *)self)->list; }

static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv);

static vx_output_facility_dispatch mode_ops;
static vx_device_pixelmap_dispatch screen_ops;
static vx_device_clut_dispatch clut_ops;
static vx_object_container_dispatch device_ops;

#define SC_OBJECT_OPS(table)                                                                        \
    do {                                                                                            \
        (table).free = ObjectFree;                                                                  \
        (table).identifier = ObjectIdentifier;                                                      \
        (table).type = ObjectType;                                                                  \
        (table).isType = ObjectIsType;                                                              \
        (table).device = ObjectDevice;                                                              \
        (table).space = ObjectSpace;                                                                \
        (table).templateQuery = ObjectTemplate;                                                     \
        (table).query = vx._M_vx_object_query;                                                      \
        (table).queryBuffer = vx._M_vx_object_queryBuffer;                                          \
        (table).queryMany = vx._M_vx_object_queryMany;                                              \
        (table).queryManySize = vx._M_vx_object_queryManySize;                                      \
        (table).queryAll = vx._M_vx_object_queryAll;                                                \
        (table).queryAllSize = vx._M_vx_object_queryAllSize;                                        \
    } while (0)

#define SC_CONTAINER_OPS(table)                                                                     \
    do {                                                                                            \
        SC_OBJECT_OPS(table);                                                                       \
        (table).listQuery = ObjectList;                                                             \
        (table).tokensMatchBegin = vx._M_vx_object_container_tokensMatchBegin;                      \
        (table).tokensMatch = vx._M_vx_object_container_tokensMatch;                                \
        (table).tokensMatchEnd = vx._M_vx_object_container_tokensMatchEnd;                          \
        (table).addFront = vx._M_vx_object_container_addFront;                                      \
        (table).removeFront = vx._M_vx_object_container_removeFront;                                \
        (table).remove = vx._M_vx_object_container_remove;                                          \
        (table).find = vx._M_vx_object_container_find;                                              \
        (table).findMany = vx._M_vx_object_container_findMany;                                      \
        (table).count = vx._M_vx_object_container_count;                                            \
    } while (0)

static const char *ScreenIdentifier(vx_object *self) { return ((sc_screen *)self)->pm.identifier; }
static vx_token ScreenType(vx_object *self) { (void)self; return VXT_DEVICE_PIXELMAP; }
static vx_bool ScreenIsType(vx_object *self, vx_token t)
{
    (void)self;
    return t == VXT_DEVICE_PIXELMAP || t == VXT_OBJECT;
}
static vx_object *ScreenDevice(vx_object *self) { return (vx_object *)((sc_screen *)self)->device; }
static vx_tv_template *ScreenTemplate(vx_object *self) { return ((sc_screen *)self)->template_; }

#if defined(SCREEN_DISPLAY)
/* The window shows what the screen holds now. */
static vx_error ScreenShow(sc_screen *s)
{
    const quon_host_window_ops *ops = s->window->ops;
    return ops->present(s->window, s->pm.pixels, s->pm.width, s->pm.height, s->pm.row_bytes, s->pm.type,
                        s->clut ? s->clut->entries : NULL) == 0
               ? VXE_OK
               : VXE_FAIL;
}

static vx_error ScreenDoubleBuffer(vx_pixelmap *self, vx_pixelmap *src)
{
    vx_error e = vx._M_vx_device_pixelmap_gen_doubleBuffer(self, src);
    return e ? e : ScreenShow((sc_screen *)self);
}

static vx_error ScreenDoubleBufferDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                        vx_int32 num_rects)
{
    vx_error e = vx._M_vx_device_pixelmap_gen_doubleBufferDirty(self, src, dirty, num_rects);
    return e ? e : ScreenShow((sc_screen *)self);
}
#endif

/* More entries than the table holds are cut to the table. */
static vx_error ClutEntrySet(vx_object *self, vx_int32 index, vx_uint32 colour)
{
    if (index < 0 || index > 255)
        return VXE_FAIL;
    ((sc_clut *)self)->entries[index] = colour;
    return VXE_OK;
}

static vx_error ClutEntrySetMany(vx_object *self, vx_int32 first, vx_int32 count, const vx_uint32 *entries)
{
    if (first < 0 || first > 255 || count < 0 || entries == NULL)
        return VXE_FAIL;
    if (count > 256 - first)
        count = 256 - first;
    for (vx_int32 i = 0; i < count; i++)
        ((sc_clut *)self)->entries[first + i] = entries[i];
    return VXE_OK;
}

static vx_error ClutEntryQuery(vx_object *self, vx_uint32 *pcolour, vx_int32 index)
{
    if (index < 0 || index > 255)
        return VXE_FAIL;
    *pcolour = ((sc_clut *)self)->entries[index];
    return VXE_OK;
}

static vx_error ClutEntryQueryMany(vx_object *self, vx_uint32 *entries, vx_int32 first, vx_int32 count)
{
    if (first < 0 || count < 0 || count > 256 - first)
        return VXE_FAIL;
    for (vx_int32 i = 0; i < count; i++)
        entries[i] = ((sc_clut *)self)->entries[first + i];
    return VXE_OK;
}

/* The generic operations are known only once the imports are bound. */
static void FillTables(void)
{
    SC_OBJECT_OPS(screen_ops);
    screen_ops.identifier = ScreenIdentifier;
    screen_ops.type = ScreenType;
    screen_ops.isType = ScreenIsType;
    screen_ops.device = ScreenDevice;
    screen_ops.templateQuery = ScreenTemplate;
    SC_MEM_METHODS(SC_MEM_SET)
    SC_GEN_METHODS(SC_GEN_SET)
#if defined(SCREEN_DISPLAY)
    screen_ops.doubleBuffer = ScreenDoubleBuffer;
    screen_ops.doubleBufferDirty = ScreenDoubleBufferDirty;
#endif
    SC_OBJECT_OPS(clut_ops);
    clut_ops.entrySet = ClutEntrySet;
    clut_ops.entrySetMany = ClutEntrySetMany;
    clut_ops.entryQuery = ClutEntryQuery;
    clut_ops.entryQueryMany = ClutEntryQueryMany;
    SC_CONTAINER_OPS(device_ops);
    SC_CONTAINER_OPS(mode_ops);
    mode_ops.pixelmapNew = ModePixelmapNew;
}

static void *NewObject(void *parent, size_t size, const void *dispatch, const char *identifier, vx_token type,
                       sc_object *device, vx_tv_template_entry *entries, vx_int32 n_entries, int container)
{
    sc_object *o = vx.VxResAllocate(parent, size, VX_RES_OBJECT);
    if (o == NULL)
        return NULL;
    o->identifier = identifier;
    o->type = type;
    o->device = device ? device : o;
    o->template_ = vx.VxTVTemplateAllocate(o, entries, n_entries);
    o->list = container ? vx.VxObjectListAllocate(o) : NULL;
    if (o->template_ == NULL || (container && o->list == NULL)) {
        vx.VxResFree(o);
        return NULL;
    }
    o->dispatch = dispatch; /* last: a half-made object is freed without its free operation */
    return o;
}

static int ModeAdd(sc_device *dev, const char *identifier, vx_int32 width, vx_int32 height, vx_int32 bits,
                   vx_int32 fullscreen)
{
    sc_mode *m = NewObject(dev, sizeof *m, &mode_ops, identifier, VXT_OUTPUT_FACILITY, &dev->base, mode_entries,
                           SC_COUNT(mode_entries), 1);
    if (m == NULL)
        return 0;
    m->width = width;
    m->height = height;
    m->pixel_bits = bits;
    m->pixel_type = bits == 8    ? VX_PMT_INDEX_8
                    : bits == 15 ? VX_PMT_RGB_555
                    : bits == 24 ? VX_PMT_RGB_888
                                 : VX_PMT_RGB_565;
    m->indexed = bits == 8;
    m->fullscreen = fullscreen;
    if (vx._M_vx_object_container_addFront((vx_object *)dev, (vx_object *)m) != VXE_OK) {
        ObjectFree((vx_object *)m);
        return 0;
    }
    return 1;
}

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

/* A full-screen screen has its mode's size; a windowed one the window's
 * client area (or the list's size, else the mode's, with no window). Rows
 * are whole 32-bit words. The screen belongs to its mode, so it goes with
 * the device. */
static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv)
{
    sc_mode *mode = (sc_mode *)self;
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
    const vx_int32 bpp = (mode->pixel_bits + 7) / 8;
    if (width <= 0 || height <= 0 || width > (0x7FFF - 3) / bpp || height > 0xFFFF) /* what the record holds */
        return VXE_FAIL;
    const vx_int32 row_bytes = (width * bpp + 3) & ~3;

    sc_screen *s = vx.VxResAllocate(mode, sizeof *s, VX_RES_PIXELMAP);
    if (s == NULL)
        return VXE_NO_MEMORY;
    s->device = mode->base.device;
    s->mode = mode;
    s->window = window;
    s->template_ = vx.VxTVTemplateAllocate(s, screen_entries, SC_COUNT(screen_entries));
    s->pm.pixels = vx.VxResAllocate(s, (size_t)row_bytes * (size_t)height, VX_RES_PIXELS);
    s->clut = mode->indexed ? NewObject(s, sizeof(sc_clut), &clut_ops, "colour table", VXT_DEVICE_CLUT,
                                        mode->base.device, named_entries, SC_COUNT(named_entries), 0)
                            : NULL;
    if (s->template_ == NULL || s->pm.pixels == NULL || (mode->indexed && s->clut == NULL)) {
        vx.VxResFree(s);
        return VXE_NO_MEMORY;
    }
    s->pm.identifier = (char *)"screen";
    s->pm.type = (vx_uint8)mode->pixel_type;
    s->pm.row_bytes = (vx_int16)row_bytes;
    s->pm.flags = VX_PMF_WHOLE_PIXEL_ROWS | (row_bytes == width * bpp ? VX_PMF_CONTIGUOUS : 0);
    s->pm.width = (vx_uint16)width;
    s->pm.height = (vx_uint16)height;
    s->pm.dispatch = &screen_ops;
    *ppixelmap = &s->pm;
    return VXE_OK;
}

VX_DRV1_EXPORT vx_device *VxDrv1Begin(const char *args);

vx_device *VxDrv1Begin(const char *args)
{
    (void)args;
    FillTables();
    sc_device *dev = NewObject(NULL, sizeof *dev, &device_ops, SCREEN_NAME, VXT_DEVICE, NULL, device_entries,
                               SC_COUNT(device_entries), 1);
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
#else
    int ok = ModeAdd(dev, "640x480x16", 640, 480, 16, 1) && ModeAdd(dev, "640x480x15", 640, 480, 15, 1) &&
             ModeAdd(dev, "640x480x8", 640, 480, 8, 1) && ModeAdd(dev, "Windowed", 640, 480, WindowedBits(), 0);
#endif
    if (!ok) {
        ObjectFree((vx_object *)dev);
        return NULL;
    }
    return (vx_device *)dev;
}
