// Token-value lists as text: parsing, comparison and the dump.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

using quon::test::FailingAllocator;
using quon::test::FwTest;

using TokenValueTextTest = FwTest;

// The defaulted == compares the token and the whole word. A parser that stored the right narrow
// value but left stray bytes beside it in the union would therefore fail the comparison.
struct Pair {
    vx_token t;
    uintptr_t word;
    bool operator==(const Pair &) const = default;
};

// Walks to the first zero token, so the list must be terminated and not null. It copies the full
// word whatever the token's type is, which is what lets the tests see the unused bytes of a narrow
// value.
std::vector<Pair> Pairs(const vx_token_value *tv)
{
    std::vector<Pair> pairs;
    for (; tv->t; ++tv)
        pairs.push_back({tv->t, tv->v.word});
    return pairs;
}

// GoogleTest finds this by argument lookup and uses it to print a Pair when an expectation fails.
// A token without an identifier shows as "?" because a null name must not reach the stream.
void PrintTo(const Pair &p, std::ostream *os)
{
    const char *name = VxTokenIdentifier(p.t);
    *os << (name ? name : "?") << "=" << std::hex << p.word;
}

TEST_F(TokenValueTextTest, PairsFromText)
{
    // The words are the stored bit patterns. Width -5 is 0xFFFFFFFB with nothing sign-extended
    // above 32 bits. In 16.16 fixed point 1.5 is 1.5 * 65536 = 0x18000 and -2 is 0xFFFE0000. A
    // boolean named without a value gives 0x81, while "true" and any nonzero number used here give
    // 1.
    static const struct {
        const char *text;
        std::vector<Pair> pairs;
    } kCases[] = {
        {"w=640,h=480,b=8", {{VXT_WIDTH_I32, 640}, {VXT_HEIGHT_I32, 480}, {VXT_PIXEL_BITS_I32, 8}}},
        {"W:640 H:480 M:0x13", {{VXT_WIDTH_I32, 640}, {VXT_HEIGHT_I32, 480}, {VXT_MODE_U32, 0x13}}},
        {",,width=-5,,", {{VXT_WIDTH_I32, 0xFFFFFFFB}}},
        {"mode=0xFFFFFFFF", {{VXT_MODE_U32, 0xFFFFFFFF}}},
        {"pixel_type=0x1ff", {{VXT_PIXEL_TYPE_U8, 0xff}}}, // stored as a byte, the rest zero
        {"mip_modifier=-3", {{VXT_MIP_MODIFIER_I8, 0xfd}}},
        {"fog_min=1.5", {{VXT_FOG_MIN_X, 0x18000}}}, // _X is found before _F
        {"fog_min=-2", {{VXT_FOG_MIN_X, 0xFFFE0000}}},
        {"fog_scale=7", {{VXT_FOG_SCALE_U8, 7}}},
        {"smooth=true,decal=f,blend,dither_map=-1,perspective=0",
         {{VXT_SMOOTH_B, 1}, {VXT_DECAL_B, 0}, {VXT_BLEND_B, 0x81}, {VXT_DITHER_MAP_B, 1}, {VXT_PERSPECTIVE_B, 0}}},
        {"hidden offscreen", {{VXT_HIDDEN, 0}, {VXT_OFFSCREEN, 0}}},
        {"use=hidden,stereo=left_right", {{VXT_USE_T, VXT_HIDDEN}, {VXT_STEREO_T, VXT_LEFT_RIGHT}}},
        // Dropped: unknown names, values of no matching type, missing values.
        {"nosuch=5,w=1", {{VXT_WIDTH_I32, 1}}},
        {"use=nosuch,w=2", {{VXT_WIDTH_I32, 2}}},
        {"w=1.5,h=3", {{VXT_HEIGHT_I32, 3}}},
        {"w=,h=2", {{VXT_HEIGHT_I32, 2}}},
        {"w=-x,h=4", {{VXT_HEIGHT_I32, 4}}},
        {"w=\"640\",h=5", {{VXT_HEIGHT_I32, 5}}},
        {"title=\"abc,h=6", {}},
        {"w=1 5 h=2", {{VXT_WIDTH_I32, 1}}}, // parsing stops at anything but a name
        {"", {}},
        {nullptr, {}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        vx_token_value tv[16];
        // The fill makes every byte the parser leaves alone visible. For pixel_type=0x1ff the
        // expected word is 0xff, so the bytes above the stored one have to be cleared, not just
        // skipped.
        std::memset(tv, 0x5A, sizeof tv);
        ASSERT_EQ(VxStringToTokenValue(tv, sizeof tv, c.text), VXE_OK);
        EXPECT_EQ(Pairs(tv), c.pairs);
        // The expected pair count is also the index of the terminator, whose value Pairs() doesn't
        // look at.
        EXPECT_EQ(tv[c.pairs.size()].v.word, 0u) << "the terminator's value is zero too";
    }
}

// String values point into the caller's own buffer: pairs grow up from its start and text grows
// down from its end. The pointers are thus good only as long as the buffer is, and copying the
// pairs elsewhere does not copy the text.
TEST_F(TokenValueTextTest, StringsGoToTheEndOfTheBuffer)
{
    vx_token_value tv[8];
    ASSERT_EQ(VxStringToTokenValue(tv, sizeof tv, "title=\"Main window\",vexa_path=\"dat;dll\",w=3"), VXE_OK);
    ASSERT_EQ(tv[0].t, static_cast<vx_token>(VXT_TITLE_CSTR));
    EXPECT_STREQ(tv[0].v.cstr, "Main window");
    ASSERT_EQ(tv[1].t, static_cast<vx_token>(VXT_VEXA_PATH_STR));
    EXPECT_STREQ(tv[1].v.cstr, "dat;dll");
    EXPECT_EQ(tv[2].t, static_cast<vx_token>(VXT_WIDTH_I32));
    EXPECT_EQ(tv[3].t, 0u);
    auto *begin = reinterpret_cast<const char *>(tv);
    // Three pairs and the terminator take the first four slots, so no text may begin before the
    // fifth.
    EXPECT_GE(tv[0].v.cstr, begin + 4 * sizeof(vx_token_value)) << "after the pairs and the terminator";
    // "Main window" is 11 characters plus its terminating zero, so 12 bytes from its start is
    // exactly the end of the buffer.
    EXPECT_EQ(tv[0].v.cstr + 12, begin + sizeof tv) << "the first string ends the buffer";
    EXPECT_LT(tv[1].v.cstr, tv[0].v.cstr) << "later strings below earlier ones";
}

// Pairs that fit in buffers of n pairs, one pair always kept for the
// terminator. Buffers are exact heap blocks, so an overrun shows.
TEST_F(TokenValueTextTest, AFullBufferEndsTheList)
{
    // With the terminator's slot set aside, a pair is stored only while more than one pair's space
    // is left. Four slots leave three: the first pair goes in at three, the second at two, and the
    // third is refused at one. Hence two tokens from four slots, and none from exactly two.
    static const struct {
        size_t bytes;
        std::vector<vx_token> tokens;
    } kCases[] = {
        {5 * sizeof(vx_token_value), {VXT_WIDTH_I32, VXT_HEIGHT_I32, VXT_PIXEL_BITS_I32}},
        {4 * sizeof(vx_token_value), {VXT_WIDTH_I32, VXT_HEIGHT_I32}},
        {2 * sizeof(vx_token_value) + 1, {VXT_WIDTH_I32}}, // more than one pair must remain
        {2 * sizeof(vx_token_value), {}},
        {sizeof(vx_token_value), {}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.bytes);
        std::vector<unsigned char> buffer(c.bytes);
        auto *tv = reinterpret_cast<vx_token_value *>(buffer.data());
        // Running out of room is not reported: the status stays VXE_OK and the list is just
        // shorter. A caller can't learn from the status that pairs were lost.
        ASSERT_EQ(VxStringToTokenValue(tv, c.bytes, "w=640,h=480,b=8"), VXE_OK);
        std::vector<vx_token> tokens;
        for (; tv->t; ++tv)
            tokens.push_back(tv->t);
        EXPECT_EQ(tokens, c.tokens);
    }

    // One byte less than a pair can't hold even a terminator. The call still succeeds but writes
    // nothing, so the caller must not walk such a buffer expecting an end.
    vx_token_value untouched{VXT_WIDTH_I32, {}};
    EXPECT_EQ(VxStringToTokenValue(&untouched, sizeof untouched - 1, "h=1"), VXE_OK);
    EXPECT_EQ(untouched.t, static_cast<vx_token>(VXT_WIDTH_I32)) << "too small for a terminator: not written";
}

TEST_F(TokenValueTextTest, LongTextNeverOverrunsTheCallersList)
{
    // Titles of 0 to 39 characters alternate with plain integers, so the text area and the pair
    // area close in on each other at many different offsets. 500 rounds are far more than the
    // largest list below can hold.
    std::string many;
    for (int i = 0; i < 500; ++i)
        many += "title=\"" + std::string(i % 40, 'x') + "\",w=1,";
    for (size_t pairs : {1, 2, 3, 7, 20}) {
        SCOPED_TRACE(pairs);
        std::vector<vx_token_value> tv(pairs);
        ASSERT_EQ(VxStringToTokenValue(tv.data(), pairs * sizeof(vx_token_value), many.c_str()), VXE_OK);
        size_t n = 0;
        while (tv[n].t)
            ++n;
        // n stays below the slot count only if the terminator lies inside the list.
        EXPECT_LT(n, pairs);
        for (size_t i = 0; i < n; ++i) {
            if (tv[i].t == VXT_TITLE_CSTR) {
                // Slot n is the terminator, so n + 1 is the lowest address a string may start at.
                // A lower one would mean that pairs and text overlap.
                EXPECT_GE(tv[i].v.cstr, reinterpret_cast<char *>(tv.data() + n + 1));
            }
        }
    }

    // A string that does not fit in what remains drops its pair only.
    vx_token_value small[3];
    ASSERT_EQ(VxStringToTokenValue(small, sizeof small, "title=\"twenty characters...\",w=7"), VXE_OK);
    EXPECT_EQ(Pairs(small), (std::vector<Pair>{{VXT_WIDTH_I32, 7}}));

    // A name longer than the name buffer is no token; a string longer than
    // the lexer's buffer is an error that ends the list.
    std::string text = std::string(100, 'w') + "=1,h=9,title=\"" + std::string(400, 's') + "\",b=8";
    vx_token_value tv[8];
    // The overlong name loses only its own pair, so h=9 survives. The overlong string stops the
    // parse, so b=8 is never reached, yet the status is still VXE_OK.
    ASSERT_EQ(VxStringToTokenValue(tv, sizeof tv, text.c_str()), VXE_OK);
    EXPECT_EQ(Pairs(tv), (std::vector<Pair>{{VXT_HEIGHT_I32, 9}}));
}

TEST_F(TokenValueTextTest, NoLexerNoList)
{
    // Whichever allocation fails, the status is VXE_NO_MEMORY, unlike bad text or a full buffer,
    // which both return VXE_OK.
    FailingAllocator failing(1);
    vx_token_value tv[4] = {{VXT_WIDTH_I32, {}}};
    EXPECT_EQ(VxStringToTokenValue(tv, sizeof tv, "w=1"), VXE_NO_MEMORY);
    failing.FailFrom(3); // the lexer and its buffer, not the source
    EXPECT_EQ(VxStringToTokenValue(tv, sizeof tv, "w=1"), VXE_NO_MEMORY);
    // The old token is still in place, so no terminator was written before the failure. After an
    // error the buffer holds whatever it held before, and callers have to check the status before
    // walking it.
    EXPECT_EQ(tv[0].t, static_cast<vx_token>(VXT_WIDTH_I32));
}

// Sets the value through u32 whatever the token's type is, so one helper serves integers,
// booleans, token values and fixed-point numbers. Signed values are passed as their 32-bit
// pattern.
vx_token_value Int(vx_token t, vx_uint32 v)
{
    vx_token_value p{t, {}};
    p.v.u32 = v;
    return p;
}

// Stores the address only, so the data must outlive the pair. The const_cast is there because the
// value's pointer member isn't const.
vx_token_value Ptr(vx_token t, const void *p)
{
    vx_token_value pair{t, {}};
    pair.v.p = const_cast<void *>(p);
    return pair;
}

// Neither the comparison nor the dump is given a length, so the lists passed to them have to end
// with this pair.
constexpr vx_token_value kEnd{0, {}};

TEST_F(TokenValueTextTest, CompareByEachTypesRule)
{
    // v1 and v2, like s1 and s2 below, are separate arrays with equal contents. They can compare
    // equal only if the contents are read, not the addresses.
    float v1[3] = {1, 2, 3}, v2[3] = {1, 2, 3}, v3[3] = {1, 2, 4};
    float m1[12] = {}, m2[12] = {};
    // A 3 by 4 matrix has 12 elements, so index 11 is the last. A comparison that stopped one
    // element early would miss the difference.
    m2[11] = 1;
    char s1[] = "text", s2[] = "text", s3[] = "other";
    vx_token tl1[] = {VXT_WIDTH_I32, 0}, tl2[] = {0};
    vx_token_value wide = Int(VXT_WIDTH_I32, 5);
    // Bit 40 lies outside the 32 bits that belong to the value, so the comparison must ignore it.
    // The shift needs a 64-bit uintptr_t.
    wide.v.word |= uintptr_t{1} << 40; // garbage above a 32-bit value

    // Counterpart of the wide case: for a _P token the whole word counts. 1 << 40 and null agree
    // in their low 32 bits, so a comparison cut to 32 bits would call them equal.
    const vx_token kSpin = VxTokenCreate("SPIN_P", 0);
    const struct {
        const char *what;
        std::vector<vx_token_value> a, b;
        vx_bool equal;
    } kCases[] = {
        {"same integers", {Int(VXT_WIDTH_I32, 640), kEnd}, {Int(VXT_WIDTH_I32, 640), kEnd}, 1},
        {"other integer", {Int(VXT_WIDTH_I32, 640), kEnd}, {Int(VXT_WIDTH_I32, 641), kEnd}, 0},
        {"other token", {Int(VXT_WIDTH_I32, 640), kEnd}, {Int(VXT_HEIGHT_I32, 640), kEnd}, 0},
        {"shorter", {Int(VXT_WIDTH_I32, 1), kEnd}, {Int(VXT_WIDTH_I32, 1), Int(VXT_HEIGHT_I32, 1), kEnd}, 0},
        {"booleans 1 and 0x81", {Int(VXT_SMOOTH_B, 1), kEnd}, {Int(VXT_SMOOTH_B, 0x81), kEnd}, 0},
        {"32 bits of a 32-bit value", {wide, kEnd}, {Int(VXT_WIDTH_I32, 5), kEnd}, 1},
        {"NONE values", {Int(VXT_HIDDEN, 1), kEnd}, {Int(VXT_HIDDEN, 2), kEnd}, 1},
        {"equal texts", {Ptr(VXT_TITLE_CSTR, s1), kEnd}, {Ptr(VXT_TITLE_CSTR, s2), kEnd}, 1},
        {"other texts", {Ptr(VXT_VEXA_PATH_STR, s1), kEnd}, {Ptr(VXT_VEXA_PATH_STR, s3), kEnd}, 0},
        {"null text", {Ptr(VXT_TITLE_CSTR, nullptr), kEnd}, {Ptr(VXT_TITLE_CSTR, s1), kEnd}, 0},
        {"null texts", {Ptr(VXT_TITLE_CSTR, nullptr), kEnd}, {Ptr(VXT_TITLE_CSTR, nullptr), kEnd}, 1},
        {"equal vectors", {Ptr(VXT_POSITION_V3_F, v1), kEnd}, {Ptr(VXT_POSITION_V3_F, v2), kEnd}, 1},
        {"other vectors", {Ptr(VXT_POSITION_V3_F, v1), kEnd}, {Ptr(VXT_POSITION_V3_F, v3), kEnd}, 0},
        {"matrices to the last element", {Ptr(VXT_MODEL_TO_VIEW_M34_F, m1), kEnd},
         {Ptr(VXT_MODEL_TO_VIEW_M34_F, m2), kEnd}, 0},
        {"lists are not compared", {Ptr(VXT_PARTS_TL, tl1), kEnd}, {Ptr(VXT_PARTS_TL, tl2), kEnd}, 1},
        {"whole pointers", {Ptr(kSpin, reinterpret_cast<void *>(uintptr_t{1} << 40)), kEnd},
         {Ptr(kSpin, nullptr), kEnd}, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VxTokenValueCompare(c.a.data(), c.b.data()), c.equal);
        // The swapped call matters most for lists of unequal length, where the longer list has to
        // be found different from either side.
        EXPECT_EQ(VxTokenValueCompare(c.b.data(), c.a.data()), c.equal);
    }
    vx_token_value end = kEnd;
    EXPECT_EQ(VxTokenValueCompare(nullptr, nullptr), 1);
    // A null list equals another null list but not an empty one, even though both hold no pairs.
    EXPECT_EQ(VxTokenValueCompare(&end, nullptr), 0);
    EXPECT_EQ(VxTokenValueCompare(&end, &end), 1);
}

// The dump: a fixed head, then the value as its type shows it.
class DumpTest : public FwTest {
protected:
    // The lambda captures nothing, so that it converts to a plain function pointer, and the vector
    // travels through arg instead. push_back copies each line into a string of its own.
    std::vector<std::string> Dump(const std::vector<vx_token_value> &tv, const char *prefix = "> ")
    {
        std::vector<std::string> lines;
        VxTokenValueDump(tv.data(), prefix, [](const char *line, void *arg) {
            static_cast<std::vector<std::string> *>(arg)->push_back(line);
            return 0;
        }, &lines);
        return lines;
    }

    // Builds the expected start of a line, with the default prefix of Dump() written into the
    // format. It can't be used for dumps made with another prefix.
    static std::string Head(int index, const char *name)
    {
        char head[128];
        std::snprintf(head, sizeof head, "> %5d:  %-32s ", index, name);
        return head;
    }

    // Eight digits are a minimum, not a limit: 0x1234 becomes 00001234, while a 48-bit address
    // keeps all 12 of its digits.
    static std::string Hex(const void *p)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
        return text;
    }

    // Continuation lines put their value under the first one. After the prefix the head is 5 index
    // columns, 3 for the colon and two spaces, 32 for the name and 1 space, together 41. This has
    // to change along with Head().
    const std::string indent = "> " + std::string(41, ' ');
};

TEST_F(DumpTest, HeadIsIndexAndPaddedName)
{
    // Checks Head() against a literal first, since most later expectations are built with it and
    // would otherwise share its mistakes.
    EXPECT_EQ(Head(12, "WIDTH_I32"), ">    12:  WIDTH_I32                        ");
    EXPECT_EQ(Dump({Int(VXT_WIDTH_I32, 640), Int(VXT_HEIGHT_I32, 480), kEnd}, ""),
              (std::vector<std::string>{"    0:  WIDTH_I32                        640",
                                        "    1:  HEIGHT_I32                       480"}));
}

TEST_F(DumpTest, ScalarValues)
{
    // Tokens made at run time: their dump format follows from the ending of the name, as it does
    // for the built-in ones.
    vx_token u16 = VxTokenCreate("T_SHORT_U16", 0);
    vx_token angle = VxTokenCreate("T_TURN_A", 0);
    vx_token fixed = VxTokenCreate("T_SPEED_X", 0);
    vx_token_value f = Int(VXT_FOG_MIN_F, 0);
    f.v.f = -2.25f;
    vx_token_value i8 = Int(VXT_MIP_MODIFIER_I8, 0);
    i8.v.i8 = -3;
    static const char kTitle[] = "Main";
    const struct {
        vx_token_value pair;
        const char *text;
    } kCases[] = {
        {Int(VXT_HIDDEN, 77), ""},
        {Int(VXT_SMOOTH_B, 0x81), "TRUE"},
        {Int(VXT_SMOOTH_B, 0), "FALSE"},
        {Ptr(VXT_PRIMITIVE_LIBRARY_P, reinterpret_cast<void *>(0x1234)), "00001234"},
        {Ptr(VXT_WINDOW_HANDLE_H, reinterpret_cast<void *>(0xabcdef012345)), "abcdef012345"},
        {Int(VXT_USE_T, VXT_HIDDEN), "HIDDEN"},
        {Int(VXT_USE_T, 292), "??? 292"},
        {i8, "-3"},
        {Int(VXT_WIDTH_I32, static_cast<vx_uint32>(-640)), "-640"},
        {Int(VXT_PIXEL_TYPE_U8, 3), "3 (0x03)"},
        {Int(u16, 0xBEEF), "48879 (0xbeef)"},
        {Int(VXT_MODE_U32, 640), "640 (0x00000280)"},
        {Int(fixed, 0x18000), "1.500000"},
        {f, "-2.250000"},
        {Int(angle, 0x4000), "90.000000"},
        {Int(VXT_FOG_RGB, 0x102030), "(16,32,48)"},
        {Ptr(VXT_TITLE_CSTR, kTitle), "Main"},
        {Ptr(VXT_VEXA_PATH_STR, nullptr), "NULL"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Dump({c.pair, kEnd}), std::vector<std::string>{Head(0, VxTokenIdentifier(c.pair.t)) + c.text});
    }
    // An unnamed token gets a line of its own kind, with a wider index column and both token and
    // value in hex (292 is 0x124). Head() doesn't fit it, so the text is written out.
    EXPECT_EQ(Dump({Int(VXT_WIDTH_I32, 1), Int(292, 5), kEnd}),
              (std::vector<std::string>{Head(0, "WIDTH_I32") + "1", ">       1:  ??? (00000124) 00000005"}));
}

TEST_F(DumpTest, VectorsAndMatrices)
{
    vx_int32 vi[2] = {1, -2};
    vx_int32 vx3[3] = {0x18000, -0x8000, 0};
    // The six floats are printed as three rows of two. The first row shares the head's line and
    // the others are indented beneath it.
    float m23[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Dump({Ptr(VXT_ORIGIN_V2_I, vi), kEnd}), std::vector<std::string>{Head(0, "ORIGIN_V2_I") + "[1,-2]"});
    EXPECT_EQ(Dump({Ptr(VXT_POSITION_V3_X, vx3), kEnd}),
              std::vector<std::string>{Head(0, "POSITION_V3_X") + "[1.500000,-0.500000,0.000000]"});
    EXPECT_EQ(Dump({Ptr(VXT_POSITION_V3_F, nullptr), kEnd}), std::vector<std::string>{Head(0, "POSITION_V3_F") + "NULL"});
    EXPECT_EQ(Dump({Ptr(VXT_MAP_MATRIX_M23_F, m23), kEnd}),
              (std::vector<std::string>{Head(0, "MAP_MATRIX_M23_F") + "[1.000000,2.000000]",
                                        indent + "[3.000000,4.000000]", indent + "[5.000000,6.000000]"}));
    float m4[16] = {};
    EXPECT_EQ(Dump({Ptr(VXT_VIEW_TO_SCREEN_M4_F, m4), kEnd}).size(), 4u);
    // Four rows of three need only 12 of the 16 elements. All-zero bytes are zero in fixed point
    // as well as in float, so the same array serves, and only the number of rows is checked.
    EXPECT_EQ(Dump({Ptr(VXT_MODEL_TO_VIEW_M34_X, m4), kEnd}).size(), 4u);
}

TEST_F(DumpTest, ListsOneLinePerElement)
{
    // Token lists end at a zero token and pointer lists at a null pointer. A list with no elements
    // prints "Empty List", which keeps it apart from a null list, printed as "NULL".
    vx_token tokens[] = {VXT_WIDTH_I32, 292, 0};
    vx_token no_tokens[] = {0};
    void *pointers[] = {reinterpret_cast<void *>(0x10), reinterpret_cast<void *>(0x20), nullptr};
    EXPECT_EQ(Dump({Ptr(VXT_PARTS_TL, tokens), kEnd}),
              (std::vector<std::string>{Head(0, "PARTS_TL") + "WIDTH_I32", indent + "??? 292"}));
    EXPECT_EQ(Dump({Ptr(VXT_PARTS_TL, no_tokens), kEnd}), std::vector<std::string>{Head(0, "PARTS_TL") + "Empty List"});
    EXPECT_EQ(Dump({Ptr(VXT_PARTS_TL, nullptr), kEnd}), std::vector<std::string>{Head(0, "PARTS_TL") + "NULL"});
    vx_token plist = VxTokenCreate("T_THINGS_PL", 0);
    EXPECT_EQ(Dump({Ptr(plist, pointers), kEnd}),
              (std::vector<std::string>{Head(0, "T_THINGS_PL") + "00000010", indent + "00000020"}));
}

TEST_F(DumpTest, NestedListsUseTheSamePrefixAndCallback)
{
    // A nested list has no line for its own token. Its pairs are numbered from 0 again, and the
    // outer list then goes on with its own count, which is why index 1 appears twice.
    vx_token_value inner[] = {Int(VXT_WIDTH_I32, 1), Int(VXT_HEIGHT_I32, 2), kEnd};
    EXPECT_EQ(Dump({Ptr(VXT_MATCH_TVL, inner), Int(VXT_MODE_U32, 3), kEnd}),
              (std::vector<std::string>{Head(0, "WIDTH_I32") + "1", Head(1, "HEIGHT_I32") + "2",
                                        Head(1, "MODE_U32") + "3 (0x00000003)"}));
    EXPECT_EQ(Dump({Ptr(VXT_MATCH_TVL, nullptr), kEnd}), std::vector<std::string>{Head(0, "MATCH_TVL") + "NULL"});

    // A list that holds itself ends.
    vx_token_value self[] = {Ptr(VXT_MATCH_TVL, nullptr), kEnd};
    // The vector passed to Dump() holds a copy of this pair, so the outer list is not self. The
    // dump enters self once, and the pair pointing back to it is printed as an address instead of
    // being followed again.
    self[0].v.tvl = self;
    std::vector<std::string> lines = Dump({self[0], kEnd});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Head(0, "MATCH_TVL") + Hex(self));
}

// Objects by their operations: identifier at 5, type at 6, device at 8.
struct FakeObject {
    void (*const *dispatch)();
    const char *identifier;
    vx_token type;
    FakeObject *device;
};

const char *FakeIdentifier(void *o) { return static_cast<FakeObject *>(o)->identifier; }
vx_token FakeType(void *o) { return static_cast<FakeObject *>(o)->type; }
void *FakeDevice(void *o) { return static_cast<FakeObject *>(o)->device; }

using Op = void (*)();
// Functions of different signatures are stored under one pointer type and must be cast back before
// the call. The null slots would crash if called, so these objects work only as long as the dump
// keeps to the three operations filled in.
const Op kFakeOps[9] = {nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<Op>(FakeIdentifier),
                        reinterpret_cast<Op>(FakeType), nullptr, reinterpret_cast<Op>(FakeDevice)};

TEST_F(DumpTest, ObjectsShowDeviceIdentifierAndType)
{
    FakeObject device{kFakeOps, "Memory", VXT_DEVICE, nullptr};
    FakeObject screen{kFakeOps, "screen", VXT_DEVICE_PIXELMAP, &device};
    FakeObject anonymous{kFakeOps, nullptr, 292, nullptr};
    EXPECT_EQ(Dump({Ptr(VXT_CLUT_O, &screen), kEnd}),
              std::vector<std::string>{Head(0, "CLUT_O") + Hex(&screen) + " Memory:screen  DEVICE_PIXELMAP"});
    EXPECT_EQ(Dump({Ptr(VXT_CLUT_O, &anonymous), kEnd}),
              std::vector<std::string>{Head(0, "CLUT_O") + Hex(&anonymous) + " <NULL DEVICE>:<NULL>  <NULL>"});
    EXPECT_EQ(Dump({Ptr(VXT_CLUT_O, nullptr), kEnd}), std::vector<std::string>{Head(0, "CLUT_O") + "NULL OBJECT"});

    // Object lists end at a null pointer, and each element is described just like a single object.
    // As an element, device appears under its own name with <NULL DEVICE> before it.
    void *objects[] = {&screen, &device, nullptr};
    vx_token olist = VxTokenCreate("T_KIDS_OL", 0);
    EXPECT_EQ(Dump({Ptr(olist, objects), kEnd}),
              (std::vector<std::string>{Head(0, "T_KIDS_OL") + Hex(&screen) + " Memory:screen  DEVICE_PIXELMAP",
                                        indent + Hex(&device) + " <NULL DEVICE>:Memory  DEVICE"}));
}

} // namespace
