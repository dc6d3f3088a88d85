// What the lexer's files share among themselves.
#ifndef VEXA_LEXER_PRIVATE_H
#define VEXA_LEXER_PRIVATE_H

#include <vexa/lexer.h>

namespace vx::fw {

// A source under the lexer with its own copy of the name; null when out of
// memory. The caller sets getchar and ptr, then pushes it.
vx_lexer_source *LexerNewSource(vx_lexer *l, const char *name);
// Reads the source's first character and puts it on top of the stack.
void LexerPushSource(vx_lexer *l, vx_lexer_source *s);

// Reports that another kind was expected (nothing for an error token, which
// was reported when it was read), without skipping.
void LexerReportExpected(vx_lexer *l, vx_int32 expected);

} // namespace vx::fw

#endif
