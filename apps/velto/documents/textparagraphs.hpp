// Plain text read as a stream, line by line, into paragraphs: the reader of text and Markdown
// files and of standard input.
#pragma once

#include "core/inputparagraphs.hpp"
#include "documents/paragraphs.hpp"

#include <istream>
#include <memory>

namespace velto::cli
{
class TextParagraphs : public ParagraphSource
{
public:
    // Reads `in` (owned when `owned` is set) under the name `file`. Throws InputError on a read
    // error.
    TextParagraphs(std::istream& in, std::unique_ptr<std::istream> owned, std::string file);
    std::optional<Paragraph> next() override;

private:
    std::unique_ptr<std::istream> m_owned;
    std::istream& m_in;
    std::string m_file;
    ParagraphSplitter m_splitter;
    std::string m_line;
    bool m_ended = false;
};

// Opens the file ("-": standard input, named "<stdin>"). Throws InputError naming it.
std::unique_ptr<ParagraphSource> openTextFile(const InputFile& file);
} // namespace velto::cli
