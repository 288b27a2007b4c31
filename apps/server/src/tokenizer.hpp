// Words and sentences of a decoded text from ICU's break iterators, with the tokens no rule
// should judge (addresses, paths, identifiers) marked.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace veltoserver
{
enum class TokenKind
{
    Word,    ///< letters, possibly with inner apostrophes; checked by every rule
    Acronym, ///< two or more letters, all capitals (a plural "s" allowed); not spell-checked
    Number,  ///< contains a digit, such as a number with its unit; not spell-checked
    Skipped  ///< part of an address, a path, an identifier in camel case or with underscores
};

/// A run of code points [begin, end) of the decoded text.
struct Token
{
    std::size_t begin = 0;
    std::size_t end = 0;
    TokenKind kind = TokenKind::Word;
};

struct Sentence
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

/// Word tokens in text order, from ICU's word boundaries for `language` (a BCP 47 tag or its
/// language part); punctuation and spaces are not tokens.
std::vector<Token> tokenize(std::u32string_view chars, std::string_view language);

/// Sentences in text order, each without surrounding white space, from ICU's sentence
/// boundaries with the locale's abbreviation suppressions.
std::vector<Sentence> splitSentences(std::u32string_view chars, std::string_view language);

/// For each code point, whether it lies in a run without white space that looks like a web or
/// mail address, a path or a dotted name ("example.com"); such runs are no prose.
std::vector<bool> addressMask(std::u32string_view chars);

/// White space (Unicode White_Space) and control characters.
bool isSpaceChar(char32_t c);

/// Simple case folding of one code point, for comparisons that ignore case.
char32_t foldCase(char32_t c);
} // namespace veltoserver
