/*
 * Builds the two things the renderer tests share: hand-made prepared models, and an engine with a
 * renderer whose output lands in a recording library. A PreparedModel packs its groups into one
 * block and derives face planes and edge numbers. RenderTest::SetUp opens the recorder before it
 * makes the renderer, then finds the formats and sets the buffers. A test sets state through the
 * PartSet helpers, draws through the model format, and reads the result with Recorded, which
 * flushes first. TearDown undoes this in reverse.
 */
#include "render_fixture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace quon::test {

namespace {

// Rounds up to a multiple of 32: 1 gives 32, 32 stays 32, 33 gives 64, and 0 stays 0.
size_t Round32(size_t n) { return (n + 31) & ~size_t{31}; }

// Unit normal from the cross product of two edges, with its dot product with a as the fourth
// value, so a point p is on the plane when n . p equals it. For (-1,-1,-10), (1,-1,-10), (0,1,-10)
// the cross product is (0,0,4), giving {0,0,1,-10}. The points must not lie on one line, as the
// normal's length divides.
vx_vector4 Plane(const vx_vector3 &a, const vx_vector3 &b, const vx_vector3 &c)
{
    vx_vector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    vx_vector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / l, n.y / l, n.z / l};
    return {n.x, n.y, n.z, n.x * a.x + n.y * a.y + n.z * a.z};
}

} // namespace

// Works in two passes: the first totals the faces and vertices of all groups to fix each array's
// offset, the second fills the arrays group by group. Every pointer leads into the heap block, so
// moving a PreparedModel leaves them valid.
PreparedModel::PreparedModel(std::vector<Group> groups)
{
    size_t nf = 0, nv = 0;
    for (const Group &g : groups)
        nf += g.faces.size(), nv += g.vertices.size();
    const size_t ng = groups.size();
    const size_t at_groups = Round32(sizeof(vx_prepared_model));
    const size_t at_faces = at_groups + Round32(sizeof(vx_prepared_group) * ng);
    const size_t at_vertices = at_faces + Round32(sizeof(vx_prepared_face) * nf);
    const size_t at_vcolours = at_vertices + Round32(sizeof(vx_prepared_vertex) * nv);
    const size_t at_fcolours = at_vcolours + Round32(4 * nv);
    const size_t at_vuser = at_fcolours + Round32(4 * nf);
    // Needs no rounding: the user arrays hold 16-bit values, and 2 * nv keeps the offset even.
    const size_t at_fuser = at_vuser + 2 * nv;
    const size_t size = at_fuser + 2 * nf;
    // The trailing () zeroes the block, so fields not set below read as 0. The aligned new must
    // stay paired with AlignedDelete.
    block_.reset(new (std::align_val_t{32}) std::byte[size]());
    std::byte *b = block_.get();
    model_ = reinterpret_cast<vx_prepared_model *>(b);
    model_->size = static_cast<vx_uint32>(size);
    model_->ngroups = static_cast<vx_uint16>(ng);
    model_->groups = reinterpret_cast<vx_prepared_group *>(b + at_groups);
    auto *faces = reinterpret_cast<vx_prepared_face *>(b + at_faces);
    auto *vertices = reinterpret_cast<vx_prepared_vertex *>(b + at_vertices);
    auto *vcolours = reinterpret_cast<vx_uint32 *>(b + at_vcolours);
    auto *fcolours = reinterpret_cast<vx_uint32 *>(b + at_fcolours);
    auto *vuser = reinterpret_cast<vx_uint16 *>(b + at_vuser);
    auto *fuser = reinterpret_cast<vx_uint16 *>(b + at_fuser);
    for (size_t gi = 0; gi < ng; ++gi) {
        const Group &src = groups[gi];
        vx_prepared_group &g = model_->groups[gi];
        g.stored = src.stored;
        // The groups share each array, and these pointers mark where this group's part starts.
        // Vertex indices in faces therefore count from the group's own first vertex.
        g.faces = faces, g.vertices = vertices, g.vertex_colours = vcolours, g.face_colours = fcolours;
        g.vertex_user = vuser, g.face_user = fuser;
        g.nfaces = static_cast<vx_uint16>(src.faces.size());
        g.nvertices = static_cast<vx_uint16>(src.vertices.size());
        // Made afresh for each group, so edge numbers start again at 1; 0 is kept for edges that
        // are not drawn.
        std::map<std::pair<int, int>, vx_uint16> numbers;
        for (size_t i = 0; i < src.vertices.size(); ++i) {
            vertices[i] = src.vertices[i];
            vcolours[i] = src.vertex_colours.empty() ? 0xFFFFFF : src.vertex_colours[i];
            vuser[i] = static_cast<vx_uint16>(i);
        }
        for (size_t f = 0; f < src.faces.size(); ++f) {
            const auto &fv = src.faces[f];
            faces[f].vertices[0] = fv[0], faces[f].vertices[1] = fv[1], faces[f].vertices[2] = fv[2];
            faces[f].eqn = Plane(src.vertices[fv[0]].p, src.vertices[fv[1]].p, src.vertices[fv[2]].p);
            for (int k = 0; k < 3; ++k) {
                // Given edges replace the numbering for the whole group, so there must be one
                // entry per face.
                if (!src.edges.empty()) {
                    faces[f].edges[k] = src.edges[f][k];
                    continue;
                }
                int a = fv[k], c = fv[(k + 1) % 3];
                // The lower index goes first, so both faces find the same key whichever way they
                // run along the edge.
                auto key = std::make_pair(std::min(a, c), std::max(a, c));
                // emplace keeps an entry that is already there, so a shared edge gets its first
                // number back. Faces {0,1,2} and {0,2,3} get 1, 2, 3 and 3, 4, 5.
                auto [it, added] = numbers.emplace(key, static_cast<vx_uint16>(numbers.size() + 1));
                faces[f].edges[k] = it->second;
            }
            fcolours[f] = src.face_colours.empty() ? 0xFFFFFF : src.face_colours[f];
            fuser[f] = static_cast<vx_uint16>(f);
        }
        // Numbers made here run without gaps, so their count is the highest; for given edges the
        // map is empty and the loop finds the highest.
        vx_uint16 edges = static_cast<vx_uint16>(numbers.size());
        for (const auto &fe : src.edges)
            for (vx_uint16 e : fe)
                edges = std::max(edges, e);
        // One more than the highest number, since 0 counts too: the square with edges 1 to 5 gives
        // 6.
        g.nedges = static_cast<vx_uint16>(edges + 1);
        // Moves on to the next group's part, which must wait until this group's arrays are filled.
        faces += g.nfaces, vertices += g.nvertices, vcolours += g.nvertices, fcolours += g.nfaces;
        vuser += g.nvertices, fuser += g.nfaces;
    }
}

vx_prepared_vertex Vertex(float x, float y, float z, float u, float v, float nx, float ny, float nz)
{
    return {{x, y, z}, {u, v}, {nx, ny, nz}};
}

// Leaves edges and colours empty, so the constructor numbers the edges 1 to 3 and makes everything
// white.
PreparedModel Triangle(vx_prepared_vertex a, vx_prepared_vertex b, vx_prepared_vertex c, vx_object *stored)
{
    PreparedModel::Group g;
    g.stored = stored;
    g.vertices = {a, b, c};
    g.faces = {{0, 1, 2}};
    return PreparedModel({g});
}

std::string TestDriverPath(const char *name) { return std::string(QUON_TEST_DRIVER_DIR) + "/" + name + ".so"; }

void RenderTest::SetUp()
{
    ASSERT_EQ(VxV1dbBegin(), VXE_OK);
    // Opened first, so the renderer's search for primitives finds it.
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, TestDriverPath("primrec").c_str(), nullptr), VXE_OK);
    colour = VxPixelmapAllocate(VX_PMT_RGB_565, kWidth, kHeight, nullptr, 0);
    depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, kWidth, kHeight, nullptr, 0);
    ASSERT_TRUE(colour && depth);
    ASSERT_EQ(VxRendererFacilityFind(&facility, colour, VXT_FLOAT), VXE_OK);
    // The second entry stays zero and ends the list.
    vx_token_value tv[2] = {};
    tv[0].t = VXT_DESTINATION_O;
    tv[0].v.o = colour;
    auto *fops = reinterpret_cast<const vx_renderer_facility_dispatch *>(facility->dispatch);
    ASSERT_EQ(fops->rendererNew(facility, &renderer, tv), VXE_OK);
    ASSERT_EQ(VxFormatFacilityFind(&model_format, renderer, facility, VXT_FLOAT, VXT_GEOMETRY_V1_MODEL), VXE_OK);
    ASSERT_EQ(VxFormatFacilityFind(&buckets_format, renderer, facility, VXT_FLOAT, VXT_GEOMETRY_V1_BUCKETS), VXE_OK);
    ASSERT_EQ(VxFormatFacilityFind(&lighting_format, renderer, facility, VXT_FLOAT, VXT_GEOMETRY_LIGHTING), VXE_OK);
    vx_object *lib = nullptr;
    ASSERT_EQ(VxPrimitiveLibraryFind(&lib, colour, VXT_FLOAT), VXE_OK);
    // The cast gives tests the recorder's own fields, which holds only because the search returns
    // the library opened above.
    rec = reinterpret_cast<primrec_library *>(lib);
    ASSERT_EQ(PartSetP(VXT_OUTPUT, 0, VXT_COLOUR_BUFFER_O, colour), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_OUTPUT, 0, VXT_DEPTH_BUFFER_O, depth), VXE_OK);
    // Without hidden surface sorting, primitives reach the recorder in drawing order; tests of
    // sorting change this afterwards.
    ASSERT_EQ(PartSetT(VXT_HIDDEN_SURFACE, 0, VXT_TYPE_T, VXT_NONE), VXE_OK);
}

// The renderer goes first because it was given both pixelmaps, and the engine ends last because
// all of them came from it. The null checks cover a SetUp that stopped at a failed assertion.
void RenderTest::TearDown()
{
    if (renderer)
        renderer->dispatch->free(renderer);
    if (colour)
        VxPixelmapFree(colour);
    if (depth)
        VxPixelmapFree(depth);
    VxV1dbEnd();
}

const vx_renderer_dispatch *RenderTest::R() const
{
    return reinterpret_cast<const vx_renderer_dispatch *>(renderer->dispatch);
}

vx_error RenderTest::PartSet(vx_token part, vx_int32 index, vx_token t, vx_value v)
{
    return R()->partSet(renderer, part, index, t, v);
}

vx_error RenderTest::PartSetF(vx_token part, vx_int32 index, vx_token t, float f)
{
    vx_value v{};
    v.f = f;
    return PartSet(part, index, t, v);
}

vx_error RenderTest::PartSetP(vx_token part, vx_int32 index, vx_token t, const void *p)
{
    vx_value v{};
    // The value holds a plain void *, so const has to be cast away to pass it.
    v.p = const_cast<void *>(p);
    return PartSet(part, index, t, v);
}

// Serves for tokens and for switches such as VXT_BOUNDS_B alike, as both travel as 32-bit values.
vx_error RenderTest::PartSetT(vx_token part, vx_int32 index, vx_token t, vx_uint32 u)
{
    vx_value v{};
    v.u32 = u;
    return PartSet(part, index, t, v);
}

void RenderTest::Perspective(float fov_degrees, float hither, float yon)
{
    // The perspective camera's matrix, with the view origin in the middle.
    const float half = fov_degrees * 3.14159265f / 360.0f;
    // hither and yon come in as positive distances, but the view looks down -z, so the matrix
    // takes them negated. At 90 degrees cot is 1.
    const float cot = std::cos(half) / std::sin(half), h = -hither, y = -yon;
    vx_matrix4 m{};
    m.m[0][0] = cot;
    m.m[1][1] = cot;
    // Vectors are rows, so w = -z. With hither 1 and yon 101 the two depth terms are 1.02 and
    // 2.02: z = -1 gives 1 / 1 = 1, and z = -101 gives -101 / 101 = -1.
    m.m[2][2] = (y + h) / (y - h);
    m.m[2][3] = -1.0f;
    m.m[3][2] = -2.0f * h * y / (y - h);
    ASSERT_EQ(PartSetP(VXT_MATRIX, 0, VXT_VIEW_TO_SCREEN_M4_F, &m), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_MATRIX, 0, VXT_VIEW_TO_SCREEN_HINT_T, VXT_PERSPECTIVE), VXE_OK);
    ASSERT_EQ(PartSetF(VXT_MATRIX, 0, VXT_HITHER_Z_F, hither), VXE_OK);
    ASSERT_EQ(PartSetF(VXT_MATRIX, 0, VXT_YON_Z_F, yon), VXE_OK);
}

void RenderTest::ModelToView(const vx_matrix34 &m)
{
    ASSERT_EQ(PartSetP(VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_M34_F, &m), VXE_OK);
}

void RenderTest::PointLight(int index, vx_vector3 position, vx_uint32 colour_rgb, float c, float l, float q)
{
    // Seven entries are used and the eighth stays zero to end the list.
    vx_token_value tv[8] = {};
    tv[0].t = VXT_TYPE_T, tv[0].v.t = VXT_POINT;
    tv[1].t = VXT_POSITION_V3_F, tv[1].v.v_f = &position.x;
    tv[2].t = VXT_COLOUR_RGB, tv[2].v.rgb = colour_rgb;
    tv[3].t = VXT_ATTENUATION_C_F, tv[3].v.f = c;
    tv[4].t = VXT_ATTENUATION_L_F, tv[4].v.f = l;
    tv[5].t = VXT_ATTENUATION_Q_F, tv[5].v.f = q;
    tv[6].t = VXT_SPACE_T, tv[6].v.t = VXT_VIEW;
    ASSERT_EQ(R()->partSetMany(renderer, VXT_LIGHT, index, tv, nullptr), VXE_OK);
}

vx_error RenderTest::Draw(PreparedModel &m, vx_object *state, vx_token type)
{
    auto *f = reinterpret_cast<const vx_geometry_format_dispatch *>(model_format->dispatch);
    return f->render(model_format, renderer, m.get(), state, type);
}

// Differs from Draw in the entry it calls: renderOnScreen takes the model as being in view and
// does not clip it.
vx_error RenderTest::DrawOnScreen(PreparedModel &m, vx_object *state, vx_token type)
{
    auto *f = reinterpret_cast<const vx_geometry_format_dispatch *>(model_format->dispatch);
    return f->renderOnScreen(model_format, renderer, m.get(), state, type);
}

vx_error RenderTest::Flush() { return R()->flush(renderer, 0); }

// Returns a copy, so later draws or a Clear do not change what a test holds. The record grows
// until Clear, so a second call returns the earlier primitives again.
std::vector<primrec_primitive> RenderTest::Recorded()
{
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(Flush(), VXE_OK);
    return std::vector<primrec_primitive>(rec->prims, rec->prims + rec->count);
}

// Resets only the count of primitives; the recorder's other counters run on. Call it after
// Recorded, since primitives still batched in the renderer would otherwise arrive in the emptied
// record.
void RenderTest::Clear() { rec->count = 0; }

} // namespace quon::test
