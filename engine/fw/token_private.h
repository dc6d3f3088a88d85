// What the token modules share among themselves.
#ifndef VEXA_TOKEN_PRIVATE_H
#define VEXA_TOKEN_PRIVATE_H

#include <vexa/token.h>

namespace vx::fw {

// The predefined tokens on an empty fw.tokens; run once per framework start.
void TokenBegin();

// The entry of a token by number, or null.
vx_token_entry *TokenEntry(vx_token t);

// Whether values of this type are pointers (and so take a whole word).
bool TokenTypeIsPointer(vx_token type);

} // namespace vx::fw

#endif
