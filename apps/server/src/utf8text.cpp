// Lenient UTF-8 decoding with UTF-16 positions.
#include "utf8text.hpp"

namespace veltoserver
{
namespace
{
constexpr char32_t REPLACEMENT = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = REPLACEMENT;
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

DecodedText decodeUtf8(std::string_view in)
{
    DecodedText out;
    out.chars.reserve(in.size());
    out.utf16Offsets.reserve(in.size() + 1);
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t utf16 = 0;
    std::size_t i = 0;
    auto push = [&](char32_t cp) {
        out.chars.push_back(cp);
        out.utf16Offsets.push_back(utf16);
        utf16 += cp >= 0x10000 ? 2 : 1;
    };
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            push(b);
            ++i;
            continue;
        }
        // The allowed range of the second byte excludes overlong forms, surrogates and values
        // above U+10FFFF.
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
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        }
        else
        {
            push(REPLACEMENT);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < len && i + j < n; ++j)
        {
            const unsigned char c = p[i + j];
            if (c < (j == 1 ? lo : 0x80) || c > (j == 1 ? hi : 0xBF))
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        push(j == len ? cp : REPLACEMENT);
        i += j;
    }
    out.utf16Offsets.push_back(utf16);
    return out;
}

std::string encodeUtf8(std::u32string_view chars)
{
    std::string out;
    out.reserve(chars.size());
    for (const char32_t cp : chars)
        appendUtf8(out, cp);
    return out;
}

std::string sanitizeUtf8(std::string_view utf8)
{
    return encodeUtf8(decodeUtf8(utf8).chars);
}
} // namespace veltoserver
