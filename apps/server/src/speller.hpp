// One Nuspell dictionary shared by the server's threads: a pool of handles and a cache of
// suggestions.
#pragma once

#include "suggestioncache.hpp"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nuspell
{
inline namespace v5
{
class Dictionary;
}
} // namespace nuspell

namespace veltoserver
{
/// Nuspell gives the same suggestions for the same word whatever the load (it has no time
/// limit), so cached and fresh results agree and the output does not depend on the number of
/// clients. A request leases one handle for all its words; handles are loaded when all others
/// are leased, up to a limit (one per hardware thread).
class Speller
{
public:
    /// Loads the dictionary; throws std::runtime_error when its files cannot be read.
    Speller(std::string affPath, std::size_t maxHandles, std::size_t cacheEntries);
    ~Speller();
    Speller(const Speller&) = delete;
    Speller& operator=(const Speller&) = delete;

    class Lease
    {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        /// Whether the word (UTF-8) is correct.
        bool spell(std::string_view word) const;
        /// At most `maxCount` suggestions, as well-formed UTF-8; from the cache when the word
        /// was asked for before.
        std::vector<std::string> suggest(std::string_view word, std::size_t maxCount) const;

    private:
        friend class Speller;
        Lease(Speller& owner, std::unique_ptr<nuspell::Dictionary> handle);
        Speller* m_owner;
        std::unique_ptr<nuspell::Dictionary> m_handle;
    };

    /// Waits for a free handle (or loads one).
    Lease lease();
    std::size_t handlesLoaded() const;
    std::size_t cachedWords() const;

private:
    void giveBack(std::unique_ptr<nuspell::Dictionary> handle);

    const std::string m_affPath;
    const std::size_t m_maxHandles;
    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<nuspell::Dictionary>> m_free;
    std::size_t m_created = 0;
    SuggestionCache m_cache;
};
} // namespace veltoserver
