// What every rule family reads: the decoded text, its words and sentences, and its language;
// and what each rule reports.
#pragma once

#include "tokenizer.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltoserver
{
struct TextView
{
    std::u32string_view chars;
    const std::vector<Token>& tokens;
    const std::vector<Sentence>& sentences;
    std::string language; ///< "en", "de", "fr", ... (empty when the tag is unusable)

    std::u32string_view text(const Token& t) const
    {
        return chars.substr(t.begin, t.end - t.begin);
    }
    /// The token case-folded.
    std::u32string folded(const Token& t) const;
    /// Whether only white space lies between two tokens (at least one character of it).
    bool onlySpaceBetween(const Token& a, const Token& b) const;
    /// The index of the sentence holding the token.
    std::size_t sentenceOf(const Token& t) const;
};

/// A finding in code points of the decoded text; the checker turns it into UTF-16 positions.
struct RuleFinding
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view rule;
    std::vector<std::string> proposals;
};

/// Whether a folded word is one of `words`.
bool isOneOf(std::u32string_view folded, std::initializer_list<std::u32string_view> words);
} // namespace veltoserver
