// Object containers: the generic list operations of devices and facilities,
// and the matching of contained objects against token-value lists.
#include <cstring>

#include <vexa/fw.h>
#include <vexa/object.h>

namespace {

// Keeps a container's objects in a list and answers find, count and free requests over it.
// Searches go through Walk, which has Qualifies test each entry by type, then name, then token
// values, and hands the matches to a visitor. Token matching is a begin, match and end sequence
// around one shared state, and a container's table may replace these steps. Entries are resources
// owned by the list, while the objects they point to are not freed with them.
// VxObjectContainerFree therefore collects its matches first, then removes and frees each object.
const vx_object_container_dispatch *Ops(vx_object *container)
{
    return reinterpret_cast<const vx_object_container_dispatch *>(container->dispatch);
}

// Null means the container has no list to work on, which the callers report as VXE_FAIL.
vx_object_list *ListOf(vx_object *container)
{
    auto *ops = Ops(container);
    return ops->listQuery ? ops->listQuery(container) : nullptr;
}

// Null for an empty list. The cast holds because the node is the first member of an entry.
vx_object_list_entry *First(vx_object_list *list)
{
    return reinterpret_cast<vx_object_list_entry *>(list->list.head);
}

vx_object_list_entry *Next(vx_object_list_entry *entry)
{
    return reinterpret_cast<vx_object_list_entry *>(entry->node.next);
}

// What a match compares each object with.
struct MatchState {
    const vx_token_value *given;
    // Holds n_pairs + 1 elements, the last being the terminator copied from given.
    vx_token_value *answers; // the given tokens, refilled from each object
    vx_int32 n_pairs;
    // Scratch space for queryMany, kept from one object to the next and replaced only when an
    // object needs more.
    void *extra;
    size_t extra_size;
};

bool Qualifies(vx_object *container, vx_object *object, vx_token type, const char *pattern, void *state)
{
    // Type 0 accepts any object; otherwise an object that cannot report its type is rejected.
    if (type != 0 && (!object->dispatch->type || object->dispatch->type(object) != type))
        return false;
    const char *name = object->dispatch->identifier ? object->dispatch->identifier(object) : nullptr;
    // An object without an identifier is matched as a null name, which fails against any pattern
    // that is not null.
    if (pattern && !VxNamePatternMatch(pattern, name))
        return false;
    if (state == nullptr)
        return true;
    auto *ops = Ops(container);
    // The state goes to whichever match operation is chosen. The generic one reads it as a
    // MatchState, so a table with its own begin must bring its own match as well.
    return ops->tokensMatch ? ops->tokensMatch(container, object, state)
                            : _M_vx_object_container_tokensMatch(container, object, state);
}

// Walks the list in order, calling visit for every qualifying object until
// it returns false.
template <typename Visit>
vx_error Walk(vx_object *container, vx_token type, const char *pattern, vx_token_value *tv, Visit visit)
{
    vx_object_list *list = ListOf(container);
    if (list == nullptr)
        return VXE_FAIL;
    // A table without its own matching uses the generic one.
    auto *ops = Ops(container);
    auto *begin = ops->tokensMatchBegin ? ops->tokensMatchBegin : _M_vx_object_container_tokensMatchBegin;
    auto *end = ops->tokensMatchEnd ? ops->tokensMatchEnd : _M_vx_object_container_tokensMatchEnd;
    void *state = tv ? begin(container, type, tv) : nullptr;
    // A null state would make Qualifies accept everything, so a failed begin must stop the walk
    // here.
    if (tv && state == nullptr)
        return VXE_NO_MEMORY;
    // The next entry is read after visit returns, so a visitor must not remove the entry it is
    // being shown.
    for (vx_object_list_entry *e = First(list); e; e = Next(e))
        if (Qualifies(container, e->object, type, pattern, state) && !visit(e->object))
            break;
    if (state)
        end(container, state);
    return VXE_OK;
}

} // namespace

extern "C" {

void *_M_vx_object_container_tokensMatchBegin(vx_object *, vx_token, vx_token_value *tv)
{
    if (tv == nullptr)
        return nullptr;
    vx_int32 n = 0;
    while (tv[n].t)
        n++;
    auto *state = static_cast<MatchState *>(VxResAllocate(fw.res, sizeof(MatchState), VX_RES_APPLICATION));
    if (state == nullptr)
        return nullptr;
    // Allocated as a child of the state, so freeing the state also frees it. The extra element is
    // for the terminator: two pairs take three elements.
    state->answers = static_cast<vx_token_value *>(
        VxResAllocate(state, sizeof(vx_token_value) * (static_cast<size_t>(n) + 1), VX_RES_APPLICATION));
    if (state->answers == nullptr) {
        VxResFree(state);
        return nullptr;
    }
    // Only the pointer is kept, so the caller's list must stay valid until the end step. The extra
    // fields need no setup because resource blocks start zeroed.
    state->given = tv;
    state->n_pairs = n;
    return state;
}

vx_bool _M_vx_object_container_tokensMatch(vx_object *, vx_object *object, void *pstate)
{
    auto *state = static_cast<MatchState *>(pstate);
    if (state == nullptr)
        return 1;
    // Each object answers into a fresh copy, so a token it does not know keeps
    // the value asked for instead of what the previous object said.
    std::memcpy(state->answers, state->given, sizeof(vx_token_value) * (static_cast<size_t>(state->n_pairs) + 1));
    // Without both query operations the answers stay an exact copy of what was given, and that
    // copy is what gets compared.
    if (!object->dispatch->queryManySize || !object->dispatch->queryMany)
        return VxTokenValueCompare(state->given, state->answers);
    size_t size = 0;
    if (object->dispatch->queryManySize(object, &size, state->answers) != VXE_OK)
        return 0;
    // With needs of 64, 32 and 128 bytes, the first allocates, the second reuses the 64 and the
    // third replaces them.
    if (size > state->extra_size) {
        void *extra = VxResAllocate(state, size, VX_RES_APPLICATION);
        if (extra == nullptr)
            return 0;
        if (state->extra)
            VxResFree(state->extra);
        state->extra = extra;
        state->extra_size = size;
    }
    vx_int32 count = 0;
    if (object->dispatch->queryMany(object, state->answers, state->extra, state->extra_size, &count) != VXE_OK)
        return 0;
    return VxTokenValueCompare(state->given, state->answers);
}

void _M_vx_object_container_tokensMatchEnd(vx_object *, void *state)
{
    // Also frees the answers and the extra buffer, which are children of the state.
    if (state)
        VxResFree(state);
}

// Does not look for duplicates: an object added twice has two entries and is visited twice.
vx_error _M_vx_object_container_addFront(vx_object *self, vx_object *object)
{
    vx_object_list *list = ListOf(self);
    if (list == nullptr)
        return VXE_FAIL;
    auto *entry = static_cast<vx_object_list_entry *>(
        VxResAllocate(list, sizeof(vx_object_list_entry), VX_RES_OBJECT_LIST_ENTRY));
    if (entry == nullptr)
        return VXE_NO_MEMORY;
    entry->object = object;
    VxSimpleAddHead(&list->list, &entry->node);
    return VXE_OK;
}

vx_error _M_vx_object_container_removeFront(vx_object *self, vx_object **pobject)
{
    vx_object_list *list = ListOf(self);
    vx_object_list_entry *entry = list ? First(list) : nullptr;
    if (entry == nullptr) {
        if (pobject)
            *pobject = nullptr;
        return VXE_FAIL;
    }
    // Only the entry is unlinked and freed; the object stays alive and passes to the caller.
    VxSimpleRemHead(&list->list);
    if (pobject)
        *pobject = entry->object;
    VxResFree(entry);
    return VXE_OK;
}

// Removes the first entry that holds the object and does not free the object itself. VXE_FAIL
// means it was not in the list.
vx_error _M_vx_object_container_remove(vx_object *self, vx_object *object)
{
    vx_object_list *list = ListOf(self);
    if (list == nullptr)
        return VXE_FAIL;
    for (vx_object_list_entry *e = First(list); e; e = Next(e)) {
        if (e->object == object) {
            VxSimpleRemove(&e->node);
            VxResFree(e);
            return VXE_OK;
        }
    }
    return VXE_FAIL;
}

vx_error _M_vx_object_container_find(vx_object *self, vx_object **pobject, vx_token type, const char *pattern,
                                     vx_token_value *tv)
{
    // Objects are added at the front: the last one in list order is the
    // earliest added.
    vx_object *found = nullptr;
    vx_error r = Walk(self, type, pattern, tv, [&](vx_object *o) {
        found = o;
        // Going on to the end of the list lets later matches overwrite earlier ones.
        return true;
    });
    if (r != VXE_OK)
        return r;
    // On failure *pobject is left as it was.
    if (found == nullptr)
        return VXE_FAIL;
    *pobject = found;
    return VXE_OK;
}

vx_error _M_vx_object_container_findMany(vx_object *self, vx_object **objects, vx_int32 max, vx_int32 *pcount,
                                         vx_token type, const char *pattern, vx_token_value *tv)
{
    vx_int32 n = 0;
    vx_error r = Walk(self, type, pattern, tv, [&](vx_object *o) {
        // Matches beyond max are counted but not stored. With 5 matches and max 3, three objects
        // are written, *pcount becomes 5 and the result is VXE_OVERFLOW.
        if (n < max)
            objects[n] = o;
        n++;
        return true;
    });
    if (r != VXE_OK)
        return r;
    if (pcount)
        *pcount = n;
    return n > max ? VXE_OVERFLOW : VXE_OK;
}

vx_error _M_vx_object_container_count(vx_object *self, vx_int32 *pcount, vx_token type, const char *pattern,
                                      vx_token_value *tv)
{
    vx_int32 n = 0;
    vx_error r = Walk(self, type, pattern, tv, [&](vx_object *) {
        n++;
        return true;
    });
    if (r == VXE_OK && pcount)
        *pcount = n;
    return r;
}

// Works on a snapshot, because removing entries during a walk would free the node the walk still
// has to read.
vx_error VxObjectContainerFree(vx_object *container, vx_token type, const char *pattern, vx_token_value *tv)
{
    auto *ops = Ops(container);
    vx_int32 n = 0;
    if (vx_error r = ops->count(container, &n, type, pattern, tv))
        return r;
    if (n == 0)
        return VXE_OK;
    auto *objects = static_cast<vx_object **>(
        VxResAllocate(fw.res, sizeof(vx_object *) * static_cast<size_t>(n), VX_RES_APPLICATION));
    if (objects == nullptr)
        return VXE_NO_MEMORY;
    vx_int32 found = 0;
    vx_error r = ops->findMany(container, objects, n, &found, type, pattern, tv);
    if (r == VXE_OK) {
        for (vx_int32 i = 0; i < found; i++) {
            // The entry goes before the object is freed, so the list does not keep a pointer to a
            // dead object.
            ops->remove(container, objects[i]);
            if (objects[i]->dispatch->free)
                objects[i]->dispatch->free(objects[i]);
        }
    }
    VxResFree(objects);
    return r;
}

} // extern "C"
