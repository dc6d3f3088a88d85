// The lexer: its source stack, the tokeniser, the token dump and error
// reports with recovery.
#include <cstring>

#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/lexer.h>
#include <vexa/std.h>

#include "fw/lexer_private.h"

namespace {

// Size of the lexer's one token buffer, terminating zero included, so a token holds at most 255
// characters. The next token overwrites it; a caller that keeps the text must copy it.
constexpr vx_int32 kStringSize = 256;

void SilentError(vx_lexer *, const char *) {}

// Text is read as unsigned bytes, so a byte above 127 cannot pass for the end mark -1. At the
// terminating zero ptr stays put, and further reads give -1 again.
void StringGetChar(vx_lexer_source *s)
{
    auto *p = static_cast<const unsigned char *>(s->ptr);
    if (p == nullptr || *p == 0) {
        s->next_char = -1;
        return;
    }
    s->next_char = *p;
    s->ptr = const_cast<unsigned char *>(p + 1);
}

void FileGetChar(vx_lexer_source *s)
{
    int c = VxFileGetChar(static_cast<vx_file *>(s->ptr));
    s->next_char = c < 0 ? -1 : c;
}

// ASCII classes: the input's other bytes are never letters or digits,
// whatever the locale.
bool IsLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Wider than a number needs: 12ab is collected as one token. Signs are left out, so a '-' comes as
// a token of its own and the parsers apply it.
bool IsNumberChar(int c)
{
    return IsDigit(c) || c == '.' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X';
}

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 26;
}

void ReadOn(vx_lexer_source *s)
{
    s->getchar(s);
}

// An error token: the message is the token's text, and it is reported now,
// so recovery later need not report it again.
void ErrorToken(vx_lexer *l, const char *message)
{
    VxSprintfN(l->string, l->string_size, "%s", message);
    l->current = VX_LT_ERROR;
    l->value.string = l->string;
    l->error(l, message);
}

// Collects characters of a class into the buffer, at most string_size - 1.
template <typename Accept>
void Collect(vx_lexer *l, vx_lexer_source *s, Accept accept)
{
    vx_int32 n = 0;
    // The character that stops the loop stays in next_char for the caller to judge. With a
    // 256-byte buffer, a word of 300 letters stops after 255, and the other 45 begin the next
    // token.
    while (s->next_char >= 0 && accept(s->next_char) && n < l->string_size - 1) {
        l->string[n++] = static_cast<char>(s->next_char);
        ReadOn(s);
    }
    l->string[n] = 0;
    l->value.string = l->string;
}

void ReadString(vx_lexer *l, vx_lexer_source *s)
{
    ReadOn(s); // the opening quote
    Collect(l, s, [](int c) { return c != '"' && c != '\n'; });
    if (s->next_char == '"') {
        l->current = VX_LT_STRING;
        ReadOn(s);
        return;
    }
    // Cut by the end of the line, the end of the source or the buffer.
    if (s->next_char == '\n')
        ++s->line;
    // Passes the character that cut the text. A newline taken here does not reach Tokenise, hence
    // the count above.
    ReadOn(s);
    ErrorToken(l, "Unterminated string");
}

void ReadWord(vx_lexer *l, vx_lexer_source *s)
{
    Collect(l, s, [](int c) { return IsLetter(c) || IsDigit(c) || c == '_'; });
    l->current = VX_LT_IDENT;
    // A linear search where the first match wins. "wHILE" matches the keyword "while", but "While"
    // stays an identifier. value.string keeps the word as spelt either way.
    for (vx_int32 i = 0; i < l->nkeywords; ++i) {
        const char *name = l->keywords[i].name;
        // The first character must be the same exactly; the rest in any case.
        if (name && name[0] == l->string[0] && VxStrICmp(name, l->string) == 0) {
            l->current = l->keywords[i].kind;
            break;
        }
    }
}

void ReadNumber(vx_lexer *l, vx_lexer_source *s)
{
    Collect(l, s, IsNumberChar);
    if (std::strchr(l->string, '.')) {
        l->current = VX_LT_REAL;
        l->value.real = VxStrToF(l->string, nullptr);
    } else {
        l->current = VX_LT_INTEGER;
        // Hexadecimal text is a bit pattern (0xFFFFFFFF is -1); other text
        // beyond the integer's range is held to its largest value.
        bool hex = l->string[0] == '0' && (l->string[1] == 'x' || l->string[1] == 'X');
        // The unsigned route keeps all 32 bits: 0x80000000 becomes -2147483648 instead of being
        // held to 2147483647.
        l->value.integer = hex ? static_cast<vx_int32>(static_cast<vx_uint32>(VxStrToUL(l->string, nullptr, 0)))
                               : static_cast<vx_int32>(VxStrToL(l->string, nullptr, 0));
    }
}

// Reads one token into current and value. next_char of the top source is the first character not
// yet used, and each branch must move past what it takes, or the loop would not end.
void Tokenise(vx_lexer *l)
{
    while (vx_lexer_source *s = l->source) {
        int c = s->next_char;
        if (c < 0) {
            // The pop frees s, so the loop fetches the source again. Reading resumes in the source
            // below at its own saved next_char; a token does not run across the two, since Collect
            // stops at -1.
            VxLexerPop(l);
            continue;
        }
        // next_char holds 0 to 255, so the cast keeps a comment character above 127 comparable
        // where char is signed. Zero means no comments.
        if (l->eol_comment && c == static_cast<unsigned char>(l->eol_comment)) {
            while (s->next_char >= 0 && s->next_char != '\n')
                ReadOn(s);
            continue;
        }
        if (c == '\n') {
            ++s->line;
            ReadOn(s);
            continue;
        }
        if (IsBlank(c)) {
            ReadOn(s);
            continue;
        }
        if (c == '"') {
            ReadString(l, s);
        } else if (IsLetter(c) || c == '_') {
            ReadWord(l, s);
        } else if (IsDigit(c)) {
            ReadNumber(l, s);
        } else if (c >= 32 && c <= 126) {
            // A printable character is its own kind, so parsers can compare current with '['
            // directly.
            l->current = c;
            ReadOn(s);
        } else {
            ReadOn(s);
            ErrorToken(l, "Unexpected character");
        }
        return;
    }
    l->current = VX_LT_EOF;
}

const char *KeywordName(vx_lexer *l, vx_int32 kind)
{
    for (vx_int32 i = 0; i < l->nkeywords; ++i)
        if (l->keywords[i].kind == kind)
            return l->keywords[i].name;
    return nullptr;
}

void DumpAdvance(vx_lexer *l)
{
    Tokenise(l);
    // The longest token text, a 255-character string, takes 8 + 255 + 1 characters and the zero:
    // 265 of 288 bytes.
    char text[kStringSize + 32];
    vx_int32 kind = l->current;
    switch (kind) {
    case VX_LT_EOF:
        VxSprintfN(text, sizeof text, "<EOF>");
        break;
    case VX_LT_ERROR:
        VxSprintfN(text, sizeof text, "<ERROR:%s>", l->value.string);
        break;
    case VX_LT_IDENT:
        VxSprintfN(text, sizeof text, "<IDENT:%s>", l->value.string);
        break;
    case VX_LT_STRING:
        VxSprintfN(text, sizeof text, "<STRING:%s>", l->value.string);
        break;
    case VX_LT_INTEGER:
        VxSprintfN(text, sizeof text, "<INTEGER:%d>", l->value.integer);
        break;
    case VX_LT_REAL:
        VxSprintfN(text, sizeof text, "<REAL:%g>", static_cast<double>(l->value.real));
        break;
    default:
        if (kind >= 32 && kind <= 126)
            VxSprintfN(text, sizeof text, "<%c>", kind);
        else if (const char *name = kind >= VX_LT_KEYWORD ? KeywordName(l, kind) : nullptr)
            VxSprintfN(text, sizeof text, "<%s>", name);
        else
            VxSprintfN(text, sizeof text, "<??? %d>", kind);
        break;
    }
    l->dump(text, l->dump_arg);
}

} // namespace

namespace vx::fw {

void LexerReportExpected(vx_lexer *l, vx_int32 expected)
{
    if (l->current == VX_LT_ERROR)
        return;
    // Indexed by token kind. The null slot falls through to the tests below, where expecting
    // VX_LT_ERROR at an identifier or string reports that token's own text.
    static constexpr const char *kExpected[] = {
        "expected end of file", nullptr, "expected an identifier",
        "expected a string", "expected an integer", "expected a real number",
    };
    char message[kStringSize + 32];
    const char *name;
    if (expected >= 0 && expected <= VX_LT_REAL && kExpected[expected])
        VxSprintfN(message, sizeof message, "%s", kExpected[expected]);
    else if (expected == VX_LT_ERROR && (l->current == VX_LT_IDENT || l->current == VX_LT_STRING))
        VxSprintfN(message, sizeof message, "%s", l->value.string);
    else if (expected >= VX_LT_KEYWORD && (name = KeywordName(l, expected)) != nullptr)
        VxSprintfN(message, sizeof message, "expected '%s'", name);
    else if (expected >= VX_LT_KEYWORD)
        VxSprintfN(message, sizeof message, "expected unknown keyword %d", expected);
    else if (expected >= 32 && expected <= 126)
        VxSprintfN(message, sizeof message, "expected '%c'", expected);
    else
        VxSprintfN(message, sizeof message, "expected unknown token %d", expected);
    l->error(l, message);
}

} // namespace vx::fw

extern "C" {

// The keyword table is used in place, not copied, so it must outlive the lexer.
vx_lexer *VxLexerAllocate(const vx_lexer_keyword *keywords, vx_int32 nkeywords)
{
    auto *l = static_cast<vx_lexer *>(VxResAllocate(fw.res, sizeof(vx_lexer), VX_RES_LEXER));
    if (l == nullptr)
        return nullptr;
    l->string = static_cast<char *>(VxResAllocate(l, kStringSize, VX_RES_LEXER));
    if (l->string == nullptr) {
        VxResFree(l);
        return nullptr;
    }
    l->string_size = kStringSize;
    l->keywords = keywords;
    l->nkeywords = keywords ? nkeywords : 0;
    l->advance = Tokenise;
    l->error = SilentError;
    // No token is read yet: after a push, the caller must advance once before looking at current.
    l->current = VX_LT_EOF;
    return l;
}

void VxLexerFree(vx_lexer *lexer)
{
    // Sources, and the files they own, go with it.
    if (lexer)
        VxResFree(lexer);
}

vx_error VxLexerPushFile(vx_lexer *lexer, const char *name)
{
    int mode = VX_FS_MODE_TEXT;
    vx_file *file = VxFileOpenRead(name, 0, nullptr, &mode);
    if (file == nullptr)
        return VXE_FAIL;
    vx_lexer_source *s = vx::fw::LexerNewSource(lexer, name);
    if (s == nullptr) {
        VxFileClose(file);
        return VXE_NO_MEMORY;
    }
    // The source owns its file: popping it closes the file.
    VxResAdd(s, file);
    s->getchar = FileGetChar;
    s->ptr = file;
    vx::fw::LexerPushSource(lexer, s);
    return VXE_OK;
}

// The text is read in place and must stay valid until its source is popped; the name is copied.
vx_error VxLexerPushString(vx_lexer *lexer, const char *text, const char *name)
{
    vx_lexer_source *s = vx::fw::LexerNewSource(lexer, name);
    if (s == nullptr)
        return VXE_NO_MEMORY;
    s->getchar = StringGetChar;
    s->ptr = const_cast<char *>(text);
    vx::fw::LexerPushSource(lexer, s);
    return VXE_OK;
}

vx_lexer_source *VxLexerPop(vx_lexer *lexer)
{
    vx_lexer_source *s = lexer->source;
    if (s == nullptr)
        return nullptr;
    // Unlinked before it is freed: s->next cannot be read afterwards, and the lexer must not keep
    // pointing at s.
    lexer->source = s->next;
    VxResFree(s);
    return s;
}

char VxLexerCommentSet(vx_lexer *lexer, char eol_comment)
{
    char old = lexer->eol_comment;
    lexer->eol_comment = eol_comment;
    return old;
}

vx_lexer_error_cbfn *VxLexerErrorSet(vx_lexer *lexer, vx_lexer_error_cbfn *error)
{
    // The silent default is shown to callers as null, so passing the old value back restores it.
    vx_lexer_error_cbfn *old = lexer->error == SilentError ? nullptr : lexer->error;
    lexer->error = error ? error : SilentError;
    return old;
}

vx_int32 VxLexerDumpSet(vx_lexer *lexer, vx_lexer_dump_cbfn *dump, void *arg)
{
    lexer->dump = dump;
    lexer->dump_arg = arg;
    lexer->advance = dump ? DumpAdvance : Tokenise;
    return 0;
}

void VxLexerPosition(vx_lexer *lexer, char *buffer, size_t buf_size)
{
    VX_ASSERT_TEXT("lexer", "buf_size >= 1", buffer != nullptr && buf_size >= 1);
    if (buffer == nullptr || buf_size < 1)
        return;
    // Newlines are counted when skipped, not when read ahead, so after a word or number the line
    // is still that token's. With no source left the text is empty.
    vx_lexer_source *s = lexer->source;
    if (s && s->name)
        VxSprintfN(buffer, buf_size, "%s:%d ", s->name, s->line);
    else
        buffer[0] = 0;
}

void VxLexerTokenError(vx_lexer *lexer, vx_int32 expected)
{
    vx::fw::LexerReportExpected(lexer, expected);
    // Stops with the expected token as current, not past it, so the caller goes on from there. The
    // end-of-file test is needed because advancing there yields the same token again.
    while (lexer->current != expected && lexer->current != VX_LT_EOF)
        VxLexerAdvance(lexer);
}

} // extern "C"

namespace vx::fw {

vx_lexer_source *LexerNewSource(vx_lexer *l, const char *name)
{
    auto *s = static_cast<vx_lexer_source *>(VxResAllocate(l, sizeof(vx_lexer_source), VX_RES_LEXER));
    if (s == nullptr)
        return nullptr;
    // A copy: the caller's name may not outlive the source.
    if (name && (s->name = VxResStrDup(s, name)) == nullptr) {
        VxResFree(s);
        return nullptr;
    }
    s->line = 1;
    return s;
}

void LexerPushSource(vx_lexer *l, vx_lexer_source *s)
{
    // Fills next_char before the source can be reached, as Tokenise looks at it before any read.
    // The source below keeps its own next_char for later.
    ReadOn(s);
    s->next = l->source;
    l->source = s;
}

} // namespace vx::fw
