// Screen depth and camera space: screen depth runs linearly from -32768 at
// the hither plane to 32768 at the yon plane.
#include <vexa/v1db.h>

namespace {

// These limits are both the clamp bounds and the values returned at the two planes, so the
// conversions in each direction must share them.
constexpr vx_scalar kDepthLow = -32768;
constexpr vx_scalar kDepthHigh = 32768;

// The cast checks nothing: the actor must carry a vx_camera in type_data.
const vx_camera &CameraOf(vx_actor *camera)
{
    return *static_cast<const vx_camera *>(camera->type_data);
}

} // namespace

extern "C" {

// With hither 1 and yon 5, z 4 gives 32768 * (8 - 6) / 4 = 16384. The two clamps also guard the
// division, since it is reached only when hither < z < yon.
vx_scalar VxCameraZToScreenDepth(vx_scalar z, const vx_camera *camera)
{
    vx_scalar hither = camera->hither_z;
    vx_scalar yon = camera->yon_z;
    if (z <= hither)
        return kDepthLow;
    if (z >= yon)
        return kDepthHigh;
    return 32768 * (2 * z - yon - hither) / (yon - hither);
}

// Inverse of VxCameraZToScreenDepth: with planes 1 and 5, depth 16384 gives 3 + 4 * 16384 / 65536
// = 4.
vx_scalar VxScreenDepthToCameraZ(vx_scalar depth, const vx_camera *camera)
{
    vx_scalar hither = camera->hither_z;
    vx_scalar yon = camera->yon_z;
    if (depth <= kDepthLow)
        return hither;
    if (depth >= kDepthHigh)
        return yon;
    return (hither + yon) / 2 + (yon - hither) * depth / 65536;
}

// The result is negative in front of the camera, unlike the positive distance of
// VxScreenDepthToCameraZ.
vx_scalar VxScreenDepthToCameraSpaceZ(vx_actor *camera, vx_scalar depth)
{
    const vx_camera &c = CameraOf(camera);
    vx_scalar hither = c.hither_z;
    vx_scalar yon = c.yon_z;
    if (depth <= kDepthLow)
        return -hither;
    if (depth >= kDepthHigh)
        return -yon;
    switch (c.type) {
    case VX_CAMERA_PARALLEL:
        return -((hither + yon) / 2 + (yon - hither) * depth / 65536);
    // Perspective depth is not linear in z: planes 1 and 5 at depth 0 give 10 / -6, about -1.67,
    // not -3. Between the clamps the divisor runs from -2 * yon to -2 * hither, so it stays off
    // zero while hither is positive.
    case VX_CAMERA_PERSPECTIVE:
        return 2 * yon * hither / ((yon - hither) * depth / 32768 - (hither + yon));
    default:
        return 0;
    }
}

void VxScreenXYZToCamera(vx_vector3 *point, vx_actor *camera, const vx_pixelmap *screen, vx_int16 x, vx_int16 y,
                         vx_scalar depth)
{
    const vx_camera &c = CameraOf(camera);
    vx_scalar z = VxScreenDepthToCameraSpaceZ(camera, depth);
    vx_scalar w = screen->width;
    vx_scalar h = screen->height;
    // u runs from 1 at the left edge to -1 at the right, and v from -1 at the top to 1 at the
    // bottom. The parallel case negates both; the perspective case relies on the negative z to do
    // so.
    vx_scalar u = (w - 2 * static_cast<vx_scalar>(x + screen->origin_x)) / w;
    vx_scalar v = (2 * static_cast<vx_scalar>(y + screen->origin_y) - h) / h;
    switch (c.type) {
    case VX_CAMERA_PARALLEL:
        *point = {-u * c.width * c.aspect / 2, -v * c.height / 2, z};
        break;
    case VX_CAMERA_PERSPECTIVE: {
        vx_angle half = static_cast<vx_angle>(c.field_of_view >> 1);
        vx_scalar cot = VxAngleCos(half) / VxAngleSin(half);
        *point = {c.aspect * u * z / cot, v * z / cot, z};
        break;
    }
    default:
        *point = {0, 0, z};
        break;
    }
}

} // extern "C"
