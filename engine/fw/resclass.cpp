// The resource-class registry and the classes the framework itself defines.
#include <array>

#include <vexa/fw.h>

#include "fw/fw_private.h"

namespace {

// In registration order; the registry and anchor classes come first because
// every later step allocates with them.
std::array<vx_resource_class, 25> g_builtin_classes{{
    {0, "REGISTRY", VX_RES_REGISTRY, nullptr, 0},
    {0, "ANCHOR", VX_RES_ANCHOR, nullptr, 0},
    {0, "RESOURCE_CLASS", VX_RES_RESOURCE_CLASS, nullptr, 0},
    {0, "SCRATCH,", VX_RES_SCRATCH, nullptr, 16},
    {0, "STRING", VX_RES_STRING, nullptr, 1},
    {0, "FILE", VX_RES_FILE, vx::fw::FileFree, 0},
    {0, "POOL", VX_RES_POOL, nullptr, 16},
    {0, "EXCEPTION_HANDLER", VX_RES_EXCEPTION_HANDLER, nullptr, 0},
    {0, "TOKEN", VX_RES_TOKEN, nullptr, 0},
    {0, "TOKEN_MAP", VX_RES_TOKEN_MAP, nullptr, 8},
    {0, "DATAFILE", VX_RES_DATAFILE, nullptr, 0},
    {0, "LEXER", VX_RES_LEXER, nullptr, 0},
    {0, "OBJECT_LIST", VX_RES_OBJECT_LIST, nullptr, 0},
    {0, "OBJECT_LIST_ENTRY", VX_RES_OBJECT_LIST_ENTRY, nullptr, 0},
    {0, "APPLICATION", VX_RES_APPLICATION, nullptr, 0},
    {0, "IMAGE", VX_RES_IMAGE, vx::fw::ImageFree, 0},
    {0, "IMAGE_ARENA", VX_RES_IMAGE_ARENA, nullptr, 0},
    {0, "IMAGE_SECTIONS", VX_RES_IMAGE_SECTIONS, nullptr, 0},
    {0, "IMAGE_NAMES", VX_RES_IMAGE_NAMES, nullptr, 0},
    {0, "OBJECT", VX_RES_OBJECT, vx::fw::ObjectFree, 16},
    {0, "OBJECT_DATA", VX_RES_OBJECT_DATA, nullptr, 16},
    {0, "DRIVER", VX_RES_DRIVER, nullptr, 0},
    {0, "FMT_RESULTS", VX_RES_FMT_RESULTS, nullptr, 0},
    {0, "TOKEN_VALUE", VX_RES_TOKEN_VALUE, nullptr, 0},
    {0, "TOKEN_TEMPLATE", VX_RES_TOKEN_TEMPLATE, nullptr, 0},
}};

} // namespace

namespace vx::fw {

// Refers to the first table element by position, so reordering the table would hand out the wrong
// class.
vx_resource_class *RegistryClass()
{
    return &g_builtin_classes[0];
}

vx_resource_class *AnchorClass()
{
    return &g_builtin_classes[1];
}

// Each registration allocates a VX_RES_REGISTRY entry, so fw.resource_class_index must already
// hold that class, and the registry list must be set up, before this runs.
void AddBuiltinClasses()
{
    VxResClassAddMany(g_builtin_classes.data(), static_cast<int>(g_builtin_classes.size()));
}

} // namespace vx::fw

extern "C" {

// Makes a class reachable in two ways: by name through the registry and by number through the
// index that VxResAllocate and FreeResource use. Only the pointer is stored, so the class must
// outlive its registration.
vx_resource_class *VxResClassAdd(vx_resource_class *rclass)
{
    if (VxRegistryAdd(&fw.reg_resource_classes, rclass) == nullptr)
        return nullptr;
    // The low byte picks the slot, so 0x105 would land in slot 5. A later class with the same
    // number takes over the slot.
    fw.resource_class_index[rclass->res_class & 0xff] = rclass;
    return rclass;
}

// Once the slot is empty, VxResAllocate refuses this number, and blocks of the class that are
// still alive are freed without its free callback. Free them before removing the class.
vx_resource_class *VxResClassRemove(vx_resource_class *rclass)
{
    if (VxRegistryRemove(&fw.reg_resource_classes, rclass) == nullptr)
        return nullptr;
    fw.resource_class_index[rclass->res_class & 0xff] = nullptr;
    return rclass;
}

// A name without a match goes to the hook set by VxResClassFindHook before null is returned.
vx_resource_class *VxResClassFind(const char *pattern)
{
    return static_cast<vx_resource_class *>(VxRegistryFind(&fw.reg_resource_classes, pattern));
}

// Fills items with the newest class first and writes no more than max; the failure hook is not
// consulted.
int VxResClassFindMany(const char *pattern, vx_resource_class **items, int max)
{
    return VxRegistryFindMany(&fw.reg_resource_classes, pattern, reinterpret_cast<void **>(items), max);
}

int VxResClassCount(const char *pattern)
{
    return VxRegistryCount(&fw.reg_resource_classes, pattern);
}

// A non-zero result from the callback stops the enumeration and is returned.
vx_uint32 VxResClassEnum(const char *pattern, vx_uint32 (*callback)(vx_resource_class *, void *), void *arg)
{
    return VxRegistryEnum(&fw.reg_resource_classes, pattern,
                          reinterpret_cast<vx_enum_cbfn *>(callback), arg);
}

int VxResClassAddMany(vx_resource_class *classes, int n)
{
    for (int i = 0; i < n; i++)
        VxResClassAdd(&classes[i]);
    return n;
}

// Counts only the classes that were actually registered, so the result can be lower than n.
int VxResClassRemoveMany(vx_resource_class *classes, int n)
{
    int removed = 0;
    for (int i = 0; i < n; i++)
        if (VxResClassRemove(&classes[i]))
            removed++;
    return removed;
}

// Returns the previous hook so that the caller can restore it or pass failed lookups on to it. A
// null hook turns the fallback off.
vx_find_cbfn *VxResClassFindHook(vx_find_cbfn *hook)
{
    vx_find_cbfn *old = fw.reg_resource_classes.find_failed_hook;
    fw.reg_resource_classes.find_failed_hook = hook;
    return old;
}

} // extern "C"
