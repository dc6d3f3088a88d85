// Until the scene database registers materials: there are none.
#include <vexa/vexa.h>

extern "C" vx_uint32 VxMaterialEnum(const char *, vx_material_enum_cbfn *, void *)
{
    return 0;
}
