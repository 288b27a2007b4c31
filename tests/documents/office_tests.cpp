// The OpenDocument and Word readers on documents made from their XML: which text is checked,
// the paragraph number and column of every word, and the errors of broken documents.
#include "officefixtures.hpp"
#include "readerhelpers.hpp"

#include <casename.hpp>
#include <documents/documentreader.hpp>
#include <documents/docxreader.hpp>
#include <documents/odtreader.hpp>
#include <documents/textparagraphs.hpp>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

using namespace readertest;
using velto::cli::DocumentError;

namespace
{
constexpr const char* ODT_NAME = "report.odt";
constexpr const char* DOCX_NAME = "letter.docx";

struct OfficeCase
{
    const char* label;
    std::string body;
    std::vector<std::string> paragraphs;
    const char* word; // and where it is
    Place place;      // paragraph number, column (1-based), UTF-16 and UTF-8 columns (0-based)
};

// ---- OpenDocument ---------------------------------------------------------------------------

const OfficeCase ODT_CASES[] = {
    {"heading and paragraph",
     "<text:h text:outline-level=\"1\">A headng</text:h><text:p>Body wrod</text:p>",
     {"A headng", "Body wrod"},
     "wrod",
     {2, 6, 5, 5}},
    {"spans and links",
     "<text:p>See <text:span>the</text:span> <text:a xlink:href=\"http://x.org/teh\" "
     "xmlns:xlink=\"http://www.w3.org/1999/xlink\">lnik</text:a> now</text:p>",
     {"See the lnik now"},
     "lnik",
     {1, 9, 8, 8}},
    {"spaces tabs and line breaks",
     "<text:p>a<text:s text:c=\"3\"/>b<text:s/>c<text:tab/>d<text:line-break/>wrod</text:p>",
     {"a   b c\td\nwrod"},
     "wrod",
     {1, 11, 10, 10}},
    {"white space collapses",
     "<text:p>  one \n\t two  <text:span> three</text:span></text:p>",
     {"one two three"},
     "three",
     {1, 9, 8, 8}},
    {"multi-byte and non-BMP",
     "<text:p>naïve 😀 wrod</text:p>",
     {"naïve 😀 wrod"},
     "wrod",
     {1, 9, 9, 12}},
    {"table cells",
     "<table:table><table:table-row><table:table-cell><text:p>cel one</text:p>"
     "</table:table-cell><table:table-cell><text:p>cel two</text:p></table:table-cell>"
     "</table:table-row></table:table>",
     {"cel one", "cel two"},
     "two",
     {2, 5, 4, 4}},
    {"footnote in a paragraph",
     "<text:p>Before<text:note text:note-class=\"footnote\"><text:note-citation>1"
     "</text:note-citation><text:note-body><text:p>note wrod</text:p></text:note-body>"
     "</text:note> after</text:p>",
     {"Before after", "note wrod"},
     "wrod",
     {2, 6, 5, 5}},
    {"text box in a paragraph",
     "<text:p>Outer <draw:frame><svg:title>teh title</svg:title><draw:text-box><text:p>boxed "
     "wrod</text:p></draw:text-box></draw:frame>text</text:p>",
     {"Outer text", "boxed wrod"},
     "wrod",
     {2, 7, 6, 6}},
    {"tracked deletion and annotation",
     "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion><text:p>gone teh"
     "</text:p></text:deletion></text:changed-region></text:tracked-changes>"
     "<text:p>kept<text:change text:change-id=\"c1\"/> <office:annotation><text:p>comment teh"
     "</text:p></office:annotation>wrod</text:p>",
     {"kept wrod"},
     "wrod",
     {1, 6, 5, 5}},
    {"indexes repeat nothing",
     "<text:table-of-content><text:index-body><text:p>A headng 1</text:p></text:index-body>"
     "</text:table-of-content><text:alphabetical-index><text:index-body><text:p>headng, 1"
     "</text:p></text:index-body></text:alphabetical-index><text:bibliography><text:index-body>"
     "<text:p>Teh book</text:p></text:index-body></text:bibliography><text:h>A headng</text:h>",
     {"A headng"},
     "headng",
     {1, 3, 2, 2}},
    {"lists and empty paragraphs count",
     "<text:p/><text:p><text:s/><text:tab/></text:p><text:list><text:list-item><text:p>item"
     "</text:p><text:list><text:list-item><text:p>nested itme</text:p></text:list-item>"
     "</text:list></text:list-item></text:list>",
     {"item", "nested itme"},
     "itme",
     {4, 8, 7, 7}},
};

class OdtReading : public testing::TestWithParam<OfficeCase>
{
};

TEST_P(OdtReading, ChecksTheProseAtItsParagraphAndColumn)
{
    const OfficeCase& c = GetParam();
    const auto paragraphs = velto::cli::readOdt(odtOf(c.body), ODT_NAME);
    EXPECT_EQ(texts(paragraphs), c.paragraphs);
    EXPECT_EQ(placeOfWord(paragraphs, c.word), c.place) << joined(paragraphs);
    for (const auto& p : paragraphs)
    {
        EXPECT_EQ(p.file, ODT_NAME);
        EXPECT_EQ(p.places, velto::cli::PlaceKind::Paragraph);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OdtReading, testing::ValuesIn(ODT_CASES), testsupport::LabelName());

TEST(OdtReader, ALineBreakStartsALineOfTheParagraph)
{
    const auto paragraphs =
        velto::cli::readOdt(odtOf("<text:p>one<text:line-break/>two</text:p>"), ODT_NAME);
    ASSERT_EQ(paragraphs.size(), 1u);
    ASSERT_EQ(paragraphs[0].lineCount(), 2u);
    EXPECT_EQ(paragraphs[0].line(0), u"one");
    EXPECT_EQ(paragraphs[0].line(1), u"two");
    const auto place = velto::cli::locate(paragraphs[0], 4);
    EXPECT_EQ(place.column, 5u);
    EXPECT_EQ(place.textColumn, 1u);
}

TEST(OdtReader, AHugeSpaceCountIsBounded)
{
    const auto paragraphs =
        velto::cli::readOdt(odtOf("<text:p>a<text:s text:c=\"4000000000\"/>b</text:p>"), ODT_NAME);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(paragraphs[0].text.getLength(), std::int32_t(velto::cli::MAX_SPACE_RUN + 2));
}

// ---- Word -----------------------------------------------------------------------------------

std::string run(const std::string& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

const OfficeCase DOCX_CASES[] = {
    {"runs make one paragraph",
     "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run("A ") + run("headng") + "</w:p>",
     {"A headng"},
     "headng",
     {1, 3, 2, 2}},
    {"tabs breaks and links",
     "<w:p>" + run("a") + "<w:r><w:tab/></w:r><w:hyperlink><w:r><w:t>lnik</w:t></w:r>" +
         "</w:hyperlink><w:r><w:br/><w:t>wrod</w:t><w:noBreakHyphen/><w:t>x</w:t><w:cr/>" +
         "<w:t>y</w:t></w:r></w:p>",
     {"a\tlnik\nwrod\u2011x\ny"},
     "wrod",
     {1, 8, 7, 7}},
    {"tracked changes",
     "<w:p>" + run("kept ") + "<w:del><w:r><w:delText>gone teh </w:delText></w:r></w:del>" +
         "<w:ins>" + run("inserted") + "</w:ins><w:moveFrom>" + run(" moved teh") +
         "</w:moveFrom></w:p>",
     {"kept inserted"},
     "inserted",
     {1, 6, 5, 5}},
    {"field codes are not text",
     "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK "
     "\"http://teh.org\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
     "</w:r>" +
         run("shown") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
     {"shown"},
     "shown",
     {1, 1, 0, 0}},
    {"table cells",
     "<w:tbl><w:tblPr/><w:tr><w:tc><w:tcPr/><w:p>" + run("cel one") + "</w:p></w:tc><w:tc><w:p>" +
         run("cel two") + "</w:p></w:tc></w:tr></w:tbl>",
     {"cel one", "cel two"},
     "two",
     {2, 5, 4, 4}},
    {"text box once, not its fallback",
     "<w:p>" + run("Outer ") +
         "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><wps:txbx><w:txbxContent><w:p>" +
         run("boxed wrod") + "</w:p></w:txbxContent></wps:txbx></mc:Choice><mc:Fallback>" +
         "<w:txbxContent><w:p>" + run("boxed wrod") +
         "</w:p></w:txbxContent></mc:Fallback></mc:AlternateContent></w:r>" + run("text") +
         "</w:p>",
     {"Outer text", "boxed wrod"},
     "wrod",
     {2, 7, 6, 6}},
    {"multi-byte and non-BMP",
     "<w:p>" + run("naïve 😀 wrod") + "</w:p>",
     {"naïve 😀 wrod"},
     "wrod",
     {1, 9, 9, 12}},
    {"spaces as written, indentation no text",
     "<w:p><w:r><w:t/></w:r>\n  " + run(" a  wrod") +
         "\n  <w:r>\n    <w:t>s</w:t>\n  </w:r>\n</w:p>",
     {" a  wrods"},
     "wrod",
     {1, 5, 4, 4}},
    {"empty paragraphs count",
     "<w:p/><w:p><w:pPr/></w:p><w:p>" + run("third") + "</w:p>",
     {"third"},
     "third",
     {3, 1, 0, 0}},
};

class DocxReading : public testing::TestWithParam<OfficeCase>
{
};

TEST_P(DocxReading, ChecksTheProseAtItsParagraphAndColumn)
{
    const OfficeCase& c = GetParam();
    const auto paragraphs = velto::cli::readDocx(docxOf(c.body), DOCX_NAME);
    EXPECT_EQ(texts(paragraphs), c.paragraphs);
    EXPECT_EQ(placeOfWord(paragraphs, c.word), c.place) << joined(paragraphs);
}

INSTANTIATE_TEST_SUITE_P(Table, DocxReading, testing::ValuesIn(DOCX_CASES),
                         testsupport::LabelName());

TEST(DocxReader, FootnotesAndEndnotesFollowTheBodyWithoutSeparators)
{
    const auto paragraphs = velto::cli::readDocx(
        docxOf("<w:p>" + run("body") + "</w:p>",
               "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p>" + run("sep teh") +
                   "</w:p></w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\">"
                   "<w:p>" +
                   run("sep teh") + "</w:p></w:footnote><w:footnote w:id=\"1\"><w:p>" +
                   run("note wrod") + "</w:p></w:footnote>",
               "<w:endnote w:id=\"1\"><w:p>" + run("end note") + "</w:p></w:endnote>"),
        DOCX_NAME);
    EXPECT_EQ(texts(paragraphs), (std::vector<std::string>{"body", "note wrod", "end note"}));
    EXPECT_EQ(placeOfWord(paragraphs, "end"), (Place{3, 1, 0, 0}));
    EXPECT_EQ(placeOfWord(paragraphs, "wrod"), (Place{2, 6, 5, 5}));
}

TEST(DocxReader, ReadsStrictWordprocessingML)
{
    constexpr const char* STRICT = "http://purl.oclc.org/ooxml/wordprocessingml/main";
    const auto paragraphs = velto::cli::readDocx(
        zipOf({{"word/document.xml", std::string("<w:document xmlns:w=\"") + STRICT +
                                         "\"><w:body><w:p><w:r><w:t>strict wrod</w:t></w:r>"
                                         "</w:p></w:body></w:document>"},
               {"word/footnotes.xml", std::string("<w:footnotes xmlns:w=\"") + STRICT +
                                          "\"><w:footnote w:type=\"separator\"><w:p><w:r><w:t>"
                                          "sep</w:t></w:r></w:p></w:footnote></w:footnotes>"}}),
        DOCX_NAME);
    EXPECT_EQ(texts(paragraphs), std::vector<std::string>{"strict wrod"});
}

// ---- Broken documents -----------------------------------------------------------------------

std::string problemOf(const std::string& bytes, velto::cli::InputFormat format)
{
    try
    {
        velto::cli::readDocument(bytes, "broken", format);
    }
    catch (const DocumentError& e)
    {
        return e.what();
    }
    return "no error";
}

using velto::cli::InputFormat;

TEST(BrokenDocuments, AreInputErrorsNamingTheFile)
{
    EXPECT_EQ(problemOf("plain words", InputFormat::Odt),
              "broken: not a zip archive (Not a zip archive)");
    EXPECT_EQ(problemOf(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
                        InputFormat::Docx),
              "broken: not a zip archive (an encrypted document or one of an older format)");
    EXPECT_EQ(problemOf(zipOf({{"other.xml", "<a/>"}}), InputFormat::Odt),
              "broken: not an OpenDocument text (it has no content.xml)");
    EXPECT_EQ(problemOf(zipOf({{"other.xml", "<a/>"}}), InputFormat::Docx),
              "broken: not a Word document (it has no word/document.xml)");
    EXPECT_EQ(
        problemOf(zipOf({{"content.xml", odtContent("<text:p>x</text:p>")},
                         {"META-INF/manifest.xml",
                          "<manifest:manifest><manifest:file-entry><manifest:encryption-data/>"
                          "</manifest:file-entry></manifest:manifest>"}}),
                  InputFormat::Odt),
        "broken: the document is encrypted");
    EXPECT_EQ(
        problemOf(zipOf({{"word/document.xml", docxDocument("<w:p/>"), true}}), InputFormat::Docx),
        "broken: word/document.xml is encrypted");
}

TEST(BrokenDocuments, MalformedXmlNamesThePartAndLine)
{
    const std::string odt = problemOf(
        zipOf({{"content.xml", "<?xml version=\"1.0\"?>\n<document>\n<a></b>"}}), InputFormat::Odt);
    EXPECT_TRUE(odt.starts_with("broken: malformed content.xml (")) << odt;
    EXPECT_NE(odt.find(" at line 3)"), std::string::npos) << odt;
    const std::string docx = problemOf(
        zipOf({{"word/document.xml", docxDocument("<w:p>&undefined;</w:p>")}}), InputFormat::Docx);
    EXPECT_TRUE(docx.starts_with("broken: malformed word/document.xml (")) << docx;
    // The first error counts, namespace errors included.
    const std::string undeclared = problemOf(
        zipOf({{"content.xml", "<?xml version=\"1.0\"?>\n<x:a>\n<y:b/></x:a>"}}), InputFormat::Odt);
    EXPECT_TRUE(undeclared.starts_with("broken: malformed content.xml (")) << undeclared;
    EXPECT_TRUE(undeclared.ends_with(" at line 2)")) << undeclared;
    const std::string truncated =
        problemOf(zipOf({{"content.xml", odtContent("<text:p>x</text:p>").substr(0, 200)}}),
                  InputFormat::Odt);
    EXPECT_TRUE(truncated.starts_with("broken: malformed content.xml (")) << truncated;
}

// Small limits stand for the real ones (64 MiB or 64 times the document's size of paragraphs;
// 64 MiB or 100 times its packed size unpacked per entry, at most 1 GiB), which would take long
// to reach in a test.
constexpr std::uint64_t SMALL_MEMORY = 256 * 1024;
constexpr std::uint64_t SMALL_UNPACKED = 4096;
constexpr std::size_t BOMB_PARAGRAPHS = 200;
constexpr std::size_t SMALL_PARAGRAPH = 64; // bytes of memory a paragraph takes at the least

std::string bombBody(std::size_t paragraphs, std::size_t length)
{
    const std::string paragraph = "<text:p>" + std::string(length, 'a') + "</text:p>";
    std::string body;
    for (std::size_t i = 0; i < paragraphs; ++i)
        body += paragraph;
    return body;
}

template <class Read> std::string problemReading(Read read)
{
    try
    {
        read();
    }
    catch (const DocumentError& e)
    {
        return e.what();
    }
    return "no error";
}

TEST(ZipBombs, TheParagraphsMemoryIsBounded)
{
    const velto::cli::OfficeLimits limits{.memoryFloor = SMALL_MEMORY, .memoryRatio = 1};
    // Text and many small paragraphs (whose text alone stays under the bound): both count.
    for (const std::size_t length : {std::size_t(1000), std::size_t(1)})
    {
        const std::string odt =
            odtOf(bombBody(SMALL_MEMORY / std::max(length, SMALL_PARAGRAPH), length));
        EXPECT_EQ(problemReading([&] { velto::cli::readOdt(odt, ODT_NAME, limits); }),
                  "report.odt: its text would take more than 262144 bytes of memory (refused)")
            << length;
    }
    const std::string docx = docxOf("<w:p>" + run(std::string(SMALL_MEMORY, 'a')) + "</w:p>");
    EXPECT_EQ(problemReading([&] { velto::cli::readDocx(docx, DOCX_NAME, limits); }),
              "letter.docx: its text would take more than 262144 bytes of memory (refused)");
    // Under the bound it reads.
    EXPECT_EQ(velto::cli::readOdt(odtOf(bombBody(BOMB_PARAGRAPHS, 10)), ODT_NAME, limits).size(),
              BOMB_PARAGRAPHS);
    // Above the floor the bound grows with the document.
    const velto::cli::OfficeLimits ratio{.memoryFloor = SMALL_UNPACKED, .memoryRatio = 1000};
    EXPECT_EQ(velto::cli::readOdt(odtOf(bombBody(BOMB_PARAGRAPHS, 10)), ODT_NAME, ratio).size(),
              BOMB_PARAGRAPHS);
}

TEST(ZipBombs, AnEntryUnpacksToItsBoundAtMost)
{
    // Packed far beyond the ratio, above the floor.
    const velto::cli::OfficeLimits ratio{.unpackedFloor = SMALL_UNPACKED, .unpackedRatio = 10};
    const std::string odt = odtOf(bombBody(10, 1000));
    EXPECT_EQ(problemReading([&] { velto::cli::readOdt(odt, ODT_NAME, ratio); }),
              "report.odt: content.xml unpacks to more than 4096 bytes (refused)");
    const std::string docx = docxOf("<w:p>" + run(std::string(10000, 'a')) + "</w:p>");
    EXPECT_EQ(problemReading([&] { velto::cli::readDocx(docx, DOCX_NAME, ratio); }),
              "letter.docx: word/document.xml unpacks to more than 4096 bytes (refused)");
    // An entry of just the bound reads.
    const velto::cli::OfficeLimits exact{.unpackedCap = odtContent(bombBody(10, 1000)).size()};
    EXPECT_EQ(velto::cli::readOdt(odt, ODT_NAME, exact).size(), 10u);
    // The cap holds whatever the ratio allows.
    const velto::cli::OfficeLimits cap{.unpackedCap = SMALL_UNPACKED};
    EXPECT_EQ(problemReading([&] { velto::cli::readOdt(odt, ODT_NAME, cap); }),
              "report.odt: content.xml unpacks to more than 4096 bytes (refused)");
    // Within the ratio it reads: ten to one here.
    const velto::cli::OfficeLimits generous{.unpackedFloor = SMALL_UNPACKED, .unpackedRatio = 1000};
    EXPECT_EQ(velto::cli::readOdt(odt, ODT_NAME, generous).size(), 10u);
}

TEST(OfficeReaders, TextOfAParagraphKeepsOneSpan)
{
    // Text nodes that continue each other map through one span; a line break adds one.
    const auto paragraphs = velto::cli::readOdt(
        odtOf("<text:p>a<text:span>b</text:span><text:s/>c<text:line-break/>d</text:p>"), ODT_NAME);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(paragraphs[0].spans.size(), 3u);
    EXPECT_EQ(velto::cli::locate(paragraphs[0], 5).column, 6u);
}

TEST(OfficeReaders, DefinedEntitiesAreNotExpanded)
{
    const auto paragraphs = velto::cli::readOdt(
        zipOf(
            {{"content.xml", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"teh\">]><d><text:p "
                             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">a &e; "
                             "b</text:p></d>"}}),
        ODT_NAME);
    EXPECT_EQ(texts(paragraphs), std::vector<std::string>{"a b"});
}

TEST(BrokenDocuments, ADamagedArchiveIsAnError)
{
    std::string bytes = odtOf("<text:p>" + std::string(100000, 'x') + "</text:p>");
    // Flip bytes in the middle of the packed content.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    const std::string problem = problemOf(bytes, InputFormat::Odt);
    EXPECT_TRUE(problem.starts_with("broken: ")) << problem;
    EXPECT_NE(problem, "no error");
}

TEST(ReaderRegistry, ChoosesByExtensionOrName)
{
    using velto::cli::inputFormatNamed;
    using velto::cli::inputFormatOfPath;
    EXPECT_EQ(inputFormatOfPath("a/README.md"), InputFormat::Markdown);
    EXPECT_EQ(inputFormatOfPath("x.MARKDOWN"), InputFormat::Markdown);
    EXPECT_EQ(inputFormatOfPath("report.odt"), InputFormat::Odt);
    EXPECT_EQ(inputFormatOfPath("Letter.DOCX"), InputFormat::Docx);
    EXPECT_EQ(inputFormatOfPath("notes.txt"), InputFormat::Text);
    EXPECT_EQ(inputFormatOfPath("notes.text"), InputFormat::Text);
    EXPECT_EQ(inputFormatOfPath("program.c"), std::nullopt);
    EXPECT_EQ(inputFormatOfPath("dir.md/file"), std::nullopt);
    EXPECT_EQ(inputFormatOfPath(".md"), std::nullopt);
    EXPECT_EQ(inputFormatNamed("markdown"), InputFormat::Markdown);
    EXPECT_EQ(inputFormatNamed("md"), std::nullopt);
}

TEST(ReaderRegistry, AnUnknownExtensionIsTextUnlessAFormatIsForced)
{
    const std::string file = testing::TempDir() + "velto-notes.rst";
    std::ofstream(file) << "a\n\nb `x`\n\nc\n";
    const auto read = [&](std::optional<InputFormat> forced)
    {
        const auto source = velto::cli::openDocument({file}, forced);
        std::vector<std::string> texts;
        std::vector<std::size_t> numbers;
        while (const auto p = source->next())
        {
            texts.push_back(p->text.toStdString());
            numbers.push_back(p->number);
        }
        return std::pair{texts, numbers};
    };
    const std::vector<std::size_t> numbers{1, 2, 3};
    EXPECT_EQ(read(std::nullopt),
              (std::pair{std::vector<std::string>{"a", "b `x`", "c"}, numbers}));
    EXPECT_EQ(read(InputFormat::Markdown),
              (std::pair{std::vector<std::string>{"a", "b \uFFFC", "c"}, numbers}));
    std::remove(file.c_str());
}
} // namespace
