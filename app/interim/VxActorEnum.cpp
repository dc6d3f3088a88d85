// Until the scene database has actors: no children.
#include <vexa/vexa.h>

extern "C" vx_uint32 VxActorEnum(vx_actor *, vx_actor_enum_cbfn *, void *)
{
    return 0;
}
