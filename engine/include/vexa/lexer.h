/* The lexer: turns a stack of text sources (files or strings) into tokens
 * for the engine's small text languages, with parsers for numbers, vectors
 * and matrices that report errors and recover. */
#ifndef VEXA_LEXER_H
#define VEXA_LEXER_H

#include "base.h"

VX_BEGIN_DECLS

/* Token kinds. A printable punctuation character is its own kind (32-126);
 * keywords use the kinds their table gives, 128 and up by convention. */
enum {
    VX_LT_EOF = 0,
    VX_LT_ERROR = 1,  /* value.string holds the message */
    VX_LT_IDENT = 2,
    VX_LT_STRING = 3,
    VX_LT_INTEGER = 4,
    VX_LT_REAL = 5,
    VX_LT_KEYWORD = 128 /* the first kind conventionally given to keywords */
};

typedef struct vx_lexer_keyword {
    const char *name;
    vx_int32 kind;
} vx_lexer_keyword;

struct vx_lexer;

typedef struct vx_lexer_source {
    struct vx_lexer_source *next; /* the source below */
    const char *name;             /* for positions; may be null */
    vx_int32 line;                /* from 1 */
    vx_int32 next_char;           /* the character ahead, -1 at the end */
    void (*getchar)(struct vx_lexer_source *source); /* reads the next one into next_char */
    void *ptr;                    /* the vx_file, or the rest of the text */
} vx_lexer_source;

typedef void vx_lexer_error_cbfn(struct vx_lexer *lexer, const char *message);
typedef void vx_lexer_dump_cbfn(const char *text, void *arg);

typedef struct vx_lexer {
    vx_lexer_source *source; /* top of the stack; null when empty */
    vx_int32 current;        /* kind of the current token */
    union {
        char *string;        /* identifiers, strings and errors: the lexer's buffer */
        vx_int32 integer;
        float real;
    } value;
    const vx_lexer_keyword *keywords; /* the caller's */
    vx_int32 nkeywords;
    char eol_comment;        /* starts a comment to the end of the line; 0 for none */
    void (*advance)(struct vx_lexer *lexer); /* moves to the next token */
    vx_lexer_dump_cbfn *dump;
    void *dump_arg;
    char *string;
    vx_int32 string_size;
    vx_lexer_error_cbfn *error;
} vx_lexer;

#define VxLexerAdvance(lexer) ((lexer)->advance(lexer))

vx_lexer *VxLexerAllocate(const vx_lexer_keyword *keywords, vx_int32 nkeywords);
void VxLexerFree(vx_lexer *lexer);
/* Pushing does not advance: the next advance reads from the new source. */
vx_error VxLexerPushFile(vx_lexer *lexer, const char *name);
vx_error VxLexerPushString(vx_lexer *lexer, const char *text, const char *name);
/* Pops and frees the top source; non-null when there was one. */
vx_lexer_source *VxLexerPop(vx_lexer *lexer);
char VxLexerCommentSet(vx_lexer *lexer, char eol_comment);
/* Null restores the default, which reports nothing. */
vx_lexer_error_cbfn *VxLexerErrorSet(vx_lexer *lexer, vx_lexer_error_cbfn *error);
vx_int32 VxLexerDumpSet(vx_lexer *lexer, vx_lexer_dump_cbfn *dump, void *arg);
/* "name:line " of the top source, or an empty text. */
void VxLexerPosition(vx_lexer *lexer, char *buffer, size_t buf_size);
/* Reports that another kind was expected, then skips to it or to the end. */
void VxLexerTokenError(vx_lexer *lexer, vx_int32 expected);

/* Numbers take an optional sign. Fixed values are 16.16. */
vx_int32 VxParseFixed(vx_lexer *lexer);
float VxParseFloat(vx_lexer *lexer);
vx_int32 VxParseInteger(vx_lexer *lexer);
/* "[a, b, ...]": the number of elements, or max + 1 when there were more
 * (only max are stored). */
vx_int32 VxParseVectorFixed(vx_lexer *lexer, vx_int32 *values, vx_int32 max);
vx_int32 VxParseVectorFloat(vx_lexer *lexer, float *values, vx_int32 max);
/* "[[...], [...]]": rows of columns elements; the number of rows read, or
 * rows + 1 when there were more. */
vx_int32 VxParseMatrixFixed(vx_lexer *lexer, vx_int32 *values, vx_int32 columns, vx_int32 rows);
vx_int32 VxParseMatrixFloat(vx_lexer *lexer, float *values, vx_int32 columns, vx_int32 rows);

VX_END_DECLS

#endif
