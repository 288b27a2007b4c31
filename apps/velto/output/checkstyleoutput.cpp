// Checkstyle XML: findings arrive in input order, so each file's findings are contiguous.
#include "output/checkstyleoutput.hpp"

#include <unicode/utf16.h>

namespace velto::cli
{
std::string_view checkstyleSeverity(FindingType type)
{
    switch (type)
    {
    case FindingType::Spelling:
        return "error";
    case FindingType::Style:
        return "info";
    case FindingType::Grammar:
        break;
    }
    return "warning";
}

std::string xmlAttribute(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        // A valid surrogate pair is copied whole, so that its halves don't reach the replacement
        // of lone surrogates below.
        if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]))
        {
            out.push_back(c);
            out.push_back(text[++i]);
            continue;
        }
        switch (c)
        {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        // Written as references because an XML parser turns literal tabs and line breaks in
        // attribute values into spaces.
        case u'\t':
            out += u"&#9;";
            break;
        case u'\n':
            out += u"&#10;";
            break;
        case u'\r':
            out += u"&#13;";
            break;
        default:
            // Other C0 controls, lone surrogates and U+FFFE/U+FFFF are not XML characters.
            if (c < 0x20 || U16_IS_SURROGATE(c) || c == 0xFFFE || c == 0xFFFF)
                out.push_back(0xFFFD);
            else
                out.push_back(c);
        }
    }
    return OUString(std::move(out)).toStdString();
}

// Repeated calls do nothing, so both paragraph() and finish() can call it without checking.
void CheckstyleWriter::start()
{
    if (m_started)
        return;
    m_started = true;
    m_out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n";
}

void CheckstyleWriter::paragraph(const CheckedParagraph& p)
{
    if (p.findings.empty())
        return;
    start();
    const std::string file = relativeName(p.paragraph->file);
    // Only the latest name is compared: a file that came back after another one would get a second
    // element.
    if (m_file != file)
    {
        if (m_file)
            m_out << "</file>\n";
        m_out << "<file name=\"" << xmlAttribute(OUString::fromUtf8(file).view()) << "\">\n";
        m_file = file;
    }
    for (const auto& f : p.findings)
        m_out << "<error line=\"" << f.position.line << "\" column=\"" << f.position.column
              << "\" severity=\"" << checkstyleSeverity(f.type) << "\" message=\""
              << xmlAttribute(messageOf(f)) << "\" source=\"velto."
              << xmlAttribute(OUString::fromUtf8(ruleOf(f)).view()) << "\"/>\n";
    // Flushed for each paragraph with findings, so that a reader of the output sees them during
    // the run.
    m_out.flush();
}

void CheckstyleWriter::finish(const RunSummary&)
{
    // A run without findings still gets its header here, and so a complete document with an empty
    // root element.
    start();
    if (m_file)
        m_out << "</file>\n";
    m_out << "</checkstyle>\n";
    m_out.flush();
}
} // namespace velto::cli
