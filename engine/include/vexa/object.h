/* Objects: records whose first word points at their table of operations.
 * Devices, facilities, renderers and pixelmaps are all objects; drivers fill
 * the tables, and may put the engine's generic operations below in them. */
#ifndef VEXA_OBJECT_H
#define VEXA_OBJECT_H

#include "base.h"
#include "list.h"
#include "token.h"
#include "tokenval.h"

VX_BEGIN_DECLS

struct vx_object_dispatch;

/* Every object starts with this. */
typedef struct vx_object {
    const struct vx_object_dispatch *dispatch;
} vx_object;

/* A slot the table keeps free; always null. */
typedef void (*vx_reserved_op)(void);

/* The base table. Positions count from 0 and are part of the driver
 * boundary: 0-3 are reserved. free destroys the object; every other
 * operation leaves it as it was. */
#define VX_OBJECT_DISPATCH_OPS(self_t)                                                              \
    vx_reserved_op _reserved_0;                                                                     \
    vx_reserved_op _reserved_1;                                                                     \
    vx_reserved_op _reserved_2;                                                                     \
    vx_reserved_op _reserved_3;                                                                     \
    void (*free)(self_t * self);                                                     /* 4 */        \
    const char *(*identifier)(self_t * self);                                        /* 5 */        \
    vx_token (*type)(self_t * self);                                                 /* 6 */        \
    vx_bool (*isType)(self_t * self, vx_token t);                                    /* 7 */        \
    struct vx_object *(*device)(self_t * self);                                      /* 8 */        \
    size_t (*space)(self_t * self);                                                  /* 9 */        \
    vx_tv_template *(*templateQuery)(self_t * self);                                 /* 10 */       \
    vx_error (*query)(self_t * self, vx_value * pvalue, vx_token t);                 /* 11 */       \
    vx_error (*queryBuffer)(self_t * self, vx_value * pvalue, void *buffer, size_t buffer_size,    \
                            vx_token t);                                             /* 12 */       \
    vx_error (*queryMany)(self_t * self, vx_token_value * tv, void *extra, size_t extra_size,      \
                          vx_int32 * pcount);                                        /* 13 */       \
    vx_error (*queryManySize)(self_t * self, size_t * pextra_size, vx_token_value * tv); /* 14 */   \
    vx_error (*queryAll)(self_t * self, vx_token_value * buffer, size_t buffer_size); /* 15 */      \
    vx_error (*queryAllSize)(self_t * self, size_t * psize)                           /* 16 */

typedef struct vx_object_dispatch {
    VX_OBJECT_DISPATCH_OPS(struct vx_object);
} vx_object_dispatch;

/* An object list: a resource of class OBJECT_LIST; each entry is a resource
 * of class OBJECT_LIST_ENTRY under it. The list refers to its objects and
 * never frees them. */
typedef struct vx_object_list {
    vx_simple_list list;
} vx_object_list;

typedef struct vx_object_list_entry {
    vx_simple_node node;
    vx_object *object;
} vx_object_list_entry;

/* The container table continues the base one at position 17. The match
 * state of tokensMatchBegin is opaque; a null state matches everything.
 * find returns the earliest added of the objects that qualify. */
#define VX_OBJECT_CONTAINER_DISPATCH_OPS(self_t)                                                   \
    VX_OBJECT_DISPATCH_OPS(self_t);                                                                 \
    vx_object_list *(*listQuery)(self_t * self);                                     /* 17 */       \
    void *(*tokensMatchBegin)(self_t * self, vx_token type, vx_token_value * tv);    /* 18 */       \
    vx_bool (*tokensMatch)(self_t * self, vx_object * object, void *state);          /* 19 */       \
    void (*tokensMatchEnd)(self_t * self, void *state);                              /* 20 */       \
    vx_error (*addFront)(self_t * self, vx_object * object);                         /* 21 */       \
    vx_error (*removeFront)(self_t * self, vx_object * *pobject);                    /* 22 */       \
    vx_error (*remove)(self_t * self, vx_object * object);                           /* 23 */       \
    vx_error (*find)(self_t * self, vx_object * *pobject, vx_token type, const char *pattern,      \
                     vx_token_value *tv);                                            /* 24 */       \
    vx_error (*findMany)(self_t * self, vx_object * *objects, vx_int32 max, vx_int32 * pcount,     \
                         vx_token type, const char *pattern, vx_token_value *tv);    /* 25 */       \
    vx_error (*count)(self_t * self, vx_int32 * pcount, vx_token type, const char *pattern,        \
                      vx_token_value *tv)                                            /* 26 */

typedef struct vx_object_container_dispatch {
    VX_OBJECT_CONTAINER_DISPATCH_OPS(struct vx_object);
} vx_object_container_dispatch;

/* Generic operations for drivers' tables. The query forms answer from the
 * object's own record through its templateQuery template. */
vx_error _M_vx_object_query(vx_object *self, vx_value *pvalue, vx_token t);
vx_error _M_vx_object_queryBuffer(vx_object *self, vx_value *pvalue, void *buffer, size_t buffer_size,
                                  vx_token t);
vx_error _M_vx_object_queryMany(vx_object *self, vx_token_value *tv, void *extra, size_t extra_size,
                                vx_int32 *pcount);
vx_error _M_vx_object_queryManySize(vx_object *self, size_t *pextra_size, vx_token_value *tv);
vx_error _M_vx_object_queryAll(vx_object *self, vx_token_value *buffer, size_t buffer_size);
vx_error _M_vx_object_queryAllSize(vx_object *self, size_t *psize);

/* The container forms work on the list listQuery gives (objects added at the
 * front). Without a list they fail with VXE_FAIL. */
void *_M_vx_object_container_tokensMatchBegin(vx_object *self, vx_token type, vx_token_value *tv);
vx_bool _M_vx_object_container_tokensMatch(vx_object *self, vx_object *object, void *state);
void _M_vx_object_container_tokensMatchEnd(vx_object *self, void *state);
vx_error _M_vx_object_container_addFront(vx_object *self, vx_object *object);
vx_error _M_vx_object_container_removeFront(vx_object *self, vx_object **pobject);
vx_error _M_vx_object_container_remove(vx_object *self, vx_object *object);
vx_error _M_vx_object_container_find(vx_object *self, vx_object **pobject, vx_token type, const char *pattern,
                                     vx_token_value *tv);
vx_error _M_vx_object_container_findMany(vx_object *self, vx_object **objects, vx_int32 max, vx_int32 *pcount,
                                         vx_token type, const char *pattern, vx_token_value *tv);
vx_error _M_vx_object_container_count(vx_object *self, vx_int32 *pcount, vx_token type, const char *pattern,
                                      vx_token_value *tv);

vx_object_list *VxObjectListAllocate(void *parent);

/* Removes every contained object that matches and calls its free. */
vx_error VxObjectContainerFree(vx_object *container, vx_token type, const char *pattern, vx_token_value *tv);

VX_END_DECLS

#endif
