// Levels: File/Open and the scene they hang under the scene root.
#include <cstdio>
#include <cstring>

#include "game_private.h"

void SceneUnload(void *level)
{
    if (level == nullptr)
        return;
    LightsAllOff();
    // The import's record and its root actor come with level loading.
}

void SceneStartup(void *level, const char *)
{
    // Nothing happens without a level; the data-file round trip of a level
    // comes with the import.
    if (level == nullptr)
        return;
}

vx_error LevelOpen(void)
{
    const char *path = DemoFileOpenDialog("Wibble wobble!", 1);
    if (path == nullptr)
        return VXE_OK;
    SceneUnload(quon::game::game.level);
    ConsoleModeSet(CONSOLE_LOADING);
    ConsolePrintF("Loading level '%s'", path);
    // Until the 3D Studio import exists every import gives no level.
    quon::game::game.level = nullptr;
    ConsolePrint("Level load complete");
    // The level's directory keeps its last backslash.
    char directory[1024];
    std::snprintf(directory, sizeof directory, "%s", path);
    if (char *cut = std::strrchr(directory, '\\'))
        cut[1] = '\0';
    SceneStartup(quon::game::game.level, directory);
    MaterialsInterpolationOn();
    ConsoleModeSet(CONSOLE_CLOSED);
    return VXE_OK;
}
