// The streaming text reader: lines are gathered up to a blank line and that paragraph's lines
// are split by the plain-text reader, then moved to their place in the file.
#include "documents/textparagraphs.hpp"

#include "documents/plaintext.hpp"

#include "core/messages.hpp"

#include <unicode/utf8.h>

#include <cstdint>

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

void TextSniffer::addLine(std::string_view line)
{
    ++m_lines;
    m_bytes += line.size() + 1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    std::int32_t i = 0;
    bool bad = false;
    while (i < length)
    {
        const std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
        {
            m_invalid += static_cast<std::size_t>(i - at);
            bad = true;
        }
        else if (c == 0)
            m_nul = true;
    }
    if (bad && m_firstBadLine == 0)
        m_firstBadLine = m_lines;
}

TextVerdict TextSniffer::verdict() const
{
    const bool mostlyInvalid =
        m_bytes > 0 && static_cast<double>(m_invalid) > MOST_INVALID_SHARE * double(m_bytes);
    return {!m_nul && !mostlyInvalid, m_firstBadLine};
}

TextParagraphs::TextParagraphs(std::unique_ptr<InputStream> in, bool judge,
                               std::function<void(const std::string&)> warn)
    : m_judging(judge), m_watching(judge), m_warn(std::move(warn)), m_in(std::move(in)),
      m_file(m_in->name())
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

bool TextParagraphs::readMore()
{
    if (m_ended)
        return false;
    if (!m_in->readLine(m_line))
    {
        m_ended = true;
        split();
        return false;
    }
    ++m_lineNumber;
    if (m_judging || m_watching)
        m_sniffer.addLine(m_line);
    if (isBlank(m_line))
    {
        split();
        return true;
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
    std::string_view line = m_line;
    if (m_lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    m_chunk.append(line.data(), line.size());
    m_chunk += '\n';
    return true;
}

std::optional<Paragraph> TextParagraphs::next()
{
    if (m_judging)
    {
        // Nothing is given before the start of the input is judged: its first paragraph, or
        // TEXT_SNIFF_BYTES when that is longer (a pipe is not waited for beyond that paragraph).
        while (m_ready.empty() && m_sniffer.bytes() < TEXT_SNIFF_BYTES && readMore())
        {
        }
        m_judging = false;
        if (!m_sniffer.verdict().text)
            throw InputError(notText(m_file));
    }
    while (m_ready.empty() && readMore())
    {
    }
    // Further down, the lines are only watched for the first invalid UTF-8, to say it once.
    if (m_watching && m_sniffer.verdict().firstBadLine != 0)
    {
        m_watching = false;
        if (m_warn)
            m_warn(invalidUtf8(m_file, m_sniffer.verdict().firstBadLine));
    }
    if (m_ready.empty())
        return std::nullopt;
    Paragraph p = std::move(m_ready.front());
    m_ready.pop_front();
    return p;
}

std::unique_ptr<ParagraphSource> openDocument(const InputFile& file,
                                              std::optional<InputFormat> forced,
                                              std::function<void(const std::string&)> warn)
{
    const InputFormat format = forced.value_or(
        file.name == "-" ? InputFormat::Text
                         : inputFormatOfPath(file.name).value_or(InputFormat::Text));
    auto in = std::make_unique<InputStream>(file.name);
    if (format == InputFormat::Text)
        return std::make_unique<TextParagraphs>(std::move(in), !forced, std::move(warn));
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
