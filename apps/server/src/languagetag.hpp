// The language and region of a BCP 47 tag, as far as the server's rules need them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltoserver
{
struct LanguageParts
{
    std::string language; ///< two or three lower-case ASCII letters
    std::string region;   ///< two upper-case ASCII letters or three digits; may be empty
};

/// Reads "de-CH", "de_CH", "sr-Latn-RS" and the like; a script subtag is passed over.
/// Anything whose first subtag is not two or three ASCII letters gives no value, so the parts
/// are always safe to use in a file name.
std::optional<LanguageParts> parseLanguageTag(std::string_view tag);
} // namespace veltoserver
