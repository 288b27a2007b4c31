// The prose of an open document: its paragraphs read by the same readers as velto check, and
// the way from a paragraph's UTF-16 offsets back to byte offsets of the document the editor
// holds.
#pragma once

#include "documents/paragraphs.hpp"
#include "lsp/textdocument.hpp"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace velto::lsp
{
enum class DocumentFormat
{
    PlainText,
    Markdown
};

// By language id ("markdown" or anything else for plain text), when there is none by the file
// name's extension (.md, .markdown); plain text otherwise.
DocumentFormat formatOf(std::string_view languageId, std::string_view uri);

class ProseDocument
{
public:
    ProseDocument() = default;
    // Throws cli::DocumentError when the reader refuses the document.
    ProseDocument(std::string_view document, DocumentFormat format);

    const std::vector<cli::Paragraph>& paragraphs() const noexcept { return m_paragraphs; }
    // Where the UTF-16 range [start, start + length) of a paragraph lies in the document, clamped
    // into the paragraph, as protocol positions (lines end at LF, as the readers count them).
    std::pair<Position, Position> range(const cli::Paragraph& paragraph, std::int64_t start,
                                        std::int64_t length, PositionEncoding encoding) const;

private:
    Position position(const cli::LinePosition& place, PositionEncoding encoding) const;

    std::vector<cli::Paragraph> m_paragraphs;
    bool m_byteOrderMark = false; // the readers count the first line's columns behind it
};
} // namespace velto::lsp
