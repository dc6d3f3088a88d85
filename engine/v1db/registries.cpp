// The four registries of the scene database, and model and material records.
#include <cstring>

#include <vexa/fw.h>
#include <vexa/v1db.h>

namespace {

// Typed callbacks reach the generic registry through these, so no function
// is ever called through a pointer of another type.
template <class T>
struct EnumCall {
    vx_uint32 (*callback)(T *item, void *arg);
    void *arg;
};

// The registry deals in untyped pointers. Here arg is the EnumCall that Enum built, and the
// caller's own arg is taken out of it again. The callback's result goes back to VxRegistryEnum
// unchanged.
template <class T>
vx_uint32 EnumTrampoline(void *item, void *arg)
{
    auto *call = static_cast<EnumCall<T> *>(arg);
    return call->callback(static_cast<T *>(item), call->arg);
}

// One kind of registered item: its registry and what adding and removing
// do for the renderer.
template <class T>
struct Kind {
    using FindHook = T *(const char *pattern);
    using EnumCallback = vx_uint32(T *item, void *arg);

    // A reference into v1db, so a Kind holds no items of its own: the short-lived values made by
    // Models() and its neighbours all work on the same lasting registry.
    vx_registry &reg;
    void (*prepare)(T *item);
    void (*release)(T *item);

    // Registers first and prepares second, so an item the registry refuses comes back as null with
    // no renderer data built for it.
    T *Add(T *item) const
    {
        if (VxRegistryAdd(&reg, item) == nullptr)
            return nullptr;
        prepare(item);
        return item;
    }

    // The prepared data goes whether or not the item was registered.
    T *Remove(T *item) const
    {
        // A null result therefore tells that the registry gave nothing back, not that the renderer
        // data is still in place.
        release(item);
        return static_cast<T *>(VxRegistryRemove(&reg, item));
    }

    // The hook is kept in the registry, converted back before it is called.
    T *Find(const char *pattern) const
    {
        void *item = nullptr;
        // One match is enough, and item is trusted only when the registry reports that it filled
        // the slot. The hook is the fallback for a miss; what it returns goes straight to the
        // caller and is not registered here.
        if (VxRegistryFindMany(&reg, pattern, &item, 1) == 1)
            return static_cast<T *>(item);
        if (FindHook *hook = HookOf())
            return hook(pattern);
        return nullptr;
    }

    // Null is a valid hook and turns the fallback off. The previous hook is returned so that a
    // caller can put it back later.
    FindHook *SetHook(FindHook *hook) const
    {
        FindHook *old = HookOf();
        // The cast is for storage only. C++ promises that a function pointer converted to another
        // function type and back is unchanged, so HookOf must convert to exactly the type that was
        // stored.
        reg.find_failed_hook = reinterpret_cast<vx_find_cbfn *>(hook);
        return old;
    }

    FindHook *HookOf() const { return reinterpret_cast<FindHook *>(reg.find_failed_hook); }

    // Null entries are passed over rather than prepared.
    vx_uint32 AddMany(T **items, int n) const
    {
        // The result can be below n: with {a, null, b} and n of 3 it is 2 when both items
        // register, and 1 when one is refused. An n of zero or less touches nothing and gives 0.
        vx_uint32 added = 0;
        for (int i = 0; i < n; i++)
            if (items[i] != nullptr && Add(items[i]) != nullptr)
                added++;
        return added;
    }

    // Counts what the registry gave back. Remove releases first, so an item that was never
    // registered loses its prepared data without being counted.
    vx_uint32 RemoveMany(T **items, int n) const
    {
        vx_uint32 removed = 0;
        for (int i = 0; i < n; i++)
            if (items[i] != nullptr && Remove(items[i]) != nullptr)
                removed++;
        return removed;
    }

    // Unlike Find, this does not turn to the hook when nothing matches.
    vx_uint32 FindMany(const char *pattern, T **items, int max) const
    {
        return static_cast<vx_uint32>(VxRegistryFindMany(&reg, pattern, reinterpret_cast<void **>(items), max));
    }

    vx_uint32 Count(const char *pattern) const { return static_cast<vx_uint32>(VxRegistryCount(&reg, pattern)); }

    vx_uint32 Enum(const char *pattern, EnumCallback *callback, void *arg) const
    {
        // The pair lives in this stack frame, so it is good just until VxRegistryEnum returns;
        // nothing may keep its address for later.
        EnumCall<T> call{callback, arg};
        return VxRegistryEnum(&reg, pattern, EnumTrampoline<T>, &call);
    }
};

void ModelPrepare(vx_model *m) { VxModelUpdate(m, VX_MODU_ALL); }
void MaterialPrepare(vx_material *m) { VxMaterialUpdate(m, 0x00FF); }
// Neither update asks the buffer to share the pixelmap's memory.
void MapPrepare(vx_pixelmap *pm) { VxMapUpdate(pm, VX_MAPU_ALL); }
void TablePrepare(vx_pixelmap *pm) { VxTableUpdate(pm, VX_TABU_ALL); }

Kind<vx_model> Models() { return {v1db.reg_models, ModelPrepare, VxModelClear}; }
Kind<vx_material> Materials() { return {v1db.reg_materials, MaterialPrepare, VxMaterialClear}; }
Kind<vx_pixelmap> Maps() { return {v1db.reg_textures, MapPrepare, VxBufferClear}; }
// Maps and tables are both vx_pixelmap and share one release function, so the compiler cannot tell
// them apart. The registry and the prepare step are what differ, and a pixelmap must be removed
// through the same kind that added it.
Kind<vx_pixelmap> Tables() { return {v1db.reg_tables, TablePrepare, VxBufferClear}; }

} // namespace

extern "C" {

vx_model *VxModelAdd(vx_model *model) { return Models().Add(model); }
vx_model *VxModelRemove(vx_model *model) { return Models().Remove(model); }
vx_model *VxModelFind(const char *pattern) { return Models().Find(pattern); }
// This compiles only while vx_model_find_cbfn and the FindHook of Kind<vx_model> are the same
// function type; the same holds for the other three hook setters.
vx_model_find_cbfn *VxModelFindHook(vx_model_find_cbfn *hook) { return Models().SetHook(hook); }
vx_uint32 VxModelAddMany(vx_model **models, int n) { return Models().AddMany(models, n); }
vx_uint32 VxModelRemoveMany(vx_model **models, int n) { return Models().RemoveMany(models, n); }
vx_uint32 VxModelFindMany(const char *pattern, vx_model **models, int max)
{
    return Models().FindMany(pattern, models, max);
}
vx_uint32 VxModelCount(const char *pattern) { return Models().Count(pattern); }
vx_uint32 VxModelEnum(const char *pattern, vx_model_enum_cbfn *callback, void *arg)
{
    return Models().Enum(pattern, callback, arg);
}

vx_material *VxMaterialAdd(vx_material *material) { return Materials().Add(material); }
vx_material *VxMaterialRemove(vx_material *material) { return Materials().Remove(material); }
vx_material *VxMaterialFind(const char *pattern) { return Materials().Find(pattern); }
vx_material_find_cbfn *VxMaterialFindHook(vx_material_find_cbfn *hook) { return Materials().SetHook(hook); }
vx_uint32 VxMaterialAddMany(vx_material **materials, int n) { return Materials().AddMany(materials, n); }
vx_uint32 VxMaterialRemoveMany(vx_material **materials, int n) { return Materials().RemoveMany(materials, n); }
vx_uint32 VxMaterialFindMany(const char *pattern, vx_material **materials, int max)
{
    return Materials().FindMany(pattern, materials, max);
}
vx_uint32 VxMaterialCount(const char *pattern) { return Materials().Count(pattern); }
vx_uint32 VxMaterialEnum(const char *pattern, vx_material_enum_cbfn *callback, void *arg)
{
    return Materials().Enum(pattern, callback, arg);
}

vx_pixelmap *VxMapAdd(vx_pixelmap *map) { return Maps().Add(map); }
vx_pixelmap *VxMapRemove(vx_pixelmap *map) { return Maps().Remove(map); }
vx_pixelmap *VxMapFind(const char *pattern) { return Maps().Find(pattern); }
vx_map_find_cbfn *VxMapFindHook(vx_map_find_cbfn *hook) { return Maps().SetHook(hook); }
vx_uint32 VxMapAddMany(vx_pixelmap **maps, int n) { return Maps().AddMany(maps, n); }
vx_uint32 VxMapRemoveMany(vx_pixelmap **maps, int n) { return Maps().RemoveMany(maps, n); }
vx_uint32 VxMapFindMany(const char *pattern, vx_pixelmap **maps, int max)
{
    return Maps().FindMany(pattern, maps, max);
}
vx_uint32 VxMapCount(const char *pattern) { return Maps().Count(pattern); }
vx_uint32 VxMapEnum(const char *pattern, vx_map_enum_cbfn *callback, void *arg)
{
    return Maps().Enum(pattern, callback, arg);
}

vx_pixelmap *VxTableAdd(vx_pixelmap *table) { return Tables().Add(table); }
vx_pixelmap *VxTableRemove(vx_pixelmap *table) { return Tables().Remove(table); }
vx_pixelmap *VxTableFind(const char *pattern) { return Tables().Find(pattern); }
vx_table_find_cbfn *VxTableFindHook(vx_table_find_cbfn *hook) { return Tables().SetHook(hook); }
vx_uint32 VxTableAddMany(vx_pixelmap **tables, int n) { return Tables().AddMany(tables, n); }
vx_uint32 VxTableRemoveMany(vx_pixelmap **tables, int n) { return Tables().RemoveMany(tables, n); }
vx_uint32 VxTableFindMany(const char *pattern, vx_pixelmap **tables, int max)
{
    return Tables().FindMany(pattern, tables, max);
}
vx_uint32 VxTableCount(const char *pattern) { return Tables().Count(pattern); }
vx_uint32 VxTableEnum(const char *pattern, vx_table_enum_cbfn *callback, void *arg)
{
    return Tables().Enum(pattern, callback, arg);
}

// Builds an unregistered, unprepared model; VxModelAdd does both of those later. A count of 65535
// is accepted, while 65536 or -1 gives null before anything is allocated.
vx_model *VxModelAllocate(const char *name, int nvertices, int nfaces)
{
    // The counts are 16-bit in the record.
    if (nvertices < 0 || nvertices > 0xFFFF || nfaces < 0 || nfaces > 0xFFFF)
        return nullptr;
    auto *m = static_cast<vx_model *>(VxResAllocate(v1db.res, sizeof(vx_model), VX_RES_MODEL));
    if (m == nullptr)
        return nullptr;
    // Once one step fails, ok stays false and the later allocations are skipped, which leaves a
    // single place to clean up.
    bool ok = true;
    if (name != nullptr)
        ok = (m->identifier = VxResStrDup(m, name)) != nullptr;
    // A count of zero asks for no block and is not a failure.
    if (ok && nvertices != 0)
        ok = (m->vertices = static_cast<vx_vertex *>(
                  VxResAllocate(m, sizeof(vx_vertex) * static_cast<size_t>(nvertices), VX_RES_VERTICES))) != nullptr;
    if (ok && nfaces != 0)
        ok = (m->faces = static_cast<vx_face *>(
                  VxResAllocate(m, sizeof(vx_face) * static_cast<size_t>(nfaces), VX_RES_FACES))) != nullptr;
    if (!ok) {
        // Name, vertices and faces were allocated with m as their parent, so freeing m is the
        // whole cleanup.
        VxResFree(m);
        return nullptr;
    }
    // The range check at the top is what keeps these casts from dropping bits.
    m->nvertices = static_cast<vx_uint16>(nvertices);
    m->nfaces = static_cast<vx_uint16>(nfaces);
    return m;
}

// Frees the record without touching the registry; taking a model out of it is the work of
// VxModelRemove.
void VxModelFree(vx_model *model)
{
    VxResFree(model);
}

vx_material *VxMaterialAllocate(const char *name)
{
    // The new record starts as a copy of the default material, so there must be one to copy.
    if (v1db.default_material == nullptr)
        return nullptr;
    auto *m = static_cast<vx_material *>(VxResAllocate(v1db.res, sizeof(vx_material), VX_RES_MATERIAL));
    if (m == nullptr)
        return nullptr;
    *m = *v1db.default_material;
    // The copy brought over the default material's own pointers. Both are cleared so that the new
    // record does not share its stored state or its name.
    m->stored = nullptr;
    m->identifier = nullptr;
    // A null name leaves the material unnamed and is not a failure; only a failed copy of a given
    // name is.
    if (name != nullptr && (m->identifier = VxResStrDup(m, name)) == nullptr) {
        VxResFree(m);
        return nullptr;
    }
    return m;
}

void VxMaterialFree(vx_material *material)
{
    VxResFree(material);
}

} // extern "C"
