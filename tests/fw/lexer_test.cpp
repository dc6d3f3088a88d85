// The lexer: token kinds, keywords, comments, lines, the source stack, error
// reports with recovery, and the number, vector and matrix parsers.
#include <deque>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace {

using quon::test::FailingAllocator;
using quon::test::FwTest;
using quon::test::TempRoot;

// The tests drive the lexer over text and file sources and check its tokens, positions, error
// reports and the parsers built on it. A test pushes a source and advances once, so that a token
// is current; a parser starts at that token and leaves the one after its value current. Sources
// form a stack: when one ends, reading goes on in the one below, and the end of input comes when
// none is left. Error reports reach the fixture's list through a static pointer that SetUp sets,
// and the tests compare that list.
constexpr vx_lexer_keyword kKeywords[] = {{"true", 128}, {"false", 129}, {"bell", 7}};

class LexerTest : public FwTest {
protected:
    void SetUp() override
    {
        lexer = VxLexerAllocate(kKeywords, 3);
        // A fatal failure in SetUp keeps the test body from running with a null lexer.
        ASSERT_NE(lexer, nullptr);
        VxLexerErrorSet(lexer, Collect);
        current = this;
    }
    // The fixture's members outlive this call, so the pushed texts are still there while the lexer
    // is freed.
    void TearDown() override { VxLexerFree(lexer); }

    // The callback gets no user argument, so it finds the running fixture through the static
    // pointer. It copies the message into a string and so does not depend on how long the lexer
    // keeps the text.
    static void Collect(vx_lexer *, const char *message) { current->errors.emplace_back(message); }

    // The text is stored first and the lexer is given the stored copy, because the argument is
    // often a temporary that dies when the call ends.
    void Push(const std::string &text, const char *name = "text")
    {
        texts.push_back(text);
        ASSERT_EQ(VxLexerPushString(lexer, texts.back().c_str(), name), VXE_OK);
    }

    // The dump of every token up to the end of input.
    std::vector<std::string> Dump(const std::string &text)
    {
        Push(text);
        std::vector<std::string> seen;
        // A lambda without captures converts to a plain function pointer, so the vector has to
        // travel through the argument.
        VxLexerDumpSet(lexer, [](const char *t, void *arg) { static_cast<std::vector<std::string> *>(arg)->push_back(t); },
                       &seen);
        // The body must run before the test: after an earlier dump the current token is still the
        // end of input, and a plain while loop would read nothing.
        do
            VxLexerAdvance(lexer);
        while (lexer->current != VX_LT_EOF);
        // The callback points at a local vector, so it is removed before that vector goes out of
        // scope.
        VxLexerDumpSet(lexer, nullptr, nullptr);
        return seen;
    }

    std::string Position()
    {
        char buffer[64];
        VxLexerPosition(lexer, buffer, sizeof buffer);
        return buffer;
    }

    vx_lexer *lexer = nullptr;
    std::vector<std::string> errors;
    // A deque does not move its elements when one is added at the back. A vector could, and short
    // strings keep their characters inside the object, so the lexer's pointers would dangle.
    std::deque<std::string> texts; // kept in place while the lexer reads them
    static LexerTest *current;
};

LexerTest *LexerTest::current;

using Tokens = std::vector<std::string>;

TEST_F(LexerTest, EachKindOfToken)
{
    // Each list is the whole dump, so a row also shows that nothing is left over. "1e5" gives one
    // integer and then the end: the e5 is taken with the token but adds nothing to its value.
    // "017" is octal, 8 + 7 = 15, and 0xFFFFFFFF keeps all 32 bits set, which reads as -1.
    static const struct {
        const char *text;
        Tokens tokens;
    } kCases[] = {
        {"abc _x9 a_b", {"<IDENT:abc>", "<IDENT:_x9>", "<IDENT:a_b>", "<EOF>"}},
        {"\"hello, world\"", {"<STRING:hello, world>", "<EOF>"}},
        {"\"\"", {"<STRING:>", "<EOF>"}},
        {"42 0x1F 017 0 0xFFFFFFFF", {"<INTEGER:42>", "<INTEGER:31>", "<INTEGER:15>", "<INTEGER:0>", "<INTEGER:-1>", "<EOF>"}},
        // Beyond 32 bits: held to the range; hexadecimal is a bit pattern.
        {"3000000000 0x1FFFFFFFF 077777777777", {"<INTEGER:2147483647>", "<INTEGER:-1>", "<INTEGER:2147483647>", "<EOF>"}},
        {"0XFFFFFFFF 0XaB", {"<INTEGER:-1>", "<INTEGER:171>", "<EOF>"}}, // either case of the prefix
        {"1.5 2.5e3 1e5", {"<REAL:1.5>", "<REAL:2500>", "<INTEGER:1>", "<EOF>"}}, // e is a hex digit, not an exponent
        {"-3 +.5", {"<->", "<INTEGER:3>", "<+>", "<.>", "<INTEGER:5>", "<EOF>"}},
        {"[1,x];", {"<[>", "<INTEGER:1>", "<,>", "<IDENT:x>", "<]>", "<;>", "<EOF>"}},
        {"a\t\r\x1a\v b", {"<IDENT:a>", "<IDENT:b>", "<EOF>"}},
        {"a\x01" "b", {"<IDENT:a>", "<ERROR:Unexpected character>", "<IDENT:b>", "<EOF>"}},
        {"\xc3\xa9", {"<ERROR:Unexpected character>", "<ERROR:Unexpected character>", "<EOF>"}},
        // Keywords: the first character exactly, the rest in any case.
        {"true tRUE TRUE True false", {"<true>", "<true>", "<IDENT:TRUE>", "<IDENT:True>", "<false>", "<EOF>"}},
        {"bell", {"<??? 7>", "<EOF>"}},
        {"", {"<EOF>"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Dump(c.text), c.tokens);
    }
    // One report comes from the \x01 row and two from the two-byte character, since the lexer
    // judges bytes and not characters.
    EXPECT_EQ(errors, (std::vector<std::string>(3, "Unexpected character"))) << "reported as they are read";
}

TEST_F(LexerTest, CommentsAndLines)
{
    // The setter returns the character it replaces, so 0 here shows that a new lexer has no
    // comment character.
    EXPECT_EQ(VxLexerCommentSet(lexer, '#'), 0);
    Push("one # two \"three\n\nfour#\n  five", "script");
    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "one");
    EXPECT_EQ(Position(), "script:1 ");
    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "four");
    EXPECT_EQ(Position(), "script:3 ");
    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "five");
    EXPECT_EQ(Position(), "script:4 ");
    EXPECT_EQ(VxLexerCommentSet(lexer, 0), '#');
    EXPECT_TRUE(errors.empty());
}

TEST_F(LexerTest, AnUnterminatedStringEndsAtTheLine)
{
    Push("\"abc\nnext \"def");
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_ERROR);
    EXPECT_STREQ(lexer->value.string, "Unterminated string");
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_IDENT);
    EXPECT_STREQ(lexer->value.string, "next");
    EXPECT_EQ(Position(), "text:2 ");
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_ERROR) << "cut by the end of the text";
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_EOF);
    EXPECT_EQ(errors, (std::vector<std::string>(2, "Unterminated string")));
}

TEST_F(LexerTest, TextLongerThanTheBufferIsCutNotOverrun)
{
    // The lexer's buffer has 256 bytes, so 255 characters and the terminator just fill it.
    std::string fits(255, 's');
    Push("\"" + fits + "\"");
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_STRING);
    EXPECT_EQ(std::string(lexer->value.string), fits);

    Push("\"" + std::string(300, 's') + "\"");
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_ERROR);
    EXPECT_STREQ(lexer->value.string, "Unterminated string");
    // Whatever follows the cut is drained, so that the next text starts with no source beneath it.
    while (lexer->current != VX_LT_EOF)
        VxLexerAdvance(lexer);

    Push(std::string(300, 'a') + " " + std::string(600, '7'));
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_IDENT);
    EXPECT_EQ(std::string(lexer->value.string), std::string(255, 'a'));
    VxLexerAdvance(lexer);
    // The buffer takes 255 of the 300 letters, which leaves 45.
    EXPECT_EQ(std::string(lexer->value.string), std::string(45, 'a')) << "the rest is the next identifier";
    int numbers = 0;
    for (VxLexerAdvance(lexer); lexer->current == VX_LT_INTEGER; VxLexerAdvance(lexer))
        ++numbers;
    // The 600 digits come out as pieces of 255, 255 and 90.
    EXPECT_EQ(numbers, 3);
    EXPECT_EQ(lexer->current, VX_LT_EOF);
}

TEST_F(LexerTest, SourcesStackAndPopAtTheirEnd)
{
    EXPECT_EQ(Position(), "") << "no source";
    Push("outer1 outer2", "outer");
    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "outer1");
    Push("\n inner", "inner");
    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "inner");
    EXPECT_EQ(Position(), "inner:2 ");
    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "outer2");
    EXPECT_EQ(Position(), "outer:1 ");
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_EOF);
    EXPECT_EQ(lexer->source, nullptr);
    EXPECT_EQ(VxLexerPop(lexer), nullptr);

    Push("a", nullptr);
    EXPECT_EQ(Position(), "") << "a source without a name";
    Push("b", "named");
    // Four bytes hold three characters and the terminator, so the position is cut to "nam".
    char tiny[4];
    VxLexerPosition(lexer, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "nam");
    EXPECT_NE(VxLexerPop(lexer), nullptr);
    EXPECT_NE(VxLexerPop(lexer), nullptr);
    EXPECT_EQ(VxLexerPop(lexer), nullptr);

    ASSERT_EQ(VxLexerPushString(lexer, nullptr, "null"), VXE_OK);
    VxLexerAdvance(lexer);
    EXPECT_EQ(lexer->current, VX_LT_EOF) << "a null text is empty";
}

TEST_F(LexerTest, PositionNeedsRoomForTheTerminator)
{
    // Starts as 'x' so that the zero found afterwards must have been written by the call.
    char one[1] = {'x'};
    VxLexerPosition(lexer, one, 1);
    EXPECT_EQ(one[0], 0);
    // With no room even for the terminator the call trips an assertion, which the fixture records
    // while the test goes on.
    VxLexerPosition(lexer, one, 0);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED lexer:"));
    EXPECT_TRUE(diag.Failed("\"buf_size >= 1\""));
}

TEST_F(LexerTest, TokenErrorReportsWhatWasExpectedAndSkipsToIt)
{
    // Recovery skips forward to the expected token. No token of kind 200 or 8 occurs in the text,
    // so those two rows run to the end of input.
    static const struct {
        vx_int32 expected;
        const char *message;
        vx_int32 recovered_at;
    } kCases[] = {
        {VX_LT_EOF, "expected end of file", VX_LT_EOF},
        {VX_LT_IDENT, "expected an identifier", VX_LT_IDENT},
        {VX_LT_STRING, "expected a string", VX_LT_STRING},
        {VX_LT_INTEGER, "expected an integer", VX_LT_INTEGER},
        {VX_LT_REAL, "expected a real number", VX_LT_REAL},
        {VX_LT_ERROR, "expected unknown token 1", VX_LT_ERROR},
        {128, "expected 'true'", 128},
        {200, "expected unknown keyword 200", VX_LT_EOF},
        {';', "expected ';'", ';'},
        {8, "expected unknown token 8", VX_LT_EOF},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.message);
        errors.clear();
        // Recovery may stop in the middle of a text, and the rest would be read after the next
        // row's own text, so old sources are popped first.
        while (VxLexerPop(lexer)) {
        }
        Push("[1 x \"s\" 2.5 ; \x01 true end");
        VxLexerAdvance(lexer); // on '[', which no case expects
        VxLexerTokenError(lexer, c.expected);
        ASSERT_FALSE(errors.empty());
        // Only the first report is compared, because skipping past the \x01 adds one of its own,
        // as in the row that looks for 'true'.
        EXPECT_EQ(errors[0], c.message);
        EXPECT_EQ(lexer->current, c.recovered_at);
    }

    // At an error token nothing more is said: it was reported when read.
    errors.clear();
    Push("\x02 ;");
    VxLexerAdvance(lexer);
    // The current token is the error itself, so the call adds no report but still skips ahead to
    // the ';'.
    VxLexerTokenError(lexer, ';');
    EXPECT_EQ(errors, std::vector<std::string>{"Unexpected character"});
    EXPECT_EQ(lexer->current, ';');
}

TEST_F(LexerTest, ErrorReportIsSilentByDefault)
{
    EXPECT_EQ(VxLexerErrorSet(lexer, nullptr), &Collect);
    // The second call returns what the first one stored, which shows that null really replaced the
    // handler.
    EXPECT_EQ(VxLexerErrorSet(lexer, nullptr), nullptr);
    Push("\x01 x");
    VxLexerAdvance(lexer);
    VxLexerTokenError(lexer, VX_LT_STRING);
    EXPECT_EQ(lexer->current, VX_LT_EOF);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(LexerTest, NumbersTakeASign)
{
    static const struct {
        const char *text;
        vx_int32 fixed;
        float real;
        vx_int32 integer;
    } kCases[] = {
        {"1.5", 0x18000, 1.5f, 0},
        {"-3", -0x30000, -3.0f, -3},
        {"+2", 0x20000, 2.0f, 2},
        {"+-0x10", -0x100000, -16.0f, -16},
        {"-0.25", -0x4000, -0.25f, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        // The text is written three times because each of the three parsers consumes one copy.
        Push(std::string(c.text) + " " + c.text + " " + c.text + " end");
        VxLexerAdvance(lexer);
        // Fixed values carry 16 fraction bits: 1.5 is 1.5 * 65536 = 0x18000, and -0.25 is -0x4000.
        // Signs add up, so "+-0x10" is -16.
        EXPECT_EQ(VxParseFixed(lexer), c.fixed);
        EXPECT_EQ(VxParseFloat(lexer), c.real);
        EXPECT_EQ(VxParseInteger(lexer), c.integer);
        EXPECT_STREQ(lexer->value.string, "end") << "each number is consumed, or skipped as an error";
        VxLexerPop(lexer);
    }
    // The two reports come from 1.5 and -0.25, where the integer parser meets a real number,
    // returns 0 and skips it.
    EXPECT_EQ(errors, (std::vector<std::string>{"expecting an integer", "expecting an integer"}));

    errors.clear();
    Push("x y z w");
    VxLexerAdvance(lexer);
    EXPECT_EQ(VxParseFixed(lexer), 0);
    EXPECT_EQ(VxParseFloat(lexer), 0.0f);
    EXPECT_EQ(VxParseInteger(lexer), 0);
    // Each failed parser skips exactly one token, so three failures in a row leave "w" current.
    EXPECT_STREQ(lexer->value.string, "w");
    EXPECT_EQ(errors, (std::vector<std::string>{"expecting a fixed", "expecting a float", "expecting an integer"}));
}

TEST_F(LexerTest, VectorsReadUpToMaxElements)
{
    // The result can be one more than max, to tell of surplus elements: five numbers with room for
    // three give 4, though only three are stored. A caller must not take it as the number of
    // values written. A missing comma is reported, but the next element is still read.
    static const struct {
        const char *text;
        vx_int32 max;
        vx_int32 result;
        std::vector<float> values;
        std::vector<std::string> errors;
        bool then_end; // the parser stops right after the vector
    } kCases[] = {
        {"[1.5, -2, 0x10] end", 3, 3, {1.5f, -2.0f, 16.0f}, {}, true},
        {"[1.5, -2] end", 3, 2, {1.5f, -2.0f}, {}, true},
        {"[] end", 3, 0, {}, {}, true},
        {"[1, 2, 3, 4, 5] end", 3, 4, {1, 2, 3}, {"expected ']'"}, true},
        {"[1 2] end", 3, 2, {1, 2}, {"expected ','"}, true},
        {"1, 2] end", 3, 0, {}, {"expected '['"}, false},
        {"[1, 2", 3, 2, {1, 2}, {"expected ']'"}, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        errors.clear();
        while (VxLexerPop(lexer)) {
        }
        Push(c.text);
        VxLexerAdvance(lexer);
        std::vector<float> values(c.max); // exactly max: the sanitizer sees any overrun
        vx_int32 n = VxParseVectorFloat(lexer, values.data(), c.max);
        EXPECT_EQ(n, c.result);
        // Cuts off the slots the parser had no value for: "[1.5, -2]" fills two of three.
        values.resize(std::min<size_t>(c.values.size(), values.size()));
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(errors, c.errors);
        if (c.then_end) {
            ASSERT_EQ(lexer->current, VX_LT_IDENT);
            EXPECT_STREQ(lexer->value.string, "end");
        }
    }

    Push("[0.5, 2]");
    VxLexerAdvance(lexer);
    vx_int32 fixed[2];
    EXPECT_EQ(VxParseVectorFixed(lexer, fixed, 2), 2);
    EXPECT_EQ(fixed[0], 0x8000);
    EXPECT_EQ(fixed[1], 0x20000);
}

TEST_F(LexerTest, MatricesAreRowsOfVectors)
{
    Push("[[1, 2], [3, 4], [5, 6]] [[1,2],[3,4],[5,6],[7,8]] [[0.5,1],[2,3]] end");
    VxLexerAdvance(lexer);
    float m[6] = {};
    // The sizes are two elements to a row, then three rows, and the rows are stored one after
    // another.
    EXPECT_EQ(VxParseMatrixFloat(lexer, m, 2, 3), 3);
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(errors.empty());

    std::vector<float> small(6);
    // As with vectors, a surplus gives max + 1. The fourth row is not stored, and the next matrix
    // can be read straight after the error.
    EXPECT_EQ(VxParseMatrixFloat(lexer, small.data(), 2, 3), 4) << "a row too many";
    EXPECT_EQ(small, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(errors, std::vector<std::string>{"expected ']'"});

    vx_int32 x[4];
    EXPECT_EQ(VxParseMatrixFixed(lexer, x, 2, 2), 2);
    EXPECT_EQ(x[0], 0x8000);
    // Index 3 is the second element of the second row: 3 * 65536 = 0x30000.
    EXPECT_EQ(x[3], 0x30000);
    EXPECT_STREQ(lexer->value.string, "end");
}

TEST_F(LexerTest, LexersAndSourcesAreResourcesOfTheirOwn)
{
    EXPECT_EQ(VxResClass(lexer), VX_RES_LEXER);
    EXPECT_EQ(VxResClass(lexer->string), VX_RES_LEXER);
    EXPECT_EQ(lexer->string_size, 256);
    size_t before = VxResSizeTotal(fw.res);
    Push("a b", "a name");
    EXPECT_TRUE(VxResIsChild(lexer, lexer->source));
    EXPECT_GT(VxResSizeTotal(fw.res), before);
    VxLexerPop(lexer);
    EXPECT_EQ(VxResSizeTotal(fw.res), before);

    FailingAllocator failing(1);
    EXPECT_EQ(VxLexerPushString(lexer, "x", "n"), VXE_NO_MEMORY);
    EXPECT_EQ(VxLexerAllocate(nullptr, 0), nullptr);
    // The failure point is set anew before each call, so that the first allocation succeeds and
    // the second one fails.
    failing.FailFrom(2);
    EXPECT_EQ(VxLexerPushString(lexer, "x", "n"), VXE_NO_MEMORY) << "no room for the name";
    failing.FailFrom(2);
    EXPECT_EQ(VxLexerAllocate(nullptr, 0), nullptr) << "no room for the buffer";
    // Neither failed push may leave a half-made source on the stack.
    EXPECT_EQ(lexer->source, nullptr);
}

class LexerFileTest : public LexerTest {
protected:
    // As a member, the directory exists before SetUp and is removed after TearDown, so the files
    // outlast the lexer that reads them.
    TempRoot root;
};

TEST_F(LexerFileTest, AFileSourceIsReadThenPoppedAndClosed)
{
    root.Write("drive_c/quon/dat/inc.txt", "included # note\r\n[1, 2]\n");
    Push("before after", "main");
    VxLexerCommentSet(lexer, '#');
    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "before");
    ASSERT_EQ(VxLexerPushFile(lexer, "c:\\quon\\dat\\inc.txt"), VXE_OK);
    vx_file *file = static_cast<vx_file *>(lexer->source->ptr);
    EXPECT_TRUE(VxResIsChild(lexer->source, file)) << "the source owns its file";

    VxLexerAdvance(lexer);
    EXPECT_STREQ(lexer->value.string, "included");
    EXPECT_EQ(Position(), "c:\\quon\\dat\\inc.txt:1 ");
    VxLexerAdvance(lexer);
    float v[2];
    // To leave the next token current, the parser reads past the ']' and reaches the end of the
    // file. The file source is therefore already popped on return, the current token comes from
    // "main", and the file pointer taken above is stale.
    EXPECT_EQ(VxParseVectorFloat(lexer, v, 2), 2);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_STREQ(lexer->value.string, "after");
    EXPECT_EQ(Position(), "main:1 ");
    EXPECT_TRUE(errors.empty());

    // The "main" source is still on the stack and is part of this figure.
    size_t before = VxResSizeTotal(fw.res);
    ASSERT_EQ(VxLexerPushFile(lexer, "c:\\quon\\dat\\inc.txt"), VXE_OK);
    VxLexerPop(lexer);
    EXPECT_EQ(VxResSizeTotal(fw.res), before) << "popping frees the source and its file";

    EXPECT_EQ(VxLexerPushFile(lexer, "c:\\quon\\dat\\missing.txt"), VXE_FAIL);
    FailingAllocator failing(2); // the file opens, its source cannot be had
    EXPECT_EQ(VxLexerPushFile(lexer, "c:\\quon\\dat\\inc.txt"), VXE_NO_MEMORY);
    // Ends the forced failures before the total is checked.
    failing.FailFrom(0);
    EXPECT_EQ(VxResSizeTotal(fw.res), before) << "nothing left open";
}

} // namespace
