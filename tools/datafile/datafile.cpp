// datafile: prints the engine's data files in the text form and converts
// them between the text and the binary form, chunk by chunk, so that they
// can be read and edited by hand.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <vexa/vexa.h>

#include "standard_options.h"

#include "chunks.h"

namespace {

const char kUsage[] =
    "usage: datafile print FILE\n"
    "       datafile text IN OUT\n"
    "       datafile binary IN OUT\n"
    "Prints a data file (models, materials, actors, pixelmaps; either form) in\n"
    "the text form, or writes it in the text or the binary form as OUT.\n";

// Failures the engine reports through PrintFailure. Run looks at the count after closing both
// files, so that one reported while closing still changes the exit status.
int g_failures;

void PrintFailure(const char *message)
{
    ++g_failures;
    std::fprintf(stderr, "datafile: %s\n", message);
}

// Unlike PrintFailure this counts nothing: a conversion with warnings alone still exits with 0.
void PrintWarning(const char *message)
{
    std::fprintf(stderr, "datafile: %s\n", message);
}

// The order is identifier, warning, failure. Both functions have the same signature, so swapping
// them would compile and quietly turn failures into warnings.
const vx_diaghandler kToolDiag{"datafile", PrintWarning, PrintFailure};

// One piece of a chunk body as read, ready to be written again.
struct Piece {
    // Points into the layout tables of chunks.cpp and is not owned. ReadPiece sets it first;
    // PieceSize and WritePiece follow it without a check.
    const dftool::PieceLayout *layout;
    vx_uint32 count = 0;              // records or names after a count
    std::vector<unsigned char> data;  // records, or block elements
    std::vector<std::string> names;
    // Bytes per element of a kBlock piece, kept because the pixelmap state may have moved on by
    // the time of writing; 0 for other kinds.
    vx_uint32 element_size = 0;
};

// Reads one piece in whichever form the input has, through the primitives of the open file. length
// is that of the whole chunk body, and only the kinds that have to work out their extent use it.
// False means the data ended early, and the piece is then not fit to be written.
bool ReadPiece(vx_datafile *in, const dftool::PieceLayout &layout, vx_uint32 length, dftool::ChunkState &state,
               Piece &piece)
{
    const vx_file_primitives *p = in->prims;
    piece.layout = &layout;
    switch (layout.kind) {
    case dftool::PieceKind::kStruct:
    case dftool::PieceKind::kCountedStructs:
    case dftool::PieceKind::kLengthStructs: {
        vx_uint32 n = 1;
        if (layout.kind == dftool::PieceKind::kCountedStructs)
            n = piece.count = p->count_read(in);
        // No record has been read yet, so the size is asked for with a null one. A length of 36
        // with records of 12 gives 3.
        if (layout.kind == dftool::PieceKind::kLengthStructs)
            n = length / p->struct_size(in, layout.structure, nullptr);
        // Counts come from the file: records are read one at a time, and
        // only as many as are there.
        const vx_file_struct *str = layout.structure;
        for (vx_uint32 i = 0; i < n; ++i) {
            // A new zeroed buffer for each record, so fields the template does not fill are 0 and
            // not left over from the record before.
            std::vector<unsigned char> record(str->mem_size);
            if (DfStructReadArray(in, str, record.data(), 1) != 1)
                return false;
            piece.data.insert(piece.data.end(), record.begin(), record.end());
            // Must happen before the next chunk is read: a PIXELS chunk takes its element size
            // from the type noted here.
            dftool::StructRead(state, layout, record.data());
        }
        // Set for all three kinds, as the size and write code loops over count; a kStruct piece
        // gets 1.
        piece.count = n;
        return true;
    }
    case dftool::PieceKind::kCountedNames: {
        // The names there are kept, and the count says as much.
        auto take = [](void *names, vx_uint32, const char *name) {
            static_cast<std::vector<std::string> *>(names)->emplace_back(name);
        };
        piece.count = DfNameListRead(in, p->count_read(in), length, take, &piece.names);
        return true;
    }
    case dftool::PieceKind::kName: {
        // The end of the file is tested beforehand because the result of name_read goes straight
        // into a string, with no check for failure.
        if (VxFileEof(in->h))
            return false;
        char name[256];
        piece.names.emplace_back(p->name_read(in, name));
        return true;
    }
    case dftool::PieceKind::kBytes: {
        // Taken as they arrive: a length the file does not hold costs no
        // more than the file.
        while (piece.data.size() < length) {
            // A length of 150000 is read as 65536, 65536 and 18928 bytes.
            const size_t at = piece.data.size();
            piece.data.resize(at + std::min<size_t>(length - at, 64 << 10));
            const size_t got = VxFileRead(piece.data.data() + at, 1, piece.data.size() - at, in->h);
            // Cut back to what arrived, so a short read leaves no padding and the next round
            // continues at the right place. Only a read of nothing counts as the end.
            piece.data.resize(at + got);
            if (got == 0)
                return false;
        }
        return true;
    }
    case dftool::PieceKind::kBlock: {
        // Relies on the pixelmap record having gone through StructRead in an earlier chunk.
        piece.element_size = dftool::BlockElementSize(state, layout);
        vx_uint32 n = 0;
        auto *b = static_cast<unsigned char *>(p->block_read(in, nullptr, &n, piece.element_size, VX_RES_STRING));
        if (b == nullptr)
            return false;
        piece.count = n;
        // The block is copied, so the piece does not depend on the engine's allocation. Widening n
        // first keeps the product from wrapping at 32 bits.
        piece.data.assign(b, b + size_t{n} * piece.element_size);
        return true;
    }
    }
    return false;
}

// The number of bytes WritePiece will produce in the output's form, which can differ from the
// length read. The chunk header carries this size ahead of the body, so a change to a case here
// needs the same change in WritePiece.
vx_uint32 PieceSize(vx_datafile *out, const Piece &piece)
{
    const vx_file_primitives *p = out->prims;
    vx_uint32 size = 0;
    switch (piece.layout->kind) {
    case dftool::PieceKind::kCountedStructs:
        size += p->count_size(out);
        [[fallthrough]];
    case dftool::PieceKind::kStruct:
    case dftool::PieceKind::kLengthStructs:
        // Each record is handed over to be measured by its own contents. With a mem_size of 40,
        // record 2 starts at byte 80.
        for (vx_uint32 i = 0; i < piece.count; ++i)
            size += p->struct_size(out, piece.layout->structure,
                                   piece.data.data() + size_t{i} * piece.layout->structure->mem_size);
        break;
    case dftool::PieceKind::kCountedNames:
        size += p->count_size(out);
        [[fallthrough]];
    case dftool::PieceKind::kName:
        for (const std::string &name : piece.names)
            size += p->name_size(out, name.c_str());
        break;
    case dftool::PieceKind::kBlock:
        // The block goes out as a single run whose stride is its full length: 150 elements of 2
        // bytes pass as 150, 300, 1, 2. WritePiece must give the same figures.
        size += p->block_size(out, piece.data.data(), piece.count, piece.count * piece.element_size, 1,
                              piece.element_size);
        break;
    case dftool::PieceKind::kBytes:
        size += static_cast<vx_uint32>(piece.data.size());
        break;
    }
    return size;
}

void WritePiece(vx_datafile *out, const Piece &piece)
{
    const vx_file_primitives *p = out->prims;
    switch (piece.layout->kind) {
    case dftool::PieceKind::kCountedStructs:
        p->count_write(out, piece.count);
        [[fallthrough]];
    case dftool::PieceKind::kStruct:
    case dftool::PieceKind::kLengthStructs:
        // The records lie end to end, mem_size apart, as ReadPiece appended them, so they can be
        // written as one array. For kLengthStructs no count precedes them, and a reader finds
        // their number from the chunk's length.
        DfStructWriteArray(out, piece.layout->structure, piece.data.data(), piece.count);
        break;
    case dftool::PieceKind::kCountedNames:
        p->count_write(out, piece.count);
        [[fallthrough]];
    case dftool::PieceKind::kName:
        for (const std::string &name : piece.names)
            p->name_write(out, name.c_str());
        break;
    case dftool::PieceKind::kBlock:
        p->block_write(out, piece.data.data(), piece.count, piece.count * piece.element_size, 1,
                       piece.element_size);
        break;
    case dftool::PieceKind::kBytes:
        VxFileWrite(piece.data.data(), 1, piece.data.size(), out->h);
        // In text the next chunk starts on a line of its own; the reader
        // passes over the blank line.
        if (out->h->mode == VX_FS_MODE_TEXT)
            VxFilePutChar('\n', out->h);
        break;
    }
}

// Returns either the engine's name or the caller's buffer, so the result is good only while the
// buffer lives. The number form takes 11 bytes with its terminator.
const char *ChunkLabel(vx_uint32 id, char *buffer, size_t size)
{
    if (const char *name = DfChunkName(id))
        return name;
    std::snprintf(buffer, size, "0x%08x", id);
    return buffer;
}

// Copies every chunk of in to out; false when something could not be copied.
bool Convert(vx_datafile *in, vx_datafile *out)
{
    bool whole = true;
    // Outlives the single chunk, since a pixelmap's record and its pixels come in different
    // chunks.
    dftool::ChunkState state;
    vx_uint32 length;
    // -1 is the end of the file, or the id 0xFFFFFFFF.
    for (int id; (id = in->prims->chunk_read(in, &length)) != -1 || !VxFileEof(in->h);) {
        char label[16];
        const dftool::ChunkLayout *layout = dftool::FindChunk(static_cast<vx_uint32>(id));
        if (layout == nullptr) {
            std::fprintf(stderr, "datafile: chunk %s is not known: left out\n",
                         ChunkLabel(static_cast<vx_uint32>(id), label, sizeof label));
            // Moves past the body so that the next chunk_read finds a header. An unknown chunk
            // costs only itself, though the exit status will show it.
            in->prims->skip(in, length);
            whole = false;
            continue;
        }
        // What the pieces allocate lives until the chunk is written.
        void *parent = VxResAllocate(fw.res, 1, VX_RES_STRING);
        // The engine's read functions allocate below in->res, so a single VxResFree of the parent
        // releases everything this chunk needed.
        in->res = parent;
        std::vector<Piece> pieces(layout->npieces);
        bool complete = true;
        for (size_t i = 0; i < layout->npieces && complete; ++i)
            complete = ReadPiece(in, layout->pieces[i], length, state, pieces[i]);
        in->res = nullptr;
        // After a short read the position in the input no longer marks the start of a chunk, so
        // copying stops here instead of skipping on.
        if (!complete) {
            std::fprintf(stderr, "datafile: chunk %s ends early: left out, and what follows\n",
                         ChunkLabel(static_cast<vx_uint32>(id), label, sizeof label));
            VxResFree(parent);
            return false;
        }
        // All pieces are measured before any is written, because the header with the total goes
        // first. A chunk without pieces gets size 0.
        vx_uint32 size = 0;
        for (const Piece &piece : pieces)
            size += PieceSize(out, piece);
        out->prims->chunk_write(out, static_cast<vx_uint32>(id), size);
        for (const Piece &piece : pieces)
            WritePiece(out, piece);
        // Closes the pixelmap or palette only once its chunk is complete, so the next PIXELS chunk
        // sees the enclosing type.
        dftool::ChunkDone(state, static_cast<vx_uint32>(id));
        VxResFree(parent);
    }
    return whole;
}

int Run(const char *in_name, const char *out_name, int mode)
{
    vx_datafile *in = DfOpen(in_name, 0, VXT_FLOAT);
    if (in == nullptr) {
        std::fprintf(stderr, "datafile: %s: cannot be opened, or is not a data file\n", in_name);
        return 1;
    }
    // Has to precede the opening of the output, which takes its form from this setting. The input
    // is already open and is read in its own form.
    VxWriteModeSet(mode);
    vx_datafile *out = DfOpen(out_name, 1, VXT_FLOAT);
    if (out == nullptr) {
        std::fprintf(stderr, "datafile: %s: cannot be written\n", out_name);
        DfClose(in);
        return 1;
    }
    bool whole = Convert(in, out);
    // The output is closed even when Convert gave up, so the chunks copied until then are kept.
    // Closing also completes the file before main prints it.
    const bool written = DfCloseWrite(out, 1);
    DfClose(in);
    if (!written)
        std::fprintf(stderr, "datafile: %s: cannot be written\n", out_name);
    return whole && written && g_failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = quon::tools::StandardOptions(argc, argv, "datafile", kUsage))
        return *status;
    // Without arguments the command is empty, matches neither form and ends in the usage text with
    // status 2.
    std::string command = argc > 1 ? argv[1] : "";
    int mode;
    const char *out_name;
    if (command == "print" && argc == 3) {
        mode = VX_FS_MODE_TEXT;
        out_name = nullptr; // a temporary file, below
    } else if ((command == "text" || command == "binary") && argc == 4) {
        mode = command == "text" ? VX_FS_MODE_TEXT : VX_FS_MODE_BINARY;
        out_name = argv[3];
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Installed before VxBegin so that trouble during start-up is also printed under the tool's
    // name and counted.
    VxDiagHandlerSet(&kToolDiag);
    if (VxBegin() != VXE_OK) {
        std::fprintf(stderr, "datafile: the engine did not start\n");
        return 1;
    }
    // Printing goes through a file of its own: the engine writes files by
    // name, and a fresh open of standard output would not append to it.
    char temp[] = "/tmp/datafile-XXXXXX";
    if (command == "print") {
        // mkstemp writes the chosen name over the X's, which is why temp is an array and not a
        // pointer to a literal. Only the name is needed, so the descriptor is closed and the
        // engine opens the file itself.
        int fd = mkstemp(temp);
        if (fd < 0) {
            std::perror("datafile: temporary file");
            return 1;
        }
        close(fd);
        out_name = temp;
    }
    int status = Run(argv[2], out_name, mode);
    VxEnd();
    // Done whatever the status, so a damaged file still prints the chunks before the damage.
    if (command == "print") {
        if (FILE *f = std::fopen(temp, "rb")) {
            char buffer[65536];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                std::fwrite(buffer, 1, n, stdout);
            std::fclose(f);
        }
        std::remove(temp);
    }
    return status;
}
