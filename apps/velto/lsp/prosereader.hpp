// The prose of an open document: its paragraphs as the checker sees them, each with the byte
// offset in the document of every UTF-16 unit, read by the same readers as velto check.
#pragma once

#include <strings/ustring.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace velto::lsp
{
enum class DocumentFormat
{
    PlainText,
    Markdown
};

// By language id ("markdown"), else by the file name's extension (.md, .markdown); plain text
// otherwise.
DocumentFormat formatOf(std::string_view languageId, std::string_view uri);

struct ProseParagraph
{
    OUString text;
    // offsets[i] is the byte offset of text[i] in the document; offsets[text.size()] lies
    // behind its last character. Never decreasing.
    std::vector<std::size_t> offsets;
};

std::vector<ProseParagraph> readProse(std::string_view document, DocumentFormat format);
} // namespace velto::lsp
