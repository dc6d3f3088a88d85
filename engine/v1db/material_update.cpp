// Renderer objects made from materials, texture maps and tables.
#include <vexa/driver.h>
#include <vexa/fw.h>
#include <vexa/v1db.h>

#include "v1db/render_private.h"

namespace {

// Turns a material's fields and a pixelmap's contents into objects the renderer keeps, and frees
// them again. A material update works on the renderer's live state: it pushes the covered parts,
// loads what the material had stored, overwrites the groups of values the flags name, saves the
// result and pops. Pixelmaps go through VxBufferUpdate, which leaves its object in stored_buffer,
// and materials refer to maps by that pointer, so a map must be stored before the material update
// that names it. Without a renderer neither update stores anything.
constexpr const char *kModule = "dbsetup";

// The renderer parts a material's stored state covers.
constexpr vx_uint32 kMaterialParts = 0x80000041;

void StoredFree(vx_object *stored)
{
    stored->dispatch->free(stored);
}

using vx::render::Renderer;

// A list built pair by pair on the stack.
template <int N>
struct List {
    // The extra entry stays zero and ends the list, since partSetMany is given no count. Add does
    // not check bounds, so N must cover the longest path: SendRendering adds up to 23 pairs
    // (subdivision and local fog both on), SendLighting exactly 10.
    vx_token_value tv[N + 1] = {};
    int n = 0;

    vx_value &Add(vx_token t)
    {
        tv[n].t = t;
        return tv[n++].v;
    }
    // The bool parameter reduces a masked flag word to 0 or 1, so callers can pass f & MASK
    // whatever bit the mask holds.
    void Bool(vx_token t, bool b) { Add(t).b = b ? 1 : 0; }
    void Token(vx_token t, vx_token v) { Add(t).t = v; }
    void Send(vx_token part) { Renderer()->partSetMany(v1db.renderer, part, 0, tv, nullptr); }
};

vx_token Limit(vx_uint32 mode, vx_uint32 mirror, vx_uint32 clamp)
{
    // Clamp wins when both bits are set; with neither, the map wraps.
    return (mode & clamp) ? VXT_CLAMP : (mode & mirror) ? VXT_MIRROR : VXT_WRAP;
}

vx_scalar Opacity(const vx_material *m)
{
    // Maps 0 to 255 onto 0 to 1, so 128 gives about 0.502.
    return static_cast<vx_scalar>(m->opacity) * (1.0f / 255.0f);
}

void SendRendering(const vx_material *m)
{
    const vx_uint32 f = m->flags;
    List<24> l;
    l.Add(VXT_COLOUR_RGB).rgb = m->colour;
    l.Add(VXT_OPACITY_F).f = Opacity(m);
    l.Bool(VXT_MODULATE_B, f & (VX_MATF_LIGHT | VX_MATF_PRELIT));
    l.Bool(VXT_BLEND_B, m->opacity < 255);
    l.Bool(VXT_SMOOTH_B, f & VX_MATF_SMOOTH);
    l.Bool(VXT_ZTRANSPARENCY_B, f & VX_MATF_Z_TRANSPARENCY);
    // Perspective is sent either as a token or as a bool, never both in one list.
    if (f & VX_MATF_SUBDIVIDE) {
        l.Token(VXT_PERSPECTIVE_T, VXT_SUBDIVIDE);
        l.Add(VXT_SUBDIVIDE_TOLERANCE_I32).i32 = m->subdivide_tolerance;
    } else {
        l.Bool(VXT_PERSPECTIVE_B, f & VX_MATF_PERSPECTIVE);
    }
    l.Bool(VXT_DECAL_B, f & VX_MATF_DECAL);
    l.Bool(VXT_DITHER_MAP_B, f & VX_MATF_DITHER);
    l.Bool(VXT_DITHER_COLOUR_B, f & VX_MATF_DITHER);
    l.Add(VXT_INDEX_BASE_I32).i32 = m->index_base;
    l.Add(VXT_INDEX_RANGE_I32).i32 = m->index_range;
    l.Token(VXT_ANTIALIASING_T, (m->mode & VX_MATM_ANTIALIASING) ? VXT_DEFAULT : VXT_NONE);
    l.Token(VXT_MAP_ANTIALIASING_T, (f & VX_MATF_MAP_ANTIALIASING) ? VXT_LINEAR : VXT_NONE);
    l.Token(VXT_MAP_INTERPOLATION_T, (f & VX_MATF_MAP_INTERPOLATION) ? VXT_LINEAR : VXT_NONE);
    l.Token(VXT_MIP_INTERPOLATION_T, (f & VX_MATF_MIP_INTERPOLATION) ? VXT_LINEAR : VXT_NONE);
    l.Token(VXT_MAP_WIDTH_LIMIT_T, Limit(m->mode, VX_MATM_WIDTH_MIRROR, VX_MATM_WIDTH_CLAMP));
    l.Token(VXT_MAP_HEIGHT_LIMIT_T, Limit(m->mode, VX_MATM_HEIGHT_MIRROR, VX_MATM_HEIGHT_CLAMP));
    l.Token(VXT_FOG_T, (f & VX_MATF_FOG_LOCAL) ? VXT_LINEAR : VXT_NONE);
    // With local fog off, the range and colour are not sent, so the restored state keeps its
    // earlier ones.
    if (f & VX_MATF_FOG_LOCAL) {
        l.Add(VXT_FOG_MIN_F).f = m->fog_min;
        l.Add(VXT_FOG_MAX_F).f = m->fog_max;
        l.Add(VXT_FOG_RGB).rgb = m->fog_colour;
    }
    l.Send(VXT_PRIMITIVE);

    vx_value cull{};
    // Two-sided takes precedence over always visible when both flags are set.
    cull.t = (f & VX_MATF_TWO_SIDED) ? VXT_TWO_SIDED : (f & VX_MATF_ALWAYS_VISIBLE) ? VXT_NONE : VXT_ONE_SIDED;
    Renderer()->partSet(v1db.renderer, VXT_CULL, 0, VXT_TYPE_T, cull);
}

void SendLighting(const vx_material *m)
{
    const vx_uint32 f = m->flags;
    List<10> l;
    l.Add(VXT_COLOUR_RGB).rgb = m->colour;
    l.Add(VXT_OPACITY_F).f = Opacity(m);
    l.Add(VXT_AMBIENT_F).f = m->ka;
    l.Add(VXT_DIFFUSE_F).f = m->kd;
    l.Add(VXT_SPECULAR_F).f = m->ks;
    l.Add(VXT_SPECULAR_POWER_F).f = m->power;
    // Prelit overrides light: with both flags set, lighting is off and the colour comes from the
    // geometry.
    l.Bool(VXT_LIGHTING_B, (f & VX_MATF_LIGHT) && !(f & VX_MATF_PRELIT));
    l.Bool(VXT_FORCE_FRONT_B, f & VX_MATF_FORCE_FRONT);
    l.Token(VXT_COLOUR_SOURCE_T, (f & VX_MATF_PRELIT) ? VXT_GEOMETRY : VXT_SURFACE);
    l.Token(VXT_MAPPING_SOURCE_T, (f & VX_MATF_ENVIRONMENT_I)   ? VXT_ENVIRONMENT_INFINITE
                                  : (f & VX_MATF_ENVIRONMENT_L) ? VXT_ENVIRONMENT_LOCAL
                                                                : VXT_GEOMETRY_MAP);
    l.Send(VXT_SURFACE);
}

void *BufferOf(const vx_pixelmap *pm)
{
    // A null result is still sent, so a map removed from the material also replaces the one in the
    // restored state.
    return pm ? pm->stored_buffer : nullptr;
}

} // namespace

extern "C" {

// The stored state is rebuilt from itself, so the parts not asked for keep
// what they had.
void VxMaterialUpdate(vx_material *material, vx_uint16 flags)
{
    if (v1db.renderer == nullptr || material == nullptr)
        return;
    vx_object *r = v1db.renderer;
    Renderer()->statePush(r, kMaterialParts);
    // Defaults come first so that a material with nothing stored does not inherit whatever state
    // the renderer was last in.
    Renderer()->stateDefault(r, kMaterialParts);
    if (material->stored)
        Renderer()->stateRestore(r, material->stored, kMaterialParts);
    if (flags & VX_MATU_MAP_TRANSFORM) {
        vx_value v{};
        v.v_f = &material->map_transform.m[0][0];
        Renderer()->partSet(r, VXT_SURFACE, 0, VXT_MAP_MATRIX_M23_F, v);
    }
    if (flags & VX_MATU_RENDERING)
        SendRendering(material);
    if (flags & VX_MATU_LIGHTING)
        SendLighting(material);
    if (flags & VX_MATU_COLOURMAP) {
        List<4> l;
        l.Add(VXT_COLOUR_MAP_O).o = BufferOf(material->colour_map);
        l.Add(VXT_INDEX_SHADE_O).o = BufferOf(material->index_shade);
        l.Add(VXT_INDEX_BLEND_O).o = BufferOf(material->index_blend);
        l.Add(VXT_INDEX_FOG_O).o = BufferOf(material->index_fog);
        l.Send(VXT_PRIMITIVE);
    }
    if (flags & VX_MATU_SCREENDOOR) {
        List<1> l;
        l.Add(VXT_SCREEN_DOOR_O).o = BufferOf(material->screendoor);
        l.Send(VXT_PRIMITIVE);
    }
    // The extra lists go last, so their values override those set above for the same tokens.
    if ((flags & VX_MATU_EXTRA_SURFACE) && material->extra_surface)
        Renderer()->partSetMany(r, VXT_SURFACE, 0, material->extra_surface, nullptr);
    if ((flags & VX_MATU_EXTRA_PRIMITIVE) && material->extra_primitive)
        Renderer()->partSetMany(r, VXT_PRIMITIVE, 0, material->extra_primitive, nullptr);
    // Saving into the existing object keeps its address, which prepared model groups copy from the
    // material.
    if (material->stored)
        Renderer()->stateSave(r, material->stored, kMaterialParts);
    else if (Renderer()->stateStoredNew(r, &material->stored, kMaterialParts, nullptr) != VXE_OK)
        VxWarning("Material \"%s\": the renderer could not store it", material->identifier ? material->identifier : "");
    // Reached even when storing failed, because the push above must be matched.
    Renderer()->statePop(r, kMaterialParts);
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
    // Two pairs are used; the third stays zero as the terminator.
    vx_token_value tv[3]{};
    tv[0].t = VXT_PREFER_SHARE_B;
    tv[0].v.b = (flags & VX_BUFU_PREFER_SHARE) ? 1 : 0;
    tv[1].t = VXT_CAN_SHARE_B;
    tv[1].v.b = 1;
    // An existing buffer is updated in place and keeps its address; use matters only when the
    // buffer is first created.
    if (pm->stored_buffer != nullptr) {
        auto *buffer = static_cast<vx_object *>(pm->stored_buffer);
        reinterpret_cast<const vx_buffer_stored_dispatch *>(buffer->dispatch)->update(buffer, pm, tv);
        return;
    }
    vx_object *buffer = nullptr;
    if (Renderer()->bufferStoredNew(v1db.renderer, &buffer, use, pm, tv) == VXE_OK)
        pm->stored_buffer = buffer;
    else
        VxWarning("Pixelmap \"%s\": the renderer could not store it", pm->identifier ? pm->identifier : "");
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
        // With the pointer null, the next VxBufferUpdate creates a new buffer instead of updating
        // a freed one.
        pm->stored_buffer = nullptr;
    }
}

} // extern "C"
