// Process-wide switches of the host: the linguistic mutex, fuzzing mode, the monotonic clock.
#include <comphelper/fuzzing.hpp>
#include <linguistic/mutex.hpp>
#include <timing/clock.hpp>

#include <atomic>

namespace linguistic
{
// Being recursive, the mutex may be locked again by a thread that already holds it; each lock
// needs its own unlock.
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
bool IsFuzzing()
{
    return g_fuzzing.load(std::memory_order_relaxed);
}
void setFuzzing(bool on)
{
    g_fuzzing.store(on, std::memory_order_relaxed);
}
} // namespace comphelper

namespace timing
{
namespace
{
std::atomic<MonotonicClock::rep> g_offset{0};
std::atomic<bool> g_frozen{false};
std::atomic<MonotonicClock::rep> g_frozenAt{0};
} // namespace
// The offset from advance applies to frozen and running time alike: after freeze at tick 100 and
// advance by 5, this returns 105 until the next change.
MonotonicClock::time_point MonotonicClock::now() noexcept
{
    const duration offset(g_offset.load(std::memory_order_relaxed));
    // This acquire pairs with the release in freeze, so a thread that sees the clock frozen by
    // that call also sees its g_frozenAt.
    if (g_frozen.load(std::memory_order_acquire))
        return time_point(duration(g_frozenAt.load(std::memory_order_relaxed))) + offset;
    return std::chrono::steady_clock::now() + offset;
}
void MonotonicClock::freeze(time_point at) noexcept
{
    // Earlier advances are dropped, so that now returns exactly the given time.
    g_offset.store(0, std::memory_order_relaxed);
    g_frozenAt.store(at.time_since_epoch().count(), std::memory_order_relaxed);
    // The flag is set last, once the time it announces is stored.
    g_frozen.store(true, std::memory_order_release);
}
void MonotonicClock::advance(duration d) noexcept
{
    g_offset.fetch_add(d.count(), std::memory_order_relaxed);
}
void MonotonicClock::reset() noexcept
{
    g_frozen.store(false, std::memory_order_release);
    g_offset.store(0, std::memory_order_relaxed);
}
} // namespace timing
