/* Intrusive lists, registries and name patterns. */
#ifndef VEXA_LIST_H
#define VEXA_LIST_H

#include "base.h"

VX_BEGIN_DECLS

/* Double list with sentinel: empty when head points at tail and tailpred at the
 * list; the last node's next points at the tail word, which is always null. */
typedef struct vx_node {
    struct vx_node *next;
    struct vx_node *prev;
} vx_node;

typedef struct vx_list {
    vx_node *head;
    vx_node *tail; /* always null */
    vx_node *tailpred;
} vx_list;

/* Simple list: prev points at the link that points at this node. */
typedef struct vx_simple_node {
    struct vx_simple_node *next;
    struct vx_simple_node **prev;
} vx_simple_node;

typedef struct vx_simple_list {
    vx_simple_node *head;
} vx_simple_list;

void VxNewList(vx_list *list);
void VxAddHead(vx_list *list, vx_node *node);
void VxAddTail(vx_list *list, vx_node *node);
vx_node *VxRemHead(vx_list *list);
vx_node *VxRemTail(vx_list *list);
void VxInsert(vx_list *list, vx_node *here, vx_node *node);
vx_node *VxRemove(vx_node *node);

void VxSimpleNewList(vx_simple_list *list);
void VxSimpleAddHead(vx_simple_list *list, vx_simple_node *node);
vx_simple_node *VxSimpleRemHead(vx_simple_list *list);
void VxSimpleInsert(vx_simple_list *list, vx_simple_node *here, vx_simple_node *node);
vx_simple_node *VxSimpleRemove(vx_simple_node *node);

/* Case-insensitive match: '*' any run, '?' one character, '/' or the end of the
 * pattern ends the name. A null pattern matches everything. */
vx_bool VxNamePatternMatch(const char *pattern, const char *name);

/* A registry lists items by reference and never frees them. An item is any
 * record whose second pointer-sized word is its identifier text. */
typedef void *vx_find_cbfn(const char *pattern);
typedef vx_uint32 vx_enum_cbfn(void *item, void *arg);

typedef struct vx_registry {
    vx_list list;
    vx_int32 count;
    vx_find_cbfn *find_failed_hook;
} vx_registry;

void VxRegistryNew(vx_registry *reg);
void VxRegistryClear(vx_registry *reg);
void *VxRegistryAdd(vx_registry *reg, void *item);
int VxRegistryAddMany(vx_registry *reg, void **items, int n);
void *VxRegistryRemove(vx_registry *reg, void *item);
int VxRegistryRemoveMany(vx_registry *reg, void **items, int n);
void *VxRegistryFind(vx_registry *reg, const char *pattern);
int VxRegistryFindMany(vx_registry *reg, const char *pattern, void **items, int max);
int VxRegistryCount(vx_registry *reg, const char *pattern);
vx_uint32 VxRegistryEnum(vx_registry *reg, const char *pattern, vx_enum_cbfn *callback, void *arg);

/* Kept for drivers built against static registries: they do nothing. */
void *VxRegistryNewStatic(vx_registry *reg);
void *VxRegistryAddStatic(vx_registry *reg, void *item);
void *VxRegistryRemoveStatic(vx_registry *reg, void *item);

VX_END_DECLS

#endif
