// The text view of velto check. Positions outside their paragraph are clamped into it here; the
// source line is shown as a window around the finding, placed by terminal columns.
#include "output/textoutput.hpp"

#include "core/messages.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>

namespace velto::cli
{
namespace
{
// Prints each finding as a header line, an excerpt of its source line, an underline and the
// suggestions. TextWriter::paragraph hands each finding to writeFinding, which reduces the span to
// offsets within one line and passes them to showLine. That takes its excerpt from windowAround
// and lays out the underline with displayWidth. Offsets stay in UTF-16 units until the text is
// converted, since neither bytes nor units match terminal columns. Colour is added after the
// layout, so that escape sequences do not count as width.
constexpr std::string_view INDENT = "    ";
constexpr std::string_view ELLIPSIS = "\u2026";
constexpr char32_t SOFT_HYPHEN = 0xAD;
constexpr TranslateId STR_SUGGESTIONS = NC_("STR_SUGGESTIONS", "suggestions:");

// Tab and line feed count as controls too, so a caller that wants to keep a tab must test for it
// first.
bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Makes a bold 24-bit foreground sequence: 0xD16820 gives the numbers 209, 104 and 32. The longest
// result has 21 characters, which fits the buffer.
std::string ansiColor(Color color)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[1;38;2;%u;%u;%um", (color >> 16) & 0xFF,
                  (color >> 8) & 0xFF, color & 0xFF);
    return buffer;
}

// The offset `count` code points before or after `at`.
std::size_t stepBack(std::u16string_view text, std::size_t at, std::size_t count)
{
    for (; count > 0 && at > 0; --count)
    {
        --at;
        // A trail surrogate with its lead before it counts as one step, so the offset does not
        // stop inside a pair.
        if (at > 0 && U16_IS_TRAIL(text[at]) && U16_IS_LEAD(text[at - 1]))
            --at;
    }
    return at;
}

std::size_t stepForward(std::u16string_view text, std::size_t at, std::size_t count)
{
    for (; count > 0 && at < text.size(); --count)
    {
        ++at;
        if (at < text.size() && U16_IS_TRAIL(text[at]) && U16_IS_LEAD(text[at - 1]))
            ++at;
    }
    return at;
}

// Passes the visitor each code point with its first UTF-16 unit, by which showLine recognises
// tabs.
template <typename Visit> void forEachCodePoint(std::u16string_view text, Visit visit)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const std::size_t at = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        visit(static_cast<char32_t>(c), text[at]);
    }
}

void writeFinding(std::ostream& out, const Paragraph& paragraph, const Finding& f, bool color)
{
    // The span clamped into the paragraph, then cut at the end of its start line.
    const std::int64_t textLength = paragraph.text.getLength();
    const std::int64_t start = std::clamp<std::int64_t>(f.start, 0, textLength);
    // The lower bound is the start, so a negative length gives an empty span, and the 64-bit sum
    // cannot overflow before it is clamped.
    const std::int64_t end =
        std::clamp<std::int64_t>(std::int64_t(f.start) + f.length, start, textLength);
    const std::size_t index = f.position.lineIndex;
    const std::int64_t lineStart = paragraph.lineStarts[index];
    const std::int64_t lineEnd = paragraph.lineEnds[index];
    const std::u16string_view line = paragraph.line(index);
    // Offsets into the paragraph become offsets into the line. For a line from 10 to 30 and a
    // finding at 25 with length 12, the end is 37 and the span becomes 15 to 20.
    const auto spanStart = static_cast<std::size_t>(
        std::clamp(start - lineStart, std::int64_t(0), lineEnd - lineStart));
    const auto spanEnd = static_cast<std::size_t>(std::clamp(
        std::min(end, lineEnd) - lineStart, std::int64_t(spanStart), lineEnd - lineStart));

    // The column in characters of the source line, as editors jump to it; the underline below is
    // placed by terminal columns.
    out << terminalSafe(OUString::fromUtf8(paragraph.file).view()) << ':'
        << (paragraph.places == PlaceKind::Paragraph ? "\u00B6" : "") << f.position.line << ':'
        << f.position.column << ": " << typeName(f.type);
    if (!f.rule.isEmpty())
        out << ' ' << terminalSafe(f.rule.view());
    if (!f.shortComment.isEmpty())
        out << ": " << terminalSafe(f.shortComment.view());
    out << '\n';

    ShownLine shown = showLine(line, spanStart, spanEnd);
    if (color)
    {
        // showLine puts only blanks and tabs before the mark and always writes one, so the search
        // finds it; without a mark, insert would throw.
        const auto firstMark = shown.underline.find('^');
        shown.underline.insert(firstMark, ansiColor(f.color.value_or(0xD16820)));
        shown.underline += "\x1b[0m";
    }
    out << INDENT << shown.text << '\n' << INDENT << shown.underline << '\n';

    if (!f.suggestions.empty())
    {
        out << INDENT << tr(STR_SUGGESTIONS) << ' ';
        const std::size_t count = std::min(f.suggestions.size(), MAX_SHOWN_SUGGESTIONS);
        for (std::size_t i = 0; i < count; ++i)
            out << (i ? ", " : "") << terminalSafe(f.suggestions[i].view());
        // With eight suggestions, five are shown, followed by "(3 more)".
        if (f.suggestions.size() > count)
            out << " (" << f.suggestions.size() - count << " more)";
        out << '\n';
    }
}
} // namespace

std::size_t displayWidth(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return 1; // shown as U+FFFD, or a tab
    // This must precede the category test, because the soft hyphen is a format character and would
    // get width 0 there.
    if (c == SOFT_HYPHEN)
        return 1;
    const auto category = u_charType(static_cast<UChar32>(c));
    // The range holds the Hangul vowels and final consonants that join the syllable before them
    // and take no column of their own.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR || (c >= 0x1160 && c <= 0x11FF))
        return 0;
    const auto width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

std::size_t displayWidth(std::u16string_view text)
{
    std::size_t width = 0;
    forEachCodePoint(text, [&](char32_t c, char16_t) { width += displayWidth(c); });
    return width;
}

LineWindow windowAround(std::u16string_view line, std::size_t spanStart, std::size_t spanEnd)
{
    spanStart = std::min(spanStart, line.size());
    spanEnd = std::clamp(spanEnd, spanStart, line.size());
    LineWindow window;
    window.begin = stepBack(line, spanStart, WINDOW_CHARACTERS);
    // For plain text of 300 characters and a span from 100 to 200, the window begins at 60. The
    // span is cut at 180 and 40 more characters follow, so it ends at 220.
    const std::size_t shownSpanEnd =
        std::min(spanEnd, stepForward(line, spanStart, MAX_SHOWN_SPAN));
    window.end = stepForward(line, shownSpanEnd, WINDOW_CHARACTERS);
    window.cutBefore = window.begin > 0;
    window.cutAfter = window.end < line.size();
    return window;
}

ShownLine showLine(std::u16string_view line, std::size_t spanStart, std::size_t spanEnd)
{
    spanStart = std::min(spanStart, line.size());
    spanEnd = std::clamp(spanEnd, spanStart, line.size());
    const LineWindow window = windowAround(line, spanStart, spanEnd);
    ShownLine shown;
    if (window.cutBefore)
    {
        shown.text += ELLIPSIS;
        // One blank stands under the ellipsis, which takes one column.
        shown.underline += ' ';
    }
    shown.text += terminalSafe(line.substr(window.begin, window.end - window.begin), true);
    if (window.cutAfter)
        shown.text += ELLIPSIS;

    // A tab is repeated as a tab so that both lines reach the same tab stop; other characters
    // become as many blanks as they have columns, so two wide characters give four.
    forEachCodePoint(line.substr(window.begin, spanStart - window.begin),
                     [&](char32_t c, char16_t unit)
                     {
                         if (unit == u'\t')
                             shown.underline.push_back('\t');
                         else
                             shown.underline.append(displayWidth(c), ' ');
                     });
    // The underline stops where the window does. The window never ends before spanStart, so the
    // subtraction cannot wrap.
    const std::size_t spanWidth =
        displayWidth(line.substr(spanStart, std::min(spanEnd, window.end) - spanStart));
    // The mark is written even for an empty or zero-width span, such as one at the end of the
    // line. A span four columns wide gives "^~~~".
    shown.underline.push_back('^');
    if (spanWidth > 1)
        shown.underline.append(spanWidth - 1, '~');
    return shown;
}

// Either string may be null, which means the variable is not set.
bool autoColor(bool terminal, const char* noColor, const char* term)
{
    return terminal && !(noColor && *noColor) && !(term && std::string_view(term) == "dumb");
}

std::string terminalSafe(std::u16string_view text, bool keepTabs)
{
    std::u16string safe(text);
    for (char16_t& c : safe)
    {
        // The tab is handled before isControl, which would otherwise turn it into U+FFFD. Each
        // unit is replaced by exactly one unit, and surrogates are not touched.
        if (c == u'\t')
            c = keepTabs ? u'\t' : u' ';
        else if (isControl(c))
            c = 0xFFFD;
    }
    return OUString(std::u16string_view(safe)).toStdString();
}

void TextWriter::paragraph(const CheckedParagraph& p)
{
    for (const auto& f : p.findings)
        writeFinding(m_out, *p.paragraph, f, m_color);
    if (!p.findings.empty())
        m_out.flush();
}
} // namespace velto::cli
