// Parsers for numbers, vectors and matrices on top of the lexer. Errors go to
// the lexer's error report and parsing goes on.
#include <vexa/lexer.h>

#include "fw/lexer_private.h"
#include "fw/token_private.h"

namespace {

// Skips an optional '+', then notes an optional '-'.
bool ReadSign(vx_lexer *l)
{
    if (l->current == '+')
        VxLexerAdvance(l);
    if (l->current != '-')
        return false;
    VxLexerAdvance(l);
    return true;
}

// Negation without overflow: the most negative value stays itself.
vx_int32 Negate(vx_int32 v)
{
    return static_cast<vx_int32>(0u - static_cast<vx_uint32>(v));
}

vx_int32 Fail(vx_lexer *l, const char *message)
{
    l->error(l, message);
    VxLexerAdvance(l);
    return 0;
}

// Skips to the ']' that closes the current level, nested brackets and all,
// and past it.
void SkipToClose(vx_lexer *l)
{
    for (int depth = 0; l->current != VX_LT_EOF; VxLexerAdvance(l)) {
        if (l->current == '[') {
            ++depth;
        } else if (l->current == ']' && depth-- == 0) {
            VxLexerAdvance(l);
            return;
        }
    }
}

// "[" item, item, ... "]": read(i) reads item i, for at most max items.
// Returns the number read, or max + 1 when more followed (they are skipped).
template <typename Read>
vx_int32 ParseBracketed(vx_lexer *l, vx_int32 max, Read read)
{
    if (l->current != '[') {
        VxLexerTokenError(l, '[');
        if (l->current != '[')
            return 0;
    }
    VxLexerAdvance(l);
    if (l->current == ']') {
        VxLexerAdvance(l);
        return 0;
    }
    vx_int32 n = 0;
    while (n < max) {
        read(n++);
        if (l->current == ']') {
            VxLexerAdvance(l);
            return n;
        }
        if (n == max)
            break;
        if (l->current == VX_LT_EOF) {
            vx::fw::LexerReportExpected(l, ']');
            return n;
        }
        if (l->current == ',')
            VxLexerAdvance(l);
        else
            vx::fw::LexerReportExpected(l, ',');
    }
    vx::fw::LexerReportExpected(l, ']');
    SkipToClose(l);
    return max + 1;
}

template <typename T, typename Parse>
vx_int32 ParseVector(vx_lexer *l, T *values, vx_int32 max, Parse parse)
{
    return ParseBracketed(l, max, [&](vx_int32 i) { values[i] = parse(l); });
}

// Rows are vectors, each stored columns elements after the one before.
template <typename T, typename Parse>
vx_int32 ParseMatrix(vx_lexer *l, T *values, vx_int32 columns, vx_int32 rows, Parse parse)
{
    return ParseBracketed(l, rows, [&](vx_int32 r) {
        ParseVector(l, values + static_cast<size_t>(r) * columns, columns, parse);
    });
}

} // namespace

extern "C" {

vx_int32 VxParseFixed(vx_lexer *lexer)
{
    bool negative = ReadSign(lexer);
    vx_int32 v;
    if (lexer->current == VX_LT_REAL)
        v = vx::fw::FixedFromFloat(lexer->value.real);
    else if (lexer->current == VX_LT_INTEGER)
        v = static_cast<vx_int32>(static_cast<vx_uint32>(lexer->value.integer) << 16);
    else
        return Fail(lexer, "expecting a fixed");
    VxLexerAdvance(lexer);
    return negative ? Negate(v) : v;
}

float VxParseFloat(vx_lexer *lexer)
{
    bool negative = ReadSign(lexer);
    float v;
    if (lexer->current == VX_LT_REAL)
        v = lexer->value.real;
    else if (lexer->current == VX_LT_INTEGER)
        v = static_cast<float>(lexer->value.integer);
    else
        return static_cast<float>(Fail(lexer, "expecting a float"));
    VxLexerAdvance(lexer);
    return negative ? -v : v;
}

vx_int32 VxParseInteger(vx_lexer *lexer)
{
    bool negative = ReadSign(lexer);
    if (lexer->current != VX_LT_INTEGER)
        return Fail(lexer, "expecting an integer");
    vx_int32 v = lexer->value.integer;
    VxLexerAdvance(lexer);
    return negative ? Negate(v) : v;
}

vx_int32 VxParseVectorFixed(vx_lexer *lexer, vx_int32 *values, vx_int32 max)
{
    return ParseVector(lexer, values, max, VxParseFixed);
}

vx_int32 VxParseVectorFloat(vx_lexer *lexer, float *values, vx_int32 max)
{
    return ParseVector(lexer, values, max, VxParseFloat);
}

vx_int32 VxParseMatrixFixed(vx_lexer *lexer, vx_int32 *values, vx_int32 columns, vx_int32 rows)
{
    return ParseMatrix(lexer, values, columns, rows, VxParseFixed);
}

vx_int32 VxParseMatrixFloat(vx_lexer *lexer, float *values, vx_int32 columns, vx_int32 rows)
{
    return ParseMatrix(lexer, values, columns, rows, VxParseFloat);
}

} // extern "C"
