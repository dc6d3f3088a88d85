/* Drivers include the scene-database headers from C: they must compile as C. */
#include <vexa/vexa.h>

size_t V1dbHeadersCActorSize(void);

size_t V1dbHeadersCActorSize(void)
{
    return sizeof(vx_actor);
}
