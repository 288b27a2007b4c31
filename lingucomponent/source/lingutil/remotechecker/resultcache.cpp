// ResultCache: a small LRU map from check-request bodies to findings.
#include "remotechecker.hpp"

#include <linguistic/mutex.hpp>

namespace lingucomponent::remote
{
ResultCache::ResultCache(std::size_t capacity)
    : m_entries(std::pmr::get_default_resource()), m_index(std::pmr::get_default_resource()),
      m_capacity(capacity)
{
}

std::optional<ResultCache::Findings> ResultCache::find(const OString& key)
{
    const HashedKey hashed{key, key.hashCode()};
    std::shared_ptr<const Findings> found;
    {
        std::lock_guard guard(linguistic::GetLinguMutex());
        const auto it = m_index.find(hashed);
        if (it == m_index.end())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        found = it->second->second;
    }
    return *found;
}

void ResultCache::insert(const OString& key, const Findings& findings)
{
    HashedKey hashed{key, key.hashCode()};
    auto copy = std::make_shared<const Findings>(findings);
    // What the insert replaces or evicts is freed after the lock is given back.
    Entries evicted(m_entries.get_allocator());
    std::lock_guard guard(linguistic::GetLinguMutex());
    if (const auto it = m_index.find(hashed); it != m_index.end())
    {
        it->second->second.swap(copy);
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return;
    }
    m_entries.emplace_front(std::move(hashed), std::move(copy));
    m_index.emplace(m_entries.front().first, m_entries.begin());
    if (m_entries.size() > m_capacity)
    {
        m_index.erase(m_entries.back().first);
        evicted.splice(evicted.begin(), m_entries, std::prev(m_entries.end()));
    }
}

void ResultCache::clear()
{
    // Swapping with fresh containers gives back the nodes and the map's bucket array; the old
    // ones are freed after the lock is given back.
    decltype(m_index) index(m_index.get_allocator());
    Entries entries(m_entries.get_allocator());
    std::lock_guard guard(linguistic::GetLinguMutex());
    index.swap(m_index);
    entries.swap(m_entries);
}

std::size_t ResultCache::size() const
{
    std::lock_guard guard(linguistic::GetLinguMutex());
    return m_entries.size();
}
} // namespace lingucomponent::remote
