// The spelling rule: words the dictionary does not know, with suggestions on a budget.
#include "rules.hpp"

#include "utf8text.hpp"

#include <veltoserver/checker.hpp>

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_map>

namespace veltoserver
{
namespace
{
// Longer words are not judged: no dictionary holds them and they cost time.
constexpr std::size_t MAX_WORD_CHARS = 100;
// Suggestions cost tens of milliseconds per word, growing with its length. A request pays for
// its distinct misspelt words in text order, each costing its length plus a fixed part, from a
// budget that keeps one request under about a second; later words get no suggestions. The
// budget counts work, not time, and cached words cost the same as fresh ones, so which words get
// suggestions depends on the text alone.
constexpr std::size_t SUGGESTION_BUDGET = 400;
constexpr std::size_t SUGGESTION_FIXED_COST = 10;
constexpr std::size_t MAX_SUGGESTED_WORD_CHARS = 40;

bool isAccepted(const TextView& text, const Token& t, AcceptedWords accepted)
{
    if (accepted.empty())
        return false;
    const std::u32string key = text.folded(t);
    return std::any_of(accepted.begin(), accepted.end(),
                       [&](const auto& words)
                       { return std::find(words.begin(), words.end(), key) != words.end(); });
}

// Outside German, whose nouns all start with a capital, an unknown word with a capital inside a
// sentence is nearly always a name: it is reported, but gets no suggestions. A search for a name
// costs as much as for any word, finds little of use, and names are half the distinct unknown
// words of real prose.
bool looksLikeName(const TextView& text, const Token& t)
{
    if (text.language == "de" || !u_isupper(static_cast<UChar32>(text.chars[t.begin])))
        return false;
    const Sentence& s =
        text.sentences.empty() ? Sentence{0, 0} : text.sentences[text.sentenceOf(t)];
    for (std::size_t i = std::min(s.begin, t.begin); i < t.begin; ++i)
        if (u_isalnum(static_cast<UChar32>(text.chars[i])))
            return true;
    return false;
}

bool followedByPeriod(std::u32string_view chars, const Token& t)
{
    return t.end < chars.size() && chars[t.end] == U'.';
}
} // namespace

void checkSpelling(const TextView& text, const Speller::Lease& speller, AcceptedWords accepted,
                   std::vector<RuleFinding>& out)
{
    std::unordered_map<std::string, std::vector<std::string>> suggestions;
    std::size_t budget = SUGGESTION_BUDGET;
    for (const Token& t : text.tokens)
    {
        if (t.kind != TokenKind::Word || t.end - t.begin > MAX_WORD_CHARS ||
            isAccepted(text, t, accepted))
            continue;
        const std::string word = encodeUtf8(text.text(t));
        if (speller.spell(word))
            continue;
        // An abbreviation is spelled with its period: "Nr." and "ca." are words, "Nr" is not.
        if (followedByPeriod(text.chars, t) && speller.spell(word + "."))
            continue;
        RuleFinding f{t.begin, t.end, errorcode::SPELLING, {}};
        const std::size_t chars = t.end - t.begin;
        if (looksLikeName(text, t))
        {
            out.push_back(std::move(f));
            continue;
        }
        if (const auto it = suggestions.find(word); it != suggestions.end())
            f.proposals = it->second;
        else if (chars <= MAX_SUGGESTED_WORD_CHARS && chars + SUGGESTION_FIXED_COST <= budget)
        {
            budget -= chars + SUGGESTION_FIXED_COST;
            f.proposals = suggestions.emplace(word, speller.suggest(word, Checker::MAX_PROPOSALS))
                              .first->second;
        }
        out.push_back(std::move(f));
    }
}

std::vector<Sentence> joinAtAbbreviations(std::u32string_view chars,
                                          const std::vector<Sentence>& sentences,
                                          const Speller::Lease& speller)
{
    std::vector<Sentence> out;
    bool joinNext = false;
    for (const Sentence& s : sentences)
    {
        if (joinNext && !out.empty())
            out.back().end = s.end;
        else
            out.push_back(s);
        joinNext = false;
        // The sentence ends in "word." where only "word." is in the dictionary.
        if (s.end - s.begin < 2 || chars[s.end - 1] != U'.')
            continue;
        std::size_t begin = s.end - 1;
        while (begin > s.begin && !isSpaceChar(chars[begin - 1]) && chars[begin - 1] != U'.')
            --begin;
        if (begin + 1 >= s.end)
            continue;
        const std::string word = encodeUtf8(chars.substr(begin, s.end - 1 - begin));
        joinNext = !speller.spell(word) && speller.spell(word + ".");
    }
    return out;
}
} // namespace veltoserver
