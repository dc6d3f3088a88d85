// What the datafile tool knows of each chunk's body: the pieces it is made
// of, in order, and the structure templates that read them.
#ifndef QUON_TOOLS_DATAFILE_CHUNKS_H
#define QUON_TOOLS_DATAFILE_CHUNKS_H

#include <cstddef>
#include <vector>

#include <vexa/datafile.h>

namespace dftool {

enum class PieceKind {
    kStruct,         // one record
    kCountedStructs, // a count, then that many records
    kName,           // one name
    kCountedNames,   // a count, then that many names
    kBlock,          // a block of elements
    kLengthStructs,  // records filling the chunk, without a count
    kBytes,          // the chunk's bytes as they stand, in either form
};

// How a block's element size is known.
enum class ElementSize {
    kFixed,          // the layout's own size
    kPixelmapType,   // the file size of the pixelmap being read
};

struct PieceLayout {
    PieceKind kind;
    const vx_file_struct *structure; // records
    ElementSize element;             // blocks
    vx_uint32 size;                  // blocks of kFixed
};

struct ChunkLayout {
    vx_uint32 id;
    const PieceLayout *pieces;
    size_t npieces;
};

// What earlier chunks tell later ones: the pixel types of the pixelmaps
// being read, innermost last.
struct ChunkState {
    std::vector<vx_uint8> pixelmap_types;
};

const ChunkLayout *FindChunk(vx_uint32 id);

// Called with each record read, and after each chunk.
void StructRead(ChunkState &state, const PieceLayout &layout, const void *record);
void ChunkDone(ChunkState &state, vx_uint32 id);
vx_uint32 BlockElementSize(const ChunkState &state, const PieceLayout &layout);

} // namespace dftool

#endif
