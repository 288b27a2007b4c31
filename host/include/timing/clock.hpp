// The monotonic clock the component reads. In production it is std::chrono::steady_clock; a
// test may set an offset so that time passes without sleeping.
#pragma once

#include <hostapi/export.hpp>

#include <chrono>

namespace timing
{
struct VELTO_HOST_API MonotonicClock
{
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::steady_clock::time_point;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;

    // Test control: everything read after advance(d) lies d later.
    static void advance(duration d) noexcept;
    // Test control: pins the clock at a reading until reset().
    static void freeze(time_point at) noexcept;
    static void reset() noexcept; // drops the offset again (test teardown)
};
} // namespace timing
