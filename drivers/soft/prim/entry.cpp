// The image's entry: the device holding the primitive library facility.
// Built once per image under the name PRIM_IMAGE. Both images draw with the
// AVX2 kernels where the processor has them (SSE2 otherwise, as every
// x86-64); VEXA_PRIM_SIMD=sse2 holds a library to SSE2, so the two widths
// can be compared on one machine.
#include <cstring>
#include <new>

#include "library.h"

#ifndef PRIM_IMAGE
// Must be a string literal: it is the device's identifier and is also joined into its title at
// compile time.
#define PRIM_IMAGE "softprmf"
#endif

namespace vx::prim {

// The engine functions this image calls. Nothing here may call through it before the import table
// below has been resolved.
Imports engine;

} // namespace vx::prim

using vx::prim::engine;

// Each entry names a module, the record to fill and the function wanted. A new call through engine
// needs its entry here, ahead of the null entry that ends the list.
VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    VX_DRV1_IMPORT("VXCORE1", engine, VxResAllocate),
    VX_DRV1_IMPORT("VXCORE1", engine, VxResFree),
    VX_DRV1_IMPORT("VXCORE1", engine, VxResSizeTotal),
    VX_DRV1_IMPORT("VXCORE1", engine, VxObjectListAllocate),
    VX_DRV1_IMPORT("VXCORE1", engine, VxTVTemplateAllocate),
    VX_DRV1_IMPORT("VXCORE1", engine, VxGetEnv),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_query),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_queryBuffer),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_queryMany),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_queryManySize),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_queryAll),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_queryAllSize),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_addFront),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_removeFront),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_remove),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_find),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_findMany),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_count),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_tokensMatchBegin),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_tokensMatch),
    VX_DRV1_IMPORT("VXCORE1", engine, _M_vx_object_container_tokensMatchEnd),
    {nullptr, nullptr, 0, nullptr},
};

namespace vx::prim {
namespace {

// The device: a named container with the answers a device gives.
struct Device {
    // The first six fields must keep the order and types of Named, since Identifier, Type and the
    // other shared operations read a device through that record.
    const vx_object_container_dispatch *dispatch;
    const char *identifier;
    vx_token type;
    vx_object *device;
    vx_tv_template *template_;
    vx_object_list *list;
    // These strings and the version are read by offset through device_entries; the record holds
    // just the pointers.
    const char *creator, *title, *product, *product_version;
    vx_uint32 version;
};

constexpr vx_uint16 kQuery = VXTV_QUERY | VXTV_ALL;

// The number of entries is passed by hand where the template is allocated in VxDrv1Begin, so
// adding one here means raising the 6 there.
vx_tv_template_entry device_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(Device, identifier), kQuery, VXTV_CONV_COPY, 0, 0},
    {VXT_VERSION_U32, nullptr, offsetof(Device, version), kQuery, VXTV_CONV_COPY, 0, 0},
    {VXT_CREATOR_CSTR, nullptr, offsetof(Device, creator), kQuery, VXTV_CONV_COPY, 0, 0},
    {VXT_TITLE_CSTR, nullptr, offsetof(Device, title), kQuery, VXTV_CONV_COPY, 0, 0},
    {VXT_PRODUCT_CSTR, nullptr, offsetof(Device, product), kQuery, VXTV_CONV_COPY, 0, 0},
    {VXT_PRODUCT_VERSION_CSTR, nullptr, offsetof(Device, product_version), kQuery, VXTV_CONV_COPY, 0, 0},
};

// Its count, 1, is likewise passed by hand, in NewLibrary.
vx_tv_template_entry library_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(Library, identifier), kQuery, VXTV_CONV_COPY, 0, 0},
};

// Both records start alike, so the object operations serve both.
struct Named {
    const void *dispatch;
    const char *identifier;
    vx_token type;
    vx_object *device;
    vx_tv_template *template_;
    vx_object_list *list;
};
// list is the last of the shared fields, so a field added or widened ahead of it in one record
// alone stops the build. The order of the fields before it has to be kept by hand.
static_assert(offsetof(Device, list) == offsetof(Named, list) && offsetof(Library, list) == offsetof(Named, list));

// Valid for devices and libraries alone, the two records that begin with these fields.
Named *N(vx_object *o)
{
    return reinterpret_cast<Named *>(o);
}

void DeviceFree(vx_object *self)
{
    engine.VxResFree(self); // the library and everything it made are its children
}

// The worker uses the mutex, the condition and the library's memory, so it is joined before any of
// them goes. StopWorker also draws what is still queued, so the target's buffers must still exist
// at this point.
void LibraryFree(vx_object *self)
{
    StopWorker(reinterpret_cast<Library *>(self));
    pthread_mutex_destroy(&reinterpret_cast<Library *>(self)->mutex);
    pthread_cond_destroy(&reinterpret_cast<Library *>(self)->cond);
    engine.VxResFree(self);
}

const char *Identifier(vx_object *self) { return N(self)->identifier; }
vx_token Type(vx_object *self) { return N(self)->type; }
// An exact match of the token: no broader type is accepted.
vx_bool IsType(vx_object *self, vx_token t) { return N(self)->type == t; }
vx_object *DeviceOf(vx_object *self) { return N(self)->device; }
size_t Space(vx_object *self) { return engine.VxResSizeTotal(self); }
vx_tv_template *TemplateOf(vx_object *self) { return N(self)->template_; }
vx_object_list *ListOf(vx_object *self) { return N(self)->list; }

// A template because the device and library tables are different types that share these member
// names. The casts fit one set of functions to each table's own self type. The engine's pointers
// are copied out at this moment, so the imports have to be resolved before it runs.
template <typename Table>
void ContainerOps(Table *t, void (*free_op)(vx_object *))
{
    using Self = decltype(t->free);
    t->free = reinterpret_cast<Self>(free_op);
    t->identifier = reinterpret_cast<decltype(t->identifier)>(Identifier);
    t->type = reinterpret_cast<decltype(t->type)>(Type);
    t->isType = reinterpret_cast<decltype(t->isType)>(IsType);
    t->device = reinterpret_cast<decltype(t->device)>(DeviceOf);
    t->space = reinterpret_cast<decltype(t->space)>(Space);
    t->templateQuery = reinterpret_cast<decltype(t->templateQuery)>(TemplateOf);
    t->query = reinterpret_cast<decltype(t->query)>(engine._M_vx_object_query);
    t->queryBuffer = reinterpret_cast<decltype(t->queryBuffer)>(engine._M_vx_object_queryBuffer);
    t->queryMany = reinterpret_cast<decltype(t->queryMany)>(engine._M_vx_object_queryMany);
    t->queryManySize = reinterpret_cast<decltype(t->queryManySize)>(engine._M_vx_object_queryManySize);
    t->queryAll = reinterpret_cast<decltype(t->queryAll)>(engine._M_vx_object_queryAll);
    t->queryAllSize = reinterpret_cast<decltype(t->queryAllSize)>(engine._M_vx_object_queryAllSize);
    t->listQuery = reinterpret_cast<decltype(t->listQuery)>(ListOf);
    t->tokensMatchBegin = reinterpret_cast<decltype(t->tokensMatchBegin)>(engine._M_vx_object_container_tokensMatchBegin);
    t->tokensMatch = reinterpret_cast<decltype(t->tokensMatch)>(engine._M_vx_object_container_tokensMatch);
    t->tokensMatchEnd = reinterpret_cast<decltype(t->tokensMatchEnd)>(engine._M_vx_object_container_tokensMatchEnd);
    t->addFront = reinterpret_cast<decltype(t->addFront)>(engine._M_vx_object_container_addFront);
    t->removeFront = reinterpret_cast<decltype(t->removeFront)>(engine._M_vx_object_container_removeFront);
    t->remove = reinterpret_cast<decltype(t->remove)>(engine._M_vx_object_container_remove);
    t->find = reinterpret_cast<decltype(t->find)>(engine._M_vx_object_container_find);
    t->findMany = reinterpret_cast<decltype(t->findMany)>(engine._M_vx_object_container_findMany);
    t->count = reinterpret_cast<decltype(t->count)>(engine._M_vx_object_container_count);
}

// Filled at the first start: the generic operations come through the imports.
vx_object_container_dispatch device_ops;
// Filled in two parts: ContainerOps sets the object and container operations, FillLibraryOps the
// drawing ones.
vx_prim_library_dispatch library_ops;

// Asked once for each library. Compiled states remember the set they were made with, and Usable
// compiles them again if it is not the library's.
const KernelSet *ChooseKernels()
{
    const char *env = engine.VxGetEnv("VEXA_PRIM_SIMD");
    const bool sse2_only = env && std::strcmp(env, "sse2") == 0;
    // Just the exact text sse2 holds the width down; an unset variable or any other value leaves
    // the choice to the processor.
    if (!sse2_only && __builtin_cpu_supports("avx2"))
        return &kKernelsAvx2;
    return &kKernelsSse2;
}

// Returns null with everything undone on failure. The library is allocated under the device, so it
// goes when the device's memory does.
Library *NewLibrary(Device *dev)
{
    void *block = engine.VxResAllocate(dev, sizeof(Library), VX_RES_OBJECT);
    if (block == nullptr)
        return nullptr;
    // The block is raw memory, so the members, among them the atomic band counter, have to be
    // constructed before use.
    auto *lib = new (block) Library{};
    lib->identifier = VX_PRIM_FACILITY_NAME;
    lib->type = VXT_PRIMITIVE_LIBRARY;
    lib->device = reinterpret_cast<vx_object *>(dev);
    lib->template_ = engine.VxTVTemplateAllocate(lib, library_entries, 1);
    lib->list = engine.VxObjectListAllocate(lib);
    lib->kernels = ChooseKernels();
    pthread_mutex_init(&lib->mutex, nullptr);
    pthread_cond_init(&lib->cond, nullptr);
    // Zero takes the thread count from the environment. The call goes through the table, which is
    // why VxDrv1Begin fills library_ops before making a library.
    library_ops.threadsSet(reinterpret_cast<vx_prim_library *>(lib), 0);
    // Both allocations are checked together here, after the mutex and condition exist, so one path
    // undoes everything.
    if (lib->template_ == nullptr || lib->list == nullptr) {
        pthread_mutex_destroy(&lib->mutex);
        pthread_cond_destroy(&lib->cond);
        engine.VxResFree(lib);
        return nullptr;
    }
    lib->dispatch = &library_ops; // last: a half-made object is freed without its free operation
    return lib;
}

} // namespace
} // namespace vx::prim

VX_DRV1_EXPORT vx_device *VxDrv1Begin(const char *args);

// Builds the device with its one library inside and returns it, or null with the device freed. The
// dispatch tables come first because both objects point at them and NewLibrary already calls
// through one. The argument string is not used.
vx_device *VxDrv1Begin(const char *)
{
    using namespace vx::prim;
    ContainerOps(&device_ops, DeviceFree);
    ContainerOps(&library_ops, LibraryFree);
    FillLibraryOps(&library_ops);

    auto *dev = static_cast<Device *>(engine.VxResAllocate(nullptr, sizeof(Device), VX_RES_OBJECT));
    if (dev == nullptr)
        return nullptr;
    dev->identifier = PRIM_IMAGE;
    dev->type = VXT_DEVICE;
    // A device answers as its own device; the library's field points to this same object.
    dev->device = reinterpret_cast<vx_object *>(dev);
    dev->version = 0x00010000;
    dev->creator = "quon";
    dev->title = "Software primitives (" PRIM_IMAGE ")";
    dev->product = "quon software renderer";
    dev->product_version = "1.0";
    dev->template_ = engine.VxTVTemplateAllocate(dev, device_entries, 6);
    dev->list = engine.VxObjectListAllocate(dev);
    // The library is tried only when the device's template and list exist, so a single test below
    // covers all three failures.
    Library *lib = dev->template_ && dev->list ? NewLibrary(dev) : nullptr;
    if (lib == nullptr) {
        engine.VxResFree(dev);
        return nullptr;
    }
    // Set before the library is added, as the container operation is handed the device as a
    // finished object.
    dev->dispatch = &device_ops;
    if (engine._M_vx_object_container_addFront(reinterpret_cast<vx_object *>(dev), reinterpret_cast<vx_object *>(lib)) !=
        VXE_OK) {
        engine.VxResFree(dev);
        return nullptr;
    }
    return reinterpret_cast<vx_device *>(dev);
}
