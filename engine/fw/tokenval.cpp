// Templates, the query and set conversions between values and object fields,
// and comparison of token-value lists.
#include <cstring>

#include <vexa/fw.h>
#include <vexa/std.h>
#include <vexa/tokenval.h>

#include "fw/token_private.h"

namespace {

// Blocks of the extra area are whole pointers long, so a pointer list
// copied after a string or a 3-vector is still aligned.
constexpr size_t kExtraAlign = sizeof(void *);

// Moves values between the fields of an object and token-value pairs, guided by a template whose
// entries give each token an offset and a conversion. Single and many queries go through MapsReady
// and Lookup to QueryEntry; sets go the same way to SetEntry, which converts in the opposite
// direction. The query-all calls skip the maps and walk the entries in template order. Strings,
// lists, vectors and matrices do not fit in a value, so queries copy them to an extra area from
// the caller, and ExtraSize has to agree with what QueryEntry takes from it.
constexpr size_t RoundExtra(size_t n)
{
    // Masking works because a pointer's size is a power of two. With 8-byte pointers, 13 becomes
    // 20 and then 16, and 16 stays 16.
    return (n + kExtraAlign - 1) & ~(kExtraAlign - 1);
}

// Elements of the vector and matrix conversions, by shape: V2, V3, V4, M23,
// M34, M4.
constexpr int kShapeElements[] = {2, 3, 4, 6, 12, 16};

vx_int32 FloatToFixed(float f)
{
    // 1.5 becomes 98304, and 40000.0 saturates, since 16.16 ends just below 32768.
    return vx::fw::FixedFromFloat(f);
}

float FixedToFloat(vx_int32 x)
{
    // The division is done in double, which holds any 32-bit integer exactly, so rounding happens
    // once, on the way to float.
    return static_cast<float>(x / 65536.0);
}

// Copying bytes lets a field be read as T whatever its alignment or declared type.
template <typename T>
T Load(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// T sets how many bytes are written, so callers cast to the field's width to leave its neighbours
// alone.
template <typename T>
void Store(void *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Takes n bytes from the front of the extra area, or null when there are
// not enough.
void *TakeExtra(void **pextra, size_t *pextra_size, size_t n)
{
    // A refusal changes neither pointer nor size, so a smaller value may still fit afterwards.
    // Callers pass rounded sizes, which keeps the front aligned if the area began aligned.
    if (pextra == nullptr || pextra_size == nullptr || *pextra == nullptr || *pextra_size < n)
        return nullptr;
    void *block = *pextra;
    *pextra = static_cast<char *>(*pextra) + n;
    *pextra_size -= n;
    return block;
}

void *FieldOf(void *block, vx_tv_template_entry *e)
{
    // An absolute entry holds its value in its own offset member, so that member is the field and
    // block is not needed.
    if (e->flags & VXTV_ABS)
        return &e->offset;
    return block ? static_cast<char *>(block) + e->offset : nullptr;
}

bool PointerValued(vx_token t)
{
    // The type comes from the token registry, so a token it does not know counts as a 32-bit
    // value.
    return vx::fw::TokenTypeIsPointer(VxTokenType(t));
}

// A word-sized constant stored as the token's type stores its value.
void StoreWord(vx_value *v, vx_token t, uintptr_t word)
{
    *v = {};
    if (PointerValued(t))
        v->word = word;
    else
        v->u32 = static_cast<vx_uint32>(word);
}

// Object and pointer lists hold whole pointers; other lists hold 32-bit elements, as token lists
// do. Both the terminator search and the copy step by this size.
size_t ListElementSize(vx_token t)
{
    vx_token type = VxTokenType(t);
    return type == VXT_OBJECT_LIST || type == VXT_POINTER_LIST ? sizeof(void *) : sizeof(vx_uint32);
}

// Elements of a zero-ended list, terminator excluded.
size_t ListCount(const char *list, size_t element_size)
{
    // The list must not be null and must end in a zero element, as nothing else stops the loop.
    // Elements may be no longer than a pointer, the length of kZero.
    size_t n = 0;
    static constexpr char kZero[sizeof(void *)] = {};
    while (std::memcmp(list + n * element_size, kZero, element_size) != 0)
        ++n;
    return n;
}

// Bytes of the extra area that a query of this entry will use, or 0 when the value fits in the
// pair itself. A change to what QueryEntry copies has to be made here as well, or the sizes
// reported to callers will be off.
size_t ExtraSize(void *block, vx_tv_template_entry *e)
{
    if (e->conv == VXTV_CONV_CUSTOM) {
        auto *custom = reinterpret_cast<const vx_tv_custom *>(e->conv_arg);
        return custom && custom->extra_size ? custom->extra_size(block, e) : 0;
    }
    const void *field = FieldOf(block, e);
    if (field == nullptr)
        return 0;
    switch (e->conv) {
    case VXTV_CONV_STR_COPY: {
        auto *text = Load<const char *>(field);
        // A null text takes no space, as its query returns a null value. The text "cube" needs 5
        // bytes, rounded to 8 with 8-byte pointers.
        return text ? RoundExtra(std::strlen(text) + 1) : 0;
    }
    case VXTV_CONV_LIST_COPY: {
        auto *list = Load<const char *>(field);
        size_t es = ListElementSize(e->token);
        // A null list still needs room for a terminator, because its query gives an empty list and
        // not null. Three tokens take 4 * (3 + 1) = 16 bytes.
        return RoundExtra(es * ((list ? ListCount(list, es) : 0) + 1));
    }
    default:
        break;
    }
    // Relies on the copy conversions being numbered in the order of kShapeElements: the fifth, at
    // distance 4, is M34 with 12 elements, or 48 bytes.
    if (e->conv >= VXTV_CONV_V2_COPY && e->conv <= VXTV_CONV_M4_COPY)
        return RoundExtra(4 * kShapeElements[e->conv - VXTV_CONV_V2_COPY]);
    // Here each shape has two neighbouring conversions, one per direction, so halving the distance
    // gives the shape.
    if (e->conv >= VXTV_CONV_V2_FIXED_FLOAT && e->conv <= VXTV_CONV_M4_FLOAT_FIXED)
        return RoundExtra(4 * kShapeElements[(e->conv - VXTV_CONV_V2_FIXED_FLOAT) / 2]);
    return 0;
}

// Converts 4-byte elements between float and fixed, or copies them.
enum class Elements { Copy, FloatToFixed, FixedToFloat };

void ConvertElements(void *dst, const void *src, int n, Elements how)
{
    for (int i = 0; i < n; ++i) {
        const char *s = static_cast<const char *>(src) + 4 * i;
        char *d = static_cast<char *>(dst) + 4 * i;
        switch (how) {
        case Elements::Copy:
            std::memcpy(d, s, 4);
            break;
        case Elements::FloatToFixed:
            Store(d, FloatToFixed(Load<float>(s)));
            break;
        case Elements::FixedToFloat:
            Store(d, FixedToFloat(Load<vx_int32>(s)));
            break;
        }
    }
}

// Reads one field into *pv. Values that need space advance *pextra, so successive calls pack their
// copies one after another.
vx_error QueryEntry(vx_value *pv, void **pextra, size_t *pextra_size, void *block, vx_tv_template_entry *e)
{
    *pv = {};
    // The constant sits in conv_arg, so this comes before the field lookup and works with a null
    // block.
    if (e->conv == VXTV_CONV_DIRECT) {
        StoreWord(pv, e->token, e->conv_arg);
        return VXE_OK;
    }
    // For custom entries conv_arg is the address of a table of functions. A table without a query
    // function makes the token unknown.
    if (e->conv == VXTV_CONV_CUSTOM) {
        auto *custom = reinterpret_cast<const vx_tv_custom *>(e->conv_arg);
        if (custom == nullptr || custom->query == nullptr)
            return VXE_UNKNOWN;
        return custom->query(pv, pextra, pextra_size, block, e);
    }
    const void *field = FieldOf(block, e);
    if (field == nullptr)
        return VXE_FAIL;

    switch (e->conv) {
    case VXTV_CONV_COPY:
        // Reading a whole word from a 32-bit field would run into the next field, so the token's
        // type picks the width.
        if (PointerValued(e->token))
            pv->word = Load<uintptr_t>(field);
        else
            pv->u32 = Load<vx_uint32>(field);
        return VXE_OK;
    case VXTV_CONV_I32_I8:
        // The signed loads extend the sign and the unsigned ones do not: a byte of 0xFF gives -1
        // here and 255 for U8.
        pv->i32 = Load<vx_int8>(field);
        return VXE_OK;
    case VXTV_CONV_I32_I16:
        pv->i32 = Load<vx_int16>(field);
        return VXE_OK;
    case VXTV_CONV_I32_U8:
        pv->i32 = Load<vx_uint8>(field);
        return VXE_OK;
    case VXTV_CONV_I32_U16:
        pv->i32 = Load<vx_uint16>(field);
        return VXE_OK;
    case VXTV_CONV_FIXED_FLOAT:
        // The first kind in the conversion's name is the value's, the second the field's: a float
        // field of 1.5 is returned as 98304.
        pv->x = FloatToFixed(Load<float>(field));
        return VXE_OK;
    case VXTV_CONV_FLOAT_FIXED:
        pv->f = FixedToFloat(Load<vx_int32>(field));
        return VXE_OK;
    case VXTV_CONV_BOOL_TOKEN:
        pv->b = Load<vx_token>(field) != VXT_NONE;
        return VXE_OK;
    case VXTV_CONV_BIT:
        // conv_arg is a mask. With several bits in it, BIT is true if at least one is set and
        // NOT_BIT is true only if none is.
        pv->b = (Load<vx_uint32>(field) & static_cast<vx_uint32>(e->conv_arg)) != 0;
        return VXE_OK;
    case VXTV_CONV_NOT_BIT:
        pv->b = (Load<vx_uint32>(field) & static_cast<vx_uint32>(e->conv_arg)) == 0;
        return VXE_OK;
    default:
        break;
    }

    int n;
    Elements how;
    if (e->conv >= VXTV_CONV_V2_COPY && e->conv <= VXTV_CONV_M4_COPY) {
        n = kShapeElements[e->conv - VXTV_CONV_V2_COPY];
        how = Elements::Copy;
    } else if (e->conv >= VXTV_CONV_V2_FIXED_FLOAT && e->conv <= VXTV_CONV_M4_FLOAT_FIXED) {
        n = kShapeElements[(e->conv - VXTV_CONV_V2_FIXED_FLOAT) / 2];
        // An even distance is a float field read as fixed, an odd one the reverse. Distance 7 is
        // therefore shape 3, M23 with 6 elements, from fixed to float.
        how = (e->conv - VXTV_CONV_V2_FIXED_FLOAT) % 2 == 0 ? Elements::FloatToFixed : Elements::FixedToFloat;
    } else if (e->conv == VXTV_CONV_STR_COPY) {
        auto *text = Load<const char *>(field);
        // Success with a null string, since the value was cleared on entry.
        if (text == nullptr)
            return VXE_OK;
        char *copy = static_cast<char *>(TakeExtra(pextra, pextra_size, ExtraSize(block, e)));
        if (copy == nullptr)
            return VXE_OVERFLOW;
        std::strcpy(copy, text);
        pv->str = copy;
        return VXE_OK;
    } else if (e->conv == VXTV_CONV_LIST_COPY) {
        auto *list = Load<const char *>(field);
        size_t es = ListElementSize(e->token);
        size_t count = list ? ListCount(list, es) : 0;
        void *copy = TakeExtra(pextra, pextra_size, ExtraSize(block, e));
        if (copy == nullptr)
            return VXE_OVERFLOW;
        if (list)
            std::memcpy(copy, list, es * count);
        // Writes the terminator, which ListCount left out; for a null list it is the whole copy.
        std::memset(static_cast<char *>(copy) + es * count, 0, es);
        pv->p = copy;
        return VXE_OK;
    } else {
        return VXE_UNKNOWN;
    }

    void *copy = TakeExtra(pextra, pextra_size, RoundExtra(4 * n));
    if (copy == nullptr)
        return VXE_OVERFLOW;
    ConvertElements(copy, field, n, how);
    pv->p = copy;
    return VXE_OK;
}

// Writes one value into its field. The conversion keeps the name it has for queries, so each case
// here undoes its counterpart in QueryEntry.
vx_error SetEntry(void *block, const vx_token_value *pair, vx_tv_template_entry *e)
{
    if (e->conv == VXTV_CONV_CUSTOM) {
        auto *custom = reinterpret_cast<const vx_tv_custom *>(e->conv_arg);
        if (custom == nullptr || custom->set == nullptr)
            return VXE_UNKNOWN;
        return custom->set(block, pair, e);
    }
    void *field = FieldOf(block, e);
    if (field == nullptr)
        return VXE_FAIL;
    const vx_value &v = pair->v;

    switch (e->conv) {
    case VXTV_CONV_COPY:
        if (PointerValued(e->token))
            Store(field, v.word);
        else
            Store(field, v.u32);
        return VXE_OK;
    case VXTV_CONV_I32_I8:
    case VXTV_CONV_I32_U8:
        // Signed and unsigned fields share a case because only the low bits are kept: -1 is stored
        // as 0xFF and 300 as 44.
        Store(field, static_cast<vx_uint8>(v.u32));
        return VXE_OK;
    case VXTV_CONV_I32_I16:
    case VXTV_CONV_I32_U16:
        Store(field, static_cast<vx_uint16>(v.u32));
        return VXE_OK;
    case VXTV_CONV_FIXED_FLOAT:
        // The value is fixed and the field is float, so the conversion runs the other way from the
        // query.
        Store(field, FixedToFloat(v.x));
        return VXE_OK;
    case VXTV_CONV_FLOAT_FIXED:
        Store(field, FloatToFixed(v.f));
        return VXE_OK;
    case VXTV_CONV_STR_COPY: {
        // The field holds a pointer to the caller's buffer. The text is copied there and the
        // pointer itself is not changed, so a null pointer cannot be set.
        auto *buffer = Load<char *>(field);
        if (buffer == nullptr)
            return VXE_FAIL;
        // The buffer's size is not known: 64 bytes, always terminated.
        VxSprintfN(buffer, 64, "%s", v.cstr ? v.cstr : "");
        return VXE_OK;
    }
    case VXTV_CONV_BOOL_TOKEN:
        // conv_arg is the token that stands for true. A query accepts any token but VXT_NONE as
        // true, so setting a value just queried may replace a different token.
        Store(field, v.b ? static_cast<vx_token>(e->conv_arg) : static_cast<vx_token>(VXT_NONE));
        return VXE_OK;
    case VXTV_CONV_BIT:
    case VXTV_CONV_NOT_BIT: {
        auto bits = static_cast<vx_uint32>(e->conv_arg);
        // True when the bits are to be turned on. With mask 4, a field of 5 and a true NOT_BIT
        // value, set is false and the field becomes 1; the other bits stay.
        bool set = (v.b != 0) == (e->conv == VXTV_CONV_BIT);
        vx_uint32 word = Load<vx_uint32>(field);
        Store(field, set ? word | bits : word & ~bits);
        return VXE_OK;
    }
    case VXTV_CONV_DIRECT:
    // Neither can be written: a direct entry has no field, and a list has no known room at its
    // destination.
    case VXTV_CONV_LIST_COPY:
        return VXE_FAIL;
    default:
        break;
    }

    if (e->conv >= VXTV_CONV_V2_COPY && e->conv <= VXTV_CONV_M4_COPY) {
        if (v.p == nullptr)
            return VXE_FAIL;
        ConvertElements(field, v.p, kShapeElements[e->conv - VXTV_CONV_V2_COPY], Elements::Copy);
        return VXE_OK;
    }
    if (e->conv >= VXTV_CONV_V2_FIXED_FLOAT && e->conv <= VXTV_CONV_M4_FLOAT_FIXED) {
        if (v.p == nullptr)
            return VXE_FAIL;
        int k = e->conv - VXTV_CONV_V2_FIXED_FLOAT;
        // The shape is found as in QueryEntry, but the parity picks the opposite direction.
        ConvertElements(field, v.p, kShapeElements[k / 2], k % 2 == 0 ? Elements::FixedToFloat : Elements::FloatToFixed);
        return VXE_OK;
    }
    return VXE_UNKNOWN;
}

void ResolveNames(vx_tv_template *tpl)
{
    // The flag makes this run once per template, so a name changed after the first use is not
    // noticed.
    if (tpl->names_resolved || tpl->entries == nullptr)
        return;
    for (vx_int32 i = 0; i < tpl->n_entries; ++i)
        if (tpl->entries[i].name)
            tpl->entries[i].token = VxTokenCreate(tpl->entries[i].name, 0);
    tpl->names_resolved = 1;
}

// Builds the maps on first use. False when the template cannot be used.
bool MapsReady(vx_tv_template *tpl)
{
    VX_ASSERT_TEXT("tokenval", "template", tpl != nullptr);
    if (tpl == nullptr)
        return false;
    // A count above zero doubles as the sign that the maps exist, so entries changed later do not
    // reach them.
    if (tpl->n_map_entries > 0)
        return true;
    VX_ASSERT_TEXT("tokenval", "template->n_entries > 0", tpl->n_entries > 0);
    if (tpl->n_entries <= 0 || tpl->entries == nullptr)
        return false;
    // Must come before the range is taken, because entries given by name have no number until
    // then.
    ResolveNames(tpl);

    vx_token lo = 0, hi = 0;
    for (vx_int32 i = 0; i < tpl->n_entries; ++i) {
        vx_token t = tpl->entries[i].token;
        if (t == 0)
            continue;
        if (lo == 0 || t < lo)
            lo = t;
        if (t > hi)
            hi = t;
    }
    // Not one entry has a token, so there is no range to map.
    if (lo == 0)
        return false;
    // The maps span from the lowest to the highest token, gaps included: tokens 1000 and 1005
    // alone give 6 slots in each map. Distant tokens in one template cost memory.
    size_t n = static_cast<size_t>(hi - lo) + 1;
    auto **maps = static_cast<vx_tv_template_entry **>(
        VxResAllocate(tpl->res, 2 * n * sizeof(vx_tv_template_entry *), VX_RES_TOKEN_MAP));
    if (maps == nullptr)
        return false;
    tpl->map_base = lo;
    tpl->n_map_entries = static_cast<vx_int32>(n);
    tpl->map_query_entry = maps;
    // Both maps share one block, the query map in the first half and the set map in the second.
    tpl->map_set_entry = maps + n;

    for (vx_int32 i = 0; i < tpl->n_entries; ++i) {
        vx_tv_template_entry *tp = &tpl->entries[i];
        if (tp->token == 0)
            continue;
        VX_ASSERT_TEXT("tokenval", "tp->token >= template->map_base", tp->token >= tpl->map_base);
        VX_ASSERT_TEXT("tokenval", "tp->token < (template->map_base + template->n_map_entries)",
                       tp->token < tpl->map_base + n);
        size_t slot = tp->token - lo;
        // An entry may enter one map, both or neither, by its flags. When two entries share a
        // token and a flag, the later one takes the slot.
        if (tp->flags & VXTV_QUERY)
            tpl->map_query_entry[slot] = tp;
        if (tp->flags & VXTV_SET) {
            bool settable = tp->conv != VXTV_CONV_DIRECT;
            VX_ASSERT_TEXT("tokenval", "!((tp->flags & VXTV_SET) && (tp->conv == VXTV_CONV_DIRECT))", settable);
            // A direct entry is kept out of the set map even where the assertion lets execution go
            // on, so setting its token reports it as unknown.
            if (settable)
                tpl->map_set_entry[slot] = tp;
        }
    }
    return true;
}

vx_tv_template_entry *Lookup(vx_tv_template_entry **map, vx_tv_template *tpl, vx_token t)
{
    // The lower bound is tested first so that the subtraction is not made for a token below the
    // base.
    if (t < tpl->map_base || t - tpl->map_base >= static_cast<vx_uint32>(tpl->n_map_entries))
        return nullptr;
    return map[t - tpl->map_base];
}

} // namespace

extern "C" {

vx_tv_template *VxTVTemplateAllocate(void *parent, vx_tv_template_entry *entries, vx_int32 n_entries)
{
    auto *tpl = static_cast<vx_tv_template *>(VxResAllocate(parent, sizeof(vx_tv_template), VX_RES_TOKEN_TEMPLATE));
    if (tpl == nullptr)
        return nullptr;
    tpl->n_entries = n_entries;
    // The entries are kept by reference and written to when names are resolved, so they must be
    // writable and outlive the template.
    tpl->entries = entries;
    // The maps are later allocated under this block, which is why VxTVTemplateFree makes no
    // separate call for them.
    tpl->res = tpl;
    return tpl;
}

void VxTVTemplateFree(vx_tv_template *tpl)
{
    if (tpl)
        VxResFree(tpl);
}

vx_error VxTokenValueQuery(vx_value *pvalue, void *extra, size_t extra_size, vx_token t, void *block,
                           vx_tv_template *tpl)
{
    if (!MapsReady(tpl))
        return VXE_UNKNOWN;
    vx_tv_template_entry *e = Lookup(tpl->map_query_entry, tpl, t);
    if (e == nullptr)
        return VXE_UNKNOWN;
    if (pvalue == nullptr)
        return VXE_FAIL;
    // The local copies of the area's address and size are advanced, not the caller's, so each call
    // starts at the front of the area it is given.
    return QueryEntry(pvalue, &extra, &extra_size, block, e);
}

// Fills in the values of a list of tokens ended by 0. The return is VXE_OK even if some or all
// fail, so callers have to compare *pcount with the number they asked for.
vx_error VxTokenValueQueryMany(vx_token_value *tv, void *extra, size_t extra_size, vx_int32 *pcount,
                               void *block, vx_tv_template *tpl)
{
    vx_int32 count = 0;
    if (tv && MapsReady(tpl)) {
        for (; tv->t; ++tv) {
            vx_tv_template_entry *e = Lookup(tpl->map_query_entry, tpl, tv->t);
            vx_value v;
            // The query goes to a local value first, so a pair that fails keeps what it held.
            if (e && QueryEntry(&v, &extra, &extra_size, block, e) == VXE_OK) {
                tv->v = v;
                ++count;
            }
        }
    }
    if (pcount)
        *pcount = count;
    return VXE_OK;
}

// Counts the extra area alone, not the pairs, which the caller already has. Tokens without a query
// entry add nothing.
vx_error VxTokenValueQueryManySize(size_t *psize, vx_token_value *tv, void *block, vx_tv_template *tpl)
{
    size_t size = 0;
    if (tv && MapsReady(tpl)) {
        for (; tv->t; ++tv)
            if (vx_tv_template_entry *e = Lookup(tpl->map_query_entry, tpl, tv->t))
                size += ExtraSize(block, e);
    }
    if (psize)
        *psize = size;
    return VXE_OK;
}

vx_error VxTokenValueQueryAll(vx_token_value *buffer, size_t buffer_size, void *block, vx_tv_template *tpl)
{
    VX_ASSERT_TEXT("tokenval", "template", tpl != nullptr);
    if (tpl == nullptr)
        return VXE_FAIL;
    ResolveNames(tpl);
    // Starts at 1 for the closing pair.
    size_t n = 1;
    for (vx_int32 i = 0; tpl->entries && i < tpl->n_entries; ++i)
        if (tpl->entries[i].token && (tpl->entries[i].flags & VXTV_ALL))
            ++n;
    if (buffer == nullptr || buffer_size < n * sizeof(vx_token_value))
        return VXE_OVERFLOW;

    // Copied data starts right after the closing pair, so one buffer holds both and the values
    // point into it; it cannot be moved as plain bytes afterwards.
    void *extra = buffer + n;
    size_t extra_size = buffer_size - n * sizeof(vx_token_value);
    vx_token_value *pair = buffer;
    for (vx_int32 i = 0; tpl->entries && i < tpl->n_entries; ++i) {
        vx_tv_template_entry *e = &tpl->entries[i];
        if (e->token == 0 || !(e->flags & VXTV_ALL))
            continue;
        pair->t = e->token;
        // The first failure ends the call, before the closing pair is written, so the buffer is a
        // usable list only after VXE_OK.
        if (vx_error r = QueryEntry(&pair->v, &extra, &extra_size, block, e))
            return r;
        ++pair;
    }
    pair->t = 0;
    pair->v = {};
    return VXE_OK;
}

vx_error VxTokenValueQueryAllSize(size_t *psize, void *block, vx_tv_template *tpl)
{
    VX_ASSERT_TEXT("tokenval", "template", tpl != nullptr);
    // Begins with the closing pair, so an object with nothing to report still needs room for one
    // pair. The filter below must match the one in VxTokenValueQueryAll.
    size_t size = sizeof(vx_token_value);
    if (tpl) {
        ResolveNames(tpl);
        for (vx_int32 i = 0; tpl->entries && i < tpl->n_entries; ++i) {
            vx_tv_template_entry *e = &tpl->entries[i];
            if (e->token && (e->flags & VXTV_ALL))
                size += sizeof(vx_token_value) + ExtraSize(block, e);
        }
    }
    if (psize)
        *psize = size;
    return VXE_OK;
}

vx_error VxTokenValueSet(void *block, vx_uint32 *pmask, vx_token t, vx_value value, vx_tv_template *tpl)
{
    if (!MapsReady(tpl))
        return VXE_UNKNOWN;
    vx_tv_template_entry *e = Lookup(tpl->map_set_entry, tpl, t);
    if (e == nullptr)
        return VXE_UNKNOWN;
    // The field of an absolute entry is inside the template itself, so a set would change the
    // value for every object that uses the template.
    if (e->flags & VXTV_ABS)
        return VXE_FAIL;
    vx_token_value pair{t, value};
    vx_error r = SetEntry(block, &pair, e);
    // Bits are added and never cleared, so a caller can gather what changed over several calls if
    // it starts the mask at zero.
    if (r == VXE_OK && pmask)
        *pmask |= e->mask;
    return r;
}

vx_error VxTokenValueSetMany(void *block, vx_int32 *pcount, vx_uint32 *pmask, const vx_token_value *tv,
                             vx_tv_template *tpl)
{
    vx_int32 count = 0;
    vx_uint32 mask = 0;
    if (tv && MapsReady(tpl)) {
        for (; tv->t; ++tv) {
            vx_tv_template_entry *e = Lookup(tpl->map_set_entry, tpl, tv->t);
            // Pairs that are unknown, absolute or fail to convert are passed over and the rest
            // still applied; only the count shows it.
            if (e && !(e->flags & VXTV_ABS) && SetEntry(block, tv, e) == VXE_OK) {
                mask |= e->mask;
                ++count;
            }
        }
    }
    if (pcount)
        *pcount = count;
    if (pmask)
        *pmask |= mask;
    return VXE_OK;
}

vx_bool VxTokenValueCompare(const vx_token_value *tv1, const vx_token_value *tv2)
{
    // Two null lists are equal, and a null list differs from any other, even an empty one.
    if (tv1 == nullptr || tv2 == nullptr)
        return tv1 == tv2;
    for (;; ++tv1, ++tv2) {
        // Lists are compared pair by pair, so the same pairs in another order are not equal.
        if (tv1->t != tv2->t)
            return 0;
        if (tv1->t == 0)
            return 1;
        const vx_value &a = tv1->v, &b = tv2->v;
        vx_token type = VxTokenType(tv1->t);
        size_t bytes = 0;
        switch (type) {
        case VXT_NONE:
        case VXT_OBJECT_LIST:
        case VXT_TOKEN_LIST:
        case VXT_POINTER_LIST:
            // Values of these types take no part in the comparison; only their tokens have to
            // match.
            continue;
        case VXT_STRING:
        case VXT_CONSTANT_STRING:
            // Two null strings are equal and one null string differs from any text, so strcmp does
            // not see a null.
            if (a.cstr == nullptr || b.cstr == nullptr ? a.cstr != b.cstr : std::strcmp(a.cstr, b.cstr) != 0)
                return 0;
            continue;
        case VXT_VECTOR2_INTEGER: case VXT_VECTOR2_FIXED: case VXT_VECTOR2_FLOAT:
            // Four bytes per element, whether integer, fixed or float, so one size serves each
            // shape.
            bytes = 8;
            break;
        case VXT_VECTOR3_INTEGER: case VXT_VECTOR3_FIXED: case VXT_VECTOR3_FLOAT:
            bytes = 12;
            break;
        case VXT_VECTOR4_INTEGER: case VXT_VECTOR4_FIXED: case VXT_VECTOR4_FLOAT:
            bytes = 16;
            break;
        case VXT_MATRIX23_FIXED: case VXT_MATRIX23_FLOAT:
            bytes = 24;
            break;
        case VXT_MATRIX34_FIXED: case VXT_MATRIX34_FLOAT:
            bytes = 48;
            break;
        case VXT_MATRIX4_FIXED: case VXT_MATRIX4_FLOAT:
            bytes = 64;
            break;
        default:
            // An unknown token's value is compared as a whole word.
            if (type != 0 && !vx::fw::TokenTypeIsPointer(type) ? a.u32 != b.u32 : a.word != b.word)
                return 0;
            continue;
        }
        // Elements are compared by their bytes, so float vectors holding 0.0 and -0.0 differ while
        // identical NaN patterns are equal.
        if (a.p == nullptr || b.p == nullptr ? a.p != b.p : std::memcmp(a.p, b.p, bytes) != 0)
            return 0;
    }
}

} // extern "C"
