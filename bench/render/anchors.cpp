// The yardsticks: Irrlicht's Burning's Video and Mesa's llvmpipe (through
// OSMesa), drawing the same scenes with the same view. Only their public
// interfaces are used.
#define GL_GLEXT_PROTOTYPES
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <irrlicht.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdio>

#include <stb_image_write.h>

#include "bench.h"

namespace bench {

namespace {

// The anchors' frames, for looking at: FILE.png becomes FILE-NAME.png.
void WritePng(const std::string &png, const char *name, const std::vector<uint8_t> &rgba)
{
    // The last dot marks where the name goes in. A path without one gets it at the end, so shot
    // becomes shot-burnings. The pixels must be tightly packed RGBA with the top row first,
    // because the stride handed over is exactly four bytes a pixel.
    std::string path = png;
    size_t dot = path.rfind('.');
    path.insert(dot == std::string::npos ? path.size() : dot, std::string("-") + name);
    stbi_write_png(path.c_str(), View::kWidth, View::kHeight, 4, rgba.data(), View::kWidth * 4);
}

constexpr float kPi = 3.14159265358979f;

// Works in place and divides by the length, so the vector must not be zero.
void Normalise(float *v)
{
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= l, v[1] /= l, v[2] /= l;
}

// The result must not share storage with a or b, because out[0] is written before a[0] and b[0]
// are read for the other components.
void Cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

// Irrlicht is left-handed with y up: (x, y, z) of the file is (x, z, y)
// there, and its front faces wind the other way.
bool RunBurnings(const Scene &scene, const Options &o, Result *result, std::string *error)
{
    using namespace irr;
    SIrrlichtCreationParameters p;
    p.DriverType = video::EDT_BURNINGSVIDEO;
    p.DeviceType = EIDT_CONSOLE;
    p.WindowSize = core::dimension2d<u32>(View::kWidth, View::kHeight);
    p.Bits = 32;
    // The console device writes terminal codes as it starts and stops.
    std::fflush(stdout);
    // Descriptor 1 itself is redirected, which also catches output that bypasses stdio. The flush
    // before it sends our own pending text to the real output first; the flush after device
    // creation empties the library's text into /dev/null before the descriptor is restored.
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    IrrlichtDevice *device = createDeviceEx(p);
    std::fflush(stdout);
    dup2(saved, 1);
    if (device == nullptr) {
        *error = "Irrlicht: no Burning's Video device";
        return false;
    }
    device->getLogger()->setLogLevel(ELL_NONE);
    video::IVideoDriver *driver = device->getVideoDriver();
    scene::ISceneManager *smgr = device->getSceneManager();

    std::vector<video::ITexture *> textures;
    for (size_t i = 0; i < scene.textures.size(); ++i) {
        const Texture &t = scene.textures[i];
        std::vector<u32> argb(size_t(t.width) * t.height);
        for (size_t k = 0; k < argb.size(); ++k) {
            const uint8_t *c = &t.rgba[k * 4];
            // Repacks RGBA bytes into one word with alpha on top: 1, 2, 3, 255 becomes 0xFF010203.
            argb[k] = u32(c[3]) << 24 | u32(c[0]) << 16 | u32(c[1]) << 8 | c[2];
        }
        // The first false makes the image copy the pixels, so argb may go away at the end of this
        // pass. The image is ours to drop once the texture exists; the texture belongs to the
        // driver and is only borrowed here.
        video::IImage *image = driver->createImageFromData(
            video::ECF_A8R8G8B8, core::dimension2d<u32>(t.width, t.height), argb.data(), false, false);
        textures.push_back(driver->addTexture(("texture" + std::to_string(i)).c_str(), image));
        image->drop();
    }

    for (const Mesh &m : scene.meshes) {
        auto *buffer = new scene::SMeshBuffer();
        const size_t n = m.positions.size() / 3;
        buffer->Vertices.reallocate(n);
        for (size_t i = 0; i < n; ++i) {
            const float *pos = &m.positions[i * 3], *nor = &m.normals[i * 3], *uv = &m.uvs[i * 2];
            buffer->Vertices.push_back(video::S3DVertex(pos[0], pos[2], pos[1], nor[0], nor[2], nor[1],
                                                        video::SColor(255, 255, 255, 255), uv[0], 1 - uv[1]));
        }
        buffer->Indices.reallocate(m.indices.size());
        // Exchanging the last two corners turns 0, 1, 2 into 0, 2, 1 and reverses the winding;
        // without it, culling would remove the faces meant to be seen. An incomplete triangle at
        // the end of the list is ignored.
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            buffer->Indices.push_back(m.indices[i]);
            buffer->Indices.push_back(m.indices[i + 2]);
            buffer->Indices.push_back(m.indices[i + 1]);
        }
        // The scene manager culls by bounding box, so the boxes must be computed after the
        // vertices are in. The buffer's comes first because the mesh builds its own box from those
        // of its buffers.
        buffer->recalculateBoundingBox();
        video::SMaterial &mat = buffer->Material;
        mat.Lighting = true;
        mat.GouraudShading = true;
        mat.BackfaceCulling = true;
        mat.setFlag(video::EMF_BILINEAR_FILTER, true);
        // Scales components from 0..1 to 0..255, rounding down: 0.5 gives 127. Ambient and diffuse
        // share the colour, as GL_AMBIENT_AND_DIFFUSE does in RunLlvmpipe.
        const video::SColor diffuse(255, u32(m.diffuse[0] * 255), u32(m.diffuse[1] * 255), u32(m.diffuse[2] * 255));
        mat.DiffuseColor = mat.AmbientColor = diffuse;
        mat.SpecularColor = video::SColor(0, 0, 0, 0);
        if (m.texture >= 0)
            mat.setTexture(0, textures[m.texture]);
        auto *mesh = new scene::SMesh();
        mesh->addMeshBuffer(buffer);
        // The mesh holds its own reference to the buffer and the scene node one to the mesh, so
        // dropping ours leaves the scene as the owner.
        buffer->drop();
        mesh->recalculateBoundingBox();
        smgr->addMeshSceneNode(mesh);
        mesh->drop();
    }

    smgr->setAmbientLight(video::SColorf(View::kAmbient, View::kAmbient, View::kAmbient));
    // Irrlicht turns a light's radius into a linear attenuation of 1 / radius, so passing the
    // reciprocal gives the same falloff as in RunLlvmpipe: an attenuation of 0.01 becomes a radius
    // of 100.
    for (const View::Light &l : View::kLights)
        smgr->addLightSceneNode(nullptr, core::vector3df(l.position[0], l.position[2], l.position[1]),
                                video::SColorf(l.colour[0], l.colour[1], l.colour[2]), 1.0f / View::kLinearAttenuation);
    scene::ICameraSceneNode *camera = smgr->addCameraSceneNode(
        nullptr, core::vector3df(View::kEye[0], View::kEye[2], View::kEye[1]),
        core::vector3df(View::kTarget[0], View::kTarget[2], View::kTarget[1]));
    camera->setUpVector(core::vector3df(0, 1, 0));
    camera->setFOV(View::kFovDegrees * kPi / 180);
    camera->setAspectRatio(float(View::kWidth) / View::kHeight);
    camera->setNearValue(View::kNear);
    camera->setFarValue(View::kFar);

    const video::SColor clear(255, u32(View::kClear[0] * 255), u32(View::kClear[1] * 255),
                              u32(View::kClear[2] * 255));
    // Burning's draws as each buffer is handed over; presenting (endScene)
    // is left out.
    result->ms = Measure(o, [&] {
        // Clears colour and depth, so each measured frame starts from the same state.
        driver->beginScene(true, true, clear);
        smgr->drawAll();
    });
    result->type = "ARGB_8888";
    // The picture is taken after Measure has returned, so reading it back does not count towards
    // the result.
    if (!o.png.empty())
        if (video::IImage *shot = driver->createScreenShot()) {
            std::vector<uint8_t> rgba(size_t(View::kWidth) * View::kHeight * 4);
            for (int y = 0; y < View::kHeight; ++y)
                for (int x = 0; x < View::kWidth; ++x) {
                    video::SColor c = shot->getPixel(x, y);
                    uint8_t *d = &rgba[(size_t(y) * View::kWidth + x) * 4];
                    d[0] = uint8_t(c.getRed()), d[1] = uint8_t(c.getGreen()), d[2] = uint8_t(c.getBlue()), d[3] = 255;
                }
            shot->drop();
            WritePng(o.png, "burnings", rgba);
        }
    // Dropping the device can print too, so it happens with output redirected again, flushed on
    // both sides as at creation. Once descriptor 1 is restored it no longer depends on the two
    // spare descriptors, which can be closed.
    std::fflush(stdout);
    dup2(null, 1);
    device->drop();
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    return true;
}

// Fixed-function OpenGL 1.5: vertex buffers, two positional lights,
// modulated bilinear textures, back faces culled, 16-bit depth.
bool RunLlvmpipe(const Scene &scene, const Options &o, bool rgb565, Result *result, std::string *error)
{
    OSMesaContext ctx = OSMesaCreateContextExt(rgb565 ? OSMESA_RGB_565 : OSMESA_RGBA, 16, 0, 0, nullptr);
    if (ctx == nullptr) {
        *error = "OSMesa: no context";
        return false;
    }
    // OSMesa draws straight into this memory, so it must outlive the context's use. It has four
    // bytes a pixel; RGB_565 fills only half of it.
    std::vector<uint32_t> buffer(size_t(View::kWidth) * View::kHeight);
    if (!OSMesaMakeCurrent(ctx, buffer.data(), rgb565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, View::kWidth,
                           View::kHeight)) {
        *error = "OSMesa: cannot make the context current";
        OSMesaDestroyContext(ctx);
        return false;
    }

    std::vector<GLuint> textures(scene.textures.size());
    glGenTextures(GLsizei(textures.size()), textures.data());
    for (size_t i = 0; i < textures.size(); ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
        // the texture would be incomplete and not applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, scene.textures[i].width, scene.textures[i].height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, scene.textures[i].rgba.data());
    }
    struct Buffers {
        GLuint vertices, indices;
        GLsizei count;
    };
    std::vector<Buffers> meshes;
    for (const Mesh &m : scene.meshes) {
        Buffers b{};
        const size_t n = m.positions.size() / 3;
        std::vector<float> interleaved;
        // Eight floats make a vertex of 32 bytes: position at byte 0, normal at 12, texture
        // coordinates at 24. The pointer calls in the draw loop must agree with this layout.
        interleaved.reserve(n * 8);
        for (size_t i = 0; i < n; ++i) {
            interleaved.insert(interleaved.end(), &m.positions[i * 3], &m.positions[i * 3] + 3);
            interleaved.insert(interleaved.end(), &m.normals[i * 3], &m.normals[i * 3] + 3);
            interleaved.insert(interleaved.end(), &m.uvs[i * 2], &m.uvs[i * 2] + 2);
        }
        glGenBuffers(1, &b.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * 4), interleaved.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &b.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indices);
        // Indices are two bytes each, matching GL_UNSIGNED_SHORT in the draw call, so a mesh can
        // address at most 65536 vertices.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 2), m.indices.data(), GL_STATIC_DRAW);
        b.count = GLsizei(m.indices.size());
        meshes.push_back(b);
    }

    glViewport(0, 0, View::kWidth, View::kHeight);
    glMatrixMode(GL_PROJECTION);
    // Dividing by 360 rather than 180 takes half the vertical angle: 90 degrees gives f = 1. The
    // matrix is stored by columns and maps the near plane to -1 and the far plane to 1. With n = 1
    // and fa = 3 the depth terms are -2 and -3, so z = -3 gives (6 - 3) / 3 = 1.
    const float f = 1.0f / std::tan(View::kFovDegrees * kPi / 360), a = float(View::kWidth) / View::kHeight;
    const float n = View::kNear, fa = View::kFar;
    const GLfloat projection[16] = {f / a, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1,
                                    0, 0, 2 * fa * n / (n - fa), 0};
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    float forward[3] = {View::kTarget[0] - View::kEye[0], View::kTarget[1] - View::kEye[1],
                        View::kTarget[2] - View::kEye[2]};
    Normalise(forward);
    const float up[3] = {0, 0, 1};
    float side[3], upward[3];
    // The view must not point straight up or down, or this product would be zero. Its length is
    // the sine of the angle between its inputs, hence the normalising; upward needs none, being
    // the product of two perpendicular unit vectors.
    Cross(forward, up, side);
    Normalise(side);
    Cross(side, forward, upward);
    const GLfloat look[16] = {side[0], upward[0], -forward[0], 0, side[1], upward[1], -forward[1], 0,
                              side[2], upward[2], -forward[2], 0, 0, 0, 0, 1};
    glLoadMatrixf(look);
    // Applied to vertices before the rotation loaded above, so the eye moves to the origin first
    // and the axes are turned afterwards.
    glTranslatef(-View::kEye[0], -View::kEye[1], -View::kEye[2]);

    glEnable(GL_LIGHTING);
    const GLfloat ambient[4] = {View::kAmbient, View::kAmbient, View::kAmbient, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int i = 0; i < 2; ++i) {
        const View::Light &l = View::kLights[i];
        const GLfloat position[4] = {l.position[0], l.position[1], l.position[2], 1};
        const GLfloat colour[4] = {l.colour[0], l.colour[1], l.colour[2], 1}, black[4] = {0, 0, 0, 1};
        // OpenGL transforms a light position by the modelview matrix current at this call, so the
        // view has to be loaded already. Set earlier, the lights would be fixed to the camera.
        glLightfv(GL_LIGHT0 + i, GL_POSITION, position);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, colour);
        glLightfv(GL_LIGHT0 + i, GL_SPECULAR, black);
        // The constant term defaults to 1 and has to be cleared to leave brightness as 1 / (k *
        // distance): with k = 0.01, a light 200 units away counts half.
        glLightf(GL_LIGHT0 + i, GL_CONSTANT_ATTENUATION, 0);
        glLightf(GL_LIGHT0 + i, GL_LINEAR_ATTENUATION, View::kLinearAttenuation);
        glEnable(GL_LIGHT0 + i);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClearColor(View::kClear[0], View::kClear[1], View::kClear[2], 1);

    result->ms = Measure(o, [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (size_t i = 0; i < meshes.size(); ++i) {
            const Mesh &m = scene.meshes[i];
            const GLfloat diffuse[4] = {m.diffuse[0], m.diffuse[1], m.diffuse[2], 1};
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, diffuse);
            // Texturing stays as the previous mesh left it, so both cases must set it.
            if (m.texture >= 0) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, textures[m.texture]);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            glBindBuffer(GL_ARRAY_BUFFER, meshes[i].vertices);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshes[i].indices);
            // Each pointer call records the array buffer bound at that moment, so the binding must
            // come first; the pointer arguments are then byte offsets into that buffer.
            glVertexPointer(3, GL_FLOAT, 32, nullptr);
            glNormalPointer(GL_FLOAT, 32, reinterpret_cast<void *>(12));
            glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<void *>(24));
            glDrawElements(GL_TRIANGLES, meshes[i].count, GL_UNSIGNED_SHORT, nullptr);
        }
        // Llvmpipe may queue drawing for later, so the frame has to be finished inside the timed
        // function for its rasterising to be counted.
        glFinish();
    });
    result->type = rgb565 ? "RGB_565" : "RGBX_888";
    if (!o.png.empty()) {
        std::vector<uint8_t> rgba(size_t(View::kWidth) * View::kHeight * 4);
        glReadPixels(0, 0, View::kWidth, View::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Swaps rows from the outside in, so with 480 rows, row 0 trades with 479 and the loop
        // stops at the middle.
        for (int y = 0; y < View::kHeight / 2; ++y) // bottom row first
            std::swap_ranges(rgba.begin() + size_t(y) * View::kWidth * 4, rgba.begin() + size_t(y + 1) * View::kWidth * 4,
                             rgba.begin() + size_t(View::kHeight - 1 - y) * View::kWidth * 4);
        WritePng(o.png, "llvmpipe", rgba);
    }
    // The context shares nothing with another, so its textures and vertex buffers go with it. It
    // is destroyed while the pixel buffer still exists.
    OSMesaDestroyContext(ctx);
    return true;
}

} // namespace bench
