// The user-interface language (set by the program: the CLI from the environment, tests directly)
// and the embedded-kit switch.
#pragma once

#include <i18n/languagetag.hpp>

namespace i18n
{
class SvtSysLocaleOptions
{
public:
    LanguageTag GetRealUILanguageTag() const;
    // Process-wide; "en-US" until set.
    static void setUILanguage(const OUString& bcp47);
};
} // namespace i18n

namespace comphelper
{
namespace OrvaKit
{
bool isActive();
const LanguageTag& getLanguageTag();
void setActive(bool active);
void setLanguageTag(const LanguageTag& tag);
} // namespace OrvaKit
} // namespace comphelper

using i18n::SvtSysLocaleOptions;
