// A level's textures from the images other programs write: where no TGA
// image of a map's name lies beside the level, a PNG, JPEG or BMP image of
// that name does, or the level holds the picture itself, it is turned into
// an 8-bit map in the game's palette, whose shade tables light it.
#include <string>

#include "game_private.h"

using namespace quon::game;

namespace {

// The grey ramp below it is what untextured materials shade through.
constexpr int kFirstTextureEntry = 64;

// Looked for in this order; the file layer finds them in any case.
constexpr const char *kImageExtensions[] = {".png", ".jpg", ".jpeg", ".bmp"};

// An image that cannot be read is the level's trouble, not the program's:
// its failure goes to the console and the map gets the stand-in. Warnings
// still go where they went.
const vx_diaghandler *g_outer = nullptr;

void Warning(const char *message)
{
    if (g_outer && g_outer->warning)
        g_outer->warning(message);
}

void Failure(const char *message)
{
    ConsolePrint(message);
}

constexpr vx_diaghandler kHandler{
    .identifier = "Level Texture Error Handler",
    .warning = Warning,
    .failure = Failure,
};

class FailuresOnConsole {
public:
    FailuresOnConsole()
    {
        previous_ = VxDiagHandlerSet(&kHandler);
        // No handler installed means the engine's default one.
        if (previous_ == nullptr) {
            VxDiagHandlerSet(nullptr);
            g_outer = VxDiagHandlerSet(&kHandler);
        } else {
            g_outer = previous_;
        }
    }
    ~FailuresOnConsole() { VxDiagHandlerSet(previous_); }
    FailuresOnConsole(const FailuresOnConsole &) = delete;
    FailuresOnConsole &operator=(const FailuresOnConsole &) = delete;

private:
    const vx_diaghandler *previous_;
};

vx_pixelmap *InPalette(vx_pixelmap *image)
{
    return image ? VxTextureInPalette(image, game.palette, kFirstTextureEntry) : nullptr;
}

} // namespace

bool FileExists(const std::string &file)
{
    vx_file *f = VxFileOpenRead(file.c_str(), 0, nullptr, nullptr);
    if (f)
        VxFileClose(f);
    return f != nullptr;
}

vx_pixelmap *MapConverted(vx_uint32 number, const std::string &base, vx_pixelmap *imported, std::string *file)
{
    for (const char *extension : kImageExtensions) {
        if (!FileExists(base + extension))
            continue;
        *file = base + extension;
        ConsolePrintF("      Converting texturemap %u called '%s' into the palette", number, file->c_str());
        FailuresOnConsole failures;
        vx_pixelmap *image = VxTextureImageLoad(file->c_str());
        vx_pixelmap *map = InPalette(image);
        if (image)
            VxPixelmapFree(image);
        return map;
    }
    // A map the importer brought with its pixels, from a glTF file's own
    // images.
    if (imported && imported->pixels && imported->type != VX_PMT_INDEX_8) {
        const char *identifier = imported->identifier ? imported->identifier : "";
        ConsolePrintF("      Converting texturemap %u called '%s' from the level into the palette", number,
                      identifier);
        FailuresOnConsole failures;
        *file = identifier;
        return InPalette(imported);
    }
    return nullptr;
}
