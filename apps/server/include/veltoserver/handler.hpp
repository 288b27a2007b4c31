// The reference server's request handling as a pure function: one HTTP exchange in, one answer
// out, with no sockets involved (the HTTP server and the fuzzer both call it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace veltoserver
{
class Checker;

/// Bodies above this size are refused with 413.
inline constexpr std::size_t MAX_BODY_BYTES = 1024 * 1024;

struct HttpExchange
{
    std::string method;                     ///< "GET", "POST", ...
    std::string path;                       ///< without the query
    std::string contentType;                ///< the Content-Type header, possibly empty
    std::optional<std::string> accessToken; ///< the "access_token" header, when sent
    std::string body;
};

struct HttpAnswer
{
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string allow; ///< for 405: the methods the path accepts
};

/// Routes and answers one request. With `apiKey` set, a request whose "access_token" does not
/// match it gets 401. Errors answer {"error": "..."}; nothing here throws for any input.
HttpAnswer handle(const HttpExchange& exchange, const Checker& checker,
                  const std::optional<std::string>& apiKey);

/// The JSON body {"error": message} for an error answer.
std::string errorBody(std::string_view message);
} // namespace veltoserver
