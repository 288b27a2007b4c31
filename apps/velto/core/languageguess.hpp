// --lang auto: the language of each paragraph guessed among the configured locales with CLD2
// (Compact Language Detector 2), the first locale when the guess is unsure.
#pragma once

#include <strings/ustring.hpp>
#include <xoa/lang.hpp>

#include <vector>

namespace velto::cli
{
class LanguageGuesser
{
public:
    // `locales` is not empty; its first entry is the fallback.
    explicit LanguageGuesser(std::vector<xoa::lang::Locale> locales);
    // The configured locale of the language CLD2 finds reliably in the text, else the first.
    const xoa::lang::Locale& guess(std::u16string_view text) const;

private:
    std::vector<xoa::lang::Locale> m_locales;
};
} // namespace velto::cli
