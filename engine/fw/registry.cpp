// Registries: lists of items found by name pattern, most recent first.
#include <vexa/fw.h>

namespace {

// Each entry is a small resource under the framework anchor.
struct RegistryEntry {
    // Must stay first: the list code casts node pointers to entries, and VxRegistryClear frees an
    // entry through its node.
    vx_node node;
    // Not owned; removing or clearing an entry leaves the item itself alone.
    void *item;
};

// Reads the second pointer-sized word of an item as its name, so every registered type must keep
// its identifier there.
const char *ItemIdentifier(void *item)
{
    return static_cast<const char *const *>(item)[1];
}

RegistryEntry *First(vx_registry *reg)
{
    return reinterpret_cast<RegistryEntry *>(reg->list.head);
}

RegistryEntry *Next(RegistryEntry *e)
{
    return reinterpret_cast<RegistryEntry *>(e->node.next);
}

// The list ends in a node whose next is null, and on an empty list First returns that node. It
// carries no item, so test this before reading one.
bool AtEnd(RegistryEntry *e)
{
    return e->node.next == nullptr;
}

} // namespace

extern "C" {

void VxRegistryNew(vx_registry *reg)
{
    VxNewList(&reg->list);
    reg->count = 0;
}

// Frees the entries but keeps find_failed_hook in place.
void VxRegistryClear(vx_registry *reg)
{
    while (vx_node *n = VxRemHead(&reg->list))
        VxResFree(n);
    reg->count = 0;
}

// Needs the VX_RES_REGISTRY class in the class index, or the allocation returns null. Duplicates
// are not checked.
void *VxRegistryAdd(vx_registry *reg, void *item)
{
    auto *e = static_cast<RegistryEntry *>(VxResAllocate(fw.res, sizeof(RegistryEntry), VX_RES_REGISTRY));
    if (e == nullptr)
        return nullptr;
    e->item = item;
    VxAddHead(&reg->list, &e->node);
    reg->count++;
    return item;
}

int VxRegistryAddMany(vx_registry *reg, void **items, int n)
{
    for (int i = 0; i < n; i++)
        VxRegistryAdd(reg, items[i]);
    return n;
}

// Compares item pointers, not names, and drops only the most recently added entry for that item.
void *VxRegistryRemove(vx_registry *reg, void *item)
{
    for (RegistryEntry *e = First(reg); !AtEnd(e); e = Next(e)) {
        if (e->item == item) {
            VxRemove(&e->node);
            VxResFree(e);
            reg->count--;
            return item;
        }
    }
    return nullptr;
}

int VxRegistryRemoveMany(vx_registry *reg, void **items, int n)
{
    int removed = 0;
    for (int i = 0; i < n; i++)
        if (VxRegistryRemove(reg, items[i]))
            removed++;
    return removed;
}

// The newest match wins, so a later item hides an older one of the same name. The hook runs only
// when nothing matches, and its result is returned as it is.
void *VxRegistryFind(vx_registry *reg, const char *pattern)
{
    for (RegistryEntry *e = First(reg); !AtEnd(e); e = Next(e))
        if (VxNamePatternMatch(pattern, ItemIdentifier(e->item)))
            return e->item;
    return reg->find_failed_hook ? reg->find_failed_hook(pattern) : nullptr;
}

// Stops at max, so a result equal to max may mean that more items match.
int VxRegistryFindMany(vx_registry *reg, const char *pattern, void **items, int max)
{
    int n = 0;
    for (RegistryEntry *e = First(reg); !AtEnd(e) && n < max; e = Next(e))
        if (VxNamePatternMatch(pattern, ItemIdentifier(e->item)))
            items[n++] = e->item;
    return n;
}

int VxRegistryCount(vx_registry *reg, const char *pattern)
{
    // A null pattern matches everything, so the stored count answers without a walk.
    if (pattern == nullptr)
        return reg->count;
    int n = 0;
    for (RegistryEntry *e = First(reg); !AtEnd(e); e = Next(e))
        if (VxNamePatternMatch(pattern, ItemIdentifier(e->item)))
            n++;
    return n;
}

vx_uint32 VxRegistryEnum(vx_registry *reg, const char *pattern, vx_enum_cbfn *callback, void *arg)
{
    // The next entry is taken before the call so a callback may remove its own item.
    for (RegistryEntry *e = First(reg), *next; !AtEnd(e); e = next) {
        next = Next(e);
        if (VxNamePatternMatch(pattern, ItemIdentifier(e->item)))
            if (vx_uint32 r = callback(e->item, arg))
                return r;
    }
    return 0;
}

void *VxRegistryNewStatic(vx_registry *) { return nullptr; }
void *VxRegistryAddStatic(vx_registry *, void *) { return nullptr; }
void *VxRegistryRemoveStatic(vx_registry *, void *) { return nullptr; }

} // extern "C"
