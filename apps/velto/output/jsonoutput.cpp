// JSON documents of velto, written with the host's JSON writer (members in call order); a check
// run's document is written one paragraph at a time.
#include "output/jsonoutput.hpp"

#include <tools/jsonwriter.hpp>

#include <cstdio>

namespace velto::cli
{
// Builds JSON texts for check results and for a server's properties. JsonResultWriter writes the
// outer document by hand around the objects from paragraphToJson, and m_first records whether its
// head is out, so paragraph() calls must come before the single finish(). propertiesToJson stands
// apart and returns a whole document at once. In colorText the mask keeps the value to six hex
// digits, which with "#" and the terminating null fill the eight bytes exactly: 0xFF gives
// "#0000ff".
std::string colorText(Color color)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(color & 0xFFFFFF));
    return buffer;
}

std::string paragraphToJson(const CheckedParagraph& p)
{
    tools::JsonWriter writer;
    writer.put("file", std::string_view(p.paragraph->file));
    // An office document's places are paragraph numbers instead of lines.
    const bool numbered = p.paragraph->places == PlaceKind::Paragraph;
    // The key changes together with the value, and the findings below use the same switch, so a
    // reader can tell paragraph numbers from line numbers by the key alone.
    writer.put(numbered ? "paragraph" : "line",
               static_cast<std::int64_t>(numbered ? p.paragraph->number : p.paragraph->firstLine));
    writer.put("language", std::string_view(p.language));
    writer.put("text", p.paragraph->text.view());
    writer.put("checked", p.checked);
    auto findings = writer.startArray("findings");
    for (const auto& f : p.findings)
    {
        auto finding = writer.startAnonymousObject();
        writer.put("start", static_cast<std::int64_t>(f.start));
        writer.put("length", static_cast<std::int64_t>(f.length));
        writer.put(numbered ? "paragraph" : "line", static_cast<std::int64_t>(f.position.line));
        writer.put("column", static_cast<std::int64_t>(f.position.column));
        writer.put("type", typeName(f.type));
        writer.put("rule", f.rule.view());
        writer.put("short", f.shortComment.view());
        writer.put("full", f.fullComment.view());
        {
            // The block ends the array before "color" is written, so that the later members belong
            // to the finding.
            auto suggestions = writer.startArray("suggestions");
            for (const auto& s : f.suggestions)
                writer.putSimpleValue(s.view());
        }
        // "color" is present in every finding, as null when there is none, whereas "url" is left
        // out.
        if (f.color)
            writer.put("color", std::string_view(colorText(*f.color)));
        else
            writer.putRaw("color", "null");
        if (f.url)
            writer.put("url", f.url->view());
    }
    return writer.finish();
}

void JsonResultWriter::paragraph(const CheckedParagraph& p)
{
    // The first paragraph brings the document's head, later ones the separating comma.
    m_out << (m_first ? "{\"paragraphs\":[" : ",") << paragraphToJson(p);
    m_first = false;
    if (!p.findings.empty())
        m_out.flush();
}

void JsonResultWriter::finish(const RunSummary&)
{
    // Without any paragraph the head is still due here, which gives {"paragraphs":[]}.
    m_out << (m_first ? "{\"paragraphs\":[" : "") << "]}\n";
    m_out.flush();
}

std::string propertiesToJson(const std::string& server,
                             const xoa::uno::Sequence<xoa::beans::PropertyValue>& properties)
{
    tools::JsonWriter writer;
    writer.put("server", std::string_view(server));
    for (const auto& property : properties)
    {
        const std::string name = property.Name.toStdString();
        // The value's type is found by trying one after the other; a value that is no boolean,
        // string list or string still appears under its name, as null.
        if (const auto flag = property.Value.tryGet<bool>())
            writer.put(name, *flag);
        else if (const auto list = property.Value.tryGet<xoa::uno::Sequence<OUString>>())
        {
            auto array = writer.startArray(name);
            for (const auto& item : *list)
                writer.putSimpleValue(item.view());
        }
        else if (const auto text = property.Value.tryGet<OUString>())
            writer.put(name, text->view());
        else
            writer.putRaw(name, "null");
    }
    return writer.finish();
}
} // namespace velto::cli
