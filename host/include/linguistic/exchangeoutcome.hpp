// What the calling thread's most recent HTTP exchange gave, for host programs that call into a
// component and need to know whether a server answer was used.
#pragma once

#include <hostapi/export.hpp>

#include <strings/ustring.hpp>

#include <cstddef>
#include <cstdint>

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
};
VELTO_HOST_API Outcome lastOutcome();
} // namespace linguistic::http
