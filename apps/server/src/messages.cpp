// Message texts per error code and language.
#include "messages.hpp"

#include "languagetag.hpp"

#include <veltoserver/checker.hpp>

#include <array>

namespace veltoserver
{
namespace
{
// Finds a fixed message row by error code, then picks the column for the language of the given
// tag. The texts are string literals in a constant table, so a returned view stays valid for the
// whole run and callers need not copy it.
struct MessageRow
{
    std::string_view code;
    std::string_view english;
    std::string_view german;
    std::string_view french;
};

// The size is part of the type: a fifth row needs the 4 raised, or the initializer no longer
// compiles.
constexpr std::array<MessageRow, 4> MESSAGES = {{
    {errorcode::SPELLING, "Possible spelling mistake.", "Möglicher Rechtschreibfehler.",
     "Faute d’orthographe possible."},
    {errorcode::REPEATED_WORD, "The word is repeated.", "Das Wort ist doppelt.",
     "Le mot est répété."},
    {errorcode::FILLER_WORD, "Filler word: it seldom adds meaning; consider removing it.",
     "Füllwort: Es trägt selten etwas bei; erwägen Sie, es zu streichen.",
     "Mot de remplissage : il apporte rarement du sens ; envisagez de le supprimer."},
    {errorcode::LONG_SENTENCE, "This sentence is very long; consider splitting it.",
     "Dieser Satz ist sehr lang; erwägen Sie, ihn zu teilen.",
     "Cette phrase est très longue ; envisagez de la scinder."},
}};
} // namespace

std::string_view messageText(std::string_view errorCode, std::string_view languageTag)
{
    const auto parts = parseLanguageTag(languageTag);
    // A tag that does not parse gives an empty language, which matches neither test below and so
    // ends in English.
    const std::string_view language =
        parts ? std::string_view(parts->language) : std::string_view();
    for (const MessageRow& row : MESSAGES)
        if (row.code == errorCode)
        {
            if (language == "de")
                return row.german;
            if (language == "fr")
                return row.french;
            return row.english;
        }
    return {};
}
} // namespace veltoserver
