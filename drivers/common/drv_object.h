/* What the drivers written in C share: the engine functions every object
 * needs (the driver puts DRV_OBJECT_IMPORTS in its import table), the record
 * every object starts with and its operations, a colour table of 256
 * entries, and screens that are pixelmaps in memory drawn by the engine's
 * memory methods (they need DRV_SCREEN_IMPORTS too). One driver image
 * includes it once. */
#ifndef QUON_DRV_OBJECT_H
#define QUON_DRV_OBJECT_H

#include <stddef.h>

#include <vexa/driver.h>
#include <vexa/pixelmap_device.h>

#include "drv_imports.h"

/* Each name here is used three times: as the end of an engine function's name, as a slot in drv,
   and as a member of the screen dispatch table. So fill stands for _M_vx_device_pixelmap_mem_fill
   and for the table's fill, and a name added here must exist in both places. */
#define DRV_MEM_METHODS(X)                                                                                 \
    X(validSource) X(resize) X(match) X(allocateSub) X(copy) X(copyTo) X(copyFrom) X(fill)               \
    X(rectangleCopy) X(rectangleCopyTo) X(rectangleCopyFrom) X(rectangleStretchCopy)                     \
    X(rectangleStretchCopyTo) X(rectangleStretchCopyFrom) X(rectangleFill) X(pixelSet) X(line)           \
    X(copyBits) X(rowSize) X(rowQuery) X(rowSet) X(pixelQuery) X(pixelAddressQuery) X(pixelAddressSet)    \
    X(originSet)
/* Used in the same way with the _gen_ prefix. No name is in both lists, so the order in which
   DRV_SCREEN_OPS expands them does not matter. */
#define DRV_GEN_METHODS(X)                                                                                 \
    X(doubleBuffer) X(copyDirty) X(copyToDirty) X(copyFromDirty) X(fillDirty) X(doubleBufferDirty)       \
    X(rectangle) X(rectangle2) X(text) X(textBounds) X(flush) X(synchronise) X(directLock)               \
    X(directUnlock)
#define DRV_MEM_SLOT(m) VX_DRV1_SLOT(_M_vx_device_pixelmap_mem_##m);
#define DRV_GEN_SLOT(m) VX_DRV1_SLOT(_M_vx_device_pixelmap_gen_##m);
/* These entries name drv directly, while the core entries reach it through DRV_IMPORTS_RECORD. */
#define DRV_MEM_IMPORT(m) VX_DRV1_IMPORT("VXPMAP1", drv, _M_vx_device_pixelmap_mem_##m),
#define DRV_GEN_IMPORT(m) VX_DRV1_IMPORT("VXPMAP1", drv, _M_vx_device_pixelmap_gen_##m),

/* The engine functions are called through this record, so none of the functions below may run
   before the imports are bound. Being static, it is separate in each source file that includes
   this header, and an import table fills only the copy of its own file. */
static struct {
    DRV_OBJECT_FUNCTIONS(DRV_CORE_SLOT)
    DRV_MEM_METHODS(DRV_MEM_SLOT)
    DRV_GEN_METHODS(DRV_GEN_SLOT)
} drv;

/* The core import entries expand to this name, which makes them fill the same record that the
   functions below call through. */
#define DRV_IMPORTS_RECORD drv
#define DRV_OBJECT_IMPORTS DRV_OBJECT_FUNCTIONS(DRV_CORE_IMPORT)

/* The pixelmap methods screens are drawn with. */
#define DRV_SCREEN_IMPORTS DRV_MEM_METHODS(DRV_MEM_IMPORT) DRV_GEN_METHODS(DRV_GEN_IMPORT)

/* Every object: a named record with a template, and a list when it holds
 * others. What an object holds (lists, templates, its objects, screens) are
 * its resource children and go with it. */
typedef struct drv_object {
    /* Set by DrvObjectNew as its last step, once the template and list exist. */
    const void *dispatch;
    /* The pointer is kept, not the text, so the string must live as long as the object. */
    const char *identifier;
    vx_token type;
    /* The device the object belongs to; a device points to itself. */
    struct drv_object *device;
    vx_tv_template *template_;
    /* Null unless the object was made as a container. */
    vx_object_list *list;
} drv_object;

/* Works on true arrays only: given a pointer, sizeof would measure the pointer and the count would
   be wrong. */
#define DRV_COUNT(a) ((vx_int32)(sizeof(a) / sizeof((a)[0])))
/* The entry holds the member's offset in the record, so a template made from it fits only objects
   that are that record or begin with it. */
#define DRV_ENTRY(token, record, member, conv) \
    {token, NULL, offsetof(record, member), VXTV_QUERY | VXTV_ALL, conv, 0, 0}

static inline void DrvObjectFree(vx_object *self) { drv.VxResFree(self); }
/* This and the accessors below cast to drv_object, so they serve only records that begin with one.
   Screens begin with a pixelmap and need the DrvScreen versions instead. */
static inline const char *DrvObjectIdentifier(vx_object *self) { return ((drv_object *)self)->identifier; }
static inline vx_token DrvObjectType(vx_object *self) { return ((drv_object *)self)->type; }
/* Matches the object's own type exactly; unlike DrvScreenIsType, it does not also answer to
   VXT_OBJECT unless that is the stored type. */
static inline vx_bool DrvObjectIsType(vx_object *self, vx_token t) { return ((drv_object *)self)->type == t; }
static inline vx_object *DrvObjectDevice(vx_object *self) { return (vx_object *)((drv_object *)self)->device; }
static inline size_t DrvObjectSpace(vx_object *self) { return drv.VxResSizeTotal(self); }
static inline vx_tv_template *DrvObjectTemplate(vx_object *self) { return ((drv_object *)self)->template_; }
static inline vx_object_list *DrvObjectList(vx_object *self) { return ((drv_object *)self)->list; }

/* Filled once the imports are bound. */
#define DRV_OBJECT_OPS(table)                                                                       \
    do {                                                                                            \
        (table).free = DrvObjectFree;                                                               \
        (table).identifier = DrvObjectIdentifier;                                                   \
        (table).type = DrvObjectType;                                                               \
        (table).isType = DrvObjectIsType;                                                           \
        (table).device = DrvObjectDevice;                                                           \
        (table).space = DrvObjectSpace;                                                             \
        (table).templateQuery = DrvObjectTemplate;                                                  \
        (table).query = drv._M_vx_object_query;                                                     \
        (table).queryBuffer = drv._M_vx_object_queryBuffer;                                         \
        (table).queryMany = drv._M_vx_object_queryMany;                                             \
        (table).queryManySize = drv._M_vx_object_queryManySize;                                     \
        (table).queryAll = drv._M_vx_object_queryAll;                                               \
        (table).queryAllSize = drv._M_vx_object_queryAllSize;                                       \
    } while (0)

/* The table must have the container members as well as the object ones. Objects that use it should
   be made with a nonzero container argument, since otherwise DrvObjectList returns null. */
#define DRV_CONTAINER_OPS(table)                                                                    \
    do {                                                                                            \
        DRV_OBJECT_OPS(table);                                                                      \
        (table).listQuery = DrvObjectList;                                                          \
        (table).tokensMatchBegin = drv._M_vx_object_container_tokensMatchBegin;                     \
        (table).tokensMatch = drv._M_vx_object_container_tokensMatch;                               \
        (table).tokensMatchEnd = drv._M_vx_object_container_tokensMatchEnd;                         \
        (table).addFront = drv._M_vx_object_container_addFront;                                     \
        (table).removeFront = drv._M_vx_object_container_removeFront;                               \
        (table).remove = drv._M_vx_object_container_remove;                                         \
        (table).find = drv._M_vx_object_container_find;                                             \
        (table).findMany = drv._M_vx_object_container_findMany;                                     \
        (table).count = drv._M_vx_object_container_count;                                           \
    } while (0)

/* Makes an object of size bytes as a resource child of parent. The size must cover the whole
   record, which must begin with drv_object. Only the base fields are filled in, so the caller sets
   the rest. Returns null when an allocation fails, with nothing left behind. */
static inline void *DrvObjectNew(void *parent, size_t size, const void *dispatch, const char *identifier,
                                 vx_token type, drv_object *device, vx_tv_template_entry *entries,
                                 vx_int32 n_entries, int container)
{
    drv_object *o = (drv_object *)drv.VxResAllocate(parent, size, VX_RES_OBJECT);
    if (o == NULL)
        return NULL;
    o->identifier = identifier;
    o->type = type;
    /* A null device means that the object being made is itself the device. */
    o->device = device ? device : o;
    /* The template and the list are allocated under the object, so freeing the object frees them
       too. */
    o->template_ = drv.VxTVTemplateAllocate(o, entries, n_entries);
    o->list = container ? drv.VxObjectListAllocate(o) : NULL;
    /* One test covers both allocations. A missing list counts as a failure only when a container
       was asked for. */
    if (o->template_ == NULL || (container && o->list == NULL)) {
        drv.VxResFree(o);
        return NULL;
    }
    o->dispatch = dispatch; /* last: a half-made object is freed without its free operation */
    return o;
}

/* A device and its modes (output facilities), with what they answer. */
typedef struct drv_device {
    /* First, so that a pointer to the device is also a pointer to its drv_object; the modes and
       colour tables below rely on the same layout. */
    drv_object base;
    /* Queries reach these through drv_device_entries, so they should be set before the device is
       offered to callers. */
    const char *creator, *title, *product, *product_version;
    vx_uint32 version;
} drv_device;

typedef struct drv_mode {
    drv_object base;
    /* All are held as vx_int32, including the pixel type and the two flags whose tokens end in U8
       and B. The entries below name them with VXTV_CONV_COPY, so check what that conversion reads
       before changing a field's width. */
    vx_int32 width, height, pixel_bits, pixel_type, indexed, fullscreen;
} drv_mode;

/* The offsets are those of drv_device, so a driver with a larger device record can use this table
   as long as the record begins with drv_device. */
static vx_tv_template_entry drv_device_entries[] = {
    DRV_ENTRY(VXT_IDENTIFIER_CSTR, drv_device, base.identifier, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_VERSION_U32, drv_device, version, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_CREATOR_CSTR, drv_device, creator, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_TITLE_CSTR, drv_device, title, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_PRODUCT_CSTR, drv_device, product, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_PRODUCT_VERSION_CSTR, drv_device, product_version, VXTV_CONV_COPY),
};

/* Shared by all modes; the values come from each object through the offsets, not from the table. */
static vx_tv_template_entry drv_mode_entries[] = {
    DRV_ENTRY(VXT_IDENTIFIER_CSTR, drv_mode, base.identifier, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_WIDTH_I32, drv_mode, width, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_HEIGHT_I32, drv_mode, height, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_PIXEL_BITS_I32, drv_mode, pixel_bits, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_PIXEL_TYPE_U8, drv_mode, pixel_type, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_INDEXED_B, drv_mode, indexed, VXTV_CONV_COPY),
    DRV_ENTRY(VXT_WINDOW_FULLSCREEN_B, drv_mode, fullscreen, VXTV_CONV_COPY),
};

/* Adds the object to the container; frees it when that fails. */
static inline int DrvObjectAdd(drv_object *container, drv_object *object)
{
    /* Null is accepted so that the result of DrvObjectNew can be passed straight in; a failed
       allocation then comes back as 0. */
    if (object == NULL)
        return 0;
    if (drv._M_vx_object_container_addFront((vx_object *)container, (vx_object *)object) != VXE_OK) {
        /* After a 0 the object is gone, so the caller must not use or free its pointer again. */
        DrvObjectFree((vx_object *)object);
        return 0;
    }
    return 1;
}

/* A colour table of 256 entries. */
typedef struct drv_clut {
    drv_object base;
    vx_uint32 entries[256];
} drv_clut;

/* Checks the start and the sign of the count, but not where the range ends. The functions that
   take many entries test that themselves. */
static inline vx_bool DrvClutRange(vx_int32 first, vx_int32 count)
{
    return first >= 0 && first <= 255 && count >= 0;
}

static inline vx_error DrvClutEntrySet(vx_object *self, vx_int32 index, vx_uint32 colour)
{
    /* A count of 1 always passes, so this tests the index alone: 0 to 255 are accepted, -1 and 256
       are refused. */
    if (!DrvClutRange(index, 1))
        return VXE_FAIL;
    ((drv_clut *)self)->entries[index] = colour;
    return VXE_OK;
}

static inline vx_error DrvClutEntrySetMany(vx_object *self, vx_int32 first, vx_int32 count,
                                           const vx_uint32 *entries)
{
    /* From entry 250 a count of 6 fits, since 256 - 250 = 6, and 7 is refused. Subtracting avoids
       the overflow that first + count could have with a huge count, and the range test comes first
       so that first is already known to be 0 to 255. A null array is refused even for a count of
       0. */
    if (!DrvClutRange(first, count) || count > 256 - first || entries == NULL)
        return VXE_FAIL;
    /* Reached only when the whole range fits, so a refused call changes no entry. */
    for (vx_int32 i = 0; i < count; i++)
        ((drv_clut *)self)->entries[first + i] = entries[i];
    return VXE_OK;
}

static inline vx_error DrvClutEntryQuery(vx_object *self, vx_uint32 *pcolour, vx_int32 index)
{
    /* On failure *pcolour keeps its old value, so callers must look at the result before using it. */
    if (!DrvClutRange(index, 1))
        return VXE_FAIL;
    *pcolour = ((drv_clut *)self)->entries[index];
    return VXE_OK;
}

static inline vx_error DrvClutEntryQueryMany(vx_object *self, vx_uint32 *entries, vx_int32 first, vx_int32 count)
{
    /* The same bounds as in DrvClutEntrySetMany; a count of 0 succeeds and copies nothing. */
    if (!DrvClutRange(first, count) || count > 256 - first)
        return VXE_FAIL;
    for (vx_int32 i = 0; i < count; i++)
        entries[i] = ((drv_clut *)self)->entries[first + i];
    return VXE_OK;
}

/* Fills the object operations as well, so it too must run after the imports are bound. */
#define DRV_CLUT_OPS(table)                                                                         \
    do {                                                                                            \
        DRV_OBJECT_OPS(table);                                                                      \
        (table).entrySet = DrvClutEntrySet;                                                         \
        (table).entrySetMany = DrvClutEntrySetMany;                                                 \
        (table).entryQuery = DrvClutEntryQuery;                                                     \
        (table).entryQueryMany = DrvClutEntryQueryMany;                                             \
    } while (0)

/* A screen: a pixelmap in memory, of its mode (it goes with the device),
 * with a colour table when it is indexed. A driver's own screen record
 * starts with this one. */
typedef struct drv_screen {
    vx_pixelmap pm; /* first: the screen is a pixelmap */
    /* The device, mode and template are repeated here because the record begins with a pixelmap
       and has no drv_object base. */
    drv_object *device;
    drv_object *mode;
    drv_clut *clut; /* null unless indexed */
    vx_tv_template *template_;
} drv_screen;

/* Reads the name from the pixelmap; DrvObjectIdentifier would read the wrong field of this record. */
static inline const char *DrvScreenIdentifier(vx_object *self) { return ((drv_screen *)self)->pm.identifier; }
static inline vx_token DrvScreenType(vx_object *self)
{
    (void)self;
    return VXT_DEVICE_PIXELMAP;
}
/* A screen answers both to its own type and to the general object type. */
static inline vx_bool DrvScreenIsType(vx_object *self, vx_token t)
{
    (void)self;
    return t == VXT_DEVICE_PIXELMAP || t == VXT_OBJECT;
}
static inline vx_object *DrvScreenDevice(vx_object *self) { return (vx_object *)((drv_screen *)self)->device; }
static inline vx_tv_template *DrvScreenTemplate(vx_object *self) { return ((drv_screen *)self)->template_; }

/* The method lists pass on only a method name, so the table is reached through drv_screen_table_,
   a local pointer that DRV_SCREEN_OPS declares. These macros work only inside it. */
#define DRV_MEM_SET(m) drv_screen_table_->m = drv._M_vx_device_pixelmap_mem_##m;
#define DRV_GEN_SET(m) drv_screen_table_->m = drv._M_vx_device_pixelmap_gen_##m;
/* The memory device's methods where the pixels are reached, the generic
 * ones for what is built on other methods. */
#define DRV_SCREEN_OPS(table)                                                                       \
    do {                                                                                            \
        vx_device_pixelmap_dispatch *drv_screen_table_ = &(table);                                  \
        DRV_OBJECT_OPS(table);                                                                      \
        (table).identifier = DrvScreenIdentifier;                                                   \
        (table).type = DrvScreenType;                                                               \
        (table).isType = DrvScreenIsType;                                                           \
        (table).device = DrvScreenDevice;                                                           \
        (table).templateQuery = DrvScreenTemplate;                                                  \
        DRV_MEM_METHODS(DRV_MEM_SET)                                                                \
        DRV_GEN_METHODS(DRV_GEN_SET)                                                                \
    } while (0)

/* A screen record of the given size under its mode, width x height pixels
 * of the type, with rows of whole 32-bit words; null when the size does not
 * fit the record or memory runs out (*perror says which). */
static inline drv_screen *DrvScreenNew(drv_object *mode, size_t size, const vx_device_pixelmap_dispatch *dispatch,
                                       const vx_device_clut_dispatch *clut_dispatch, vx_tv_template_entry *entries,
                                       vx_int32 n_entries, vx_int32 width, vx_int32 height, vx_int32 pixel_bits,
                                       vx_uint8 pixel_type, vx_bool indexed, vx_error *perror)
{
    /* The offset is into drv_object, which suits the colour table because drv_clut begins with
       one. */
    static vx_tv_template_entry clut_entries[] = {
        DRV_ENTRY(VXT_IDENTIFIER_CSTR, drv_object, identifier, VXTV_CONV_COPY),
    };
    /* Rounds up to whole bytes: 15 and 16 bits both give 2, and 4 bits give 1. */
    const vx_int32 bpp = (pixel_bits + 7) / 8;
    *perror = VXE_FAIL;
    /* The row length must fit a vx_int16 after padding, which adds at most 3 bytes: at 2 bytes a
       pixel the limit is 32764 / 2 = 16382 pixels. Dividing the limit also keeps width * bpp from
       overflowing, and bpp is tested first so that it cannot divide by zero. The height must fit a
       vx_uint16. */
    if (bpp <= 0 || width < 0 || height < 0 || width > (0x7FFF - 3) / bpp || height > 0xFFFF)
        return NULL; /* what the record holds */
    /* Rounds up to a multiple of 4: 5 pixels of 3 bytes are 15 bytes, which become 16. */
    const vx_int32 row_bytes = (width * bpp + 3) & ~3;

    *perror = VXE_NO_MEMORY;
    /* The size must cover the driver's whole screen record, not just drv_screen. As a child of the
       mode, the screen is freed along with it. */
    drv_screen *s = (drv_screen *)drv.VxResAllocate(mode, size, VX_RES_PIXELMAP);
    if (s == NULL)
        return NULL;
    s->device = mode->device;
    s->mode = mode;
    s->template_ = drv.VxTVTemplateAllocate(s, entries, n_entries);
    /* The pixels, like the template and the colour table, are allocated under the screen. */
    s->pm.pixels = drv.VxResAllocate(s, (size_t)row_bytes * (size_t)height, VX_RES_PIXELS);
    /* The colour table gets the mode's device, so it reports the same device as the screen. */
    s->clut = indexed ? (drv_clut *)DrvObjectNew(s, sizeof(drv_clut), clut_dispatch, "colour table",
                                                 VXT_DEVICE_CLUT, mode->device, clut_entries,
                                                 DRV_COUNT(clut_entries), 0)
                      : NULL;
    /* The three allocations are tested together, and freeing the screen releases those that
       succeeded. A null colour table is an error only for an indexed screen. */
    if (s->template_ == NULL || s->pm.pixels == NULL || (indexed && s->clut == NULL)) {
        drv.VxResFree(s);
        return NULL;
    }
    /* The cast is there because the pixelmap's field is not const; the text is a literal and must
       not be written to or freed. */
    s->pm.identifier = (char *)"screen";
    s->pm.type = pixel_type;
    /* The narrowing here and for the width and height loses nothing, because the size test above
       has bounded all three. */
    s->pm.row_bytes = (vx_int16)row_bytes;
    /* Rows are marked contiguous only when no padding was added: 640 pixels of 2 bytes fill 1280
       bytes exactly, while 5 pixels of 1 byte are padded to 8. */
    s->pm.flags = VX_PMF_WHOLE_PIXEL_ROWS | (row_bytes == width * bpp ? VX_PMF_CONTIGUOUS : 0);
    s->pm.width = (vx_uint16)width;
    s->pm.height = (vx_uint16)height;
    /* Set only after all allocations have succeeded, as in DrvObjectNew. */
    s->pm.dispatch = dispatch;
    *perror = VXE_OK;
    /* Fields that a driver adds after drv_screen are left for the caller to fill. */
    return s;
}

#endif
