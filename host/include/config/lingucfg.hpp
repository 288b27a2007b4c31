// SvtLinguConfig: the host's linguistic configuration, here its per-service locale lists.
#pragma once

#include <hostapi/export.hpp>

#include <xoa/uno.hpp>

namespace config
{
class VELTO_HOST_API SvtLinguConfig
{
public:
    // Fills the list with the BCP 47 tags stored for the implementation under the set name
    // (e.g. "GrammarCheckers"), in stored order. False when nothing is stored.
    bool GetLocaleListFor(const OUString& setName, const OUString& implName,
                          xoa::uno::Sequence<OUString>& localeList) const;
};
} // namespace config

using config::SvtLinguConfig;
