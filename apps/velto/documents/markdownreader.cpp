// The Markdown reader: md4c parses CommonMark (with tables, strikethrough, task lists and
// permissive autolinks) and reports every piece of text with a pointer into the source, which is
// the source place of the piece.
#include "documents/markdownreader.hpp"

#include <libxml/HTMLparser.h>
#include <md4c.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace velto::cli
{
namespace
{
constexpr unsigned PARSER_FLAGS =
    MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_PERMISSIVEAUTOLINKS;
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::u16string_view REPLACEMENT = u"\uFFFD";
constexpr std::u16string_view PLACEHOLDER = u"\uFFFC";
constexpr std::string_view COMMENT_OPEN = "<!--";
constexpr std::string_view COMMENT_CLOSE = "-->";
constexpr std::string_view SWITCH_PREFIX = "velto-";
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// The length of a leading YAML front matter: a first line "---" and everything up to and
// including the next line that is "---" or "..."; 0 when there is none.
std::size_t frontMatterLength(std::string_view text)
{
    const auto lineOf = [&](std::size_t start, std::size_t& next)
    {
        const auto end = text.find('\n', start);
        next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, next - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                                 line.back() == '\t'))
            line.remove_suffix(1);
        return line;
    };
    std::size_t next = 0;
    if (lineOf(0, next) != "---" || next >= text.size())
        return 0;
    while (next < text.size())
    {
        std::size_t after = 0;
        const std::string_view line = lineOf(next, after);
        if (line == "---" || line == "...")
            return after;
        next = after;
    }
    return 0;
}

void appendCodePoint(std::u16string& out, char32_t c)
{
    if (c == 0 || c > MAX_CODE_POINT || (c >= 0xD800 && c <= 0xDFFF))
        out += REPLACEMENT;
    else if (c >= 0x10000)
    {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    else
        out.push_back(static_cast<char16_t>(c));
}

// "&amp;", "&#233;", "&#x1F600;": what the entity stands for (U+FFFD for a name the HTML 4 table
// does not know).
std::u16string decodeEntity(std::string_view entity)
{
    std::u16string out;
    if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';')
        return out.assign(REPLACEMENT);
    const std::string_view body = entity.substr(1, entity.size() - 2);
    if (body.front() == '#')
    {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        std::uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        if (error != std::errc() || end != digits.data() + digits.size())
            value = 0;
        appendCodePoint(out, value);
        return out;
    }
    const std::string name(body);
    const htmlEntityDesc* known = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    appendCodePoint(out, known ? known->value : 0);
    return out;
}

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    while (!(text = trim(text)).empty())
    {
        const auto end = std::min(text.find_first_of(" \t\r\n"), text.size());
        out.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

// A piece of text inside a link, kept until the link ends: an autolink's text is its address and
// is never sent.
struct Piece
{
    MD_TEXTTYPE type;
    const char* text;
    std::size_t size;
};

class MarkdownReader
{
public:
    // A byte order mark is no character of the first line.
    MarkdownReader(std::string_view source, const std::string& file)
        : m_source(source.starts_with(BYTE_ORDER_MARK) ? source.substr(BYTE_ORDER_MARK.size())
                                                       : source),
          m_lines(m_source), m_builder(file, PlaceKind::Line)
    {
    }

    std::vector<Paragraph> read()
    {
        std::string_view body = m_source;
        body.remove_prefix(frontMatterLength(body));

        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = PARSER_FLAGS;
        parser.enter_block = [](MD_BLOCKTYPE type, void*, void* self)
        { return static_cast<MarkdownReader*>(self)->block(type, true); };
        parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self)
        { return static_cast<MarkdownReader*>(self)->block(type, false); };
        parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self)
        { return static_cast<MarkdownReader*>(self)->span(type, detail, true); };
        parser.leave_span = [](MD_SPANTYPE type, void* detail, void* self)
        { return static_cast<MarkdownReader*>(self)->span(type, detail, false); };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self)
        { return static_cast<MarkdownReader*>(self)->text(type, text, size); };
        md_parse(body.data(), static_cast<MD_SIZE>(body.size()), &parser, this);
        flush();
        return std::move(m_paragraphs);
    }

private:
    bool inSource(const char* text) const
    {
        return text >= m_source.data() && text < m_source.data() + m_source.size();
    }
    std::size_t offsetOf(const char* text) const
    {
        return static_cast<std::size_t>(text - m_source.data());
    }

    int block(MD_BLOCKTYPE type, bool enter)
    {
        // Every block boundary ends the paragraph so far: a list item's own text ends where a
        // nested list starts, and every table cell is a paragraph.
        flush();
        if (type == MD_BLOCK_HTML)
            m_inHtmlBlock = enter;
        return 0;
    }

    int span(MD_SPANTYPE type, void* detail, bool enter)
    {
        if (type == MD_SPAN_CODE)
            m_codeSpanStarts = enter;
        if (type != MD_SPAN_A)
            return 0;
        if (enter)
        {
            const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
            m_href.assign(link->href.text, link->href.size);
            m_inLink = true;
            m_linkPieces.clear();
            return 0;
        }
        m_inLink = false;
        std::string shown;
        for (const auto& piece : m_linkPieces)
            if (piece.type == MD_TEXT_NORMAL || piece.type == MD_TEXT_ENTITY)
                shown.append(piece.text, piece.size);
        const bool autolink =
            shown == m_href || "http://" + shown == m_href || "mailto:" + shown == m_href;
        if (!autolink)
            for (const auto& piece : m_linkPieces)
                add(piece.type, piece.text, piece.size);
        else if (!m_linkPieces.empty() && inSource(m_linkPieces.front().text))
            placeholder(m_linkPieces.front().text);
        m_linkPieces.clear();
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        if (type == MD_TEXT_HTML)
        {
            if (inSource(text))
                switches(std::string_view(text, size), offsetOf(text));
            return 0;
        }
        if (m_inHtmlBlock || type == MD_TEXT_LATEXMATH)
            return 0;
        // Code is never sent; a code span leaves one placeholder (a code block nothing).
        if (type == MD_TEXT_CODE && !std::exchange(m_codeSpanStarts, false))
            return 0;
        if (m_inLink)
        {
            m_linkPieces.push_back({type, text, size});
            return 0;
        }
        add(type, text, size);
        return 0;
    }

    void add(MD_TEXTTYPE type, const char* text, std::size_t size)
    {
        switch (type)
        {
        case MD_TEXT_NORMAL:
            if (inSource(text))
            {
                m_builder.appendSource(std::string_view(text, size),
                                       m_lines.placeOf(offsetOf(text)));
                m_end = offsetOf(text) + size;
            }
            else
                m_builder.appendReplacement(OUString::fromUtf8(std::string_view(text, size)).view(),
                                            m_lines.placeOf(m_end));
            break;
        case MD_TEXT_ENTITY:
            if (inSource(text))
            {
                m_builder.appendReplacement(decodeEntity(std::string_view(text, size)),
                                            m_lines.placeOf(offsetOf(text)));
                m_end = offsetOf(text) + size;
            }
            break;
        case MD_TEXT_CODE:
            if (inSource(text))
                placeholder(text);
            break;
        case MD_TEXT_NULLCHAR:
            m_builder.appendReplacement(REPLACEMENT, m_lines.placeOf(m_end));
            break;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            // A line break within the paragraph reads as a space, placed behind the line's text
            // (and its closing marks).
            m_builder.appendLineBreak(u" ", m_lines.placeOf(lineContentEnd(m_end)));
            break;
        default:
            break;
        }
    }

    // What stands for inline code or an address: an object replacement character, which reads
    // as neither a word, a space nor punctuation, so the text around it stays as written.
    void placeholder(const char* text)
    {
        m_builder.appendReplacement(PLACEHOLDER, m_lines.placeOf(offsetOf(text)));
    }

    // The offset behind the last character other than a blank on the line of `offset`.
    std::size_t lineContentEnd(std::size_t offset) const
    {
        std::size_t end = std::min(m_source.find('\n', offset), m_source.size());
        while (end > offset &&
               (m_source[end - 1] == ' ' || m_source[end - 1] == '\t' || m_source[end - 1] == '\r'))
            --end;
        return end;
    }

    // The inline switches in raw HTML: <!-- velto-disable [RULE...] -->, <!-- velto-enable
    // [RULE...] -->, <!-- velto-disable-line [RULE...] -->.
    void switches(std::string_view html, std::size_t offset)
    {
        for (std::size_t at = html.find(COMMENT_OPEN); at != std::string_view::npos;
             at = html.find(COMMENT_OPEN, at + 1))
        {
            const auto close = html.find(COMMENT_CLOSE, at + COMMENT_OPEN.size());
            if (close == std::string_view::npos)
                return;
            const std::vector<std::string> parts =
                words(html.substr(at + COMMENT_OPEN.size(), close - at - COMMENT_OPEN.size()));
            if (parts.empty() || !std::string_view(parts.front()).starts_with(SWITCH_PREFIX))
                continue;
            const std::string verb = parts.front().substr(SWITCH_PREFIX.size());
            std::vector<std::string> rules(parts.begin() + 1, parts.end());
            if (verb == "disable-line")
                m_builder.suppress({0, 0, m_lines.placeOf(offset + at).line, std::move(rules)});
            else if (verb == "disable")
                changeState(
                    [&]
                    {
                        if (rules.empty())
                            m_disabledAll = true;
                        for (auto& rule : rules)
                            if (std::find(m_disabled.begin(), m_disabled.end(), rule) ==
                                m_disabled.end())
                                m_disabled.push_back(rule);
                    });
            else if (verb == "enable")
                changeState(
                    [&]
                    {
                        if (rules.empty())
                        {
                            m_disabledAll = false;
                            m_disabled.clear();
                        }
                        for (const auto& rule : rules)
                            std::erase(m_disabled, rule);
                    });
        }
    }

    template <class F> void changeState(F&& change)
    {
        closeSuppression();
        change();
        m_suppressionStart = m_builder.length();
    }

    // Records the switched-off rules for the text appended since the last change.
    void closeSuppression()
    {
        const std::int32_t end = m_builder.length();
        if ((m_disabledAll || !m_disabled.empty()) && end > m_suppressionStart)
            m_builder.suppress({m_suppressionStart, end, 0,
                                m_disabledAll ? std::vector<std::string>{} : m_disabled});
    }

    void flush()
    {
        if (m_builder.empty())
        {
            m_builder.finish(0); // drops a line switch that found no text
            m_suppressionStart = 0;
            return;
        }
        closeSuppression();
        m_suppressionStart = 0;
        Paragraph paragraph = m_builder.finish(++m_number);
        // A paragraph that lies wholly in a switched-off passage is not sent at all.
        const bool silent =
            std::any_of(paragraph.suppressions.begin(), paragraph.suppressions.end(),
                        [&](const Suppression& s) {
                            return s.line == 0 && s.rules.empty() && s.start == 0 &&
                                   s.end == paragraph.text.getLength();
                        });
        if (!silent)
            m_paragraphs.push_back(std::move(paragraph));
    }

    std::string_view m_source;
    LineIndex m_lines;
    ParagraphBuilder m_builder;
    std::vector<Paragraph> m_paragraphs;
    std::size_t m_number = 0;
    std::size_t m_end = 0; // source offset just behind the last text appended
    bool m_inHtmlBlock = false;
    bool m_inLink = false;
    bool m_codeSpanStarts = false;
    std::string m_href;
    std::vector<Piece> m_linkPieces;
    bool m_disabledAll = false;
    std::vector<std::string> m_disabled;
    std::int32_t m_suppressionStart = 0;
};
} // namespace

std::vector<Paragraph> readMarkdown(std::string_view content, const std::string& file)
{
    // md4c scans some stretches with strcspn, which reads up to a NUL: give it one behind the
    // text, whatever the caller's buffer holds there.
    const std::string terminated(content);
    return MarkdownReader(terminated, file).read();
}
} // namespace velto::cli
