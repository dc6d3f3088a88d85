// What the data-file modules share: the open file's private state, member
// type facts and the primitive tables of each form.
#ifndef VEXA_FW_DATAFILE_PRIVATE_H
#define VEXA_FW_DATAFILE_PRIVATE_H

#include <cstddef>
#include <cstdint>

#include <vexa/datafile.h>

namespace vx::df {

inline constexpr char kModule[] = "datafile";

// Names and strings read keep this many characters.
inline constexpr size_t kNameMax = 255;

// Largest block a reader allocates: the most one resource can hold.
inline constexpr uint64_t kBlockLimit = uint64_t{64} << 20;

// The open file: the public record first, then what the text reader keeps
// between calls (one line can be handed back to be read again).
struct Datafile {
    vx_datafile df;
    bool line_pending;
    char *ident; // of the current line, inside line
    char *value;
    char line[512];
};

inline Datafile *State(vx_datafile *df)
{
    return reinterpret_cast<Datafile *>(df);
}

// The concrete type an abstract member stands for with the file's scalar
// kind; -1 (after the failure) when the kind is neither fixed nor float.
int ResolveType(const vx_datafile *df, int type);

// Bytes of a concrete fixed-size member in the binary form (0 for strings
// and structures).
unsigned BinarySize(int type);

// The parent of what readers allocate.
void *ReadParent(const vx_datafile *df);

// A string read from a file, cut to the longest name kept.
char *StringDup(const vx_datafile *df, const char *text, size_t length);

// Warns once per string that a name or string was cut.
void WarnCut(const char *what);

// Degrees to angle units as the text form defines it: truncated twice, the
// low 16 bits kept.
uint16_t AngleFromDegrees(double degrees);

// Numbers to 16-bit fractions, truncated and held to the field's range: 1.0
// would otherwise wrap to -1.0.
int16_t FractionFrom(double v);
uint16_t UFractionFrom(double v);

// Whether rows of a block are one run of bytes, and the total element count
// (0 with *ok false when it does not fit the format's 32-bit counts).
uint64_t BlockBytes(uint32_t row_elements, uint32_t rows, uint32_t size);

// Gathers a block's rows into big-endian elements; returns the bytes (from
// the scratchpad or the caller's own memory) and whether the scratchpad is
// held. Null when the scratchpad cannot be had.
const unsigned char *BlockGather(const void *base, uint32_t row_elements, int32_t stride, uint32_t rows,
                                 uint32_t size, bool *scratch_held);

// Reverses each element of a block read back into host order.
void BlockToHost(void *block, uint64_t count, uint32_t size);

// A block read into memory of its own, which grows as its bytes arrive: a
// count the file claims costs no more than the bytes the file holds.
struct GrowingBlock {
    void *parent;
    vx_uint8 res_class;
    uint64_t total; // the bytes the block claims
    unsigned char *data = nullptr;
    uint64_t room = 0;
};

// Room for at least n of the total bytes, the bytes so far kept; false when
// it cannot be had (what was there stays).
bool BlockRoom(GrowingBlock &block, uint64_t n);

// The warning of a file that ends inside a block: the block is dropped.
void WarnBlockCut();

// The name lists of each form (DfNameListRead): names read.
using NameTaker = void (*)(void *arg, vx_uint32 i, const char *name);
vx_uint32 NameListReadBinary(vx_datafile *df, vx_uint32 count, vx_uint32 length, NameTaker take, void *arg);
vx_uint32 NameListReadText(vx_datafile *df, vx_uint32 count, vx_uint32 length, NameTaker take, void *arg);

// Arrays of records in the binary form, a batch of records per call to the
// file layer; false (nothing read or written) for a record holding a string,
// which goes record by record.
bool StructReadArrayBinary(vx_datafile *df, const vx_file_struct *str, void *base, vx_uint32 n, vx_uint32 *read);
bool StructWriteArrayBinary(vx_datafile *df, const vx_file_struct *str, const void *base, vx_uint32 n);

extern const vx_file_primitives kReadBinary;
extern const vx_file_primitives kWriteBinary;
extern const vx_file_primitives kReadText;
extern const vx_file_primitives kWriteText;
extern const vx_file_primitives kNullPrimitives;

// Whether a reading file has nothing more to read.
bool AtEnd(vx_datafile *df);

// The shared slot of every primitive a table does not provide.
void InvalidCall();

template <auto Result, typename... Args>
decltype(Result) Invalid(vx_datafile *, Args...)
{
    InvalidCall();
    return Result;
}

} // namespace vx::df

#endif
