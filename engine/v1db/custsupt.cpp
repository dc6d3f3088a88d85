// Support for custom model code while a model is drawn: the renderer's
// current matrices, and points projected to pixels with clip outcodes.
#include <cstring>

#include <vexa/fw.h>
#include <vexa/v1db.h>

#include "v1db/render_private.h"

namespace {

constexpr char kModule[] = "custsupt";

// The test is repeated after the assertion so that callers can still back out where assertions do
// not stop the program.
bool HaveRenderer()
{
    VX_ASSERT_TEXT(kModule, "v1db.renderer", v1db.renderer != nullptr);
    return v1db.renderer != nullptr;
}

// A matrix of the renderer's MATRIX part, wherever the answer points.
vx_error QueryMatrix(void *dest, size_t size, vx_token t)
{
    vx_value v{};
    vx_error r = vx::render::Renderer()->partQueryBuffer(v1db.renderer, VXT_MATRIX, 0, &v, dest, size, t);
    // The renderer may answer with a pointer to its own storage instead of filling dest, so that
    // answer is copied over. size must be the full size of the matrix that t names, as it bounds
    // the copy.
    if (r == VXE_OK && v.v_f && v.v_f != dest)
        std::memcpy(dest, v.v_f, size);
    return r;
}

// The model-to-screen matrix of the model being drawn, fetched once per
// model.
const vx_matrix4 &ModelToScreen()
{
    // The flag is set here and not cleared in these helpers, so it has to be reset whenever the
    // model or view matrix changes, or points are projected with the old matrix.
    if (!v1db.model_to_screen_valid) {
        VxModelToScreenQuery(&v1db.model_to_screen);
        v1db.model_to_screen_valid = 1;
    }
    return v1db.model_to_screen;
}

// Tests a homogeneous point against -w <= x, y, z < w: with w 2, x = 2 is X_HIGH but x = -2 is
// inside. Bits are toggled with XOR, which can clear bits of the starting value as well as set
// them, so OR is not a drop-in replacement.
vx_uint32 Outcode(const vx_vector4 &p)
{
    vx_uint32 code = VX_OUTCODE_INSIDE;
    if (p.x >= p.w)
        code ^= VX_OUTCODE_X_HIGH;
    if (p.x < -p.w)
        code ^= VX_OUTCODE_X_LOW;
    if (p.y >= p.w)
        code ^= VX_OUTCODE_Y_HIGH;
    if (p.y < -p.w)
        code ^= VX_OUTCODE_Y_LOW;
    if (p.z >= p.w)
        code ^= VX_OUTCODE_Z_HIGH;
    if (p.z < -p.w)
        code ^= VX_OUTCODE_Z_LOW;
    return code;
}

// Divides by w, which must not be zero. A point that passes all of Outcode's tests has -w <= x <
// w, so its w is above zero.
void ToPixels(vx_scalar *out, const vx_vector4 &p)
{
    out[0] = p.x / p.w * v1db.screen_x_scale + v1db.screen_x_offset;
    out[1] = p.y / p.w * v1db.screen_y_scale + v1db.screen_y_offset;
}

// The pixel is written whatever the result; the return value only reports whether z is above zero
// before the divide by w.
vx_bool Project(vx_vector2 *screen, const vx_vector4 &p)
{
    vx_scalar xy[2];
    ToPixels(xy, p);
    screen->x = xy[0];
    screen->y = xy[1];
    return p.z > 0.0f;
}

// Leaves screen untouched when an outside bit is set, so callers must look at the code before
// reading it. Depth is flipped and scaled: z / w of 0.5 becomes -16383.5.
vx_uint32 ProjectClipped(vx_vector3 *screen, const vx_vector4 &p)
{
    const vx_uint32 code = Outcode(p);
    if ((code & VX_OUTCODE_OUTSIDE) == 0) {
        vx_scalar xy[2];
        ToPixels(xy, p);
        screen->x = xy[0];
        screen->y = xy[1];
        screen->z = p.z / p.w * -32767.0f;
    }
    return code;
}

// Points are row vectors here, so (0, 0, 0, 1) times the matrix is just its last row and needs no
// multiplication.
vx_vector4 Origin()
{
    const vx_matrix4 &m = ModelToScreen();
    return vx_vector4{m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
}

// The result stays undivided because Outcode compares the coordinates with w.
vx_vector4 Point(const vx_vector3 *point)
{
    vx_vector4 p;
    VxMatrix4ApplyP(&p, point, &ModelToScreen());
    return p;
}

} // namespace

extern "C" {

// dest is set to identity first, so it holds a usable matrix even without a renderer.
void VxModelToScreenQuery(vx_matrix4 *dest)
{
    VxMatrix4Identity(dest);
    if (!HaveRenderer())
        return;
    vx_matrix4 view_to_screen;
    vx_matrix34 model_to_view;
    // The results of the queries below are ignored; starting from identity gives the product
    // defined input if a query writes nothing.
    VxMatrix4Identity(&view_to_screen);
    VxMatrix34Identity(&model_to_view);
    QueryMatrix(&view_to_screen, sizeof view_to_screen, VXT_VIEW_TO_SCREEN_M4_F);
    QueryMatrix(&model_to_view, sizeof model_to_view, VXT_MODEL_TO_VIEW_M34_F);
    VxMatrix4Mul34(dest, &model_to_view, &view_to_screen);
}

// Asks the renderer on every call instead of using the cached matrix. Without a renderer dest is
// left as it was, whereas VxModelToScreenQuery writes identity.
vx_error VxModelToViewQuery(vx_matrix34 *dest)
{
    if (!HaveRenderer())
        return VXE_FAIL;
    return QueryMatrix(dest, sizeof *dest, VXT_MODEL_TO_VIEW_M34_F);
}

vx_bool VxOriginProject(vx_vector2 *screen)
{
    return Project(screen, Origin());
}

vx_uint32 VxOriginProjectClipped(vx_vector3 *screen)
{
    return ProjectClipped(screen, Origin());
}

vx_bool VxPointProject(vx_vector2 *screen, const vx_vector3 *point)
{
    return Project(screen, Point(point));
}

vx_uint32 VxPointProjectClipped(vx_vector3 *screen, const vx_vector3 *point)
{
    return ProjectClipped(screen, Point(point));
}

void VxPointsProject(vx_vector2 *screens, const vx_vector3 *points, int npoints)
{
    for (int i = 0; i < npoints; i++)
        Project(&screens[i], Point(&points[i]));
}

// screens[i] is written only for points inside the view volume, so check outcodes[i] before using
// it. A count of zero or less does nothing.
void VxPointsProjectClipped(vx_vector3 *screens, vx_uint32 *outcodes, const vx_vector3 *points, int npoints)
{
    for (int i = 0; i < npoints; i++)
        outcodes[i] = ProjectClipped(&screens[i], Point(&points[i]));
}

} // extern "C"
