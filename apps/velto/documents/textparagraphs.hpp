// Plain text read as a stream, one paragraph at a time, so that memory follows the longest
// paragraph, not the file; and opening any input with the reader of its format.
#pragma once

#include "core/inputfile.hpp"
#include "core/inputparagraphs.hpp"
#include "documents/documentreader.hpp"
#include "documents/paragraphs.hpp"

#include <deque>
#include <optional>
#include <memory>

namespace velto::cli
{
class TextParagraphs : public ParagraphSource
{
public:
    // Reads the input under its name. next() throws InputError on a read error.
    explicit TextParagraphs(std::unique_ptr<InputStream> in);
    std::optional<Paragraph> next() override;

private:
    std::unique_ptr<InputStream> m_in;
    std::string m_file;
    std::string m_line;
    std::string m_chunk;           // the lines of the paragraph being read
    std::size_t m_lineNumber = 0;  // lines read
    std::size_t m_chunkLine = 0;   // line number before the chunk's first line
    std::size_t m_paragraphs = 0;  // paragraphs given
    std::deque<Paragraph> m_ready; // split from the last chunk
    bool m_ended = false;

    void split();
};

// Opens the file ("-": standard input, named "<stdin>") with the reader of its format (`forced`,
// else its extension, else plain text). Plain text is read as a stream; the other formats are
// read whole. Throws InputError naming the file.
std::unique_ptr<ParagraphSource> openDocument(const InputFile& file,
                                              std::optional<InputFormat> forced);
} // namespace velto::cli
