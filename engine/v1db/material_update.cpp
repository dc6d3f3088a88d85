// Renderer objects made from materials, texture maps and tables.
#include <vexa/driver.h>
#include <vexa/fw.h>
#include <vexa/v1db.h>

namespace {

constexpr const char *kModule = "dbsetup";

void StoredFree(vx_object *stored)
{
    stored->dispatch->free(stored);
}

} // namespace

extern "C" {

void VxMaterialUpdate(vx_material *, vx_uint16)
{
    if (v1db.renderer == nullptr)
        return;
    // Building the stored state on the renderer's parts comes with the
    // scene rendering.
}

void VxMaterialClear(vx_material *material)
{
    if (material->stored != nullptr) {
        StoredFree(material->stored);
        material->stored = nullptr;
    }
}

void VxBufferUpdate(vx_pixelmap *pm, vx_token use, vx_uint16 flags)
{
    VX_ASSERT_TEXT(kModule, "Invalid VxBufferUpdate pointer : pm != NULL", pm != nullptr);
    if (pm == nullptr || v1db.renderer == nullptr)
        return;
    vx_token_value tv[3]{};
    tv[0].t = VXT_PREFER_SHARE_B;
    tv[0].v.b = (flags & VX_BUFU_PREFER_SHARE) ? 1 : 0;
    tv[1].t = VXT_CAN_SHARE_B;
    tv[1].v.b = 1;
    if (pm->stored_buffer != nullptr) {
        auto *buffer = static_cast<vx_object *>(pm->stored_buffer);
        reinterpret_cast<const vx_buffer_stored_dispatch *>(buffer->dispatch)->update(buffer, pm, tv);
        return;
    }
    vx_object *buffer = nullptr;
    auto *renderer = reinterpret_cast<const vx_renderer_dispatch *>(v1db.renderer->dispatch);
    if (renderer->bufferStoredNew(v1db.renderer, &buffer, use, pm, tv) == VXE_OK)
        pm->stored_buffer = buffer;
}

void VxMapUpdate(vx_pixelmap *map, vx_uint16 flags)
{
    VxBufferUpdate(map, VXT_COLOUR_MAP_O, flags);
}

void VxTableUpdate(vx_pixelmap *table, vx_uint16 flags)
{
    VxBufferUpdate(table, VXT_UNKNOWN, flags);
}

void VxBufferClear(vx_pixelmap *pm)
{
    if (pm->stored_buffer != nullptr) {
        StoredFree(static_cast<vx_object *>(pm->stored_buffer));
        pm->stored_buffer = nullptr;
    }
}

} // extern "C"
