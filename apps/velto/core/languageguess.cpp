// Guessing with CLD2's summary of the three most likely languages: the first of them that is
// configured wins, so a text CLD2 also finds some Spanish in still gets its configured locale.
#include "core/languageguess.hpp"

#include <cld2/public/compact_lang_det.h>

#include <string>

namespace velto::cli
{
LanguageGuesser::LanguageGuesser(std::vector<xoa::lang::Locale> locales)
    : m_locales(std::move(locales))
{
}

const xoa::lang::Locale& LanguageGuesser::guess(std::u16string_view text) const
{
    const std::string utf8 = strings::utf16ToUtf8(text);
    CLD2::Language languages[3];
    int percents[3] = {};
    int textBytes = 0;
    bool reliable = false;
    CLD2::ExtDetectLanguageSummary(utf8.data(), static_cast<int>(utf8.size()), true, languages,
                                   percents, &textBytes, &reliable);
    if (!reliable)
        return m_locales.front();
    for (const CLD2::Language language : languages)
    {
        if (language == CLD2::UNKNOWN_LANGUAGE)
            continue;
        const OUString code = OUString::fromUtf8(CLD2::LanguageCode(language));
        for (const auto& locale : m_locales)
            if (locale.Language == code)
                return locale;
    }
    return m_locales.front();
}
} // namespace velto::cli
