// Paragraph splitting (also as a stream), position mapping and character counting.
#include "documents/paragraphs.hpp"
#include "documents/plaintext.hpp"
#include "documents/textparagraphs.hpp"

#include <casename.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace velto::cli;

namespace
{
// Checks how text is cut into paragraphs and how positions in them lead back to the file. Each row
// of the split table goes through splitParagraphs in memory and through TextParagraphs from a
// temporary file, and both must give the same result. The later tests cover offsets, which count
// UTF-16 units while columns count characters, and the sniffer that tells text from binary data
// line by line.
struct SplitCase
{
    const char* label;
    std::string_view content;
    std::vector<std::string> texts; // UTF-8
    // Runs parallel to texts, with lines counted from 1.
    std::vector<std::size_t> firstLines;
};

const SplitCase SPLIT_CASES[] = {
    {"empty", "", {}, {}},
    {"blank lines only", "\n \t\n\n", {}, {}},
    {"lines joined by one space", "one\ntwo\n", {"one two"}, {1}},
    {"CRLF and a blank line of tabs", "a\r\nb\r\n\t \r\nc", {"a b", "c"}, {1, 4}},
    {"byte order mark dropped", "\xEF\xBB\xBFstart\n", {"start"}, {1}},
    {"byte order mark only at the start", "x\n\n\xEF\xBB\xBFy\n", {"x", "\xEF\xBB\xBFy"}, {1, 3}},
    {"malformed byte keeps the joining space", "a\xFF\nb", {"a\xEF\xBF\xBD b"}, {1}},
};

class SplitParagraphs : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitParagraphs, GivesTheTextsAndTheirFirstLines)
{
    const auto& c = GetParam();
    const auto paragraphs = splitParagraphs(c.content, "f.txt");
    std::vector<std::string> texts;
    std::vector<std::size_t> lines;
    for (const auto& p : paragraphs)
    {
        texts.push_back(p.text.toStdString());
        lines.push_back(p.firstLine);
        EXPECT_EQ(p.file, "f.txt");
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(lines, c.firstLines);

    // Read as a stream, paragraph by paragraph, the same paragraphs on the same lines.
    char name[] = "/tmp/velto-paragraphs-XXXXXX";
    // mkstemp fills in the X's, so name holds the real path from here on.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, c.content.data(), c.content.size()),
              static_cast<ssize_t>(c.content.size()));
    ::close(fd);
    // The input has to be opened here, before the unlink: on POSIX an open file stays readable
    // after its name is gone, and nothing is left behind if an expectation fails.
    TextParagraphs reader(std::make_unique<InputStream>(name));
    ::unlink(name);
    std::vector<std::string> streamed;
    std::vector<std::size_t> streamedLines;
    while (auto p = reader.next())
    {
        streamed.push_back(p->text.toStdString());
        streamedLines.push_back(p->firstLine);
        EXPECT_EQ(locate(*p, 0).line, p->firstLine);
        EXPECT_EQ(p->file, name) << "named as the input";
    }
    EXPECT_EQ(streamed, c.texts);
    EXPECT_EQ(streamedLines, c.firstLines);
    EXPECT_FALSE(reader.next()) << "an ended reader has nothing left";
}

INSTANTIATE_TEST_SUITE_P(Table, SplitParagraphs, testing::ValuesIn(SPLIT_CASES),
                         testsupport::LabelName());

TEST(Locate, MapsOffsetsToLinesAndCharacterColumns)
{
    // "Grüße 😀 aus" is 12 UTF-16 units (the emoji two), the joining space is unit 12, line 2
    // starts at 13; the paragraph starts on line 3 of its file.
    const auto paragraphs = splitParagraphs("\n\nGrüße 😀 aus\nder 😀😀 Welt\n", "f");
    ASSERT_EQ(paragraphs.size(), 1u);
    const Paragraph& p = paragraphs.front();
    struct Case
    {
        std::int64_t offset;
        std::size_t line, column;
    };
    const Case cases[] = {
        {-5, 3, 1} /* clamped */,
        {0, 3, 1},
        {6, 3, 7},
        {7, 3, 7} /* inside the pair */,
        {12, 3, 12} /* the joining space */,
        {13, 4, 1},
        {19, 4, 6},
        {24, 4, 10},
        {1000, 4, 12} /* clamped */,
    };
    for (const auto& c : cases)
    {
        const auto position = locate(p, c.offset);
        EXPECT_EQ(position.line, c.line) << c.offset;
        EXPECT_EQ(position.column, c.column) << c.offset;
        EXPECT_EQ(position.lineIndex, c.line - 3) << c.offset;
    }
}

TEST(CountCharacters, CountsPairsOnceAndLoneSurrogatesAsOne)
{
    EXPECT_EQ(countCharacters(u""), 0u);
    EXPECT_EQ(countCharacters(u"abc"), 3u);
    EXPECT_EQ(countCharacters(u"a\U0001F600b"), 3u);
    // The literal is split because "a" is a hex digit and would be read as part of the escape. The
    // high surrogate has no low one after it, so both units count.
    EXPECT_EQ(countCharacters(std::u16string_view(u"\xD83D"
                                                  u"a",
                                                  2)),
              2u);
    // Low before high is no pair, so the two count separately.
    EXPECT_EQ(countCharacters(std::u16string_view(u"\xDE00\xD83D", 2)), 2u);
}
} // namespace

namespace
{
TEST(TextSniffer, NulOrMostlyInvalidUtf8IsNotTextAndTheFirstBadLineIsKnown)
{
    struct Case
    {
        std::vector<std::string> lines;
        bool text;
        std::size_t firstBadLine;
    };
    // Four of the 27 bytes are invalid UTF-8, too few to call it binary. The literal is split so
    // that the last "e" does not join the escape.
    const std::string latin1 = "Caf\xE9 au lait, cr\xE8me br\xFBl\xE9"
                               "e.";
    // Line numbers count from 1, and 0 means no bad line. A NUL is valid UTF-8, so the second row
    // is not text and still has no bad line. In the fourth row 8 of 15 bytes are invalid, more
    // than half.
    const Case cases[] = {
        {{"plain", "text \xC3\xA9"}, true, 0},
        {{"a", std::string("b\0c", 3)}, false, 0},
        {{"fine", latin1}, true, 2},
        {{"\x7F"
          "ELF\x02\x01\x01\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8"},
         false,
         1},
        {{}, true, 0},
    };
    for (const auto& c : cases)
    {
        // A sniffer gathers its verdict over all added lines, so each case needs a new one.
        TextSniffer sniffer;
        for (const auto& line : c.lines)
            sniffer.addLine(line);
        EXPECT_EQ(sniffer.verdict().text, c.text) << testing::PrintToString(c.lines);
        EXPECT_EQ(sniffer.verdict().firstBadLine, c.firstBadLine)
            << testing::PrintToString(c.lines);
    }
}
} // namespace
