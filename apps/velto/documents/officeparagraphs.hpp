// The paragraphs of an office document as its reader meets them: numbered in the order they
// start, possibly nested (a footnote or a text box inside a paragraph is a paragraph of its own),
// and placed by paragraph number and column.
#pragma once

#include "documents/paragraphs.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
class OfficeParagraphs
{
public:
    explicit OfficeParagraphs(std::string file);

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
    void advance(Open& open, std::u16string_view added);

    std::string m_file;
    std::size_t m_count = 0;
    std::vector<Open> m_open;
    std::vector<Paragraph> m_done;
};
} // namespace velto::cli
