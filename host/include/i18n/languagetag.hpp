// LanguageTag: BCP 47 tags and their Locale form, parsed and canonicalised with ICU.
//
// Canonical form: what ICU's uloc_toLanguageTag gives ("EN-us" -> "en-US", "sr-latn-rs" ->
// "sr-Latn-RS"; deprecated codes are replaced, "iw" -> "he"). A private-use-only tag
// ("x-private") stays in that form, lower-cased.
//
// Mapping to Locale: a tag of language, or language and region, fills Language and Country and
// leaves Variant empty ("de-CH" <-> {"de","CH",""}). A tag with more than that (script, variant,
// extension, private use: "sr-Latn-RS", "ca-ES-valencia", "de-DE-u-co-phonebk") still fills
// Language and Country but carries the whole tag in Variant ({"sr","RS","sr-Latn-RS"}), so that
// it round-trips. Back from a Locale: a Variant containing '-' is taken as the whole tag (so the
// "qlt" convention {"qlt","RS","sr-Latn-RS"} reads as well); otherwise Language, Country and
// Variant are joined with '-' and parsed.
//
// The empty tag (and the all-empty Locale) stands for the system locale, which resolves to the
// user-interface language (SvtSysLocaleOptions, "en-US" until set).
//
// A malformed tag ("de_CH", "de-", "garbage!!", non-ASCII) never throws: it is kept exactly as
// given, isValid() is false, getBcp47 returns it unchanged and its Locale is {tag,"",""}.
#pragma once

#include <hostapi/export.hpp>

#include <xoa/lang.hpp>

namespace i18n
{
class VELTO_HOST_API LanguageTag
{
public:
    explicit LanguageTag(const OUString& bcp47);
    explicit LanguageTag(const xoa::lang::Locale& locale);

    // The tag; with resolveSystem true an empty (system) tag becomes the system's own tag.
    OUString getBcp47(bool resolveSystem = true) const;
    // With resolveSystem false an empty tag gives an empty Locale.
    xoa::lang::Locale getLocale(bool resolveSystem = true) const;
    // Language and Country of getLocale(true).
    OUString getLanguage() const;
    OUString getCountry() const;
    bool isSystemLocale() const noexcept { return m_tag.isEmpty(); }
    bool isValid() const noexcept { return m_valid; }

    static xoa::lang::Locale convertToLocale(const OUString& bcp47, bool resolveSystem = true);
    static OUString convertToBcp47(const xoa::lang::Locale& locale, bool resolveSystem = true);

    // Same canonical tag (the system tag equals only itself, unresolved).
    friend bool operator==(const LanguageTag& a, const LanguageTag& b) noexcept
    {
        return a.m_tag == b.m_tag;
    }

private:
    OUString m_tag; // canonical form (as given when malformed), empty for the system locale
    bool m_valid = true;
};
} // namespace i18n

using i18n::LanguageTag;
