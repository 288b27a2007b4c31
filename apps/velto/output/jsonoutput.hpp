// velto's JSON output: the findings of a check run, and the service properties of a probe.
#pragma once

#include "core/proofreading.hpp"

#include <xoa/beans.hpp>

#include <string>

namespace velto::cli
{
// {"paragraphs":[{"file","line","language","text","checked","findings":[{"start","length",
// "line","column","type","rule","short","full","suggestions","color","url"}]}]}; start and
// length exactly as the component gave them, "url" only when there is one.
std::string checkRunToJson(const CheckRun& run, const std::string& language);

// {"server":URL,NAME:VALUE...}: booleans, strings and lists of strings as JSON values.
std::string propertiesToJson(const std::string& server,
                             const xoa::uno::Sequence<xoa::beans::PropertyValue>& properties);

// "#rrggbb"
std::string colorText(Color color);
} // namespace velto::cli
