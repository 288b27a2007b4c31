// Translation of resource texts: gettext catalogs per module and language, looked up by context
// and English source text. A language without a catalog or entry gives the English text.
#pragma once

#include <i18n/languagetag.hpp>

#include <locale>
#include <string>

struct TranslateId
{
    const char* mpContext;
    const char* mpId; // the English source text, UTF-8
};

#define NC_(Context, String) TranslateId{Context, String}

namespace Translate
{
// A locale that carries the module's catalogs for the tag's language ("de-CH" falls back to "de").
std::locale Create(std::string_view module, const LanguageTag& tag);
OUString get(TranslateId id, const std::locale& locale);
// The folder of compiled catalogs: $VELTO_LOCALE_DIR, else "share/locale" beside the host library.
std::string catalogDirectory();
} // namespace Translate
