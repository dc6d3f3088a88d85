// Associative arrays: token-value pairs in insertion order, grown ten at a time.
#include <cstring>

#include <vexa/assocarr.h>
#include <vexa/fw.h>

namespace {

constexpr vx_uint16 kGrowth = 10;

// The tests are repeated after the asserts so that callers get VXE_FAIL if an assert returns.
bool CheckArray(vx_associative_array *array)
{
    VX_ASSERT_TEXT("assocarr", "pArray", array != nullptr);
    if (array == nullptr)
        return false;
    VX_ASSERT_TEXT("assocarr", "pArray->tv", array->tv != nullptr);
    return array->tv != nullptr;
}

// Stores the value into the pair; STRING values are copied and the old copy
// freed only once the new one exists.
vx_error StoreValue(vx_associative_array *array, vx_token_value *pair, vx_value value)
{
    // The kind of value is read from the pair's token, so pair->t must be set before the call.
    if (VxTokenType(pair->t) != VXT_STRING) {
        pair->v = value;
        return VXE_OK;
    }
    char *copy = nullptr;
    if (value.cstr) {
        // The copy belongs to the array, not to the tv block, so it outlives a change of that
        // block. Copying before freeing also lets a caller pass in the very string the pair holds.
        // A null string is stored as null.
        copy = VxResStrDup(array, value.cstr);
        if (copy == nullptr)
            return VXE_FAIL;
    }
    if (pair->v.str)
        VxResFree(pair->v.str);
    pair->v = {};
    pair->v.str = copy;
    return VXE_OK;
}

} // namespace

extern "C" {

vx_associative_array *VxAssociativeArrayAllocate(void)
{
    auto *array = static_cast<vx_associative_array *>(
        VxResAllocate(fw.res, sizeof(vx_associative_array), VX_RES_SCRATCH));
    if (array == nullptr)
        return nullptr;
    array->tv = static_cast<vx_token_value *>(VxResAllocate(array, kGrowth * sizeof(vx_token_value), VX_RES_SCRATCH));
    if (array->tv == nullptr) {
        VxResFree(array);
        return nullptr;
    }
    array->max_elements = kGrowth;
    return array;
}

// A token occurs once at most: setting it again replaces the value and keeps its place in the
// order.
vx_error VxAssociativeArraySetEntry(vx_associative_array *array, vx_token t, vx_value value)
{
    if (!CheckArray(array))
        return VXE_FAIL;
    for (vx_uint16 i = 0; i < array->num_elements; ++i)
        if (array->tv[i].t == t)
            return StoreValue(array, &array->tv[i], value);

    if (array->num_elements >= array->max_elements) {
        // The element counts are 16 bits wide.
        if (array->max_elements > UINT16_MAX - kGrowth)
            return VXE_FAIL;
        vx_uint16 grown = array->max_elements + kGrowth;
        auto *tv = static_cast<vx_token_value *>(VxResAllocate(array, grown * sizeof(vx_token_value), VX_RES_APPLICATION));
        if (tv == nullptr)
            return VXE_FAIL;
        // Strings move by pointer only. The old block is freed after the copy, and a failed
        // allocation leaves the array as it was.
        std::memcpy(tv, array->tv, array->num_elements * sizeof(vx_token_value));
        VxResFree(array->tv);
        array->tv = tv;
        array->max_elements = grown;
    }
    // The pair is cleared first because StoreValue frees any string pointer it finds there.
    vx_token_value *pair = &array->tv[array->num_elements];
    *pair = {};
    pair->t = t;
    if (vx_error r = StoreValue(array, pair, value)) {
        pair->t = 0;
        return r;
    }
    // Counted only once the value is stored, so a failed store leaves no visible entry, though the
    // larger block stays.
    ++array->num_elements;
    return VXE_OK;
}

// A null pvalue just asks whether the token is present. A string comes back as the array's own
// pointer, which holds only until that entry is set again.
vx_error VxAssociativeArrayQuery(vx_associative_array *array, vx_token t, vx_value *pvalue)
{
    if (!CheckArray(array))
        return VXE_FAIL;
    for (vx_uint16 i = 0; i < array->num_elements; ++i) {
        if (array->tv[i].t == t) {
            if (pvalue)
                *pvalue = array->tv[i].v;
            return VXE_OK;
        }
    }
    return VXE_FAIL;
}

} // extern "C"
