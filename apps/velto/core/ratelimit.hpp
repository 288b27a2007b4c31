// Waiting for a correction server that answers "too many requests" (429) or "unavailable" (503):
// one gate shared by the threads of a run, a bounded number of retries, one notice.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velto::cli
{
struct RetryPolicy
{
    unsigned maxRetries = 3;                          // rounds of waiting before giving up
    std::chrono::milliseconds firstBackOff{500};      // without Retry-After; doubles each round
    std::chrono::milliseconds longestWait{30 * 1000}; // cap on any one wait
    std::function<void(const std::string&)> notice;   // told once that the run waits; may be empty
};

// Whether a status asks the client to come back later.
bool isRateLimited(std::int64_t status);

// How long to wait in a round (1 for the first) of limited answers: Retry-After as delay-seconds
// or an HTTP date (relative to `now`), else firstBackOff doubled per round; capped by longestWait
// and never negative.
std::chrono::milliseconds retryDelay(std::string_view retryAfter, unsigned round,
                                     const RetryPolicy& policy,
                                     std::chrono::system_clock::time_point now);

// The state of one run. Requests sent before a limited answer was handled belong to its round,
// so eight threads hitting the same limit count it once.
class RateLimit
{
public:
    explicit RateLimit(RetryPolicy policy = {});

    // Blocks while the server asked to wait. The round the caller's request belongs to, or
    // nothing once the run has given up on the server.
    std::optional<std::uint64_t> awaitTurn();
    // A request of `round` got a limited answer. True: try again (after awaitTurn); false: the
    // retries are spent and the run gives up.
    bool limited(std::uint64_t round, std::int64_t status, std::string_view retryAfter,
                 const std::string& url);
    // An answer that is not limited: the server takes requests again.
    void answered();

    const RetryPolicy& policy() const { return m_policy; }

private:
    RetryPolicy m_policy;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_round = 0;    // bumped when a limited answer opens a new round
    unsigned m_limitedRounds = 0; // consecutive rounds without a usable answer
    std::chrono::steady_clock::time_point m_notBefore{};
    bool m_givenUp = false;
    bool m_noticed = false;
};
} // namespace velto::cli
