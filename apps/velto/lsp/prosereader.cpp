// The documents' readers give source lines and UTF-8 columns; the editor's document is bytes.
#include "lsp/prosereader.hpp"

#include "documents/documentreader.hpp"

#include <algorithm>

namespace velto::lsp
{
namespace
{
bool endsWith(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b)
                      { return (b >= 'A' && b <= 'Z' ? char(b + 32) : b) == a; });
}
} // namespace

DocumentFormat formatOf(std::string_view languageId, std::string_view uri)
{
    if (!languageId.empty())
        return languageId == "markdown" ? DocumentFormat::Markdown : DocumentFormat::PlainText;
    return endsWith(uri, ".md") || endsWith(uri, ".markdown") ? DocumentFormat::Markdown
                                                              : DocumentFormat::PlainText;
}

ProseDocument::ProseDocument(std::string_view document, DocumentFormat format)
    : m_size(document.size())
{
    m_paragraphs = cli::readDocument(document, {},
                                     format == DocumentFormat::Markdown ? cli::InputFormat::Markdown
                                                                        : cli::InputFormat::Text);
    // A line ends at LF; a byte order mark is no part of the first line.
    m_lineStarts.push_back(document.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    for (std::size_t i = m_lineStarts[0]; i < document.size(); ++i)
        if (document[i] == '\n')
            m_lineStarts.push_back(i + 1);
}

std::size_t ProseDocument::byteOffset(const cli::LinePosition& place) const
{
    if (place.line == 0 || place.line > m_lineStarts.size())
        return m_size;
    return std::min(m_lineStarts[place.line - 1] + place.utf8Column, m_size);
}

std::pair<std::size_t, std::size_t> ProseDocument::byteRange(const cli::Paragraph& paragraph,
                                                             std::int64_t start,
                                                             std::int64_t length) const
{
    const auto size = static_cast<std::int64_t>(paragraph.text.getLength());
    const std::int64_t from = std::clamp<std::int64_t>(start, 0, size);
    const std::int64_t to = std::clamp<std::int64_t>(start + length, from, size);
    const std::size_t begin = byteOffset(cli::locate(paragraph, from));
    const std::size_t end = to == from ? begin : byteOffset(cli::locateEnd(paragraph, to));
    return {begin, std::max(begin, end)};
}
} // namespace velto::lsp
