// One Hunspell dictionary shared by the server's threads through a small pool of handles.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class Hunspell;

namespace veltoserver
{
/// Hunspell handles are not thread-safe: each call leases one handle for itself. Handles are
/// made on demand, up to a limit, and then shared by waiting for a free one.
class Speller
{
public:
    /// Loads the dictionary; throws std::runtime_error when its files cannot be read.
    Speller(std::string affPath, std::string dicPath, std::size_t maxHandles);
    ~Speller();
    Speller(const Speller&) = delete;
    Speller& operator=(const Speller&) = delete;

    /// Whether the word (UTF-8) is correct. Words the dictionary's encoding cannot express
    /// count as correct, since the dictionary cannot judge them.
    bool spell(std::string_view word);

    /// At most `maxCount` suggestions, as well-formed UTF-8.
    std::vector<std::string> suggest(std::string_view word, std::size_t maxCount);

private:
    enum class Encoding
    {
        Utf8,
        Latin1,
        Unsupported
    };

    std::unique_ptr<Hunspell> lease();
    template <class Call> auto withHandle(Call call);
    void giveBack(std::unique_ptr<Hunspell> handle);
    bool toDictionaryEncoding(std::string_view utf8, std::string& out) const;
    std::string fromDictionaryEncoding(const std::string& word) const;

    const std::string m_affPath;
    const std::string m_dicPath;
    const std::size_t m_maxHandles;
    Encoding m_encoding = Encoding::Utf8;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Hunspell>> m_free;
    std::size_t m_created = 0;
};
} // namespace veltoserver
