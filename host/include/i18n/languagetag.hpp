// LanguageTag: BCP 47 tags and their Locale form, parsed and canonicalised with ICU.
//
// Mapping to Locale: language and region go to Language and Country; a tag with more than
// that (script, variant, extension, private use, e.g. "sr-Latn-RS", "ca-ES-valencia") keeps
// Language and Country and puts the whole tag into Variant, so that it round-trips.
// An empty tag means the system locale; a malformed tag is kept as given (getBcp47 returns it
// unchanged, its Locale has it as Language) and isValid() is false.
#pragma once

#include <xoa/lang.hpp>

namespace i18n
{
class LanguageTag
{
public:
    explicit LanguageTag(const OUString& bcp47);
    explicit LanguageTag(const xoa::lang::Locale& locale);

    // The tag; with resolveSystem true an empty (system) tag becomes the system's own tag.
    OUString getBcp47(bool resolveSystem = true) const;
    xoa::lang::Locale getLocale(bool resolveSystem = true) const;
    OUString getLanguage() const;
    OUString getCountry() const;
    bool isSystemLocale() const noexcept { return m_tag.isEmpty(); }
    bool isValid() const noexcept { return m_valid; }

    // With resolveSystem false an empty tag gives an empty Locale.
    static xoa::lang::Locale convertToLocale(const OUString& bcp47, bool resolveSystem = true);
    static OUString convertToBcp47(const xoa::lang::Locale& locale, bool resolveSystem = true);

private:
    OUString m_tag; // canonical form, empty for the system locale
    bool m_valid = true;
};
} // namespace i18n

using i18n::LanguageTag;
