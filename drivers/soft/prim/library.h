// The primitive library facility object and its frame state.
#ifndef QUON_DRIVERS_SOFT_PRIM_LIBRARY_H
#define QUON_DRIVERS_SOFT_PRIM_LIBRARY_H

#include <pthread.h>

#include <atomic>

#include "prim_private.h"

namespace vx::prim {

struct ArenaChunk {
    ArenaChunk *next;
    size_t size, used;
    alignas(16) uint8_t data[];
};

struct Arena {
    ArenaChunk *first, *current;
};

constexpr int kBandBlockItems = 500;
constexpr int kBandShift = 4;   // rows per band of two threads: 16
constexpr int kCoarseShift = 3; // pixels per side of a coarse depth tile: 8, so tiles lie inside bands
static_assert(kCoarseShift <= kBandShift);

struct BandBlock {
    BandBlock *next;
    int32_t n;
    const Tri *items[kBandBlockItems];
};

// The primitives queued for one band of rows, in the order they came.
struct Band {
    BandBlock *first, *last;
};

struct Library {
    const vx_prim_library_dispatch *dispatch; // first: the facility is an object
    const char *identifier;
    vx_token type;
    vx_object *device;
    vx_tv_template *template_;
    vx_object_list *list;

    const KernelSet *kernels;
    int32_t threads;       // asked for
    int32_t frame_threads; // drawing this frame

    bool have_target;
    vx_prim_target target;
    Surface surface;
    uint32_t palette_sum;
    Run *runs; // a line's pixels, as many as the target is wide or high
    int32_t runs_max;

    // The queue of a frame drawn by two threads.
    Arena arena;
    Band *bands;
    int32_t nbands, bands_max;
    BandBlock *free_blocks;
    const Compiled *last_source;
    const Compiled *last_copy;
    bool queued;

    // The coarse depth (coarse.cpp): the farthest depth of each 8 x 8 tile,
    // or stale, coarse_w tiles a row.
    uint32_t *coarse;
    int32_t coarse_w, coarse_max;
    bool coarse_ready;

    // The second thread: woken by a work_generation it has not drawn
    // (worker_generation), it takes bands from next_band with the caller
    // and clears worker_busy when out of them.
    pthread_t worker;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool worker_running, worker_busy, quit;
    uint32_t work_generation, worker_generation;
    std::atomic<int> next_band;
};

// The coarse depth begun for the target: each tile read from its depth
// buffer when first needed. Without memory for it the frame goes without.
void CoarseBegin(Library *lib);
// Whether the depth test turns away every pixel of a set-up triangle in rows [ya, yb).
bool CoarseHidden(Library *lib, const Tri &t, int ya, int yb);
// The tiles a primitive (a triangle, or the runs of a line or point) drew in
// rows [ya, yb) made stale.
void CoarseUpdate(Library *lib, const Tri &t, const Run *runs, int nruns, int ya, int yb);

// Draws everything queued; the buffers are then complete.
void Flush(Library *lib);
void StopWorker(Library *lib);
void FillLibraryOps(vx_prim_library_dispatch *ops);

} // namespace vx::prim

#endif
