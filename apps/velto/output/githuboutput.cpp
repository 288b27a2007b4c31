// Workflow commands for findings; text from the server is made terminal-safe and escaped so that
// it can neither end the command nor start another one.
#include "output/githuboutput.hpp"

#include "output/textoutput.hpp"

namespace velto::cli
{
// Turns findings into workflow command lines, one line each. GithubWriter::paragraph calls
// githubCommand for each finding, which joins the position with the file name, rule and message
// after githubEscape has treated them. That escape goes byte by byte and changes ASCII characters
// only, so UTF-8 sequences pass through whole. As a property, "a:b,5%" becomes "a%3Ab%2C5%25"; as
// a message it becomes "a:b,5%25".
std::string githubEscape(std::string_view text, bool property)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '%':
            out += "%25";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        case ':':
            out += property ? "%3A" : ":";
            break;
        case ',':
            out += property ? "%2C" : ",";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string githubCommand(const Paragraph& paragraph, const Finding& finding)
{
    const LinePosition end = endOf(paragraph, finding);
    std::string command = "::warning file=" + githubEscape(relativeName(paragraph.file), true) +
                          ",line=" + std::to_string(finding.position.line) +
                          ",col=" + std::to_string(finding.position.column);
    if (end.line != finding.position.line)
        command += ",endLine=" + std::to_string(end.line);
    command += ",endColumn=" + std::to_string(end.column) + ",title=" +
               githubEscape(terminalSafe(OUString::fromUtf8(ruleOf(finding)).view()), true) + "::";
    // terminalSafe runs before the escape, so a line break in the message is already U+FFFD by
    // then. The file name above does not take that step, and githubEscape alone keeps it on one
    // line.
    std::string message = terminalSafe(messageOf(finding));
    if (!finding.suggestions.empty())
    {
        message += " (suggestions: ";
        // Suggestions past the limit are dropped without a note.
        const std::size_t count = std::min(finding.suggestions.size(), MAX_SHOWN_SUGGESTIONS);
        for (std::size_t i = 0; i < count; ++i)
            message += (i ? ", " : "") + terminalSafe(finding.suggestions[i].view());
        message += ")";
    }
    return command + githubEscape(message, false);
}

void GithubWriter::paragraph(const CheckedParagraph& p)
{
    for (const auto& f : p.findings)
        m_out << githubCommand(*p.paragraph, f) << '\n';
    if (!p.findings.empty())
        m_out.flush();
}
} // namespace velto::cli
