// Tokens: the predefined table, typing by suffix, creation and lookups.
#include <cstdio>
#include <string>

#include "support/engine_fixture.h"

namespace {

using quon::test::FailingAllocator;
using quon::test::FwTest;

using TokenTest = FwTest;

// Checks the token list: its predefined entries, how a name's suffix gives its type, and how
// tokens are created and found. A test starts with 484 tokens numbered 1 to 485, with 292 unused,
// so the first token it creates gets 486. Creation puts the entry at the head of fw.tokens, and
// searches walk from the head, so a new token is met before the predefined ones. Several tests
// read the list entries directly to confirm that order and the stored base length.
TEST_F(TokenTest, PredefinedTokensHaveTheirNumbersNamesAndTypes)
{
    EXPECT_EQ(VxTokenCount(nullptr), 484);
    EXPECT_EQ(fw.next_free_token, 486u);

    static constexpr struct {
        vx_token token;
        const char *name;
        vx_token type;
    } kCases[] = {
        {1, "NONE", VXT_NONE},
        {14, "COLOUR_RGB", VXT_COLOUR_RGB}, // a type name typed by its own suffix
        {54, "IDENTIFIER_CSTR", VXT_CONSTANT_STRING},
        {68, "CLUT_O", VXT_OBJECT},
        {69, "WIDTH_I32", VXT_INT_32},
        {75, "PIXEL_TYPE_U8", VXT_UINT_8},
        {96, "ORIGIN_V2_I", VXT_VECTOR2_INTEGER},
        {107, "PARTS_TL", VXT_TOKEN_LIST},
        {137, "RGB", VXT_NONE}, // no underscore before the suffix
        {150, "FOG_RGB", VXT_COLOUR_RGB},
        {200, "MAP_MATRIX_M23_F", VXT_MATRIX23_FLOAT},
        {235, "MODEL_TO_VIEW_M34_X", VXT_MATRIX34_FIXED},
        {238, "VIEW_TO_SCREEN_M4_F", VXT_MATRIX4_FLOAT},
        {291, "BEST_SPEED", VXT_NONE},
        {293, "DITHER_COLOUR_T", VXT_TOKEN},
        {355, "TOKEN_VALUE_LIST", VXT_NONE},
        {359, "MATCH_TVL", VXT_TOKEN_VALUE_LIST},
        {372, "SYCHRONISE_I32", VXT_INT_32},
        {405, "WINDOW_HANDLE_H", VXT_HANDLE},
        {419, "VEXA_PATH_STR", VXT_STRING},
        {422, "VEXA_DEVICES_STR", VXT_STRING},
        {477, "MIP_MODIFIER_I8", VXT_INT_8},
        {485, "COMPOSITING_WITH_INCREASE", VXT_NONE},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // This stops the test on a missing name, because the string comparison after it needs a
        // real pointer.
        ASSERT_NE(VxTokenIdentifier(c.token), nullptr);
        EXPECT_STREQ(VxTokenIdentifier(c.token), c.name);
        EXPECT_EQ(VxTokenType(c.token), c.type);
        EXPECT_EQ(VxTokenFind(c.name), c.token);
    }
    EXPECT_EQ(VXT_WIDTH_I32, 69);
    EXPECT_EQ(VXT_VEXA_PATH_STR, 419);

    // These are zero, the gap in the numbering, the first free number and one far past the end;
    // each answers null and type 0.
    for (vx_token t : {0u, 292u, 486u, 100000u}) {
        EXPECT_EQ(VxTokenIdentifier(t), nullptr) << t;
        EXPECT_EQ(VxTokenType(t), 0u) << t;
    }
}

TEST_F(TokenTest, ListOrderIsReverseNameOrder)
{
    std::string previous;
    int n = 0;
    // The walk ends at the node whose next is null, which is the list's end marker and not a
    // token.
    for (vx_node *node = fw.tokens.head; node->next; node = node->next, ++n) {
        auto *e = reinterpret_cast<vx_token_entry *>(node);
        if (n > 0) {
            // The comparison is strict, so two entries with the same name would fail here too.
            EXPECT_GT(previous, e->identifier);
        }
        previous = e->identifier;
    }
    EXPECT_EQ(n, 484);
    EXPECT_EQ(VxTokenFind("*"), VXT_Z_WRITE_TL) << "the greatest name is first";
}

// Every suffix row, in a name that also ends in shorter suffixes where the
// table has them, so the order of trying is what decides.
TEST_F(TokenTest, NewNamesAreTypedByTheFirstMatchingSuffix)
{
    static constexpr struct {
        const char *name;
        vx_token type;
        // The length in front of the matched suffix, or the whole name when none matches. It shows
        // which suffix won: NEW_M34_X gives 3 through _M34_X but would give 7 through _X.
        int base_length;
    } kCases[] = {
        {"NEW_M34_X", VXT_MATRIX34_FIXED, 3}, {"NEW_M23_F", VXT_MATRIX23_FLOAT, 3},
        {"NEW_M23_X", VXT_MATRIX23_FIXED, 3}, {"NEW_M34_F", VXT_MATRIX34_FLOAT, 3},
        {"NEW_V3_X", VXT_VECTOR3_FIXED, 3},   {"NEW_V4_X", VXT_VECTOR4_FIXED, 3},
        {"NEW_M4_F", VXT_MATRIX4_FLOAT, 3},   {"NEW_M4_X", VXT_MATRIX4_FIXED, 3},
        {"NEW_V3_I", VXT_VECTOR3_INTEGER, 3}, {"NEW_RGB", VXT_COLOUR_RGB, 3},
        {"NEW_U16", VXT_UINT_16, 3},          {"NEW_I32", VXT_INT_32, 3},
        {"NEW_I8", VXT_INT_8, 3},             {"NEW_V4_F", VXT_VECTOR4_FLOAT, 3},
        {"NEW_V2_X", VXT_VECTOR2_FIXED, 3},   {"NEW_V2_I", VXT_VECTOR2_INTEGER, 3},
        {"NEW_CSTR", VXT_CONSTANT_STRING, 3}, {"NEW_V4_I", VXT_VECTOR4_INTEGER, 3},
        {"NEW_V2_F", VXT_VECTOR2_FLOAT, 3},   {"NEW_V3_F", VXT_VECTOR3_FLOAT, 3},
        {"NEW_STR", VXT_STRING, 3},           {"NEW_U32", VXT_UINT_32, 3},
        {"NEW_I16", VXT_INT_16, 3},           {"NEW_TVL", VXT_TOKEN_VALUE_LIST, 3},
        {"NEW_OL", VXT_OBJECT_LIST, 3},       {"NEW_PL", VXT_POINTER_LIST, 3},
        {"NEW_TL", VXT_TOKEN_LIST, 3},        {"NEW_U8", VXT_UINT_8, 3},
        {"NEW_H", VXT_HANDLE, 3},             {"NEW_P", VXT_POINTER, 3},
        {"NEW_X", VXT_FIXED, 3},              {"NEW_T", VXT_TOKEN, 3},
        {"NEW_A", VXT_ANGLE, 3},              {"NEW_O", VXT_OBJECT, 3},
        {"NEW_F", VXT_FLOAT, 3},              {"NEW_B", VXT_BOOLEAN, 3},
        {"NEW", VXT_NONE, 3},
        // Suffixes are exact and need something in front of them.
        {"_X", VXT_NONE, 2},                  {"new_i32", VXT_NONE, 7},
        {"NEW_I64", VXT_NONE, 7},             {"X_STR_B", VXT_BOOLEAN, 5},
    };
    // Numbers are handed out without gaps, also to names that end up untyped.
    vx_token expected = 486;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        vx_token t = VxTokenCreate(c.name, 0);
        EXPECT_EQ(t, expected++);
        EXPECT_EQ(VxTokenType(t), c.type);
        EXPECT_STREQ(VxTokenIdentifier(t), c.name);
        auto *e = reinterpret_cast<vx_token_entry *>(fw.tokens.head);
        EXPECT_EQ(e->token, t) << "new tokens go to the head of the list";
        EXPECT_EQ(e->base_length, c.base_length);
    }
}

TEST_F(TokenTest, CreateReturnsAnExistingNameWhateverTheType)
{
    EXPECT_EQ(VxTokenCreate("WIDTH_I32", 0), VXT_WIDTH_I32);
    // For a name that exists, the requested type is neither checked nor applied.
    EXPECT_EQ(VxTokenCreate("WIDTH_I32", VXT_FLOAT), VXT_WIDTH_I32);
    vx_token t = VxTokenCreate("SPIN_V3_X", 0);
    EXPECT_EQ(t, 486u);
    EXPECT_EQ(VxTokenCreate("SPIN_V3_X", VXT_BOOLEAN), t);
    // Two calls for SPIN_V3_X added one entry: 484 + 1.
    EXPECT_EQ(VxTokenCount(nullptr), 485);

    // The same name in another case is another token.
    vx_token lower = VxTokenCreate("spin_v3_x", 0);
    EXPECT_EQ(lower, 487u);
    EXPECT_EQ(VxTokenType(lower), VXT_NONE);
}

TEST_F(TokenTest, CreateWithATypeNeedsThatTypesSuffix)
{
    static constexpr struct {
        const char *name;
        // VXT_NONE asks for a name without a type suffix, unlike 0, which lets the suffix decide.
        vx_token type;
        bool created;
    } kCases[] = {
        {"SPEED_X", VXT_FIXED, true},
        {"SPEED_F", VXT_FIXED, false},
        {"_X", VXT_FIXED, false},        // nothing in front of the suffix
        {"PLAIN", VXT_NONE, true},
        {"HOST_DEVICE", VXT_DEVICE, false}, // a type no suffix stands for
        {"MAIN_M34_X", VXT_MATRIX34_FIXED, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        vx_token t = VxTokenCreate(c.name, c.type);
        // A name whose suffix disagrees with the requested type gives 0, and no token with another
        // type is returned in its place.
        EXPECT_EQ(t != 0, c.created);
        if (t) {
            EXPECT_EQ(VxTokenType(t), c.type);
        }
    }
    EXPECT_EQ(VxTokenCreate(nullptr, 0), 0u);
}

TEST_F(TokenTest, NumberingStartsAgainWithEachFrameworkStart)
{
    EXPECT_EQ(VxTokenCreate("FIRST_RUN_B", 0), 486u);
    ASSERT_EQ(VxFwEnd(), VXE_OK);
    EXPECT_EQ(VxTokenFind("*"), 0u) << "no tokens while the framework is stopped";
    EXPECT_EQ(VxTokenIdentifier(VXT_WIDTH_I32), nullptr);
    // The framework is started again here so that the rest of the test, and the fixture after it,
    // find it running.
    ASSERT_EQ(VxFwBegin(), VXE_OK);
    EXPECT_EQ(VxTokenFind("FIRST_RUN_B"), 0u);
    // The number given to FIRST_RUN_B now belongs to another name, so a token number must not be
    // kept across a restart.
    EXPECT_EQ(VxTokenCreate("SECOND_RUN_B", 0), 486u);
}

TEST_F(TokenTest, ManyCreatedTokensStayReachableByNumber)
{
    char name[32];
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(name, sizeof name, "GEN_%d_U32", i);
        // The assertion ends the loop at the first wrong number, so one early slip does not
        // produce 2000 reports.
        ASSERT_EQ(VxTokenCreate(name, 0), 486u + i);
    }
    EXPECT_STREQ(VxTokenIdentifier(486 + 1234), "GEN_1234_U32");
    EXPECT_EQ(VxTokenType(486 + 1999), VXT_UINT_32);
    // An existing name keeps its number, 486 + 7, even with many newer entries ahead of it.
    EXPECT_EQ(VxTokenCreate("GEN_7_U32", 0), 493u);
    EXPECT_EQ(VxTokenCount("GEN_*"), 2000);
}

TEST_F(TokenTest, CreateFailsCleanlyWhenMemoryRunsOut)
{
    // Creation makes two allocations, first the entry and then its name; here the first is
    // refused.
    FailingAllocator failing(1);
    EXPECT_EQ(VxTokenCreate("NO_ROOM_I32", 0), 0u);
    EXPECT_EQ(VxTokenCount(nullptr), 484);
    failing.FailFrom(2); // the entry, but not its name
    EXPECT_EQ(VxTokenCreate("NO_ROOM_I32", 0), 0u);
    // The entry was allocated but its name was not, and the count shows that it did not stay in
    // the list.
    EXPECT_EQ(VxTokenCount(nullptr), 484);
    failing.FailFrom(0);
    // The two failed attempts used up no number, so the first success still gets 486.
    EXPECT_EQ(VxTokenCreate("NO_ROOM_I32", 0), 486u);
}

TEST_F(TokenTest, FindWalksNewestFirstThenNamesInReverseOrder)
{
    // Patterns ignore case, and WIDTH_TL sorts after WIDTH_T, so it comes first in the reversed
    // order.
    EXPECT_EQ(VxTokenFind("width_*"), VXT_WIDTH_TL);
    EXPECT_EQ(VxTokenCount("WIDTH_*"), 6);
    // Zeroed so that a write past the limit of two would show in the third slot.
    vx_token found[3] = {};
    EXPECT_EQ(VxTokenFindMany("WIDTH_*", found, 2), 2);
    EXPECT_EQ(found[0], VXT_WIDTH_TL);
    EXPECT_EQ(found[1], VXT_WIDTH_T);
    EXPECT_EQ(found[2], 0u) << "never more than max";
    EXPECT_EQ(VxTokenFind("no_such_token"), 0u);

    vx_token mine = VxTokenCreate("WIDTH_ZZ_I32", 0);
    // The new token stands at the head of the list, ahead of WIDTH_TL.
    EXPECT_EQ(VxTokenFind("WIDTH_*"), mine);
    EXPECT_EQ(VxTokenCount("WIDTH_*"), 7);
}

TEST_F(TokenTest, FindTypeMatchesTheBaseNameInAnyCaseAndTheType)
{
    static constexpr struct {
        const char *base;
        // A zero second type means that the list has one entry; the call below derives its count
        // from that.
        vx_token types[2];
        vx_token token;
    } kCases[] = {
        {"width", {VXT_INT_32}, VXT_WIDTH_I32},
        {"WiDtH", {VXT_INT_32}, VXT_WIDTH_I32},
        {"width", {VXT_TOKEN}, VXT_WIDTH_T},
        {"width", {VXT_FLOAT, VXT_TOKEN_LIST}, VXT_WIDTH_TL},
        {"width", {VXT_FLOAT}, 0},
        {"widt", {VXT_INT_32}, 0}, // same start, other length
        {"width_min", {VXT_INT_32}, VXT_WIDTH_MIN_I32},
        {"rgb", {VXT_NONE}, VXT_RGB},
        {"fog", {VXT_COLOUR_RGB}, VXT_FOG_RGB},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.base);
        // A marker value: the type is written on a match and left alone otherwise, so a failed
        // search must still show 12345.
        vx_token type = 12345;
        EXPECT_EQ(VxTokenFindType(&type, c.base, c.types, c.types[1] ? 2 : 1), c.token);
        EXPECT_EQ(type, c.token ? VxTokenType(c.token) : 12345u);
    }
    vx_token int32 = VXT_INT_32;
    // The type pointer may be null when the caller needs just the token.
    EXPECT_EQ(VxTokenFindType(nullptr, "height", &int32, 1), VXT_HEIGHT_I32);
}

TEST_F(TokenTest, FindTypeRefusesAnEmptyBase)
{
    vx_token int32 = VXT_INT_32;
    // An empty base name breaks a precondition, so it is reported as an assertion, unlike a base
    // that is merely not found.
    EXPECT_EQ(VxTokenFindType(nullptr, "", &int32, 1), 0u);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED token:"));
    EXPECT_TRUE(diag.Failed("\"l >= 1\""));
}

} // namespace
