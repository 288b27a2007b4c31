// Paragraphs of a text file and the way back from a position in a paragraph to the file's
// line and column.
#pragma once

#include <strings/ustring.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// A run of non-blank lines, joined by one space into the text the component checks.
struct Paragraph
{
    std::string file;
    std::size_t firstLine = 1;            // 1-based line number of its first line
    OUString text;                        // the lines (each converted from UTF-8) joined by U+0020
    std::vector<std::int32_t> lineStarts; // UTF-16 offset of each line in text
    std::vector<std::int32_t>
        lineEnds; // UTF-16 offset just behind each line (before the joining space)

    std::size_t lineCount() const { return lineStarts.size(); }
    std::u16string_view line(std::size_t index) const;
};

// Builds paragraphs from UTF-8 lines fed one at a time, so that a long input is never held whole.
class ParagraphSplitter
{
public:
    explicit ParagraphSplitter(std::string file) : m_file(std::move(file)) {}
    // One line without its LF (a CR before it is dropped); returns the paragraph that a blank line
    // completes. A UTF-8 byte order mark at the start of the first line is dropped.
    std::optional<Paragraph> addLine(std::string_view line);
    // The paragraph still open at the end of the input.
    std::optional<Paragraph> finish();

private:
    std::string m_file;
    std::size_t m_lineNumber = 0;
    Paragraph m_current;
    std::u16string m_text;
};

// Splits UTF-8 text into paragraphs. A line ends at LF (a CR before it is dropped); a blank line
// holds nothing but spaces and tabs. A UTF-8 byte order mark at the start is dropped.
std::vector<Paragraph> splitParagraphs(std::string_view content, const std::string& file);

struct LinePosition
{
    std::size_t lineIndex = 0; // index into the paragraph's lines
    std::size_t line = 1;      // 1-based line number in the file
    std::size_t column = 1;    // 1-based, in Unicode characters of the original line
};

// The line and column of a UTF-16 offset, clamped into the paragraph first. An offset on a
// joining space belongs to the line before it (one column behind its end).
LinePosition locate(const Paragraph& paragraph, std::int64_t offset);

// Unicode characters in a stretch of UTF-16 (a surrogate pair counts once; a lone surrogate
// counts as one character).
std::size_t countCharacters(std::u16string_view text);
} // namespace velto::cli
