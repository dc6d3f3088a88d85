#include "chunks.h"

#include <iterator>

#include <vexa/pixelmap.h>
#include <vexa/pmfile.h>

namespace dftool {
namespace {

constexpr PieceLayout kFileInfo[] = {{PieceKind::kStruct, &DfFileInfoStruct, ElementSize::kFixed, 0}};
constexpr PieceLayout kPixelmap[] = {{PieceKind::kStruct, &VxPixelmapFileStruct, ElementSize::kFixed, 0}};
constexpr PieceLayout kOldPixelmap[] = {{PieceKind::kStruct, &VxOldPixelmapFileStruct, ElementSize::kFixed, 0}};
constexpr PieceLayout kPixels[] = {{PieceKind::kBlock, nullptr, ElementSize::kPixelmapType, 0}};

const ChunkLayout kChunks[] = {
    {DF_CHUNKID_FILE_INFO, kFileInfo, std::size(kFileInfo)},
    {DF_CHUNKID_PIXELMAP_2, kPixelmap, std::size(kPixelmap)},
    {DF_CHUNKID_PIXELMAP, kOldPixelmap, std::size(kOldPixelmap)},
    {DF_CHUNKID_PIXELS, kPixels, std::size(kPixels)},
    {DF_CHUNKID_ADD_MAP, nullptr, 0},
    {DF_CHUNKID_END, nullptr, 0},
};

} // namespace

const ChunkLayout *FindChunk(vx_uint32 id)
{
    for (const ChunkLayout &chunk : kChunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

void StructRead(ChunkState &state, const PieceLayout &layout, const void *record)
{
    if (layout.structure == &VxPixelmapFileStruct || layout.structure == &VxOldPixelmapFileStruct)
        state.pixelmap_types.push_back(static_cast<const vx_pixelmap *>(record)->type);
}

// ADD_MAP finishes a palette, END the pixelmap it belongs to.
void ChunkDone(ChunkState &state, vx_uint32 id)
{
    if ((id == DF_CHUNKID_ADD_MAP || id == DF_CHUNKID_END) && !state.pixelmap_types.empty())
        state.pixelmap_types.pop_back();
}

// Pixels of an unknown type are read as bytes; a file that says otherwise
// gets the block size failure.
vx_uint32 BlockElementSize(const ChunkState &state, const PieceLayout &layout)
{
    if (layout.element == ElementSize::kFixed)
        return layout.size;
    if (state.pixelmap_types.empty() || state.pixelmap_types.back() >= VX_PMT_MAX)
        return 1;
    return VxPixelmapTypeInfo[state.pixelmap_types.back()].file_bytes;
}

} // namespace dftool
