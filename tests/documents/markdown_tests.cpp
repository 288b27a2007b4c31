// The Markdown reader: which text is sent, and the exact source place of every character.
#include "readerhelpers.hpp"

#include <casename.hpp>
#include <documents/markdownreader.hpp>

#include <gtest/gtest.h>

using namespace readertest;
using velto::cli::readMarkdown;

namespace
{
constexpr const char* FILE_NAME = "notes.md";

// The four numbers are line, column, UTF-16 column and UTF-8 column. Line and column count from 1
// in whole characters, the other two from 0 in code units. In "😀 wrod" the word is at column 3,
// behind 2+1 = 3 UTF-16 units and 4+1 = 5 bytes. A byte order mark counts nowhere and a tab counts
// as one column. An entity is placed at its "&", but the placeholder for inline code or an
// autolink lies behind the opening mark.
const PlaceCase PLACE_CASES[] = {
    {"heading", "# A headng here\n", "headng", {1, 5, 4, 4}},
    {"emphasis", "Some *emphsized* text\n", "emphsized", {1, 7, 6, 6}},
    {"link text", "See [lnik text](http://x.org/wrod) now\n", "lnik", {1, 6, 5, 5}},
    {"after the link", "See [lnik text](http://x.org/wrod) nw\n", "nw", {1, 36, 35, 35}},
    {"multi-byte before", "naïve café wrod\n", "wrod", {1, 12, 11, 13}},
    {"non-BMP before", "😀 wrod\n", "wrod", {1, 3, 3, 5}},
    {"non-BMP itself", "a 😀b\n", "😀", {1, 3, 2, 2}},
    {"CRLF second line", "first line\r\nsecond wrod\r\n", "wrod", {2, 8, 7, 7}},
    {"nested list item", "- item\n  - nested itme\n", "itme", {2, 12, 11, 11}},
    {"table cell", "| a | b |\n|---|---|\n| tabel | cel |\n", "cel", {3, 11, 10, 10}},
    {"block quote", "> quoted\n> txet here\n", "txet", {2, 3, 2, 2}},
    {"after an entity", "A &amp; wrod\n", "wrod", {1, 9, 8, 8}},
    {"the entity itself", "A &amp; wrod\n", "&", {1, 3, 2, 2}},
    {"after inline code", "Use `code` then wrod\n", "wrod", {1, 17, 16, 16}},
    {"inline code's placeholder", "Use `code` then\n", "\uFFFC", {1, 6, 5, 5}},
    {"autolink's placeholder", "See <http://x.org> now\n", "\uFFFC", {1, 6, 5, 5}},
    {"after front matter", "---\ntitle: x\n---\nSome wrod\n", "wrod", {4, 6, 5, 5}},
    {"after a byte order mark", "\xEF\xBB\xBFSome wrod\n", "wrod", {1, 6, 5, 5}},
    {"after a hard break", "one  \ntwo wrod\n", "wrod", {2, 5, 4, 4}},
    {"after raw inline HTML", "a <b>bold</b> wrod\n", "wrod", {1, 15, 14, 14}},
    {"loose list paragraph", "- first\n\n  secnd para\n", "secnd", {3, 3, 2, 2}},
    {"tab before", "\tx\n\na\tb wrod\n", "wrod", {3, 5, 4, 4}},
    // A joining space lies behind its own line's text.
    {"soft break on a later line", "one\ntwo\nthree\n", " three", {2, 4, 3, 3}},
    {"soft break after an entity", "a\n&amp;\nb\n", " b", {2, 6, 5, 5}},
    {"soft break of a CRLF line", "one\r\ntwo\r\n", " ", {1, 4, 3, 3}},
};

class MarkdownPlaces : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(MarkdownPlaces, WordStartsAtItsSourcePlace)
{
    const PlaceCase& c = GetParam();
    const auto paragraphs = readMarkdown(c.document, FILE_NAME);
    const auto place = placeOfWord(paragraphs, c.word);
    // Must end the test on failure, since the place is dereferenced below; the message shows the
    // text that was read instead.
    ASSERT_TRUE(place) << c.word << " not in " << joined(paragraphs);
    EXPECT_EQ(*place, c.place);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkdownPlaces, testing::ValuesIn(PLACE_CASES),
                         testsupport::LabelName());

struct TextCase
{
    const char* label;
    const char* markdown;
    std::vector<std::string> paragraphs;
};

// Code blocks, HTML blocks, tags, link targets and titles vanish, while text between inline tags
// stays. Inline code and autolinks leave one U+FFFC each. NUL, a surrogate and an unknown entity
// each become U+FFFD. Front matter counts only from the first line on and only if closed by "---"
// or "..."; further down, "title: x" above "---" is a heading, so it is sent.
const TextCase TEXT_CASES[] = {
    {"blocks", "# Title\n\nPara *one*\ntwo.\n\n- a\n- b\n", {"Title", "Para one two.", "a", "b"}},
    {"nested lists", "- a\n  - b\n    - c\n- d\n", {"a", "b", "c", "d"}},
    {"loose list", "- a\n\n  more\n- b\n", {"a", "more", "b"}},
    {"block quote", "> q1\n> q2\n>\n> q3\n", {"q1 q2", "q3"}},
    {"table cells", "| h1 | h2 |\n|----|----|\n| c1 | c2 |\n", {"h1", "h2", "c1", "c2"}},
    {"task list", "- [ ] task one\n- [x] task two\n", {"task one", "task two"}},
    {"code blocks", "Text\n\n```\nteh code\n```\n\n    indented teh\n\n~~~\nteh\n~~~\n", {"Text"}},
    {"inline code", "Use `teh` now, `x`.", {"Use \uFFFC now, \uFFFC."}},
    {"code and breaks inside a link",
     "[see `teh`\nthere](http://x.org) end",
     {"see \uFFFC there end"}},
    {"raw HTML", "<div>\nteh\n</div>\n\nText <span>x</span> y\n", {"Text x y"}},
    {"link destination and title", "[label](http://teh.org \"teh\") end", {"label end"}},
    {"autolinks",
     "a <http://teh.org> b https://www.teh.org c mail@teh.org d www.teh.org e",
     {"a \uFFFC b \uFFFC c \uFFFC d \uFFFC e"}},
    {"image alt text", "![alt text](teh.png)", {"alt text"}},
    {"entities",
     "Fish &amp; chips &#233;t&#XE9; &copy; &#x1F600; &#0; &#xD800; &nosuch;",
     {"Fish & chips été © 😀 \uFFFD \uFFFD \uFFFD"}},
    {"front matter", "---\ntitle: teh\nlist: [teh]\n---\nBody\n", {"Body"}},
    {"front matter only at the start", "Body\n\n---\ntitle: x\n---\n", {"Body", "title: x"}},
    {"front matter with CRLF closed by dots", "---\r\ntitle: teh\r\n...\r\nBody\r\n", {"Body"}},
    {"unclosed front matter is a rule", "---\nBody\n", {"Body"}},
    {"strikethrough", "a ~~gone~~ b", {"a gone b"}},
    {"setext heading", "Title\n=====\n\nBody\n", {"Title", "Body"}},
};

class MarkdownTexts : public testing::TestWithParam<TextCase>
{
};

TEST_P(MarkdownTexts, OnlyProseIsSent)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(texts(readMarkdown(c.markdown, FILE_NAME)), c.paragraphs);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkdownTexts, testing::ValuesIn(TEXT_CASES),
                         testsupport::LabelName());

TEST(MarkdownReader, SoftBreakAndEmphasisEndsMapBehindTheText)
{
    const auto paragraphs = readMarkdown("one *two*\nthree\n", FILE_NAME);
    ASSERT_EQ(texts(paragraphs), std::vector<std::string>{"one two three"});
    // The joining space is one column behind the first line's text; the paragraph has a line
    // for each source line.
    const auto space = velto::cli::locate(paragraphs[0], 7);
    // Offset 7 in "one two three" is the second blank. The source line "one *two*" has nine
    // characters, so the blank lies at column 10, behind the closing mark.
    EXPECT_EQ((Place{space.line, space.column, space.utf16Column, space.utf8Column}),
              (Place{1, 10, 9, 9}));
    // lineIndex counts from 0 within the paragraph, unlike the source line. The joining blank
    // still belongs to the line it ends.
    EXPECT_EQ(space.lineIndex, 0u);
    EXPECT_EQ(paragraphs[0].lineCount(), 2u);
    // Offset 8 is the "t" of "three", the first character of the second source line.
    EXPECT_EQ(velto::cli::locate(paragraphs[0], 8).lineIndex, 1u);
    // "two" ends before the closing mark, not at the next text.
    EXPECT_EQ(endOfWord(paragraphs, "two"), (Place{1, 9, 8, 8}));
    EXPECT_EQ(endOfWord(paragraphs, "three"), (Place{2, 6, 5, 5}));
    // An entity ends behind its source, where the next text starts.
    EXPECT_EQ(endOfWord(readMarkdown("A &amp;b\n", FILE_NAME), "&"), (Place{1, 8, 7, 7}));
}

TEST(MarkdownReader, ParagraphsKnowTheirFileNumberAndFirstLine)
{
    const auto paragraphs = readMarkdown("# T\n\n```\nx\n```\n\nbody\n", FILE_NAME);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[1].file, FILE_NAME);
    EXPECT_EQ(paragraphs[1].number, 2u);
    EXPECT_EQ(paragraphs[1].firstLine, 7u);
    EXPECT_EQ(paragraphs[1].places, velto::cli::PlaceKind::Line);
}

TEST(MarkdownSwitches, DisableLineNamesItsLineAndRules)
{
    const auto paragraphs =
        readMarkdown("a\nb <!-- velto-disable-line SPELLING OTHER --> c\n", FILE_NAME);
    ASSERT_EQ(paragraphs.size(), 1u);
    ASSERT_EQ(paragraphs[0].suppressions.size(), 1u);
    const auto& s = paragraphs[0].suppressions[0];
    EXPECT_EQ(s.line, 2);
    EXPECT_EQ(s.rules, (std::vector<std::string>{"SPELLING", "OTHER"}));
}

TEST(MarkdownSwitches, DisabledRulesCoverThePassageUntilEnabled)
{
    const auto paragraphs = readMarkdown("<!-- velto-disable RULE_A -->\n\nfirst\n\n"
                                         "x <!-- velto-enable RULE_A --> y\n\nlast\n",
                                         FILE_NAME);
    // The paragraph made of the comment alone disappears. In "x  y" the comment is cut out and the
    // blanks on both sides stay. Naming a rule does not keep a paragraph from being sent.
    ASSERT_EQ(texts(paragraphs), (std::vector<std::string>{"first", "x  y", "last"}));
    ASSERT_EQ(paragraphs[0].suppressions.size(), 1u);
    EXPECT_EQ(paragraphs[0].suppressions[0].start, 0);
    // The end lies behind the last covered character: 0 to 5 is the whole of "first".
    EXPECT_EQ(paragraphs[0].suppressions[0].end, 5);
    EXPECT_EQ(paragraphs[0].suppressions[0].rules, std::vector<std::string>{"RULE_A"});
    ASSERT_EQ(paragraphs[1].suppressions.size(), 1u);
    EXPECT_EQ(paragraphs[1].suppressions[0].start, 0);
    // The passage runs on into this paragraph up to the place of the enabling comment, behind "x
    // ", which is 2 characters.
    EXPECT_EQ(paragraphs[1].suppressions[0].end, 2);
    EXPECT_TRUE(paragraphs[2].suppressions.empty());
}

TEST(MarkdownSwitches, AWhollyDisabledParagraphIsNotSent)
{
    // A switch may follow another comment; a passage may start inside a paragraph.
    const auto paragraphs = readMarkdown("<!-- a note --> <!-- velto-disable -->\n\nsilent teh\n\n"
                                         "half <!-- velto-enable --> loud\n\n"
                                         "loud <!-- velto-disable --> quiet\n\nshort\n",
                                         FILE_NAME);
    // "silent teh" lies wholly inside the first passage and "short" inside the second, which is
    // not closed before the document ends.
    ASSERT_EQ(texts(paragraphs), (std::vector<std::string>{"half  loud", "loud  quiet"}));
    ASSERT_EQ(paragraphs[0].suppressions.size(), 1u);
    EXPECT_EQ(paragraphs[0].suppressions[0].end, 5);
    // A switch without rule names leaves the list empty, which stands for all rules.
    EXPECT_TRUE(paragraphs[0].suppressions[0].rules.empty());
    // The silent paragraph keeps its number although it is not sent, so this one is the second; a
    // code block takes none.
    EXPECT_EQ(paragraphs[0].number, 2u);
    ASSERT_EQ(paragraphs[1].suppressions.size(), 1u);
    // "loud " has 5 characters, and "loud  quiet" ends at 4+2+5 = 11, so the passage reaches the
    // paragraph's end.
    EXPECT_EQ(paragraphs[1].suppressions[0].start, 5);
    EXPECT_EQ(paragraphs[1].suppressions[0].end, 11);
}

TEST(MarkdownSwitches, OtherCommentsAndCodeAreNoSwitches)
{
    // The same words switch nothing inside inline code, which becomes one U+FFFC, or behind four
    // blanks, which make an indented code block.
    const auto paragraphs = readMarkdown("<!-- a comment -->\n\n`<!-- velto-disable -->` text\n\n"
                                         "    <!-- velto-disable -->\n\nafter\n",
                                         FILE_NAME);
    ASSERT_EQ(texts(paragraphs), (std::vector<std::string>{"\uFFFC text", "after"}));
    EXPECT_TRUE(paragraphs[0].suppressions.empty());
    EXPECT_TRUE(paragraphs[1].suppressions.empty());
}

TEST(MarkdownReader, NoInputIsNoParagraph)
{
    EXPECT_TRUE(readMarkdown("", FILE_NAME).empty());
    // Blank lines and a code block alone give no paragraph, not an empty one.
    EXPECT_TRUE(readMarkdown("\n\n```\nonly code\n```\n", FILE_NAME).empty());
}
} // namespace
