// SARIF results with a physical location (columns in Unicode code points, the file relative to the
// working folder) and a fix for the first suggestion.
#include "output/sarifoutput.hpp"

#include <tools/jsonwriter.hpp>

namespace velto::cli
{
namespace
{
// Streams a SARIF document whose results go out as paragraphs arrive, while the rules are gathered
// for the end. SarifWriter::paragraph writes each result through sarifResult and notes its rule in
// m_rules; finish() then writes the tool object from that map. Both call start(), which writes the
// head once, guarded by m_first. finish() must come last and only once, since it closes every
// bracket that start() opened.
constexpr std::string_view SCHEMA = "https://json.schemastore.org/sarif-2.1.0.json";

void putRegion(tools::JsonWriter& writer, std::string_view name, const LinePosition& start,
               const LinePosition& end)
{
    auto region = writer.startObject(name);
    writer.put("startLine", static_cast<std::int64_t>(start.line));
    writer.put("startColumn", static_cast<std::int64_t>(start.column));
    writer.put("endLine", static_cast<std::int64_t>(end.line));
    writer.put("endColumn", static_cast<std::int64_t>(end.column));
}
} // namespace

// Grammar leaves the switch and shares the final "warning" with any value the cases do not name.
std::string_view sarifLevel(FindingType type)
{
    switch (type)
    {
    case FindingType::Spelling:
        return "error";
    case FindingType::Style:
        return "note";
    case FindingType::Grammar:
        break;
    }
    return "warning";
}

std::string sarifResult(const Paragraph& paragraph, const Finding& finding)
{
    const LinePosition start = finding.position;
    const LinePosition end = endOf(paragraph, finding);
    // Made once and used for both the location and the fix, so that the two name the same file.
    const std::string uri = fileUri(paragraph.file);
    tools::JsonWriter writer;
    writer.put("ruleId", std::string_view(ruleOf(finding)));
    writer.put("level", sarifLevel(finding.type));
    {
        auto message = writer.startObject("message");
        writer.put("text", messageOf(finding));
    }
    {
        auto locations = writer.startArray("locations");
        auto location = writer.startAnonymousObject();
        auto physical = writer.startObject("physicalLocation");
        {
            auto artifact = writer.startObject("artifactLocation");
            writer.put("uri", std::string_view(uri));
        }
        putRegion(writer, "region", start, end);
    }
    if (!finding.suggestions.empty())
    {
        const OUString& suggestion = finding.suggestions.front();
        // These handles nest by order of declaration and close in reverse at the end of the block,
        // so moving one changes the shape of the JSON.
        auto fixes = writer.startArray("fixes");
        auto fix = writer.startAnonymousObject();
        {
            auto description = writer.startObject("description");
            writer.put("text", OUString(u"Replace with \u201C" + std::u16string(suggestion.view()) +
                                        u"\u201D")
                                   .view());
        }
        auto changes = writer.startArray("artifactChanges");
        auto change = writer.startAnonymousObject();
        {
            auto artifact = writer.startObject("artifactLocation");
            writer.put("uri", std::string_view(uri));
        }
        auto replacements = writer.startArray("replacements");
        auto replacement = writer.startAnonymousObject();
        // The fix deletes exactly the region reported above and inserts the suggestion in its
        // place.
        putRegion(writer, "deletedRegion", start, end);
        auto inserted = writer.startObject("insertedContent");
        writer.put("text", suggestion.view());
    }
    return writer.finish();
}

// The stream is held by reference and must outlive the writer; the two strings are kept because
// they are needed only in finish().
SarifWriter::SarifWriter(std::ostream& out, std::string version, std::string informationUri)
    : m_out(out), m_version(std::move(version)), m_informationUri(std::move(informationUri))
{
}

void SarifWriter::start()
{
    if (!m_first)
        return;
    m_first = false;
    m_out << "{\"$schema\":\"" << SCHEMA
          << "\",\"version\":\"2.1.0\",\"runs\":[{\"columnKind\":\"unicodeCodePoints\","
             "\"results\":[";
}

void SarifWriter::paragraph(const CheckedParagraph& p)
{
    for (const auto& f : p.findings)
    {
        // The comma is decided before start(), which clears m_first. In the other order the first
        // result would follow a comma and the array would begin with "[,".
        if (!m_first)
            m_out << ',';
        start();
        m_out << sarifResult(*p.paragraph, f);
        const std::string rule = ruleOf(f);
        // The first message seen for a rule becomes its description, and later ones do not replace
        // it. Once the map is full, results with a new rule are still written, but the rule is not
        // listed.
        if (m_rules.size() < MAX_SARIF_RULES && !m_rules.contains(rule))
            m_rules.emplace(rule, OUString(messageOf(f)).toStdString());
    }
    if (!p.findings.empty())
        m_out.flush();
}

void SarifWriter::finish(const RunSummary&)
{
    // A run without findings has no head yet; it gets one here, with an empty results array.
    start();
    // A separate writer builds the tool object, which is then inserted as text into the document
    // written by hand.
    tools::JsonWriter tool;
    {
        auto driver = tool.startObject("driver");
        tool.put("name", "velto");
        tool.put("version", std::string_view(m_version));
        tool.put("informationUri", std::string_view(m_informationUri));
        auto rules = tool.startArray("rules");
        // The map is sorted, so rules come out by identifier and not in the order they were met.
        for (const auto& [id, description] : m_rules)
        {
            auto rule = tool.startAnonymousObject();
            tool.put("id", std::string_view(id));
            auto shortDescription = tool.startObject("shortDescription");
            tool.put("text", std::string_view(description));
        }
    }
    // The closing brackets end the results, then the run, the list of runs and the document.
    m_out << "],\"tool\":" << tool.finish() << "}]}\n";
    m_out.flush();
}
} // namespace velto::cli
