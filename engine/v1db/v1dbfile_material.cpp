// Material files: the material record and references to its maps and
// tables by name.
#include <iterator>

#include <vexa/material.h>
#include <vexa/resource.h>
#include <vexa/v1db.h>

#include "v1db/v1dbfile_private.h"

namespace vx::v1dbfile {
namespace {

// The entry's member is used as a byte offset from the start of the material. The result is a
// reference, so loading can assign through it and saving can read through it. It holds only for
// offsets that land on a vx_pixelmap pointer.
vx_pixelmap *&MapMember(vx_material *m, const vx_file_material_map &map)
{
    return *reinterpret_cast<vx_pixelmap **>(reinterpret_cast<char *>(m) + map.member);
}

// Leaves the new material on the stack, where the reference chunks that follow look for it.
int MaterialChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32)
{
    vx_material *m = VxMaterialAllocate(nullptr);
    if (m == nullptr)
        return SkipNoMemory(df, "Material", length, 0);
    // The material is passed both as the record to fill and as the parent of its strings, so the
    // strings hang under it.
    ReadStruct(df, id == DF_CHUNKID_MATERIAL_OLD ? &VxMaterialOldFileStruct : &VxMaterialFileStruct, m, m);
    Push(DFST_MATERIAL, m, 1);
    return 0;
}

int MapReferenceChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32)
{
    // The material is only looked at and stays on the stack, so several reference chunks in a row
    // can fill the same one.
    auto *m = static_cast<vx_material *>(DfTop(DFST_MATERIAL, nullptr));
    if (m == nullptr)
        return SkipRest(df, length, 0);
    char name[256];
    // The reader is given no buffer size, so the buffer must have room for the longest name it can
    // deliver.
    df->prims->name_read(df, name);
    // The chunk id alone picks the member to set and the lookup to use, so one handler serves
    // every kind of reference.
    for (const vx_file_material_map &map : MaterialMaps)
        if (map.chunk == id)
            MapMember(m, map) = map.find(name);
    return 0;
}

constexpr vx_chunks_table_entry kMaterialEntries[] = {
    {DF_CHUNKID_END, 0, EndChunk},
    {DF_CHUNKID_MATERIAL_OLD, 0, MaterialChunk},
    {DF_CHUNKID_MATERIAL, 0, MaterialChunk},
    {DF_CHUNKID_COLOUR_MAP_REF, 0, MapReferenceChunk},
    {DF_CHUNKID_INDEX_BLEND_REF, 0, MapReferenceChunk},
    {DF_CHUNKID_INDEX_SHADE_REF, 0, MapReferenceChunk},
    {DF_CHUNKID_SCREENDOOR_REF, 0, MapReferenceChunk},
    {DF_CHUNKID_INDEX_FOG_REF, 0, MapReferenceChunk},
};
constexpr vx_chunks_table kMaterialTable{std::size(kMaterialEntries), kMaterialEntries};

void FreeMaterial(void *m)
{
    VxMaterialFree(static_cast<vx_material *>(m));
}

// References are written in this order.
constexpr vx_uint32 kWrittenMaps[] = {DF_CHUNKID_COLOUR_MAP_REF, DF_CHUNKID_INDEX_SHADE_REF,
                                      DF_CHUNKID_INDEX_BLEND_REF, DF_CHUNKID_SCREENDOOR_REF,
                                      DF_CHUNKID_INDEX_FOG_REF};

bool WriteMaterial(vx_datafile *df, void *object)
{
    auto *m = static_cast<vx_material *>(object);
    const vx_file_primitives *p = df->prims;
    p->chunk_write(df, DF_CHUNKID_MATERIAL, p->struct_size(df, &VxMaterialFileStruct, m));
    p->struct_write(df, &VxMaterialFileStruct, m);
    // The outer loop fixes the order of the chunks in the file, whatever order MaterialMaps has.
    for (vx_uint32 chunk : kWrittenMaps)
        for (const vx_file_material_map &map : MaterialMaps) {
            // An entry of another chunk is treated like an empty member, so one test passes over
            // both.
            vx_pixelmap *pm = map.chunk == chunk ? MapMember(m, map) : nullptr;
            if (pm == nullptr)
                continue;
            VX_ASSERT_TEXT(kModule, "pixelmap && pixelmap->identifier", pm->identifier != nullptr);
            // A map is saved as its name alone, so one without an identifier has nothing to write
            // and is left out.
            if (pm->identifier == nullptr)
                continue;
            p->chunk_write(df, chunk, p->name_size(df, pm->identifier));
            p->name_write(df, pm->identifier);
        }
    DfEndWrite(df);
    return true;
}

// Adapts WriteMaterial to the enumerator. Its result can be dropped because it is true on every
// path.
vx_uint32 WriteOne(vx_material *m, void *df)
{
    WriteMaterial(static_cast<vx_datafile *>(df), m);
    return 0;
}

// No material is ever refused, so the flag for an incomplete save is left untouched.
vx_uint32 WriteRegistered(vx_datafile *df, bool *)
{
    VxMaterialEnum(nullptr, WriteOne, df);
    return VxMaterialCount(nullptr);
}

constexpr FileKind kMaterialKind{&kMaterialTable, DFST_MATERIAL, FreeMaterial, DF_FILE_TYPE_MATERIAL_OLD,
                                 WriteMaterial, WriteRegistered};

} // namespace
} // namespace vx::v1dbfile

using namespace vx::v1dbfile;

extern "C" {

vx_uint32 VxMaterialLoadMany(const char *name, vx_material **materials, vx_uint16 max)
{
    return LoadMany(kMaterialKind, name, reinterpret_cast<void **>(materials), max);
}

vx_material *VxMaterialLoad(const char *name)
{
    return static_cast<vx_material *>(LoadOne(kMaterialKind, name));
}

vx_error VxMaterialFileCount(const char *name, vx_uint16 *pcount)
{
    return FileCount(kMaterialKind, name, pcount);
}

vx_uint32 VxMaterialSaveMany(const char *name, vx_material **materials, vx_uint16 count)
{
    return SaveMany(kMaterialKind, name, reinterpret_cast<void *const *>(materials), count);
}

// The array passed is the address of the parameter and so not null, which keeps this call apart
// from saving all registered materials.
vx_uint32 VxMaterialSave(const char *name, vx_material *material)
{
    return VxMaterialSaveMany(name, &material, 1) != 0 ? 1 : 0;
}

} // extern "C"
