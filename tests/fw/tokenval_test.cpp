// Templates: lazily built maps, every conversion in both directions, the
// extra area, and the query-all and set-many forms.
#include <cstdint>
#include <cstring>
#include <string>

#include "support/engine_fixture.h"

namespace {

using quon::test::FailingAllocator;
using quon::test::FwTest;

using TemplateTest = FwTest;

// One 32-bit field at offset 8 of a block otherwise filled with 0xAA, so a
// set that writes more than its width shows.
struct ScalarBlock {
    // Eight bytes stand before the field and twelve after its 32 bits. The template entries that
    // use this block must give offset 8 to match Put and Get.
    unsigned char bytes[24];

    ScalarBlock() { std::memset(bytes, 0xAA, sizeof bytes); }
    // Copying with memcpy lets one field be written and read back as different types without
    // breaking the aliasing rules.
    template <typename T>
    void Put(T v) { std::memcpy(bytes + 8, &v, sizeof v); }
    template <typename T>
    T Get() const
    {
        T v;
        std::memcpy(&v, bytes + 8, sizeof v);
        return v;
    }
};

// Gives the stored bit pattern of a float, not its numeric value, so 1.5f becomes 0x3FC00000.
vx_uint32 Bits(float f)
{
    vx_uint32 u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Scalar conversions: the field as stored before, the queried value, a value
// set and the field's 32 bits after it (bytes beyond a narrow field keep
// their 0xAA).
TEST_F(TemplateTest, ScalarConversionsQueryAndSet)
{
    // The expected words assume that the low byte is stored first. In the i8 row the byte 0xF0 is
    // sign-extended to 0xFFFFFFF0, and setting 0x1FF writes just 0xFF over it. Fixed values have
    // 16 fraction bits, so 1.5 is 0x18000; -1.99999 times 65536 is about -131071.3 and is cut
    // towards zero to -131071, where rounding down would give -131072.
    static const struct {
        const char *what;
        const char *token;
        vx_uint16 conv;
        // The meaning depends on the conversion: a bit mask for the bit rows, the token that
        // stands for true in the bool token rows, and unused 0 in the others.
        uintptr_t conv_arg;
        vx_uint32 field;
        // As wide as a pointer, so it also pins the upper half: sign extension of i8 and i16 ends
        // at 32 bits and the rest of the word is zero.
        uintptr_t queried;
        vx_uint32 set;
        vx_uint32 field_after;
    } kCases[] = {
        {"copy", "T_COPY_I32", VXTV_CONV_COPY, 0, 0x12345678, 0x12345678, 0xCAFEBABE, 0xCAFEBABE},
        {"i8", "T_BYTE_I32", VXTV_CONV_I32_I8, 0, 0xAAAAAAF0, 0xFFFFFFF0, 0x1FF, 0xAAAAAAFF},
        {"i16", "T_SHORT_I32", VXTV_CONV_I32_I16, 0, 0xAAAA8001, 0xFFFF8001, 0x12345, 0xAAAA2345},
        {"u8", "T_UBYTE_I32", VXTV_CONV_I32_U8, 0, 0xAAAAAAF0, 0xF0, 0x7, 0xAAAAAA07},
        {"u16", "T_USHORT_I32", VXTV_CONV_I32_U16, 0, 0xAAAA8001, 0x8001, 0xFFFF0002, 0xAAAA0002},
        {"fixed from float", "T_FF_X", VXTV_CONV_FIXED_FLOAT, 0, Bits(1.5f), 0x18000, 0x28000, Bits(2.5f)},
        {"fixed truncates", "T_FT_X", VXTV_CONV_FIXED_FLOAT, 0, Bits(-1.99999f), static_cast<vx_uint32>(-131071),
         static_cast<vx_uint32>(-0x8000), Bits(-0.5f)},
        {"float from fixed", "T_FX_F", VXTV_CONV_FLOAT_FIXED, 0, 0x18000, Bits(1.5f), Bits(-2.75f),
         static_cast<vx_uint32>(-0x2C000)},
        {"float saturates", "T_FS_F", VXTV_CONV_FLOAT_FIXED, 0, 0, 0, Bits(1e12f), 0x7FFFFFFF},
        {"bool token off", "T_BT_B", VXTV_CONV_BOOL_TOKEN, VXT_SMOOTH_B, VXT_NONE, 0, 1, VXT_SMOOTH_B},
        {"bool token on", "T_BT2_B", VXTV_CONV_BOOL_TOKEN, VXT_SMOOTH_B, VXT_LINEAR, 1, 0, VXT_NONE},
        {"bit", "T_BIT_B", VXTV_CONV_BIT, 0x4, 0x5, 1, 0, 0x1},
        {"bit set", "T_BIT2_B", VXTV_CONV_BIT, 0x4, 0x1, 0, 1, 0x5},
        {"not bit", "T_NBIT_B", VXTV_CONV_NOT_BIT, 0x4, 0x5, 0, 1, 0x1},
        {"not bit clear", "T_NBIT2_B", VXTV_CONV_NOT_BIT, 0x4, 0x1, 1, 0, 0x5},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        // The token number is left 0 and the name given instead; the template looks it up on first
        // use. The last field is the bit that a successful set adds to the caller's mask.
        vx_tv_template_entry entry{0, c.token, 8, VXTV_QUERY | VXTV_SET, c.conv, c.conv_arg, 0x10};
        vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, &entry, 1);
        ASSERT_NE(tpl, nullptr);
        vx_token t = VxTokenCreate(c.token, 0);
        ScalarBlock block;
        block.Put(c.field);

        vx_value v;
        // Filled with a pattern so that bytes the query leaves unwritten would show in the
        // comparison of the whole word.
        std::memset(&v, 0x55, sizeof v);
        ASSERT_EQ(VxTokenValueQuery(&v, nullptr, 0, t, &block, tpl), VXE_OK);
        EXPECT_EQ(v.word, c.queried) << "a narrow value zeroes the rest of the word";

        vx_value in{};
        in.u32 = c.set;
        // The mask starts with a bit of its own, because a set must OR in the entry's 0x10 and
        // keep what was there, giving 0x110.
        vx_uint32 mask = 0x100;
        ASSERT_EQ(VxTokenValueSet(&block, &mask, t, in, tpl), VXE_OK);
        EXPECT_EQ(block.Get<vx_uint32>(), c.field_after);
        EXPECT_EQ(mask, 0x110u);
        VxTVTemplateFree(tpl);
    }
}

TEST_F(TemplateTest, CopyMovesAWholeWordForPointerTypes)
{
    // The guard sits directly behind width, where a pointer-sized write to width would land on a
    // 64-bit machine.
    struct Record {
        vx_uint32 width;
        vx_uint32 guard;
        void *clut;
    } rec{640, 0xAAAAAAAA, &rec};
    vx_tv_template_entry entries[] = {
        {VXT_WIDTH_I32, nullptr, offsetof(Record, width), VXTV_QUERY | VXTV_SET, VXTV_CONV_COPY, 0, 0},
        {VXT_CLUT_O, nullptr, offsetof(Record, clut), VXTV_QUERY | VXTV_SET, VXTV_CONV_COPY, 0, 0},
    };
    // Both entries use the same copy conversion, so the width moved follows from the token's type:
    // 32 bits for _I32 and a whole pointer for _O.
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, entries, 2);
    vx_value v;
    ASSERT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_CLUT_O, &rec, tpl), VXE_OK);
    EXPECT_EQ(v.o, &rec);
    vx_value other{};
    other.o = &entries[1];
    ASSERT_EQ(VxTokenValueSet(&rec, nullptr, VXT_CLUT_O, other, tpl), VXE_OK);
    EXPECT_EQ(rec.clut, &entries[1]);

    // All bits are set so that a write wider than 32 bits would turn the guard into 0xFFFFFFFF.
    other.word = ~uintptr_t{0};
    ASSERT_EQ(VxTokenValueSet(&rec, nullptr, VXT_WIDTH_I32, other, tpl), VXE_OK);
    EXPECT_EQ(rec.width, 0xFFFFFFFFu);
    EXPECT_EQ(rec.guard, 0xAAAAAAAAu) << "a 32-bit field takes 32 bits";
}

TEST_F(TemplateTest, DirectAndAbsoluteEntriesAnswerFromTheTemplate)
{
    static const char kName[] = "Memory device";
    // With VXTV_ABS the offset field itself is the answer, and with VXTV_CONV_DIRECT the
    // conversion argument is. Neither reads the block, which is why the queries below can pass
    // null for it.
    vx_tv_template_entry entries[] = {
        {VXT_IDENTIFIER_CSTR, nullptr, reinterpret_cast<uintptr_t>(kName), VXTV_QUERY | VXTV_SET | VXTV_ABS,
         VXTV_CONV_COPY, 0, 0},
        {VXT_VERSION_U32, nullptr, 0, VXTV_QUERY, VXTV_CONV_DIRECT, 0x10203, 0},
        {VXT_CREATOR_CSTR, nullptr, 0, VXTV_QUERY, VXTV_CONV_DIRECT, reinterpret_cast<uintptr_t>(kName), 0},
    };
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, entries, 3);
    vx_value v;
    ASSERT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_IDENTIFIER_CSTR, nullptr, tpl), VXE_OK);
    EXPECT_EQ(v.cstr, kName);
    ASSERT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_VERSION_U32, nullptr, tpl), VXE_OK);
    EXPECT_EQ(v.word, 0x10203u);
    ASSERT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_CREATOR_CSTR, nullptr, tpl), VXE_OK);
    EXPECT_EQ(v.cstr, kName);

    vx_uint32 mask = 0;
    // The entry has the set flag, so it is found, but an absolute value has no field to write to.
    // That gives VXE_FAIL, where a missing entry gives VXE_UNKNOWN.
    EXPECT_EQ(VxTokenValueSet(nullptr, &mask, VXT_IDENTIFIER_CSTR, v, tpl), VXE_FAIL);
    EXPECT_EQ(VxTokenValueSet(nullptr, &mask, VXT_VERSION_U32, v, tpl), VXE_UNKNOWN) << "no set entry";
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, nullptr, tpl), VXE_UNKNOWN) << "outside the map";
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_TITLE_CSTR, nullptr, tpl), VXE_UNKNOWN) << "inside, no entry";
}

// Vector and matrix conversions: the extra area they need and what lands
// in it. Every block is a multiple of 8 bytes.
TEST_F(TemplateTest, VectorAndMatrixConversionsUseTheExtraArea)
{
    static constexpr struct {
        vx_uint16 conv;
        size_t elements;
        // Four bytes per element, rounded up to 8: three elements take 12 bytes and need 16, while
        // six take 24 exactly.
        size_t extra;
    } kCases[] = {
        {VXTV_CONV_V2_COPY, 2, 8},   {VXTV_CONV_V3_COPY, 3, 16},   {VXTV_CONV_V4_COPY, 4, 16},
        {VXTV_CONV_M23_COPY, 6, 24}, {VXTV_CONV_M34_COPY, 12, 48}, {VXTV_CONV_M4_COPY, 16, 64},
        {VXTV_CONV_V2_FIXED_FLOAT, 2, 8},    {VXTV_CONV_V2_FLOAT_FIXED, 2, 8},
        {VXTV_CONV_V3_FIXED_FLOAT, 3, 16},   {VXTV_CONV_V3_FLOAT_FIXED, 3, 16},
        {VXTV_CONV_V4_FIXED_FLOAT, 4, 16},   {VXTV_CONV_V4_FLOAT_FIXED, 4, 16},
        {VXTV_CONV_M23_FIXED_FLOAT, 6, 24},  {VXTV_CONV_M23_FLOAT_FIXED, 6, 24},
        {VXTV_CONV_M34_FIXED_FLOAT, 12, 48}, {VXTV_CONV_M34_FLOAT_FIXED, 12, 48},
        {VXTV_CONV_M4_FIXED_FLOAT, 16, 64},  {VXTV_CONV_M4_FLOAT_FIXED, 16, 64},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.conv);
        // This and the next line rely on the numbering of the conversions: copies come first, and
        // from VXTV_CONV_V2_FIXED_FLOAT on, fixed and float values alternate. Reordering those
        // constants would make the test build the wrong expectations.
        bool copy = c.conv <= VXTV_CONV_M4_COPY;
        bool value_fixed = !copy && (c.conv - VXTV_CONV_V2_FIXED_FLOAT) % 2 == 0;
        // Field elements 1.5, -2.25, 3.5, ... in the field's own form.
        vx_uint32 field[16], value[16];
        for (size_t i = 0; i < c.elements; ++i) {
            // The elements are multiples of 0.25 and so exact in both forms, which lets the round
            // trip be compared bit for bit; -2.25 is -147456 as fixed.
            float f = (i % 2 ? -1.0f : 1.0f) * (1.5f + 0.75f * i);
            vx_int32 x = static_cast<vx_int32>(f * 65536);
            bool field_float = copy || value_fixed;
            field[i] = field_float ? Bits(f) : static_cast<vx_uint32>(x);
            value[i] = copy ? Bits(f) : value_fixed ? static_cast<vx_uint32>(x) : Bits(f);
        }
        vx_tv_template_entry entry{0, "T_SHAPE_P", 0, VXTV_QUERY | VXTV_SET, c.conv, 0, 0};
        vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, &entry, 1);

        // The pair with token 0 ends the list; the size query takes no count and stops there.
        vx_token_value tv[] = {{VxTokenCreate("T_SHAPE_P", 0), {}}, {0, {}}};
        size_t size = 0;
        VxTokenValueQueryManySize(&size, tv, field, tpl);
        EXPECT_EQ(size, c.extra);

        // The largest result is 64 bytes, so 8 are left as a guard and extra[c.extra] stays in
        // bounds in the biggest case.
        alignas(8) unsigned char extra[72];
        std::memset(extra, 0xEE, sizeof extra);
        vx_value v;
        ASSERT_EQ(VxTokenValueQuery(&v, extra, c.extra, tv[0].t, field, tpl), VXE_OK);
        // The value points into the caller's extra area, so it is good only as long as that memory
        // is.
        EXPECT_EQ(v.p, extra);
        EXPECT_EQ(std::memcmp(extra, value, 4 * c.elements), 0);
        EXPECT_EQ(extra[c.extra], 0xEE) << "nothing beyond the block";

        v.word = 1;
        // The padded size is what counts: a three-element vector has 12 bytes of data, yet 15
        // bytes are refused. The 1 stored beforehand shows that an overflow clears the value.
        EXPECT_EQ(VxTokenValueQuery(&v, extra, c.extra - 1, tv[0].t, field, tpl), VXE_OVERFLOW);
        EXPECT_EQ(v.word, 0u);
        // A null area counts as having no room, whatever size is passed with it.
        EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 100, tv[0].t, field, tpl), VXE_OVERFLOW);

        // Setting from the value form gives back the field form.
        vx_uint32 target[16] = {};
        vx_value in{};
        in.p = value;
        ASSERT_EQ(VxTokenValueSet(target, nullptr, tv[0].t, in, tpl), VXE_OK);
        EXPECT_EQ(std::memcmp(target, field, 4 * c.elements), 0);
        in.p = nullptr;
        // Setting a vector or matrix reads through the pointer in the value, so null is refused.
        EXPECT_EQ(VxTokenValueSet(target, nullptr, tv[0].t, in, tpl), VXE_FAIL);
        VxTVTemplateFree(tpl);
    }
}

struct TextRecord {
    const char *name;
    // The destination of a string set: the text is copied to where this points, and the pointer
    // itself stays the same.
    char *buffer;
    // Ends with a 0 token, just as the object list ends with a null pointer; the copies find their
    // length that way.
    vx_token *tokens;
    void **objects;
};

// Shared by two tests and not const, because a template writes the resolved token numbers back
// into its entries. T_BUFFER_STR has neither the query nor the all flag, so it takes no part in
// the query-all results.
vx_tv_template_entry g_text_entries[] = {
    {0, "T_NAME_CSTR", offsetof(TextRecord, name), VXTV_QUERY | VXTV_ALL, VXTV_CONV_STR_COPY, 0, 0},
    {0, "T_BUFFER_STR", offsetof(TextRecord, buffer), VXTV_SET, VXTV_CONV_STR_COPY, 0, 0},
    {0, "T_PARTS_TL", offsetof(TextRecord, tokens), VXTV_QUERY | VXTV_SET | VXTV_ALL, VXTV_CONV_LIST_COPY, 0, 0},
    {0, "T_KIDS_OL", offsetof(TextRecord, objects), VXTV_QUERY | VXTV_ALL, VXTV_CONV_LIST_COPY, 0, 0},
};

TEST_F(TemplateTest, StringsAndListsAreCopiedWithTheirTerminators)
{
    vx_token parts[] = {VXT_WIDTH_I32, VXT_HEIGHT_I32, 0};
    int a, b;
    void *kids[] = {&a, &b, nullptr};
    TextRecord rec{"hello", nullptr, parts, kids};
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, g_text_entries, 4);

    vx_token_value tv[] = {{VxTokenCreate("T_NAME_CSTR", 0), {}},
                           {VxTokenCreate("T_PARTS_TL", 0), {}},
                           {VxTokenCreate("T_KIDS_OL", 0), {}},
                           {0, {}}};
    size_t size = 0;
    VxTokenValueQueryManySize(&size, tv, &rec, tpl);
    EXPECT_EQ(size, 8u + 16u + 24u) << "\"hello\" 6 -> 8, two tokens and 0: 12 -> 16, two pointers and null: 24";

    // Exactly the computed 48 bytes, so a single byte more would make one of the answers overflow.
    alignas(8) unsigned char extra[48];
    // Starts at -1 so that a count left unwritten cannot pass for a result.
    vx_int32 count = -1;
    VxTokenValueQueryMany(tv, extra, sizeof extra, &count, &rec, tpl);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(tv[0].v.cstr, "hello");
    // The answer is a copy in the extra area, not the record's own pointer.
    EXPECT_NE(tv[0].v.cstr, rec.name);
    EXPECT_EQ(tv[1].v.tl[0], VXT_WIDTH_I32);
    EXPECT_EQ(tv[1].v.tl[1], VXT_HEIGHT_I32);
    EXPECT_EQ(tv[1].v.tl[2], 0u);
    EXPECT_EQ(tv[2].v.ol[0], &a);
    EXPECT_EQ(tv[2].v.ol[2], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tv[2].v.ol) % alignof(void *), 0u);

    // A null string gives a null value; a null list gives just the terminator.
    rec.name = nullptr;
    rec.objects = nullptr;
    VxTokenValueQueryManySize(&size, tv, &rec, tpl);
    // The null string needs no room, the two tokens still take 16 bytes, and the null list takes 8
    // for its terminator.
    EXPECT_EQ(size, 16u + 8u);
    VxTokenValueQueryMany(tv, extra, 24, &count, &rec, tpl);
    // A null string still counts as an answered pair.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(tv[0].v.cstr, nullptr);
    ASSERT_NE(tv[2].v.ol, nullptr);
    EXPECT_EQ(tv[2].v.ol[0], nullptr);

    // Lists cannot be set; a string set stays inside 64 bytes, terminated.
    vx_value v{};
    v.tl = parts;
    // T_PARTS_TL has the set flag, so its entry is found; it is the list conversion that refuses,
    // hence VXE_FAIL and not VXE_UNKNOWN.
    EXPECT_EQ(VxTokenValueSet(&rec, nullptr, tv[1].t, v, tpl), VXE_FAIL);
    char buffer[80];
    std::memset(buffer, 'z', sizeof buffer);
    rec.buffer = buffer;
    std::string long_text(100, 'q');
    v.cstr = long_text.c_str();
    vx_token buffer_token = VxTokenCreate("T_BUFFER_STR", 0);
    ASSERT_EQ(VxTokenValueSet(&rec, nullptr, buffer_token, v, tpl), VXE_OK);
    // Of the 100 characters 63 are kept, and the terminator fills the 64th byte. A field set this
    // way must point to at least 64 bytes, since no size is passed along.
    EXPECT_EQ(std::string(buffer), std::string(63, 'q'));
    EXPECT_EQ(buffer[64], 'z');
    rec.buffer = nullptr;
    EXPECT_EQ(VxTokenValueSet(&rec, nullptr, buffer_token, v, tpl), VXE_FAIL);
}

TEST_F(TemplateTest, QueryAllWritesPairsThenTheirExtraData)
{
    vx_token parts[] = {VXT_WIDTH_I32, 0};
    int a;
    void *kids[] = {&a, nullptr};
    TextRecord rec{"abc", nullptr, parts, kids};
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, g_text_entries, 4);

    size_t size = 0;
    ASSERT_EQ(VxTokenValueQueryAllSize(&size, &rec, tpl), VXE_OK);
    // Three answers and the terminating pair come first. Then "abc" with its zero takes 4 bytes
    // rounded to 8, one token and 0 take 8, and one pointer and null take 16.
    EXPECT_EQ(size, 4 * sizeof(vx_token_value) + 8 + 8 + 16);

    alignas(8) unsigned char buffer[256];
    auto *tv = reinterpret_cast<vx_token_value *>(buffer);
    // One byte short of the pairs themselves, so this fails before the extra data matters.
    EXPECT_EQ(VxTokenValueQueryAll(tv, 4 * sizeof(vx_token_value) - 1, &rec, tpl), VXE_OVERFLOW);
    EXPECT_EQ(VxTokenValueQueryAll(tv, size - 1, &rec, tpl), VXE_OVERFLOW) << "no room for the last list";
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(VxTokenValueQueryAll(tv, size, &rec, tpl), VXE_OK);
    EXPECT_STREQ(VxTokenIdentifier(tv[0].t), "T_NAME_CSTR");
    EXPECT_STREQ(tv[0].v.cstr, "abc");
    // The extra data begins right behind the terminating pair, so pairs and data share one buffer
    // and must be kept or moved together.
    EXPECT_EQ(tv[0].v.cstr, reinterpret_cast<char *>(tv + 4));
    EXPECT_STREQ(VxTokenIdentifier(tv[1].t), "T_PARTS_TL");
    EXPECT_EQ(tv[1].v.tl[0], VXT_WIDTH_I32);
    EXPECT_STREQ(VxTokenIdentifier(tv[2].t), "T_KIDS_OL");
    EXPECT_EQ(tv[2].v.ol[0], &a);
    EXPECT_EQ(tv[3].t, 0u);
    EXPECT_EQ(buffer[size], 0xEE);
}

TEST_F(TemplateTest, MapsAreBuiltOnFirstUseAndKept)
{
    vx_tv_template_entry entries[] = {
        {0, "T_LAZY_I32", 0, VXTV_QUERY, VXTV_CONV_DIRECT, 1, 0},
        {VXT_WIDTH_I32, nullptr, 0, VXTV_QUERY, VXTV_CONV_DIRECT, 2, 0},
        {VXT_WIDTH_I32, nullptr, 0, VXTV_QUERY, VXTV_CONV_DIRECT, 3, 0}, // replaces the one before
    };
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, entries, 3);
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(VxResClass(tpl), VX_RES_TOKEN_TEMPLATE);
    // Allocating a template builds nothing yet; the maps come with the first query below.
    EXPECT_EQ(tpl->n_map_entries, 0);
    EXPECT_EQ(VxTokenFind("T_LAZY_I32"), 0u) << "names resolve on first use";

    vx_value v;
    ASSERT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, nullptr, tpl), VXE_OK);
    // When a token appears twice, the later entry takes its slot in the map.
    EXPECT_EQ(v.i32, 3);
    vx_token lazy = VxTokenFind("T_LAZY_I32");
    // The number is written into the caller's array, so the entries must be writable and must
    // outlive the template.
    EXPECT_EQ(entries[0].token, lazy);
    EXPECT_TRUE(tpl->names_resolved);
    EXPECT_EQ(tpl->map_base, static_cast<vx_token>(VXT_WIDTH_I32));
    // The map has a slot for each number from the lowest token to the highest. Here the new name
    // is token 486 and the width is 69, so two tokens lead to 486 - 69 + 1 = 418 slots.
    EXPECT_EQ(tpl->n_map_entries, static_cast<vx_int32>(lazy - VXT_WIDTH_I32 + 1));
    ASSERT_NE(tpl->map_query_entry, nullptr);
    EXPECT_EQ(VxResClass(tpl->map_query_entry), VX_RES_TOKEN_MAP);
    EXPECT_TRUE(VxResIsChild(tpl, tpl->map_query_entry));

    vx_tv_template_entry **maps = tpl->map_query_entry;
    ASSERT_EQ(VxTokenValueQuery(&v, nullptr, 0, lazy, nullptr, tpl), VXE_OK);
    // The same array as before shows that the second query did not build the maps again.
    EXPECT_EQ(tpl->map_query_entry, maps);
    EXPECT_EQ(v.i32, 1);
}

TEST_F(TemplateTest, BrokenTemplatesAreReportedNotFollowed)
{
    vx_value v;
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, nullptr, nullptr), VXE_UNKNOWN);
    EXPECT_TRUE(diag.Failed("\"template\""));

    vx_tv_template_entry settable_direct{VXT_WIDTH_I32, nullptr, 0, VXTV_QUERY | VXTV_SET, VXTV_CONV_DIRECT, 7, 0};
    vx_tv_template *empty = VxTVTemplateAllocate(fw.res, &settable_direct, 0);
    // A count of zero is reported and answered as unknown, even though the pointer passed in leads
    // to a real entry.
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, nullptr, empty), VXE_UNKNOWN);
    EXPECT_TRUE(diag.Failed("\"template->n_entries > 0\""));

    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, &settable_direct, 1);
    // The assertion is reported, but the query half of the entry still works. The set half is
    // dropped, so the set below finds no entry.
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, nullptr, tpl), VXE_OK);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED tokenval:"));
    EXPECT_TRUE(diag.Failed("\"!((tp->flags & VXTV_SET) && (tp->conv == VXTV_CONV_DIRECT))\""));
    EXPECT_EQ(VxTokenValueSet(nullptr, nullptr, VXT_WIDTH_I32, v, tpl), VXE_UNKNOWN);

    // 99 is not a known conversion; both directions answer unknown and raise no error of their
    // own.
    vx_tv_template_entry unknown_conv{VXT_HEIGHT_I32, nullptr, 0, VXTV_QUERY | VXTV_SET, 99, 0, 0};
    vx_tv_template *odd = VxTVTemplateAllocate(fw.res, &unknown_conv, 1);
    vx_uint32 field = 0;
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_HEIGHT_I32, &field, odd), VXE_UNKNOWN);
    EXPECT_EQ(VxTokenValueSet(&field, nullptr, VXT_HEIGHT_I32, v, odd), VXE_UNKNOWN);
}

TEST_F(TemplateTest, MapsThatCannotBeAllocatedMakeQueriesFail)
{
    vx_tv_template_entry entry{VXT_WIDTH_I32, nullptr, 0, VXTV_QUERY, VXTV_CONV_DIRECT, 7, 0};
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, &entry, 1);
    vx_value v;
    {
        // The scope ends the refusals before the second query, which must run with working memory.
        FailingAllocator failing(1);
        EXPECT_NE(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, nullptr, tpl), VXE_OK);
    }
    // A failed build is not remembered, so the next query builds the maps and gets its answer.
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, nullptr, tpl), VXE_OK);
    EXPECT_EQ(v.i32, 7);
}

struct Custom {
    // A custom query must check the room left, write at *pextra, then move the pointer on and
    // lower the size by what it used. Without that last step, the data of a following answer would
    // land on top of this one.
    static vx_error Query(vx_value *pvalue, void **pextra, size_t *pextra_size, void *block,
                          const vx_tv_template_entry *)
    {
        if (*pextra_size < 8)
            return VXE_OVERFLOW;
        // Seven characters and the terminator make the 8 bytes.
        std::memcpy(*pextra, "custom!", 8);
        pvalue->p = *pextra;
        *pextra = static_cast<char *>(*pextra) + 8;
        *pextra_size -= 8;
        // The block is the test's int, used as a call counter.
        ++*static_cast<int *>(block);
        return VXE_OK;
    }
    // Doubling the value tells a custom set apart from a plain copy: 21 is stored as 42.
    static vx_error Set(void *block, const vx_token_value *pair, const vx_tv_template_entry *)
    {
        *static_cast<int *>(block) = pair->v.i32 * 2;
        return VXE_OK;
    }
    // This must equal what Query consumes, because callers size their buffer from it before the
    // query runs.
    static size_t ExtraSize(void *, const vx_tv_template_entry *) { return 8; }
};

TEST_F(TemplateTest, CustomConversionsAreCalledWithTheExtraArea)
{
    static const vx_tv_custom kCustom{Custom::Query, Custom::Set, Custom::ExtraSize};
    // A custom entry without callbacks is legal to declare, and its queries and sets answer
    // VXE_UNKNOWN.
    static const vx_tv_custom kEmpty{};
    vx_tv_template_entry entries[] = {
        {VXT_TITLE_CSTR, nullptr, 0, VXTV_QUERY | VXTV_SET | VXTV_ALL, VXTV_CONV_CUSTOM,
         reinterpret_cast<uintptr_t>(&kCustom), 0x8},
        {VXT_WIDTH_I32, nullptr, 0, VXTV_QUERY | VXTV_SET, VXTV_CONV_CUSTOM, reinterpret_cast<uintptr_t>(&kEmpty), 0},
    };
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, entries, 2);
    int calls = 0;
    size_t size = 0;
    VxTokenValueQueryAllSize(&size, &calls, tpl);
    // One answer and the terminator: the width entry lacks VXTV_ALL and is left out.
    EXPECT_EQ(size, 2 * sizeof(vx_token_value) + 8);

    alignas(8) unsigned char buffer[64];
    auto *tv = reinterpret_cast<vx_token_value *>(buffer);
    ASSERT_EQ(VxTokenValueQueryAll(tv, size, &calls, tpl), VXE_OK);
    EXPECT_STREQ(tv[0].v.cstr, "custom!");
    // The count of one also shows that the size call above went through ExtraSize and did not run
    // Query.
    EXPECT_EQ(calls, 1);

    vx_value v{};
    v.i32 = 21;
    vx_uint32 mask = 0;
    ASSERT_EQ(VxTokenValueSet(&calls, &mask, VXT_TITLE_CSTR, v, tpl), VXE_OK);
    EXPECT_EQ(calls, 42);
    EXPECT_EQ(mask, 0x8u);
    EXPECT_EQ(VxTokenValueQuery(&v, nullptr, 0, VXT_WIDTH_I32, &calls, tpl), VXE_UNKNOWN);
    EXPECT_EQ(VxTokenValueSet(&calls, &mask, VXT_WIDTH_I32, v, tpl), VXE_UNKNOWN);
}

TEST_F(TemplateTest, ManyFormsSkipWhatTheTemplateDoesNotAnswer)
{
    struct Record {
        vx_int32 width, height;
        vx_uint8 type;
    } rec{320, 200, 3};
    vx_tv_template_entry entries[] = {
        {VXT_WIDTH_I32, nullptr, offsetof(Record, width), VXTV_QUERY | VXTV_SET, VXTV_CONV_COPY, 0, 0x1},
        {VXT_HEIGHT_I32, nullptr, offsetof(Record, height), VXTV_QUERY | VXTV_SET, VXTV_CONV_COPY, 0, 0x2},
        {VXT_PIXEL_TYPE_U8, nullptr, offsetof(Record, type), VXTV_QUERY, VXTV_CONV_I32_U8, 0, 0x4},
    };
    vx_tv_template *tpl = VxTVTemplateAllocate(fw.res, entries, 3);

    vx_token_value query[] = {{VXT_HEIGHT_I32, {}}, {VXT_TITLE_CSTR, {}}, {VXT_PIXEL_TYPE_U8, {}}, {0, {}}};
    // A marker that would be lost if the query cleared pairs it cannot answer.
    query[1].v.word = 99;
    vx_int32 count = 0;
    EXPECT_EQ(VxTokenValueQueryMany(query, nullptr, 0, &count, &rec, tpl), VXE_OK);
    // The count covers answered pairs, not the three that were passed in, and a skipped pair does
    // not turn the result into an error.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(query[0].v.i32, 200);
    EXPECT_EQ(query[1].v.word, 99u) << "an unanswered pair is left alone";
    EXPECT_EQ(query[2].v.i32, 3);

    // The pixel type can be queried but not set. It stands in the middle to show that the height
    // after it is still processed.
    vx_token_value set[] = {{VXT_WIDTH_I32, {}}, {VXT_PIXEL_TYPE_U8, {}}, {VXT_HEIGHT_I32, {}}, {0, {}}};
    set[0].v.i32 = 640;
    set[2].v.i32 = 480;
    vx_uint32 mask = 0x100;
    EXPECT_EQ(VxTokenValueSetMany(&rec, &count, &mask, set, tpl), VXE_OK);
    EXPECT_EQ(count, 2);
    // The bits of the two fields that were set join the one already there: 0x100 | 0x1 | 0x2.
    EXPECT_EQ(mask, 0x103u);
    EXPECT_EQ(rec.width, 640);
    EXPECT_EQ(rec.height, 480);
    EXPECT_EQ(rec.type, 3);
    // Both the count and the mask are optional.
    EXPECT_EQ(VxTokenValueSetMany(&rec, nullptr, nullptr, set, tpl), VXE_OK);
}

} // namespace
