// The renderer the scene database draws through: its start, which prepares
// every registered object for it, its end, which releases them again, and
// the depth-buffered and bucket-sorted starts that share one renderer.
#include <vexa/device.h>
#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/v1db.h>

#include "pixelmap/pm_private.h"
#include "v1db/render_private.h"

namespace {

constexpr char kModule[] = "dbsetup";

// Registry walks: a null item is a broken registry.
#define V1DB_REGISTRY_WALK(name, type, call)                                                       \
    vx_uint32 name(void *item, void *)                                                             \
    {                                                                                              \
        VX_ASSERT_TEXT(kModule, "VX_CALLBACK " #name " NULL pointer : item !=NULL", item != nullptr); \
        if (item)                                                                                  \
            call(static_cast<type *>(item));                                                       \
        return 0;                                                                                  \
    }

// Each walk receives just the item, so the lambda supplies the update flags, and the macro calls
// it in place. The comma between the call's arguments is protected by their parentheses; a bare
// comma in the lambda body would split the macro argument.
V1DB_REGISTRY_WALK(updateTable, vx_pixelmap, [](vx_pixelmap *pm) { VxTableUpdate(pm, VX_TABU_ALL); })
V1DB_REGISTRY_WALK(updateMap, vx_pixelmap, [](vx_pixelmap *pm) { VxMapUpdate(pm, VX_MAPU_ALL); })
V1DB_REGISTRY_WALK(updateMaterial, vx_material, [](vx_material *m) { VxMaterialUpdate(m, 0x00FF); })
V1DB_REGISTRY_WALK(updateModel, vx_model, [](vx_model *m) { VxModelUpdate(m, VX_MODU_ALL); })
V1DB_REGISTRY_WALK(clearTable, vx_pixelmap, VxBufferClear)
V1DB_REGISTRY_WALK(clearMap, vx_pixelmap, VxBufferClear)
V1DB_REGISTRY_WALK(clearMaterial, vx_material, VxMaterialClear)
V1DB_REGISTRY_WALK(clearModel, vx_model, vx::db::ModelRendererRelease)

#undef V1DB_REGISTRY_WALK

// Objects prepared without being registered hold the renderer's objects as
// well: every material and model of the database and every memory pixelmap
// lets go of them.
vx_uint32 forgetUnregistered(void *res, void *)
{
    // Runs on resource children of mixed classes, so the class is tested before the cast. A
    // registered object that is also a child gets here after its registry walk has already handled
    // it.
    switch (VxResClass(res)) {
    case VX_RES_MATERIAL: VxMaterialClear(static_cast<vx_material *>(res)); break;
    case VX_RES_MODEL: vx::db::ModelRendererForget(static_cast<vx_model *>(res)); break;
    case VX_RES_PIXELMAP: VxBufferClear(static_cast<vx_pixelmap *>(res)); break;
    default: break;
    }
    return 0;
}

// On success the facility found is handed back too, because the caller's format lookups need it
// along with the new renderer.
vx_error StartRenderer(vx_object **pfacility, vx_pixelmap *destination, vx_object **prenderer)
{
    vx_error r = VxRendererFacilityFind(pfacility, destination, VXT_FLOAT);
    if (r != VXE_OK)
        return r;
    vx_object *facility = *pfacility;
    // Both entries start zeroed, so the list ends after the destination, or is empty when there is
    // none.
    vx_token_value tv[2] = {};
    if (destination) {
        tv[0].t = VXT_DESTINATION_O;
        tv[0].v.o = destination;
    }
    auto *ops = reinterpret_cast<const vx_renderer_facility_dispatch *>(facility->dispatch);
    if (ops->rendererNew == nullptr)
        return VXE_UNSUPPORTED;
    return ops->rendererNew(facility, prenderer, tv);
}

// The renderer and its formats, once nothing of it is left in use.
void RendererFree()
{
    // The formats were looked up for this renderer and mean nothing without it, so their pointers
    // go first.
    v1db.format_model = nullptr;
    v1db.format_buckets = nullptr;
    v1db.format_lighting = nullptr;
    // The local copy lets the global be cleared before the free, so code reached from the free
    // finds no current renderer.
    vx_object *renderer = v1db.renderer;
    v1db.renderer = nullptr;
    renderer->dispatch->free(renderer);
}

// The start shared by both scene forms; an existing renderer is kept.
vx_error SharedBegin()
{
    // Whichever form starts second takes this exit and shares the first one's renderer, as does a
    // form started after a direct VxRendererBegin.
    if (v1db.zb_active || v1db.zs_active || v1db.renderer)
        return VXE_OK;
    vx_error r = VxRendererBegin(VxDevLastBeginQuery(), nullptr);
    if (r != VXE_OK)
        VxFailure("Failed to load renderer\n");
    return r;
}

} // namespace

extern "C" {

vx_error VxRendererBegin(vx_pixelmap *destination, vx_object *renderer)
{
    // A second renderer would be handed the first one's stored objects.
    if (v1db.renderer)
        return VXE_ALREADY_ACTIVE;
    // Stays null when the caller supplies the renderer; the format lookups then have just the
    // renderer to go by.
    vx_object *facility = nullptr;
    if (renderer == nullptr) {
        if (vx_error r = StartRenderer(&facility, destination, &renderer); r != VXE_OK)
            return r;
        if (renderer == nullptr)
            return VXE_FAIL;
    }
    // From here the database owns the renderer, even one passed in: a failed format lookup below
    // or VxRendererEnd frees it.
    v1db.renderer = renderer;

    vx_error r = VxFormatFacilityFind(&v1db.format_model, renderer, facility, VXT_FLOAT, VXT_GEOMETRY_V1_MODEL);
    if (r == VXE_OK) {
        // Bucket support is optional: a failed lookup leaves a null format and r untouched,
        // whereas the model and lighting formats must both be found.
        if (VxFormatFacilityFind(&v1db.format_buckets, renderer, facility, VXT_FLOAT, VXT_GEOMETRY_V1_BUCKETS) !=
            VXE_OK)
            v1db.format_buckets = nullptr;
        r = VxFormatFacilityFind(&v1db.format_lighting, renderer, facility, VXT_FLOAT, VXT_GEOMETRY_LIGHTING);
    }
    if (r != VXE_OK) {
        // Kept, a renderer without formats would pass for a started one.
        RendererFree();
        return r;
    }

    // Updates wait until the renderer and formats are in place, and the defaults are prepared
    // before the registered objects.
    VxModelUpdate(v1db.default_model, VX_MODU_ALL);
    VxMaterialUpdate(v1db.default_material, VX_MATU_ALL);
    v1db.default_order_table = vx::render::BuiltInOrderTable();
    v1db.primary_order_table = nullptr;

    VxRegistryEnum(&v1db.reg_tables, nullptr, updateTable, nullptr);
    VxRegistryEnum(&v1db.reg_textures, nullptr, updateMap, nullptr);
    VxRegistryEnum(&v1db.reg_materials, nullptr, updateMaterial, nullptr);
    VxRegistryEnum(&v1db.reg_models, nullptr, updateModel, nullptr);
    return VXE_OK;
}

vx_error VxRendererEnd(void)
{
    if (v1db.renderer == nullptr)
        return VXE_FAIL;
    // Everything holding renderer objects lets go while the renderer still exists; RendererFree
    // has to stay last.
    VxRegistryEnum(&v1db.reg_tables, nullptr, clearTable, nullptr);
    VxRegistryEnum(&v1db.reg_textures, nullptr, clearMap, nullptr);
    VxRegistryEnum(&v1db.reg_materials, nullptr, clearMaterial, nullptr);
    VxRegistryEnum(&v1db.reg_models, nullptr, clearModel, nullptr);
    VxMaterialClear(v1db.default_material);
    VxModelClear(v1db.default_model);
    VxResChildEnum(v1db.res, forgetUnregistered, nullptr);
    // Pixelmaps hang from a separate resource, which may not exist.
    if (vx::pm::g_state.res)
        VxResChildEnum(vx::pm::g_state.res, forgetUnregistered, nullptr);

    v1db.default_order_table = nullptr;
    v1db.frame_order_table = nullptr;
    v1db.primary_order_table = nullptr;
    RendererFree();
    return VXE_OK;
}

vx_object *VxRendererQuery(void)
{
    return v1db.renderer;
}

vx_error VxZbBegin(vx_uint8, vx_uint8)
{
    vx_error r = SharedBegin();
    // A flag, not a count: repeated begins are undone by a single end.
    v1db.zb_active = 1;
    return r;
}

vx_error VxZsBegin(vx_uint8, void *primitive_heap, vx_uint32 heap_size)
{
    vx_error r = SharedBegin();
    v1db.heap = primitive_heap;
    v1db.heap_size = heap_size;
    v1db.zs_active = 1;
    return r;
}

vx_error VxZbEnd(void)
{
    v1db.zb_active = 0;
    // With both forms begun, the first end clears its own flag, sees the other still set and keeps
    // the renderer; the second end releases it. A renderer already gone counts as success.
    if (v1db.zs_active || v1db.renderer == nullptr)
        return VXE_OK;
    return VxRendererEnd();
}

vx_error VxZsEnd(void)
{
    v1db.zs_active = 0;
    if (v1db.zb_active || v1db.renderer == nullptr)
        return VXE_OK;
    return VxRendererEnd();
}

} // extern "C"
