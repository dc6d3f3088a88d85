// Until the scene database ends itself: the engine's end comes after.
#include <vexa/vexa.h>

extern "C" vx_error VxV1dbEnd(void)
{
    return VXE_OK;
}
