// The fuzzer's input served as the only file there is, through a file-system
// table of its own. Each open keeps its own position, so a file may be opened
// again while it is being read (an image that imports itself).
#pragma once

#include <cstddef>

#include <vexa/vexa.h>

namespace quon::fuzz {

extern const vx_filesystem kMemoryFiles;

// The bytes every later open reads; they are not copied and must outlive the
// reads.
void MemoryFileSet(const void *data, size_t size);

// Only this base name opens, in any case; null (the default) opens any name.
void MemoryFileOnlyName(const char *name);

} // namespace quon::fuzz
