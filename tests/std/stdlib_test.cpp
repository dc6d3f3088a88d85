// The standard-library layer where it differs from the C library, and the default allocator.
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "support/engine_fixture.h"

namespace {

using quon::test::FwTest;

TEST(Stdlib, BoundedFormattingCutsAndTerminates)
{
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    // The result is the 7 characters stored, where snprintf would report the 20 it wanted to
    // write. Likewise a bound of 0 gives 0 below, not 1.
    EXPECT_EQ(VxSprintfN(buf, 8, "%s", "01234567890123456789"), 7);
    EXPECT_STREQ(buf, "0123456");
    EXPECT_EQ(buf[8], '#') << "nothing past the bound";
    EXPECT_EQ(VxSprintfN(buf, 32, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buf, "12-ab");
    EXPECT_EQ(VxSprintfN(buf, 0, "%s", "x"), 0);
    EXPECT_EQ(VxSprintf(buf, "%04x", 0xbeef), 4);
    EXPECT_STREQ(buf, "beef");
}

TEST(Stdlib, MemoryFunctions)
{
    char text[] = "abcdefgh";
    // Copying byte by byte from the front would read bytes already overwritten and give
    // "abababah".
    VxMemCpy(text + 2, text, 5);
    EXPECT_STREQ(text, "ababcdeh") << "overlapping copy moves";
    VxMemCpy(text, text + 2, 5);
    EXPECT_STREQ(text, "abcdedeh");

    // 200 is negative as a signed char, so this pair catches a signed comparison. The results must
    // be exactly -1 and 1, while memcmp promises only the sign.
    unsigned char lo[] = {1, 2}, hi[] = {1, 200};
    EXPECT_EQ(VxMemCmp(lo, hi, 2), -1);
    EXPECT_EQ(VxMemCmp(hi, lo, 2), 1);
    EXPECT_EQ(VxMemCmp(lo, lo, 2), 0);
    EXPECT_LT(VxStrCmp("a", "\xe0"), 0) << "by unsigned byte";
    EXPECT_EQ(VxStrICmp("Material", "MATERIAL"), 0);
    EXPECT_EQ(VxStrNICmp("MatX", "maty", 3), 0);
    EXPECT_NE(VxStrNICmp("MatX", "maty", 4), 0);
}

TEST(Stdlib, Conversions)
{
    char *end = nullptr;
    const char *text = "1.5xyz";
    EXPECT_EQ(VxStrToF(text, &end), 1.5f);
    EXPECT_EQ(end, text + 3);
    // Base 0 takes the base from the prefix, here hexadecimal: 0x1f is 31.
    EXPECT_EQ(VxStrToL("-0x1f", &end, 0), -31);
    EXPECT_EQ(VxStrToUL("777", nullptr, 8), 511u);
    EXPECT_DOUBLE_EQ(VxStrToD("2.25e2", nullptr), 225.0);

    int a = 0, b = 0;
    char word[8] = {};
    EXPECT_EQ(VxSScanf("12 34 go", "%d %d %7s", &a, &b, word), 3);
    EXPECT_EQ(a + b, 46);
    EXPECT_STREQ(word, "go");
}

// Integer text beyond 32 bits is held to the 32-bit range, as callers narrow
// the result to 32 bits.
TEST(Stdlib, IntegerConversionsSaturateToThirtyTwoBits)
{
    // Each row gives the text, then the value and whether ERANGE is expected, first for VxStrToL
    // and then for VxStrToUL. For -3000000000 the unsigned result wraps: 4294967296 - 3000000000 =
    // 1294967296.
    static const struct {
        const char *text;
        long sl;
        bool sl_range;
        unsigned long ul;
        bool ul_range;
    } kCases[] = {
        {"2147483647", INT32_MAX, false, 2147483647u, false},
        {"3000000000", INT32_MAX, true, 3000000000u, false},
        {"-3000000000", INT32_MIN, true, 1294967296u, false}, // the magnitude fits
        {"5000000000", INT32_MAX, true, UINT32_MAX, true},
        {"0x100000000", INT32_MAX, true, UINT32_MAX, true},
        {"99999999999999999999999", INT32_MAX, true, UINT32_MAX, true},
        {"  -1", -1, false, UINT32_MAX, false}, // a minus negates within 32 bits
        {"-2147483648", INT32_MIN, false, 2147483648u, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        char *end = nullptr;
        // Successful conversions leave errno as it was, so it must be cleared before each call or
        // an earlier ERANGE would count.
        errno = 0;
        EXPECT_EQ(VxStrToL(c.text, &end, 0), c.sl);
        EXPECT_EQ(errno == ERANGE, c.sl_range);
        EXPECT_EQ(*end, '\0') << "the whole number is read";
        errno = 0;
        EXPECT_EQ(VxStrToUL(c.text, &end, 0), c.ul);
        EXPECT_EQ(errno == ERANGE, c.ul_range);
    }
}

TEST(Stdlib, FloatHelpers)
{
    // The argument is the float's bit pattern in an integer; passing 2.0f directly would convert
    // it to the integer 2.
    EXPECT_FLOAT_EQ(VxFloatSqrt(std::bit_cast<vx_uint32>(2.0f)), 1.41421356f);
    EXPECT_EQ(VxFloatFloor(-1.5f), -2.0f);
    EXPECT_EQ(VxFloatCeil(-1.5f), -1.0f);
    EXPECT_FLOAT_EQ(VxFloatPow(2.0f, 0.5f), 1.41421356f);
    // The order is y, then x: the point (-1, 1) lies at three quarters of pi.
    EXPECT_FLOAT_EQ(VxFloatAtan2(1.0f, -1.0f), 3.0f * 3.14159265f / 4.0f);
}

TEST_F(FwTest, DefaultAllocatorReportsExhaustion)
{
    ASSERT_STREQ(fw.mem->identifier, "malloc");
    EXPECT_EQ(fw.mem->align(17), 16);
    EXPECT_EQ(fw.mem->inquire(17), 0u);
    // The low 32 bits of SIZE_MAX / 2 are all ones with a 64-bit size_t, which is why the message
    // shows the size as -1.
    EXPECT_EQ(fw.mem->allocate(SIZE_MAX / 2, 17), nullptr);
    EXPECT_TRUE(diag.Failed("Failure: VxStdlibAllocate: failed with size=-1, type=17"));
}

} // namespace
