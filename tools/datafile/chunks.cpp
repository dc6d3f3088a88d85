/*
 * Describes chunk bodies as data, so that one generic reader and writer can handle them all.
 * FindChunk maps an id to its list of pieces, and each piece names the structure template or
 * element size needed to read it. Pixel blocks do not carry their own element size, so ChunkState
 * keeps a stack of pixel types: StructRead pushes one for each pixelmap record, BlockElementSize
 * consults the top, and ChunkDone pops it when the pixelmap is finished. The calls must therefore
 * follow the order of the chunks in the file.
 */
#include "chunks.h"

#include <iterator>

#include <vexa/pixelmap.h>
#include <vexa/pmfile.h>
#include <vexa/v1dbfile.h>

namespace dftool {
namespace {

constexpr PieceLayout kFileInfo[] = {{PieceKind::kStruct, &DfFileInfoStruct, ElementSize::kFixed, 0}};
constexpr PieceLayout kPixelmap[] = {{PieceKind::kStruct, &VxPixelmapFileStruct, ElementSize::kFixed, 0}};
constexpr PieceLayout kOldPixelmap[] = {{PieceKind::kStruct, &VxOldPixelmapFileStruct, ElementSize::kFixed, 0}};
// The size of 0 is not used: with kPixelmapType, BlockElementSize takes the size from the pixelmap
// record read before.
constexpr PieceLayout kPixels[] = {{PieceKind::kBlock, nullptr, ElementSize::kPixelmapType, 0}};

constexpr PieceLayout Struct(const vx_file_struct *str)
{
    return {PieceKind::kStruct, str, ElementSize::kFixed, 0};
}

constexpr PieceLayout Counted(const vx_file_struct *str)
{
    return {PieceKind::kCountedStructs, str, ElementSize::kFixed, 0};
}

// For records with no count in front; the reader divides the chunk's length by the size of one
// record.
constexpr PieceLayout Filling(const vx_file_struct *str)
{
    return {PieceKind::kLengthStructs, str, ElementSize::kFixed, 0};
}

constexpr PieceLayout kModel[] = {Struct(&VxModelFileStruct)};
constexpr PieceLayout kOldModel1[] = {Struct(&VxOldModel1FileStruct)};
constexpr PieceLayout kPivot[] = {Struct(&VxPivotFileStruct)};
constexpr PieceLayout kVertices[] = {Counted(&VxVertexFileStruct)};
constexpr PieceLayout kVertexUV[] = {Counted(&VxVertexUVFileStruct)};
constexpr PieceLayout kFaces[] = {Counted(&VxFaceFileStruct)};
constexpr PieceLayout kOldFaces1[] = {Counted(&VxOldFace1FileStruct)};
// Same record template as kVertices, but without the leading count, so the two layouts cannot be
// exchanged.
constexpr PieceLayout kOldVertices[] = {Filling(&VxVertexFileStruct)};
constexpr PieceLayout kOldVerticesUV[] = {Filling(&VxOldVertexUVFileStruct)};
constexpr PieceLayout kOldFaces[] = {Filling(&VxOldFaceFileStruct)};
constexpr PieceLayout kNames[] = {{PieceKind::kCountedNames, nullptr, ElementSize::kFixed, 0}};
constexpr PieceLayout kName[] = {{PieceKind::kName, nullptr, ElementSize::kFixed, 0}};
// Elements of two bytes whatever came before, so this block needs nothing from ChunkState.
constexpr PieceLayout kFaceMaterials[] = {{PieceKind::kBlock, nullptr, ElementSize::kFixed, 2}};
constexpr PieceLayout kMaterial[] = {Struct(&VxMaterialFileStruct)};
constexpr PieceLayout kMaterialOld[] = {Struct(&VxMaterialOldFileStruct)};
constexpr PieceLayout kActor[] = {Struct(&VxActorFileStruct)};
constexpr PieceLayout kLight[] = {Struct(&VxLightFileStruct)};
constexpr PieceLayout kCamera[] = {Struct(&VxCameraFileStruct)};
constexpr PieceLayout kBounds[] = {Struct(&VxBoundsFileStruct)};
constexpr PieceLayout kPlane[] = {Struct(&VxPlaneFileStruct)};
// These take their templates from the engine's TransformTypes table, indexed by the kind of
// transform, and are const where the others are constexpr. kChunks stores only their addresses, so
// it does not depend on their contents.
const PieceLayout kMatrix34[] = {Struct(TransformTypes[VX_TRANSFORM_MATRIX34].structure)};
const PieceLayout kQuat[] = {Struct(TransformTypes[VX_TRANSFORM_QUAT].structure)};
const PieceLayout kEuler[] = {Struct(TransformTypes[VX_TRANSFORM_EULER].structure)};
const PieceLayout kLookUp[] = {Struct(TransformTypes[VX_TRANSFORM_LOOK_UP].structure)};
const PieceLayout kTranslation[] = {Struct(TransformTypes[VX_TRANSFORM_TRANSLATION].structure)};

// The names of OLD_MATERIAL_INDEX are raw bytes in either form: the faces
// after it number them from 0, which no other chunk can say.
constexpr PieceLayout kBytes[] = {{PieceKind::kBytes, nullptr, ElementSize::kFixed, 0}};

// The pieces of an entry are both read and written in their listed order. An entry with nullptr
// and 0 is a known chunk without a body: it is still copied, with size 0, whereas an id missing
// from the table makes the converter leave the chunk out. Several ids may share one layout, but
// each id should stand here once, as the first match wins.
const ChunkLayout kChunks[] = {
    {DF_CHUNKID_FILE_INFO, kFileInfo, std::size(kFileInfo)},
    {DF_CHUNKID_PIXELMAP_2, kPixelmap, std::size(kPixelmap)},
    {DF_CHUNKID_PIXELMAP, kOldPixelmap, std::size(kOldPixelmap)},
    {DF_CHUNKID_PIXELS, kPixels, std::size(kPixels)},
    {DF_CHUNKID_ADD_MAP, nullptr, 0},
    {DF_CHUNKID_END, nullptr, 0},
    // Models, all generations.
    {DF_CHUNKID_MODEL, kModel, std::size(kModel)},
    {DF_CHUNKID_OLD_MODEL, kModel, std::size(kModel)},
    {DF_CHUNKID_OLD_MODEL_1, kOldModel1, std::size(kOldModel1)},
    {DF_CHUNKID_PIVOT, kPivot, std::size(kPivot)},
    {DF_CHUNKID_VERTICES, kVertices, std::size(kVertices)},
    {DF_CHUNKID_VERTEX_UV, kVertexUV, std::size(kVertexUV)},
    {DF_CHUNKID_FACES, kFaces, std::size(kFaces)},
    {DF_CHUNKID_OLD_FACES_1, kOldFaces1, std::size(kOldFaces1)},
    {DF_CHUNKID_OLD_VERTICES, kOldVertices, std::size(kOldVertices)},
    {DF_CHUNKID_OLD_VERTICES_UV, kOldVerticesUV, std::size(kOldVerticesUV)},
    {DF_CHUNKID_OLD_FACES, kOldFaces, std::size(kOldFaces)},
    {DF_CHUNKID_MATERIAL_INDEX, kNames, std::size(kNames)},
    {DF_CHUNKID_OLD_MATERIAL_INDEX, kBytes, std::size(kBytes)},
    {DF_CHUNKID_FACE_MATERIAL, kFaceMaterials, std::size(kFaceMaterials)},
    // Materials.
    {DF_CHUNKID_MATERIAL, kMaterial, std::size(kMaterial)},
    {DF_CHUNKID_MATERIAL_OLD, kMaterialOld, std::size(kMaterialOld)},
    {DF_CHUNKID_COLOUR_MAP_REF, kName, std::size(kName)},
    {DF_CHUNKID_INDEX_BLEND_REF, kName, std::size(kName)},
    {DF_CHUNKID_INDEX_SHADE_REF, kName, std::size(kName)},
    {DF_CHUNKID_SCREENDOOR_REF, kName, std::size(kName)},
    {DF_CHUNKID_INDEX_FOG_REF, kName, std::size(kName)},
    // Actors.
    {DF_CHUNKID_ACTOR, kActor, std::size(kActor)},
    {DF_CHUNKID_ACTOR_MODEL, kName, std::size(kName)},
    {DF_CHUNKID_ACTOR_MATERIAL, kName, std::size(kName)},
    {DF_CHUNKID_TRANSFORM_MATRIX34, kMatrix34, std::size(kMatrix34)},
    {DF_CHUNKID_TRANSFORM_MATRIX34_LP, kMatrix34, std::size(kMatrix34)},
    {DF_CHUNKID_TRANSFORM_QUAT, kQuat, std::size(kQuat)},
    {DF_CHUNKID_TRANSFORM_EULER, kEuler, std::size(kEuler)},
    {DF_CHUNKID_TRANSFORM_LOOK_UP, kLookUp, std::size(kLookUp)},
    {DF_CHUNKID_TRANSFORM_TRANSLATION, kTranslation, std::size(kTranslation)},
    {DF_CHUNKID_TRANSFORM_IDENTITY, nullptr, 0},
    {DF_CHUNKID_ACTOR_TRANSFORM, nullptr, 0},
    {DF_CHUNKID_LIGHT, kLight, std::size(kLight)},
    {DF_CHUNKID_CAMERA, kCamera, std::size(kCamera)},
    {DF_CHUNKID_BOUNDS, kBounds, std::size(kBounds)},
    {DF_CHUNKID_PLANE, kPlane, std::size(kPlane)},
    {DF_CHUNKID_ACTOR_LIGHT, nullptr, 0},
    {DF_CHUNKID_ACTOR_CAMERA, nullptr, 0},
    {DF_CHUNKID_ACTOR_BOUNDS, nullptr, 0},
    {DF_CHUNKID_ACTOR_CLIP_PLANE, nullptr, 0},
    {DF_CHUNKID_ACTOR_ADD_CHILD, nullptr, 0},
};

} // namespace

// The result points into the static table, so it stays valid for the whole run and is not to be
// freed. Null means the id is unknown.
const ChunkLayout *FindChunk(vx_uint32 id)
{
    for (const ChunkLayout &chunk : kChunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

void StructRead(ChunkState &state, const PieceLayout &layout, const void *record)
{
    // Templates are told apart by address. Both of these fill a vx_pixelmap in memory, which is
    // what makes the cast valid; a further pixelmap template would have to be added here, or its
    // pixels would be sized by the wrong type. A palette inside a pixelmap is pushed on top of it,
    // so the stack reads outer type, then palette type, until ADD_MAP removes the latter.
    if (layout.structure == &VxPixelmapFileStruct || layout.structure == &VxOldPixelmapFileStruct)
        state.pixelmap_types.push_back(static_cast<const vx_pixelmap *>(record)->type);
}

// ADD_MAP finishes a palette, END the pixelmap it belongs to.
void ChunkDone(ChunkState &state, vx_uint32 id)
{
    // The test for empty matters because a file can hold these ids with no pixelmap open, and
    // pop_back on an empty vector is undefined.
    if ((id == DF_CHUNKID_ADD_MAP || id == DF_CHUNKID_END) && !state.pixelmap_types.empty())
        state.pixelmap_types.pop_back();
}

// Pixels of an unknown type are read as bytes; a file that says otherwise
// gets the block size failure.
vx_uint32 BlockElementSize(const ChunkState &state, const PieceLayout &layout)
{
    if (layout.element == ElementSize::kFixed)
        return layout.size;
    // The type is a byte from the file and may be up to 255, so it is checked against VX_PMT_MAX
    // before it indexes the table below.
    if (state.pixelmap_types.empty() || state.pixelmap_types.back() >= VX_PMT_MAX)
        return 1;
    return VxPixelmapTypeInfo[state.pixelmap_types.back()].file_bytes;
}

} // namespace dftool
