// Byte order.
#include <cstring>

#include "support/engine_fixture.h"

namespace {

using quon::test::FwTest;

TEST(ByteOrder, SwapsReverseTheBytesInMemory)
{
    // The bytes go in and out by memcpy, so the check is on memory order and holds whatever the
    // host's own byte order is.
    const unsigned char in[4] = {0x11, 0x22, 0x33, 0x44};
    vx_uint32 word;
    std::memcpy(&word, in, 4);
    vx_uint32 swapped = VxSwap32(word);
    unsigned char out[4];
    std::memcpy(out, &swapped, 4);
    EXPECT_EQ(out[0], 0x44);
    EXPECT_EQ(out[1], 0x33);
    EXPECT_EQ(out[2], 0x22);
    EXPECT_EQ(out[3], 0x11);
    EXPECT_EQ(VxSwap16(0xABCD), 0xCDAB);

    // 1.0f is 3f 80 00 00 big-endian.
    const unsigned char big_one[4] = {0x3f, 0x80, 0x00, 0x00};
    // On a little-endian host these bytes load as a different number, and the swap turns it into
    // 1.0f.
    float f;
    std::memcpy(&f, big_one, 4);
    EXPECT_EQ(VxSwapFloat(f), 1.0f);
}

TEST(ByteOrder, SwapBlockReversesEachElement)
{
    // Size 2 makes 3 elements, "ab" "cd" "ef", which become "ba" "dc" "fe". Size 1 changes
    // nothing, and size 3 keeps its middle byte in place.
    static constexpr struct {
        size_t size;
        const char *in;
        const char *out;
    } kCases[] = {
        {1, "abcdef", "abcdef"},
        {2, "abcdef", "badcfe"},
        {3, "abcdef", "cbafed"},
        {6, "abcdef", "fedcba"},
    };
    for (const auto &c : kCases) {
        // The seventh byte is the terminator. It lies outside the 6 swapped bytes, so the result
        // can be compared as a string.
        char block[7];
        std::memcpy(block, c.in, 7);
        EXPECT_EQ(VxSwapBlock(block, 6 / c.size, c.size), block);
        EXPECT_STREQ(block, c.out) << c.size;
    }
}

using ByteOrderTest = FwTest;

TEST_F(ByteOrderTest, SwapBlockReportsEmptyArguments)
{
    char block[4] = "abc";
    EXPECT_EQ(VxSwapBlock(nullptr, 1, 2), nullptr);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED bswap:"));
    EXPECT_TRUE(diag.Failed("\"block != NULL\""));
    VxSwapBlock(block, 0, 2);
    EXPECT_TRUE(diag.Failed("\"count != 0\""));
    VxSwapBlock(block, 1, 0);
    EXPECT_TRUE(diag.Failed("\"size != 0\""));
    // The calls with a zero count or size must return before they touch the block.
    EXPECT_STREQ(block, "abc");
}

} // namespace
