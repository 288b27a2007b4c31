// Process-wide switches of the host: the linguistic mutex, fuzzing mode, the monotonic clock.
#include <comphelper/fuzzing.hpp>
#include <linguistic/mutex.hpp>
#include <sal/clock.hpp>

#include <atomic>

namespace linguistic
{
std::recursive_mutex& GetLinguMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace linguistic

namespace comphelper
{
namespace
{
std::atomic<bool> g_fuzzing{false};
}
bool IsFuzzing() { return g_fuzzing.load(std::memory_order_relaxed); }
void setFuzzing(bool on) { g_fuzzing.store(on, std::memory_order_relaxed); }
} // namespace comphelper

namespace sal
{
namespace
{
std::atomic<MonotonicClock::rep> g_offset{0};
}
MonotonicClock::time_point MonotonicClock::now() noexcept
{
    return std::chrono::steady_clock::now() + duration(g_offset.load(std::memory_order_relaxed));
}
void MonotonicClock::advance(duration d) noexcept { g_offset.fetch_add(d.count(), std::memory_order_relaxed); }
void MonotonicClock::reset() noexcept { g_offset.store(0, std::memory_order_relaxed); }
} // namespace sal
