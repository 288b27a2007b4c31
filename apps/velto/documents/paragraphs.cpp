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

} // namespace

std::u16string_view Paragraph::line(std::size_t index) const
{
    return text.view().substr(static_cast<std::size_t>(lineStarts[index]),
                              static_cast<std::size_t>(lineEnds[index] - lineStarts[index]));
}

std::optional<Paragraph> ParagraphSplitter::addLine(std::string_view line)
{
    if (++m_lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (isBlank(line))
        return finish();
    if (m_current.lineStarts.empty())
    {
        m_current.file = m_file;
        m_current.firstLine = m_lineNumber;
    }
    else
        m_text.push_back(u' ');
    // Each line is converted on its own, so a malformed sequence never swallows the joining space.
    const OUString converted = OUString::fromUtf8(line);
    m_current.lineStarts.push_back(static_cast<std::int32_t>(m_text.size()));
    m_text.append(converted.view());
    m_current.lineEnds.push_back(static_cast<std::int32_t>(m_text.size()));
    return std::nullopt;
}

std::optional<Paragraph> ParagraphSplitter::finish()
{
    if (m_current.lineStarts.empty())
        return std::nullopt;
    m_current.text = OUString(std::move(m_text));
    Paragraph done = std::move(m_current);
    m_current = Paragraph{};
    m_text.clear();
    return done;
}

std::vector<Paragraph> splitParagraphs(std::string_view content, const std::string& file)
{
    std::vector<Paragraph> paragraphs;
    ParagraphSplitter splitter(file);
    while (!content.empty())
    {
        const auto newline = content.find('\n');
        const std::string_view line = content.substr(0, newline);
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
        if (auto p = splitter.addLine(line))
            paragraphs.push_back(std::move(*p));
    }
    if (auto p = splitter.finish())
        paragraphs.push_back(std::move(*p));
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
