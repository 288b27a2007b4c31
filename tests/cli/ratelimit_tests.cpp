// The waiting of velto check for a rate-limited server: the delay a Retry-After value (or its
// absence) gives, and the rounds after which a run gives up.
#include "core/ratelimit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velto::cli;
using std::chrono::milliseconds;

namespace
{
constexpr std::int64_t TOO_MANY_REQUESTS = 429;
const std::string URL = "http://127.0.0.1:1/check";

// 2015-10-21 07:28:00 UTC.
std::chrono::system_clock::time_point at(std::int64_t secondsAfter)
{
    return std::chrono::system_clock::from_time_t(1445412480 + secondsAfter);
}

// Waits of a millisecond or so: long enough to show in the notice, which rounds up to tenths.
RetryPolicy barelyWaiting(std::vector<std::string>* notices)
{
    RetryPolicy policy;
    policy.firstBackOff = milliseconds(1);
    policy.notice = [notices](const std::string& text) { notices->push_back(text); };
    return policy;
}
} // namespace

TEST(RetryDelay, FollowsRetryAfterOrBacksOffExponentiallyWithinTheCap)
{
    const RetryPolicy policy;
    struct Case
    {
        const char* retryAfter;
        unsigned round;
        std::int64_t secondsBeforeTheDate; // `now` lies this long before 07:28:00
        milliseconds delay;
    };
    const std::vector<Case> cases = {
        {"", 1, 0, milliseconds(500)},
        {"", 2, 0, milliseconds(1000)},
        {"", 3, 0, milliseconds(2000)},
        {"", 20, 0, milliseconds(30000)},
        {"", 64, 0, milliseconds(30000)}, // doubling stops at the cap, never wraps
        {"soon", 2, 0, milliseconds(1000)},
        {"-5", 1, 0, milliseconds(500)},
        {"0", 3, 0, milliseconds(0)},
        {"1", 1, 0, milliseconds(1000)},
        {" 7 ", 3, 0, milliseconds(7000)},
        {"\t2\t", 1, 0, milliseconds(2000)},
        {"29", 1, 0, milliseconds(29000)},
        {"100000", 1, 0, milliseconds(30000)},
        {"9223372036854775807", 1, 0, milliseconds(30000)}, // as milliseconds beyond int64
        {"99999999999999999999999999", 1, 0, milliseconds(30000)},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1, 10, milliseconds(10000)},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 3, 0, milliseconds(0)},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1, -60, milliseconds(0)},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1, 3600, milliseconds(30000)},
        {"Wednesday, 21-Oct-15 07:28:00 GMT", 1, 2, milliseconds(2000)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retryDelay(c.retryAfter, c.round, policy, at(-c.secondsBeforeTheDate)), c.delay)
            << '"' << c.retryAfter << "\" round " << c.round;
    // A date a fraction of a millisecond less than 10 s ahead: never retried before it.
    EXPECT_EQ(retryDelay("Wed, 21 Oct 2015 07:28:00 GMT", 1, policy,
                         at(-10) + std::chrono::microseconds(1)),
              milliseconds(10000));
}

TEST(RetryDelay, OnlyTooManyRequestsAndUnavailableAskToWait)
{
    for (const std::int64_t status : {0, 200, 400, 404, 408, 500, 502, 504})
        EXPECT_FALSE(isRateLimited(status)) << status;
    EXPECT_TRUE(isRateLimited(429));
    EXPECT_TRUE(isRateLimited(503));
}

TEST(RateLimit, GivesUpAfterTheRetriesAndSaysOnceThatItWaits)
{
    std::vector<std::string> notices;
    RateLimit limit(barelyWaiting(&notices));
    const unsigned retries = limit.policy().maxRetries;
    for (unsigned round = 0; round < retries; ++round)
    {
        const auto turn = limit.awaitTurn();
        ASSERT_EQ(turn, round);
        EXPECT_TRUE(limit.limited(*turn, TOO_MANY_REQUESTS, "", URL));
    }
    EXPECT_EQ(notices,
              (std::vector<std::string>{"the correction server at " + URL +
                                        " asks to wait (HTTP status 429); trying again in 0.1 s"}));
    const auto last = limit.awaitTurn();
    ASSERT_TRUE(last);
    EXPECT_FALSE(limit.limited(*last, TOO_MANY_REQUESTS, "", URL));
    EXPECT_FALSE(limit.awaitTurn());
    EXPECT_EQ(notices.size(), 1u);
}

TEST(RateLimit, ALateAnswerOfAnEarlierRoundCountsNoNewRound)
{
    std::vector<std::string> notices;
    RateLimit limit(barelyWaiting(&notices));
    const auto first = limit.awaitTurn();
    ASSERT_TRUE(first);
    EXPECT_TRUE(limit.limited(*first, TOO_MANY_REQUESTS, "", URL));
    // Many requests of that round come back limited: all try again, none ends the run.
    for (unsigned i = 0; i < 10 * limit.policy().maxRetries; ++i)
        EXPECT_TRUE(limit.limited(*first, TOO_MANY_REQUESTS, "", URL));
    EXPECT_EQ(limit.awaitTurn(), *first + 1);
}

TEST(RateLimit, AnAnswerInBetweenStartsTheCountAgain)
{
    std::vector<std::string> notices;
    RateLimit limit(barelyWaiting(&notices));
    const unsigned retries = limit.policy().maxRetries;
    for (unsigned i = 0; i < 3 * retries; ++i)
    {
        const auto turn = limit.awaitTurn();
        ASSERT_TRUE(turn);
        EXPECT_TRUE(limit.limited(*turn, TOO_MANY_REQUESTS, "0", URL));
        if (i % retries == retries - 1)
            limit.answered();
    }
    EXPECT_EQ(notices.size(), 1u);
}
