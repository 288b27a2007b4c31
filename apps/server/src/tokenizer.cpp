// Word and sentence segmentation on code points, using ICU's character properties.
#include "tokenizer.hpp"

#include <unicode/uchar.h>

namespace veltoserver
{
namespace
{
bool isWordChar(char32_t c)
{
    const auto cp = static_cast<UChar32>(c);
    return u_isalnum(cp) || (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0 || c == U'_';
}

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == 0x2019 || c == 0x02BC;
}

bool isTerminator(char32_t c)
{
    return c == U'.' || c == U'!' || c == U'?' || c == 0x2026 || c == 0x203C || c == 0x3002 ||
           c == 0xFF01 || c == 0xFF1F;
}

bool isCloser(char32_t c)
{
    return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == 0x2019 || c == 0x201D ||
           c == 0x00BB || c == 0x203A;
}

bool startsWithIgnoringCase(std::u32string_view text, std::u32string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (foldCase(text[i]) != prefix[i])
            return false;
    return true;
}

// Web and mail addresses are left alone as a whole.
bool looksLikeAddress(std::u32string_view chunk)
{
    return chunk.find(U"://") != std::u32string_view::npos ||
           chunk.find(U'@') != std::u32string_view::npos || startsWithIgnoringCase(chunk, U"www.");
}

TokenKind classify(std::u32string_view word, bool inAddress)
{
    if (inAddress)
        return TokenKind::Skipped;
    bool digit = false, underscore = false, lower = false;
    std::size_t letters = 0;
    for (const char32_t c : word)
    {
        const auto cp = static_cast<UChar32>(c);
        digit = digit || u_isdigit(cp);
        underscore = underscore || c == U'_';
        if (u_isalpha(cp))
        {
            ++letters;
            lower = lower || !u_isupper(cp);
        }
    }
    if (underscore)
        return TokenKind::Skipped;
    if (digit)
        return TokenKind::Number;
    if (letters >= 2 && !lower)
        return TokenKind::Acronym;
    return TokenKind::Word;
}
} // namespace

bool isSpaceChar(char32_t c)
{
    return c < 0x20 || u_isUWhiteSpace(static_cast<UChar32>(c));
}

char32_t foldCase(char32_t c)
{
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::vector<Token> tokenize(std::u32string_view chars)
{
    std::vector<Token> tokens;
    const std::size_t n = chars.size();
    std::size_t i = 0;
    while (i < n)
    {
        if (isSpaceChar(chars[i]))
        {
            ++i;
            continue;
        }
        std::size_t chunkEnd = i;
        while (chunkEnd < n && !isSpaceChar(chars[chunkEnd]))
            ++chunkEnd;
        const bool inAddress = looksLikeAddress(chars.substr(i, chunkEnd - i));
        std::size_t k = i;
        while (k < chunkEnd)
        {
            if (!isWordChar(chars[k]))
            {
                ++k;
                continue;
            }
            const std::size_t begin = k;
            while (k < chunkEnd &&
                   (isWordChar(chars[k]) ||
                    (isApostrophe(chars[k]) && k + 1 < chunkEnd && isWordChar(chars[k + 1]))))
                ++k;
            tokens.push_back({begin, k, classify(chars.substr(begin, k - begin), inAddress)});
        }
        i = chunkEnd;
    }
    return tokens;
}

std::vector<Sentence> splitSentences(std::u32string_view chars)
{
    std::vector<Sentence> sentences;
    const std::size_t n = chars.size();
    std::size_t i = 0;
    while (i < n && isSpaceChar(chars[i]))
        ++i;
    std::size_t begin = i;
    while (i < n)
    {
        if (!isTerminator(chars[i]))
        {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && (isTerminator(chars[end]) || isCloser(chars[end])))
            ++end;
        if (end == n || isSpaceChar(chars[end]))
        {
            sentences.push_back({begin, end});
            i = end;
            while (i < n && isSpaceChar(chars[i]))
                ++i;
            begin = i;
        }
        else
            i = end;
    }
    if (begin < n)
    {
        std::size_t end = n;
        while (end > begin && isSpaceChar(chars[end - 1]))
            --end;
        sentences.push_back({begin, end});
    }
    return sentences;
}
} // namespace veltoserver
