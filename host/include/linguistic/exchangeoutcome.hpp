// What the calling thread's most recent HTTP exchange gave, for host programs that call into a
// component and need to know whether a server answer was used.
#pragma once

#include <hostapi/export.hpp>

#include <strings/ustring.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace linguistic::http
{
// A host program reads it around a call into a component to learn whether a server answer was
// used; `exchanges` counts the thread's exchanges, so a caller sees whether any happened at all.
struct Outcome
{
    std::uint64_t exchanges = 0;
    bool success = false;
    std::int64_t status = 0;
    std::size_t bodyBytes = 0;
    OString error;
    OUString url;
    OString retryAfter;  // an unsuccessful answer's Retry-After header as sent; empty when none
    OString bodyProblem; // the thread's body test on a successful answer; empty: none or passed
};
VELTO_HOST_API Outcome lastOutcome();

// A host program's test of a successful answer's body: why it is not the answer the program
// expects, or an empty text. Set for the calling thread (nullptr, the default: none); its
// verdict goes into the outcome, the exchange itself and its response are unchanged.
using BodyTest = OString (*)(const std::string& body);
VELTO_HOST_API void setBodyTest(BodyTest test);
} // namespace linguistic::http
