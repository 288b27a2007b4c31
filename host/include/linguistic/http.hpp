// The host's HTTP helper for linguistic components. Network faults come back as responses
// (success false, status 0 when no answer came), never as exceptions.
#pragma once

#include <hostapi/export.hpp>

#include <strings/ustring.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linguistic::http
{
struct Request
{
    OUString url;                  // only http and https
    OString body;                  // sent by post
    OString contentType;           // sent as Content-Type by post
    std::vector<OString> headers;  // whole lines, "Name: value"; CR, LF or NUL refuse the request
    OString userAgent;             // empty: the helper's own
    bool verifyCertificate = true; // peer and host name together, against the system CA store
                                   // and caFile
    std::int64_t timeoutSeconds = 10;       // the whole transfer; 0 or less: the default
    std::int64_t connectTimeoutSeconds = 3; // connecting; 0 or less: the default
    OString caFile; // a PEM file of certificates trusted besides the system's; empty: none
};

struct Response
{
    bool success = false;    // an answer arrived with a status from 200 to 299
    std::int64_t status = 0; // the HTTP status, 0 when no answer came
    std::string body;
    OString error; // what went wrong, readable; empty on success
};

// The largest body a response may have; a larger one fails the exchange.
constexpr std::size_t MAX_RESPONSE_BYTES = 16 * 1024 * 1024;
// The most bytes of status lines, header lines and trailer lines one exchange may receive; more
// fail it with status 0 (libcurl keeps every such line, and the body cap does not count them).
constexpr std::size_t MAX_HEADER_BYTES = 256 * 1024;

// Each calling thread keeps one libcurl handle, so its requests to one server share a kept-alive
// connection; no lock is held during a transfer. Redirects are never followed (a 3xx comes back
// as its status, unsuccessful). A URL other than http/https, or one libcurl cannot parse, and a
// header line with CR, LF or NUL fail with status 0 before anything is sent. A loopback server
// (127.0.0.0/8, ::1, localhost) is never reached through a proxy; for others libcurl follows the
// proxy variables of the environment (http_proxy, https_proxy, ALL_PROXY, NO_PROXY). TLS is 1.2 or
// later.
VELTO_HOST_API Response get(const Request& request);
// Sends body with "Content-Type: contentType" (none when empty) and never waits for 100 Continue.
VELTO_HOST_API Response post(const Request& request);
} // namespace linguistic::http
