// render_bench: the software renderer against Irrlicht's Burning's Video
// and Mesa's llvmpipe on the benchmark levels, 640 x 480, one line per case:
//     RESULT renderer=quon scene=level20k type=RGB_565 threads=1 ms=5.21
// Each case runs in a process of its own (llvmpipe reads its thread count
// at start); one-thread cases are pinned to one processor. Times are the
// median of several rounds of frames, rendering only: clearing and drawing,
// never presenting.
//
//     render_bench [--scene NAME] [--type TYPE] [--png FILE] [--frames N]
//                  [--rounds N] [--no-anchors] [--processor-time]
// --no-anchors runs our renderer's cases only, as a build without Irrlicht,
// OSMesa and lib3ds does whatever is asked.
// --processor-time times one-thread cases by the processor time they used,
// for machines others are busy on; our two-thread cases then report, beside
// the clock on the wall, the processor time of the busier thread ("busiest"),
// which is what two free processors would take were the threads to overlap
// fully: whether the design scales shows even when the machine is shared.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/vexa.h>

#include "../../drivers/soft/prim_api.h"
#include "bench.h"
#include "pixelmap_png.h"

namespace bench {
namespace {

struct PixelType {
    const char *name;
    vx_uint8 type;
};
constexpr PixelType kTypes[] = {
    {"INDEX_8", VX_PMT_INDEX_8}, {"RGB_555", VX_PMT_RGB_555}, {"RGB_565", VX_PMT_RGB_565},
    {"RGB_888", VX_PMT_RGB_888}, {"RGBX_888", VX_PMT_RGBX_888},
};
constexpr const char *kScenes[] = {"level20k", "level2k"};

// A colour cube and a grey ramp, and the shade table lighting every index
// into it: row l is the palette at l / 63 of full light. A palette is one
// pixel wide with an entry per row, as the engine reads it.
constexpr int kShadeRows = 64;

vx_uint32 &Entry(vx_pixelmap *pal, int i)
{
    return *reinterpret_cast<vx_uint32 *>(static_cast<char *>(pal->pixels) + i * pal->row_bytes);
}

vx_pixelmap *MakePalette()
{
    vx_pixelmap *pal = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    if (pal == nullptr)
        return nullptr;
    int n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                Entry(pal, n++) = vx_uint32(r * 51) << 16 | vx_uint32(g * 51) << 8 | vx_uint32(b * 51);
    for (int i = 0; n < 256; ++i, ++n) {
        vx_uint32 v = vx_uint32(i * 255 / 39);
        Entry(pal, n) = v << 16 | v << 8 | v;
    }
    return pal;
}

vx_pixelmap *MakeShadeTable(vx_pixelmap *palette)
{
    vx_pixelmap *t = VxPixelmapAllocate(VX_PMT_INDEX_8, 256, kShadeRows, nullptr, 0);
    if (t == nullptr)
        return nullptr;
    vx_uint32 p[256];
    for (int i = 0; i < 256; ++i)
        p[i] = Entry(palette, i);
    for (int l = 0; l < kShadeRows; ++l)
        for (int i = 0; i < 256; ++i) {
            const float k = float(l) / (kShadeRows - 1);
            const int r = int((p[i] >> 16 & 255) * k), g = int((p[i] >> 8 & 255) * k), b = int((p[i] & 255) * k);
            int best = 0, best_d = 1 << 30;
            for (int j = 0; j < 256; ++j) {
                const int dr = int(p[j] >> 16 & 255) - r, dg = int(p[j] >> 8 & 255) - g, db = int(p[j] & 255) - b;
                const int d = dr * dr + dg * dg + db * db;
                if (d < best_d)
                    best_d = d, best = j;
            }
            static_cast<vx_uint8 *>(t->pixels)[l * t->row_bytes + i] = vx_uint8(best);
        }
    return t;
}

vx_uint32 Rgb(const float *c)
{
    return vx_uint32(c[0] * 255 + 0.5f) << 16 | vx_uint32(c[1] * 255 + 0.5f) << 8 | vx_uint32(c[2] * 255 + 0.5f);
}

// Our renderer through the engine: the level imported by the engine's own
// 3DS reader, its maps replaced by the TGA images, drawn by the scene walk.
bool RunQuon(const std::string &dir, const std::string &scene_name, const PixelType &pt, int threads,
             const Options &o, Result *result, std::string *error)
{
    if (VxV1dbBegin() != VXE_OK) {
        *error = "the engine did not start";
        return false;
    }
    vx_pixelmap *colour = VxPixelmapAllocate(pt.type, View::kWidth, View::kHeight, nullptr, 0);
    vx_pixelmap *depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, View::kWidth, View::kHeight, nullptr, 0);
    // The view's centre is the buffer's origin, as the game sets it.
    colour->origin_x = View::kWidth / 2;
    colour->origin_y = View::kHeight / 2;
    vx_pixelmap *shade = nullptr;
    if (pt.type == VX_PMT_INDEX_8) {
        colour->palette = MakePalette();
        shade = MakeShadeTable(colour->palette);
        VxTableAdd(shade);
    }
    if (VxRendererBegin(colour, nullptr) != VXE_OK) {
        *error = "no renderer for the colour buffer";
        VxV1dbEnd();
        return false;
    }
    vx_object *lib = nullptr;
    if (VxPrimitiveLibraryFind(&lib, colour, VXT_FLOAT) == VXE_OK) {
        auto *prim = reinterpret_cast<vx_prim_library *>(lib);
        prim->dispatch->threadsSet(prim, threads);
    }

    vx_fmt_results *level = Vx3dsImport((dir + "/" + scene_name + ".3ds").c_str(), VX_FMT_ALL, nullptr);
    if (level == nullptr || level->nactors == 0) {
        *error = "the engine's importer cannot read " + scene_name;
        VxV1dbEnd();
        return false;
    }
    struct Map {
        const char *stem;
        vx_pixelmap *pm;
    } maps[] = {{"brick", nullptr}, {"tiles", nullptr}};
    for (Map &m : maps) {
        m.pm = VxTgaLoad((dir + "/" + m.stem + ".tga").c_str(), 0);
        if (m.pm == nullptr) {
            *error = std::string("cannot load ") + m.stem + ".tga";
            VxV1dbEnd();
            return false;
        }
        VxMapAdd(m.pm);
    }
    for (vx_uint32 i = 0; i < level->nmaterials; ++i) {
        vx_material *mat = level->materials[i];
        vx_pixelmap *map = nullptr;
        for (Map &m : maps)
            if (mat->colour_map && mat->colour_map->identifier &&
                VxStrICmp(mat->colour_map->identifier, m.stem) == 0)
                map = m.pm;
        mat->colour_map = map;
        mat->index_shade = shade;
        mat->index_base = 0;
        mat->index_range = kShadeRows - 1;
        mat->ka = View::kAmbient;
        mat->kd = 1.0f;
        mat->ks = 0.0f;
        mat->flags |= VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_PERSPECTIVE | VX_MATF_MAP_INTERPOLATION;
        VxMaterialAdd(mat);
    }
    for (vx_uint32 i = 0; i < level->nmodels; ++i)
        VxModelAdd(level->models[i]);

    // The importer turns the file's z-up axes into the engine's y-up ones:
    // (x, y, z) becomes (x, z, -y); the view follows.
    auto axes = [](const float *p) { return vx_vector3{p[0], p[2], -p[1]}; };
    vx_actor *world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    VxActorAdd(world, level->actors[0]);
    vx_actor *camera = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
    auto *cam = static_cast<vx_camera *>(camera->type_data);
    cam->field_of_view = vx_angle(View::kFovDegrees / 360.0f * 65536.0f);
    cam->hither_z = View::kNear;
    cam->yon_z = View::kFar;
    cam->aspect = float(View::kWidth) / View::kHeight;
    camera->t.type = VX_TRANSFORM_LOOK_UP;
    const vx_vector3 eye = axes(View::kEye), target = axes(View::kTarget);
    camera->t.t.look_up.look = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    camera->t.t.look_up.up = {0, 1, 0};
    camera->t.t.look_up.t = eye;
    for (const View::Light &l : View::kLights) {
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
        auto *light = static_cast<vx_light *>(a->type_data);
        light->type = VX_LIGHT_POINT;
        light->colour = Rgb(l.colour);
        light->attenuation_c = 0.0f;
        light->attenuation_l = View::kLinearAttenuation;
        a->t.type = VX_TRANSFORM_TRANSLATION;
        a->t.t.translate.t = axes(l.position);
        VxLightEnable(a);
    }

    // The clear colour in the buffer's own pixel form.
    vx_uint32 clear = 0;
    const vx_uint32 r = vx_uint32(View::kClear[0] * 255), g = vx_uint32(View::kClear[1] * 255),
                    b = vx_uint32(View::kClear[2] * 255);
    switch (pt.type) {
    case VX_PMT_INDEX_8: clear = 216 + 4; break; // a dark grey of the ramp
    case VX_PMT_RGB_555: clear = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
    case VX_PMT_RGB_565: clear = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
    default: clear = r << 16 | g << 8 | b; break;
    }
    result->ms = Measure(o, [&] {
        VxPixelmapFill(colour, clear);
        VxPixelmapFill(depth, 0xFFFF);
        VxZbSceneRender(world, camera, colour, depth);
    });
    result->type = pt.name;
    if (!o.png.empty() && !quon::tools::PixelmapWritePng(colour, o.png, error))
        return false;
    VxV1dbEnd();
    return true;
}

bool PinToOneProcessor()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            return sched_setaffinity(0, sizeof set, &set) == 0;
        }
    return false;
}

// One case, in this process: renderer:scene:type:threads.
int RunCase(const std::string &dir, const std::string &spec, const Options &o)
{
    char renderer[32], scene_name[32], type[32];
    int threads = 1;
    if (std::sscanf(spec.c_str(), "%31[^:]:%31[^:]:%31[^:]:%d", renderer, scene_name, type, &threads) != 4) {
        std::fprintf(stderr, "render_bench: bad case %s\n", spec.c_str());
        return 2;
    }
    if (threads == 1 && !PinToOneProcessor())
        std::fprintf(stderr, "render_bench: cannot pin to one processor\n");
    Options timing = o;
    timing.processor_time = o.processor_time && threads == 1;
    Result result;
    std::string error;
    bool ok = false;
    std::string label = renderer;
    if (label == "quon") {
        for (const PixelType &pt : kTypes)
            if (pt.name == std::string(type))
                ok = RunQuon(dir, scene_name, pt, threads, timing, &result, &error);
    } else {
#ifdef QUON_BENCH_ANCHORS
        Scene scene;
        if (!LoadScene(dir, std::string(scene_name) + ".3ds", &scene, &error)) {
            ok = false;
        } else if (label == "burnings") {
            ok = RunBurnings(scene, timing, &result, &error);
        } else if (label == "llvmpipe") {
            ok = RunLlvmpipe(scene, timing, std::string(type) == "RGB_565", &result, &error);
            label += "-" + std::to_string(threads) + "t";
        }
#else
        error = "built without the anchors (Irrlicht, OSMesa and lib3ds were not installed)";
#endif
    }
    if (!ok) {
        std::fprintf(stderr, "render_bench: %s %s: %s\n", renderer, scene_name, error.c_str());
        return 1;
    }
    std::printf("RESULT renderer=%s scene=%s type=%s threads=%d ms=%.2f", label.c_str(), scene_name,
                result.type.c_str(), threads, result.ms);
    if (label == "quon" && threads == 2 && o.processor_time) {
        Options busiest = timing;
        busiest.busiest_thread = true;
        Result again;
        for (const PixelType &pt : kTypes)
            if (pt.name == std::string(type) && RunQuon(dir, scene_name, pt, threads, busiest, &again, &error))
                std::printf(" busiest=%.2f", again.ms);
    }
    std::printf("\n");
    return 0;
}

// Runs one case in a child process; its output goes straight through.
void Spawn(const std::vector<std::string> &args, const char *lp_threads)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (lp_threads)
            setenv("LP_NUM_THREADS", lp_threads, 1);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
}

} // namespace
} // namespace bench

int main(int argc, char **argv)
{
    using namespace bench;
    Options o;
    std::string scene_filter, type_filter, case_spec;
    bool anchors = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--scene")
            scene_filter = next();
        else if (a == "--type")
            type_filter = next();
        else if (a == "--png")
            o.png = next();
        else if (a == "--frames")
            o.frames = std::max(1, std::atoi(next().c_str()));
        else if (a == "--rounds")
            o.rounds = std::max(1, std::atoi(next().c_str()));
        else if (a == "--no-anchors")
            anchors = false;
        else if (a == "--processor-time")
            o.processor_time = true;
        else if (a == "--case")
            case_spec = next();
        else {
            std::fprintf(stderr, "usage: render_bench [--scene NAME] [--type TYPE] [--png FILE] [--frames N] "
                                 "[--rounds N] [--no-anchors] [--processor-time]\n");
            return 2;
        }
    }
    const std::string dir = QUON_BENCH_SCENES;
    if (!case_spec.empty())
        return RunCase(dir, case_spec, o);
#ifndef QUON_BENCH_ANCHORS
    if (anchors)
        std::fprintf(stderr, "render_bench: built without Irrlicht, OSMesa and lib3ds: our renderer only\n");
    anchors = false;
#endif

    std::vector<std::string> common = {"render_bench", "--frames", std::to_string(o.frames), "--rounds",
                                       std::to_string(o.rounds)};
    if (!o.png.empty())
        common.insert(common.end(), {"--png", o.png});
    if (o.processor_time)
        common.push_back("--processor-time");
    auto run = [&](const std::string &spec, const char *lp_threads = nullptr) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--case", spec});
        Spawn(args, lp_threads);
    };
    for (const char *scene : kScenes) {
        if (!scene_filter.empty() && scene_filter != scene)
            continue;
        for (const auto &pt : kTypes) {
            if (!type_filter.empty() && type_filter != pt.name)
                continue;
            for (int threads : {1, 2})
                run(std::string("quon:") + scene + ":" + pt.name + ":" + std::to_string(threads));
        }
        if (!anchors)
            continue;
        run(std::string("burnings:") + scene + ":ARGB_8888:1");
        // llvmpipe in 16 bits, and in 32 unless another type was asked for.
        std::vector<std::string> lp_types = {"RGB_565", "RGBX_888"};
        if (!type_filter.empty())
            lp_types = {type_filter == "RGBX_888" ? "RGBX_888" : "RGB_565"};
        for (const std::string &t : lp_types) {
            run("llvmpipe:" + std::string(scene) + ":" + t + ":1", "0");
            run("llvmpipe:" + std::string(scene) + ":" + t + ":2", "2");
        }
    }
    return 0;
}
