// The plain-text reader.
#include "documents/plaintext.hpp"

namespace velto::cli
{
namespace
{
// Cuts the content into lines and feeds each non-blank one to a single builder, with a space
// between neighbours; a blank line or the end of the content closes the paragraph. Line numbers
// start at 1 for the content given, so a caller passing a piece of a file must shift them, as
// TextParagraphs::split() does.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// An empty line counts as blank too, since the search then finds nothing. The caller must have
// removed the CR first.
bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}
} // namespace

std::vector<Paragraph> splitParagraphs(std::string_view content, const std::string& file)
{
    if (content.starts_with(BYTE_ORDER_MARK))
        content.remove_prefix(BYTE_ORDER_MARK.size());

    std::vector<Paragraph> paragraphs;
    ParagraphBuilder builder(file, PlaceKind::Line);
    std::int32_t lineNumber = 0;
    SourcePlace lineEnd; // just behind the line before, where its joining space maps
    while (!content.empty())
    {
        ++lineNumber;
        const auto newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        if (isBlank(line))
        {
            // Skipping an empty builder keeps repeated blank lines from yielding empty paragraphs.
            if (!builder.empty())
                paragraphs.push_back(builder.finish(paragraphs.size() + 1));
            continue;
        }
        if (!builder.empty())
            builder.appendLineBreak(u" ", lineEnd);
        // Each line is converted on its own, so a malformed sequence never swallows the joining
        // space.
        const std::int32_t before = builder.length();
        builder.appendSource(line, {lineNumber, 0, 0, 0});
        const std::u16string_view added = builder.text().substr(static_cast<std::size_t>(before));
        lineEnd = {lineNumber, static_cast<std::int32_t>(countCharacters(added)),
                   static_cast<std::int32_t>(added.size()), static_cast<std::int32_t>(line.size())};
    }
    if (!builder.empty())
        paragraphs.push_back(builder.finish(paragraphs.size() + 1));
    return paragraphs;
}
} // namespace velto::cli
