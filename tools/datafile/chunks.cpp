#include "chunks.h"

#include <iterator>

namespace dftool {
namespace {

constexpr PieceLayout kFileInfo[] = {{PieceKind::kStruct, &DfFileInfoStruct, ElementSize::kFixed, 0}};

const ChunkLayout kChunks[] = {
    {DF_CHUNKID_FILE_INFO, kFileInfo, std::size(kFileInfo)},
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

void StructRead(ChunkState &, const PieceLayout &, const void *)
{
}

void ChunkDone(ChunkState &, vx_uint32)
{
}

vx_uint32 BlockElementSize(const ChunkState &, const PieceLayout &layout)
{
    return layout.size;
}

} // namespace dftool
