// The plain-text reader and the position map of its paragraphs.
#include "readerhelpers.hpp"

#include <casename.hpp>
#include <documents/plaintext.hpp>

#include <gtest/gtest.h>

using namespace readertest;
using velto::cli::splitParagraphs;

namespace
{
constexpr const char* FILE_NAME = "notes.txt";

const PlaceCase PLACE_CASES[] = {
    {"first line", "Some wrod\n", "wrod", {1, 6, 5, 5}},
    {"CRLF second line", "one\r\ntwo wrod\r\n", "wrod", {2, 5, 4, 4}},
    {"after a blank line", "one\n \t\nthree wrod\n", "wrod", {3, 7, 6, 6}},
    {"multi-byte before", "naïve café wrod\n", "wrod", {1, 12, 11, 13}},
    {"non-BMP before", "😀😀 wrod\n", "wrod", {1, 4, 5, 9}},
    {"after a byte order mark", "\xEF\xBB\xBFSome wrod\n", "wrod", {1, 6, 5, 5}},
    {"no final newline", "a\nb wrod", "wrod", {2, 3, 2, 2}},
};

class PlainTextPlaces : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(PlainTextPlaces, WordStartsAtItsSourcePlace)
{
    const PlaceCase& c = GetParam();
    const auto place = placeOfWord(splitParagraphs(c.document, FILE_NAME), c.word);
    ASSERT_TRUE(place);
    EXPECT_EQ(*place, c.place);
}

INSTANTIATE_TEST_SUITE_P(Table, PlainTextPlaces, testing::ValuesIn(PLACE_CASES),
                         testsupport::LabelName());

TEST(PlainText, LinesJoinIntoParagraphsAtBlankLines)
{
    const auto paragraphs = splitParagraphs("a\r\nb\n\n\n c \n\nd", FILE_NAME);
    EXPECT_EQ(texts(paragraphs), (std::vector<std::string>{"a b", " c ", "d"}));
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(paragraphs[1].firstLine, 5u);
    EXPECT_EQ(paragraphs[1].number, 2u);
    EXPECT_EQ(paragraphs[0].lineCount(), 2u);
    EXPECT_EQ(paragraphs[0].line(1), u"b");
}

TEST(PlainText, JoiningSpaceBelongsBehindTheLineBefore)
{
    const auto paragraphs = splitParagraphs("na\xC3\xAFve\nx\n", FILE_NAME);
    ASSERT_EQ(paragraphs.size(), 1u);
    const auto space = velto::cli::locate(paragraphs[0], 5);
    EXPECT_EQ((Place{space.line, space.column, space.utf16Column, space.utf8Column}),
              (Place{1, 6, 5, 6}));
    EXPECT_EQ(space.lineIndex, 0u);
    EXPECT_EQ(space.textColumn, 6u);
}

TEST(PlainText, OffsetsOutsideOrInsideAPairAreClamped)
{
    const auto paragraphs = splitParagraphs("a\xF0\x9F\x98\x80"
                                            "b\n",
                                            FILE_NAME);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(velto::cli::locate(paragraphs[0], -4).column, 1u);
    EXPECT_EQ(velto::cli::locate(paragraphs[0], 2).column, 2u) << "inside the pair";
    EXPECT_EQ(velto::cli::locate(paragraphs[0], 3).column, 3u);
    EXPECT_EQ(velto::cli::locate(paragraphs[0], 99).column, 4u) << "behind the end";
}

TEST(LineIndex, PlacesInAnyOrder)
{
    velto::cli::LineIndex lines("a\xF0\x9F\x98\x80"
                                "b\r\nc");
    EXPECT_EQ(lines.placeOf(6), (velto::cli::SourcePlace{1, 3, 4, 6}));
    EXPECT_EQ(lines.placeOf(1), (velto::cli::SourcePlace{1, 1, 1, 1})) << "back on the same line";
    EXPECT_EQ(lines.placeOf(8), (velto::cli::SourcePlace{2, 0, 0, 0}));
}

TEST(PlainText, MalformedUtf8NeverSwallowsTheJoiningSpace)
{
    const auto paragraphs = splitParagraphs("ab\xC3\nc\n", FILE_NAME);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(paragraphs[0].text.view(), u"ab\uFFFD c");
    EXPECT_EQ(placeOfWord(paragraphs, "c"), (Place{2, 1, 0, 0}));
}
} // namespace
