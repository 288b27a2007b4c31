// The documents' readers give source lines and UTF-8 columns; the editor's document is bytes.
#include "lsp/prosereader.hpp"

#include "documents/documentreader.hpp"

#include <algorithm>

namespace velto::lsp
{
namespace
{
// Picks the format of a document, reads it into paragraphs and maps UTF-16 ranges of a paragraph
// back to protocol positions. range() clamps the offsets, has them located as source lines and
// columns, and passes each place through position(). That step adjusts for zero-based lines and
// for a byte order mark, which the constructor noted.
bool endsWith(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    // Only the text is folded, and only A to Z, so the suffix must be given in lower case:
    // "README.MD" matches ".md".
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b)
                      { return (b >= 'A' && b <= 'Z' ? char(b + 32) : b) == a; });
}
} // namespace

DocumentFormat formatOf(std::string_view languageId, std::string_view uri)
{
    // A language id outranks the extension: "plaintext" with notes.md is read as plain text.
    if (!languageId.empty())
        return languageId == "markdown" ? DocumentFormat::Markdown : DocumentFormat::PlainText;
    return endsWith(uri, ".md") || endsWith(uri, ".markdown") ? DocumentFormat::Markdown
                                                              : DocumentFormat::PlainText;
}

ProseDocument::ProseDocument(std::string_view document, DocumentFormat format)
    : m_byteOrderMark(document.starts_with("\xEF\xBB\xBF"))
{
    m_paragraphs = cli::readDocument(document, {},
                                     format == DocumentFormat::Markdown ? cli::InputFormat::Markdown
                                                                        : cli::InputFormat::Text);
}

Position ProseDocument::position(const cli::LinePosition& place, PositionEncoding encoding) const
{
    std::size_t character =
        encoding == PositionEncoding::Utf8 ? place.utf8Column : place.utf16Column;
    if (place.line == 1 && m_byteOrderMark)
        character += encoding == PositionEncoding::Utf8 ? 3 : 1;
    // Lines are counted from 1 by the readers and from 0 by the protocol; a line of 0 stays 0
    // instead of wrapping round.
    return {static_cast<std::uint32_t>(place.line > 0 ? place.line - 1 : 0),
            static_cast<std::uint32_t>(character)};
}

std::pair<Position, Position> ProseDocument::range(const cli::Paragraph& paragraph,
                                                   std::int64_t start, std::int64_t length,
                                                   PositionEncoding encoding) const
{
    const auto size = static_cast<std::int64_t>(paragraph.text.getLength());
    const std::int64_t from = std::clamp<std::int64_t>(start, 0, size);
    // With a size of 10, start 8 and length 5 give 8 to 10. The lower bound is from, so a negative
    // length gives an empty range.
    const std::int64_t to = std::clamp<std::int64_t>(start + length, from, size);
    const Position begin = position(cli::locate(paragraph, from), encoding);
    if (to == from)
        return {begin, begin};
    const Position end = position(cli::locateEnd(paragraph, to), encoding);
    // Should the end be located before the beginning, the range collapses to its beginning.
    const bool ordered =
        end.line > begin.line || (end.line == begin.line && end.character >= begin.character);
    return {begin, ordered ? end : begin};
}
} // namespace velto::lsp
