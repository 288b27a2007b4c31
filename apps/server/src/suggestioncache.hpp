// Suggestions per misspelt word, computed once and shared by all requests of one dictionary.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltoserver
{
/// A bounded least-recently-used map, safe to use from many threads. Entries are copied in and
/// out so that no reference outlives the lock.
class SuggestionCache
{
public:
    explicit SuggestionCache(std::size_t capacity);

    std::optional<std::vector<std::string>> find(std::string_view word);
    void insert(std::string_view word, std::vector<std::string> suggestions);
    std::size_t size() const;

private:
    using Entry = std::pair<std::string, std::vector<std::string>>;

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order; ///< most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
};
} // namespace veltoserver
