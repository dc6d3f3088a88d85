// Until the scene database has materials: nothing to update.
#include <vexa/vexa.h>

extern "C" void VxMaterialUpdate(vx_material *, vx_uint16)
{
}
