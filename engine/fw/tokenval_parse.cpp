// The text form of token-value lists: "w=640,h=480,title=\"x\",use=hidden".
#include <cstring>
#include <iterator>

#include <vexa/lexer.h>
#include <vexa/std.h>
#include <vexa/tokenval.h>

#include "fw/token_private.h"

namespace {

// Lexer codes for the boolean words. Both lie above the 7-bit characters, so they cannot be taken
// for ',' or '=' in l_->current.
constexpr vx_int32 kTrue = 0x81;
constexpr vx_int32 kFalse = 0x80;

constexpr vx_lexer_keyword kKeywords[] = {
    {"true", kTrue},
    {"t", kTrue},
    {"false", kFalse},
    {"f", kFalse},
};

constexpr size_t kPair = sizeof(vx_token_value);
constexpr size_t kNameSize = 40;

// The names the one-letter forms stand for.
const char *Widened(char letter)
{
    switch (letter) {
    case 'w': case 'W': return "width";
    case 'h': case 'H': return "height";
    case 'b': case 'B': return "pixel_bits";
    case 'm': case 'M': return "mode";
    default: return nullptr;
    }
}

template <size_t N>
vx_token Find(vx_token *ptype, const char *name, const vx_token (&types)[N])
{
    return VxTokenFindType(ptype, name, types, static_cast<vx_int32>(N));
}

// An integer stored with the width of the type found.
vx_value IntegerValue(vx_token type, vx_int32 value, bool negative)
{
    vx_value v{};
    switch (type) {
    case VXT_INT_8: v.i8 = static_cast<vx_int8>(value); break;
    case VXT_UINT_8: v.u8 = static_cast<vx_uint8>(value); break;
    case VXT_INT_16: v.i16 = static_cast<vx_int16>(value); break;
    case VXT_UINT_16: v.u16 = static_cast<vx_uint16>(value); break;
    // A whole number becomes 16.16, so 3 is stored as 0x00030000. The shift is done unsigned to
    // keep negative values and lost high bits well defined.
    case VXT_FIXED: v.x = static_cast<vx_int32>(static_cast<vx_uint32>(value) << 16); break;
    case VXT_FLOAT:
        // A literal of 0x80000000 without a minus has the top bit set in value; read as unsigned
        // it stays 2147483648.0 instead of turning negative.
        v.f = negative ? static_cast<float>(value) : static_cast<float>(static_cast<vx_uint32>(value));
        break;
    case VXT_BOOLEAN: v.b = value != 0; break;
    // Covers both 32-bit integer types, which share the same bits, and type 0 for a name not
    // found, whose pair Run drops.
    default: v.i32 = value; break;
    }
    return v;
}

// Parses the lexer's text into pairs; strings go to the end of the space
// that is left, which shrinks as they come.
class Parser {
public:
    Parser(vx_lexer *l, vx_token_value *tv, size_t remaining) : l_(l), pair_(tv), remaining_(remaining) {}

    // Fills pairs from the front and returns the slot after the last one, where the caller must
    // write the terminator. Parsing ends at the first token that cannot start a pair, or when
    // space runs short.
    vx_token_value *Run()
    {
        VxLexerAdvance(l_);
        for (;;) {
            // Leading, doubled and trailing commas are skipped, and none is required between
            // pairs.
            while (l_->current == ',')
                VxLexerAdvance(l_);
            if (l_->current != VX_LT_IDENT || remaining_ <= kPair)
                return pair_;
            // Copied before the lexer advances, because l_->value then describes the next token.
            char name[kNameSize];
            VxSprintfN(name, sizeof name, "%s", l_->value.string);
            if (name[1] == 0 && Widened(name[0]))
                VxSprintfN(name, sizeof name, "%s", Widened(name[0]));
            VxLexerAdvance(l_);

            vx_token t;
            vx_value v{};
            if (l_->current == ':' || l_->current == '=') {
                VxLexerAdvance(l_);
                t = ReadValue(name, &v);
                // ReadValue leaves the lexer on the value's last token; this steps past it,
                // whether or not the pair is kept.
                VxLexerAdvance(l_);
            } else {
                static constexpr vx_token kNamed[] = {VXT_NONE, VXT_BOOLEAN};
                vx_token type = 0;
                t = Find(&type, name, kNamed);
                if (type == VXT_BOOLEAN)
                    v.u32 = kTrue;
            }
            if (t == 0) {
                l_->error(l_, "unknown token");
                continue;
            }
            pair_->t = t;
            pair_->v = v;
            ++pair_;
            // pair_ moves up by as much as remaining_ drops, so the address kPair + remaining_
            // bytes past pair_ stays at the lowest string.
            remaining_ -= kPair;
        }
    }

private:
    // The token for the name that fits the current value, and the value; 0
    // drops the pair.
    vx_token ReadValue(const char *name, vx_value *v)
    {
        bool negative = false;
        bool signed_ = l_->current == '+' || l_->current == '-';
        if (l_->current == '+')
            VxLexerAdvance(l_);
        // Tested after the plus, so "+-5" reads as -5, while a second minus is an error.
        if (l_->current == '-') {
            negative = true;
            VxLexerAdvance(l_);
        }
        bool number = l_->current == VX_LT_INTEGER || l_->current == VX_LT_REAL;
        if (signed_ && !number) {
            l_->error(l_, "expecting a value");
            return 0;
        }

        vx_token type = 0, t = 0;
        switch (l_->current) {
        case VX_LT_IDENT: {
            static constexpr vx_token kTypes[] = {VXT_TOKEN};
            t = Find(&type, name, kTypes);
            v->t = VxTokenFind(l_->value.string);
            return v->t ? t : 0;
        }
        case VX_LT_STRING: {
            static constexpr vx_token kTypes[] = {VXT_STRING, VXT_CONSTANT_STRING};
            t = Find(&type, name, kTypes);
            size_t bytes = std::strlen(l_->value.string) + 1;
            if (t == 0 || remaining_ < kPair + bytes)
                return 0;
            // The strings sit right after the room kept for the terminator.
            char *copy = reinterpret_cast<char *>(pair_) + kPair + remaining_ - bytes;
            // With 16-byte pairs and a 160-byte buffer, remaining_ starts at 144, so "x" as the
            // first value takes 2 bytes at offset 0 + 16 + 144 - 2 = 158. The stored pointer
            // refers into the caller's buffer and is good only as long as that is.
            std::memcpy(copy, l_->value.string, bytes);
            remaining_ -= bytes;
            v->str = copy;
            return t;
        }
        case VX_LT_INTEGER: {
            vx_int32 value = l_->value.integer;
            // Negated as unsigned so that the most negative value does not overflow.
            if (negative)
                value = static_cast<vx_int32>(0u - static_cast<vx_uint32>(value));
            static constexpr vx_token kPositive[] = {VXT_INT_32, VXT_UINT_32, VXT_INT_16, VXT_UINT_16, VXT_INT_8,
                                                     VXT_UINT_8, VXT_FLOAT,  VXT_FIXED,  VXT_BOOLEAN};
            static constexpr vx_token kNegative[] = {VXT_INT_32, VXT_INT_16, VXT_INT_8,
                                                     VXT_FLOAT,  VXT_FIXED,  VXT_BOOLEAN};
            // "-0" counts as positive and can match the unsigned types; a value below zero is not
            // offered them.
            bool below_zero = negative && value != 0;
            t = below_zero ? Find(&type, name, kNegative) : Find(&type, name, kPositive);
            *v = IntegerValue(type, value, below_zero);
            return t;
        }
        case VX_LT_REAL: {
            static constexpr vx_token kTypes[] = {VXT_FLOAT, VXT_FIXED};
            t = Find(&type, name, kTypes);
            float real = negative ? -l_->value.real : l_->value.real;
            if (type == VXT_FIXED)
                v->x = vx::fw::FixedFromFloat(real);
            else
                v->f = real;
            return t;
        }
        case kTrue:
        case kFalse: {
            static constexpr vx_token kTypes[] = {VXT_BOOLEAN};
            t = Find(&type, name, kTypes);
            v->b = l_->current == kTrue;
            return t;
        }
        default:
            l_->error(l_, "expecting a value");
            return 0;
        }
    }

    vx_lexer *l_;
    vx_token_value *pair_;
    size_t remaining_; // bytes from pair_ up to the strings, less a pair for the terminator
};

} // namespace

extern "C" {

// The result reports only a failure to get or feed the lexer; pairs dropped while parsing still
// give VXE_OK. With a null tv, or less room than one pair, nothing is written.
vx_error VxStringToTokenValue(vx_token_value *tv, size_t tv_size, const char *text)
{
    vx_lexer *l = VxLexerAllocate(kKeywords, static_cast<vx_int32>(std::size(kKeywords)));
    if (l == nullptr)
        return VXE_NO_MEMORY;
    if (vx_error r = VxLexerPushString(l, text, nullptr)) {
        VxLexerFree(l);
        return r;
    }
    if (tv != nullptr && tv_size >= kPair) {
        // One pair is held back from the parser, so the terminator fits even when the text fills
        // the rest.
        vx_token_value *end = Parser(l, tv, tv_size - kPair).Run();
        end->t = 0;
        end->v = {};
    }
    VxLexerFree(l);
    return VXE_OK;
}

} // extern "C"
