// The paragraphs of an office document as its reader meets them: numbered in the order they
// start, possibly nested (a footnote or a text box inside a paragraph is a paragraph of its own),
// and placed by paragraph number and column.
#pragma once

#include "documents/paragraphs.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// What reading one office document may cost. An archive entry unpacks to at most
// max(unpackedFloor, unpackedRatio × its packed size), never above unpackedCap (the input bound
// of a file); that bounds the time. What bounds memory is the paragraphs a document makes, so
// those are counted as they grow, up to max(memoryFloor, memoryRatio × the document's size).
struct OfficeLimits
{
    std::uint64_t unpackedCap = 1u << 30;
    std::uint64_t unpackedFloor = 64u << 20;
    std::uint64_t unpackedRatio = 100; // real documents pack 3 to 20 to one
    std::uint64_t memoryFloor = 64u << 20;
    std::uint64_t memoryRatio = 64;

    std::uint64_t unpackedFor(std::uint64_t packedBytes) const
    {
        return std::min(unpackedCap, std::max(unpackedFloor, unpackedRatio * packedBytes));
    }
    std::uint64_t memoryFor(std::uint64_t documentBytes) const
    {
        return std::max(memoryFloor, memoryRatio * documentBytes);
    }
};

class OfficeParagraphs
{
public:
    // Throws DocumentError naming `file` when the paragraphs would take more than `memoryBound`
    // bytes.
    OfficeParagraphs(std::string file, std::uint64_t memoryBound);

    void begin();
    void end();
    bool open() const { return !m_open.empty(); }

    // Text of the innermost open paragraph. With `collapse`, white space (space, tab, CR, LF)
    // runs become one space and white space at the start of the paragraph is dropped.
    void appendText(std::string_view utf8, bool collapse);
    // Characters that stand as they are (spaces of text:s, a tab), never collapsed.
    void appendCharacters(std::u16string_view text);
    // A line break inside the paragraph: a line feed that starts a new line of the paragraph.
    void appendLineBreak();

    // The paragraphs with text, in the order they started.
    std::vector<Paragraph> finish();

private:
    struct Open
    {
        Open(const std::string& file, std::size_t number)
            : builder(file, PlaceKind::Paragraph), number(number)
        {
        }
        ParagraphBuilder builder;
        std::size_t number;
        SourcePlace place; // behind the last character
        bool afterSpace = true;
    };
    void advance(Open& open, std::u16string_view added, std::size_t utf8Bytes);
    void charge(std::uint64_t bytes);

    std::string m_file;
    std::uint64_t m_memoryBound;
    std::uint64_t m_memory = 0;
    std::size_t m_count = 0;
    std::vector<Open> m_open;
    std::vector<Paragraph> m_done;
};
} // namespace velto::cli
