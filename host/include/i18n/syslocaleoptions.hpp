// The user-interface language (set by the program: the CLI from the environment, tests directly)
// and the embedded-kit switch. Both are process-wide and safe to read and set from any thread.
#pragma once

#include <hostapi/export.hpp>

#include <i18n/languagetag.hpp>

namespace i18n
{
class VELTO_HOST_API SvtSysLocaleOptions
{
public:
    // The current user-interface language; never the empty (system) tag.
    LanguageTag GetRealUILanguageTag() const;
    // Process-wide; "en-US" until set. An empty tag restores "en-US". A malformed tag is refused:
    // the language stays as it was, a warning is logged (area "i18n") and the result is false.
    static bool setUILanguage(const OUString& bcp47);
};
} // namespace i18n

namespace comphelper
{
// The embedded-kit mode: inactive with the kit language "en-US" until set.
namespace OrvaKit
{
VELTO_HOST_API bool isActive();
// A copy, so that a concurrent setLanguageTag cannot pull it from under the caller.
VELTO_HOST_API LanguageTag getLanguageTag();
VELTO_HOST_API void setActive(bool active);
VELTO_HOST_API void setLanguageTag(const LanguageTag& tag);
} // namespace OrvaKit
} // namespace comphelper

using i18n::SvtSysLocaleOptions;
