/* Byte order: reverses the bytes of values read from files written on
 * processors of the other order. */
#ifndef VEXA_BSWAP_H
#define VEXA_BSWAP_H

#include "base.h"

VX_BEGIN_DECLS

vx_uint32 VxSwap32(vx_uint32 value);
vx_uint16 VxSwap16(vx_uint16 value);
/* The float whose bytes are value's in reverse order. */
float VxSwapFloat(float value);
/* Reverses each of count consecutive elements of size bytes. */
void *VxSwapBlock(void *block, size_t count, size_t size);

VX_END_DECLS

#endif
