// The rule families of the reference server, each in a file of its own over the same view of
// the text.
#pragma once

#include "speller.hpp"
#include "textview.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace veltoserver
{
/// Words of the term dictionaries a request names, in lower case.
using AcceptedWords = std::span<const std::span<const std::u32string_view>>;

/// Spelling, with suggestions within the request's budget (spellingrules.cpp).
void checkSpelling(const TextView& text, const Speller::Lease& speller, AcceptedWords accepted,
                   std::vector<RuleFinding>& out);

/// Joins sentences that the break iterator split after an abbreviation the dictionary knows
/// only with its period ("Nr.", "ca.").
std::vector<Sentence> joinAtAbbreviations(std::u32string_view chars,
                                          const std::vector<Sentence>& sentences,
                                          const Speller::Lease& speller);

/// Repeated words and the grammar rules of the text's language (grammarrules.cpp).
void checkGrammar(const TextView& text, std::vector<RuleFinding>& out);

/// Spacing, punctuation, pairs and capitals (typographyrules.cpp).
void checkTypography(const TextView& text, std::vector<RuleFinding>& out);

/// Filler words and very long sentences, each when the request asks (stylerules.cpp).
void checkStyle(const TextView& text, bool fillers, bool complexity, std::vector<RuleFinding>& out);
} // namespace veltoserver
