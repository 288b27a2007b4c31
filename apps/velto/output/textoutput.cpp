// The text view of velto check. Positions outside their paragraph are clamped into it here.
#include "output/textoutput.hpp"

#include <algorithm>
#include <cstdio>

namespace velto::cli
{
namespace
{
constexpr std::string_view INDENT = "    ";

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

std::string ansiColor(Color color)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[1;38;2;%u;%u;%um", (color >> 16) & 0xFF,
                  (color >> 8) & 0xFF, color & 0xFF);
    return buffer;
}

// The marker line under the source line: blanks (tabs where the line has them) up to the
// column, then ^ and ~ over the span's characters on this line (at least one mark).
std::string underline(std::u16string_view line, std::size_t column, std::size_t width)
{
    std::string marks;
    std::size_t seen = 1;
    for (std::size_t i = 0; i < line.size() && seen < column; ++i)
    {
        if (line[i] >= 0xDC00 && line[i] <= 0xDFFF && i > 0 && line[i - 1] >= 0xD800 &&
            line[i - 1] <= 0xDBFF)
            continue;
        marks.push_back(line[i] == u'\t' ? '\t' : ' ');
        ++seen;
    }
    while (seen++ < column)
        marks.push_back(' ');
    marks.push_back('^');
    for (std::size_t i = 1; i < width; ++i)
        marks.push_back('~');
    return marks;
}

void writeFinding(std::ostream& out, const Paragraph& paragraph, const Finding& f, bool color)
{
    out << terminalSafe(OUString::fromUtf8(paragraph.file).view()) << ':'
        << (paragraph.places == PlaceKind::Paragraph ? "\u00B6" : "") << f.position.line << ':'
        << f.position.column << ": " << typeName(f.type);
    if (!f.rule.isEmpty())
        out << ' ' << terminalSafe(f.rule.view());
    if (!f.shortComment.isEmpty())
        out << ": " << terminalSafe(f.shortComment.view());
    out << '\n';

    // The span clamped into the paragraph, then cut at the end of its start line.
    const std::int64_t textLength = paragraph.text.getLength();
    const std::int64_t start = std::clamp<std::int64_t>(f.start, 0, textLength);
    const std::int64_t end =
        std::clamp<std::int64_t>(std::int64_t(f.start) + f.length, start, textLength);
    const std::size_t index = f.position.lineIndex;
    const std::int64_t lineEnd = paragraph.lineEnds[index];
    const std::u16string_view line = paragraph.line(index);
    std::size_t width = 0;
    if (start < lineEnd)
        width = countCharacters(
            paragraph.text.view().substr(static_cast<std::size_t>(start),
                                         static_cast<std::size_t>(std::min(end, lineEnd) - start)));
    std::string marks = underline(line, f.position.textColumn, width);
    if (color)
    {
        const auto firstMark = marks.find('^');
        marks.insert(firstMark, ansiColor(f.color.value_or(0xD16820)));
        marks += "\x1b[0m";
    }
    out << INDENT << terminalSafe(line, true) << '\n' << INDENT << marks << '\n';

    if (!f.suggestions.empty())
    {
        out << INDENT << "suggestions: ";
        const std::size_t shown = std::min(f.suggestions.size(), MAX_SHOWN_SUGGESTIONS);
        for (std::size_t i = 0; i < shown; ++i)
            out << (i ? ", " : "") << terminalSafe(f.suggestions[i].view());
        if (f.suggestions.size() > shown)
            out << " (" << f.suggestions.size() - shown << " more)";
        out << '\n';
    }
}
} // namespace

std::string terminalSafe(std::u16string_view text, bool keepTabs)
{
    std::u16string safe(text);
    for (char16_t& c : safe)
    {
        if (c == u'\t')
            c = keepTabs ? u'\t' : u' ';
        else if (isControl(c))
            c = 0xFFFD;
    }
    return OUString(std::u16string_view(safe)).toStdString();
}

void writeText(std::ostream& out, const CheckRun& run, bool color)
{
    for (const auto& p : run.paragraphs)
        for (const auto& f : p.findings)
            writeFinding(out, *p.paragraph, f, color);
}
} // namespace velto::cli
