// The game's routines the framework calls: its start, its frame, its end,
// the refresh of its buffers after a resize, and File/Open.
#ifndef QUON_APP_GAME_H
#define QUON_APP_GAME_H

#include <vexa/vexa.h>

vx_error GameInit(int argc, char **argv);
// Non-zero ends the program.
vx_error GameFrame(void);
vx_error GameEnd(void);
vx_error GameBuffersRefresh(void);
vx_error LevelOpen(void);

#endif
