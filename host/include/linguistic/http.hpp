// The host's HTTP and JSON helper for linguistic components. Network faults come back as
// responses (success false, status 0 when no answer came), never as exceptions.
#pragma once

#include <strings/ustring.hpp>

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <optional>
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
    std::int64_t timeoutSeconds = 10;       // the whole transfer; 0 or less: the default
    std::int64_t connectTimeoutSeconds = 3; // connecting; 0 or less: the default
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
// Nesting deeper than this is refused as not JSON (protects the stack while parsing and while
// the tree is destroyed or copied).
constexpr std::size_t MAX_JSON_DEPTH = 512;

// Each calling thread keeps one libcurl handle, so its requests to one server share a kept-alive
// connection; no lock is held during a transfer. Redirects are never followed (a 3xx comes back
// as its status, unsuccessful). A URL other than http/https, or one libcurl cannot parse, and a
// header line with CR, LF or NUL fail with status 0 before anything is sent.
Response get(const Request& request);
// Sends body with "Content-Type: contentType" (none when empty) and never waits for 100 Continue.
Response post(const Request& request);

// The tree that Boost.PropertyTree's JSON reader yields for the text, or nothing when the text
// is not JSON (or nests deeper than MAX_JSON_DEPTH).
std::optional<boost::property_tree::ptree> parseJson(const std::string& text);

// What the calling thread's most recent exchange gave. A host program reads it around a call
// into a component to learn whether a server answer was used; `exchanges` counts the thread's
// exchanges, so a caller sees whether any happened at all.
struct Outcome
{
    std::uint64_t exchanges = 0;
    bool success = false;
    std::int64_t status = 0;
    std::size_t bodyBytes = 0;
    OString error;
    OUString url;
    OString retryAfter;  // the answer's Retry-After header as sent; empty when none
    OString bodyProblem; // the thread's body test on a successful answer; empty: none or passed
};
Outcome lastOutcome();

// A host program's test of a successful answer's body: why it is not the answer the program
// expects, or an empty text. Set for the calling thread (nullptr, the default: none); its
// verdict goes into the outcome, the exchange itself and its response are unchanged.
using BodyTest = OString (*)(const std::string& body);
void setBodyTest(BodyTest test);
} // namespace linguistic::http
