// Paragraphs and their position maps: building them, and the way back from an offset to a
// source place.
#include "documents/paragraphs.hpp"

#include <algorithm>

namespace velto::cli
{
namespace
{
bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Moves an offset inside a surrogate pair to the pair's start.
std::size_t characterStart(std::u16string_view text, std::size_t offset)
{
    if (offset > 0 && offset < text.size() && isLowSurrogate(text[offset]) &&
        isHighSurrogate(text[offset - 1]))
        return offset - 1;
    return offset;
}

// Bytes the text would take in UTF-8, without converting it: "é€😀" gives 2 + 3 + 4 = 9. A lone
// surrogate counts as 3.
std::size_t utf8Length(std::u16string_view text)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
        {
            // The pair's low half is consumed here, or the loop would count it again as a lone
            // surrogate.
            bytes += 4;
            ++i;
        }
        else
            bytes += 3;
    }
    return bytes;
}

// Index of the last span that starts at or before the offset. With spans starting at 0, 5 and 6,
// offset 5 finds the span at 6 as the first one beyond and steps back to index 1. The result is
// usable only if the paragraph has spans, which both callers check first.
std::size_t spanIndex(const Paragraph& paragraph, std::size_t at)
{
    const auto it = std::upper_bound(paragraph.spans.begin(), paragraph.spans.end(), at,
                                     [](std::size_t offset, const SourceSpan& span)
                                     { return offset < static_cast<std::size_t>(span.textStart); });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - paragraph.spans.begin() - 1));
}

// The place `at` code units into a span (its start for a span that is not verbatim).
LinePosition placeIn(const Paragraph& paragraph, const SourceSpan& span, std::size_t at)
{
    LinePosition place;
    place.line = static_cast<std::size_t>(span.line);
    // Spans count columns from 0 but LinePosition::column counts from 1; the UTF-16 and UTF-8
    // columns stay 0-based.
    place.column = static_cast<std::size_t>(span.column) + 1;
    place.utf16Column = static_cast<std::size_t>(span.utf16Column);
    place.utf8Column = static_cast<std::size_t>(span.utf8Column);
    // For a verbatim span with textStart 4 and column 10, offset 6 gives column 10 + 1 + 2 = 13 if
    // both characters are in the BMP.
    if (span.verbatim && at > static_cast<std::size_t>(span.textStart))
    {
        const std::u16string_view inside =
            paragraph.text.view().substr(static_cast<std::size_t>(span.textStart),
                                         at - static_cast<std::size_t>(span.textStart));
        place.column += countCharacters(inside);
        place.utf16Column += inside.size();
        place.utf8Column += utf8Length(inside);
    }
    return place;
}

// Fills in the position relative to the paragraph's own lines, which is independent of the source
// columns set by placeIn().
void addLineFacts(const Paragraph& paragraph, std::size_t at, LinePosition& place)
{
    if (paragraph.lineStarts.empty())
        return;
    // The last line that starts at or before the offset.
    const auto it = std::upper_bound(paragraph.lineStarts.begin(), paragraph.lineStarts.end(),
                                     static_cast<std::int32_t>(at));
    const auto index = static_cast<std::size_t>(
        std::max<std::ptrdiff_t>(0, it - paragraph.lineStarts.begin() - 1));
    const std::u16string_view line = paragraph.line(index);
    const auto start = static_cast<std::size_t>(paragraph.lineStarts[index]);
    const std::size_t within =
        std::min(at, static_cast<std::size_t>(paragraph.lineEnds[index])) - std::min(at, start);
    place.lineIndex = index;
    place.textColumn = countCharacters(line.substr(0, within)) + 1;
}

// The text's length itself is a valid result: it is the place behind the last character, where a
// range may end.
std::size_t clampOffset(const Paragraph& paragraph, std::int64_t offset)
{
    const auto length = static_cast<std::int64_t>(paragraph.text.getLength());
    return static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, length));
}
} // namespace

// The index must be below lineCount(); the view points into text and lasts only as long as that
// does.
std::u16string_view Paragraph::line(std::size_t index) const
{
    return text.view().substr(static_cast<std::size_t>(lineStarts[index]),
                              static_cast<std::size_t>(lineEnds[index] - lineStarts[index]));
}

std::size_t countCharacters(std::u16string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Only a low surrogate right behind a high one is passed over, so a slice that begins in
        // the middle of a pair counts its first unit as a character.
        if (isLowSurrogate(text[i]) && i > 0 && isHighSurrogate(text[i - 1]))
            continue;
        ++count;
    }
    return count;
}

LinePosition locate(const Paragraph& paragraph, std::int64_t offset)
{
    const std::size_t at = characterStart(paragraph.text.view(), clampOffset(paragraph, offset));
    if (paragraph.spans.empty())
        return {};
    LinePosition place = placeIn(paragraph, paragraph.spans[spanIndex(paragraph, at)], at);
    addLineFacts(paragraph, at, place);
    return place;
}

LinePosition locateEnd(const Paragraph& paragraph, std::int64_t offset)
{
    const std::size_t at = characterStart(paragraph.text.view(), clampOffset(paragraph, offset));
    if (paragraph.spans.empty())
        return {};
    // With verbatim spans at 0 and 4, offset 4 belongs to the second span. Stepping back makes
    // placeIn() advance four units through the first one instead, giving the source place right
    // behind its text. A span that is not verbatim has no known source end, so there the next
    // span's start is used.
    std::size_t index = spanIndex(paragraph, at);
    // At the start of a span, the range ends behind the verbatim span before it.
    if (at > 0 && static_cast<std::size_t>(paragraph.spans[index].textStart) == at && index > 0 &&
        paragraph.spans[index - 1].verbatim)
        --index;
    LinePosition place = placeIn(paragraph, paragraph.spans[index], at);
    addLineFacts(paragraph, at, place);
    return place;
}

ParagraphBuilder::ParagraphBuilder(std::string file, PlaceKind places)
    : m_file(std::move(file)), m_places(places)
{
}

// All appends end up here, and it keeps spans, lines and text in step. Span and line starts are
// recorded before the text grows, because length() is then the offset of the first new character.
void ParagraphBuilder::append(std::u16string_view text, const SourcePlace& place, bool verbatim,
                              bool endsLine, std::size_t sourceBytes)
{
    if (text.empty())
        return;
    // Lines open only when text arrives, so a break at the very end leaves no empty last line,
    // whereas two breaks in a row do give an empty line between them: "a\n\nb" has starts 0, 2, 3
    // and ends 1, 2, 4.
    if (!m_lineOpen)
    {
        m_paragraph.lineStarts.push_back(length());
        m_paragraph.lineEnds.push_back(length());
        m_lineOpen = true;
    }
    // Source text that continues exactly where the last verbatim text ended joins its span. An
    // unset m_verbatimEnd equals no place, so text after a replacement or break gets a new span.
    if (!(verbatim && m_verbatimEnd == place))
        m_paragraph.spans.push_back(
            {length(), place.line, place.column, place.utf16Column, place.utf8Column, verbatim});
    m_text.append(text);
    m_verbatimEnd.reset();
    if (verbatim)
        m_verbatimEnd =
            SourcePlace{place.line, place.column + static_cast<std::int32_t>(countCharacters(text)),
                        place.utf16Column + static_cast<std::int32_t>(text.size()),
                        place.utf8Column + static_cast<std::int32_t>(sourceBytes)};
    // lineEnds is left alone for a break, which keeps the joining space or line feed out of the
    // line.
    if (endsLine)
        m_lineOpen = false;
    else
        m_paragraph.lineEnds.back() = length();
}

void ParagraphBuilder::appendSource(std::string_view utf8, const SourcePlace& place)
{
    append(OUString::fromUtf8(utf8).view(), place, true, false, utf8.size());
}

void ParagraphBuilder::appendReplacement(std::u16string_view text, const SourcePlace& place)
{
    append(text, place, false, false, 0);
}

void ParagraphBuilder::appendLineBreak(std::u16string_view text, const SourcePlace& place)
{
    append(text, place, false, true, 0);
}

void ParagraphBuilder::suppress(Suppression suppression)
{
    m_paragraph.suppressions.push_back(std::move(suppression));
}

// Hands over the collected paragraph and resets all state except the file name and place kind, so
// the builder can be used for the next one.
Paragraph ParagraphBuilder::finish(std::size_t number)
{
    Paragraph done = std::move(m_paragraph);
    // A moved-from object has no dependable content, so it is replaced by a fresh one.
    m_paragraph = Paragraph{};
    m_lineOpen = false;
    m_verbatimEnd.reset();
    done.file = m_file;
    done.places = m_places;
    done.number = number;
    // Spans are in text order, so the first one holds the line of the first character.
    done.firstLine = done.spans.empty() ? 1 : static_cast<std::size_t>(done.spans.front().line);
    done.text = OUString(std::u16string_view(m_text));
    m_text.clear();
    done.spans.shrink_to_fit();
    done.lineStarts.shrink_to_fit();
    done.lineEnds.shrink_to_fit();
    return done;
}

// Keeps only a view, so the source text must outlive the index. For "a\nb\n" the starts are 0, 2
// and 4; a CR before the LF stays part of the line it ends.
LineIndex::LineIndex(std::string_view source) : m_source(source)
{
    m_lineStarts.push_back(0);
    for (std::size_t i = source.find('\n'); i != std::string_view::npos;
         i = source.find('\n', i + 1))
        m_lineStarts.push_back(i + 1);
}

SourcePlace LineIndex::placeOf(std::size_t byteOffset)
{
    byteOffset = std::min(byteOffset, m_source.size());
    // The first start beyond the offset has the 0-based index that equals the 1-based number of
    // the line wanted. An offset right at a line start belongs to that new line.
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), byteOffset);
    const auto line = static_cast<std::size_t>(it - m_lineStarts.begin()); // 1-based
    const std::size_t lineStart = m_lineStarts[line - 1];
    // Continue from the last place when it lies on the same line before this one.
    std::size_t from = lineStart;
    SourcePlace place{static_cast<std::int32_t>(line), 0, 0, 0};
    // Going backwards or to another line fails this test and the scan restarts at the line's
    // beginning, which costs time but gives the same result.
    if (m_last.line == place.line && m_lastOffset <= byteOffset && m_lastOffset >= lineStart)
    {
        from = m_lastOffset;
        place = m_last;
    }
    for (std::size_t i = from; i < byteOffset; ++i)
    {
        const auto byte = static_cast<unsigned char>(m_source[i]);
        place.utf8Column += 1;
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte
        place.column += 1;
        // The lead byte stands for the whole character, and one from 0xF0 up needs a surrogate
        // pair. In "é😀x" the x, at byte 6, gets column 2, utf16Column 3 and utf8Column 6.
        place.utf16Column += byte >= 0xF0 ? 2 : 1;
    }
    m_lastOffset = byteOffset;
    m_last = place;
    return place;
}
} // namespace velto::cli
