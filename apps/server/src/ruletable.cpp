// Identifiers, kinds and messages of every rule, in English, German and French.
#include "ruletable.hpp"

#include "languagetag.hpp"

#include <veltoserver/checker.hpp>

#include <array>

namespace veltoserver
{
namespace
{
// Keeps one constant row per rule and answers lookups from it. ruleTable() exposes the rows as a
// whole, findRule() searches them by identifier, and messageText() builds on findRule() before it
// chooses a language column. The table is built at compile time and never changes, so the views,
// spans and pointers handed out stay valid for the whole run and reading the rows needs no lock.
constexpr std::string_view ORTH = "orth";
constexpr std::string_view GRAM = "gram";
constexpr std::string_view STYLE = "style";

// The array size is deduced from the rows, so a rule is added by adding a row. The fields are
// positional: identifier, kind, English, German, French. All five are string views, so swapped
// texts would still compile and show up only as a message in the wrong language. Spacing,
// punctuation, bracket and capital rules carry GRAM too; STYLE is left to filler words and long
// sentences.
constexpr std::array RULES = {
    RuleInfo{errorcode::SPELLING, ORTH, "Possible spelling mistake.",
             "Möglicher Rechtschreibfehler.", "Faute d’orthographe possible."},
    RuleInfo{errorcode::REPEATED_WORD, GRAM, "The word is repeated.", "Das Wort ist doppelt.",
             "Le mot est répété."},
    RuleInfo{errorcode::FILLER_WORD, STYLE,
             "Filler word: it seldom adds meaning; consider removing it.",
             "Füllwort: Es trägt selten etwas bei; erwägen Sie, es zu streichen.",
             "Mot de remplissage : il apporte rarement du sens ; envisagez de le supprimer."},
    RuleInfo{errorcode::LONG_SENTENCE, STYLE, "This sentence is very long; consider splitting it.",
             "Dieser Satz ist sehr lang; erwägen Sie, ihn zu teilen.",
             "Cette phrase est très longue ; envisagez de la scinder."},
    RuleInfo{errorcode::EN_A_AN, GRAM,
             "Use “a” before a consonant sound and “an” before a vowel sound.",
             "Vor einem Konsonantenlaut steht „a“, vor einem Vokallaut „an“.",
             "On écrit « a » devant un son consonne et « an » devant un son voyelle."},
    RuleInfo{errorcode::EN_PRONOUN_AGREEMENT, GRAM, "The verb does not agree with its subject.",
             "Das Verb passt nicht zum Subjekt.", "Le verbe ne s’accorde pas avec son sujet."},
    RuleInfo{errorcode::EN_ITS_IT_IS, GRAM,
             "Confusion of “its” (belonging to it) and “it’s” (it is).",
             "Verwechslung von „its“ (sein) und „it’s“ (es ist).",
             "Confusion entre « its » (son) et « it’s » (c’est)."},
    RuleInfo{errorcode::EN_YOUR_YOU_ARE, GRAM,
             "Confusion of “your” (belonging to you) and “you’re” (you are).",
             "Verwechslung von „your“ (dein) und „you’re“ (du bist).",
             "Confusion entre « your » (ton) et « you’re » (tu es)."},
    RuleInfo{errorcode::EN_THEIR_THERE, GRAM, "Confusion of “their”, “there” and “they’re”.",
             "Verwechslung von „their“, „there“ und „they’re“.",
             "Confusion entre « their », « there » et « they’re »."},
    RuleInfo{errorcode::EN_THEN_THAN, GRAM, "After a comparative, use “than”.",
             "Nach einem Komparativ steht „than“.", "Après un comparatif, on écrit « than »."},
    RuleInfo{errorcode::EN_COULD_OF, GRAM,
             "Use “have” after “could”, “should”, “would” and the like.",
             "Nach „could“, „should“, „would“ usw. steht „have“.",
             "Après « could », « should », « would », etc., on écrit « have »."},
    RuleInfo{errorcode::DOUBLE_ARTICLE, GRAM, "Two articles in a row.",
             "Zwei Artikel hintereinander.", "Deux articles à la suite."},
    RuleInfo{errorcode::DE_DAS_DASS, GRAM, "A clause after this verb starts with “dass”.",
             "Ein Nebensatz nach diesem Verb beginnt mit „dass“.",
             "Une subordonnée après ce verbe commence par « dass »."},
    RuleInfo{errorcode::SPACE_BEFORE_PUNCTUATION, GRAM,
             "No space belongs before this punctuation mark.",
             "Vor diesem Satzzeichen steht kein Leerzeichen.",
             "Pas d’espace avant ce signe de ponctuation."},
    RuleInfo{errorcode::FRENCH_NO_BREAK_SPACE, GRAM,
             "French puts a no-break space before “;”, “:”, “!” and “?”.",
             "Im Französischen steht vor „;“, „:“, „!“ und „?“ ein geschütztes Leerzeichen.",
             "Une espace insécable précède « ; », « : », « ! » et « ? »."},
    RuleInfo{errorcode::MISSING_SPACE_AFTER_SENTENCE, GRAM,
             "A space is missing after the sentence end.",
             "Nach dem Satzende fehlt ein Leerzeichen.",
             "Il manque une espace après la fin de la phrase."},
    RuleInfo{errorcode::REPEATED_PUNCTUATION, GRAM, "The punctuation mark is repeated.",
             "Das Satzzeichen ist doppelt.", "Le signe de ponctuation est répété."},
    RuleInfo{errorcode::UNPAIRED_BRACKET, GRAM, "This bracket or quotation mark has no partner.",
             "Zu dieser Klammer oder diesem Anführungszeichen fehlt das Gegenstück.",
             "Cette parenthèse ou ce guillemet n’a pas de pendant."},
    RuleInfo{errorcode::LOWERCASE_SENTENCE_START, GRAM, "A sentence starts with a capital letter.",
             "Ein Satz beginnt mit einem Großbuchstaben.",
             "Une phrase commence par une majuscule."},
};
} // namespace

// The span refers to the table itself, not to a copy, and follows the order of the rows above.
std::span<const RuleInfo> ruleTable()
{
    return RULES;
}

// Scans from the top and compares identifiers exactly, including case. If two rows shared an
// identifier, the first would win and the second could not be reached from here. The result points
// into the constant table, so the caller must not delete it.
const RuleInfo* findRule(std::string_view id)
{
    for (const RuleInfo& rule : RULES)
        if (rule.id == id)
            return &rule;
    return nullptr;
}

std::string_view messageText(std::string_view errorCode, std::string_view languageTag)
{
    const RuleInfo* rule = findRule(errorCode);
    // This test must come before any use of rule below. An unknown code ends here with an empty
    // text, whatever the language tag says.
    if (rule == nullptr)
        return {};
    const auto parts = parseLanguageTag(languageTag);
    // The view may refer to storage inside parts, so parts has to stay a named local for as long
    // as language is used. A tag that does not parse yields an empty language.
    const std::string_view language =
        parts ? std::string_view(parts->language) : std::string_view();
    // The comparison is exact: a parsed language of "de" returns the German column, while "it" or
    // an empty language passes both tests and reaches the English return at the end.
    if (language == "de")
        return rule->german;
    if (language == "fr")
        return rule->french;
    return rule->english;
}
} // namespace veltoserver
