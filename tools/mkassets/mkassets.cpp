// mkassets: writes the files the game reads at every start, in the data
// root's layout below the given directory: the palette, the shade tables
// made from it, the console backdrop and the start-up test image.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <vexa/vexa.h>

namespace {

const char kUsage[] = "usage: mkassets ROOT\n"
                      "Writes the game's palette, shade tables, console backdrop and start-up\n"
                      "test image below ROOT, in the data root's layout.\n";

constexpr char kGameDir[] = "drive_c/quon/";

struct Rgb {
    int r, g, b;
};

void Report(const char *message)
{
    std::fprintf(stderr, "mkassets: %s\n", message);
}

constexpr vx_diaghandler kHandler{
    .identifier = "mkassets",
    .warning = Report,
    .failure = Report,
};

// Entries 0 to 63 are a grey ramp from black to white: untextured materials
// of an imported level (index base 0, range 63) shade through them in 8
// bits. The rest is the colour cube textures are quantised to: 6 reds, 8
// greens and 4 blues (the eye parts greens best and blues least), white
// last, the colour text and the pointer are drawn with.
constexpr int kRampEntries = 64;
constexpr int kReds = 6, kGreens = 8, kBlues = 4;
static_assert(kRampEntries + kReds * kGreens * kBlues == 256);

int Level(int step, int steps)
{
    return step * 255 / (steps - 1);
}

void PaletteMake(Rgb palette[256])
{
    for (int i = 0; i < kRampEntries; i++) {
        const int grey = Level(i, kRampEntries);
        palette[i] = {grey, grey, grey};
    }
    int i = kRampEntries;
    for (int r = 0; r < kReds; r++)
        for (int g = 0; g < kGreens; g++)
            for (int b = 0; b < kBlues; b++)
                palette[i++] = {Level(r, kReds), Level(g, kGreens), Level(b, kBlues)};
}

int Nearest(const Rgb palette[256], Rgb c)
{
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 256; i++) {
        const long dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Rows 0 to 63 are the ramp of materials with index base 0 and range 63,
// rows 64 to 95 that of base 64 and range 31 (the textured materials a
// level import makes): dark to the texel's own colour.
constexpr int kShadeRows = 96;

double ShadeLevel(int row)
{
    return row < 64 ? row / 63.0 : (row - 64) / 31.0;
}

vx_uint32 Pack(vx_uint8 type, Rgb c)
{
    if (type == VX_PMT_RGB_555)
        return static_cast<vx_uint32>(c.r >> 3 << 10 | c.g >> 3 << 5 | c.b >> 3);
    return static_cast<vx_uint32>(c.r >> 3 << 11 | c.g >> 2 << 5 | c.b >> 3);
}

bool Save(const std::string &path, vx_pixelmap *pm)
{
    if (VxPixelmapSave(path.c_str(), pm) != 1) {
        std::fprintf(stderr, "mkassets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

vx_pixelmap *Named(vx_pixelmap *pm, const char *identifier)
{
    if (pm)
        pm->identifier = VxResStrDup(pm, identifier);
    return pm;
}

bool PaletteWrite(const std::string &dir, const Rgb palette[256])
{
    vx_pixelmap *pm = Named(VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0), "winstd");
    if (pm == nullptr)
        return false;
    for (int i = 0; i < 256; i++)
        VxPixelmapPixelSet(pm, 0, i,
                           static_cast<vx_uint32>(palette[i].r << 16 | palette[i].g << 8 | palette[i].b));
    return Save(dir + "winstd.pal", pm);
}

// Every table is named "shade": imported levels' materials refer to it by
// that name, whichever pixel type the screen has.
bool ShadeTableWrite(const std::string &path, vx_uint8 type, const Rgb palette[256])
{
    vx_pixelmap *pm = Named(VxPixelmapAllocate(type, 256, kShadeRows, nullptr, 0), "shade");
    if (pm == nullptr)
        return false;
    for (int row = 0; row < kShadeRows; row++) {
        const double k = ShadeLevel(row);
        for (int texel = 0; texel < 256; texel++) {
            const Rgb &t = palette[texel];
            const Rgb lit{static_cast<int>(std::lround(t.r * k)), static_cast<int>(std::lround(t.g * k)),
                          static_cast<int>(std::lround(t.b * k))};
            const vx_uint32 value =
                type == VX_PMT_INDEX_8 ? static_cast<vx_uint32>(Nearest(palette, lit)) : Pack(type, lit);
            VxPixelmapPixelSet(pm, texel, row, value);
        }
    }
    return Save(path, pm);
}

// A dark steel-blue plate with a faint grid: white console text stays
// readable on all of it.
bool BackdropWrite(const std::string &path)
{
    constexpr int kSize = 128;
    vx_pixelmap *pm = Named(VxPixelmapAllocate(VX_PMT_RGB_565, kSize, kSize, nullptr, 0), "backscr");
    if (pm == nullptr)
        return false;
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++) {
            const bool grid = x % 16 == 0 || y % 16 == 0;
            const int shade = 24 + y * 40 / kSize;
            const Rgb c{shade / 3 + (grid ? 14 : 0), shade / 2 + (grid ? 18 : 0), shade + 24 + (grid ? 28 : 0)};
            VxPixelmapPixelSet(pm, x, y, Pack(VX_PMT_RGB_565, c));
        }
    return Save(path, pm);
}

// A tyre seen side on, as an uncompressed true-colour TGA image (bottom-up
// rows, blue, green, red).
bool StartupImageWrite(const std::string &path)
{
    constexpr int kSize = 32;
    unsigned char header[18] = {};
    header[2] = 2;
    header[12] = kSize;
    header[14] = kSize;
    header[16] = 24;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "mkassets: cannot write %s\n", path.c_str());
        return false;
    }
    std::fwrite(header, 1, sizeof header, f);
    for (int y = kSize - 1; y >= 0; y--)
        for (int x = 0; x < kSize; x++) {
            const double d = std::hypot(x - 15.5, y - 15.5);
            unsigned char bgr[3] = {200, 170, 140}; // sky
            if (d < 15)
                bgr[0] = bgr[1] = bgr[2] = 30; // rubber
            if (d < 9)
                bgr[0] = bgr[1] = bgr[2] = 170; // rim
            if (d < 3)
                bgr[0] = bgr[1] = bgr[2] = 90; // hub
            std::fwrite(bgr, 1, 3, f);
        }
    return std::fclose(f) == 0;
}

bool DirectoriesMake(const std::string &root, const char *relative)
{
    std::string path = root;
    for (const char *p = relative; *p; p++) {
        path += *p;
        if (*p == '/' && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "mkassets: cannot make %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    const std::string game = root + kGameDir;
    for (const char *dir : {"drive_c/quon/data/maps/screens/", "drive_c/quon/fli/1-1anim/QRTEST/"})
        if (!DirectoriesMake(root, dir))
            return 1;

    VxDiagHandlerSet(&kHandler);
    if (VxBegin() != VXE_OK) {
        std::fputs("mkassets: the engine did not start\n", stderr);
        return 1;
    }
    Rgb palette[256];
    PaletteMake(palette);
    const bool ok = PaletteWrite(game, palette) &&
                    ShadeTableWrite(game + "winsh8.tab", VX_PMT_INDEX_8, palette) &&
                    ShadeTableWrite(game + "winsh15.tab", VX_PMT_RGB_555, palette) &&
                    ShadeTableWrite(game + "winsh16.tab", VX_PMT_RGB_565, palette) &&
                    BackdropWrite(game + "data/maps/screens/backscr.pix") &&
                    StartupImageWrite(game + "fli/1-1anim/QRTEST/pneu2.tga");
    VxEnd();
    return ok ? 0 : 1;
}
