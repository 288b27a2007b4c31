// Helpers of the reader tests.
#include "readerhelpers.hpp"

namespace readertest
{
namespace
{
std::optional<Place> find(const std::vector<velto::cli::Paragraph>& paragraphs,
                          const std::string& word, bool end)
{
    const std::u16string needle(OUString::fromUtf8(word).view());
    for (const auto& p : paragraphs)
    {
        const auto at = p.text.view().find(needle);
        if (at == std::u16string_view::npos)
            continue;
        const auto place = end ? velto::cli::locateEnd(p, std::int64_t(at + needle.size()))
                               : velto::cli::locate(p, std::int64_t(at));
        return Place{place.line, place.column, place.utf16Column, place.utf8Column};
    }
    return std::nullopt;
}
} // namespace

std::ostream& operator<<(std::ostream& out, const Place& place)
{
    return out << place.line << ':' << place.column << " (UTF-16 " << place.utf16Column
               << ", UTF-8 " << place.utf8Column << ')';
}

std::optional<Place> placeOfWord(const std::vector<velto::cli::Paragraph>& paragraphs,
                                 const std::string& word)
{
    return find(paragraphs, word, false);
}

std::optional<Place> endOfWord(const std::vector<velto::cli::Paragraph>& paragraphs,
                               const std::string& word)
{
    return find(paragraphs, word, true);
}

std::vector<std::string> texts(const std::vector<velto::cli::Paragraph>& paragraphs)
{
    std::vector<std::string> out;
    for (const auto& p : paragraphs)
        out.push_back(p.text.toStdString());
    return out;
}

std::string joined(const std::vector<velto::cli::Paragraph>& paragraphs)
{
    std::string out;
    for (const auto& text : texts(paragraphs))
        out += (out.empty() ? "" : " | ") + text;
    return out;
}
} // namespace readertest
