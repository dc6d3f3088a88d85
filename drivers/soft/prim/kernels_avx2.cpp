// The kernels for eight lanes, compiled for AVX2 and chosen at run time.
#include "raster.h"

namespace vx::prim {

const KernelSet kKernelsAvx2 = MakeKernels<8>("AVX2");

} // namespace vx::prim
