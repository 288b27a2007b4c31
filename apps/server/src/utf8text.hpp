// Lenient UTF-8 decoding into code points that remember their UTF-16 positions, and the way back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltoserver
{
/// A text as code points. Ill-formed UTF-8 decodes to U+FFFD per maximal invalid subsequence
/// (the rule the host's conversion uses too), so positions agree with the client's UTF-16 text.
struct DecodedText
{
    std::u32string chars;
    /// utf16Offsets[i] is the UTF-16 position of chars[i]; one more entry holds the total length.
    std::vector<std::size_t> utf16Offsets;

    std::size_t utf16Length(std::size_t begin, std::size_t end) const
    {
        return utf16Offsets[end] - utf16Offsets[begin];
    }
};

DecodedText decodeUtf8(std::string_view utf8);

/// Encodes code points as UTF-8; values that are not scalar values become U+FFFD.
std::string encodeUtf8(std::u32string_view chars);

/// Decodes leniently and encodes again: the result is always well-formed UTF-8.
std::string sanitizeUtf8(std::string_view utf8);
} // namespace veltoserver
