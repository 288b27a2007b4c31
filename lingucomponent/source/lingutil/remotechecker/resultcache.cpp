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
    std::lock_guard guard(linguistic::GetLinguMutex());
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    return it->second->second;
}

void ResultCache::insert(const OString& key, const Findings& findings)
{
    std::lock_guard guard(linguistic::GetLinguMutex());
    Findings copy(findings);
    if (const auto it = m_index.find(key); it != m_index.end())
    {
        it->second->second = std::move(copy);
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return;
    }
    m_entries.emplace_front(key, std::move(copy));
    m_index.emplace(key, m_entries.begin());
    if (m_entries.size() > m_capacity)
    {
        m_index.erase(m_entries.back().first);
        m_entries.pop_back();
    }
}

void ResultCache::clear()
{
    std::lock_guard guard(linguistic::GetLinguMutex());
    // Swapping with fresh containers gives back the nodes and the map's bucket array.
    decltype(m_index)(m_index.get_allocator()).swap(m_index);
    Entries(m_entries.get_allocator()).swap(m_entries);
}

std::size_t ResultCache::size() const
{
    std::lock_guard guard(linguistic::GetLinguMutex());
    return m_entries.size();
}
} // namespace lingucomponent::remote
