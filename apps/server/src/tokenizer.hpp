// Splits decoded text into word tokens and sentences for the server's rules.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace veltoserver
{
enum class TokenKind
{
    Word,    ///< letters, possibly with inner apostrophes; checked by every rule
    Acronym, ///< two or more letters, all capitals; not spell-checked
    Number,  ///< contains a digit; not spell-checked
    Skipped  ///< part of a web or mail address, or joined by underscores; not checked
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

/// Tokens in text order. Hyphens, dashes and other punctuation separate tokens; an apostrophe
/// between two word characters stays inside the word ("don't", "l’homme").
std::vector<Token> tokenize(std::u32string_view chars);

/// Sentences in text order, each without surrounding white space. A sentence ends after
/// ".", "!", "?" or "…" (with closing quotes or brackets) that is followed by white space or
/// the end of the text; the last one may end without such a mark.
std::vector<Sentence> splitSentences(std::u32string_view chars);

/// White space (Unicode White_Space) and control characters.
bool isSpaceChar(char32_t c);

/// Simple case folding of one code point, for comparisons that ignore case.
char32_t foldCase(char32_t c);
} // namespace veltoserver
