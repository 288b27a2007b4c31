// The shared waiting gate of velto check for servers that ask their clients to slow down.
#include "core/ratelimit.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace velto::cli
{
namespace
{
// Holds back the requests of all threads after a limited answer. A thread calls awaitTurn() before
// each request, keeps the round number it returns, and reports the outcome through limited() with
// that number or through answered(). The mutex guards the round, the gate time and the give-up
// flag; giving up is final, since nothing clears the flag.
constexpr std::int64_t TOO_MANY_REQUESTS = 429;
constexpr std::int64_t SERVICE_UNAVAILABLE = 503;

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Delay-seconds or an HTTP date; nothing when the value is neither.
std::optional<std::chrono::milliseconds> askedDelay(std::string_view retryAfter,
                                                    std::chrono::system_clock::time_point now)
{
    const std::string_view value = trimmed(retryAfter);
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    {
        // A number beyond the 32-bit range becomes the maximum before a conversion to milliseconds
        // could overflow; retryDelay() then caps it.
        std::uint64_t seconds = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Too large to represent: as long as any cap.
        if (error == std::errc::result_out_of_range ||
            seconds > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            return std::chrono::milliseconds::max();
        return std::chrono::seconds(seconds);
    }
    // curl_getdate() needs a terminated string, which a view does not promise; it returns -1 for
    // text it cannot parse.
    const std::string date(value);
    const time_t at = curl_getdate(date.c_str(), nullptr);
    if (at == -1)
        return std::nullopt;
    const auto delay = std::chrono::system_clock::from_time_t(at) - now;
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(delay));
}

std::string secondsText(std::chrono::milliseconds delay)
{
    // Rounds up to tenths: 1250 ms gives 13 tenths, shown as 1.3 s, and 2000 ms gives 2 s.
    const auto tenths = (delay.count() + 99) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
    {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + to_string().
        text.push_back('.');
        text.push_back(static_cast<char>('0' + tenths % 10));
    }
    text.append(" s");
    return text;
}
} // namespace

bool isRateLimited(std::int64_t status)
{
    return status == TOO_MANY_REQUESTS || status == SERVICE_UNAVAILABLE;
}

std::chrono::milliseconds retryDelay(std::string_view retryAfter, unsigned round,
                                     const RetryPolicy& policy,
                                     std::chrono::system_clock::time_point now)
{
    if (const auto asked = askedDelay(retryAfter, now))
        return std::min(*asked, policy.longestWait);
    // Doubles round - 1 times: 500 ms becomes 2000 ms in round 3. The loop stops once the cap is
    // reached, so a high round cannot overflow the delay.
    auto delay = policy.firstBackOff;
    for (unsigned i = 1; i < round && delay < policy.longestWait; ++i)
        delay *= 2;
    return std::clamp(delay, std::chrono::milliseconds(0), policy.longestWait);
}

RateLimit::RateLimit(RetryPolicy policy) : m_policy(std::move(policy)) {}

std::optional<std::uint64_t> RateLimit::awaitTurn()
{
    std::unique_lock lock(m_mutex);
    // Another round may push the gate further while this thread waits: wait again for the new one.
    while (!m_givenUp && std::chrono::steady_clock::now() < m_notBefore)
        m_changed.wait_until(lock, m_notBefore);
    if (m_givenUp)
        return std::nullopt;
    return m_round;
}

bool RateLimit::limited(std::uint64_t round, std::int64_t status, std::string_view retryAfter,
                        const std::string& url)
{
    std::string notice;
    {
        std::lock_guard lock(m_mutex);
        if (m_givenUp)
            return false;
        if (round != m_round)
            return true; // another thread has handled this round already
        // Makes later reports from the old round stale: of eight threads that sent in round 0, the
        // first opens round 1 and the other seven just retry.
        ++m_round;
        // With maxRetries at 3, three rounds wait and the fourth in a row gives up.
        if (++m_limitedRounds > m_policy.maxRetries)
        {
            m_givenUp = true;
            // Wakes the waiting threads at once instead of leaving them until the gate time.
            m_changed.notify_all();
            return false;
        }
        const auto delay =
            retryDelay(retryAfter, m_limitedRounds, m_policy, std::chrono::system_clock::now());
        m_notBefore = std::chrono::steady_clock::now() + delay;
        if (!m_noticed)
        {
            m_noticed = true;
            notice = "the correction server at " + url + " asks to wait (HTTP status " +
                     std::to_string(status) + "); trying again in " + secondsText(delay);
        }
    }
    // Called without the lock, so a slow callback does not hold up the other threads.
    if (!notice.empty() && m_policy.notice)
        m_policy.notice(notice);
    return true;
}

void RateLimit::answered()
{
    std::lock_guard lock(m_mutex);
    // Just the consecutive count starts over; the gate time and the one-time notice stay as they
    // were.
    m_limitedRounds = 0;
}
} // namespace velto::cli
