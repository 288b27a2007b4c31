// Paragraph splitting and position mapping for velto check.
#include "documents/paragraphs.hpp"

#include <algorithm>

namespace velto::cli
{
namespace
{
bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void finish(std::vector<Paragraph>& out, Paragraph& current, std::u16string& text)
{
    if (current.lineStarts.empty())
        return;
    current.text = OUString(std::u16string_view(text));
    out.push_back(std::move(current));
    current = Paragraph{};
    text.clear();
}
} // namespace

std::u16string_view Paragraph::line(std::size_t index) const
{
    return text.view().substr(static_cast<std::size_t>(lineStarts[index]),
                              static_cast<std::size_t>(lineEnds[index] - lineStarts[index]));
}

std::vector<Paragraph> splitParagraphs(std::string_view content, const std::string& file)
{
    if (content.starts_with("\xEF\xBB\xBF"))
        content.remove_prefix(3);

    std::vector<Paragraph> paragraphs;
    Paragraph current;
    std::u16string text;
    std::size_t lineNumber = 0;
    while (!content.empty())
    {
        ++lineNumber;
        const auto newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        if (isBlank(line))
        {
            finish(paragraphs, current, text);
            continue;
        }
        if (current.lineStarts.empty())
        {
            current.file = file;
            current.firstLine = lineNumber;
        }
        else
            text.push_back(u' ');
        // Each line is converted on its own, so a malformed sequence never swallows the joining
        // space.
        const OUString converted = OUString::fromUtf8(line);
        current.lineStarts.push_back(static_cast<std::int32_t>(text.size()));
        text.append(converted.view());
        current.lineEnds.push_back(static_cast<std::int32_t>(text.size()));
    }
    finish(paragraphs, current, text);
    return paragraphs;
}

std::size_t countCharacters(std::u16string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (isLowSurrogate(text[i]) && i > 0 && isHighSurrogate(text[i - 1]))
            continue;
        ++count;
    }
    return count;
}

LinePosition locate(const Paragraph& paragraph, std::int64_t offset)
{
    const auto length = static_cast<std::int64_t>(paragraph.text.getLength());
    const auto at = static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, length));
    // The last line that starts at or before the offset.
    const auto it = std::upper_bound(paragraph.lineStarts.begin(), paragraph.lineStarts.end(), at);
    const auto index = static_cast<std::size_t>(
        std::max<std::ptrdiff_t>(0, it - paragraph.lineStarts.begin() - 1));
    const std::u16string_view line = paragraph.line(index);
    const auto within = static_cast<std::size_t>(std::min(at, paragraph.lineEnds[index]) -
                                                 paragraph.lineStarts[index]);
    // A position inside a surrogate pair is the column of that character.
    std::size_t column = countCharacters(line.substr(0, within)) + 1;
    if (within > 0 && within < line.size() && isLowSurrogate(line[within]) &&
        isHighSurrogate(line[within - 1]))
        --column;
    return {index, paragraph.firstLine + index, column};
}
} // namespace velto::cli
