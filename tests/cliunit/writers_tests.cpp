// The output writers: exact GitHub commands, checkstyle XML, SARIF results, rdjsonl diagnostics
// and the JSON document, each written as paragraphs arrive.
#include "core/messages.hpp"
#include "documents/plaintext.hpp"
#include "output/checkstyleoutput.hpp"
#include "output/githuboutput.hpp"
#include "output/jsonoutput.hpp"
#include "output/rdjsonoutput.hpp"
#include "output/sarifoutput.hpp"
#include "progressline.hpp"

#include <i18n/syslocaleoptions.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace velto::cli;

namespace
{
// The content must form exactly one paragraph, since front() needs an element. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value.
Paragraph paragraphOf(std::string_view content, const std::string& file)
{
    auto paragraphs = splitParagraphs(content, file);
    EXPECT_EQ(paragraphs.size(), 1u);
    return paragraphs.front();
}

// Derives the position from the paragraph and the start offset, so line and column cannot disagree
// with the span. The url stays unset; a test that needs one sets it afterwards.
Finding findingAt(const Paragraph& p, std::int32_t start, std::int32_t length, FindingType type,
                  std::u16string_view rule, std::u16string_view message,
                  std::vector<OUString> suggestions = {})
{
    Finding f;
    f.start = start;
    f.length = length;
    f.position = locate(p, start);
    f.type = type;
    f.rule = OUString(rule);
    f.shortComment = OUString(message);
    f.suggestions = std::move(suggestions);
    return f;
}

TEST(GithubCommand, EscapesWhatCouldEndOrStartACommand)
{
    // With true, colon and comma are escaped as well, because they separate the properties of a
    // command. The percent sign is escaped in both modes, otherwise a literal %0A in a text would
    // be read back as a line break.
    EXPECT_EQ(githubEscape("a%b\r\nc:d,e", true), "a%25b%0D%0Ac%3Ad%2Ce");
    EXPECT_EQ(githubEscape("a%b\r\nc:d,e", false), "a%25b%0D%0Ac:d,e");

    const Paragraph p = paragraphOf("Hello wrold, friend\n", "dir/a,b:c.txt");
    // Offset 6 gives column 7, and the exclusive end 6 + 5 = 11 gives endColumn 12. The line break
    // in the message comes out as two replacement characters, not as %0D%0A, while the percent
    // sign is escaped.
    const Finding f =
        findingAt(p, 6, 5, FindingType::Spelling, u"RULE:1", u"Bad\r\nnews 100%", {u"world"_ustr});
    EXPECT_EQ(githubCommand(p, f),
              "::warning file=dir/a%2Cb%3Ac.txt,line=1,col=7,endColumn=12,"
              "title=RULE%3A1::Bad\uFFFD\uFFFDnews 100%25 (suggestions: world)");

    // A span that ends on a later line names that line.
    const Paragraph two = paragraphOf("first line\nsecond\n", "b.txt");
    // The first line takes 11 characters with its line break. The span ends at 6 + 8 = 14, which
    // is offset 3 of the second line and so column 4. The endLine property appears here but not
    // for the one-line span above. Rule and message are empty, and "style" stands in for both.
    const Finding across = findingAt(two, 6, 8, FindingType::Style, u"", u"");
    EXPECT_EQ(githubCommand(two, across),
              "::warning file=b.txt,line=1,col=7,endLine=2,endColumn=4,title=style::style");
}

TEST(Checkstyle, GroupsFindingsByFileAndEscapesAttributes)
{
    // The length 13 counts UTF-16 units, with the emoji as two. The control character and the lone
    // surrogate each become U+FFFD, while the valid pair is kept. The line break is written as a
    // character reference because an XML parser turns a raw one inside an attribute into a space.
    EXPECT_EQ(xmlAttribute(std::u16string_view(u"a<b>&\"c\"\x01\xD800\U0001F600\n", 13)),
              "a&lt;b&gt;&amp;&quot;c&quot;\uFFFD\uFFFD\U0001F600&#10;");

    const Paragraph a1 = paragraphOf("one tow\n", "a.txt");
    const Paragraph a2 = paragraphOf("three\n", "a.txt");
    const Paragraph b = paragraphOf("x & y\n", "b.txt");
    std::ostringstream out;
    CheckstyleWriter writer(out);
    writer.paragraph(
        {&a1, "en-US", true, {findingAt(a1, 4, 3, FindingType::Spelling, u"S", u"m")}});
    // A second paragraph of a.txt without findings: it must add no error element and must not open
    // a second file element for the same name.
    writer.paragraph({&a2, "en-US", true, {}});
    writer.paragraph({&b, "en-US", true, {findingAt(b, 2, 1, FindingType::Grammar, u"G", u"<&>")}});
    writer.finish({});
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n"
              "<file name=\"a.txt\">\n"
              "<error line=\"1\" column=\"5\" severity=\"error\" message=\"m\" "
              "source=\"velto.S\"/>\n</file>\n<file name=\"b.txt\">\n"
              "<error line=\"1\" column=\"3\" severity=\"warning\" "
              "message=\"&lt;&amp;&gt;\" source=\"velto.G\"/>\n</file>\n"
              "</checkstyle>\n");

    // A run without paragraphs must still give a complete document with its root element.
    std::ostringstream empty;
    CheckstyleWriter none(empty);
    none.finish({});
    EXPECT_EQ(empty.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle "
                           "version=\"4.3\">\n</checkstyle>\n");
}

TEST(Sarif, ResultHasRuleLevelLocationAndAFixForTheFirstSuggestion)
{
    const Paragraph p = paragraphOf("Grüße wrold\n", "sub dir/a.txt");
    const Finding f = findingAt(p, 6, 5, FindingType::Spelling, u"SPELLING", u"Spelling error",
                                {u"world"_ustr, u"would"_ustr});
    // "Grüße " is 6 characters, so the word starts in column 7 and the exclusive end is 12. In
    // UTF-8 bytes it would start in column 9, as the rdjson test below expects. The same region
    // must appear in the location and in the fix.
    const std::string region = R"({"startLine":1,"startColumn":7,"endLine":1,"endColumn":12})";
    // Two suggestions go in, but the fix uses "world" alone. The space in the folder name is
    // percent-encoded in both uri fields, since these hold URIs and not paths.
    EXPECT_EQ(sarifResult(p, f),
              R"({"ruleId":"SPELLING","level":"error","message":{"text":"Spelling error"},)"
              R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"sub%20dir/a.txt"},)"
              R"("region":)" +
                  region +
                  R"(}}],"fixes":[{"description":{"text":"Replace with )"
                  "\u201Cworld\u201D"
                  R"("},"artifactChanges":[{"artifactLocation":{"uri":"sub%20dir/a.txt"},)"
                  R"("replacements":[{"deletedRegion":)" +
                  region + R"(,"insertedContent":{"text":"world"}}]}]}]})");
    EXPECT_EQ(sarifLevel(FindingType::Grammar), "warning");
    EXPECT_EQ(sarifLevel(FindingType::Style), "note");
}

TEST(Sarif, WritesResultsAsTheyArriveAndTheRulesSeenAtTheEnd)
{
    const Paragraph p = paragraphOf("a b\n", "a.txt");
    std::ostringstream out;
    SarifWriter writer(out, "1.2.3", "https://velto.example/");
    writer.paragraph({&p, "en-US", true, {findingAt(p, 0, 1, FindingType::Style, u"R1", u"one")}});
    // This copy is taken before the next paragraph and before finish(), so it shows that a result
    // is written on arrival and not held back.
    const std::string head = out.str();
    EXPECT_NE(head.find(R"("ruleId":"R1")"), std::string::npos) << "written before the end";
    // R1 comes a second time with another message, and R0 comes last. The expected rule list below
    // names each once, ordered by id, and R1 keeps its first message "one" rather than "again".
    writer.paragraph({&p,
                      "en-US",
                      true,
                      {findingAt(p, 2, 1, FindingType::Style, u"R1", u"again"),
                       findingAt(p, 2, 1, FindingType::Grammar, u"R0", u"zero")}});
    writer.finish({});
    const std::string text = out.str();
    EXPECT_TRUE(text.starts_with(R"({"$schema":"https://json.schemastore.org/sarif-2.1.0.json",)"
                                 R"("version":"2.1.0","runs":[{"columnKind":"unicodeCodePoints",)"
                                 R"("results":[{)"))
        << text;
    // The tool object follows the results because its rule list is complete only once the last
    // paragraph has been written.
    EXPECT_TRUE(text.ends_with(R"(],"tool":{"driver":{"name":"velto","version":"1.2.3",)"
                               R"("informationUri":"https://velto.example/","rules":[)"
                               R"({"id":"R0","shortDescription":{"text":"zero"}},)"
                               R"({"id":"R1","shortDescription":{"text":"one"}}]}}}]})"
                               "\n"))
        << text;
}

TEST(Rdjson, ColumnsAreUtf8BytesAndTheSuggestionReplacesTheSpan)
{
    const Paragraph p = paragraphOf("Grüße wrold\n", "a.txt");
    EXPECT_EQ(utf8Column(p, 0), 1u);
    // G, r, e and the space take one byte each, ü and ß two each: 8 bytes, so column 9. The whole
    // line has 13 bytes, so the clamped column is 14.
    EXPECT_EQ(utf8Column(p, 6), 9u);
    EXPECT_EQ(utf8Column(p, 99), 14u) << "clamped to the line's end";
    Finding f = findingAt(p, 6, 5, FindingType::Grammar, u"G", u"msg", {u"world"_ustr});
    f.url = u"https://rules.example/G"_ustr;
    EXPECT_EQ(rdjsonDiagnostic(p, f),
              R"({"message":"msg","location":{"path":"a.txt","range":{"start":{"line":1,)"
              R"("column":9},"end":{"line":1,"column":14}}},"severity":"WARNING",)"
              R"("source":{"name":"velto"},"code":{"value":"G","url":"https://rules.example/G"},)"
              R"("suggestions":[{"range":{"start":{"line":1,"column":9},"end":{"line":1,)"
              R"("column":14}},"text":"world"}]})");
}

TEST(JsonWriter, WritesEachParagraphWhenItArrives)
{
    const Paragraph p = paragraphOf("a\n", "a.txt");
    std::ostringstream out;
    JsonResultWriter writer(out);
    // The text field leaves out the line break that ended the paragraph in the source.
    const std::string one = R"({"file":"a.txt","line":1,"language":"de-DE","text":"a",)"
                            R"("checked":false,"findings":[]})";
    writer.paragraph({&p, "de-DE", false, {}});
    EXPECT_EQ(out.str(), "{\"paragraphs\":[" + one);
    writer.paragraph({&p, "de-DE", false, {}});
    writer.finish({});
    // The comma is written before the second paragraph, not after the first, so no trailing comma
    // can be left when finish() closes the array.
    EXPECT_EQ(out.str(), "{\"paragraphs\":[" + one + "," + one + "]}\n");

    std::ostringstream empty;
    JsonResultWriter none(empty);
    none.finish({});
    EXPECT_EQ(empty.str(), "{\"paragraphs\":[]}\n");
}

TEST(FileNames, RelativeToTheWorkingFolderAndPercentEncodedAsUris)
{
    // The expected names depend on the working folder, so the absolute path is built from it at
    // run time. A path outside that folder keeps its absolute form.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(relativeName(cwd + "/sub/f.txt"), "sub/f.txt");
    EXPECT_EQ(relativeName("./sub//f.txt"), "sub/f.txt");
    EXPECT_EQ(relativeName("/nowhere-velto/x"), "/nowhere-velto/x");
    // The colon is encoded so that a relative name cannot be read as starting with a scheme, and #
    // so that it does not begin a fragment. The ü becomes its two UTF-8 bytes. An absolute path
    // gets the file scheme as well.
    EXPECT_EQ(fileUri("a b/\u00FC:#.txt"), "a%20b/%C3%BC%3A%23.txt");
    EXPECT_EQ(fileUri("/nowhere-velto/x y"), "file:///nowhere-velto/x%20y");
}

TEST(Messages, FillInAndTranslationsFollowTheLanguage)
{
    // Two values are given, so %3 has none and stays as written, as does the percent sign behind
    // it.
    EXPECT_EQ(fillIn("%1 of %2, %3%", {"a", "b"}), "a of b, %3%");
    const TranslateId findings = NC_("STR_FINDINGS", "%1 findings");
    // German for Austria gets the German text, and Japanese, which has no translation here, falls
    // back to the source text.
    EXPECT_EQ(translate(findings, LanguageTag(u"de-AT"_ustr)), "%1 Funde");
    EXPECT_EQ(translate(findings, LanguageTag(u"fr-FR"_ustr)), "%1 remarques");
    EXPECT_EQ(translate(findings, LanguageTag(u"ja-JP"_ustr)), "%1 findings");

    ASSERT_TRUE(SvtSysLocaleOptions::setUILanguage(u"en-US"_ustr));
    // The false in third place says that the total may still grow, which is shown as a plus sign.
    // One finding takes the singular form.
    EXPECT_EQ(progressText({3, 10, false, 1}), "velto: 3/10+ paragraphs, 1 finding");
    EXPECT_EQ(progressText({10, 10, true, 2}), "velto: 10/10 paragraphs, 2 findings");
    ASSERT_TRUE(SvtSysLocaleOptions::setUILanguage(u"de-DE"_ustr));
    EXPECT_EQ(progressText({10, 10, true, 2}), "velto: 10/10 Absätze, 2 Funde");
    // The interface language outlives this test, so it is set back for the tests that run later in
    // the same process.
    SvtSysLocaleOptions::setUILanguage(u"en-US"_ustr);
}
} // namespace

namespace
{
TEST(ProgressLine, DrawsInPlaceOnlyWhenEnabledAndDueAndClearsWhatItDrew)
{
    ASSERT_TRUE(SvtSysLocaleOptions::setUILanguage(u"en-US"_ustr));
    const RunProgress progress{1, 2, true, 0};
    std::ostringstream shown;
    // A delay of zero makes the first update due at once. The expected output starts with a
    // carriage return and the terminal sequence that erases to the end of the line, so a shorter
    // text leaves no rest of a longer one.
    ProgressLine line(shown, true, std::chrono::milliseconds(0));
    line.update(progress);
    EXPECT_EQ(shown.str(), "\r\x1b[Kvelto: 1/2 paragraphs, 0 findings");
    line.clear();
    line.clear();
    EXPECT_EQ(shown.str(), "\r\x1b[Kvelto: 1/2 paragraphs, 0 findings\r\x1b[K")
        << "cleared once, nothing when nothing is shown";

    std::ostringstream off, early;
    ProgressLine disabled(off, false, std::chrono::milliseconds(0));
    // With a delay of one hour the update is not due, so nothing is drawn. The clear() that
    // follows must then write nothing either, not even the erase sequence.
    ProgressLine notYet(early, true, std::chrono::hours(1));
    disabled.update(progress);
    notYet.update(progress);
    notYet.clear();
    EXPECT_EQ(off.str(), "");
    EXPECT_EQ(early.str(), "") << "nothing within the first second of a run";
}
} // namespace
