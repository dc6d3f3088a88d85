// The primitive library facility: its operations, the frame and its queue,
// the second drawing thread, and the bucket-sorted form.
//
// One thread draws each primitive as it comes. Two threads queue the set-up
// primitives in bands of rows until the frame is flushed; then both take
// bands until none is left, each drawing its band's primitives in the order
// they came. A pixel is computed from its own position alone, so the
// picture is the same either way.
#include "library.h"

#include <algorithm>
#include <cstring>

namespace vx::prim {
namespace {

// The least size of an arena chunk, 1 MiB; a larger request gets a chunk made to its own size.
constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr int kRunsPerPiece = 1024; // a long line is queued in pieces of this many runs

Library *Self(vx_prim_library *self)
{
    return reinterpret_cast<Library *>(self);
}

// Arena: chunks kept from frame to frame, handed out from the front.
// Blocks are aligned for the widest record (a triangle's plane vectors).
void *ArenaAllocate(Library *lib, size_t size)
{
    constexpr size_t kAlign = alignof(Tri);
    // Sizes are rounded up to whole alignment steps: with an alignment of 32, a request for 40
    // bytes takes 64.
    size = (size + kAlign - 1) & ~(kAlign - 1);
    Arena &a = lib->arena;
    for (;;) {
        if (a.current) {
            const uintptr_t base = reinterpret_cast<uintptr_t>(a.current->data);
            // The address is aligned, not the offset, because data itself need not start on a
            // boundary. With an alignment of 32 and data at an address ending 16 past one, the
            // first block starts at offset 16.
            const size_t start = ((base + a.current->used + kAlign - 1) & ~(kAlign - 1)) - base;
            if (start + size <= a.current->size) {
                a.current->used = start + size;
                return a.current->data + start;
            }
        }
        // What is left of the current chunk stays unused until the reset. A kept chunk too small
        // for this request is passed over on the next turn of the loop.
        ArenaChunk *next = a.current ? a.current->next : a.first;
        if (next == nullptr) {
            // The extra alignment step covers the worst starting offset, so a new chunk is sure to
            // satisfy the request and the loop ends.
            const size_t bytes = std::max(kChunkBytes, size + kAlign);
            next = static_cast<ArenaChunk *>(Allocate(lib, sizeof(ArenaChunk) + bytes));
            if (next == nullptr)
                return nullptr;
            next->size = bytes;
            if (a.current)
                a.current->next = next;
            else
                a.first = next;
        }
        // Cleared on entry to each chunk, which is why ArenaReset need not walk the list.
        next->used = 0;
        a.current = next;
    }
}

// Keeps the chunks but gives up everything in them: queued triangles, runs and copied states are
// all invalid afterwards. Call it once both threads have finished with the queue.
void ArenaReset(Library *lib)
{
    lib->arena.current = nullptr;
    if (lib->arena.first)
        lib->arena.first->used = 0;
}

// Adds to the end of the band, so its primitives are drawn in the order they came. Blocks from
// earlier flushes are used before new ones are allocated. On false the band is as it was.
bool BandAppend(Library *lib, Band &band, const Tri *t)
{
    if (band.last == nullptr || band.last->n == kBandBlockItems) {
        BandBlock *b = lib->free_blocks;
        if (b)
            lib->free_blocks = b->next;
        else if ((b = static_cast<BandBlock *>(Allocate(lib, sizeof(BandBlock)))) == nullptr)
            return false;
        b->next = nullptr;
        b->n = 0;
        if (band.last)
            band.last->next = b;
        else
            band.first = b;
        band.last = b;
    }
    band.last->items[band.last->n++] = t;
    return true;
}

// A state the queue can point at until the frame is drawn: the last one
// copied, unless the call's differs.
const Compiled *StableState(Library *lib, const Compiled *c)
{
    // The address alone is not enough: a caller may compile another state into the same storage,
    // and the scratch state in Draw can land at the same stack address with new contents.
    if (lib->last_copy && lib->last_source == c && std::memcmp(lib->last_copy, c, sizeof *c) == 0)
        return lib->last_copy;
    auto *copy = static_cast<Compiled *>(ArenaAllocate(lib, sizeof *c));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, c, sizeof *c);
    lib->last_source = c;
    lib->last_copy = copy;
    return copy;
}

// The kernel for a triangle into this surface.
TriFn TriangleKernel(const Tri &t, const Surface &s)
{
    // tri_depth may be a fast kernel, chosen for states that test and write depth, so it is used
    // only where there is a depth buffer.
    return s.depth ? t.cs->tri_depth : t.cs->tri;
}

// Draws rows [ya, yb) of a set-up primitive, passing over a triangle the
// coarse depth shows hidden there and keeping the coarse depth up to date.
void DrawRows(Library *lib, const Tri &t, const Run *runs, int nruns, int ya, int yb)
{
    const Surface &s = lib->surface;
    const uint32_t fl = t.cs->flags;
    if (runs == nullptr) {
        // An untested triangle shows even behind nearer ones, so it must not be skipped. Returning
        // before the update below is right, since nothing was written.
        if (lib->coarse_ready && (fl & VX_PRIMF_DEPTH_TEST) && CoarseHidden(lib, t, ya, yb))
            return;
        TriangleKernel(t, s)(t, s, ya, yb);
    } else if (ya <= s.y0 && yb >= s.y1) {
        // The rows take in the whole clip, so the runs go to the kernel in one call.
        t.cs->run(t, s, runs, nruns);
    } else {
        // Runs are picked singly by row because they need not be in row order; each falls to the
        // one band that holds its row.
        for (int r = 0; r < nruns; r++)
            if (runs[r].y >= ya && runs[r].y < yb)
                t.cs->run(t, s, runs + r, 1);
    }
    // coarse_ready is false when there is no depth buffer, so neither the test nor this update
    // touches tiles that were not set up.
    if (lib->coarse_ready && (fl & VX_PRIMF_DEPTH_WRITE))
        CoarseUpdate(lib, t, runs, nruns, ya, yb);
}

// Draws a set-up primitive now, or queues it into the bands it touches.
void Submit(Library *lib, const Tri &t, const Run *runs, int nruns)
{
    const Surface &s = lib->surface;
    // With one thread nothing is queued: the primitive is drawn over the full clip before the call
    // returns.
    if (lib->frame_threads < 2) {
        DrawRows(lib, t, runs, nruns, s.y0, s.y1);
        return;
    }
    int y0, y1;
    if (runs) {
        // Needs at least one run, which both callers in DrawOne ensure. The rows are not held to
        // the clip here, yet they choose the bands, so they must come already clipped from setup.
        y0 = y1 = runs[0].y;
        for (int i = 0; i < nruns; i++) {
            y0 = std::min(y0, runs[i].y);
            y1 = std::max(y1, runs[i].y);
        }
        // The last row becomes an exclusive end, like row1 of a triangle.
        y1++;
    } else {
        y0 = std::max(t.row0, s.y0);
        y1 = std::min(t.row1, s.y1);
    }
    if (y0 >= y1)
        return;
    // The state and runs are copied because the caller's may change before the flush: the state
    // can be a scratch one, and the next line overwrites lib->runs.
    const Compiled *cs = StableState(lib, t.cs);
    auto *q = static_cast<Tri *>(ArenaAllocate(lib, sizeof(Tri)));
    Run *qr = runs ? static_cast<Run *>(ArenaAllocate(lib, sizeof(Run) * nruns)) : nullptr;
    if (cs == nullptr || q == nullptr || (runs && qr == nullptr)) {
        // Out of memory for the queue: what is queued is drawn, then this one alone.
        Flush(lib);
        // One thread for the moment makes the inner call draw at once instead of queueing again.
        // Order holds, as Flush has drawn everything earlier. t still points to the caller's
        // state, so the arena reset in Flush does not affect it.
        const int saved = lib->frame_threads;
        lib->frame_threads = 1;
        Submit(lib, t, runs, nruns);
        lib->frame_threads = saved;
        return;
    }
    *q = t;
    q->cs = cs;
    if (runs) {
        std::memcpy(qr, runs, sizeof(Run) * nruns);
        q->runs = qr;
        q->nruns = nruns;
    }
    // One shared record is listed in each band the rows touch. With a band shift of 5, rows 30 to
    // 69 put it in bands 0, 1 and 2, and each band draws its own rows of it.
    for (int b = y0 >> kBandShift; b <= (y1 - 1) >> kBandShift; b++) {
        if (!BandAppend(lib, lib->bands[b], q)) {
            // The bands before this one have it queued: draw those, then the rest now.
            lib->queued = true;
            Flush(lib);
            // Starts at the first row of the band that failed, so rows drawn by the flush are not
            // drawn twice, which would show in blended primitives.
            DrawRows(lib, t, runs, nruns, std::max(y0, b << kBandShift), y1);
            return;
        }
    }
    lib->queued = true;
}

void DrawBand(Library *lib, int b)
{
    const Surface &s = lib->surface;
    // The bands count from row 0 of the buffer, so the first and last may reach past the clip and
    // are cut to it. Bands share no rows, which lets two threads draw without locking pixels.
    const int ya = std::max(b << kBandShift, s.y0), yb = std::min((b + 1) << kBandShift, s.y1);
    for (const BandBlock *blk = lib->bands[b].first; blk; blk = blk->next) {
        for (int i = 0; i < blk->n; i++) {
            const Tri &t = *blk->items[i];
            DrawRows(lib, t, t.runs, t.nruns, ya, yb);
        }
    }
}

// Both threads run this. The atomic counter hands each band to one of them; it runs past nbands as
// they finish, and Flush sets it back to zero.
void DrawBands(Library *lib)
{
    for (int b; (b = lib->next_band.fetch_add(1)) < lib->nbands;)
        DrawBand(lib, b);
}

void *WorkerMain(void *arg)
{
    Library *lib = static_cast<Library *>(arg);
    pthread_mutex_lock(&lib->mutex);
    for (;;) {
        // Comparing generations rather than waiting for a bare signal means work posted before the
        // worker reaches the wait is still seen, and a spurious wake goes back to sleep.
        while (lib->worker_generation == lib->work_generation && !lib->quit)
            pthread_cond_wait(&lib->cond, &lib->mutex);
        // Quitting comes before new work; StopWorker flushes first, so none is waiting by then.
        if (lib->quit)
            break;
        lib->worker_generation = lib->work_generation;
        // Drawing is done unlocked so that both threads can draw at once.
        pthread_mutex_unlock(&lib->mutex);
        DrawBands(lib);
        pthread_mutex_lock(&lib->mutex);
        // Cleared under the mutex, so that when Flush sees it the worker's pixels are visible to
        // the calling thread too.
        lib->worker_busy = false;
        pthread_cond_broadcast(&lib->cond);
    }
    pthread_mutex_unlock(&lib->mutex);
    return nullptr;
}

// The worker is started by the first frame that wants two threads and then kept. On false
// FrameBegin goes on with one thread.
bool StartWorker(Library *lib)
{
    if (lib->worker_running)
        return true;
    lib->quit = false;
    lib->worker_busy = false;
    lib->worker_generation = lib->work_generation; // whatever came before is done
    if (pthread_create(&lib->worker, nullptr, WorkerMain, lib) != 0)
        return false;
    lib->worker_running = true;
    return true;
}

// The target's surface; false when its buffers cannot be drawn into.
bool ResolveTarget(const vx_prim_target *target, Surface *s)
{
    const vx_pixelmap *cb = target->colour;
    if (cb == nullptr || cb->pixels == nullptr || (cb->flags & VX_PMF_NOT_ADDRESSABLE))
        return false;
    const int out = OutOf(cb->type);
    if (out < 0)
        return false;
    *s = {};
    s->out = out;
    s->width = cb->width;
    s->height = cb->height;
    s->colour = const_cast<uint8_t *>(PixelAddress(cb, 0, 0));
    s->colour_stride = cb->row_bytes;
    const vx_pixelmap *db = target->depth;
    int w = cb->width, h = cb->height;
    if (db) {
        // The depth buffer must have 16-bit pixels, as the coarse depth reads them two bytes at a
        // time.
        if (db->pixels == nullptr || (db->flags & VX_PMF_NOT_ADDRESSABLE) || BytesPerPixel(db->type) != 2)
            return false;
        s->depth = const_cast<uint8_t *>(PixelAddress(db, 0, 0));
        s->depth_stride = db->row_bytes;
        // The buffers may differ in size; drawing is held to the part they share.
        w = std::min<int>(w, db->width);
        h = std::min<int>(h, db->height);
    }
    // Four zeros stand for no clip at all, not an empty one.
    const bool whole = !target->clip_x0 && !target->clip_y0 && !target->clip_x1 && !target->clip_y1;
    s->x0 = whole ? 0 : std::clamp(target->clip_x0, 0, w);
    s->y0 = whole ? 0 : std::clamp(target->clip_y0, 0, h);
    // Clamped from x0 upwards, so a reversed clip turns out empty: 50 to 20 on a width of 320
    // becomes 50 to 50.
    s->x1 = whole ? w : std::clamp(target->clip_x1, s->x0, w);
    s->y1 = whole ? h : std::clamp(target->clip_y1, s->y0, h);
    s->palette = target->palette ? target->palette : cb->palette;
    return true;
}

// The compiled state to draw with: the caller's when it was made for this
// target, else one compiled again into *scratch.
const Compiled *Usable(Library *lib, const vx_prim_compiled *pc, Compiled *scratch)
{
    const auto *c = reinterpret_cast<const Compiled *>(pc);
    if (c == nullptr || c->magic != kCompiledMagic)
        return nullptr;
    // A state goes stale when the target format, the kernel set or its texture changes, and on an
    // indexed target when the palette does. The texture's generation is read through the state, so
    // a state must not be drawn with after its texture is freed.
    const bool current = c->out == lib->surface.out && c->kernels == lib->kernels &&
                         (c->texture == nullptr || c->texture->generation == c->tex_generation) &&
                         (c->out != kOutI8 || c->palette_sum == lib->palette_sum);
    if (current)
        return c;
    const vx_prim_state state = c->state;
    // The result is not needed: out of memory still leaves a state that can be drawn. The caller's
    // copy is const and stays stale, so drawing with it compiles again on each call until the
    // caller does so itself.
    Compile(scratch, &state, &lib->target, lib->kernels);
    return scratch->magic == kCompiledMagic ? scratch : nullptr;
}

// Without indices the vertices are taken in sequence.
const vx_prim_vertex *Vertex(const vx_prim_vertex *vertices, const vx_uint32 *indices, vx_int32 i)
{
    return vertices + (indices ? indices[i] : static_cast<vx_uint32>(i));
}

void DrawOne(Library *lib, const Compiled &c, vx_token type, const vx_prim_vertex *const *v,
             const vx_prim_colour *face)
{
    // Zeroed so that a queued triangle has null runs, the sign by which DrawRows tells it from a
    // line or point.
    Tri t{};
    if (type == VXT_TRIANGLE) {
        if (SetupTriangle(&t, c, v[0], v[1], v[2], face))
            Submit(lib, t, nullptr, 0);
    } else if (type == VXT_LINE) {
        const int n = SetupLine(&t, c, lib->surface, v[0], v[1], face, lib->runs, lib->runs_max);
        // A line of 2500 runs goes out in pieces of 1024, 1024 and 452. One setup serves them all.
        for (int i = 0; i < n; i += kRunsPerPiece)
            Submit(lib, t, lib->runs + i, std::min(kRunsPerPiece, n - i));
    } else {
        if (SetupPoint(&t, c, lib->surface, v[0], face, lib->runs))
            Submit(lib, t, lib->runs, 1);
    }
}

// Zero marks a type that is not drawn; the bucket operations use it to turn such primitives away.
int VerticesOf(vx_token type)
{
    return type == VXT_TRIANGLE ? 3 : type == VXT_LINE ? 2 : type == VXT_POINT ? 1 : 0;
}

// Works only between FrameBegin and FrameEnd. Primitive i takes vertices i * nv onwards, through
// the indices if given, and face colour i. A count of zero succeeds without drawing.
vx_error Draw(vx_prim_library *self, const vx_prim_compiled *state, vx_token type, const vx_prim_vertex *vertices,
              const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *faces)
{
    Library *lib = Self(self);
    if (!lib->have_target || vertices == nullptr || count < 0)
        return VXE_FAIL;
    Compiled scratch;
    const Compiled *c = Usable(lib, state, &scratch);
    if (c == nullptr)
        return VXE_FAIL;
    const int nv = VerticesOf(type);
    for (vx_int32 i = 0; i < count; i++) {
        const vx_prim_vertex *v[3];
        for (int k = 0; k < nv; k++)
            v[k] = Vertex(vertices, indices, i * nv + k);
        DrawOne(lib, *c, type, v, faces ? faces + i : nullptr);
    }
    return VXE_OK;
}

// Operations.

vx_uint32 ApiVersion(vx_prim_library *)
{
    return VX_PRIM_API_VERSION;
}

// Takes effect at the next FrameBegin, which settles frame_threads; a frame under way keeps its
// own count. Zero reads the environment, where anything but exactly 2 means one thread.
vx_error ThreadsSet(vx_prim_library *self, vx_int32 threads)
{
    if (threads < 0 || threads > 2)
        return VXE_FAIL;
    Library *lib = Self(self);
    if (threads == 0) {
        const char *env = engine.VxGetEnv("VEXA_PRIM_THREADS");
        threads = env && env[0] == '2' && env[1] == '\0' ? 2 : 1;
    }
    lib->threads = threads;
    return VXE_OK;
}

vx_error OpTextureNew(vx_prim_library *self, vx_prim_texture **ptexture, vx_pixelmap *map)
{
    if (ptexture == nullptr)
        return VXE_FAIL;
    return TextureNew(reinterpret_cast<Texture **>(ptexture), map, Self(self));
}

vx_error OpTextureUpdate(vx_prim_library *self, vx_prim_texture *texture, vx_pixelmap *map)
{
    Flush(Self(self)); // queued primitives may read the old texels
    return TextureUpdate(reinterpret_cast<Texture *>(texture), map);
}

void OpTextureFree(vx_prim_library *self, vx_prim_texture *texture)
{
    // Queued primitives may still read these texels, so they are drawn before the texels go.
    Flush(Self(self));
    TextureFree(reinterpret_cast<Texture *>(texture));
}

vx_error StateCompile(vx_prim_library *self, vx_prim_compiled *compiled, const vx_prim_state *state,
                      const vx_prim_target *target)
{
    if (compiled == nullptr)
        return VXE_FAIL;
    // No flush is needed: primitives queued with the old contents hold their own copy of the
    // state.
    return Compile(reinterpret_cast<Compiled *>(compiled), state, target, Self(self)->kernels);
}

// Any failure leaves the library without a target, so drawing fails until a later frame begins
// well. Lack of memory for the bands or for the worker is not a failure: the frame is drawn on one
// thread.
vx_error FrameBegin(vx_prim_library *self, const vx_prim_target *target)
{
    Library *lib = Self(self);
    // Must precede ResolveTarget, because the queue is drawn into lib->surface, which that call
    // overwrites.
    Flush(lib);
    lib->have_target = false;
    if (target == nullptr || !ResolveTarget(target, &lib->surface))
        return VXE_FAIL;
    // A shallow copy, used again when Usable compiles a state, so the maps it points to must last
    // until the frame ends.
    lib->target = *target;
    uint32_t palette[256];
    TargetPalette(target, palette);
    lib->palette_sum = 0;
    for (uint32_t p : palette)
        lib->palette_sum = lib->palette_sum * 31 + p;

    // Runs for the longer side and one more: 641 for a target of 640 by 480. Points use the same
    // buffer.
    const int runs_needed = std::max(lib->surface.width, lib->surface.height) + 1;
    if (lib->runs_max < runs_needed) {
        // The new buffer is obtained before the old is freed, so failure leaves the old one in
        // place with its true size.
        Run *runs = static_cast<Run *>(Allocate(lib, sizeof(Run) * runs_needed));
        if (runs == nullptr)
            return VXE_NO_MEMORY;
        Free(lib->runs);
        lib->runs = runs;
        lib->runs_max = runs_needed;
    }
    CoarseBegin(lib);
    lib->frame_threads = 1;
    if (lib->threads == 2 && StartWorker(lib)) {
        // Rounded up and counted from row 0, so that a row shifted down is its band index: with a
        // shift of 5, an end row of 200 needs 7 bands.
        const int nbands = (lib->surface.y1 + (1 << kBandShift) - 1) >> kBandShift;
        if (lib->bands_max < nbands) {
            Band *bands = static_cast<Band *>(Allocate(lib, sizeof(Band) * nbands));
            if (bands) {
                Free(lib->bands);
                lib->bands = bands;
                lib->bands_max = nbands;
            }
        }
        if (lib->bands_max >= nbands) {
            lib->nbands = nbands;
            // A new array holds nothing valid. Clearing old heads loses no blocks, since the flush
            // above returned them to the free list.
            for (int b = 0; b < nbands; b++)
                lib->bands[b] = {};
            lib->frame_threads = 2;
        }
    }
    lib->have_target = true;
    return VXE_OK;
}

vx_error FrameEnd(vx_prim_library *self)
{
    Library *lib = Self(self);
    Flush(lib);
    lib->have_target = false;
    return VXE_OK;
}

vx_error OpFlush(vx_prim_library *self)
{
    Flush(Self(self));
    return VXE_OK;
}

vx_error TrianglesDraw(vx_prim_library *self, const vx_prim_compiled *state, const vx_prim_vertex *vertices,
                       const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *faces)
{
    return Draw(self, state, VXT_TRIANGLE, vertices, indices, count, faces);
}

vx_error LinesDraw(vx_prim_library *self, const vx_prim_compiled *state, const vx_prim_vertex *vertices,
                   const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *faces)
{
    return Draw(self, state, VXT_LINE, vertices, indices, count, faces);
}

vx_error PointsDraw(vx_prim_library *self, const vx_prim_compiled *state, const vx_prim_vertex *vertices,
                    const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *faces)
{
    return Draw(self, state, VXT_POINT, vertices, indices, count, faces);
}

// The bucket of a primitive, by the order table's rules.
int BucketOf(const vx_prim_buckets *b, const float *d, int nv)
{
    // Type 1 sorts by the mean depth, 2 by the least, 3 by the greatest; any other type, like a
    // point, goes by its first vertex.
    float z = d[0];
    if (nv == 2) {
        z = b->type == 1 ? (d[1] + d[0]) * 0.5f : b->type == 2 ? std::min(d[0], d[1])
                        : b->type == 3 ? std::max(d[0], d[1]) : d[0];
    } else if (nv == 3) {
        z = b->type == 1   ? (d[1] + d[2] + d[0]) * 0.33333334f
            : b->type == 2 ? std::min({d[0], d[1], d[2]})
            : b->type == 3 ? std::max({d[0], d[1], d[2]})
                           : d[0];
    }
    // A range of 0 to 1024 over 256 buckets has a scale of 0.25, so a depth of 100 goes to bucket
    // 25. A range too small to divide by gets a fixed scale instead.
    const float range = b->max_z - b->min_z;
    const float scale = range > 0.001f ? static_cast<float>(b->size) / range : 1000.0f;
    float offset = z - b->min_z;
    // Depths before the range go to bucket 0, and so does NaN, for which the comparison is false.
    if (!(offset > 0.0f))
        offset = 0.0f;
    const float index = scale * offset;
    // Compared as floats first, so a huge or infinite depth lands in the last bucket without being
    // converted to int.
    return index >= static_cast<float>(b->size) ? b->size - 1 : static_cast<int>(index);
}

// Copies each primitive into the caller's heap and links it to a bucket, or hands it to the
// callback. No frame need be open. On overflow the primitives already placed stay in.
vx_error BucketsInsert(vx_prim_library *, vx_prim_heap *heap, const vx_prim_buckets *buckets,
                       const vx_prim_insert *insert, const vx_prim_compiled *state, vx_token type,
                       const vx_prim_vertex *vertices, const vx_uint32 *indices, vx_int32 count,
                       const vx_prim_colour *faces)
{
    const int nv = VerticesOf(type);
    const bool callback = insert && insert->function;
    if (heap == nullptr || state == nullptr || vertices == nullptr || nv == 0 || count < 0 ||
        (!callback && (buckets == nullptr || buckets->table == nullptr || buckets->size == 0)))
        return VXE_FAIL;
    // A record is cut off after the vertices its type uses, so v past nv must not be touched.
    // Rounding to 8 keeps the next record aligned.
    const size_t size = (offsetof(vx_prim_bucket_primitive, v) + sizeof(vx_prim_vertex) * nv + 7) & ~size_t{7};
    auto *start = static_cast<uint8_t *>(heap->start);
    for (vx_int32 i = 0; i < count; i++) {
        auto cur = reinterpret_cast<uintptr_t>(heap->current);
        cur = (cur + 7) & ~uintptr_t{7};
        const uintptr_t lo = reinterpret_cast<uintptr_t>(start), hi = lo + heap->size;
        // The space left is compared, not the end address, so the sum cannot wrap.
        if (cur < lo || cur > hi || hi - cur < size)
            return VXE_OVERFLOW;
        auto *p = reinterpret_cast<vx_prim_bucket_primitive *>(cur);
        heap->current = reinterpret_cast<void *>(cur + size);
        p->next = nullptr;
        // Just the pointer is kept: the compiled state must last until the buckets are drawn.
        p->state = state;
        p->type = type;
        for (int k = 0; k < nv; k++) {
            p->v[k] = *Vertex(vertices, indices, i * nv + k);
            // Depth is the reciprocal of q: 0.25 gives 4. A q of zero, below zero or NaN gives
            // depth 0 rather than a division.
            p->depth[k] = p->v[k].q > 0.0f ? 1.0f / p->v[k].q : 0.0f;
        }
        if (faces)
            p->face = faces[i];
        else
            p->face = {p->v[0].r, p->v[0].g, p->v[0].b, p->v[0].a};
        if (callback) {
            // The callback receives the record with next still null, and linking it is left to it.
            insert->function(p, insert->arg1, insert->arg2, insert->arg3);
        } else {
            const int b = BucketOf(buckets, p->depth, nv);
            // Put at the head, so within one bucket the last inserted is drawn first.
            p->next = buckets->table[b];
            buckets->table[b] = p;
        }
    }
    return VXE_OK;
}

// Goes from the last bucket to the first, so by the order of BucketOf the farthest are drawn
// first. Neighbours sharing a state pointer share one check of it; primitives whose state is
// unusable are skipped without an error.
vx_error BucketsDraw(vx_prim_library *self, void *const *buckets, vx_int32 count)
{
    Library *lib = Self(self);
    if (!lib->have_target || (buckets == nullptr && count > 0))
        return VXE_FAIL;
    Compiled scratch;
    const vx_prim_compiled *last = nullptr;
    const Compiled *c = nullptr;
    for (vx_int32 b = count - 1; b >= 0; b--) {
        for (auto *p = static_cast<const vx_prim_bucket_primitive *>(buckets[b]); p;
             p = static_cast<const vx_prim_bucket_primitive *>(p->next)) {
            if (p->state != last) {
                last = p->state;
                c = Usable(lib, p->state, &scratch);
            }
            const int nv = VerticesOf(p->type);
            if (c == nullptr || nv == 0)
                continue;
            // Unused places repeat vertex 0, as a shorter record ends before them.
            const vx_prim_vertex *v[3] = {&p->v[0], &p->v[nv > 1], &p->v[nv > 2 ? 2 : 0]};
            DrawOne(lib, *c, p->type, v, &p->face);
        }
    }
    return VXE_OK;
}

} // namespace

// Draws all that is queued and returns when both threads are done. The arena, the free blocks and
// the bands have no lock of their own, so it belongs to the thread that submits.
void Flush(Library *lib)
{
    if (!lib->queued)
        return;
    lib->queued = false;
    // Set before the generation moves on; the mutex then makes the new value visible to the worker
    // before it takes a band.
    lib->next_band.store(0);
    pthread_mutex_lock(&lib->mutex);
    lib->worker_busy = true;
    lib->work_generation++;
    pthread_cond_broadcast(&lib->cond);
    pthread_mutex_unlock(&lib->mutex);
    DrawBands(lib);
    pthread_mutex_lock(&lib->mutex);
    // Waits even if the worker got no band, since it may still be reading the counter or drawing
    // its last one.
    while (lib->worker_busy)
        pthread_cond_wait(&lib->cond, &lib->mutex);
    pthread_mutex_unlock(&lib->mutex);

    for (int b = 0; b < lib->nbands; b++) {
        Band &band = lib->bands[b];
        if (band.last) {
            // The band's whole chain joins the free list in one step, its tail linked to the old
            // head.
            band.last->next = lib->free_blocks;
            lib->free_blocks = band.first;
        }
        band = {};
    }
    ArenaReset(lib);
    // The copy lay in the arena just reset; left in place, the next primitive could be given a
    // state about to be overwritten.
    lib->last_source = nullptr;
    lib->last_copy = nullptr;
}

// Does nothing if no worker was started. Otherwise the queue is drawn while the worker can still
// answer, as Flush would wait without end for one that had quit. A later frame can start a new
// worker.
void StopWorker(Library *lib)
{
    if (!lib->worker_running)
        return;
    Flush(lib);
    pthread_mutex_lock(&lib->mutex);
    lib->quit = true;
    pthread_cond_broadcast(&lib->cond);
    pthread_mutex_unlock(&lib->mutex);
    pthread_join(lib->worker, nullptr);
    lib->worker_running = false;
}

void FillLibraryOps(vx_prim_library_dispatch *ops)
{
    ops->apiVersion = ApiVersion;
    ops->threadsSet = ThreadsSet;
    ops->textureNew = OpTextureNew;
    ops->textureUpdate = OpTextureUpdate;
    ops->textureFree = OpTextureFree;
    ops->stateCompile = StateCompile;
    ops->frameBegin = FrameBegin;
    ops->frameEnd = FrameEnd;
    ops->flush = OpFlush;
    ops->trianglesDraw = TrianglesDraw;
    ops->linesDraw = LinesDraw;
    ops->pointsDraw = PointsDraw;
    ops->bucketsInsert = BucketsInsert;
    ops->bucketsDraw = BucketsDraw;
}

} // namespace vx::prim
