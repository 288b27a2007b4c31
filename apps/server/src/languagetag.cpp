// Parsing the language and region subtags of a BCP 47 tag.
#include "languagetag.hpp"

#include <vector>

namespace veltoserver
{
namespace
{
// Splits a tag at '-' or '_', takes the first subtag as language and the next one, after an
// optional four-letter script, as region. The helpers handle ASCII only, so the locale has no
// influence. A bad language fails the whole parse, while an unfit region is just left empty.
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool allOf(std::string_view s, bool (*pred)(char))
{
    for (const char c : s)
        if (!pred(c))
            return false;
    return !s.empty();
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

std::optional<LanguageParts> parseLanguageTag(std::string_view tag)
{
    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    // Runs one step past the end so that the last subtag is stored too. Even an empty tag yields
    // one empty subtag, which keeps front() valid.
    for (std::size_t i = 0; i <= tag.size(); ++i)
        if (i == tag.size() || tag[i] == '-' || tag[i] == '_')
        {
            subtags.push_back(tag.substr(start, i - start));
            start = i + 1;
        }
    const std::string_view language = subtags.front();
    if (language.size() < 2 || language.size() > 3 || !allOf(language, isAsciiLetter))
        return std::nullopt;
    LanguageParts parts;
    for (const char c : language)
        parts.language.push_back(lower(c));
    std::size_t next = 1;
    // In "sr-Latn-RS" this skips "Latn", so the region is read from index 2.
    if (next < subtags.size() && subtags[next].size() == 4 && allOf(subtags[next], isAsciiLetter))
        ++next;
    if (next < subtags.size())
    {
        const std::string_view region = subtags[next];
        if ((region.size() == 2 && allOf(region, isAsciiLetter)) ||
            (region.size() == 3 && allOf(region, isDigit)))
            for (const char c : region)
                parts.region.push_back(upper(c));
    }
    return parts;
}
} // namespace veltoserver
