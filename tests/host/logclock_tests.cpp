// Warnings: one line on standard error, captured per area; the clock that tests advance.
#include <comphelper/fuzzing.hpp>
#include <linguistic/mutex.hpp>
#include <sal/clock.hpp>
#include <sal/log.hpp>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(LogCapture, TakesTheLinesOfItsAreaOnly)
{
    sal::LogCapture capture("velto.host.test");
    testing::internal::CaptureStderr();
    sal::warn("velto.host.test", "first");
    sal::warn("velto.host.other", "elsewhere");
    sal::warn("velto.host.test", "second");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.lines(), (Strings{"first", "second"}));
    EXPECT_EQ(written, "warn:velto.host.other: elsewhere\n");
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LogCapture, NestedCapturesBothTakeTheLineAndOneMayStillWriteIt)
{
    sal::LogCapture outer("velto.host.test", true);
    testing::internal::CaptureStderr();
    {
        sal::LogCapture inner("velto.host.test");
        sal::warn("velto.host.test", "two lines\nin one");
        EXPECT_EQ(inner.lines(), (Strings{"two lines\nin one"}));
    }
    sal::warn("velto.host.test", "after");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outer.lines(), (Strings{"two lines\nin one", "after"}));
    // Each warning stays one line on standard error.
    EXPECT_EQ(written, "warn:velto.host.test: two lines in one\nwarn:velto.host.test: after\n");
}

class Clock : public testing::Test
{
protected:
    void TearDown() override { sal::MonotonicClock::reset(); }
};

TEST_F(Clock, AdvancesWithoutSleeping)
{
    const auto before = sal::MonotonicClock::now();
    sal::MonotonicClock::advance(30s);
    EXPECT_GE(sal::MonotonicClock::now() - before, 30s);
}

TEST_F(Clock, FrozenClockMovesOnlyWhenAdvanced)
{
    const sal::MonotonicClock::time_point at(1000s);
    sal::MonotonicClock::freeze(at);
    EXPECT_EQ(sal::MonotonicClock::now(), at);
    EXPECT_EQ(sal::MonotonicClock::now(), at);
    sal::MonotonicClock::advance(29s);
    sal::MonotonicClock::advance(1s);
    EXPECT_EQ(sal::MonotonicClock::now(), at + 30s);
    sal::MonotonicClock::reset();
    const auto a = sal::MonotonicClock::now();
    EXPECT_LE(a, sal::MonotonicClock::now());
}

TEST(Fuzzing, IsOffUntilSet)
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
    std::lock_guard outer(linguistic::GetLinguMutex());
    std::lock_guard inner(linguistic::GetLinguMutex());
}
} // namespace
