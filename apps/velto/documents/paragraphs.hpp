// A paragraph as the readers of velto make it: the text the component checks and the map from
// every UTF-16 offset of that text back to its place in the source document.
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
// How a place in a document reads: a line and column of the file (text, Markdown) or a
// paragraph number and column (OpenDocument, Word).
enum class PlaceKind
{
    Line,
    Paragraph
};

// A stretch of a paragraph's text and the source place where it starts. In a verbatim span the
// text is the source's own characters, one for one, so an offset inside it advances the columns;
// every offset of any other span (a joining space, an entity, a soft break) maps to its start.
struct SourceSpan
{
    std::int32_t textStart = 0; // UTF-16 offset in the paragraph's text
    std::int32_t line = 1;   // 1-based source line; the paragraph number for PlaceKind::Paragraph
    std::int32_t column = 0; // 0-based, Unicode characters before it on that line
    std::int32_t utf16Column = 0; // 0-based, UTF-16 code units before it on that line
    std::int32_t utf8Column = 0;  // 0-based, UTF-8 bytes before it on that line
    bool verbatim = true;
};

// Findings that an inline switch turns off: those whose start lies in [start, end) of the text
// (or on the source line `line`, when it is not 0) and whose rule is listed (every rule when the
// list is empty).
struct Suppression
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t line = 0;
    std::vector<std::string> rules;
};

struct Paragraph
{
    std::string file;
    PlaceKind places = PlaceKind::Line;
    std::size_t number = 1;    // 1-based, in document order within its file
    std::size_t firstLine = 1; // source line of its first character (PlaceKind::Line)
    OUString text;             // what the component checks
    // The stretches of text that lie on one source line (or one visual line of an office
    // paragraph), for showing a finding in its context; lineEnds stop before a joining space.
    std::vector<std::int32_t> lineStarts;
    std::vector<std::int32_t> lineEnds;
    std::vector<SourceSpan> spans; // sorted by textStart; the first starts at 0
    std::vector<Suppression> suppressions;

    std::size_t lineCount() const { return lineStarts.size(); }
    std::u16string_view line(std::size_t index) const;
};

// The source place of a UTF-16 offset of a paragraph.
struct LinePosition
{
    std::size_t lineIndex = 0;   // index into the paragraph's lines
    std::size_t line = 1;        // 1-based source line (PlaceKind::Paragraph: paragraph number)
    std::size_t column = 1;      // 1-based, in Unicode characters of the source line
    std::size_t textColumn = 1;  // 1-based, in Unicode characters of the paragraph's line
    std::size_t utf16Column = 0; // 0-based, in UTF-16 code units of the source line
    std::size_t utf8Column = 0;  // 0-based, in UTF-8 bytes of the source line
};

// The place of the character at `offset`, clamped into the paragraph first. An offset inside a
// surrogate pair is the place of that character.
LinePosition locate(const Paragraph& paragraph, std::int64_t offset);
// The place just behind the character before `offset`: the end of a range that ends there (for
// "*word*", the end of "word" is before the closing mark, not at the next text).
LinePosition locateEnd(const Paragraph& paragraph, std::int64_t offset);

// Unicode characters in a stretch of UTF-16 (a surrogate pair counts once; a lone surrogate
// counts as one character).
std::size_t countCharacters(std::u16string_view text);

// A place in a source file.
struct SourcePlace
{
    std::int32_t line = 1;
    std::int32_t column = 0; // 0-based, as in SourceSpan
    std::int32_t utf16Column = 0;
    std::int32_t utf8Column = 0;
    bool operator==(const SourcePlace&) const = default;
};

// Builds one paragraph at a time: readers append verbatim source text and replacements, and
// mark where a source line ends inside the paragraph.
class ParagraphBuilder
{
public:
    ParagraphBuilder(std::string file, PlaceKind places);

    // UTF-8 source text starting at `place`, copied as it stands.
    void appendSource(std::string_view utf8, const SourcePlace& place);
    // Text standing for source that starts at `place` (every offset in it maps there).
    void appendReplacement(std::u16string_view text, const SourcePlace& place);
    // A break between source lines within the paragraph: `text` (a space, or a line feed of an
    // office document) stands for it and the next characters start a new line of the paragraph.
    void appendLineBreak(std::u16string_view text, const SourcePlace& place);

    void suppress(Suppression suppression);

    bool empty() const { return m_text.empty(); }
    std::int32_t length() const { return static_cast<std::int32_t>(m_text.size()); }
    std::u16string_view text() const { return m_text; }

    // The paragraph so far with its number; the builder starts empty again.
    Paragraph finish(std::size_t number);

private:
    void append(std::u16string_view text, const SourcePlace& place, bool verbatim, bool endsLine,
                std::size_t sourceBytes);

    std::string m_file;
    PlaceKind m_places;
    std::u16string m_text;
    Paragraph m_paragraph;
    bool m_lineOpen = false;
    // Where the last span ends in the source, when it is verbatim: text that continues there
    // extends it instead of starting a span of its own.
    std::optional<SourcePlace> m_verbatimEnd;
};

// The offset of the first character of a UTF-8 source line (after a CR LF or LF) for every line,
// and the source place of a byte offset. Places are asked for mostly in increasing order, which
// is then linear in the length of the text.
class LineIndex
{
public:
    explicit LineIndex(std::string_view source);

    SourcePlace placeOf(std::size_t byteOffset);

private:
    std::string_view m_source;
    std::vector<std::size_t> m_lineStarts;
    // The last place asked for, to continue from.
    std::size_t m_lastOffset = 0;
    SourcePlace m_last;
};
} // namespace velto::cli
