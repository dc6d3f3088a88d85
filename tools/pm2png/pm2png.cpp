// pm2png: writes a TGA image or the first pixelmap of a pixelmap file as a
// PNG file.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>

#include <vexa/vexa.h>

#include "pixelmap_png.h"
#include "standard_options.h"

namespace {

const char kUsage[] =
    "usage: pm2png [-a] INPUT OUTPUT.png\n"
    "Writes INPUT as a PNG file: a TGA image when its name ends in .tga,\n"
    "otherwise the first pixelmap of a pixelmap file (either form).\n"
    "  -a  keep the alpha channel of 32-bit TGA images\n";

// Engine reports go to standard error; the tool decides what happens next.
void Report(const char *message)
{
    std::fprintf(stderr, "pm2png: %s\n", message);
}

constexpr vx_diaghandler kHandler{
    .identifier = "pm2png",
    .warning = Report,
    .failure = Report,
};

bool IsTga(const char *name)
{
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".tga") == 0;
}

vx_pixelmap *Load(const char *input, vx_uint32 tga_flags)
{
    if (IsTga(input))
        return VxTgaLoad(input, tga_flags);
    // The loader says nothing when the file cannot be opened or holds no
    // pixelmap.
    vx_pixelmap *pm = VxPixelmapLoad(input);
    if (pm == nullptr)
        Report(("no pixelmap could be read from '" + std::string(input) + "'").c_str());
    return pm;
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = quon::tools::StandardOptions(argc, argv, "pm2png", kUsage))
        return *status;
    vx_uint32 tga_flags = 0;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] != '\0'; ++arg) {
        if (std::strcmp(argv[arg], "-a") == 0) {
            tga_flags |= VX_TGAF_ALPHA;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (argc - arg != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char *input = argv[arg];
    const std::string output = argv[arg + 1];

    VxDiagHandlerSet(&kHandler);
    if (VxBegin() != VXE_OK) {
        Report("the engine did not start");
        return 1;
    }
    int status = 1;
    if (vx_pixelmap *pm = Load(input, tga_flags)) {
        std::string error;
        if (quon::tools::PixelmapWritePng(pm, output, &error))
            status = 0;
        else
            Report((std::string(input) + ": " + error).c_str());
        VxPixelmapFree(pm);
    }
    VxEnd();
    return status;
}
