#include "scene_fuzz.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include <vexa/vexa.h>

namespace quon::test {
namespace {

constexpr int kW = 64, kH = 48;

// The input read as numbers; past its end everything reads as 0.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    unsigned Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // lo .. hi in 65536 steps.
    float Range(float lo, float hi)
    {
        const unsigned v = Byte() << 8 | Byte();
        return lo + (hi - lo) * static_cast<float>(v) / 65535.0f;
    }
    int Pick(int n) { return static_cast<int>(Byte() % static_cast<unsigned>(n)); }

private:
    const uint8_t *data_;
    size_t size_, at_ = 0;
};

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a)
{
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 1e-6f ? a * (1.0f / l) : V3{0, 1, 0};
}
V3 Direction(Bytes &in)
{
    const float a = in.Range(0, 6.2831853f), z = in.Range(-1, 1), r = std::sqrt(1 - z * z);
    return {r * std::cos(a), r * std::sin(a), z};
}

// Points of the mesh in its plane (s, t), and its faces.
struct Flat {
    bool fan = false; // point 0 the centre every face meets at
    std::vector<float> s, t;
    std::vector<std::array<int, 3>> faces;
};

// A grid with its outline on a rectangle and its inner points moved by up
// to a fifth of a cell each way (a quarter could put a point on its cell's
// diagonal, and two faces over each other); or a fan round a point inside
// a circle of rim points.
Flat MakeFlat(Bytes &in, float size)
{
    Flat f;
    if (in.Pick(2) == 0) {
        const int cols = 1 + in.Pick(12), rows = 1 + in.Pick(12);
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                const bool edge = r == 0 || c == 0 || r == rows || c == cols;
                const float js = edge ? 0 : in.Range(-0.2f, 0.2f), jt = edge ? 0 : in.Range(-0.2f, 0.2f);
                f.s.push_back(size * ((c + js) / cols * 2 - 1));
                f.t.push_back(size * ((r + jt) / rows * 2 - 1));
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const int a = r * (cols + 1) + c, b = a + 1, d = a + cols + 1, e = d + 1;
                if (in.Pick(2)) {
                    f.faces.push_back({a, b, e});
                    f.faces.push_back({a, e, d});
                } else {
                    f.faces.push_back({a, b, d});
                    f.faces.push_back({b, e, d});
                }
            }
    } else {
        f.fan = true;
        const int spokes = 3 + in.Pick(200);
        f.s.push_back(in.Range(-0.5f, 0.5f) * size);
        f.t.push_back(in.Range(-0.5f, 0.5f) * size);
        const float turn = in.Range(0, 1);
        for (int i = 0; i < spokes; ++i) {
            const float a = 6.2831853f * (i + turn) / spokes;
            f.s.push_back(size * std::cos(a));
            f.t.push_back(size * std::sin(a));
        }
        for (int i = 0; i < spokes; ++i)
            f.faces.push_back({0, 1 + i, 1 + (i + 1) % spokes});
    }
    return f;
}

// An 8 x 8 indexed map (without a palette, a grey ramp).
vx_pixelmap *Map(Bytes &in)
{
    vx_pixelmap *map = VxPixelmapAllocate(VX_PMT_INDEX_8, 8, 8, nullptr, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            VxPixelmapPixelSet(map, x, y, in.Byte());
    return map;
}

// Buffers changed between two adds. A freed buffer is stored again and the
// material made anew, as a program must before drawing with it again.
enum Change { kKeep, kMapUpdated, kTableUpdated, kMapFreed, kTableFreed, kChanges };

void ChangeBuffers(Change change, vx_pixelmap *map, vx_pixelmap *table, vx_material *material)
{
    switch (change) {
    case kMapUpdated: VxMapUpdate(map, VX_MAPU_ALL); break;
    case kTableUpdated: VxTableUpdate(table, VX_TABU_ALL); break;
    case kMapFreed:
        VxBufferClear(map);
        VxMapUpdate(map, VX_MAPU_ALL);
        VxMaterialUpdate(material, VX_MATU_ALL);
        break;
    case kTableFreed:
        VxBufferClear(table);
        VxTableUpdate(table, VX_TABU_ALL);
        VxMaterialUpdate(material, VX_MATU_ALL);
        break;
    default: break;
    }
}

// Room for every clipped piece of the largest mesh, bucket-sorted.
alignas(16) char g_heap[1 << 20];

} // namespace

SceneCheck CheckScene(const uint8_t *data, size_t size)
{
    SceneCheck check;
    Bytes in(data, size);
    if (VxV1dbBegin() != VXE_OK) {
        check.failure = "the scene database did not start";
        return check;
    }
    vx_pixelmap *colour = VxPixelmapAllocate(VX_PMT_INDEX_8, kW, kH, nullptr, 0);
    vx_pixelmap *depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, kW, kH, nullptr, 0);
    vx_pixelmap *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    vx_pixelmap *counting = VxPixelmapAllocate(VX_PMT_INDEX_8, 256, 256, nullptr, 0);
    for (int i = 0; i < 256; ++i)
        VxPixelmapPixelSet(palette, 0, i, static_cast<vx_uint32>(i) * 0x010101u);
    colour->palette = palette;
    colour->origin_x = kW / 2;
    colour->origin_y = kH / 2;
    for (int src = 0; src < 256; ++src)
        for (int dst = 0; dst < 256; ++dst)
            VxPixelmapPixelSet(counting, dst, src, static_cast<vx_uint32>(std::min(dst + 1, 255)));
    check.buckets = in.Pick(2) == 1;
    if (VxRendererBegin(colour, nullptr) != VXE_OK ||
        (check.buckets && VxZsBegin(VX_PMT_INDEX_8, g_heap, sizeof g_heap) != VXE_OK)) {
        VxV1dbEnd();
        check.failure = "no renderer";
        return check;
    }
    VxTableAdd(counting);
    vx_pixelmap *map = VxMapAdd(Map(in));

    // The camera at the origin; the mesh's plane passes at distance d from
    // it, at about d from hither and within ten times d of yon, so nothing
    // it shows is thinner than the snap can keep apart.
    vx_actor *world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    vx_actor *camera = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
    auto *cam = static_cast<vx_camera *>(camera->type_data);
    const float d = in.Range(0.1f, 2.0f);
    const float fov = in.Range(30, 110);
    cam->field_of_view = static_cast<vx_angle>(fov / 360.0f * 65536.0f);
    cam->hither_z = d * in.Range(0.3f, 2.0f);
    cam->yon_z = d * in.Range(3.0f, 10.0f);
    cam->aspect = static_cast<float>(kW) / kH;
    const V3 normal = Direction(in), look = Direction(in);
    camera->t.type = VX_TRANSFORM_LOOK_UP;
    camera->t.t.look_up.look = {look.x, look.y, look.z};
    const V3 up = Direction(in);
    camera->t.t.look_up.up = {up.x, up.y, up.z};
    camera->t.t.look_up.t = {0, 0, 0};
    // The mesh's centre in its plane, ahead of the eye's foot on it: the
    // plane stays at d.
    const V3 side = Unit(Cross(normal, look)), onward = Cross(side, normal);
    const V3 centre = normal * -d + side * in.Range(-d, d) + onward * in.Range(0, 3 * d);

    // From a few times d to far past the guard band beside hither.
    Flat flat = MakeFlat(in, d * 2 * std::pow(1000.0f, in.Range(0, 1)));
    const V3 ds = Unit(Cross(normal, Direction(in))), dt = Cross(normal, ds);
    const vx_uint32 kinds[] = {0, VX_MATF_TWO_SIDED, VX_MATF_ALWAYS_VISIBLE};
    const vx_uint32 cull = kinds[in.Pick(3)];
    const bool mixed = cull != 0 && in.Pick(2);

    vx_token_value extra[3] = {};
    extra[0].t = VXT_DEPTH_TEST_T;
    extra[0].v.t = VXT_ALWAYS;
    extra[1].t = VXT_DEPTH_WRITE_B;
    extra[1].v.b = 0;
    vx_material *material = VxMaterialAllocate(nullptr);
    material->flags = cull | (in.Pick(2) ? VX_MATF_SMOOTH | VX_MATF_LIGHT : 0);
    material->opacity = 128;
    material->index_blend = counting;
    material->colour_map = in.Pick(2) ? map : nullptr;
    material->extra_primitive = extra;
    VxMaterialAdd(material);

    const int nplanes = in.Pick(3);
    std::vector<std::pair<V3, float>> planes;
    for (int i = 0; i < nplanes; ++i) {
        vx_actor *plane = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CLIP_PLANE, nullptr));
        const V3 n = Direction(in);
        const V3 at = centre + ds * in.Range(-d, d) + dt * in.Range(-d, d);
        planes.push_back({n, -Dot(n, at)});
        *static_cast<vx_plane *>(plane->type_data) = {{n.x, n.y, n.z, planes.back().second}};
        VxClipPlaneEnable(plane);
    }

    // Where the mesh lies from the eye: nearer than hither, and beyond the
    // guard band (8192 pixels past the buffer's half width) in front of
    // it, at a point or where an edge crosses hither.
    const V3 ahead = Unit(look), across = Unit(Cross(ahead, up)), above = Cross(across, ahead);
    const float spread = std::tan(fov / 2 * 3.14159265f / 180) * 256;
    const int nv = static_cast<int>(flat.s.size());
    std::vector<V3> at(nv), eye(nv);
    for (int i = 0; i < nv; ++i) {
        at[i] = centre + ds * flat.s[i] + dt * flat.t[i];
        eye[i] = {Dot(at[i], across), Dot(at[i], above), Dot(at[i], ahead)};
    }
    // A clip surface passing a hair from a vertex cuts the vertex's edges
    // at points nearer each other than the library's 1/16-pixel snap, and
    // the snap can then twist the clipped polygon over its neighbour (a
    // fan's centre, where its thin faces meet, needs more room). That is a
    // limit of snapped rasterisation: such a scene is checked for holes
    // only.
    for (int i = 0; i < nv; ++i) {
        const float room = flat.fan && i == 0 ? 0.5f : 0.015f;
        check.grazing |= std::fabs(eye[i].z - cam->hither_z) < room * cam->hither_z ||
                         std::fabs(eye[i].z - cam->yon_z) < room * cam->yon_z;
        for (const auto &[n, w] : planes)
            check.grazing |= std::fabs(Dot(n, at[i]) + w) < room * d;
    }
    auto beyond = [&](V3 e) { return e.z >= cam->hither_z && std::max(std::fabs(e.x), std::fabs(e.y)) > spread * e.z; };
    for (const auto &f : flat.faces)
        for (int k = 0; k < 3; ++k) {
            const V3 a = eye[f[k]], b = eye[f[(k + 1) % 3]];
            check.near |= a.z < cam->hither_z;
            check.guard |= beyond(a);
            if ((a.z < cam->hither_z) != (b.z < cam->hither_z))
                check.guard |= beyond(a + (b - a) * ((cam->hither_z - a.z) / (b.z - a.z)));
        }

    // The faces dealt over up to four models, each drawn by its own add.
    const int nmodels = std::min(1 + in.Pick(4), static_cast<int>(flat.faces.size()));
    std::vector<vx_actor *> trees;
    for (int m = 0; m < nmodels; ++m) {
        std::vector<std::array<int, 3>> faces;
        for (size_t f = m; f < flat.faces.size(); f += nmodels)
            faces.push_back(flat.faces[f]);
        vx_model *model = VxModelAllocate(nullptr, nv, static_cast<int>(faces.size()));
        for (int i = 0; i < nv; ++i) {
            model->vertices[i].p = {at[i].x, at[i].y, at[i].z};
            model->vertices[i].map = {flat.s[i], flat.t[i]};
        }
        for (size_t f = 0; f < faces.size(); ++f) {
            const bool turned = mixed && f % 2;
            model->faces[f].vertices[0] = static_cast<vx_uint16>(faces[f][0]);
            model->faces[f].vertices[1] = static_cast<vx_uint16>(faces[f][turned ? 2 : 1]);
            model->faces[f].vertices[2] = static_cast<vx_uint16>(faces[f][turned ? 1 : 2]);
            model->faces[f].smoothing = 1;
        }
        VxModelAdd(model);
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_MODEL, nullptr));
        a->model = model;
        a->material = material;
        trees.push_back(a);
    }
    vx_actor *light = VxActorAdd(world, VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
    static_cast<vx_light *>(light->type_data)->type = VX_LIGHT_DIRECT;
    VxLightEnable(light);

    // Beginning a scene draws nothing of the world: each model is added.
    VxPixelmapFill(colour, 0);
    VxPixelmapFill(depth, 0xFFFF);
    if (check.buckets)
        VxZsSceneRenderBegin(world, camera, colour);
    else
        VxZbSceneRenderBegin(world, camera, colour, depth);
    for (int m = 0; m < nmodels; ++m) {
        if (m > 0) {
            const auto change = static_cast<Change>(in.Pick(kChanges));
            check.changes += change != kKeep;
            ChangeBuffers(change, map, counting, material);
        }
        if (check.buckets)
            VxZsSceneRenderAdd(trees[m]);
        else
            VxZbSceneRenderAdd(trees[m]);
    }
    if (check.buckets)
        VxZsSceneRenderEnd();
    else
        VxZbSceneRenderEnd();

    int twice = 0, holes = 0;
    auto count = [&](int x, int y) {
        return x < 0 || y < 0 || x >= kW || y >= kH
                   ? 0
                   : static_cast<int>(VxPixelmapPixelGet(colour, x - colour->origin_x, y - colour->origin_y));
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            check.drawn += count(x, y) > 0;
            twice += count(x, y) > 1;
            // Drawn all round: inside, whatever the outline does.
            holes += count(x, y) == 0 && count(x - 1, y) && count(x + 1, y) && count(x, y - 1) && count(x, y + 1);
        }
    check.twice = twice;
    if ((twice && !check.grazing) || holes) {
        char text[96];
        std::snprintf(text, sizeof text, "%d pixels drawn more than once, %d left out", twice, holes);
        check.failure = text;
    }
    VxRendererEnd();
    VxTableRemove(counting);
    VxV1dbEnd();
    return check;
}

} // namespace quon::test
