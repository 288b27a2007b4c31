// Fuzzes LanguageTag with arbitrary texts: nothing is thrown, a malformed tag stays exactly as
// given, a valid tag's canonical form is a fixed point, and its Locale leads back to the tag.
#include "fuzzcheck.hpp"

#include <i18n/languagetag.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const OUString text =
        OUString::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const LanguageTag tag(text);
    const OUString canonical = tag.getBcp47(false);
    const xoa::lang::Locale locale = tag.getLocale(false);
    if (!tag.isValid())
    {
        FUZZ_CHECK(canonical == text);
        FUZZ_CHECK(locale.Language == text && locale.Country.isEmpty() && locale.Variant.isEmpty());
        return 0;
    }
    if (text.isEmpty())
    {
        FUZZ_CHECK(canonical.isEmpty() && tag.isSystemLocale());
        return 0;
    }
    const LanguageTag again(canonical);
    FUZZ_CHECK(again.isValid());
    FUZZ_CHECK(again.getBcp47(false) == canonical);
    FUZZ_CHECK(LanguageTag::convertToBcp47(locale, false) == canonical);
    FUZZ_CHECK(LanguageTag(locale) == tag);
    return 0;
}
