// Objects: the generic query operations drivers put in their tables, object
// lists, and the free behaviour of object resources.
#include <cstddef>
#include <type_traits>

#include <vexa/driver.h>
#include <vexa/fw.h>
#include <vexa/object.h>

#include "fw/fw_private.h"

namespace {

// The positions are part of the driver boundary: a driver built against
// another layout would call the wrong operation.
template <typename T>
constexpr size_t Position(size_t offset)
{
    // offsetof is only guaranteed to work on standard-layout types.
    static_assert(std::is_standard_layout_v<T>);
    // Turns a byte offset into a slot number, which is the same for 32-bit and 64-bit pointers:
    // with 8-byte pointers, offset 32 is slot 4.
    return offset / sizeof(void *);
}
#define VX_POSITION(table, op) Position<table>(offsetof(table, op))

// Slots 0 to 16 are the operations of a plain object. Moving, inserting or deleting an operation
// in a table changes the positions after it and stops the build here.
static_assert(VX_POSITION(vx_object_dispatch, free) == 4);
static_assert(VX_POSITION(vx_object_dispatch, templateQuery) == 10);
static_assert(VX_POSITION(vx_object_dispatch, queryAllSize) == 16);
static_assert(sizeof(vx_object_dispatch) == 17 * sizeof(void *));
// The container's own operations start at slot 17, right after the 17 object slots. This lets a
// container's dispatch pointer be read as either table.
static_assert(VX_POSITION(vx_object_container_dispatch, listQuery) == 17);
static_assert(VX_POSITION(vx_object_container_dispatch, addFront) == 21);
static_assert(VX_POSITION(vx_object_container_dispatch, removeFront) == 22);
static_assert(VX_POSITION(vx_object_container_dispatch, count) == 26);
static_assert(sizeof(vx_object_container_dispatch) == 27 * sizeof(void *));
static_assert(VX_POSITION(vx_output_facility_dispatch, pixelmapNew) == 28);
static_assert(VX_POSITION(vx_renderer_facility_dispatch, rendererNew) == 28);
// A renderer keeps free in the same slot as a plain object, so code that knows it only as a
// vx_object can still free it.
static_assert(VX_POSITION(vx_renderer_dispatch, free) == 4);
static_assert(VX_POSITION(vx_renderer_dispatch, stateStoredNew) == 28);
static_assert(VX_POSITION(vx_renderer_dispatch, bufferStoredNew) == 30);
static_assert(VX_POSITION(vx_renderer_dispatch, partSet) == 32);
static_assert(VX_POSITION(vx_renderer_dispatch, partSetMany) == 33);
static_assert(VX_POSITION(vx_renderer_dispatch, partQueryBuffer) == 35);
static_assert(VX_POSITION(vx_renderer_dispatch, partQueryMany) == 36);
static_assert(VX_POSITION(vx_renderer_dispatch, modelMul) == 41);
static_assert(VX_POSITION(vx_renderer_dispatch, modelInvert) == 45);
static_assert(VX_POSITION(vx_renderer_dispatch, statePush) == 46);
static_assert(VX_POSITION(vx_renderer_dispatch, statePop) == 47);
static_assert(VX_POSITION(vx_renderer_dispatch, stateSave) == 48);
static_assert(VX_POSITION(vx_renderer_dispatch, stateRestore) == 49);
static_assert(VX_POSITION(vx_renderer_dispatch, stateDefault) == 51);
static_assert(VX_POSITION(vx_renderer_dispatch, boundsTest) == 52);
static_assert(VX_POSITION(vx_renderer_dispatch, flush) == 63);
static_assert(VX_POSITION(vx_geometry_format_dispatch, render) == 17);
static_assert(VX_POSITION(vx_geometry_format_dispatch, renderOnScreen) == 19);
static_assert(VX_POSITION(vx_geometry_format_dispatch, storedNew) == 21);
static_assert(VX_POSITION(vx_geometry_stored_dispatch, render) == 17);
static_assert(VX_POSITION(vx_geometry_stored_dispatch, renderOnScreen) == 18);
static_assert(VX_POSITION(vx_buffer_stored_dispatch, update) == 17);
// No padding may sit between the list node and the object pointer, and the node comes first, so a
// node pointer can be cast to its entry.
static_assert(offsetof(vx_object_list_entry, object) == sizeof(vx_simple_node));

// Gives the template that the query operations below pass on to the token-value functions. A table
// without templateQuery yields null, but the dispatch pointer itself must be set.
vx_tv_template *TemplateOf(vx_object *self)
{
    return self->dispatch->templateQuery ? self->dispatch->templateQuery(self) : nullptr;
}

} // namespace

namespace vx::fw {

// An object resource is destroyed by its own free operation, which may free
// the resource again: that inner free is a no-op while this one runs.
void ObjectFree(void *res, vx_uint8, vx_uint32)
{
    auto *object = static_cast<vx_object *>(res);
    // Resource blocks start zeroed, so an object whose table was never set has a null dispatch and
    // skips this step. After the callback returns, FreeResource releases the object's children and
    // its block.
    if (object->dispatch && object->dispatch->free)
        object->dispatch->free(object);
}

} // namespace vx::fw

extern "C" {

// Passes no buffer, so a value that needs storage from the caller has to go through queryBuffer.
vx_error _M_vx_object_query(vx_object *self, vx_value *pvalue, vx_token t)
{
    return VxTokenValueQuery(pvalue, nullptr, 0, t, self, TemplateOf(self));
}

vx_error _M_vx_object_queryBuffer(vx_object *self, vx_value *pvalue, void *buffer, size_t buffer_size, vx_token t)
{
    return VxTokenValueQuery(pvalue, buffer, buffer_size, t, self, TemplateOf(self));
}

vx_error _M_vx_object_queryMany(vx_object *self, vx_token_value *tv, void *extra, size_t extra_size,
                                vx_int32 *pcount)
{
    return VxTokenValueQueryMany(tv, extra, extra_size, pcount, self, TemplateOf(self));
}

// Asked before queryMany to learn how large the extra buffer must be; the generic token matching
// for containers calls the two in that order.
vx_error _M_vx_object_queryManySize(vx_object *self, size_t *pextra_size, vx_token_value *tv)
{
    return VxTokenValueQueryManySize(pextra_size, tv, self, TemplateOf(self));
}

vx_error _M_vx_object_queryAll(vx_object *self, vx_token_value *buffer, size_t buffer_size)
{
    return VxTokenValueQueryAll(buffer, buffer_size, self, TemplateOf(self));
}

vx_error _M_vx_object_queryAllSize(vx_object *self, size_t *psize)
{
    return VxTokenValueQueryAllSize(psize, self, TemplateOf(self));
}

// The list belongs to parent and is freed with it; a null parent leaves it without an owner.
// Entries added later become children of the list, so freeing the list frees them too.
vx_object_list *VxObjectListAllocate(void *parent)
{
    auto *list = static_cast<vx_object_list *>(VxResAllocate(parent, sizeof(vx_object_list), VX_RES_OBJECT_LIST));
    // The list head has to be set up before anything is added or walked.
    if (list)
        VxSimpleNewList(&list->list);
    return list;
}

} // extern "C"
