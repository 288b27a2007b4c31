// Translation of resource texts: gettext catalogs per module and language, looked up by context
// and English source text. A language without a catalog or entry gives the English text.
#pragma once

#include <hostapi/export.hpp>

#include <i18n/languagetag.hpp>

#include <locale>
#include <string>
#include <string_view>

struct TranslateId
{
    const char* mpContext;
    const char* mpId; // the English source text, UTF-8
};

#define NC_(Context, String)                                                                       \
    TranslateId                                                                                    \
    {                                                                                              \
        Context, String                                                                            \
    }

namespace Translate
{
// A locale that carries the module's catalogs for the tag's language and region; "de-CH" falls
// back to the "de" catalog, the system tag means the user-interface language. Cached per catalog
// folder, module and language; cheap after the first call. The process-global locale is never
// touched. A module name other than [a-z0-9_]+ finds no catalogs.
VELTO_HOST_API std::locale Create(std::string_view module, const LanguageTag& tag);
// The translation of the id in the locale's catalog, else its English source text.
VELTO_HOST_API OUString get(TranslateId id, const std::locale& locale);
// The folder of compiled catalogs (<dir>/<lang>/LC_MESSAGES/<module>.mo): $VELTO_LOCALE_DIR
// when set and not empty, else the install layout's locale folder relative to the folder of
// libvelto-host.so (../share/locale, or ../../share/locale from a multiarch libdir).
VELTO_HOST_API std::string catalogDirectory();
} // namespace Translate
