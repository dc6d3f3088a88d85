// Until the scene database starts itself: the engine alone.
#include <vexa/vexa.h>

extern "C" vx_error VxV1dbBegin(void)
{
    return VxBegin();
}
