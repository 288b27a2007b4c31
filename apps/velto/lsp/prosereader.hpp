// The prose of an open document: its paragraphs read by the same readers as velto check, and
// the way from a paragraph's UTF-16 offsets back to byte offsets of the document the editor
// holds.
#pragma once

#include "documents/paragraphs.hpp"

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
    // The bytes of the document that the UTF-16 range [start, start + length) of a paragraph
    // stands for, clamped into the paragraph; begin <= end.
    std::pair<std::size_t, std::size_t> byteRange(const cli::Paragraph& paragraph,
                                                  std::int64_t start, std::int64_t length) const;

private:
    std::size_t byteOffset(const cli::LinePosition& place) const;

    std::vector<cli::Paragraph> m_paragraphs;
    std::vector<std::size_t> m_lineStarts; // as the readers count lines
    std::size_t m_size = 0;
};
} // namespace velto::lsp
