// The scene database's state.
#include <vexa/v1db.h>

extern "C" {

vx_v1db v1db;

} // extern "C"
