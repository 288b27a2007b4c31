// The reader registry: which reader turns a file's bytes into paragraphs, by the file's
// extension or by name (--input-format).
#pragma once

#include "documents/paragraphs.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
enum class InputFormat
{
    Text,
    Markdown,
    Odt,
    Docx
};

// A document that cannot be read (malformed, encrypted, too large when unpacked): the text
// names the file.
class DocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "text", "markdown", "odt", "docx"; nullopt for another name.
std::optional<InputFormat> inputFormatNamed(std::string_view name);
std::string_view inputFormatName(InputFormat format);

// By extension, ignoring case: .txt/.text, .md/.markdown, .odt, .docx; nullopt for another
// extension or none.
std::optional<InputFormat> inputFormatOfPath(std::string_view path);

// The paragraphs of a document, in document order. `file` is the name places are given with.
// Throws DocumentError.
std::vector<Paragraph> readDocument(std::string_view content, const std::string& file,
                                    InputFormat format);
} // namespace velto::cli
