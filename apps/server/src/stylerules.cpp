// Style rules, each only when the request asks for it: filler words and very long sentences.
#include "rules.hpp"

#include "wordlists.hpp"

#include <veltoserver/checker.hpp>

#include <algorithm>

namespace veltoserver
{
// Two independent passes append findings without proposals. The first looks up each word's folded
// form in the filler list for the text's language, and the second counts the tokens that start
// inside each sentence.
void checkStyle(const TextView& text, bool fillers, bool complexity, std::vector<RuleFinding>& out)
{
    if (fillers)
    {
        const auto words = fillerWords(text.language);
        for (const Token& t : text.tokens)
        {
            if (t.kind != TokenKind::Word)
                continue;
            const std::u32string key = text.folded(t);
            if (std::find(words.begin(), words.end(), key) != words.end())
                out.push_back({t.begin, t.end, errorcode::FILLER_WORD, {}});
        }
    }
    if (complexity)
    {
        // One index serves all sentences and never moves back, which relies on tokens and
        // sentences both being in text order.
        std::size_t next = 0;
        for (const Sentence& s : text.sentences)
        {
            while (next < text.tokens.size() && text.tokens[next].begin < s.begin)
                ++next;
            std::size_t words = 0;
            // Tokens of every kind count, numbers and skipped ones too; a sentence exactly at the
            // limit is not reported.
            for (; next < text.tokens.size() && text.tokens[next].begin < s.end; ++next)
                ++words;
            if (words > Checker::LONG_SENTENCE_WORDS)
                out.push_back({s.begin, s.end, errorcode::LONG_SENTENCE, {}});
        }
    }
}
} // namespace veltoserver
