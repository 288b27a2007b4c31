// The text view: display widths, the window of a long line, the underline, colour and safety.
#include "output/textoutput.hpp"

#include <casename.hpp>
#include <gtest/gtest.h>

using namespace velto::cli;

namespace
{
TEST(DisplayWidth, WideIsTwoCombiningIsZero)
{
    struct Case
    {
        char32_t c;
        std::size_t width;
    };
    const Case cases[] = {
        {U'a', 1},
        {U'\u00E9', 1},
        {U'\u4E2D', 2} /* CJK */,
        {U'\uFF21', 2} /* full-width A */,
        {U'\u0301', 0} /* combining acute */,
        {U'\u200D', 0} /* joiner */,
        {U'\U0001F600', 2} /* emoji */,
        {U'\u00AD', 1} /* soft hyphen */,
        {U'\t', 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayWidth(c.c), c.width) << static_cast<unsigned>(c.c);
    // The string version sums code points, not UTF-16 units: 1 for e, 0 for the accent, 2 for the
    // ideograph and 2 for the emoji make 5. The emoji is stored as two units but must be counted
    // once.
    EXPECT_EQ(displayWidth(u"e\u0301\u4E2D\U0001F600"), 5u);
}

struct ShowCase
{
    const char* label;
    std::u16string line;
    // The end is exclusive: 4 to 7 in "one two" marks the three characters of "two".
    std::size_t spanStart, spanEnd; // UTF-16 offsets
    std::string text, underline;
};

const std::u16string LONG = std::u16string(100, u'a') + u"XYZ" + std::u16string(100, u'b');
const std::string ELLIPSIS = "\u2026";

// Expected underlines count columns in the shown text, not in the source line. For LONG cut on
// both sides, the ellipsis takes 1 column and the kept context 40, hence 41 spaces before the
// caret. Two ideographs and a space give 2 + 2 + 1 = 5.
const ShowCase SHOW_CASES[] = {
    {"short line whole", u"one two", 4, 7, "one two", "    ^~~"},
    {"long line cut on both sides", LONG, 100, 103,
     ELLIPSIS + std::string(40, 'a') + "XYZ" + std::string(40, 'b') + ELLIPSIS,
     std::string(41, ' ') + "^~~"},
    {"start of a long line", LONG, 0, 1, "a" + std::string(40, 'a') + ELLIPSIS, "^"},
    {"wide characters before the span", u"\u4E2D\u6587 word", 3, 7, "\u4E2D\u6587 word",
     "     ^~~~"},
    {"wide span", u"x \u4E2D\u6587", 2, 4, "x \u4E2D\u6587", "  ^~~~"},
    {"combining mark takes no column", u"e\u0301 x", 3, 4, "e\u0301 x", "  ^"},
    {"tab kept under a tab", u"\tword", 1, 5, "\tword", "\t^~~~"},
    {"empty span still marked", u"abc", 3, 3, "abc", "   ^"},
    {"control character made safe", u"a\x1b[1mb", 5, 6, "a\uFFFD[1mb", "     ^"},
};

class ShowLine : public testing::TestWithParam<ShowCase>
{
};

TEST_P(ShowLine, WindowAndUnderlineByDisplayWidth)
{
    const auto& c = GetParam();
    const ShownLine shown = showLine(c.line, c.spanStart, c.spanEnd);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.underline, c.underline);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowLine, testing::ValuesIn(SHOW_CASES), testsupport::LabelName());

TEST(WindowAround, KeepsSurrogatePairsWholeAndCutsLongSpans)
{
    // 40 emoji before the span: the window starts at a pair, never inside one.
    std::u16string line;
    for (int i = 0; i < 41; ++i)
        line += u"\U0001F600";
    const std::size_t spanStart = line.size();
    line += std::u16string(200, u'x');
    const LineWindow window = windowAround(line, spanStart, line.size());
    // The 41 emoji take 82 units, so the span starts at 82. Going back 40 characters is 80 units,
    // which leaves 2, just past the first emoji. Counting units instead would give 42.
    EXPECT_EQ(window.begin, 2u);
    EXPECT_TRUE(window.cutBefore);
    // The 200 unit span is cut to MAX_SHOWN_SPAN first and the usual context is added after it.
    // The sum must stay below 200 for the line to count as cut behind the window.
    EXPECT_EQ(window.end, spanStart + MAX_SHOWN_SPAN + WINDOW_CHARACTERS);
    EXPECT_TRUE(window.cutAfter);
}

TEST(AutoColor, OnlyOnATerminalWithoutNoColorOrADumbTerminal)
{
    EXPECT_TRUE(autoColor(true, nullptr, "xterm-256color"));
    // An empty second argument counts as not set, and a missing terminal name does not turn colour
    // off.
    EXPECT_TRUE(autoColor(true, "", nullptr));
    EXPECT_FALSE(autoColor(false, nullptr, "xterm"));
    EXPECT_FALSE(autoColor(true, "1", "xterm"));
    EXPECT_FALSE(autoColor(true, nullptr, "dumb"));
}
} // namespace
