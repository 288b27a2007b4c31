// Nuspell behind a pool of handles and the shared suggestion cache.
#include "speller.hpp"

#include "utf8text.hpp"

#include <nuspell/dictionary.hxx>

#include <filesystem>
#include <stdexcept>

namespace veltoserver
{
namespace
{
// Lends dictionary handles to callers and remembers suggestions across them. lease() takes a free
// handle, loads another while below the limit, or blocks; the destructor of a Lease passes its
// handle to giveBack(), which wakes a waiter. m_mutex guards the free list and the count of
// handles. A Lease keeps a plain pointer to its Speller, so the Speller must outlive it.
std::unique_ptr<nuspell::Dictionary> makeHandle(const std::string& aff)
{
    auto handle = std::make_unique<nuspell::Dictionary>();
    try
    {
        handle->load_aff_dic(aff);
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error("cannot load the dictionary " + aff + ": " + e.what());
    }
    return handle;
}
} // namespace

Speller::Speller(std::string affPath, std::size_t maxHandles, std::size_t cacheEntries)
    : m_affPath(std::move(affPath)), m_maxHandles(maxHandles == 0 ? 1 : maxHandles),
      m_cache(cacheEntries)
{
    // With ec, a failed file query returns false instead of throwing, so it ends in the same
    // runtime_error as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_affPath, ec))
        throw std::runtime_error("dictionary files not found: " + m_affPath);
    m_free.push_back(makeHandle(m_affPath));
    m_created = 1;
}

Speller::~Speller() = default;

Speller::Lease Speller::lease()
{
    std::unique_lock lock(m_mutex);
    m_returned.wait(lock, [this] { return !m_free.empty() || m_created < m_maxHandles; });
    if (!m_free.empty())
    {
        auto handle = std::move(m_free.back());
        m_free.pop_back();
        return Lease(*this, std::move(handle));
    }
    // The slot is claimed before unlocking, so concurrent callers cannot exceed the limit while
    // the slow load runs without the mutex.
    ++m_created;
    lock.unlock();
    try
    {
        return Lease(*this, makeHandle(m_affPath));
    }
    catch (...)
    {
        // A failed load frees its slot again and wakes a waiter, which may now try to load in its
        // place.
        lock.lock();
        --m_created;
        m_returned.notify_one();
        throw;
    }
}

void Speller::giveBack(std::unique_ptr<nuspell::Dictionary> handle)
{
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(handle));
    }
    m_returned.notify_one();
}

std::size_t Speller::handlesLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_created;
}

std::size_t Speller::cachedWords() const
{
    return m_cache.size();
}

Speller::Lease::Lease(Speller& owner, std::unique_ptr<nuspell::Dictionary> handle)
    : m_owner(&owner), m_handle(std::move(handle))
{
}

// The source is left with a null handle, so its destructor gives nothing back.
Speller::Lease::Lease(Lease&& other) noexcept
    : m_owner(other.m_owner), m_handle(std::move(other.m_handle))
{
}

Speller::Lease::~Lease()
{
    if (m_handle)
        m_owner->giveBack(std::move(m_handle));
}

bool Speller::Lease::spell(std::string_view word) const
{
    return m_handle->spell(word);
}

std::vector<std::string> Speller::Lease::suggest(std::string_view word, std::size_t maxCount) const
{
    std::vector<std::string> out;
    if (auto cached = m_owner->m_cache.find(word))
        out = std::move(*cached);
    else
    {
        std::vector<std::string> raw;
        m_handle->suggest(word, raw);
        for (std::string& s : raw)
            if (!s.empty())
                out.push_back(sanitizeUtf8(s));
        // The full list is cached before the cut below, so a later call with a larger maxCount is
        // not limited by this one.
        m_owner->m_cache.insert(word, out);
    }
    if (out.size() > maxCount)
        out.resize(maxCount);
    return out;
}
} // namespace veltoserver
