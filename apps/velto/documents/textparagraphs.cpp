// The streaming text reader: lines are gathered up to a blank line and that paragraph's lines
// are split by the plain-text reader, then moved to their place in the file.
#include "documents/textparagraphs.hpp"

#include "documents/plaintext.hpp"

namespace velto::cli
{
namespace
{
bool isBlank(std::string_view line)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The paragraphs of a document read whole.
class ReadParagraphs : public ParagraphSource
{
public:
    explicit ReadParagraphs(std::vector<Paragraph> paragraphs) : m_paragraphs(std::move(paragraphs))
    {
    }
    std::optional<Paragraph> next() override
    {
        if (m_next == m_paragraphs.size())
            return std::nullopt;
        return std::move(m_paragraphs[m_next++]);
    }

private:
    std::vector<Paragraph> m_paragraphs;
    std::size_t m_next = 0;
};
} // namespace

TextParagraphs::TextParagraphs(std::unique_ptr<InputStream> in)
    : m_in(std::move(in)), m_file(m_in->name())
{
}

void TextParagraphs::split()
{
    if (m_chunk.empty())
        return;
    for (auto& p : splitParagraphs(m_chunk, m_file))
    {
        const auto shift = static_cast<std::int32_t>(m_chunkLine);
        p.firstLine += m_chunkLine;
        for (auto& span : p.spans)
            span.line += shift;
        for (auto& suppression : p.suppressions)
            if (suppression.line != 0)
                suppression.line += shift;
        p.number = ++m_paragraphs;
        m_ready.push_back(std::move(p));
    }
    m_chunk.clear();
}

std::optional<Paragraph> TextParagraphs::next()
{
    while (m_ready.empty() && !m_ended)
    {
        if (!m_in->readLine(m_line))
        {
            m_ended = true;
            split();
            break;
        }
        ++m_lineNumber;
        if (isBlank(m_line))
        {
            split();
            continue;
        }
        if (m_chunk.empty())
        {
            m_chunkLine = m_lineNumber - 1;
            // A blank line first, so that a byte order mark further down is not taken for the
            // file's own.
            if (m_chunkLine > 0)
            {
                m_chunk.push_back('\n');
                --m_chunkLine;
            }
        }
        // A byte order mark counts only at the start of the file.
        std::string_view line = m_line;
        if (m_lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        m_chunk.append(line.data(), line.size());
        m_chunk += '\n';
    }
    if (m_ready.empty())
        return std::nullopt;
    Paragraph p = std::move(m_ready.front());
    m_ready.pop_front();
    return p;
}

std::unique_ptr<ParagraphSource> openDocument(const InputFile& file,
                                              std::optional<InputFormat> forced)
{
    const InputFormat format = forced.value_or(
        file.name == "-" ? InputFormat::Text
                         : inputFormatOfPath(file.name).value_or(InputFormat::Text));
    auto in = std::make_unique<InputStream>(file.name);
    if (format == InputFormat::Text)
        return std::make_unique<TextParagraphs>(std::move(in));
    // The other formats are read whole (within the input bound).
    std::string content;
    char buffer[64 * 1024];
    while (const std::size_t n = in->read(buffer, sizeof buffer))
        content.append(buffer, n);
    try
    {
        return std::make_unique<ReadParagraphs>(readDocument(content, in->name(), format));
    }
    catch (const DocumentError& e)
    {
        throw InputError(e.what());
    }
}
} // namespace velto::cli
