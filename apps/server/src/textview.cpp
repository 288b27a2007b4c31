// Helpers the rule families share.
#include "textview.hpp"

#include <algorithm>

namespace veltoserver
{
// These helpers give the rules a token's folded text, the gap between two tokens and the sentence
// around a token, all by code point positions.
std::u32string TextView::folded(const Token& t) const
{
    std::u32string out(text(t));
    for (char32_t& c : out)
        c = foldCase(c);
    return out;
}

bool TextView::onlySpaceBetween(const Token& a, const Token& b) const
{
    // Touching, overlapping or reversed tokens have no gap between them.
    if (a.end >= b.begin)
        return false;
    for (std::size_t i = a.end; i < b.begin; ++i)
        if (!isSpaceChar(chars[i]))
            return false;
    return true;
}

std::size_t TextView::sentenceOf(const Token& t) const
{
    // Finds the first sentence starting after the token, then steps back one: with starts 0, 10
    // and 20, a token at 12 gives index 1. An empty list also gives 0, so check before indexing.
    const auto it =
        std::upper_bound(sentences.begin(), sentences.end(), t.begin,
                         [](std::size_t pos, const Sentence& s) { return pos < s.begin; });
    return it == sentences.begin() ? 0 : static_cast<std::size_t>(it - sentences.begin() - 1);
}

bool isOneOf(std::u32string_view folded, std::initializer_list<std::u32string_view> words)
{
    return std::find(words.begin(), words.end(), folded) != words.end();
}
} // namespace veltoserver
