// Hunspell behind a pool of handles, with the conversion to and from the dictionary's encoding.
#include "speller.hpp"

#include "utf8text.hpp"

#include <hunspell/hunspell.hxx>

#include <filesystem>
#include <stdexcept>

namespace veltoserver
{
namespace
{
std::string normalizedEncodingName(const std::string& name)
{
    std::string out;
    for (const char c : name)
        if (c != '-' && c != '_' && c != ' ')
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return out;
}

std::unique_ptr<Hunspell> makeHandle(const std::string& aff, const std::string& dic)
{
    return std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
}
} // namespace

Speller::Speller(std::string affPath, std::string dicPath, std::size_t maxHandles)
    : m_affPath(std::move(affPath)), m_dicPath(std::move(dicPath)),
      m_maxHandles(maxHandles == 0 ? 1 : maxHandles)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_affPath, ec) ||
        !std::filesystem::is_regular_file(m_dicPath, ec))
        throw std::runtime_error("dictionary files not found: " + m_affPath);
    auto first = makeHandle(m_affPath, m_dicPath);
    const std::string encoding = normalizedEncodingName(first->get_dict_encoding());
    if (encoding == "UTF8")
        m_encoding = Encoding::Utf8;
    else if (encoding == "ISO88591")
        m_encoding = Encoding::Latin1;
    else
        m_encoding = Encoding::Unsupported;
    m_free.push_back(std::move(first));
    m_created = 1;
}

Speller::~Speller() = default;

std::unique_ptr<Hunspell> Speller::lease()
{
    std::unique_lock lock(m_mutex);
    m_returned.wait(lock, [this] { return !m_free.empty() || m_created < m_maxHandles; });
    if (!m_free.empty())
    {
        auto handle = std::move(m_free.back());
        m_free.pop_back();
        return handle;
    }
    ++m_created;
    lock.unlock();
    try
    {
        return makeHandle(m_affPath, m_dicPath);
    }
    catch (...)
    {
        lock.lock();
        --m_created;
        m_returned.notify_one();
        throw;
    }
}

void Speller::giveBack(std::unique_ptr<Hunspell> handle)
{
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(handle));
    }
    m_returned.notify_one();
}

bool Speller::toDictionaryEncoding(std::string_view utf8, std::string& out) const
{
    switch (m_encoding)
    {
    case Encoding::Utf8:
        out.assign(utf8);
        return true;
    case Encoding::Latin1:
        out.clear();
        for (const char32_t c : decodeUtf8(utf8).chars)
        {
            if (c > 0xFF)
                return false;
            out.push_back(static_cast<char>(c));
        }
        return true;
    case Encoding::Unsupported:
        break;
    }
    return false;
}

std::string Speller::fromDictionaryEncoding(const std::string& word) const
{
    if (m_encoding == Encoding::Latin1)
    {
        std::u32string chars;
        for (const char c : word)
            chars.push_back(static_cast<unsigned char>(c));
        return encodeUtf8(chars);
    }
    return sanitizeUtf8(word);
}

template <class Call> auto Speller::withHandle(Call call)
{
    struct Lease
    {
        Speller& owner;
        std::unique_ptr<Hunspell> handle;
        ~Lease() { owner.giveBack(std::move(handle)); }
    } lease{*this, this->lease()};
    return call(*lease.handle);
}

bool Speller::spell(std::string_view word)
{
    std::string converted;
    if (!toDictionaryEncoding(word, converted))
        return true;
    return withHandle([&](Hunspell& h) { return h.spell(converted); });
}

std::vector<std::string> Speller::suggest(std::string_view word, std::size_t maxCount)
{
    std::string converted;
    if (!toDictionaryEncoding(word, converted))
        return {};
    const std::vector<std::string> raw =
        withHandle([&](Hunspell& h) { return h.suggest(converted); });
    std::vector<std::string> out;
    for (const std::string& s : raw)
    {
        if (out.size() >= maxCount)
            break;
        if (!s.empty())
            out.push_back(fromDictionaryEncoding(s));
    }
    return out;
}
} // namespace veltoserver
