// What the token modules share among themselves.
#ifndef VEXA_TOKEN_PRIVATE_H
#define VEXA_TOKEN_PRIVATE_H

#include <cmath>
#include <cstdint>

#include <vexa/token.h>

namespace vx::fw {

// The predefined tokens on an empty fw.tokens; run once per framework start.
void TokenBegin();

// The entry of a token by number, or null.
vx_token_entry *TokenEntry(vx_token t);

// Whether values of this type are pointers (and so take a whole word).
bool TokenTypeIsPointer(vx_token type);

// 16.16 fixed point from a float, truncated toward zero. Values out of
// range saturate and NaN gives 0, where a plain conversion is undefined.
inline vx_int32 FixedFromFloat(double f)
{
    double v = f * 65536.0;
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<vx_int32>(v);
}

} // namespace vx::fw

#endif
