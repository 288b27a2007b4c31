// Lenient UTF-8 decoding with UTF-16 positions.
#include "utf8text.hpp"

#include <strings/ustring.hpp>

namespace veltoserver
{
// The host's lenient conversion decides what ill-formed input becomes, so that positions agree
// with the UTF-16 text the component sent.
DecodedText decodeUtf8(std::string_view in)
{
    const std::u16string utf16 = strings::utf8ToUtf16(in);
    DecodedText out;
    out.chars.reserve(utf16.size());
    out.utf16Offsets.reserve(utf16.size() + 1);
    for (std::size_t i = 0; i < utf16.size(); ++i)
    {
        out.utf16Offsets.push_back(i);
        const char16_t c = utf16[i];
        // The conversion yields no unpaired surrogates: a high one is always followed by a low one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size())
        {
            out.chars.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) +
                                (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        }
        else
            out.chars.push_back(c);
    }
    out.utf16Offsets.push_back(utf16.size());
    return out;
}

std::string encodeUtf8(std::u32string_view chars)
{
    std::u16string utf16;
    utf16.reserve(chars.size());
    for (char32_t cp : chars)
    {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp >= 0x10000)
        {
            utf16.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            utf16.push_back(static_cast<char16_t>(cp));
    }
    return strings::utf16ToUtf8(utf16);
}

std::string sanitizeUtf8(std::string_view utf8)
{
    return strings::utf16ToUtf8(strings::utf8ToUtf16(utf8));
}
} // namespace veltoserver
