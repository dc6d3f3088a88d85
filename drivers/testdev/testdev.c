/* A small device for the tests: two screen modes ("Window", 320x200 at 16
 * bits unless the argument text says "w=<width>", and "640x480x8", full
 * screen and indexed), and a renderer facility "Default-Renderer" holding
 * one geometry format "Test-Format". Its screens are pixelmaps in memory
 * drawn by the engine's memory methods (imported from VXPMAP1); an indexed
 * screen answers CLUT_O with a colour table of 256 entries. The argument
 * text "fail" makes the start fail.
 * Built without its entry (TESTDEV_NO_ENTRY) or with an import no image has
 * (TESTDEV_BAD_SYMBOL, TESTDEV_BAD_IMAGE) for the loader's failures.
 * Written in C against the engine's headers alone. */
#include <stddef.h>

#include <vexa/driver.h>
#include <vexa/pixelmap_device.h>

#ifndef TESTDEV_NAME
#define TESTDEV_NAME "testdev"
#endif

/* The screen's methods: the memory device's where the pixels are reached,
 * the generic ones for what is built on other methods. */
#define TD_MEM_METHODS(X)                                                                                  \
    X(validSource) X(resize) X(match) X(allocateSub) X(copy) X(copyTo) X(copyFrom) X(fill)               \
    X(rectangleCopy) X(rectangleCopyTo) X(rectangleCopyFrom) X(rectangleStretchCopy)                     \
    X(rectangleStretchCopyTo) X(rectangleStretchCopyFrom) X(rectangleFill) X(pixelSet) X(line)           \
    X(copyBits) X(rowSize) X(rowQuery) X(rowSet) X(pixelQuery) X(pixelAddressQuery) X(pixelAddressSet)    \
    X(originSet)
#define TD_GEN_METHODS(X)                                                                                  \
    X(doubleBuffer) X(copyDirty) X(copyToDirty) X(copyFromDirty) X(fillDirty) X(doubleBufferDirty)       \
    X(rectangle) X(rectangle2) X(text) X(textBounds) X(flush) X(synchronise) X(directLock)               \
    X(directUnlock)

#define TD_MEM_SLOT(m) VX_DRV1_SLOT(_M_vx_device_pixelmap_mem_##m);
#define TD_GEN_SLOT(m) VX_DRV1_SLOT(_M_vx_device_pixelmap_gen_##m);
#define TD_MEM_IMPORT(m) VX_DRV1_IMPORT("VXPMAP1", vx, _M_vx_device_pixelmap_mem_##m),
#define TD_GEN_IMPORT(m) VX_DRV1_IMPORT("VXPMAP1", vx, _M_vx_device_pixelmap_gen_##m),
#define TD_MEM_SET(m) screen_ops.m = vx._M_vx_device_pixelmap_mem_##m;
#define TD_GEN_SET(m) screen_ops.m = vx._M_vx_device_pixelmap_gen_##m;

static struct {
    VX_DRV1_SLOT(VxResAllocate);
    VX_DRV1_SLOT(VxResFree);
    VX_DRV1_SLOT(VxSScanf);
    VX_DRV1_SLOT(VxStrCmp);
    VX_DRV1_SLOT(VxObjectListAllocate);
    VX_DRV1_SLOT(VxResSizeTotal);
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
    VX_DRV1_SLOT(HostInfo);
    TD_MEM_METHODS(TD_MEM_SLOT)
    TD_GEN_METHODS(TD_GEN_SLOT)
    void *missing;
} vx;

VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    VX_DRV1_IMPORT("VXCORE1", vx, VxResAllocate),
    VX_DRV1_IMPORT("VXCORE1", vx, VxResFree),
    VX_DRV1_IMPORT("VXCORE1", vx, VxSScanf),
    VX_DRV1_IMPORT("VXCORE1", vx, VxStrCmp),
    VX_DRV1_IMPORT("VXCORE1", vx, VxObjectListAllocate),
    VX_DRV1_IMPORT("VXCORE1", vx, VxResSizeTotal),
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
    VX_DRV1_IMPORT("VXHOST1", vx, HostInfo),
    TD_MEM_METHODS(TD_MEM_IMPORT)
    TD_GEN_METHODS(TD_GEN_IMPORT)
#if defined(TESTDEV_BAD_SYMBOL)
    {"VXCORE1", "VxNoSuchFunction", 7, &vx.missing},
#elif defined(TESTDEV_BAD_IMAGE)
    {"VXNONE1", "VxResAllocate", 0, &vx.missing},
#endif
    {NULL, NULL, 0, NULL},
};

/* Every object of this driver: a named record with a template, and a list
 * when it contains others. */
typedef struct td_object {
    const void *dispatch;
    const char *identifier;
    vx_token type;
    struct td_object *device;
    vx_tv_template *template_;
    vx_object_list *list;
} td_object;

typedef struct td_device {
    td_object base;
    const char *creator, *title, *product, *product_version;
    vx_uint32 version;
} td_device;

typedef struct td_mode {
    td_object base;
    vx_int32 width, height, pixel_bits, pixel_type, indexed, fullscreen;
} td_mode;

typedef struct td_clut {
    td_object base;
    vx_uint32 entries[256];
} td_clut;

typedef struct td_screen {
    vx_pixelmap pm; /* first: the screen is a pixelmap */
    td_object *device;
    td_mode *mode;
    td_clut *clut; /* null unless the mode is indexed */
    vx_tv_template *template_;
} td_screen;

static vx_tv_template_entry device_entries[] = {
    {VXT_IDENTIFIER_CSTR, NULL, offsetof(td_device, base.identifier), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_VERSION_U32, NULL, offsetof(td_device, version), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_CREATOR_CSTR, NULL, offsetof(td_device, creator), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_TITLE_CSTR, NULL, offsetof(td_device, title), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_PRODUCT_CSTR, NULL, offsetof(td_device, product), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_PRODUCT_VERSION_CSTR, NULL, offsetof(td_device, product_version), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY,
     0, 0},
};

static vx_tv_template_entry mode_entries[] = {
    {VXT_IDENTIFIER_CSTR, NULL, offsetof(td_mode, base.identifier), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_WIDTH_I32, NULL, offsetof(td_mode, width), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_HEIGHT_I32, NULL, offsetof(td_mode, height), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_PIXEL_BITS_I32, NULL, offsetof(td_mode, pixel_bits), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_PIXEL_TYPE_U8, NULL, offsetof(td_mode, pixel_type), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_INDEXED_B, NULL, offsetof(td_mode, indexed), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_WINDOW_FULLSCREEN_B, NULL, offsetof(td_mode, fullscreen), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
};

static vx_tv_template_entry screen_entries[] = {
    {VXT_IDENTIFIER_CSTR, NULL, offsetof(td_screen, pm.identifier), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_WIDTH_I32, NULL, offsetof(td_screen, pm.width), VXTV_QUERY | VXTV_ALL, VXTV_CONV_I32_U16, 0, 0},
    {VXT_HEIGHT_I32, NULL, offsetof(td_screen, pm.height), VXTV_QUERY | VXTV_ALL, VXTV_CONV_I32_U16, 0, 0},
    {VXT_PIXEL_TYPE_U8, NULL, offsetof(td_screen, pm.type), VXTV_QUERY | VXTV_ALL, VXTV_CONV_I32_U8, 0, 0},
    {VXT_OUTPUT_FACILITY_O, NULL, offsetof(td_screen, mode), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
    {VXT_CLUT_O, NULL, offsetof(td_screen, clut), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
};

static vx_tv_template_entry named_entries[] = {
    {VXT_IDENTIFIER_CSTR, NULL, offsetof(td_object, identifier), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
};

#define TD_COUNT(a) ((vx_int32)(sizeof(a) / sizeof((a)[0])))

/* Object operations, shared by all of this driver's objects. */
/* What an object holds (its modes, lists, templates, screens) are its
 * resource children and go with it. */
static void ObjectFree(vx_object *self)
{
    vx.VxResFree(self);
}

static const char *ObjectIdentifier(vx_object *self) { return ((td_object *)self)->identifier; }
static vx_token ObjectType(vx_object *self) { return ((td_object *)self)->type; }
static vx_bool ObjectIsType(vx_object *self, vx_token t) { return ((td_object *)self)->type == t; }
static vx_object *ObjectDevice(vx_object *self) { return (vx_object *)((td_object *)self)->device; }
static size_t ObjectSpace(vx_object *self) { return vx.VxResSizeTotal(self); }
static vx_tv_template *ObjectTemplate(vx_object *self) { return ((td_object *)self)->template_; }
static vx_object_list *ObjectList(vx_object *self) { return ((td_object *)self)->list; }

static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv);

static vx_output_facility_dispatch mode_ops;
static vx_device_pixelmap_dispatch screen_ops;
static vx_device_clut_dispatch clut_ops;
static vx_renderer_facility_dispatch renderer_facility_ops;
static vx_object_container_dispatch device_ops;
static vx_object_dispatch leaf_ops;

#define TD_OBJECT_OPS(table)                                                                        \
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

#define TD_CONTAINER_OPS(table)                                                                     \
    do {                                                                                            \
        TD_OBJECT_OPS(table);                                                                       \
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

/* Screens answer as pixelmaps of this device. */
static const char *ScreenIdentifier(vx_object *self) { return ((td_screen *)self)->pm.identifier; }
static vx_token ScreenType(vx_object *self) { (void)self; return VXT_DEVICE_PIXELMAP; }
static vx_bool ScreenIsType(vx_object *self, vx_token t)
{
    (void)self;
    return t == VXT_DEVICE_PIXELMAP || t == VXT_OBJECT;
}
static vx_object *ScreenDevice(vx_object *self) { return (vx_object *)((td_screen *)self)->device; }
static vx_tv_template *ScreenTemplate(vx_object *self) { return ((td_screen *)self)->template_; }

static vx_error ClutEntrySet(vx_object *self, vx_int32 index, vx_uint32 colour)
{
    if (index < 0 || index > 255)
        return VXE_FAIL;
    ((td_clut *)self)->entries[index] = colour;
    return VXE_OK;
}

static vx_error ClutEntrySetMany(vx_object *self, vx_int32 first, vx_int32 count, const vx_uint32 *entries)
{
    if (first < 0 || count < 0 || count > 256 - first)
        return VXE_FAIL;
    for (vx_int32 i = 0; i < count; i++)
        ((td_clut *)self)->entries[first + i] = entries[i];
    return VXE_OK;
}

static vx_error ClutEntryQuery(vx_object *self, vx_uint32 *pcolour, vx_int32 index)
{
    if (index < 0 || index > 255)
        return VXE_FAIL;
    *pcolour = ((td_clut *)self)->entries[index];
    return VXE_OK;
}

static vx_error ClutEntryQueryMany(vx_object *self, vx_uint32 *entries, vx_int32 first, vx_int32 count)
{
    if (first < 0 || count < 0 || count > 256 - first)
        return VXE_FAIL;
    for (vx_int32 i = 0; i < count; i++)
        entries[i] = ((td_clut *)self)->entries[first + i];
    return VXE_OK;
}

/* The generic operations are known only once the imports are bound. */
static void FillTables(void)
{
    TD_OBJECT_OPS(screen_ops);
    screen_ops.identifier = ScreenIdentifier;
    screen_ops.type = ScreenType;
    screen_ops.isType = ScreenIsType;
    screen_ops.device = ScreenDevice;
    screen_ops.templateQuery = ScreenTemplate;
    TD_MEM_METHODS(TD_MEM_SET)
    TD_GEN_METHODS(TD_GEN_SET)
    TD_OBJECT_OPS(clut_ops);
    clut_ops.entrySet = ClutEntrySet;
    clut_ops.entrySetMany = ClutEntrySetMany;
    clut_ops.entryQuery = ClutEntryQuery;
    clut_ops.entryQueryMany = ClutEntryQueryMany;
    TD_OBJECT_OPS(leaf_ops);
    TD_CONTAINER_OPS(device_ops);
    TD_CONTAINER_OPS(mode_ops);
    mode_ops.pixelmapNew = ModePixelmapNew;
    TD_CONTAINER_OPS(renderer_facility_ops);
}

static void *NewObject(void *parent, size_t size, const void *dispatch, const char *identifier, vx_token type,
                       td_object *device, vx_tv_template_entry *entries, vx_int32 n_entries, int container)
{
    td_object *o = vx.VxResAllocate(parent, size, VX_RES_OBJECT);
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

static int Add(td_object *container, td_object *object)
{
    if (object == NULL)
        return 0;
    if (vx._M_vx_object_container_addFront((vx_object *)container, (vx_object *)object) != VXE_OK) {
        ObjectFree((vx_object *)object);
        return 0;
    }
    return 1;
}

static td_mode *NewMode(td_device *dev, const char *identifier, vx_int32 w, vx_int32 h, vx_int32 bits,
                        vx_int32 type, vx_int32 indexed, vx_int32 fullscreen)
{
    td_mode *m = NewObject(dev, sizeof *m, &mode_ops, identifier, VXT_OUTPUT_FACILITY, &dev->base, mode_entries,
                           TD_COUNT(mode_entries), 1);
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

/* The screen takes its size from the list, else from the mode; its rows
 * are whole 32-bit words. It belongs to its mode, so it goes with the
 * device. */
static vx_error ModePixelmapNew(vx_object *self, struct vx_pixelmap **ppixelmap, vx_token_value *tv)
{
    td_mode *mode = (td_mode *)self;
    vx_int32 width = mode->width, height = mode->height;
    for (; tv && tv->t; tv++) {
        if (tv->t == VXT_WIDTH_I32)
            width = tv->v.i32;
        else if (tv->t == VXT_HEIGHT_I32)
            height = tv->v.i32;
    }
    const vx_int32 bpp = mode->pixel_bits / 8;
    if (width < 0 || height < 0 || width > (0x7FFF - 3) / bpp || height > 0xFFFF) /* what the record holds */
        return VXE_FAIL;
    const vx_int32 row_bytes = (width * bpp + 3) & ~3;

    td_screen *s = vx.VxResAllocate(mode, sizeof *s, VX_RES_PIXELMAP);
    if (s == NULL)
        return VXE_NO_MEMORY;
    s->device = mode->base.device;
    s->mode = mode;
    s->template_ = vx.VxTVTemplateAllocate(s, screen_entries, TD_COUNT(screen_entries));
    s->pm.pixels = vx.VxResAllocate(s, (size_t)row_bytes * (size_t)height, VX_RES_PIXELS);
    s->clut = mode->indexed ? NewObject(s, sizeof(td_clut), &clut_ops, "colour table", VXT_DEVICE_CLUT,
                                        mode->base.device, named_entries, TD_COUNT(named_entries), 0)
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
    td_device *dev = NewObject(NULL, sizeof *dev, &device_ops, TESTDEV_NAME, VXT_DEVICE, NULL, device_entries,
                               TD_COUNT(device_entries), 1);
    if (dev == NULL)
        return NULL;
    dev->version = 0x00010002;
    dev->creator = "quon tests";
    dev->title = "Test device " TESTDEV_NAME;
    dev->product = "testdev";
    dev->product_version = "1.2";

    td_object *renderers = NewObject(dev, sizeof(td_object), &renderer_facility_ops, "Default-Renderer",
                                      VXT_RENDERER_FACILITY, &dev->base, named_entries, TD_COUNT(named_entries), 1);
    int ok = Add(&dev->base, (td_object *)NewMode(dev, "Window", width, 200, 16, 5, 0, 0)) &&
             Add(&dev->base, (td_object *)NewMode(dev, "640x480x8", 640, 480, 8, 3, 1, 1)) &&
             Add(&dev->base, renderers) &&
             Add(renderers, NewObject(renderers, sizeof(td_object), &leaf_ops, "Test-Format", VXT_GEOMETRY_V1_MODEL,
                                      &dev->base, named_entries, TD_COUNT(named_entries), 0));
    if (!ok) {
        ObjectFree((vx_object *)dev);
        return NULL;
    }
    return (vx_device *)dev;
}
