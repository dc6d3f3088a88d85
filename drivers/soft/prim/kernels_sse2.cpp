// The kernels for four lanes: SSE2, which every x86-64 processor has.
#include "raster.h"

namespace vx::prim {

const KernelSet kKernelsSse2 = MakeKernels<4>("SSE2");

} // namespace vx::prim
