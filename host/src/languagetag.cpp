// LanguageTag: ICU parses and canonicalises BCP 47; the Locale mapping is documented in the header.
#include <i18n/languagetag.hpp>
#include <i18n/syslocaleoptions.hpp>

#include <unicode/uloc.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace i18n
{
namespace
{
constexpr std::u16string_view FALLBACK_SYSTEM_TAG = u"en-US";
// Parsed tags are remembered: the component converts a tag for every paragraph, and ICU costs
// about twice a result-cache hit. Distinct tags are few; the bound stops odd input from growing it.
constexpr std::size_t MAX_MEMO_ENTRIES = 256;
constexpr std::int32_t MAX_MEMO_TAG_LENGTH = 64;

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Runs an ICU string call, growing the buffer once if ICU asks for more room.
template <typename Call> std::optional<std::string> callIcu(Call&& call)
{
    std::string buffer(64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = call(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && length > 0)
        {
            buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status) || length < 0)
            return std::nullopt;
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }
    return std::nullopt;
}

// Private use only ("x-" followed by 1-8 alphanumerics, possibly repeated): ICU would prefix
// "und-".
bool isPrivateUseOnly(const std::string& tag)
{
    return tag.size() > 2 && toLowerAscii(tag[0]) == 'x' && tag[1] == '-';
}

// The canonical tag, or nothing when the text is not a well-formed BCP 47 tag as a whole.
std::optional<std::string> canonicalise(const std::string& text)
{
    if (text.empty() || text.find('\0') != std::string::npos)
        return std::nullopt;
    // Tags are case-insensitive, but ICU reads some subtags only in lower case ("x-lvariant-e"
    // is refused, "x-lvariaNt-e" taken): lowered first, a tag and its canonical form (lower
    // case where ICU lowers) get the same verdict.
    std::string lowered = text;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), toLowerAscii);
    int32_t parsed = 0;
    const auto localeId =
        callIcu([&](char* out, int32_t capacity, UErrorCode* status)
                { return uloc_forLanguageTag(lowered.c_str(), out, capacity, &parsed, status); });
    // ICU stops at the first bad subtag and reports how far it got: anything left over is
    // malformed.
    if (!localeId || parsed != static_cast<int32_t>(text.size()))
        return std::nullopt;
    auto tag = callIcu(
        [&](char* out, int32_t capacity, UErrorCode* status)
        { return uloc_toLanguageTag(localeId->c_str(), out, capacity, /*strict=*/true, status); });
    if (!tag || tag->empty())
        return std::nullopt;
    if (isPrivateUseOnly(text))
        return lowered;
    return tag;
}

std::vector<std::string_view> splitSubtags(std::string_view tag)
{
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (begin <= tag.size())
    {
        const std::size_t end = std::min(tag.find('-', begin), tag.size());
        parts.push_back(tag.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

bool isRegion(std::string_view subtag)
{
    return (subtag.size() == 2 && isAsciiAlpha(subtag[0]) && isAsciiAlpha(subtag[1])) ||
           (subtag.size() == 3 && std::all_of(subtag.begin(), subtag.end(), isAsciiDigit));
}

// Locale of a canonical, valid tag.
xoa::lang::Locale localeOfCanonical(const OUString& tag)
{
    const std::string text = tag.toStdString();
    if (isPrivateUseOnly(text))
        return {OUString(), OUString(), tag};
    const auto parts = splitSubtags(text);
    xoa::lang::Locale locale;
    locale.Language = OUString::fromUtf8(parts[0]);
    // Canonical order is language[-script][-region]...: the region is the second or third subtag.
    std::size_t next = 1;
    if (next < parts.size() && parts[next].size() == 4 &&
        std::all_of(parts[next].begin(), parts[next].end(), isAsciiAlpha))
        ++next;
    if (next < parts.size() && isRegion(parts[next]))
    {
        locale.Country = OUString::fromUtf8(parts[next]);
        ++next;
    }
    const bool simple = parts.size() == 1 || (parts.size() == 2 && !locale.Country.isEmpty());
    if (!simple)
        locale.Variant = tag;
    return locale;
}

struct Parsed
{
    OUString tag;
    bool valid;
};

Parsed parse(const OUString& text)
{
    struct Memo
    {
        std::mutex mutex;
        std::unordered_map<OUString, Parsed> entries;
    };
    // Never destroyed, so that a static destructor elsewhere may still parse a tag.
    static Memo& memo = *new Memo;
    {
        std::lock_guard guard(memo.mutex);
        if (auto found = memo.entries.find(text); found != memo.entries.end())
            return found->second;
    }
    const auto canonical = canonicalise(text.toStdString());
    const Parsed parsed =
        canonical ? Parsed{OUString::fromUtf8(*canonical), true} : Parsed{text, false};
    if (text.getLength() > MAX_MEMO_TAG_LENGTH)
        return parsed;
    std::lock_guard guard(memo.mutex);
    if (memo.entries.size() >= MAX_MEMO_ENTRIES)
        memo.entries.clear();
    memo.entries.emplace(text, parsed);
    return parsed;
}

OUString systemTag()
{
    const LanguageTag ui = SvtSysLocaleOptions().GetRealUILanguageTag();
    return ui.isSystemLocale() ? OUString(FALLBACK_SYSTEM_TAG) : ui.getBcp47(false);
}
} // namespace

LanguageTag::LanguageTag(const OUString& bcp47)
{
    if (bcp47.isEmpty())
        return;
    Parsed parsed = parse(bcp47);
    m_tag = std::move(parsed.tag);
    m_valid = parsed.valid;
}

LanguageTag::LanguageTag(const xoa::lang::Locale& locale)
{
    if (locale.Language.isEmpty() && locale.Country.isEmpty() && locale.Variant.isEmpty())
        return;
    std::u16string joined;
    if (locale.Variant.indexOf(u'-') >= 0)
        joined = locale.Variant.view();
    else
    {
        joined = locale.Language.view();
        for (const OUString* part : {&locale.Country, &locale.Variant})
            if (!part->isEmpty())
                joined.append(u"-").append(part->view());
    }
    *this = LanguageTag(OUString(std::move(joined)));
}

OUString LanguageTag::getBcp47(bool resolveSystem) const
{
    if (m_tag.isEmpty() && resolveSystem)
        return systemTag();
    return m_tag;
}

xoa::lang::Locale LanguageTag::getLocale(bool resolveSystem) const
{
    if (m_tag.isEmpty())
        return resolveSystem ? LanguageTag(systemTag()).getLocale(false) : xoa::lang::Locale{};
    if (!m_valid)
        return {m_tag, OUString(), OUString()};
    return localeOfCanonical(m_tag);
}

OUString LanguageTag::getLanguage() const
{
    return getLocale(true).Language;
}

OUString LanguageTag::getCountry() const
{
    return getLocale(true).Country;
}

xoa::lang::Locale LanguageTag::convertToLocale(const OUString& bcp47, bool resolveSystem)
{
    return LanguageTag(bcp47).getLocale(resolveSystem);
}

OUString LanguageTag::convertToBcp47(const xoa::lang::Locale& locale, bool resolveSystem)
{
    return LanguageTag(locale).getBcp47(resolveSystem);
}
} // namespace i18n
