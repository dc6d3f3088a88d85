// What the game asks of the shell beyond the framework's own routines.
#include "game_private.h"
#include "shell_private.h"

bool quon::game::ConsoleEchoWanted()
{
    return quon::shell::run.headless;
}
