// Paragraphs of office documents.
#include "documents/officeparagraphs.hpp"

#include "documents/documentreader.hpp"

#include <algorithm>

namespace velto::cli
{
namespace
{
// What a kept paragraph's own heap blocks take beyond their contents, roughly.
constexpr std::uint64_t PARAGRAPH_HEAP_BYTES = 128;

// Testing single bytes is enough for UTF-8, since every byte of a multi-byte character is 0x80 or
// above. A no-break space is not matched and so never collapses.
bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

OfficeParagraphs::OfficeParagraphs(std::string file, std::uint64_t memoryBound)
    : m_file(std::move(file)), m_memoryBound(memoryBound)
{
}

// The total only grows: text of a paragraph that end() later drops stays counted. Reaching the
// bound exactly is still allowed.
void OfficeParagraphs::charge(std::uint64_t bytes)
{
    m_memory += bytes;
    if (m_memory > m_memoryBound)
        throw DocumentError(m_file + ": its text would take more than " +
                            std::to_string(m_memoryBound) + " bytes of memory (refused)");
}

void OfficeParagraphs::begin()
{
    // The number is taken at the start, so a paragraph that end() drops leaves a gap: with an
    // empty second paragraph, the kept ones are 1 and 3.
    m_open.emplace_back(m_file, ++m_count);
    m_open.back().place.line = static_cast<std::int32_t>(m_count);
}

void OfficeParagraphs::end()
{
    if (m_open.empty())
        return;
    Open& open = m_open.back();
    if (!open.builder.empty())
    {
        Paragraph paragraph = open.builder.finish(open.number);
        const std::u16string_view text = paragraph.text.view();
        if (text.find_first_not_of(u" \t\n") != std::u16string_view::npos)
        {
            // The characters were charged in advance() as they came; this adds the fixed cost and
            // the maps. The factor 2 covers lineStarts and lineEnds, which have equal length.
            charge(sizeof(Paragraph) + PARAGRAPH_HEAP_BYTES + paragraph.file.size() +
                   (paragraph.spans.size() * sizeof(SourceSpan)) +
                   (paragraph.lineStarts.size() * 2 * sizeof(std::int32_t)));
            m_done.push_back(std::move(paragraph));
        }
    }
    m_open.pop_back();
}

// Moves the place behind text just appended, in all three units: an emoji outside the BMP adds 1
// to column, 2 to utf16Column and 4 to utf8Column.
void OfficeParagraphs::advance(Open& open, std::u16string_view added, std::size_t utf8Bytes)
{
    charge(added.size() * sizeof(char16_t));
    open.place.column += static_cast<std::int32_t>(countCharacters(added));
    open.place.utf16Column += static_cast<std::int32_t>(added.size());
    open.place.utf8Column += static_cast<std::int32_t>(utf8Bytes);
}

void OfficeParagraphs::appendText(std::string_view utf8, bool collapse)
{
    if (m_open.empty() || utf8.empty())
        return;
    Open& open = m_open.back();
    if (!collapse)
    {
        const std::int32_t before = open.builder.length();
        open.builder.appendSource(utf8, open.place);
        // The builder did the conversion to UTF-16, so the new characters are read back from it,
        // from the old length on.
        advance(open, open.builder.text().substr(static_cast<std::size_t>(before)), utf8.size());
        open.afterSpace = false;
        return;
    }
    std::string collapsed;
    collapsed.reserve(utf8.size());
    for (const char c : utf8)
    {
        if (!isXmlSpace(c))
        {
            collapsed.push_back(c);
            open.afterSpace = false;
        }
        else if (!open.afterSpace)
        {
            collapsed.push_back(' ');
            open.afterSpace = true;
        }
    }
    // The nested call clears afterSpace, so the value is put back afterwards. That lets a run of
    // spaces collapse across elements: "a " followed by " b" gives "a b". Columns count the
    // collapsed text, not the bytes in the XML.
    const bool afterSpace = open.afterSpace;
    appendText(collapsed, false);
    open.afterSpace = afterSpace;
}

void OfficeParagraphs::appendCharacters(std::u16string_view text)
{
    if (m_open.empty() || text.empty())
        return;
    Open& open = m_open.back();
    const std::string utf8 = OUString(text).toStdString();
    open.builder.appendSource(utf8, open.place);
    advance(open, text, utf8.size());
    open.afterSpace = false;
}

void OfficeParagraphs::appendLineBreak()
{
    if (m_open.empty())
        return;
    Open& open = m_open.back();
    open.builder.appendLineBreak(u"\n", open.place);
    // The line feed takes one column and the line stays the paragraph number, so columns run on
    // across the visual lines of a paragraph.
    advance(open, u"\n", 1);
    open.afterSpace = false;
}

std::vector<Paragraph> OfficeParagraphs::finish()
{
    while (!m_open.empty())
        end();
    // Paragraphs are stored as they close, so a footnote numbered 2 arrives before the paragraph 1
    // that contains it; sorting restores the order of their starts.
    std::stable_sort(m_done.begin(), m_done.end(),
                     [](const Paragraph& a, const Paragraph& b) { return a.number < b.number; });
    return std::move(m_done);
}
} // namespace velto::cli
