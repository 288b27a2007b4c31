// The findings velto check drops itself: those an inline switch turns off, and spelling findings
// of a word on a personal word list.
#pragma once

#include "core/proofreading.hpp"
#include "core/wordlist.hpp"

namespace velto::cli
{
class FindingFilter
{
public:
    FindingFilter() = default;
    explicit FindingFilter(WordList words) : m_words(std::move(words)) {}

    bool keep(const Paragraph& paragraph, const Finding& finding) const;

private:
    WordList m_words;
};
} // namespace velto::cli
