// The command line's own words in the user-interface language: gettext catalogs of the module
// "velto", looked up like the component's texts.
#pragma once

#include <i18n/translate.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// The id's text in the tag's language (English when there is no catalog or entry).
std::string translate(TranslateId id, const LanguageTag& tag);
// The same in the user-interface language.
std::string tr(TranslateId id);
// The text with %1, %2, ... replaced by the arguments (a missing one is left as it stands).
std::string fillIn(std::string_view text, const std::vector<std::string>& arguments);
// The singular id for a count of one, else the plural id, with the count filled in for %1.
std::string trCount(std::size_t count, TranslateId one, TranslateId many);
// "cannot read FILE: it is not text ..." in the user-interface language.
std::string notText(const std::string& file);
// "FILE: line N is not valid UTF-8 ..." in the user-interface language.
std::string invalidUtf8(const std::string& file, std::size_t line);
// "cannot read FILE: REASON" in the user-interface language.
std::string cannotRead(const std::string& file, const std::string& reason);
} // namespace velto::cli
