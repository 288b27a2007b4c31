// The least-recently-used suggestion cache.
#include "suggestioncache.hpp"

namespace veltoserver
{
// A list ordered by last use holds the entries, and a hash index finds their nodes; one mutex
// guards both, which must change together. A hit moves its node to the front, and inserting into a
// full cache drops the last node.
SuggestionCache::SuggestionCache(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

std::optional<std::vector<std::string>> SuggestionCache::find(std::string_view word)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_index.find(word);
    if (it == m_index.end())
        return std::nullopt;
    // Splicing relinks the node without moving its data, so the stored iterator stays valid.
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->second;
}

void SuggestionCache::insert(std::string_view word, std::vector<std::string> suggestions)
{
    Entry entry{std::string(word), std::move(suggestions)};
    std::lock_guard lock(m_mutex);
    if (m_index.find(word) != m_index.end())
        return; // another request computed the same word meanwhile, to the same result
    if (m_order.size() >= m_capacity)
    {
        // The index key is a view into this node's string, so it must go before the node does.
        m_index.erase(m_order.back().first);
        m_order.pop_back();
    }
    m_order.push_front(std::move(entry));
    m_index.emplace(m_order.front().first, m_order.begin());
}

std::size_t SuggestionCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_order.size();
}
} // namespace veltoserver
