/* Resources: every engine allocation, in a tree of owners with classes. */
#ifndef VEXA_RESOURCE_H
#define VEXA_RESOURCE_H

#include "base.h"
#include "list.h"

VX_BEGIN_DECLS

/* Resource class numbers the engine itself registers or reserves. */
enum {
    VX_RES_SCRATCH = 1,
    VX_RES_PIXELMAP = 2,
    VX_RES_PIXELS = 3,
    VX_RES_VERTICES = 4,
    VX_RES_FACES = 5,
    VX_RES_MODEL = 7,
    VX_RES_MATERIAL = 8,
    VX_RES_MATERIAL_INDEX = 9,
    VX_RES_ACTOR = 10,
    VX_RES_LIGHT = 13,
    VX_RES_CAMERA = 14,
    VX_RES_BOUNDS = 15,
    VX_RES_CLIP_PLANE = 16,
    VX_RES_STRING = 17,
    VX_RES_REGISTRY = 18,
    VX_RES_TRANSFORM = 19,
    VX_RES_RESOURCE_CLASS = 20,
    VX_RES_FILE = 21,
    VX_RES_ANCHOR = 22,
    VX_RES_POOL = 23,
    VX_RES_DATAFILE = 25,
    VX_RES_IMAGE = 26,
    VX_RES_IMAGE_ARENA = 27,
    VX_RES_IMAGE_SECTIONS = 28,
    VX_RES_IMAGE_NAMES = 29,
    VX_RES_EXCEPTION_HANDLER = 30,
    VX_RES_TOKEN = 32,
    VX_RES_TOKEN_MAP = 33,
    VX_RES_OBJECT = 34,
    VX_RES_OBJECT_DATA = 35,
    VX_RES_DRIVER = 36,
    VX_RES_LEXER = 37,
    VX_RES_OBJECT_LIST = 38,
    VX_RES_OBJECT_LIST_ENTRY = 39,
    VX_RES_ENABLED_ACTORS = 40,
    VX_RES_FMT_RESULTS = 41,
    VX_RES_PREPARED_MODEL = 42,
    VX_RES_ORDER_TABLE = 43,
    VX_RES_TOKEN_VALUE = 44,
    VX_RES_TOKEN_TEMPLATE = 45,
    VX_RES_FREEING = 127, /* never registered: marks a resource being freed */
    VX_RES_APPLICATION = 128,
    VX_RES_MAX = 256
};

/* Called once when a resource of the class is freed, before its children;
 * size is the stored size in bytes, header included. */
typedef void vx_resourcefree_cbfn(void *res, vx_uint8 res_class, vx_uint32 size);

typedef struct vx_resource_class {
    vx_uint32 reserved;
    const char *identifier;
    vx_uint32 res_class; /* only the low byte counts */
    vx_resourcefree_cbfn *free_cb;
    vx_int32 alignment; /* 0 or less: pointer alignment; else a power of two */
} vx_resource_class;

/* The memory layer: calls the installed allocator and zero-fills. */
void *VxMemAllocate(size_t size, vx_uint8 type);
void *VxMemCalloc(size_t count, size_t size, vx_uint8 type);
void VxMemFree(void *block);
size_t VxMemInquire(vx_uint8 type);
vx_int32 VxMemAlign(vx_uint8 type);
char *VxMemStrDup(const char *text);

typedef vx_uint32 vx_resenum_cbfn(void *res, void *arg);
typedef int vx_putline_cbfn(const char *line, void *arg);

void *VxResAllocate(void *parent, size_t size, vx_uint8 res_class);
void VxResFree(void *res);
void VxResFreeNoCallback(void *res);
void *VxResAdd(void *parent, void *res);
void *VxResRemove(void *res);
vx_uint8 VxResClass(void *res);
size_t VxResSize(void *res);
size_t VxResSizeTotal(void *res);
vx_bool VxResIsChild(void *parent, void *res);
vx_uint32 VxResChildEnum(void *res, vx_resenum_cbfn *callback, void *arg);
vx_bool VxResCheck(void *res);
char *VxResStrDup(void *parent, const char *text);
int VxResDump(void *res, vx_putline_cbfn *putline, void *arg);

vx_resource_class *VxResClassAdd(vx_resource_class *rclass);
vx_resource_class *VxResClassRemove(vx_resource_class *rclass);
vx_resource_class *VxResClassFind(const char *pattern);
int VxResClassFindMany(const char *pattern, vx_resource_class **items, int max);
int VxResClassCount(const char *pattern);
vx_uint32 VxResClassEnum(const char *pattern, vx_uint32 (*callback)(vx_resource_class *, void *), void *arg);
int VxResClassAddMany(vx_resource_class *classes, int n);
int VxResClassRemoveMany(vx_resource_class *classes, int n);
vx_find_cbfn *VxResClassFindHook(vx_find_cbfn *hook);

/* The scratchpad: one reusable block for short-lived work, and a fixed
 * string buffer for short-lived formatting. */
void *VxScratchAllocate(size_t size);
void VxScratchFree(void *block);
int VxScratchFlush(void);
size_t VxScratchInquire(void);
char *VxScratchString(void);
int VxScratchStringSize(void);

VX_END_DECLS

#endif
