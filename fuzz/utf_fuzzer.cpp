// Fuzzes the lenient UTF-8 <-> UTF-16 conversions against a small reference decoder: output is
// always well formed, U+FFFD replaces each maximal invalid subsequence, valid text round-trips
// exactly and utf8 -> utf16 -> utf8 -> utf16 is stable.
#include "fuzzcheck.hpp"

#include <strings/ustring.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace
{
constexpr char16_t REPLACEMENT = 0xFFFD;

// Decodes by the Unicode table of well-formed byte sequences, written independently of the host:
// the allowed range of every byte after the lead one.
std::u16string referenceDecode(std::string_view text)
{
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;)
    {
        const unsigned b = p[i];
        struct Range
        {
            unsigned lo, hi;
        };
        Range trail[3] = {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}};
        std::size_t trails = 0;
        if (b < 0x80)
        {
            out.push_back(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF)
            trails = 1;
        else if (b == 0xE0)
            trails = 2, trail[0] = {0xA0, 0xBF};
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
            trails = 2;
        else if (b == 0xED)
            trails = 2, trail[0] = {0x80, 0x9F};
        else if (b == 0xF0)
            trails = 3, trail[0] = {0x90, 0xBF};
        else if (b >= 0xF1 && b <= 0xF3)
            trails = 3;
        else if (b == 0xF4)
            trails = 3, trail[0] = {0x80, 0x8F};
        else
        {
            out.push_back(REPLACEMENT);
            ++i;
            continue;
        }
        std::size_t k = 0;
        while (k < trails && i + 1 + k < n && p[i + 1 + k] >= trail[k].lo &&
               p[i + 1 + k] <= trail[k].hi)
            ++k;
        if (k < trails)
        {
            out.push_back(REPLACEMENT);
            i += 1 + k;
            continue;
        }
        char32_t cp = b & (trails == 1 ? 0x1F : trails == 2 ? 0x0F : 0x07);
        for (std::size_t t = 1; t <= trails; ++t)
            cp = (cp << 6) | (p[i + t] & 0x3F);
        if (cp >= 0x10000)
        {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
        i += 1 + trails;
    }
    return out;
}

bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The units with every unpaired surrogate replaced.
std::u16string referenceRepair(std::u16string_view units)
{
    std::u16string out;
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        if (isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1]))
        {
            out.push_back(units[i]);
            out.push_back(units[++i]);
        }
        else if (isHigh(units[i]) || isLow(units[i]))
            out.push_back(REPLACEMENT);
        else
            out.push_back(units[i]);
    }
    return out;
}

bool isWellFormed(std::u16string_view units)
{
    return referenceRepair(units) == units;
}
// The round trip of UTF-16 through UTF-8, encoded by hand to compare with utf16ToUtf8.
std::string referenceEncode(std::u16string_view units)
{
    std::string out;
    const std::u16string repaired = referenceRepair(units);
    for (std::size_t i = 0; i < repaired.size(); ++i)
    {
        char32_t cp = repaired[i];
        if (isHigh(repaired[i]))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (repaired[++i] - 0xDC00);
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
            out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        else if (cp < 0x10000)
            out +=
                {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (cp & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (cp >> 18)),
                    static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
    }
    return out;
}

// Valid UTF-8 is exactly the text that survives decoding and encoding unchanged (a replacement
// never has the bytes of what it replaces).
bool isWellFormed(std::string_view bytes)
{
    return referenceEncode(referenceDecode(bytes)) == bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes as UTF-8.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string units = strings::utf8ToUtf16(bytes);
    FUZZ_CHECK(units == referenceDecode(bytes));
    FUZZ_CHECK(isWellFormed(units));
    const std::string back = strings::utf16ToUtf8(units);
    FUZZ_CHECK(back == referenceEncode(units));
    FUZZ_CHECK(isWellFormed(back));
    FUZZ_CHECK(strings::utf8ToUtf16(back) == units);
    if (isWellFormed(bytes))
        FUZZ_CHECK(back == bytes);
    FUZZ_CHECK(OUString::fromUtf8(bytes).toUtf8() == back);

    // The same bytes as little-endian UTF-16 code units.
    std::u16string raw;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        raw.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const std::string encoded = strings::utf16ToUtf8(raw);
    FUZZ_CHECK(encoded == referenceEncode(raw));
    FUZZ_CHECK(isWellFormed(std::string_view(encoded)));
    FUZZ_CHECK(strings::utf8ToUtf16(encoded) == referenceRepair(raw));
    return 0;
}
