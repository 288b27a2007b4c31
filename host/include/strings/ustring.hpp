// The host's strings: OUString (immutable, shared UTF-16) and OString (immutable, shared bytes),
// with lenient UTF-8 <-> UTF-16 conversions that never throw and never emit invalid output.
#pragma once

#include <hostapi/export.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace strings
{
// Malformed UTF-8 (bad lead or continuation bytes, overlong forms, surrogates, values above
// U+10FFFF, truncated sequences) becomes U+FFFD, one per maximal invalid subsequence.
VELTO_HOST_API std::u16string utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
VELTO_HOST_API std::string utf16ToUtf8(std::u16string_view utf16);

class OString;

// Immutable UTF-16 string. Copies share one buffer; an empty string owns none.
class VELTO_HOST_API OUString
{
public:
    OUString() noexcept = default;
    OUString(std::u16string_view text);
    OUString(const char16_t* text) : OUString(std::u16string_view(text)) {}
    OUString(std::u16string&& text);

    static OUString fromUtf8(std::string_view utf8);

    std::u16string_view view() const noexcept
    {
        return m_data ? std::u16string_view(*m_data) : std::u16string_view();
    }
    operator std::u16string_view() const noexcept { return view(); }
    const char16_t* getStr() const noexcept { return m_data ? m_data->c_str() : u""; }
    std::int32_t getLength() const noexcept { return static_cast<std::int32_t>(view().size()); }
    bool isEmpty() const noexcept { return view().empty(); }
    char16_t operator[](std::size_t i) const noexcept { return view()[i]; }

    OString toUtf8() const;
    std::string toStdString() const { return utf16ToUtf8(view()); }

    bool startsWith(std::u16string_view prefix) const noexcept
    {
        return view().starts_with(prefix);
    }
    std::int32_t indexOf(char16_t c, std::int32_t from = 0) const noexcept;
    std::size_t hashCode() const noexcept { return std::hash<std::u16string_view>()(view()); }

    friend bool operator==(const OUString& a, const OUString& b) noexcept
    {
        return a.m_data == b.m_data || a.view() == b.view();
    }
    friend bool operator==(const OUString& a, std::u16string_view b) noexcept
    {
        return a.view() == b;
    }
    friend bool operator==(const OUString& a, const char16_t* b) noexcept { return a.view() == b; }
    friend auto operator<=>(const OUString& a, const OUString& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend VELTO_HOST_API OUString operator+(const OUString& a, std::u16string_view b);

private:
    std::shared_ptr<const std::u16string> m_data;
};

// Immutable byte string (UTF-8 where text). Copies share one buffer.
class VELTO_HOST_API OString
{
public:
    OString() noexcept = default;
    OString(std::string_view bytes);
    OString(const char* bytes) : OString(std::string_view(bytes)) {}
    OString(std::string&& bytes);

    std::string_view view() const noexcept
    {
        return m_data ? std::string_view(*m_data) : std::string_view();
    }
    operator std::string_view() const noexcept { return view(); }
    const char* getStr() const noexcept { return m_data ? m_data->c_str() : ""; }
    std::int32_t getLength() const noexcept { return static_cast<std::int32_t>(view().size()); }
    bool isEmpty() const noexcept { return view().empty(); }
    std::string toStdString() const { return std::string(view()); }

    // Stable within a process; equal byte strings hash equally.
    std::size_t hashCode() const noexcept { return std::hash<std::string_view>()(view()); }

    friend bool operator==(const OString& a, const OString& b) noexcept
    {
        return a.m_data == b.m_data || a.view() == b.view();
    }
    friend bool operator==(const OString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const OString& a, const char* b) noexcept { return a.view() == b; }
    friend auto operator<=>(const OString& a, const OString& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend VELTO_HOST_API OString operator+(const OString& a, std::string_view b);

private:
    std::shared_ptr<const std::string> m_data;
};

VELTO_HOST_API std::ostream& operator<<(std::ostream& out, const OUString& text);
VELTO_HOST_API std::ostream& operator<<(std::ostream& out, const OString& text);

// Hash functor for unordered containers keyed by host strings.
struct OStringHash
{
    std::size_t operator()(const OString& s) const noexcept { return s.hashCode(); }
};

inline namespace literals
{
inline OUString operator""_ustr(const char16_t* text, std::size_t length)
{
    return OUString(std::u16string_view(text, length));
}
inline OString operator""_ostr(const char* text, std::size_t length)
{
    return OString(std::string_view(text, length));
}
} // namespace literals
} // namespace strings

using strings::OString;
using strings::OUString;
using namespace strings::literals;

template <> struct std::hash<strings::OString>
{
    std::size_t operator()(const strings::OString& s) const noexcept { return s.hashCode(); }
};
template <> struct std::hash<strings::OUString>
{
    std::size_t operator()(const strings::OUString& s) const noexcept { return s.hashCode(); }
};
