// mklevel: writes the sample level the program ships, in the data root's
// layout: a room with textured walls and floor, a few objects, point and
// spot lights and a camera as a 3D Studio file, its TGA textures beside it,
// and a VUE file animating its objects where the animation editor reads it.
// It also makes level textures of other images: the game lights textures
// through shade tables made from its palette, so their texels must be
// colours of that palette.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

#include <strings.h>

#include <vexa/vexa.h>

#include "level3ds.h"
#include "standard_options.h"

namespace quon::mklevel {
namespace {

const char kUsage[] = "usage: mklevel PALETTE ROOT\n"
                      "       mklevel -t PALETTE IMAGE OUT.tga\n"
                      "Writes the sample level, its textures and its VUE animation below ROOT,\n"
                      "in the data root's layout; the textures use the colours of PALETTE\n"
                      "(a pixelmap file holding a 256-entry palette, such as the game's\n"
                      "winstd.pal) from entry 64 on: 0 to 63 are the grey ramp untextured\n"
                      "materials shade through. With -t, writes IMAGE (PNG, JPEG, BMP or\n"
                      "true-colour TGA) as a level texture in those colours: an 8-bit\n"
                      "colour-mapped TGA image whose sides are powers of two, at most 256.\n";

// Where File/Open starts, and where "Import VUE..." reads.
constexpr char kLevelDir[] = "drive_c/quon/workdir/";
constexpr char kLevelFile[] = "room.3ds";
constexpr char kVueDir[] = "drive_c/quon/fli/1-1anim/";
constexpr char kVueFile[] = "voit01.vue";

constexpr int kTextureSize = 64;
constexpr int kVueFrames = 60;

// The room, in the file's axes (z up): 100 units square, walls 50 high.
constexpr float kHalf = 50, kFloor = -15, kWallHeight = 50;

void Report(const char *message)
{
    std::fprintf(stderr, "mklevel: %s\n", message);
}

constexpr vx_diaghandler kHandler{
    .identifier = "mklevel",
    .warning = Report,
    .failure = Report,
};

// A grid of nu by nv quads from origin along du and dv, facing du x dv; the
// texture repeats ru times along du and rv times along dv.
void Grid(Mesh &m, Vec3 origin, Vec3 du, Vec3 dv, int nu, int nv, float ru, float rv, uint32_t smoothing)
{
    const uint16_t base = static_cast<uint16_t>(m.vertices.size());
    for (int j = 0; j <= nv; j++)
        for (int i = 0; i <= nu; i++) {
            const float s = static_cast<float>(i) / nu, t = static_cast<float>(j) / nv;
            m.vertices.push_back(origin + du * s + dv * t);
            m.uv.push_back(s * ru);
            m.uv.push_back(t * rv);
        }
    auto at = [&](int i, int j) { return static_cast<uint16_t>(base + j * (nu + 1) + i); };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), smoothing});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1), smoothing});
        }
}

// An axis-aligned box standing on its base centre, each side mapped whole.
Mesh Box(const char *name, const char *material, Vec3 base, Vec3 size)
{
    Mesh m{name, material, {}, {}, {}};
    const Vec3 lo{base.x - size.x / 2, base.y - size.y / 2, base.z};
    const Vec3 x{size.x, 0, 0}, y{0, size.y, 0}, z{0, 0, size.z};
    Grid(m, lo, y, x, 1, 1, 1, 1, 0);                     // bottom
    Grid(m, lo + z, x, y, 1, 1, 1, 1, 0);                 // top
    Grid(m, lo, x, z, 1, 1, 1, 1, 0);                     // front
    Grid(m, lo + x + y, x * -1, z, 1, 1, 1, 1, 0);        // back
    Grid(m, lo + y, y * -1, z, 1, 1, 1, 1, 0);            // left
    Grid(m, lo + x, y, z, 1, 1, 1, 1, 0);                 // right
    return m;
}

// A round column standing on its base centre: smooth sides, flat caps.
Mesh Column(const char *name, const char *material, Vec3 base, float radius, float height, int sides)
{
    Mesh m{name, material, {}, {}, {}};
    auto rim = [&](int i, float z) {
        const double a = 2 * std::numbers::pi * i / sides;
        return Vec3{base.x + radius * static_cast<float>(std::cos(a)),
                    base.y + radius * static_cast<float>(std::sin(a)), base.z + z};
    };
    for (int i = 0; i <= sides; i++) {
        m.vertices.push_back(rim(i, 0));
        m.vertices.push_back(rim(i, height));
    }
    for (int i = 0; i < sides; i++) {
        const uint16_t b0 = static_cast<uint16_t>(2 * i), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        m.faces.push_back({b0, b1, t1, 1});
        m.faces.push_back({b0, t1, t0, 1});
    }
    const uint16_t top = static_cast<uint16_t>(m.vertices.size());
    m.vertices.push_back(base + Vec3{0, 0, height});
    for (int i = 0; i < sides; i++)
        m.faces.push_back({top, static_cast<uint16_t>(2 * i + 1), static_cast<uint16_t>(2 * i + 3), 2});
    return m;
}

Mesh Pyramid(const char *name, const char *material, Vec3 base, float side, float height)
{
    Mesh m{name, material, {}, {}, {}};
    const float h = side / 2;
    m.vertices = {base + Vec3{-h, -h, 0}, base + Vec3{h, -h, 0}, base + Vec3{h, h, 0}, base + Vec3{-h, h, 0},
                  base + Vec3{0, 0, height}};
    m.faces = {{0, 1, 4, 0}, {1, 2, 4, 0}, {2, 3, 4, 0}, {3, 0, 4, 0}, {0, 2, 1, 0}, {0, 3, 2, 0}};
    return m;
}

Mesh Sphere(const char *name, const char *material, Vec3 centre, float radius, int slices, int stacks)
{
    Mesh m{name, material, {}, {}, {}};
    for (int j = 0; j <= stacks; j++) {
        const double polar = std::numbers::pi * j / stacks;
        for (int i = 0; i <= slices; i++) {
            const double a = 2 * std::numbers::pi * i / slices;
            m.vertices.push_back(centre + Vec3{static_cast<float>(std::sin(polar) * std::cos(a)),
                                               static_cast<float>(std::sin(polar) * std::sin(a)),
                                               static_cast<float>(-std::cos(polar))} *
                                              radius);
        }
    }
    auto at = [&](int i, int j) { return static_cast<uint16_t>(j * (slices + 1) + i); };
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            if (j > 0)
                m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), 1});
            if (j < stacks - 1)
                m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1), 1});
        }
    return m;
}

Scene Room()
{
    Scene s;
    s.materials = {
        {"BRICK", {70, 60, 55}, {235, 230, 225}, {30, 30, 30}, 10, kGouraud, "BRICK.TGA"},
        {"TILES", {60, 60, 60}, {225, 225, 225}, {70, 70, 70}, 25, kGouraud, "TILES.TGA"},
        {"CRATE", {60, 55, 45}, {230, 220, 200}, {20, 20, 20}, 5, kFlat, "CRATE.TGA"},
        {"STONE", {45, 45, 50}, {150, 155, 170}, {90, 90, 90}, 30, kGouraud, ""},
        {"GOLD", {60, 45, 10}, {230, 180, 40}, {255, 240, 180}, 60, kFlat, ""},
        {"RUBY", {50, 10, 10}, {200, 40, 50}, {255, 255, 255}, 70, kGouraud, ""},
    };
    const Vec3 x{2 * kHalf, 0, 0}, y{0, 2 * kHalf, 0}, up{0, 0, kWallHeight};
    Mesh floor{"floor", "TILES", {}, {}, {}};
    Grid(floor, {-kHalf, -kHalf, kFloor}, x, y, 8, 8, 4, 4, 1);
    // The walls face into the room; the side towards the camera is open.
    Mesh walls{"walls", "BRICK", {}, {}, {}};
    Grid(walls, {-kHalf, kHalf, kFloor}, x, up, 8, 4, 4, 2, 1);
    Grid(walls, {-kHalf, -kHalf, kFloor}, y, up, 8, 4, 4, 2, 2);
    Grid(walls, {kHalf, kHalf, kFloor}, y * -1, up, 8, 4, 4, 2, 4);
    s.meshes = {
        floor,
        walls,
        Box("crate", "CRATE", {-25, 12, kFloor}, {16, 16, 16}),
        Column("column", "STONE", {30, 30, kFloor}, 6, kWallHeight, 12),
        Pyramid("pyramid", "GOLD", {25, -22, kFloor}, 16, 18),
        Sphere("globe", "RUBY", {0, 0, kFloor + 10}, 10, 16, 10),
    };
    s.lights = {
        {"lamp", {0, -10, 30}, {255, 240, 210}},
        {"spot", {-40, -45, 40}, {130, 170, 255}, true, {0, 0, kFloor + 10}, 20, 35},
        {"fill", {35, -45, 5}, {90, 90, 110}},
    };
    s.cameras = {{"camera01", {0, -110, 10}, {0, 0, 0}, 0, 35}};
    return s;
}

// Textures: 8-bit colour-mapped TGA images in the game's palette, as a
// level's textures are, since the shade tables are made from that palette.
// They take the colour cube of its upper entries; the grey ramp below is
// what untextured materials shade through.
constexpr int kFirstTextureEntry = 64;

vx_pixelmap *PaletteLoad(const char *name)
{
    vx_pixelmap *pm = VxPixelmapLoad(name);
    if (pm == nullptr || pm->type != VX_PMT_RGBX_888 || pm->width * pm->height != 256) {
        std::fprintf(stderr, "mklevel: %s holds no 256-entry palette\n", name);
        if (pm)
            VxPixelmapFree(pm);
        return nullptr;
    }
    return pm;
}

// A repeatable noise, so every build ships the same pictures.
double Noise(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

struct Colour {
    double r, g, b;
};

Colour Brick(int x, int y)
{
    const int row = y / 8, shifted = (x + (row % 2) * 8) % 64;
    if (y % 8 == 7 || shifted % 16 == 15)
        return {150, 145, 135}; // mortar
    const double tone = Noise(shifted / 16, row, 1) * 40 + Noise(x, y, 2) * 24;
    return {140 + tone, 50 + tone / 2, 35 + tone / 3};
}

Colour Tiles(int x, int y)
{
    if (x % 32 == 0 || y % 32 == 0)
        return {40, 40, 45}; // grout
    const bool light = (x / 32 + y / 32) % 2 == 0;
    const double grain = Noise(x, y, 3) * 20;
    return light ? Colour{200 + grain, 195 + grain, 180 + grain} : Colour{90 + grain, 95 + grain, 110 + grain};
}

Colour Crate(int x, int y)
{
    const bool frame = x < 6 || x > 57 || y < 6 || y > 57;
    const bool brace = std::abs(x - y) < 5;
    const double grain = Noise(x / 3, y, 4) * 30 + (y % 11 == 0 ? -40 : 0);
    if (frame || brace)
        return {120 + grain, 80 + grain / 2, 40};
    return {185 + grain, 135 + grain, 75 + grain / 2};
}

// A texture as a colour-mapped TGA image, bottom row first.
bool TgaWrite(const std::string &path, vx_pixelmap *texture)
{
    if (texture == nullptr)
        return false;
    const int width = texture->width, height = texture->height;
    unsigned char header[18] = {};
    header[1] = 1;            // colour map present
    header[2] = 1;            // colour-mapped
    header[5] = 0;            // first entry 0, 256 entries
    header[6] = 1;
    header[7] = 24;           // entry bits
    header[12] = static_cast<unsigned char>(width);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = 8;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "mklevel: cannot write %s\n", path.c_str());
        return false;
    }
    std::fwrite(header, 1, sizeof header, f);
    // Palette slots hold blue, green, red and a spare byte, as the file's
    // entries without the spare.
    const vx_pixelmap *palette = texture->palette;
    for (int i = 0; i < 256; i++)
        std::fwrite(static_cast<const unsigned char *>(palette->pixels) + std::ptrdiff_t{i} * palette->row_bytes, 1,
                    3, f);
    for (int y = height - 1; y >= 0; y--)
        std::fwrite(static_cast<const unsigned char *>(texture->pixels) + std::ptrdiff_t{y} * texture->row_bytes, 1,
                    static_cast<size_t>(width), f);
    return std::fclose(f) == 0;
}

bool Texture(const std::string &path, vx_pixelmap *palette, Colour (*texel)(int, int))
{
    vx_pixelmap *texture = VxTextureMake(
        kTextureSize, kTextureSize,
        [](int x, int y, double rgb[3], void *arg) {
            const Colour c = (*static_cast<Colour (**)(int, int)>(arg))(x, y);
            rgb[0] = c.r;
            rgb[1] = c.g;
            rgb[2] = c.b;
        },
        &texel, palette, kFirstTextureEntry);
    const bool ok = TgaWrite(path, texture);
    if (texture)
        VxPixelmapFree(texture);
    return ok;
}

bool HasTgaName(const char *name)
{
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".tga") == 0;
}

// An image of another program as a level texture. True-colour TGA images
// go through the engine's own TGA reader.
bool TextureConvert(const char *name, const std::string &out, vx_pixelmap *palette)
{
    vx_pixelmap *image = HasTgaName(name) ? VxTgaLoad(name, 0) : VxTextureImageLoad(name);
    if (image == nullptr)
        return false;
    vx_pixelmap *texture = VxTextureInPalette(image, palette, kFirstTextureEntry);
    VxPixelmapFree(image);
    const bool ok = TgaWrite(out, texture);
    if (texture)
        VxPixelmapFree(texture);
    return ok;
}

// A turn of angle about z through centre, as a VUE transform line: the
// three rows of the rotation, then the translation.
void TransformLine(std::FILE *f, const char *name, Vec3 centre, double angle, Vec3 move)
{
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    const Vec3 row0{c + 0.0f, s + 0.0f, 0}, row1{-s + 0.0f, c + 0.0f, 0}, row2{0, 0, 1};
    // p' = p R + t keeps the centre in place when t = centre - centre R.
    const Vec3 turned = row0 * centre.x + row1 * centre.y + row2 * centre.z;
    // Adding 0 turns -0 into 0, which reads better in the file.
    const Vec3 t = centre - turned + move + Vec3{0, 0, 0};
    std::fprintf(f, "transform \"%s\" %f %f %f %f %f %f %f %f %f %f %f %f\n", name, row0.x, row0.y, row0.z, row1.x,
                 row1.y, row1.z, row2.x, row2.y, row2.z, t.x, t.y, t.z);
}

// One turn of the crate and the pyramid, and the globe rolling round the
// room's centre, over the animation's frames.
bool VueWrite(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "mklevel: cannot write %s\n", path.c_str());
        return false;
    }
    std::fputs("VERSION 201\n", f);
    for (int frame = 0; frame < kVueFrames; frame++) {
        const double turn = 2 * std::numbers::pi * frame / kVueFrames;
        std::fprintf(f, "\nframe %d\n", frame);
        TransformLine(f, "crate", {-25, 12, kFloor}, turn, {0, 0, 0});
        TransformLine(f, "pyramid", {25, -22, kFloor}, -turn, {0, 0, 0});
        TransformLine(f, "globe", {0, 0, kFloor + 10}, 0,
                      {static_cast<float>(12 * std::sin(turn)), static_cast<float>(12 * std::cos(turn) - 12), 0});
        std::fprintf(f, "camera %f %f %f %f %f %f %f %f\n", 0.0, -110.0, 10.0, 0.0, 0.0, 0.0, 0.0, 54.4);
    }
    return std::fclose(f) == 0;
}

bool FileWrite(const std::string &path, const std::string &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "mklevel: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

bool DirectoriesMake(const std::string &path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
        std::fprintf(stderr, "mklevel: cannot make %s: %s\n", path.c_str(), ec.message().c_str());
    return !ec;
}

// The engine reads the palette and makes the textures; it runs for the
// whole of a run.
class Engine {
public:
    Engine()
    {
        VxDiagHandlerSet(&kHandler);
        started_ = VxBegin() == VXE_OK;
        if (!started_)
            std::fputs("mklevel: the engine did not start\n", stderr);
    }
    ~Engine()
    {
        if (started_)
            VxEnd();
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    bool started() const { return started_; }

private:
    bool started_;
};

int Main(int argc, char **argv)
{
    if (const std::optional<int> status = tools::StandardOptions(argc, argv, "mklevel", kUsage))
        return *status;
    const bool convert = argc == 5 && std::strcmp(argv[1], "-t") == 0;
    if (!convert && argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Engine engine;
    if (!engine.started())
        return 1;
    vx_pixelmap *palette = PaletteLoad(argv[convert ? 2 : 1]);
    if (palette == nullptr)
        return 1;
    if (convert)
        return TextureConvert(argv[3], argv[4], palette) ? 0 : 1;

    const std::string root = std::string(argv[2]) + "/";
    if (!DirectoriesMake(root + kLevelDir) || !DirectoriesMake(root + kVueDir))
        return 1;
    std::string error;
    const std::string level = Level3dsBytes(Room(), &error);
    if (level.empty()) {
        std::fprintf(stderr, "mklevel: %s\n", error.c_str());
        return 1;
    }
    // The file names the textures in capitals; they lie beside it in lower
    // case, as levels copied from elsewhere often do.
    const std::string dir = root + kLevelDir;
    const bool ok = FileWrite(dir + kLevelFile, level) && Texture(dir + "brick.tga", palette, Brick) &&
                    Texture(dir + "tiles.tga", palette, Tiles) && Texture(dir + "crate.tga", palette, Crate) &&
                    VueWrite(root + kVueDir + kVueFile);
    return ok ? 0 : 1;
}

} // namespace
} // namespace quon::mklevel

int main(int argc, char **argv)
{
    return quon::mklevel::Main(argc, argv);
}
