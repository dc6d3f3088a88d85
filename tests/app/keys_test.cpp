// The key map and the three key tables behind KeyQuery.
#include <gtest/gtest.h>

#include "demo.h"
#include "support/engine_fixture.h"

namespace quon::test {
namespace {

// The key number a virtual key is recorded under.
int KeyOf(vx_uint32 vk)
{
    // Starts from fresh tables. A key still held from the call before would be found as well and
    // turn the result into 1000.
    KeyMapInit();
    KeyEvent(vk, 1);
    int found = -1;
    // Tries all 256 numbers instead of stopping at the first hit. The result is -1 for no key, and
    // 1000 cannot equal an expected number.
    for (vx_uint32 k = 0; k < 256; k++)
        if (KeyQuery(k, REPEAT_HELD))
            found = found < 0 ? static_cast<int>(k) : 1000; // more than one: wrong
    return found;
}

TEST(KeyMap, VirtualKeysGiveScanCodeKeyNumbers)
{
    // Two virtual keys may share a number: Home (0x24) and pad 7 (0x67) both give 71.
    const struct {
        vx_uint32 vk;
        int key;
    } cases[] = {
        {0x1B, 1},  {'1', 2},   {'9', 10},  {'0', 11},  {0x6D, 12}, {0x08, 14}, {0x09, 15}, {'Q', 16},
        {'P', 25},  {0x0D, 28}, {0x11, 29}, {'A', 30},  {'L', 38},  {0xA0, 42}, {'Z', 44},  {'M', 50},
        {0x6E, 52}, {0x6F, 53}, {0xA1, 54}, {0x6A, 55}, {0x20, 57}, {0x70, 59}, {0x79, 68}, {0x90, 69},
        {0x24, 71}, {0x67, 71}, {0x26, 72}, {0x68, 72}, {0x21, 73}, {0x69, 73}, {0x25, 75}, {0x64, 75},
        {0x27, 77}, {0x66, 77}, {0x6B, 78}, {0x23, 79}, {0x61, 79}, {0x28, 80}, {0x62, 80}, {0x22, 81},
        {0x63, 81}, {0x2D, 82}, {0x2E, 83},
        // No key number: the generic Shift, F11, F12, pad 0 and pad 5.
        {0x10, 0},  {0x7A, 0},  {0x7B, 0},  {0x60, 0},  {0x65, 0},  {0x12, 0},  {300, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeyOf(c.vk), c.key) << "virtual key 0x" << std::hex << c.vk;
}

TEST(KeyQuery, EachQueryConsumesTheOtherKindOfEvent)
{
    KeyMapInit();
    KeyEvent('A', 1);
    EXPECT_EQ(KeyQuery(30, REPEAT_ONCE), 1u);
    EXPECT_EQ(KeyQuery(30, REPEAT_ONCE), 0u) << "once per press";
    EXPECT_EQ(KeyQuery(30, REPEAT_AUTO), 0u) << "the once query took the key-down too";
    // A second key-down without a key-up is a repeat: it renews what REPEAT_AUTO sees but not the
    // press REPEAT_ONCE waits for.
    KeyEvent('A', 1); // auto-repeat
    EXPECT_EQ(KeyQuery(30, REPEAT_ONCE), 0u);
    KeyEvent('A', 1);
    EXPECT_EQ(KeyQuery(30, REPEAT_AUTO), 1u);
    EXPECT_EQ(KeyQuery(30, REPEAT_AUTO), 0u);
    KeyEvent('A', 1);
    EXPECT_EQ(KeyQuery(30, REPEAT_HELD), 1u);
    EXPECT_EQ(KeyQuery(30, REPEAT_AUTO), 0u) << "the held query took the repeat";

    // The same rule from the other side, on a fresh key (S is number 31) because A is still down.
    KeyEvent('S', 1);
    EXPECT_EQ(KeyQuery(31, REPEAT_AUTO), 1u);
    EXPECT_EQ(KeyQuery(31, REPEAT_ONCE), 0u) << "the auto query took the press";

    // The key-up clears all three tables, so no kind of query answers afterwards.
    KeyEvent('A', 0);
    EXPECT_EQ(KeyQuery(30, REPEAT_HELD), 0u);
    EXPECT_EQ(KeyQuery(30, REPEAT_ONCE), 0u);
    EXPECT_EQ(KeyQuery(30, REPEAT_AUTO), 0u);
    EXPECT_EQ(KeyQuery(1000, REPEAT_HELD), 0u) << "no key has that number";
}

TEST(KeyQuery, UnknownRepeatTypeIsAFailure)
{
    // The session must exist before the bad query, since its diag records the failure.
    FwSession session;
    KeyMapInit();
    KeyEvent('A', 1);
    EXPECT_EQ(KeyQuery(30, 1), 0u);
    EXPECT_TRUE(session.diag.Failed("Unknown repeat type"));
    EXPECT_EQ(KeyQuery(30, REPEAT_ONCE), 1u) << "nothing consumed";
}

} // namespace
} // namespace quon::test
