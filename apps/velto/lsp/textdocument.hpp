// The text of an open document and the conversion between protocol positions (line and
// character in the negotiated encoding) and byte offsets into its UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velto::lsp
{
enum class PositionEncoding
{
    Utf16, // the protocol's default
    Utf8
};

struct Position
{
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

class TextDocument
{
public:
    TextDocument() = default;
    explicit TextDocument(std::string text);

    const std::string& text() const noexcept { return m_text; }
    std::size_t lineCount() const noexcept { return m_lineStarts.size(); }

    // The byte offset of a position. A line past the end is the end of the text; a character
    // past the end of its line is the end of the line (before its line break); a character
    // inside a UTF-8 sequence or a surrogate pair is the start of that character.
    std::size_t offsetOf(Position position, PositionEncoding encoding) const;
    // The position of a byte offset (clamped to the text).
    Position positionOf(std::size_t offset, PositionEncoding encoding) const;

    void setText(std::string text);
    // Replaces the bytes [begin, end) (clamped, begin <= end) by `replacement`.
    void replace(std::size_t begin, std::size_t end, std::string_view replacement);

private:
    void indexLines();
    std::size_t lineContentEnd(std::size_t line) const;

    std::string m_text;
    std::vector<std::size_t> m_lineStarts{0}; // a line ends at LF, CRLF or CR
};

// Bytes of the UTF-8 sequence at text[i]: 1 for a byte that does not start a complete sequence,
// which the host's lenient conversion turns into one U+FFFD.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i);
} // namespace velto::lsp
