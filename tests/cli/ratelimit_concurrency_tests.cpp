// The rate-limit gate of velto check shared by its worker threads: threads that meet the same
// limit at once count one round, and giving up reaches every thread.
#include "core/ratelimit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

using namespace velto::cli;

namespace
{
constexpr unsigned THREADS = 8;
constexpr std::int64_t TOO_MANY_REQUESTS = 429;
} // namespace

TEST(RateLimitThreads, CountARoundOnceAndGiveUpTogether)
{
    std::atomic<unsigned> notices{0};
    RetryPolicy policy;
    policy.firstBackOff = std::chrono::milliseconds(0);
    policy.notice = [&](const std::string&) { ++notices; };
    RateLimit limit(policy);

    // Every thread sends once per round and is told to try again until the last round.
    std::barrier wave(THREADS);
    std::vector<std::vector<bool>> retried(THREADS);
    std::atomic<unsigned> refusedTurns{0};
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < THREADS; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (unsigned round = 0; round <= policy.maxRetries; ++round)
                    {
                        const auto turn = limit.awaitTurn();
                        wave.arrive_and_wait(); // all requests of a round are out together
                        if (!turn)
                        {
                            ++refusedTurns;
                            wave.arrive_and_wait();
                            continue;
                        }
                        retried[t].push_back(
                            limit.limited(*turn, TOO_MANY_REQUESTS, "", "http://x/check"));
                        wave.arrive_and_wait(); // every answer handled before the next round
                    }
                });
    }
    const std::vector<bool> expected = {true, true, true, false};
    for (unsigned t = 0; t < THREADS; ++t)
        EXPECT_EQ(retried[t], expected) << "thread " << t;
    EXPECT_EQ(refusedTurns, 0u);
    EXPECT_EQ(notices, 1u);
    EXPECT_FALSE(limit.awaitTurn());
}
