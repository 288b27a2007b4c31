// A URL as it may be shown in a log line or a message: only what the URL parser finds as scheme,
// host, port and path, so that no user name, password, query or fragment can leak.
#pragma once

#include <hostapi/export.hpp>

#include <string>
#include <string_view>

namespace linguistic::http
{
// Shown instead of a URL that does not parse (or whose parts could hide a password).
constexpr std::string_view UNSHOWABLE_URL = "<URL not shown: it does not parse>";

// "scheme://host[:port]path" of a UTF-8 URL, from libcurl's URL parser; UNSHOWABLE_URL when the
// text is not an absolute URL with a host, or when its path holds an "@" (what a password with
// "/" leaves there).
VELTO_HOST_API std::string displayUrl(std::string_view url);
} // namespace linguistic::http
