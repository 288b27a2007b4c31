// The table of the reference server's rules: identifier, kind and message in each language.
#pragma once

#include <span>
#include <string_view>

namespace veltoserver
{
struct RuleInfo
{
    std::string_view id;   ///< the "errorcode" of its findings
    std::string_view kind; ///< "orth", "gram" or "style"
    std::string_view english;
    std::string_view german;
    std::string_view french;
};

std::span<const RuleInfo> ruleTable();

/// The rule with this identifier, or null.
const RuleInfo* findRule(std::string_view id);

/// The message of a rule in the language of `languageTag` (English unless German or French);
/// empty for an unknown rule.
std::string_view messageText(std::string_view errorCode, std::string_view languageTag);
} // namespace veltoserver
