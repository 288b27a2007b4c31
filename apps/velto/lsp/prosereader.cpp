// The documents' readers adapted to byte offsets: the language server works on the bytes of the
// document the client holds, the readers on lines of a file.
#include "lsp/prosereader.hpp"

#include "documents/paragraphs.hpp"
#include "lsp/textdocument.hpp"

#include <algorithm>

namespace velto::lsp
{
namespace
{
bool endsWith(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b)
                      { return (b >= 'A' && b <= 'Z' ? char(b + 32) : b) == a; });
}

// Start offsets of the lines as the plain-text reader counts them: a line ends at LF, a CR before
// it is dropped, a byte order mark at the start is not part of the first line.
std::vector<std::size_t> readerLineStarts(std::string_view document)
{
    std::vector<std::size_t> starts{document.starts_with("\xEF\xBB\xBF") ? 3u : 0u};
    for (std::size_t i = starts[0]; i < document.size(); ++i)
        if (document[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

// Fills offsets for the UTF-16 units [unitBegin, unitEnd) of a paragraph line whose bytes start
// at `byte`.
void mapLine(std::string_view document, std::size_t byte, std::size_t unitBegin,
             std::size_t unitEnd, std::vector<std::size_t>& offsets)
{
    std::size_t unit = unitBegin;
    while (unit < unitEnd)
    {
        const std::size_t n = byte < document.size() ? utf8SequenceAt(document, byte) : 1;
        offsets[unit++] = byte;
        if (n == 4 && unit < unitEnd)
            offsets[unit++] = byte; // the low surrogate belongs to the same character
        byte += n;
    }
}

std::vector<ProseParagraph> readPlainText(std::string_view document)
{
    const std::vector<std::size_t> lineStarts = readerLineStarts(document);
    const auto lineEnd = [&](std::size_t line)
    {
        std::size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : document.size();
        if (end > lineStarts[line] && document[end - 1] == '\r')
            --end;
        return end;
    };

    std::vector<ProseParagraph> prose;
    for (const cli::Paragraph& paragraph : cli::splitParagraphs(document, {}))
    {
        ProseParagraph p;
        p.text = paragraph.text;
        const auto length = static_cast<std::size_t>(paragraph.text.getLength());
        p.offsets.assign(length + 1, 0);
        for (std::size_t i = 0; i < paragraph.lineCount(); ++i)
        {
            const std::size_t line = paragraph.firstLine - 1 + i;
            const auto begin = static_cast<std::size_t>(paragraph.lineStarts[i]);
            const auto end = static_cast<std::size_t>(paragraph.lineEnds[i]);
            mapLine(document, lineStarts[line], begin, end, p.offsets);
            // The joining space, and the end of the paragraph, sit at the end of the line.
            const std::size_t behind = std::min(lineEnd(line), document.size());
            if (end <= length)
                p.offsets[end] = behind;
        }
        // A malformed stretch may map behind the line end; keep the offsets in order.
        for (std::size_t i = 1; i < p.offsets.size(); ++i)
            p.offsets[i] = std::max(p.offsets[i], p.offsets[i - 1]);
        prose.push_back(std::move(p));
    }
    return prose;
}
} // namespace

DocumentFormat formatOf(std::string_view languageId, std::string_view uri)
{
    if (!languageId.empty())
        return languageId == "markdown" ? DocumentFormat::Markdown : DocumentFormat::PlainText;
    return endsWith(uri, ".md") || endsWith(uri, ".markdown") ? DocumentFormat::Markdown
                                                              : DocumentFormat::PlainText;
}

std::vector<ProseParagraph> readProse(std::string_view document, DocumentFormat format)
{
    // Markdown goes through the plain-text reader until the Markdown reader is in.
    (void)format;
    return readPlainText(document);
}
} // namespace velto::lsp
