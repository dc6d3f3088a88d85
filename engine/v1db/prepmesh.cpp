// Model preparation: the prepared model the renderer draws, built from the
// application's vertex and face arrays, and its partial refresh in place.
//
// A full rebuild sorts corners twice: by position, to smooth normals within
// smoothing groups, then by material, vertex identity and normal, so that
// equal corners share one prepared vertex. Both sorts work on precomputed
// integer keys (whose order is the floats' order) with counting sorts, so a
// rebuild costs a vertex sort plus a few linear passes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include <vexa/driver.h>
#include <vexa/fw.h>
#include <vexa/v1db.h>

#include "v1db/v1db_private.h"

namespace {

constexpr const char *kModule = "prepmesh";

constexpr vx_uint16 kRebuildBits = 0xFFD0;
constexpr vx_uint16 kVertexBits = 0x000F;
constexpr vx_uint16 kRebuildWithPositions = 0x0100;
constexpr vx_uint16 kBoundsBits = 0x0041;
constexpr vx_uint16 kKeepArrays = VX_MODF_UPDATEABLE | VX_MODF_KEEP_DATA;

// Counts and edge numbers of a group are 16-bit; an edge number of 0 means
// "not drawn", and the count field holds edges + 1.
constexpr uint32_t kGroupVerticesMax = 0xFFFF;
constexpr uint32_t kGroupEdgesMax = 0xFFFE;

// Runs of corners this short are sorted by insertion.
constexpr uint32_t kShortRun = 16;

// Unsigned keys ordered as the floats are; -0 sorts as +0, as they compare
// equal. NaNs get some fixed place, so every sort stays a strict order.
inline uint32_t FloatKey(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    if (u == 0x80000000u)
        u = 0;
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Inline: the smoothing loops run these for every pair of corner classes.
inline void Add(vx_vector3 &acc, const vx_vector3 &v)
{
    acc.x += v.x;
    acc.y += v.y;
    acc.z += v.z;
}

inline vx_scalar Dot(const vx_vector3 &a, const vx_vector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline size_t Round32(size_t n)
{
    return (n + 31) & ~size_t{31};
}

inline vx_uint32 PackColour(vx_uint8 index, vx_uint8 r, vx_uint8 g, vx_uint8 b)
{
    return (vx_uint32{index} << 24) | (vx_uint32{r} << 16) | (vx_uint32{g} << 8) | b;
}

inline vx_scalar ClampComponent(vx_scalar c)
{
    // Exactly -1 is kept off the end of the range: the single-precision value
    // with bits 0xBF7FFFFE.
    constexpr vx_scalar kMinusOne = -0.99999988f;
    if (c >= 1.0f)
        return 1.0f;
    if (c <= -1.0f)
        return kMinusOne;
    return c;
}

// The plane through three points with its normal held inside (-1, 1].
void FacePlane(vx_vector3 *n, vx_scalar *d, const vx_vector3 &p0, const vx_vector3 &p1, const vx_vector3 &p2)
{
    vx_vector4 eqn;
    VxPlaneEquation(&eqn, &p0, &p1, &p2);
    *n = {ClampComponent(eqn.x), ClampComponent(eqn.y), ClampComponent(eqn.z)};
    *d = eqn.w;
}

template <class Less>
void SortRun(uint32_t *first, uint32_t *last, Less less)
{
    if (last - first <= static_cast<ptrdiff_t>(kShortRun)) {
        for (uint32_t *i = first + 1; i < last; ++i) {
            uint32_t v = *i;
            uint32_t *j = i;
            for (; j > first && less(v, j[-1]); --j)
                *j = j[-1];
            *j = v;
        }
    } else {
        std::sort(first, last, less);
    }
}

// Stable: out gets the items of in ordered by key(item), keys below nkeys;
// count has nkeys + 1 entries.
template <class Key>
void CountingSort(const uint32_t *in, uint32_t *out, uint32_t n, uint32_t *count, uint32_t nkeys, Key key)
{
    std::fill(count, count + nkeys + 1, 0u);
    for (uint32_t i = 0; i < n; ++i)
        count[key(in[i]) + 1]++;
    for (uint32_t k = 0; k < nkeys; ++k)
        count[k + 1] += count[k];
    for (uint32_t i = 0; i < n; ++i)
        out[count[key(in[i])]++] = in[i];
}

// order (n items, numbered 0 .. n - 1) by their five keys each, the first
// key most significant, equal keys by item number: a radix sort a byte at a
// time from the last key's lowest, passing over bytes every item shares, so
// the cost stays in proportion to n. tmp has room for n items. Below a few
// hundred items the radix sort's twenty counting tables cost more than
// comparing, and most models of a level are that small.
void SortByFiveKeys(uint32_t *order, uint32_t *tmp, uint32_t n, const uint32_t *keys)
{
    constexpr uint32_t kComparedBelow = 256;
    if (n < kComparedBelow) {
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order, order + n, [keys](uint32_t a, uint32_t b) {
            for (int k = 0; k < 5; ++k)
                if (keys[5 * a + k] != keys[5 * b + k])
                    return keys[5 * a + k] < keys[5 * b + k];
            return a < b;
        });
        return;
    }
    constexpr int kDigits = 5 * 4;
    uint32_t count[kDigits][256] = {};
    for (uint32_t i = 0; i < n; ++i)
        for (int d = 0; d < kDigits; ++d)
            count[d][keys[5 * i + 4 - d / 4] >> (8 * (d % 4)) & 255]++;
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    uint32_t *in = order, *out = tmp;
    for (int d = 0; d < kDigits; ++d) {
        uint32_t *c = count[d];
        if (n == 0 || c[keys[4 - d / 4] >> (8 * (d % 4)) & 255] == n)
            continue; // every item has the first one's byte here
        uint32_t sum = 0;
        for (uint32_t &b : std::span(c, 256)) {
            const uint32_t here = b;
            b = sum;
            sum += here;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t item = in[i];
            out[c[keys[5 * item + 4 - d / 4] >> (8 * (d % 4)) & 255]++] = item;
        }
        std::swap(in, out);
    }
    if (in != order)
        std::memcpy(order, in, sizeof *order * n);
}

struct FaceRef {
    uintptr_t material; // the order of materials is their addresses'
    uint32_t face;
};

// Smoothing within a run of corners at one position works per class of
// corners that are treated alike (same smoothing mask, and with creases the
// same face normal): every corner of a class gets the same sum.
struct SmoothClass {
    vx_vector3 sum; // of its corners' face normals
    uint32_t begin; // its first corner in the run's order
};

// The scratchpad while corners are sorted, carved from one block.
struct CornerWork {
    uint32_t *vkey;   // 5 per vertex: x, y, z, u, v
    uint32_t *vorder; // vertex indices by key
    uint32_t *vpos;   // position class of each vertex
    uint32_t *vweld;  // identity class of each vertex
    uint32_t *count;  // counting sorts; later each group's first prepared vertex
    uint32_t *fgroup; // group of each face
    FaceRef *forder;  // faces by material
    vx_vector3 *cnorm;  // accumulated normal of each corner
    uint32_t *corder;   // corners in sorted order
    SmoothClass *smooth; // per run; its space is reused by the next two
    uint32_t *ctmp;
    uint32_t *cvert; // prepared vertex of each corner
};

size_t CornerWorkSize(uint32_t nv, uint32_t nf, uint32_t nkeys)
{
    size_t nc = size_t{3} * nf;
    return Round32(5 * 4 * size_t{nv}) + 3 * Round32(4 * size_t{nv}) + Round32(4 * (size_t{nkeys} + 1)) +
           Round32(4 * size_t{nf}) + Round32(sizeof(FaceRef) * nf) + Round32(sizeof(vx_vector3) * nc) +
           Round32(4 * nc) + Round32(sizeof(SmoothClass) * nc);
}

CornerWork CornerWorkCarve(void *block, uint32_t nv, uint32_t nf, uint32_t nkeys)
{
    size_t nc = size_t{3} * nf;
    auto *p = static_cast<char *>(block);
    auto take = [&p](size_t bytes) {
        void *at = p;
        p += Round32(bytes);
        return at;
    };
    CornerWork w;
    w.vkey = static_cast<uint32_t *>(take(5 * 4 * size_t{nv}));
    w.vorder = static_cast<uint32_t *>(take(4 * size_t{nv}));
    w.vpos = static_cast<uint32_t *>(take(4 * size_t{nv}));
    w.vweld = static_cast<uint32_t *>(take(4 * size_t{nv}));
    w.count = static_cast<uint32_t *>(take(4 * (size_t{nkeys} + 1)));
    w.fgroup = static_cast<uint32_t *>(take(4 * size_t{nf}));
    w.forder = static_cast<FaceRef *>(take(sizeof(FaceRef) * nf));
    w.cnorm = static_cast<vx_vector3 *>(take(sizeof(vx_vector3) * nc));
    w.corder = static_cast<uint32_t *>(take(4 * nc));
    w.smooth = static_cast<SmoothClass *>(take(sizeof(SmoothClass) * nc));
    w.ctmp = reinterpret_cast<uint32_t *>(w.smooth);
    w.cvert = w.ctmp + nc;
    return w;
}

class Rebuild {
public:
    explicit Rebuild(vx_model *model) : m_(model), nv_(model->nvertices), nf_(model->nfaces), nc_(3 * nf_) {}

    // False when the model's arrays were left as they were.
    bool Run();

private:
    uint32_t Vertex(uint32_t corner) const { return m_->faces[corner / 3].vertices[corner % 3]; }
    const vx_face &Face(uint32_t corner) const { return m_->faces[corner / 3]; }

    bool CheckVertices() const;
    void Planes();
    void GroupFaces();
    void ClassifyVertices();
    void SmoothNormals();
    void SmoothRun(uint32_t *run, uint32_t n);
    void SortCorners();
    bool CountVertices();
    bool Layout();
    void Fill();
    void NumberEdges();

    vx_model *m_;
    uint32_t nv_, nf_, nc_;
    CornerWork w_{};
    uint32_t ngroups_ = 0;
    uint32_t npos_ = 0;  // position classes
    uint32_t nweld_ = 0; // identity classes
    uint32_t nprepared_ = 0;
    uint32_t group_vertices_max_ = 0;
    uint32_t group_faces_max_ = 0;
    vx_prepared_model *pm_ = nullptr;
};

bool Rebuild::CheckVertices() const
{
    for (uint32_t f = 0; f < nf_; ++f) {
        for (int k = 0; k < 3; ++k) {
            if (m_->faces[f].vertices[k] >= nv_) {
                VxFailure("face references invalid vertex f=%d v=%d", static_cast<int>(f), k);
                return false;
            }
        }
    }
    return true;
}

void Rebuild::Planes()
{
    const vx_vertex *v = m_->vertices;
    for (uint32_t f = 0; f < nf_; ++f) {
        vx_face &face = m_->faces[f];
        FacePlane(&face.n, &face.d, v[face.vertices[0]].p, v[face.vertices[1]].p, v[face.vertices[2]].p);
        if (face.smoothing == 0)
            face.smoothing = 0xFFFF;
    }
}

void Rebuild::GroupFaces()
{
    bool one_material = true;
    for (uint32_t f = 0; f < nf_; ++f) {
        w_.forder[f] = {reinterpret_cast<uintptr_t>(m_->faces[f].material), f};
        one_material = one_material && m_->faces[f].material == m_->faces[0].material;
    }
    if (!one_material) {
        std::sort(w_.forder, w_.forder + nf_, [](const FaceRef &a, const FaceRef &b) {
            return a.material != b.material ? a.material < b.material : a.face < b.face;
        });
    }
    uint32_t g = 0;
    uint32_t group_start = 0;
    for (uint32_t i = 0; i < nf_; ++i) {
        if (i > 0 && w_.forder[i].material != w_.forder[i - 1].material) {
            group_faces_max_ = std::max(group_faces_max_, i - group_start);
            group_start = i;
            ++g;
        }
        w_.fgroup[w_.forder[i].face] = g;
    }
    group_faces_max_ = std::max(group_faces_max_, nf_ - group_start);
    ngroups_ = g + 1;
}

void Rebuild::ClassifyVertices()
{
    for (uint32_t i = 0; i < nv_; ++i) {
        const vx_vertex &v = m_->vertices[i];
        uint32_t *k = &w_.vkey[5 * i];
        k[0] = FloatKey(v.p.x);
        k[1] = FloatKey(v.p.y);
        k[2] = FloatKey(v.p.z);
        k[3] = FloatKey(v.map.x);
        k[4] = FloatKey(v.map.y);
    }
    const uint32_t *keys = w_.vkey;
    // vpos is filled only after the sort: its space serves the sort first.
    SortByFiveKeys(w_.vorder, w_.vpos, nv_, keys);
    // Classes are numbered in key order, so sorting by class is sorting by
    // position (then texture coordinates).
    uint32_t pos = 0, weld = 0;
    for (uint32_t i = 0; i < nv_; ++i) {
        const uint32_t v = w_.vorder[i];
        if (i > 0) {
            const uint32_t *k = &keys[5 * v];
            const uint32_t *prev = &keys[5 * w_.vorder[i - 1]];
            if (std::memcmp(k, prev, 3 * sizeof *k) != 0) {
                ++pos;
                ++weld;
            } else if (k[3] != prev[3] || k[4] != prev[4]) {
                ++weld;
            }
        }
        w_.vpos[v] = pos;
        w_.vweld[v] = weld;
    }
    npos_ = nv_ > 0 ? pos + 1 : 0;
    nweld_ = nv_ > 0 ? weld + 1 : 0;
    if (m_->flags & VX_MODF_DONT_WELD) {
        for (uint32_t i = 0; i < nv_; ++i)
            w_.vweld[i] = i;
        nweld_ = nv_;
    }
}

void Rebuild::SmoothNormals()
{
    for (uint32_t c = 0; c < nc_; ++c)
        w_.ctmp[c] = c;
    // ctmp shares its space with the smoothing classes: sort out of it first.
    CountingSort(w_.ctmp, w_.corder, nc_, w_.count, npos_, [this](uint32_t c) { return w_.vpos[Vertex(c)]; });
    uint32_t begin = 0;
    for (uint32_t i = 1; i <= nc_; ++i) {
        if (i == nc_ || w_.vpos[Vertex(w_.corder[i])] != w_.vpos[Vertex(w_.corder[begin])]) {
            SmoothRun(w_.corder + begin, i - begin);
            begin = i;
        }
    }
}

void Rebuild::SmoothRun(uint32_t *run, uint32_t n)
{
    const vx_face *faces = m_->faces;
    if (n == 1) {
        w_.cnorm[run[0]] = faces[run[0] / 3].n;
        return;
    }
    const bool crease = (m_->flags & VX_MODF_CREASE) != 0;
    auto key_less = [faces](uint32_t a, uint32_t b) {
        const vx_face &fa = faces[a / 3];
        const vx_face &fb = faces[b / 3];
        if (fa.smoothing != fb.smoothing)
            return fa.smoothing < fb.smoothing;
        if (FloatKey(fa.n.x) != FloatKey(fb.n.x))
            return FloatKey(fa.n.x) < FloatKey(fb.n.x);
        if (FloatKey(fa.n.y) != FloatKey(fb.n.y))
            return FloatKey(fa.n.y) < FloatKey(fb.n.y);
        return FloatKey(fa.n.z) < FloatKey(fb.n.z);
    };
    auto same_class = [faces, crease](uint32_t a, uint32_t b) {
        const vx_face &fa = faces[a / 3];
        const vx_face &fb = faces[b / 3];
        if (fa.smoothing != fb.smoothing)
            return false;
        return !crease || (FloatKey(fa.n.x) == FloatKey(fb.n.x) && FloatKey(fa.n.y) == FloatKey(fb.n.y) &&
                           FloatKey(fa.n.z) == FloatKey(fb.n.z));
    };
    SortRun(run, run + n, key_less);

    SmoothClass *cls = w_.smooth;
    uint32_t ncls = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (i == 0 || !same_class(run[i], run[cls[ncls - 1].begin]))
            cls[ncls++] = {{0, 0, 0}, i};
        Add(cls[ncls - 1].sum, faces[run[i] / 3].n);
    }

    const vx_scalar cos_crease = crease ? VxAngleCos(m_->crease_angle) : 0;
    for (uint32_t a = 0; a < ncls; ++a) {
        const vx_face &fa = faces[run[cls[a].begin] / 3];
        vx_vector3 acc{0, 0, 0};
        for (uint32_t b = 0; b < ncls; ++b) {
            const vx_face &fb = faces[run[cls[b].begin] / 3];
            if ((fa.smoothing & fb.smoothing) == 0)
                continue;
            // A class always smooths with itself: its faces are parallel.
            if (crease && a != b && !(Dot(fb.n, fa.n) > cos_crease))
                continue;
            Add(acc, cls[b].sum);
        }
        const uint32_t end = a + 1 < ncls ? cls[a + 1].begin : n;
        for (uint32_t i = cls[a].begin; i < end; ++i)
            w_.cnorm[run[i]] = acc;
    }
}

void Rebuild::SortCorners()
{
    for (uint32_t c = 0; c < nc_; ++c)
        w_.corder[c] = c;
    CountingSort(w_.corder, w_.ctmp, nc_, w_.count, nweld_, [this](uint32_t c) { return w_.vweld[Vertex(c)]; });
    CountingSort(w_.ctmp, w_.corder, nc_, w_.count, ngroups_, [this](uint32_t c) { return w_.fgroup[c / 3]; });

    const vx_vector3 *cn = w_.cnorm;
    auto normal_less = [cn](uint32_t a, uint32_t b) {
        if (FloatKey(cn[a].x) != FloatKey(cn[b].x))
            return FloatKey(cn[a].x) < FloatKey(cn[b].x);
        if (FloatKey(cn[a].y) != FloatKey(cn[b].y))
            return FloatKey(cn[a].y) < FloatKey(cn[b].y);
        return FloatKey(cn[a].z) < FloatKey(cn[b].z);
    };
    uint32_t begin = 0;
    for (uint32_t i = 1; i <= nc_; ++i) {
        if (i == nc_ || w_.fgroup[w_.corder[i] / 3] != w_.fgroup[w_.corder[begin] / 3] ||
            w_.vweld[Vertex(w_.corder[i])] != w_.vweld[Vertex(w_.corder[begin])]) {
            if (i - begin > 1)
                SortRun(w_.corder + begin, w_.corder + i, normal_less);
            begin = i;
        }
    }
}

// Numbers the prepared vertices; each group's first goes to count[group].
bool Rebuild::CountVertices()
{
    const vx_vector3 *cn = w_.cnorm;
    uint32_t v = 0;
    uint32_t group = 0;
    w_.count[0] = 0;
    for (uint32_t i = 0; i < nc_; ++i) {
        const uint32_t c = w_.corder[i];
        if (i > 0) {
            const uint32_t p = w_.corder[i - 1];
            const uint32_t g = w_.fgroup[c / 3];
            if (g != group) {
                group_vertices_max_ = std::max(group_vertices_max_, v + 1 - w_.count[group]);
                group = g;
                w_.count[group] = ++v;
            } else if (w_.vweld[Vertex(c)] != w_.vweld[Vertex(p)] || FloatKey(cn[c].x) != FloatKey(cn[p].x) ||
                       FloatKey(cn[c].y) != FloatKey(cn[p].y) || FloatKey(cn[c].z) != FloatKey(cn[p].z)) {
                ++v;
            }
        }
        w_.cvert[c] = v;
    }
    nprepared_ = v + 1;
    w_.count[ngroups_] = nprepared_;
    group_vertices_max_ = std::max(group_vertices_max_, nprepared_ - w_.count[group]);
    if (group_vertices_max_ > kGroupVerticesMax) {
        VxFailure("VxModelUpdate: more than %d vertices in one material (%s)", static_cast<int>(kGroupVerticesMax),
                  m_->identifier ? m_->identifier : "<NULL>");
        return false;
    }
    return true;
}

struct Areas {
    size_t faces, vertices, vertex_colours, face_colours, vertex_user, face_user, size;
};

Areas AreasFor(uint32_t ngroups, uint32_t nfaces, uint32_t nvertices)
{
    Areas a;
    a.faces = sizeof(vx_prepared_model) + Round32(sizeof(vx_prepared_group) * ngroups);
    a.vertices = a.faces + Round32(sizeof(vx_prepared_face) * nfaces);
    a.vertex_colours = a.vertices + Round32(sizeof(vx_prepared_vertex) * nvertices);
    a.face_colours = a.vertex_colours + Round32(4 * size_t{nvertices});
    a.vertex_user = a.face_colours + Round32(4 * size_t{nfaces});
    a.face_user = a.vertex_user + 2 * size_t{nvertices};
    a.size = a.face_user + 2 * size_t{nfaces};
    return a;
}

bool Rebuild::Layout()
{
    const size_t size = AreasFor(ngroups_, nf_, nprepared_).size;
    vx_prepared_model *old = m_->prepared;
    if (old != nullptr && old->size >= size) {
        pm_ = old; // keeps its recorded size: that is what the block holds
        return true;
    }
    auto *block = static_cast<vx_prepared_model *>(VxResAllocate(m_, size, VX_RES_PREPARED_MODEL));
    if (block == nullptr)
        return false;
    if (old != nullptr)
        VxResFree(old);
    m_->prepared = pm_ = block;
    pm_->size = static_cast<vx_uint32>(size);
    return true;
}

void Rebuild::Fill()
{
    const Areas a = AreasFor(ngroups_, nf_, nprepared_);
    auto *base = reinterpret_cast<char *>(pm_);
    auto *groups = reinterpret_cast<vx_prepared_group *>(base + sizeof(vx_prepared_model));
    auto *faces = reinterpret_cast<vx_prepared_face *>(base + a.faces);
    auto *vertices = reinterpret_cast<vx_prepared_vertex *>(base + a.vertices);
    auto *vertex_colours = reinterpret_cast<vx_uint32 *>(base + a.vertex_colours);
    auto *face_colours = reinterpret_cast<vx_uint32 *>(base + a.face_colours);
    auto *vertex_user = reinterpret_cast<vx_uint16 *>(base + a.vertex_user);
    auto *face_user = reinterpret_cast<vx_uint16 *>(base + a.face_user);
    pm_->ngroups = static_cast<vx_uint16>(ngroups_);
    pm_->groups = groups;

    const vx_vector3 pivot = m_->pivot;
    for (uint32_t i = 0; i < nc_; ++i) {
        const uint32_t c = w_.corder[i];
        const uint32_t v = w_.cvert[c];
        if (i > 0 && v == w_.cvert[w_.corder[i - 1]])
            continue;
        const uint32_t mv = Vertex(c);
        const vx_vertex &src = m_->vertices[mv];
        vx_prepared_vertex &dst = vertices[v];
        VxVector3Sub(&dst.p, &src.p, &pivot);
        dst.map = src.map;
        VxVector3Normalise(&dst.n, &w_.cnorm[c]);
        vertex_colours[v] = PackColour(src.index, src.red, src.green, src.blue);
        vertex_user[v] = static_cast<vx_uint16>(mv);
    }

    uint32_t g = 0;
    uint32_t group_first_face = 0;
    for (uint32_t i = 0; i <= nf_; ++i) {
        const uint32_t f = i < nf_ ? w_.forder[i].face : 0;
        if (i == nf_ || w_.fgroup[f] != g) {
            const uint32_t first_vertex = w_.count[g];
            auto *mat = reinterpret_cast<vx_material *>(w_.forder[group_first_face].material);
            groups[g] = {};
            groups[g].stored = mat ? mat->stored : nullptr;
            groups[g].material = mat;
            groups[g].faces = faces + group_first_face;
            groups[g].face_colours = face_colours + group_first_face;
            groups[g].face_user = face_user + group_first_face;
            groups[g].vertices = vertices + first_vertex;
            groups[g].vertex_colours = vertex_colours + first_vertex;
            groups[g].vertex_user = vertex_user + first_vertex;
            groups[g].nfaces = static_cast<vx_uint16>(i - group_first_face);
            groups[g].nvertices = static_cast<vx_uint16>(w_.count[g + 1] - first_vertex);
            groups[g].nedges = 1;
            if (i == nf_)
                break;
            ++g;
            group_first_face = i;
        }
        const vx_face &src = m_->faces[f];
        vx_prepared_face &dst = faces[i];
        for (int k = 0; k < 3; ++k) {
            dst.vertices[k] = static_cast<vx_uint16>(w_.cvert[3 * f + k] - w_.count[g]);
            dst.edges[k] = 0;
        }
        // The plane in the prepared vertices' space, which the pivot shifts.
        dst.eqn = {src.n.x, src.n.y, src.n.z, src.d - VxVector3Dot(&src.n, &pivot)};
        face_colours[i] = PackColour(src.index, src.red, src.green, src.blue);
        face_user[i] = static_cast<vx_uint16>(f);
    }
}

struct EdgeRecord {
    int32_t next;  // in the list of the vertex the edge leaves
    vx_uint16 to;  // the vertex it reaches
    vx_uint16 used; // a second face took its number
};

void Rebuild::NumberEdges()
{
    const size_t heads_bytes = Round32(sizeof(int32_t) * group_vertices_max_);
    void *block = VxScratchAllocate(heads_bytes + sizeof(EdgeRecord) * 3 * size_t{group_faces_max_});
    if (block == nullptr)
        return; // no edges are drawn: every number stays 0
    auto *heads = static_cast<int32_t *>(block);
    auto *records = reinterpret_cast<EdgeRecord *>(static_cast<char *>(block) + heads_bytes);

    for (uint32_t g = 0; g < ngroups_; ++g) {
        vx_prepared_group &group = pm_->groups[g];
        std::fill(heads, heads + group.nvertices, -1);
        uint32_t nrecords = 0;
        for (uint32_t f = 0; f < group.nfaces; ++f) {
            vx_prepared_face &face = group.faces[f];
            const vx_uint8 hidden = m_->faces[group.face_user[f]].flags;
            for (int k = 0; k < 3; ++k) {
                if (hidden & (1 << k)) {
                    face.edges[k] = 0;
                    continue;
                }
                const vx_uint16 a = face.vertices[k];
                const vx_uint16 b = face.vertices[k == 2 ? 0 : k + 1];
                int32_t r = heads[b];
                while (r >= 0 && (records[r].to != a || records[r].used))
                    r = records[r].next;
                if (r >= 0) {
                    records[r].used = 1;
                    face.edges[k] = static_cast<vx_uint16>(r + 1);
                } else if (nrecords < kGroupEdgesMax) {
                    records[nrecords] = {heads[a], b, 0};
                    heads[a] = static_cast<int32_t>(nrecords++);
                    face.edges[k] = static_cast<vx_uint16>(nrecords);
                } else {
                    face.edges[k] = 0; // beyond what 16 bits number
                }
            }
        }
        group.nedges = static_cast<vx_uint16>(nrecords + 1);
    }
    VxScratchFree(block);
}

bool Rebuild::Run()
{
    if (nf_ == 0 || nv_ == 0) {
        // Nothing to draw; a block left from earlier geometry would draw that.
        if (m_->prepared != nullptr) {
            VxResFree(m_->prepared);
            m_->prepared = nullptr;
        }
        return true;
    }
    if (!CheckVertices())
        return false;
    Planes();

    const uint32_t nkeys = std::max(nv_, nf_);
    void *block = VxScratchAllocate(CornerWorkSize(nv_, nf_, nkeys));
    if (block == nullptr)
        return false;
    w_ = CornerWorkCarve(block, nv_, nf_, nkeys);
    GroupFaces();
    ClassifyVertices();
    SmoothNormals();
    SortCorners();
    const bool laid_out = CountVertices() && Layout();
    if (laid_out)
        Fill();
    VxScratchFree(block);
    if (!laid_out)
        return false;
    NumberEdges();
    return true;
}

// Partial update: only what the bits name, in place.
void Refresh(vx_model *m, vx_uint16 u)
{
    vx_prepared_model *pm = m->prepared;
    const bool custom_normals = (m->flags & VX_MODF_CUSTOM_NORMALS) != 0;

    if (m->nvertices != 0 && (u & kVertexBits)) {
        for (uint32_t g = 0; g < pm->ngroups; ++g) {
            vx_prepared_group &group = pm->groups[g];
            for (uint32_t v = 0; v < group.nvertices; ++v) {
                const vx_uint16 mv = group.vertex_user[v];
                VX_ASSERT_TEXT(kModule, "v11m->groups[g].vertex_user[v] < model->nvertices", mv < m->nvertices);
                if (mv >= m->nvertices)
                    continue;
                const vx_vertex &src = m->vertices[mv];
                vx_prepared_vertex &dst = group.vertices[v];
                if (u & VX_MODU_VERTEX_POSITIONS)
                    VxVector3Sub(&dst.p, &src.p, &m->pivot);
                if (u & VX_MODU_VERTEX_COLOURS)
                    group.vertex_colours[v] = PackColour(src.index, src.red, src.green, src.blue);
                if (u & VX_MODU_VERTEX_MAPPING)
                    dst.map = src.map;
                if ((u & VX_MODU_VERTEX_NORMALS) && custom_normals)
                    dst.n = src.n;
            }
        }
    }

    if (m->nfaces != 0 && (u & VX_MODU_FACE_COLOURS)) {
        for (uint32_t g = 0; g < pm->ngroups; ++g) {
            vx_prepared_group &group = pm->groups[g];
            for (uint32_t f = 0; f < group.nfaces; ++f) {
                const vx_uint16 mf = group.face_user[f];
                VX_ASSERT_TEXT(kModule, "v11m->groups[g].face_user[f] < model->nfaces", mf < m->nfaces);
                if (mf >= m->nfaces)
                    continue;
                const vx_face &src = m->faces[mf];
                group.face_colours[f] = PackColour(src.index, src.red, src.green, src.blue);
            }
        }
    }

    if (!(u & VX_MODU_VERTEX_POSITIONS))
        return;
    // Planes first, so the normals follow the positions just copied rather
    // than the shape before them.
    for (uint32_t g = 0; g < pm->ngroups; ++g) {
        vx_prepared_group &group = pm->groups[g];
        const vx_prepared_vertex *pv = group.vertices;
        for (uint32_t f = 0; f < group.nfaces; ++f) {
            vx_prepared_face &face = group.faces[f];
            const vx_uint16 *fv = face.vertices;
            if (fv[0] >= group.nvertices || fv[1] >= group.nvertices || fv[2] >= group.nvertices)
                continue;
            vx_vector3 n;
            vx_scalar d;
            FacePlane(&n, &d, pv[fv[0]].p, pv[fv[1]].p, pv[fv[2]].p);
            face.eqn = {n.x, n.y, n.z, d};
        }
        if (custom_normals)
            continue;
        for (uint32_t v = 0; v < group.nvertices; ++v)
            group.vertices[v].n = {0, 0, 0};
        for (uint32_t f = 0; f < group.nfaces; ++f) {
            const vx_prepared_face &face = group.faces[f];
            const vx_vector3 n{face.eqn.x, face.eqn.y, face.eqn.z};
            for (int k = 0; k < 3; ++k) {
                if (face.vertices[k] < group.nvertices)
                    VxVector3Accumulate(&group.vertices[face.vertices[k]].n, &n);
            }
        }
        for (uint32_t v = 0; v < group.nvertices; ++v)
            VxVector3Normalise(&group.vertices[v].n, &group.vertices[v].n);
    }
}

void Bounds(vx_model *m)
{
    const vx_vertex *v = m->vertices;
    m->bounds.min = m->bounds.max = v[0].p;
    vx_scalar r2 = 0;
    for (uint32_t i = 0; i < m->nvertices; ++i) {
        const vx_vector3 &p = v[i].p;
        m->bounds.min = {std::min(m->bounds.min.x, p.x), std::min(m->bounds.min.y, p.y),
                         std::min(m->bounds.min.z, p.z)};
        m->bounds.max = {std::max(m->bounds.max.x, p.x), std::max(m->bounds.max.y, p.y),
                         std::max(m->bounds.max.z, p.z)};
        r2 = std::max(r2, VxVector3LengthSquared(&p));
    }
    m->radius = std::sqrt(r2);
}

void StoredFree(vx_model *m)
{
    if (m->stored != nullptr) {
        m->stored->dispatch->free(m->stored);
        m->stored = nullptr;
    }
}

bool HasArrays(const vx_model *m)
{
    return m->faces != nullptr && m->vertices != nullptr;
}

// A block whose arrays are gone is all the model has: each group takes the
// state its material has now, under whatever renderer made it.
void GroupStatesRefresh(vx_prepared_model *pm)
{
    for (uint32_t g = 0; g < pm->ngroups; ++g) {
        vx_prepared_group &group = pm->groups[g];
        group.stored = group.material ? group.material->stored : nullptr;
    }
}

// Lets the renderer make its own form of the prepared model; when that form
// holds a copy of its own, the prepared block is no longer needed.
void StoredMake(vx_model *m)
{
    StoredFree(m);
    if (m->prepared == nullptr)
        return;
    vx_object *format = v1db.format_model;
    const auto *ops = reinterpret_cast<const vx_geometry_format_dispatch *>(format->dispatch);
    vx_token_value tv[2]{};
    tv[0].t = VXT_CAN_SHARE_B;
    tv[0].v.b = 1;
    vx_object *stored = nullptr;
    if (ops->storedNew(format, v1db.renderer, &stored, m->prepared, VXT_TRIANGLE, tv) != VXE_OK ||
        stored == nullptr)
        return;
    // A stored copy of the renderer's own does not let the prepared model go:
    // the arrays are gone, and the copy goes with the renderer, so the block
    // is what the next renderer's start stores again.
    m->stored = stored;
}

} // namespace

extern "C" {

void VxModelUpdate(vx_model *model, vx_uint16 flags)
{
    if (model->flags & VX_MODF_PREPREPARED)
        return;
    if (!HasArrays(model) && model->prepared == nullptr) {
        VxFailure("VxModelUpdate: model has no faces or vertices (%s)",
                  model->identifier ? model->identifier : "<NULL>");
        return;
    }
    if (model->flags & kKeepArrays)
        model->flags |= VX_MODF_DATA_KEPT;

    if (!HasArrays(model)) {
        GroupStatesRefresh(model->prepared);
    } else {
        if (flags & kRebuildWithPositions)
            flags |= VX_MODU_VERTEX_POSITIONS;
        if (!(model->flags & VX_MODF_CUSTOM_BOUNDS) && (flags & kBoundsBits) && model->nvertices != 0)
            Bounds(model);

        if (model->prepared == nullptr || (flags & kRebuildBits)) {
            // A failed rebuild keeps the arrays: they are all the model has.
            if (!Rebuild(model).Run())
                return;
        } else {
            Refresh(model, flags);
        }

        if (!(model->flags & VX_MODF_DATA_KEPT)) {
            VxResFree(model->vertices);
            VxResFree(model->faces);
            model->vertices = nullptr;
            model->faces = nullptr;
            model->nvertices = 0;
            model->nfaces = 0;
        }
    }

    if (v1db.renderer != nullptr && v1db.format_model != nullptr && !(model->flags & VX_MODF_DATA_KEPT) &&
        (model->flags & VX_MODF_USE_STORED))
        StoredMake(model);
}

void VxModelClear(vx_model *model)
{
    // A pre-prepared block is the application's own.
    if (model->prepared != nullptr && !(model->flags & VX_MODF_PREPREPARED)) {
        VxResFree(model->prepared);
        model->prepared = nullptr;
    }
    StoredFree(model);
}

} // extern "C"

namespace vx::db {

void ModelRendererRelease(vx_model *model)
{
    if (HasArrays(model) || model->prepared == nullptr || (model->flags & VX_MODF_PREPREPARED)) {
        VxModelClear(model);
        return;
    }
    ModelRendererForget(model);
}

void ModelRendererForget(vx_model *model)
{
    StoredFree(model);
    if (model->prepared != nullptr)
        for (uint32_t g = 0; g < model->prepared->ngroups; ++g)
            model->prepared->groups[g].stored = nullptr;
}

} // namespace vx::db
