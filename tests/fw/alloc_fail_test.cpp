// A data file read with one allocation failing, for every allocation its
// open and reading make, in both forms: the read gives less or the same,
// the stack and the blocks it used are left empty, and the next read works.
#include <string>
#include <vector>

#include "datafile_fixture.h"
#include "support/alloc_sweep.h"

namespace quon::test {
namespace {

struct Read {
    std::vector<std::string> names;
    std::string block;
    int ends = 0;
};
// The chunk handlers get no caller data, so they reach the run's Read through this pointer. It is
// set before the open and cleared before the checks.
Read *g_read;

int Names(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32 count)
{
    for (vx_uint32 i = 0; i < count && i < 4; ++i) {
        char name[256];
        // A name that comes back null is left out, since a std::string cannot be made from a null
        // pointer.
        if (const char *n = df->prims->name_read(df, name))
            g_read->names.emplace_back(n);
    }
    return 0;
}

int Block(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32)
{
    vx_uint32 n = 0;
    if (auto *b = static_cast<char *>(df->prims->block_read(df, nullptr, &n, 1, VX_RES_STRING))) {
        g_read->block.assign(b, n);
        // The bytes are copied by now. A block still held here could be counted by the live()
        // check at the end of the run.
        VxResFree(b);
    }
    return 0;
}

int End(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    ++g_read->ends;
    // A 1 stops DfChunksInterpret at this chunk, where the 0 of the other handlers lets it go on.
    return 1;
}

const vx_chunks_table_entry kEntries[] = {
    {DF_CHUNKID_MATERIAL_INDEX, 1, Names},
    {DF_CHUNKID_PIXELS, 0, Block},
    {DF_CHUNKID_END, 0, End},
};
const vx_chunks_table kTable{3, kEntries};

using ReadFailure = DatafileTest;

TEST_F(ReadFailure, EveryAllocationOfOpenAndRead)
{
    const Sample s = FilledSample(fw.res);
    for (auto [name, mode] : {std::pair{"s.dat", VX_FS_MODE_BINARY}, std::pair{"s.txt", VX_FS_MODE_TEXT}}) {
        SCOPED_TRACE(name);
        WriteFile(name, mode, [&](vx_datafile *df) { WriteSampleFile(df, s); });
        const std::string path = std::string("c:\\") + name;
        // Declared after the sample file is written, so the sweep counts just what the lambda
        // allocates.
        FailingAllocator allocator;
        const SweepResult result = SweepSingleFailures(allocator, [&] {
            Read read;
            g_read = &read;
            if (vx_datafile *df = DfOpen(path.c_str(), 0, VXT_FIXED)) {
                DfChunksInterpret(df, &kTable);
                DfClose(df);
            } else {
                // The file is known to exist, so the open may fail only when an allocation did.
                EXPECT_TRUE(allocator.failed());
            }
            g_read = nullptr;
            // Only a run without a failure must give the full contents; the others may have lost
            // names or the block.
            if (!allocator.failed()) {
                EXPECT_EQ(read.names, (std::vector<std::string>{"first", "second"}));
                EXPECT_EQ(read.block, std::string("\1\2\3\4\5"));
                EXPECT_EQ(read.ends, 1);
            }
            EXPECT_EQ(DfStackDepth(), 0u);
            EXPECT_EQ(allocator.live(), 0) << "blocks left behind";
        });
        // Without this, a sweep that never called the lambda would pass.
        EXPECT_GT(result.runs, 0);
    }
}

} // namespace
} // namespace quon::test
