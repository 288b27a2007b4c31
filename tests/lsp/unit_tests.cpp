// The language server's pure pieces: message framing, positions in an open document, and the
// byte offsets of the prose the checker sees.
#include "lsp/messageframing.hpp"
#include "lsp/prosereader.hpp"
#include "lsp/textdocument.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace velto::lsp
{
namespace
{
using Kind = FramedMessage::Kind;

// What a reader makes of the bytes: "M:body" for a message, "X" for a malformed one.
std::vector<std::string> readAll(const std::string& bytes, std::size_t maxBody = MAX_MESSAGE_BYTES)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Written in small pieces from another thread, so headers and bodies are split across reads.
    std::thread writer(
        [&]
        {
            // A pipe holds only a limited amount, so writing everything before the first read
            // could block for good on a long input.
            for (std::size_t i = 0; i < bytes.size(); i += 7)
                EXPECT_GT(
                    write(fds[1], bytes.data() + i, std::min<std::size_t>(7, bytes.size() - i)), 0);
            // Closing the write end gives the reader its end of input. Without it the last next()
            // would wait for more bytes and the loop below would never see End.
            close(fds[1]);
        });
    MessageReader reader(fds[0], -1, maxBody);
    std::vector<std::string> seen;
    // End is not recorded, so a message cut short by the end of the input leaves no trace in the
    // list.
    for (FramedMessage m = reader.next(); m.kind != Kind::End; m = reader.next())
        seen.push_back(m.kind == Kind::Message ? "M:" + m.body : "X");
    // Join before closing the read end: a write to a pipe without a reader fails, and the thread
    // still uses bytes and fds by reference.
    writer.join();
    close(fds[0]);
    return seen;
}

// Each case checks two things: what a bad header block is reported as, and that the next good
// message is still found where it starts.
TEST(MessageFraming, ReadsMessagesAndResynchronisesAfterBadHeaders)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> seen;
    };
    // With the limit of 16 used below, a length of 20 gives "X", yet its 20 digits are still
    // consumed, so the header after them is read from its first byte. In the "bogus" case the
    // whole block is refused, its length included, so the reader does not know that "{}" is a
    // body. It takes it for a header line without a colon, which gives the second "X".
    const Case cases[] = {
        {"two messages",
         "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]",
         {"M:{}", "M:[1]"}},
        {"other fields and any case",
         "content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH:  4 "
         "\r\n\r\nnull",
         {"M:null"}},
        {"bare line feeds", "Content-Length: 2\n\n{}", {"M:{}"}},
        {"no length, then a good one",
         "X-Other: 1\r\n\r\nContent-Length: 2\r\n\r\n{}",
         {"X", "M:{}"}},
        {"a length that is no number",
         "Content-Length: -2\r\n\r\nContent-Length: 1\r\n\r\n1",
         {"X", "M:1"}},
        {"a body over the limit is read past",
         "Content-Length: 20\r\n\r\n01234567890123456789Content-Length: 1\r\n\r\n7",
         {"X", "M:7"}},
        {"a header line without a colon, then its body as a header",
         "Content-Length: 2\r\nbogus\r\n\r\n{}\r\n\r\nContent-Length: 1\r\n\r\n7",
         {"X", "X", "M:7"}},
        {"blank lines before a header", "\r\n\r\n\n\nContent-Length: 2\r\n\r\n{}", {"M:{}"}},
        {"a header block that never ends", std::string(MAX_HEADER_BYTES + 10, 'h'), {"X"}},
        {"a header block too long, then a good one",
         std::string(MAX_HEADER_BYTES + 10, 'h') + "\r\n\r\nContent-Length: 1\r\n\r\n7",
         {"X", "M:7"}},
        {"the input ends inside a body", "Content-Length: 10\r\n\r\n{}", {}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The limit of 16 lies above the longest good body, "null" with 4 bytes, and below the
        // oversized one of 20.
        EXPECT_EQ(readAll(c.bytes, 16), c.seen);
    }
}

TEST(MessageFraming, WriterFramesTheBody)
{
    // The length counts bytes, not characters: the body has 9 characters, but the accented letter
    // takes two bytes, hence 10.
    EXPECT_EQ(frameMessage("{\"a\":\"\xC3\xA9\"}"),
              "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}");
}

// The literal is split before "b" because that is also a hex digit and would otherwise be read as
// part of the \x80 escape.
TEST(TextDocument, ConvertsPositionsInBothEncodings)
{
    // "a", "é" (2 bytes), "😀" (4 bytes, 2 UTF-16 units), "b"; CRLF; a CR alone also ends a line.
    const TextDocument doc("a\xC3\xA9\xF0\x9F\x98\x80"
                           "b\r\nx\ry");
    // The lines start at bytes 0, 10 and 12: the first has 8 bytes of text and a two-byte CRLF,
    // the second is "x" and its CR, and the text ends at byte 13.
    EXPECT_EQ(doc.lineCount(), 3u);
    struct Case
    {
        Position position;
        PositionEncoding encoding;
        std::size_t offset;
    };
    const Case cases[] = {
        {{0, 0}, PositionEncoding::Utf16, 0},  {{0, 2}, PositionEncoding::Utf16, 3},
        {{0, 4}, PositionEncoding::Utf16, 7},  {{0, 5}, PositionEncoding::Utf16, 8},
        {{0, 3}, PositionEncoding::Utf16, 3},  // inside the pair: the character's start
        {{0, 99}, PositionEncoding::Utf16, 8}, // past the line: its end, before CRLF
        {{1, 1}, PositionEncoding::Utf16, 11}, {{2, 1}, PositionEncoding::Utf16, 13},
        {{9, 0}, PositionEncoding::Utf16, 13}, // past the last line: the end
        {{0, 3}, PositionEncoding::Utf8, 3},   {{0, 7}, PositionEncoding::Utf8, 7},
        {{0, 5}, PositionEncoding::Utf8, 3}, // inside a sequence: its start
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.position.line) + ":" + std::to_string(c.position.character));
        EXPECT_EQ(doc.offsetOf(c.position, c.encoding), c.offset);
    }
    // The way back: byte 7 is "b", which has four UTF-16 units before it but seven bytes.
    EXPECT_EQ(doc.positionOf(7, PositionEncoding::Utf16), (Position{0, 4}));
    EXPECT_EQ(doc.positionOf(7, PositionEncoding::Utf8), (Position{0, 7}));
    EXPECT_EQ(doc.positionOf(12, PositionEncoding::Utf16), (Position{2, 0}));
    // An offset past the end counts as the end, byte 13, just after "y".
    EXPECT_EQ(doc.positionOf(999, PositionEncoding::Utf16), (Position{2, 1}));
}

TEST(TextDocument, ReplaceKeepsTheLineIndex)
{
    TextDocument doc("one\ntwo\n");
    // The offsets are bytes and the end is exclusive, so this replaces just the first line feed
    // and joins two lines. Two remain, because the last line feed is followed by an empty line.
    doc.replace(3, 4, " and ");
    EXPECT_EQ(doc.text(), "one and two\n");
    EXPECT_EQ(doc.lineCount(), 2u);
    // Equal start and end remove nothing: a pure insertion, here before "two".
    doc.replace(8, 8, "x");
    EXPECT_EQ(doc.text(), "one and xtwo\n");
    // Both offsets lie past the 13 bytes of text and are clamped to its end, so the call appends.
    doc.replace(100, 200, "\n3");
    EXPECT_EQ(doc.text(), "one and xtwo\n\n3");
    // The lines are now "one and xtwo", an empty one and "3". An index left over from before the
    // edits would give another line here.
    EXPECT_EQ(doc.positionOf(doc.text().size(), PositionEncoding::Utf8), (Position{2, 1}));
}

// "line:character-line:character" of a paragraph's UTF-16 range.
std::string rangeOf(const ProseDocument& prose, std::size_t paragraph, std::int64_t start,
                    std::int64_t length, PositionEncoding encoding)
{
    // Start and length count UTF-16 units of the paragraph's own text; the encoding affects only
    // the positions that come out.
    const auto [from, to] = prose.range(prose.paragraphs()[paragraph], start, length, encoding);
    return std::to_string(from.line) + ":" + std::to_string(from.character) + "-" +
           std::to_string(to.line) + ":" + std::to_string(to.character);
}

TEST(ProseReader, MapsRangesOfPlainTextBackToPositions)
{
    // A byte order mark, CRLF, a non-BMP character and a paragraph of two lines.
    const std::string text = "\xEF\xBB\xBF"
                             "ab\r\n\r\n\xF0\x9F\x98\x80z\nnext\n";
    const ProseDocument prose(text, DocumentFormat::PlainText);
    ASSERT_EQ(prose.paragraphs().size(), 2u);
    // The blank line separates the paragraphs, while the single line feed inside the second
    // becomes a space. In units the pair is 0 and 1, "z" 2, the space 3 and "next" 4 to 7.
    EXPECT_EQ(prose.paragraphs()[1].text, u"\U0001F600z next"_ustr);
    struct Case
    {
        std::size_t paragraph;
        std::int64_t start, length;
        const char* utf16;
        const char* utf8;
    };
    const Case cases[] = {
        {0, 0, 2, "0:1-0:3", "0:3-0:5"}, // the byte order mark is a character of the editor's
        {1, 0, 2, "2:0-2:2", "2:0-2:4"},
        {1, 2, 6, "2:2-3:4", "2:4-3:4"},  // across the joining space
        {1, 1, 1, "2:0-2:2", "2:0-2:4"},  // half a pair is the whole character
        {1, 7, 99, "3:3-3:4", "3:3-3:4"}, // clamped into the paragraph
        {1, -5, 0, "2:0-2:0", "2:0-2:0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.paragraph) + ":" + std::to_string(c.start));
        EXPECT_EQ(rangeOf(prose, c.paragraph, c.start, c.length, PositionEncoding::Utf16), c.utf16);
        EXPECT_EQ(rangeOf(prose, c.paragraph, c.start, c.length, PositionEncoding::Utf8), c.utf8);
    }
}

TEST(ProseReader, MarkdownSendsOnlyProseAndMapsItBack)
{
    const std::string text = "# A *teh* title\n\nSome `teh` and [teh link](http://x.org) here.\n\n"
                             "```\nteh in code\n```\n";
    const ProseDocument prose(text, DocumentFormat::Markdown);
    std::vector<std::u16string> texts;
    for (const auto& p : prose.paragraphs())
        texts.emplace_back(p.text.view());
    // The heading and the line of prose; the fenced block yields no paragraph at all.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], u"A teh title");
    EXPECT_EQ(texts[1].find(u"http"), std::u16string::npos);
    // "teh" starts at 2 in "A teh title" but at 5 in the source, after "# A *".
    EXPECT_EQ(rangeOf(prose, 0, 2, 3, PositionEncoding::Utf16), "0:5-0:8");
    // The offset is looked up rather than written down, so the test does not depend on what the
    // code span before it leaves in the text. In the source the link text starts at character 16,
    // just behind the bracket.
    const auto link = static_cast<std::int64_t>(texts[1].find(u"teh link"));
    EXPECT_EQ(rangeOf(prose, 1, link, 3, PositionEncoding::Utf16), "2:16-2:19");
}

TEST(ProseReader, ChoosesTheFormatByLanguageIdThenExtension)
{
    // A known language id wins even when the extension says otherwise. The extension decides when
    // the id is empty, and its case does not matter.
    EXPECT_EQ(formatOf("markdown", "file:///a.txt"), DocumentFormat::Markdown);
    EXPECT_EQ(formatOf("plaintext", "file:///a.md"), DocumentFormat::PlainText);
    EXPECT_EQ(formatOf("", "file:///a.MD"), DocumentFormat::Markdown);
    EXPECT_EQ(formatOf("", "file:///a.markdown"), DocumentFormat::Markdown);
    EXPECT_EQ(formatOf("", "file:///a.txt"), DocumentFormat::PlainText);
}
} // namespace
} // namespace velto::lsp
