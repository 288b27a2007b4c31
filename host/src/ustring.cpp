// Strings and the lenient UTF-8 <-> UTF-16 conversions.
#include <strings/ustring.hpp>

namespace strings
{
namespace
{
constexpr char16_t REPLACEMENT = 0xFFFD;

// Needs a code point of at most 0x10FFFF, or the high surrogate would leave its range. U+1F600
// less 0x10000 is 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
void appendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
        out.push_back(static_cast<char16_t>(cp));
    else
    {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// The lead byte carries the length mark and the top bits, each later byte six more: U+20AC becomes
// E2 82 AC. Surrogates are not rejected here; utf16ToUtf8 replaces them beforehand.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
} // namespace

std::u16string utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes, four bytes
    // giving two units.
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        // Well-formed ranges of the second byte follow the Unicode table of UTF-8 byte sequences,
        // which excludes overlong forms, surrogates and values above U+10FFFF.
        std::size_t len;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
        {
            len = 2;
            cp = b & 0x1F;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            len = 3;
            cp = b & 0x0F;
            // E0 80 80 would be an overlong zero, and ED A0 80 would decode to the surrogate D800.
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            len = 4;
            cp = b & 0x07;
            // F4 90 80 80 would decode to 0x110000, just past the last code point.
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        }
        else
        {
            // Bytes 80 to C1 and F5 to FF cannot start a sequence, so each is replaced on its own.
            out.push_back(REPLACEMENT);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < len; ++j)
        {
            if (i + j >= n)
                break;
            const unsigned char c = p[i + j];
            // Only the second byte has a narrowed range; the later ones accept every continuation
            // byte.
            const unsigned char low = j == 1 ? lo : 0x80, high = j == 1 ? hi : 0xBF;
            if (c < low || c > high)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (j == len)
            appendCodePoint(out, cp);
        else
            out.push_back(REPLACEMENT); // the maximal invalid prefix; resume at the offending byte
        // j counts the bytes accepted, lead byte included, so the loop moves on by at least one.
        // E2 82 41 stops at j = 2, gives one replacement, and 41 is then read afresh as "A". Input
        // cut off in mid-sequence ends the same way.
        i += j;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view in)
{
    std::string out;
    // Exact for ASCII only; a single unit can need three bytes, and the string then grows.
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const char16_t c = in[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as unpaired. Unpaired halves of either kind become U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF)
        {
            // Reverses appendCodePoint: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i then passes over the low half.
            appendUtf8(out,
                       0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00));
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            appendUtf8(out, REPLACEMENT);
        else
            appendUtf8(out, c);
    }
    return out;
}

// Empty text is held as a null m_data instead of a shared empty string, so code that reads m_data
// must allow for null.
OUString::OUString(std::u16string_view text)
    : m_data(text.empty() ? nullptr : std::make_shared<const std::u16string>(text))
{
}

// The emptiness test is evaluated before the branch that moves from text.
OUString::OUString(std::u16string&& text)
    : m_data(text.empty() ? nullptr : std::make_shared<const std::u16string>(std::move(text)))
{
}

OUString OUString::fromUtf8(std::string_view utf8)
{
    return OUString(utf8ToUtf16(utf8));
}

OString OUString::toUtf8() const
{
    return OString(utf16ToUtf8(view()));
}

// A negative start searches from the beginning; a start past the end finds nothing and gives -1.
std::int32_t OUString::indexOf(char16_t c, std::int32_t from) const noexcept
{
    const auto pos = view().find(c, from < 0 ? 0 : static_cast<std::size_t>(from));
    return pos == std::u16string_view::npos ? -1 : static_cast<std::int32_t>(pos);
}

// Works on a copy, because the text behind a handle is const and may be shared with other handles.
OUString operator+(const OUString& a, std::u16string_view b)
{
    std::u16string s(a.view());
    s.append(b);
    return OUString(std::move(s));
}

OString::OString(std::string_view bytes)
    : m_data(bytes.empty() ? nullptr : std::make_shared<const std::string>(bytes))
{
}

OString::OString(std::string&& bytes)
    : m_data(bytes.empty() ? nullptr : std::make_shared<const std::string>(std::move(bytes)))
{
}

OString operator+(const OString& a, std::string_view b)
{
    std::string s(a.view());
    s.append(b);
    return OString(std::move(s));
}

std::ostream& operator<<(std::ostream& out, const OUString& text)
{
    return out << text.toStdString();
}
std::ostream& operator<<(std::ostream& out, const OString& text)
{
    return out << text.view();
}
} // namespace strings
