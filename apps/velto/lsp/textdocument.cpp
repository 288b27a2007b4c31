// Line index and position conversion of open documents.
#include "lsp/textdocument.hpp"

#include <algorithm>

namespace velto::lsp
{
namespace
{
// Keeps a document's text with the byte offset of each line start, and converts between offsets
// and line and character positions. Every change of the text rebuilds the index, on which both
// conversions rely. They walk a line one UTF-8 sequence at a time from its start, counting bytes
// or UTF-16 units.
std::size_t utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    return 1;
}

} // namespace

// The text is valid UTF-8 when it came through the JSON reader, but never trusted.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i)
{
    const std::size_t n = utf8SequenceLength(static_cast<unsigned char>(text[i]));
    // A sequence cut off by the end of the text counts as single bytes. The index i itself must
    // lie inside the text.
    if (i + n > text.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

namespace
{
std::size_t unitsOf(std::size_t sequenceLength, PositionEncoding encoding)
{
    if (encoding == PositionEncoding::Utf8)
        return sequenceLength;
    // Four-byte sequences need a surrogate pair in UTF-16, shorter ones a single unit.
    return sequenceLength == 4 ? 2 : 1;
}
} // namespace

TextDocument::TextDocument(std::string text) : m_text(std::move(text))
{
    indexLines();
}

void TextDocument::setText(std::string text)
{
    m_text = std::move(text);
    indexLines();
}

void TextDocument::replace(std::size_t begin, std::size_t end, std::string_view replacement)
{
    end = std::min(end, m_text.size());
    // Clamped after end, so a begin past the end turns into an insertion at end.
    begin = std::min(begin, end);
    m_text.replace(begin, end - begin, replacement);
    indexLines();
}

void TextDocument::indexLines()
{
    // The first line starts at 0 even in an empty text, so there is at least one line.
    m_lineStarts.assign(1, 0);
    for (std::size_t i = 0; i < m_text.size(); ++i)
    {
        // CRLF counts as one break: "a\r\nb" gets the starts 0 and 3.
        if (m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n')
            ++i;
        if (m_text[i] == '\n' || m_text[i] == '\r')
            m_lineStarts.push_back(i + 1);
    }
}

std::size_t TextDocument::lineContentEnd(std::size_t line) const
{
    std::size_t end = line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] : m_text.size();
    // LF goes before CR so that both bytes of a CRLF are removed; the comparisons keep an empty
    // line from reaching into the one before.
    if (end > m_lineStarts[line] && m_text[end - 1] == '\n')
        --end;
    if (end > m_lineStarts[line] && m_text[end - 1] == '\r')
        --end;
    return end;
}

std::size_t TextDocument::offsetOf(Position position, PositionEncoding encoding) const
{
    if (position.line >= m_lineStarts.size())
        return m_text.size();
    const std::size_t end = lineContentEnd(position.line);
    std::size_t offset = m_lineStarts[position.line];
    std::size_t units = 0;
    while (offset < end)
    {
        const std::size_t n = std::min(utf8SequenceAt(m_text, offset), end - offset);
        const std::size_t next = units + unitsOf(n, encoding);
        // In UTF-16, character 2 of an "a" followed by a four-byte character would need 3 units,
        // so the offset stays at 1.
        if (next > position.character)
            break;
        units = next;
        offset += n;
    }
    return offset;
}

Position TextDocument::positionOf(std::size_t offset, PositionEncoding encoding) const
{
    offset = std::min(offset, m_text.size());
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    const auto line = static_cast<std::size_t>(it - m_lineStarts.begin() - 1);
    std::size_t units = 0;
    for (std::size_t i = m_lineStarts[line]; i < offset;)
    {
        const std::size_t n = utf8SequenceAt(m_text, i);
        units += unitsOf(n, encoding);
        i += n;
    }
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(units)};
}
} // namespace velto::lsp
