// Plain text read as a stream, one paragraph at a time, so that memory follows the longest
// paragraph, not the file; and opening any input with the reader of its format.
#pragma once

#include "core/inputfile.hpp"
#include "core/inputparagraphs.hpp"
#include "documents/documentreader.hpp"
#include "documents/paragraphs.hpp"

#include <deque>
#include <functional>
#include <optional>
#include <memory>

namespace velto::cli
{
// The most bytes a text input is judged by before its first paragraph is given.
inline constexpr std::size_t TEXT_SNIFF_BYTES = 64 * 1024;
// More invalid UTF-8 than this share of those bytes: not text.
inline constexpr double MOST_INVALID_SHARE = 0.3;

// What the first bytes of an input say about it.
struct TextVerdict
{
    bool text = true;             // no NUL, and not mostly invalid UTF-8
    std::size_t firstBadLine = 0; // 1-based line of the first invalid UTF-8, 0 when none
};
// Judges lines (each without its LF) as the start of an input.
class TextSniffer
{
public:
    void addLine(std::string_view line);
    std::size_t bytes() const { return m_bytes; }
    TextVerdict verdict() const;

private:
    std::size_t m_bytes = 0, m_invalid = 0, m_lines = 0, m_firstBadLine = 0;
    bool m_nul = false;
};

class TextParagraphs : public ParagraphSource
{
public:
    // Reads the input under its name. With `judge`, its start (up to the end of its first
    // paragraph, at most TEXT_SNIFF_BYTES) decides before anything is given: an input
    // that is not text throws InputError naming it; and `warn` is told once of the first line that
    // is not valid UTF-8, wherever it is. next() throws InputError on a read error.
    explicit TextParagraphs(std::unique_ptr<InputStream> in, bool judge = false,
                            std::function<void(const std::string&)> warn = {});
    std::optional<Paragraph> next() override;

private:
    bool readMore(); // one more line into the chunk or the ready paragraphs; false at the end

    bool m_judging;  // the start of the input is still to be judged
    bool m_watching; // looking for the first invalid UTF-8 line
    std::function<void(const std::string&)> m_warn;
    TextSniffer m_sniffer;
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
// else its extension, else plain text). Plain text is read as a stream and, unless `forced` says
// text, judged as TextParagraphs does (`warn` gets its warning); the other formats are read
// whole. Throws InputError naming the file.
std::unique_ptr<ParagraphSource> openDocument(const InputFile& file,
                                              std::optional<InputFormat> forced,
                                              std::function<void(const std::string&)> warn = {});
} // namespace velto::cli
