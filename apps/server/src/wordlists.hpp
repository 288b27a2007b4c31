// The server's built-in word lists: filler words per language and the named term dictionaries.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace veltoserver
{
/// Filler words of a language ("en", "de", "fr"), in lower case; empty for other languages.
std::span<const std::u32string_view> fillerWords(std::string_view language);

/// A word list that a request can name in "dictionaries".
struct TermDictionary
{
    std::string_view name;
    std::span<const std::u32string_view> words; ///< in lower case
};

std::span<const TermDictionary> termDictionaries();
} // namespace veltoserver
