// reviewdog diagnostics, one per line; the first suggestion replaces the span.
#include "output/rdjsonoutput.hpp"

#include <tools/jsonwriter.hpp>

#include <algorithm>

namespace velto::cli
{
namespace
{
// Writes each finding as a JSON object on a line of its own. RdjsonWriter::paragraph calls
// rdjsonDiagnostic, which uses putRange for the location and again for the suggestion, so both
// name the same span. putRange takes line numbers from the finding and endOf, but has utf8Column
// count the columns anew, because they are bytes here. In severityOf a grammar finding leaves the
// switch and gets the final "WARNING".
std::string_view severityOf(FindingType type)
{
    switch (type)
    {
    case FindingType::Spelling:
        return "ERROR";
    case FindingType::Style:
        return "INFO";
    case FindingType::Grammar:
        break;
    }
    return "WARNING";
}

void putRange(tools::JsonWriter& writer, const Paragraph& paragraph, const Finding& finding)
{
    // The start is brought into the text and a negative length counts as zero, so the end never
    // lies before the start; an end behind the text is left to utf8Column to clamp.
    const std::int64_t start =
        std::clamp<std::int64_t>(finding.start, 0, paragraph.text.getLength());
    const std::int64_t end = start + std::max<std::int64_t>(0, finding.length);
    const LinePosition endPosition = endOf(paragraph, finding);
    auto range = writer.startObject("range");
    {
        // The block closes "start" before "end" is opened beside it.
        auto from = writer.startObject("start");
        writer.put("line", static_cast<std::int64_t>(finding.position.line));
        writer.put("column", static_cast<std::int64_t>(utf8Column(paragraph, start)));
    }
    auto to = writer.startObject("end");
    writer.put("line", static_cast<std::int64_t>(endPosition.line));
    writer.put("column", static_cast<std::int64_t>(utf8Column(paragraph, end)));
}
} // namespace

std::size_t utf8Column(const Paragraph& paragraph, std::int64_t offset)
{
    const LinePosition position = locate(paragraph, offset);
    const auto lineStart = paragraph.lineStarts[position.lineIndex];
    // Clamping to the line's own bounds keeps an offset in the line break from counting past the
    // line's last character.
    const auto at = static_cast<std::size_t>(
        std::clamp<std::int64_t>(offset, lineStart, paragraph.lineEnds[position.lineIndex]) -
        lineStart);
    // A position inside a surrogate pair is that character's column.
    std::u16string_view before = paragraph.line(position.lineIndex).substr(0, at);
    // Cutting between the two halves would leave a lone lead surrogate to convert. In "aé😀b",
    // offset 3 lies inside the emoji: the lead is dropped, three bytes remain and the column is 4.
    // Offset 4 has seven bytes before it and gives column 8.
    if (!before.empty() && before.back() >= 0xD800 && before.back() <= 0xDBFF)
        before.remove_suffix(1);
    return strings::utf16ToUtf8(before).size() + 1;
}

std::string rdjsonDiagnostic(const Paragraph& paragraph, const Finding& finding)
{
    tools::JsonWriter writer;
    writer.put("message", messageOf(finding));
    {
        auto location = writer.startObject("location");
        writer.put("path", std::string_view(relativeName(paragraph.file)));
        putRange(writer, paragraph, finding);
    }
    writer.put("severity", severityOf(finding.type));
    {
        auto source = writer.startObject("source");
        writer.put("name", "velto");
    }
    {
        auto code = writer.startObject("code");
        writer.put("value", std::string_view(ruleOf(finding)));
        if (finding.url)
            writer.put("url", finding.url->view());
    }
    if (!finding.suggestions.empty())
    {
        // The array handle is declared before the object handle, so the object is closed first
        // when the block ends.
        auto suggestions = writer.startArray("suggestions");
        auto suggestion = writer.startAnonymousObject();
        putRange(writer, paragraph, finding);
        writer.put("text", finding.suggestions.front().view());
    }
    return writer.finish();
}

void RdjsonWriter::paragraph(const CheckedParagraph& p)
{
    for (const auto& f : p.findings)
        m_out << rdjsonDiagnostic(*p.paragraph, f) << '\n';
    if (!p.findings.empty())
        m_out.flush();
}
} // namespace velto::cli
