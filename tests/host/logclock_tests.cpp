// Warnings: one line on standard error, captured per area; the clock that tests advance.
#include <comphelper/fuzzing.hpp>
#include <hoststate.hpp>
#include <linguistic/mutex.hpp>
#include <logging/log.hpp>
#include <timing/clock.hpp>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(LogCapture, TakesTheLinesOfItsAreaOnly)
{
    logging::LogCapture capture("velto.host.test");
    // Standard error is redirected as well, so the test can see which lines the capture kept away
    // from it.
    testing::internal::CaptureStderr();
    logging::warn("velto.host.test", "first");
    logging::warn("velto.host.other", "elsewhere");
    logging::warn("velto.host.test", "second");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.lines(), (Strings{"first", "second"}));
    // The captured area leaves no trace here, while the other one is written with its prefix. The
    // captured lines hold the bare message.
    EXPECT_EQ(written, "warn:velto.host.other: elsewhere\n");
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LogCapture, NestedCapturesBothTakeTheLineAndOneMayStillWriteIt)
{
    // The flag lets captured lines through to standard error. One such capture is enough: the
    // inner one, made without the flag, does not hold the line back.
    logging::LogCapture outer("velto.host.test", true);
    testing::internal::CaptureStderr();
    {
        logging::LogCapture inner("velto.host.test");
        logging::warn("velto.host.test", "two lines\nin one");
        // A capture keeps the line break of the message; it becomes a space in the written form.
        EXPECT_EQ(inner.lines(), (Strings{"two lines\nin one"}));
    }
    logging::warn("velto.host.test", "after");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outer.lines(), (Strings{"two lines\nin one", "after"}));
    // Each warning stays one line on standard error.
    EXPECT_EQ(written, "warn:velto.host.test: two lines in one\nwarn:velto.host.test: after\n");
}

using Clock = testsupport::HostStateTest;
using Fuzzing = testsupport::HostStateTest;

TEST_F(Clock, AdvancesWithoutSleeping)
{
    const auto before = timing::MonotonicClock::now();
    timing::MonotonicClock::advance(30s);
    // The clock keeps running between the two readings, so the difference may exceed 30s and only
    // a lower bound holds.
    EXPECT_GE(timing::MonotonicClock::now() - before, 30s);
}

TEST_F(Clock, FrozenClockMovesOnlyWhenAdvanced)
{
    const timing::MonotonicClock::time_point at(1000s);
    timing::MonotonicClock::freeze(at);
    EXPECT_EQ(timing::MonotonicClock::now(), at);
    EXPECT_EQ(timing::MonotonicClock::now(), at);
    // Advances add up on a frozen clock: 1000s plus 29s plus 1s gives 1030s.
    timing::MonotonicClock::advance(29s);
    timing::MonotonicClock::advance(1s);
    EXPECT_EQ(timing::MonotonicClock::now(), at + 30s);
    timing::MonotonicClock::reset();
    const auto a = timing::MonotonicClock::now();
    // Two close readings of the running clock may be equal, hence less-or-equal.
    EXPECT_LE(a, timing::MonotonicClock::now());
}

TEST_F(Fuzzing, IsOffUntilSet)
{
    EXPECT_FALSE(comphelper::IsFuzzing());
    comphelper::setFuzzing(true);
    EXPECT_TRUE(comphelper::IsFuzzing());
    comphelper::setFuzzing(false);
    EXPECT_FALSE(comphelper::IsFuzzing());
}

TEST(LinguMutex, IsOneRecursiveMutex)
{
    EXPECT_EQ(&linguistic::GetLinguMutex(), &linguistic::GetLinguMutex());
    // The same thread locks twice. With a plain mutex the second lock would be undefined
    // behaviour, typically a deadlock.
    std::lock_guard outer(linguistic::GetLinguMutex());
    std::lock_guard inner(linguistic::GetLinguMutex());
}
} // namespace
