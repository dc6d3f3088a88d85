// Texture coordinates from vertex positions, and the matrix that fits a
// model's box to the mapping's unit range.
#include <cmath>

#include <vexa/fw.h>
#include <vexa/v1db.h>

namespace {

// An angle as a fraction of a turn in [0, 1): counted in the engine's
// 65536 units per turn, negative angles wrapping into the upper half.
vx_scalar TurnFraction(double y, double x)
{
    return static_cast<vx_scalar>(VxAngleFromUnits(std::atan2(y, x) * VX_RADIAN_TO_ANGLE)) / 65536.0f;
}

constexpr vx_vector3 kAxes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

vx_vector3 Axis(int axis)
{
    if (axis < 0 || axis > 5) {
        VxWarning("VxModelFitMap: axis %d is not one of 0 to 5", axis);
        return {0, 0, 0};
    }
    return kAxes[axis];
}

} // namespace

extern "C" {

void VxModelApplyMap(vx_model *model, int map_type, const vx_matrix34 *xform)
{
    if (model->vertices == nullptr || map_type < VX_APPLYMAP_PLANE || map_type > VX_APPLYMAP_NONE)
        return; // no mapping of that number: the coordinates stay
    for (int i = 0; i < model->nvertices; ++i) {
        vx_vertex &v = model->vertices[i];
        vx_vector3 p = v.p;
        if (xform != nullptr)
            VxMatrix34ApplyP(&p, &v.p, xform);
        const double x = p.x, y = p.y, z = p.z;
        switch (map_type) {
        case VX_APPLYMAP_PLANE:
            v.map = {(p.x + 1) / 2, (p.y + 1) / 2};
            break;
        case VX_APPLYMAP_SPHERE:
            v.map = {TurnFraction(-z, x), 1 - 2 * TurnFraction(std::sqrt(z * z + x * x), y)};
            break;
        case VX_APPLYMAP_CYLINDER:
            v.map = {TurnFraction(-z, x), (p.y + 1) / 2};
            break;
        case VX_APPLYMAP_DISC:
            v.map = {TurnFraction(-y, x), static_cast<vx_scalar>(std::sqrt(y * y + x * x))};
            break;
        default:
            v.map = {0, 0};
            break;
        }
    }
}

vx_matrix34 *VxModelFitMap(vx_model *model, int axis_0, int axis_1, vx_matrix34 *transform)
{
    const vx_bounds3 &b = model->bounds;
    const vx_scalar lo[3] = {b.min.x, b.min.y, b.min.z};
    const vx_scalar hi[3] = {b.max.x, b.max.y, b.max.z};
    const vx_vector3 a = Axis(axis_0);
    const vx_vector3 c = Axis(axis_1);
    vx_vector3 axc;
    VxVector3Cross(&axc, &a, &c);
    // Row i is the image of model axis i: scaled, then turned so that x runs
    // along a, y along b and z along a x b.
    const vx_vector3 turned[3] = {{a.x, c.x, axc.x}, {a.y, c.y, axc.y}, {a.z, c.z, axc.z}};
    vx_vector3 t{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const vx_scalar scale = hi[i] == lo[i] ? 1.0f : 2.0f / (hi[i] - lo[i]);
        const vx_scalar centre = (lo[i] + hi[i]) / 2;
        vx_vector3 row;
        VxVector3Scale(&row, &turned[i], scale);
        transform->m[i][0] = row.x;
        transform->m[i][1] = row.y;
        transform->m[i][2] = row.z;
        vx_vector3 shift;
        VxVector3Scale(&shift, &row, -centre);
        VxVector3Accumulate(&t, &shift);
    }
    transform->m[3][0] = t.x;
    transform->m[3][1] = t.y;
    transform->m[3][2] = t.z;
    return transform;
}

} // extern "C"
