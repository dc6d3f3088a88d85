// The token registry: the predefined tokens, typing by suffix, creation and
// lookups.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <vexa/fw.h>
#include <vexa/std.h>
#include <vexa/token.h>

#include "fw/token_private.h"

namespace {

// Gives names numbers, and types them by their endings. The predefined table is typed at compile
// time; TokenBegin copies it, sorted by name, into one block of entries, and VxTokenCreate adds an
// entry for each new name. Entries go both into the list fw.tokens, which the pattern searches
// walk, and into g_index, which answers lookups by number, so the two must change together.
// TokenBegin has to run before the rest. FindExact depends on created tokens standing ahead of
// predefined ones in the list.
struct Suffix {
    std::string_view text;
    vx_token type;
};

// Tried in this order: a longer suffix before any shorter one it ends with.
// The empty suffix matches every name of at least one character.
constexpr std::array<Suffix, 37> kSuffixes{{
    {"_M34_X", VXT_MATRIX34_FIXED},
    {"_M23_F", VXT_MATRIX23_FLOAT},
    {"_M23_X", VXT_MATRIX23_FIXED},
    {"_M34_F", VXT_MATRIX34_FLOAT},
    {"_V3_X", VXT_VECTOR3_FIXED},
    {"_V4_X", VXT_VECTOR4_FIXED},
    {"_M4_F", VXT_MATRIX4_FLOAT},
    {"_M4_X", VXT_MATRIX4_FIXED},
    {"_V3_I", VXT_VECTOR3_INTEGER},
    {"_RGB", VXT_COLOUR_RGB},
    {"_U16", VXT_UINT_16},
    {"_I32", VXT_INT_32},
    {"_I8", VXT_INT_8},
    {"_V4_F", VXT_VECTOR4_FLOAT},
    {"_V2_X", VXT_VECTOR2_FIXED},
    {"_V2_I", VXT_VECTOR2_INTEGER},
    {"_CSTR", VXT_CONSTANT_STRING},
    {"_V4_I", VXT_VECTOR4_INTEGER},
    {"_V2_F", VXT_VECTOR2_FLOAT},
    {"_V3_F", VXT_VECTOR3_FLOAT},
    {"_STR", VXT_STRING},
    {"_U32", VXT_UINT_32},
    {"_I16", VXT_INT_16},
    {"_TVL", VXT_TOKEN_VALUE_LIST},
    {"_OL", VXT_OBJECT_LIST},
    {"_PL", VXT_POINTER_LIST},
    {"_TL", VXT_TOKEN_LIST},
    {"_U8", VXT_UINT_8},
    {"_H", VXT_HANDLE},
    {"_P", VXT_POINTER},
    {"_X", VXT_FIXED},
    {"_T", VXT_TOKEN},
    {"_A", VXT_ANGLE},
    {"_O", VXT_OBJECT},
    {"_F", VXT_FLOAT},
    {"_B", VXT_BOOLEAN},
    {"", VXT_NONE},
}};

constexpr const Suffix *SuffixOfName(std::string_view name)
{
    // The size test is strict, so a suffix needs something in front of it: SIZE_V3_F matches _V3_F
    // before _F is tried, while the bare name _F falls through to the empty suffix and VXT_NONE.
    // Only the empty name gives null.
    for (const Suffix &s : kSuffixes)
        if (s.text.size() < name.size() && name.ends_with(s.text))
            return &s;
    return nullptr;
}

// Null means that no suffix stands for the type, so no name can be created with it.
constexpr const Suffix *SuffixOfType(vx_token type)
{
    for (const Suffix &s : kSuffixes)
        if (s.type == type)
            return &s;
    return nullptr;
}

struct Predefined {
    const char *name;
    vx_token token;
    vx_token type;
    // Length of the name without its suffix, which VxTokenFindType compares.
    vx_int32 base_length;
};

// Expands the list to a +1 for each token, giving a constant that can size the arrays below.
constexpr size_t kPredefinedCount = 0
#define VX_COUNT_TOKEN_(number, name) +1
    VX_PREDEFINED_TOKENS(VX_COUNT_TOKEN_)
#undef VX_COUNT_TOKEN_
    ;
// Adding or removing a predefined token stops the build until this number is changed too.
static_assert(kPredefinedCount == 484);

constexpr Predefined MakePredefined(const char *name, vx_token token)
{
    std::string_view text(name);
    const Suffix *s = SuffixOfName(text);
    // For SIZE_V3_F the name has 9 characters and the suffix 5, so base_length is 4. The suffix is
    // not tested for null because the listed names are not empty.
    return {name, token, s->type, static_cast<vx_int32>(text.size() - s->text.size())};
}

// In the order of the list, by number.
constexpr std::array<Predefined, kPredefinedCount> kByNumber = [] {
    std::array<Predefined, kPredefinedCount> table{};
    size_t i = 0;
#define VX_PREDEFINED_ENTRY_(number, name) table[i++] = MakePredefined(#name, number);
    VX_PREDEFINED_TOKENS(VX_PREDEFINED_ENTRY_)
#undef VX_PREDEFINED_ENTRY_
    return table;
}();

constexpr bool PredefinedNumbersAreSound()
{
    // Starting from 0 also rejects a token numbered 0, the value that lookups return for no token.
    vx_token previous = 0;
    for (const Predefined &p : kByNumber) {
        // Strict ascent rules out duplicates. The upper bound keeps predefined numbers apart from
        // created ones, which FindExact uses to tell them apart in the list.
        if (p.token <= previous || p.token >= VX_TOKEN_FIRST_FREE || p.token == 292)
            return false;
        previous = p.token;
    }
    return true;
}
static_assert(PredefinedNumbersAreSound(), "ascending, below the first free number, 292 unused");

// The table the list is built from: sorted by name, byte by byte.
const std::array<Predefined, kPredefinedCount> &ByName()
{
    // Sorted once, on the first call, and shared after that.
    static const std::array<Predefined, kPredefinedCount> table = [] {
        std::array<Predefined, kPredefinedCount> sorted = kByNumber;
        // FindExact searches with this same comparison; changing one without the other would break
        // its binary search.
        std::sort(sorted.begin(), sorted.end(), [](const Predefined &a, const Predefined &b) {
            return std::string_view(a.name) < std::string_view(b.name);
        });
        return sorted;
    }();
    return table;
}

// Every token's entry by number, so that a query that needs a token's type
// costs no walk of the list. Lives under fw.res and dies with it.
struct TokenIndex {
    vx_token_entry **entries;
    // Number of slots in entries, not of tokens.
    vx_uint32 size;
    vx_token_entry *predefined; // the entries of ByName(), in its order
};

TokenIndex g_index;

// Takes a slot count, so holding token t needs t + 1. When it returns false the old array is still
// in place and valid.
bool IndexHolds(vx_uint32 size)
{
    if (size <= g_index.size)
        return true;
    // At least doubling keeps copies rare as tokens are added: with 2000 slots, a request for 2001
    // gives 4000.
    vx_uint32 grown = std::max<vx_uint32>(size, g_index.size * 2);
    auto *entries = static_cast<vx_token_entry **>(
        VxResAllocate(fw.res, grown * sizeof(vx_token_entry *), VX_RES_TOKEN));
    if (entries == nullptr)
        return false;
    if (g_index.entries) {
        std::memcpy(entries, g_index.entries, g_index.size * sizeof(vx_token_entry *));
        VxResFree(g_index.entries);
    }
    g_index.entries = entries;
    g_index.size = grown;
    return true;
}

vx_token_entry *FindExact(const char *name)
{
    if (!fw.active)
        return nullptr;
    // Created tokens sit at the head of the list, newest first.
    for (vx_node *n = fw.tokens.head; n && n->next; n = n->next) {
        // The cast relies on node being the first member of the entry.
        auto *e = reinterpret_cast<vx_token_entry *>(n);
        // The first predefined entry ends the created ones, and the rest of the list is left to
        // the faster binary search.
        if (e->token < VX_TOKEN_FIRST_FREE)
            break;
        if (std::strcmp(e->identifier, name) == 0)
            return e;
    }
    // Null when TokenBegin could not allocate the predefined block.
    if (g_index.predefined == nullptr)
        return nullptr;
    const auto &table = ByName();
    auto it = std::lower_bound(table.begin(), table.end(), std::string_view(name),
                               [](const Predefined &p, std::string_view n) { return p.name < n; });
    // lower_bound gives the first name not below the one sought, which may be a different name or
    // the end.
    if (it == table.end() || std::string_view(it->name) != name)
        return nullptr;
    // A position in ByName() is also a position in the block, because TokenBegin fills the block
    // in that order.
    return &g_index.predefined[it - table.begin()];
}

// Calls visit on each entry in list order until it returns true.
template <typename Visit>
vx_token_entry *Walk(Visit visit)
{
    if (!fw.active)
        return nullptr;
    for (vx_node *n = fw.tokens.head; n && n->next; n = n->next) {
        auto *e = reinterpret_cast<vx_token_entry *>(n);
        if (visit(e))
            return e;
    }
    return nullptr;
}

} // namespace

namespace vx::fw {

void TokenBegin()
{
    VxNewList(&::fw.tokens);
    // Forgets the arrays without freeing them, as they belonged to the earlier fw.res. It must
    // come before IndexHolds, which would otherwise copy from them.
    g_index = {};
    ::fw.next_free_token = VX_TOKEN_FIRST_FREE;
    // Covers all predefined numbers and leaves the same room again for created tokens before the
    // index has to grow.
    if (!IndexHolds(2 * VX_TOKEN_FIRST_FREE))
        return;
    // The predefined entries are one block: they are never freed one by one.
    auto *entries = static_cast<vx_token_entry *>(
        VxResAllocate(::fw.res, kPredefinedCount * sizeof(vx_token_entry), VX_RES_TOKEN));
    if (entries == nullptr)
        return;
    g_index.predefined = entries;
    const auto &table = ByName();
    for (size_t i = 0; i < kPredefinedCount; ++i) {
        vx_token_entry *e = &entries[i];
        e->identifier = table[i].name;
        e->type = table[i].type;
        e->token = table[i].token;
        e->base_length = table[i].base_length;
        // Adding at the head reverses the order, so walks meet the predefined tokens from the last
        // name to the first.
        VxAddHead(&::fw.tokens, &e->node);
        g_index.entries[e->token] = e;
    }
}

vx_token_entry *TokenEntry(vx_token t)
{
    if (!::fw.active || t >= g_index.size)
        return nullptr;
    return g_index.entries[t];
}

// Decides whether tokenval.cpp moves a whole word or 32 bits. A pointer type left out here would
// lose its upper half where pointers have 64 bits.
bool TokenTypeIsPointer(vx_token type)
{
    switch (type) {
    case VXT_POINTER: case VXT_HANDLE: case VXT_OBJECT:
    case VXT_STRING: case VXT_CONSTANT_STRING:
    case VXT_OBJECT_LIST: case VXT_TOKEN_LIST: case VXT_POINTER_LIST: case VXT_TOKEN_VALUE_LIST:
    case VXT_VECTOR2_INTEGER: case VXT_VECTOR3_INTEGER: case VXT_VECTOR4_INTEGER:
    case VXT_VECTOR2_FIXED: case VXT_VECTOR3_FIXED: case VXT_VECTOR4_FIXED:
    case VXT_VECTOR2_FLOAT: case VXT_VECTOR3_FLOAT: case VXT_VECTOR4_FLOAT:
    case VXT_MATRIX23_FIXED: case VXT_MATRIX34_FIXED: case VXT_MATRIX4_FIXED:
    case VXT_MATRIX23_FLOAT: case VXT_MATRIX34_FLOAT: case VXT_MATRIX4_FLOAT:
        return true;
    default:
        return false;
    }
}

} // namespace vx::fw

extern "C" {

vx_token VxTokenCreate(const char *identifier, vx_token type)
{
    if (identifier == nullptr || !fw.active)
        return 0;
    // An existing name wins before type is looked at, so the token returned may have another type
    // than the one asked for.
    if (vx_token_entry *existing = FindExact(identifier))
        return existing->token;

    std::string_view name(identifier);
    const Suffix *suffix;
    if (type == 0) {
        suffix = SuffixOfName(name);
        if (suffix == nullptr) // only the empty name
            suffix = SuffixOfType(VXT_NONE);
    } else {
        suffix = SuffixOfType(type);
        // An explicit type must agree with the name: VXT_FLOAT with SIZE_X gives 0. VXT_NONE has
        // the empty suffix, so it accepts any name that is not empty, even SIZE_F, and leaves it
        // untyped.
        if (suffix == nullptr || name.size() <= suffix->text.size() || !name.ends_with(suffix->text))
            return 0;
    }

    // The slot is secured before anything else is allocated, so a failure here leaves nothing to
    // undo.
    if (!IndexHolds(fw.next_free_token + 1))
        return 0;
    auto *e = static_cast<vx_token_entry *>(VxResAllocate(fw.res, sizeof(vx_token_entry), VX_RES_TOKEN));
    if (e == nullptr)
        return 0;
    // The entry keeps its own copy, allocated under it, so the caller's text need not outlive the
    // call.
    char *copy = VxResStrDup(e, identifier);
    if (copy == nullptr) {
        VxResFree(e);
        return 0;
    }
    e->identifier = copy;
    e->base_length = static_cast<vx_int32>(name.size() - suffix->text.size());
    e->type = suffix->type;
    // The number is used up only after every allocation has succeeded, so a failed call leaves no
    // gap.
    e->token = fw.next_free_token++;
    // Must go to the head: FindExact stops at the first predefined entry and would miss a created
    // token behind it.
    VxAddHead(&fw.tokens, &e->node);
    g_index.entries[e->token] = e;
    return e->token;
}

const char *VxTokenIdentifier(vx_token t)
{
    vx_token_entry *e = vx::fw::TokenEntry(t);
    return e ? e->identifier : nullptr;
}

vx_token VxTokenType(vx_token t)
{
    vx_token_entry *e = vx::fw::TokenEntry(t);
    return e ? e->type : 0;
}

// With several matches the newest created token wins, then the predefined ones from the last name
// to the first.
vx_token VxTokenFind(const char *pattern)
{
    vx_token_entry *e = Walk([&](vx_token_entry *e) { return VxNamePatternMatch(pattern, e->identifier); });
    return e ? e->token : 0;
}

vx_int32 VxTokenFindMany(const char *pattern, vx_token *tokens, vx_int32 max)
{
    vx_int32 n = 0;
    // The limit is tested only after a store, so a maximum of zero has to be turned away here.
    if (tokens == nullptr || max <= 0)
        return 0;
    Walk([&](vx_token_entry *e) {
        if (VxNamePatternMatch(pattern, e->identifier))
            tokens[n++] = e->token;
        return n >= max;
    });
    return n;
}

vx_int32 VxTokenCount(const char *pattern)
{
    vx_int32 n = 0;
    Walk([&](vx_token_entry *e) {
        if (VxNamePatternMatch(pattern, e->identifier))
            ++n;
        // Never stops the walk, so the count has no upper limit as VxTokenFindMany has.
        return false;
    });
    return n;
}

vx_token VxTokenFindType(vx_token *ptype, const char *base, const vx_token *types, vx_int32 ntypes)
{
    size_t l = base ? std::strlen(base) : 0;
    VX_ASSERT_TEXT("token", "l >= 1", l >= 1);
    if (l == 0 || types == nullptr)
        return 0;
    vx_token_entry *found = Walk([&](vx_token_entry *e) {
        // Equal lengths are required first, so the base SIZE fits SIZE_F but not SIZE2_F.
        if (static_cast<size_t>(e->base_length) != l || VxStrNICmp(e->identifier, base, l) != 0)
            return false;
        // The order of types gives no preference; the first fitting entry in the list wins. A
        // negative count is treated as an empty set.
        return std::find(types, types + std::max(ntypes, 0), e->type) != types + std::max(ntypes, 0);
    });
    if (found == nullptr)
        return 0;
    // Written only on success, so the caller's variable keeps its value when nothing is found.
    if (ptype)
        *ptype = found->type;
    return found->token;
}

} // extern "C"
