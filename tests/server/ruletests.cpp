// Every rule of the reference server against its table of sentences: each rule must fire on
// the sentences of its errors (at the right place, with the right proposal) and stay silent on
// ordinary correct prose that looks like them.
#include <veltoserver/checker.hpp>

#include "ruletable.hpp"

#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using veltoserver::Checker;
using veltoserver::CheckOptions;
using veltoserver::Finding;
namespace code = veltoserver::errorcode;

namespace
{
// Built on the first call and then kept, so the rows run in one process share a single checker
// instead of constructing one each. It is handed out as const, so a row can't alter it for the
// next; what differs per row travels in CheckOptions.
const Checker& sharedChecker()
{
    static const Checker checker;
    return checker;
}

// One sentence and the outcome expected from one rule. The outcome is encoded in the last two
// fields: an empty flagged makes the row a silent one, and proposal is then never looked at.
struct RuleCase
{
    // A view that doesn't own its characters, so it has to refer to text that outlives the table,
    // as the errorcode constants do.
    std::string_view rule;
    std::string language;
    std::string text;
    std::string flagged;  ///< the text the finding covers; empty: the rule must not fire
    std::string proposal; ///< the first proposal; empty: none; ANY_PROPOSALS: not checked
};

// Must stay defined above CASES: both are built at start-up in the order they appear here, and the
// table copies this string into its rows.
const std::string ANY_PROPOSALS = "*";

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the same namespace as
// RuleCase. Without it a failing row would be printed as raw bytes instead of its rule, language
// and sentence.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.rule << " [" << c.language << "] " << c.text;
}

// Offsets and lengths are taken as UTF-16 code units, while the table is UTF-8, so the text is
// converted before cutting. In "She said hello” and left." the closing quote is at offset 14 with
// length 1, though it fills three bytes in UTF-8; cutting the std::string directly would split it.
std::string utf16Substring(const std::string& text, std::size_t offset, std::size_t length)
{
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    std::string out;
    // tempSubString only aliases the buffer of u, so the piece is converted while u is alive. ICU
    // pins a range that runs past the end, so a bad offset shows up as a shorter or empty text in
    // the comparison and doesn't read out of bounds.
    u.tempSubString(static_cast<int32_t>(offset), static_cast<int32_t>(length)).toUTF8String(out);
    return out;
}

// Each row becomes a test of its own. A proposal replaces the whole flagged text, so a rule that
// inserts something repeats the character it flags: "." becomes ". " and "?" becomes a narrow
// no-break space plus "?". The language matters as much as the sentence: a space before ";" or "!"
// is expected to pass in fr-FR, and “ closes a quotation in the German rows but opens one in the
// English rows. A silent row may pack several look-alikes into one text, since a finding on any of
// them fails it.
const std::vector<RuleCase> CASES = {
    // Spelling: abbreviations with their period, and what is never spell-checked.
    {code::SPELLING, "en-US", "I recieve mail.", "recieve", "receive"},
    {code::SPELLING, "de-DE", "Er wohnt in Haus Nr. 5 seit ca. 1990 n. Chr. in Bonn.", "", ""},
    {code::SPELLING, "de-DE", "Er wohnt in Haus Nr 5.", "Nr", ANY_PROPOSALS},
    // A capitalised unknown word inside an English sentence is a name: no suggestions.
    {code::SPELLING, "en-US", "We met Knghtbrd there.", "Knghtbrd", ""},
    {code::SPELLING, "en-US", "Recieve it.", "Recieve", "Receive"},
    {code::SPELLING, "en-US", "See https://exampel.org/pathh or mail joe@exampel.org now.", "", ""},
    {code::SPELLING, "en-US", "Open /usr/lib/libfooo.so or C:\\Progrm\\tool.exe today.", "", ""},
    {code::SPELLING, "en-US", "It weighs 12kg and runs at 3GHz with 16GiB.", "", ""},
    {code::SPELLING, "en-US", "The NASDQ and FOOBR teams use XMLs.", "", ""},
    {code::SPELLING, "en-US", "Call getValueFoo or set max_retry_cnt in JavaScrpt.", "", ""},
    {code::SPELLING, "en-US", "Edit config.yaml and node.jss before noon.", "", ""},
    {code::SPELLING, "en-US", "We met at 5 p.m. on Monday, i.e. after the U.S. trip.", "", ""},

    {code::REPEATED_WORD, "en-US", "This is the the end.", "the the", "the"},
    {code::REPEATED_WORD, "en-US", "This is the end, the end.", "", ""},

    {code::EN_A_AN, "en-US", "She ate a apple.", "a", "an"},
    {code::EN_A_AN, "en-US", "He waited for an day.", "an", "a"},
    {code::EN_A_AN, "en-US", "It took a hour.", "a", "an"},
    {code::EN_A_AN, "en-US", "I saw an horse.", "an", "a"},
    {code::EN_A_AN, "en-US", "He is an MP.", "", ""},
    {code::EN_A_AN, "en-US", "It was an hour, a university, a one-off and a European idea.", "",
     ""},
    {code::EN_A_AN, "en-US", "A user sent a unique and useful note to an honest man.", "", ""},
    {code::EN_A_AN, "en-US", "Take vitamin A every day at 5 a.m. with an historic view.", "", ""},
    {code::EN_A_AN, "en-US", "A is for awk; I want a NEW SHIRT on a Unix box.", "", ""},
    {code::EN_A_AN, "en-US", "It is a NO-GO, a unary sign and a 8-bit or a oc3 link.", "", ""},

    {code::EN_PRONOUN_AGREEMENT, "en-US", "He go to school every day.", "go", "goes"},
    {code::EN_PRONOUN_AGREEMENT, "en-US", "Yesterday they was late.", "was", "were"},
    {code::EN_PRONOUN_AGREEMENT, "en-US", "I think she have a cold.", "have", "has"},
    {code::EN_PRONOUN_AGREEMENT, "en-US", "Does she have a cold?", "", ""},
    {code::EN_PRONOUN_AGREEMENT, "en-US", "Let it go and make it work.", "", ""},
    {code::EN_PRONOUN_AGREEMENT, "en-US", "What I say to you is true.", "", ""},
    {code::EN_PRONOUN_AGREEMENT, "en-US", "You and I are friends, he and she go home.", "", ""},

    {code::EN_ITS_IT_IS, "en-US", "I think its a good idea.", "its", "it's"},
    {code::EN_ITS_IT_IS, "en-US", "The dog wagged it's own tail.", "it's", "its"},
    {code::EN_ITS_IT_IS, "en-US", "The company raised its prices; it's its own decision.", "", ""},

    {code::EN_YOUR_YOU_ARE, "en-US", "I know your not ready.", "your", "you're"},
    {code::EN_YOUR_YOU_ARE, "en-US", "Thanks! Your welcome.", "Your", "You're"},
    {code::EN_YOUR_YOU_ARE, "en-US", "Edit your welcome message; you're right.", "", ""},

    {code::EN_THEIR_THERE, "en-US", "I hope their is time.", "their", "there"},
    {code::EN_THEIR_THERE, "en-US", "They took there own car.", "there", "their"},
    {code::EN_THEIR_THERE, "en-US", "There is their house, and they're home.", "", ""},

    {code::EN_THEN_THAN, "en-US", "This is better then that.", "then", "than"},
    {code::EN_THEN_THAN, "en-US", "She is taller then her brother.", "then", "than"},
    {code::EN_THEN_THAN, "en-US", "He was younger then. Life was easier then and now.", "", ""},

    {code::EN_COULD_OF, "en-US", "You should of asked.", "of", "have"},
    {code::EN_COULD_OF, "en-US", "You could of course ask; we should have asked.", "", ""},

    {code::DOUBLE_ARTICLE, "en-US", "He read the a book.", "the a", "a"},
    {code::DOUBLE_ARTICLE, "en-US", "She got an A in the class.", "", ""},

    {code::DE_DAS_DASS, "de-DE", "Ich glaube, das er morgen kommt.", "das", "dass"},
    {code::DE_DAS_DASS, "de-DE", "Das Haus, das er baut, ist groß. Er sagt, das sei gut.", "", ""},

    {code::SPACE_BEFORE_PUNCTUATION, "en-US", "It rained , and then it stopped.", " ,", ","},
    {code::SPACE_BEFORE_PUNCTUATION, "de-DE", "Es regnet .", " .", "."},
    {code::SPACE_BEFORE_PUNCTUATION, "en-US", "Use .NET 8 or wait ... and pay .5 cents :)", "", ""},
    {code::SPACE_BEFORE_PUNCTUATION, "fr-FR", "Quoi ? Il arrive ; vraiment !", "", ""},
    {code::SPACE_BEFORE_PUNCTUATION, "en-US", "Old MacDonald had a . . . farm.", "", ""},

    {code::FRENCH_NO_BREAK_SPACE, "fr-FR", "Vraiment? Oui.", "?", "\u202F?"},
    {code::FRENCH_NO_BREAK_SPACE, "fr-FR", "Il est 10:30 ; voir https://exemple.fr/a?b.", "", ""},
    {code::FRENCH_NO_BREAK_SPACE, "en-US", "Really? Yes.", "", ""},

    {code::MISSING_SPACE_AFTER_SENTENCE, "en-US", "It ended.Then we left.", ".", ". "},
    {code::MISSING_SPACE_AFTER_SENTENCE, "en-US", "See example.com, the U.S. Army and e.g. this.",
     "", ""},

    {code::REPEATED_PUNCTUATION, "en-US", "Wait,, please.", ",,", ","},
    {code::REPEATED_PUNCTUATION, "de-DE", "Er kam..", "..", "."},
    {code::REPEATED_PUNCTUATION, "en-US", "Well... maybe. Go to ../lib now.", "", ""},

    {code::UNPAIRED_BRACKET, "en-US", "He left (without a word.", "(", ""},
    {code::UNPAIRED_BRACKET, "en-US", "Items 1) and 2) are fine (see above.", "(", ""},
    {code::UNPAIRED_BRACKET, "en-US", "She said hello” and left.", "”", ""},
    {code::UNPAIRED_BRACKET, "en-US", "He said “one and “two” too.", "“", ""},
    {code::UNPAIRED_BRACKET, "de-DE", "Er sagte Hallo« und ging.", "«", ""},
    {code::UNPAIRED_BRACKET, "fr-FR", "Il a dit bonjour » et il est parti.", "»", ""},
    // A quotation may run on into the next paragraph; list markers and smileys pair nothing.
    {code::UNPAIRED_BRACKET, "en-US", "She said “I am leaving. 1) First, b) second :-)", "", ""},
    {code::UNPAIRED_BRACKET, "en-US", "He said \"yes\" (twice) and “no” :) to a 5\" pipe.", "", ""},
    {code::UNPAIRED_BRACKET, "de-DE", "Er sagte „Hallo“ und »Tschüss«.", "", ""},
    {code::UNPAIRED_BRACKET, "fr-FR", "Il a dit « bonjour » (deux fois).", "", ""},

    {code::LOWERCASE_SENTENCE_START, "en-US", "It rained. then it stopped.", "then", "Then"},
    {code::LOWERCASE_SENTENCE_START, "de-DE", "Es regnete. danach schien die Sonne.", "danach",
     "Danach"},
    {code::LOWERCASE_SENTENCE_START, "en-US",
     "Hey now! merry dol! “Why?” she asked. Add 2 pkg. cream.", "", ""},
    {code::LOWERCASE_SENTENCE_START, "de-DE", "Er kam z. B. am Montag. Nr. 5 ging.", "", ""},
    {code::LOWERCASE_SENTENCE_START, "en-US",
     "It rained... then it stopped. Buy an iPhone. eBay works.", "", ""},
    {code::LOWERCASE_SENTENCE_START, "en-US", "The line wraps\nhere and goes on.", "", ""},
    {code::LOWERCASE_SENTENCE_START, "en-US",
     "Roses are red.\nviolets are blue. Ask Mr. Smith of Boston, Mass. soon.", "", ""},
};

class RuleTable : public testing::TestWithParam<RuleCase>
{
};
} // namespace

// Runs the checker once on the row's sentence, then judges only the findings of the row's own
// rule. Silent rows finish early; firing rows go on to check count, place, kind and first
// proposal, in that order.
TEST_P(RuleTable, FiresOnlyOnItsErrors)
{
    const RuleCase& c = GetParam();
    CheckOptions options;
    options.textLanguage = c.language;
    std::vector<Finding> findings;
    // Findings of other rules are dropped, so a sentence may break another rule without disturbing
    // this row. The loop variable is a non-const reference so that a match can be moved out.
    for (Finding& f : sharedChecker().check(c.text, options))
        if (f.errorCode == c.rule)
            findings.push_back(std::move(f));
    if (c.flagged.empty())
    {
        // ADD_FAILURE doesn't end the test, so one run names every piece of text the rule wrongly
        // fired on.
        for (const Finding& f : findings)
            ADD_FAILURE() << "fired on \"" << utf16Substring(c.text, f.offset, f.length) << "\"";
        return;
    }
    // Exactly one finding is required: a rule that reports the same error twice fails as well. It
    // has to be an ASSERT, because the lines below index findings[0].
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(utf16Substring(c.text, findings[0].offset, findings[0].length), c.flagged);
    // The result of findRule is dereferenced directly, so a row may only use a rule that is in the
    // rule table.
    EXPECT_EQ(findings[0].type, veltoserver::findRule(c.rule)->kind);
    // Such a row, like the one for "Nr", has still had its count, place and kind checked by now.
    if (c.proposal == ANY_PROPOSALS)
        return;
    // An empty proposal is a demand, not a gap in the row: the finding must come without
    // suggestions, as for the unknown name "Knghtbrd" or a lone bracket.
    if (c.proposal.empty())
        EXPECT_TRUE(findings[0].proposals.empty());
    else
    {
        // Guards the index on the next line. Only the first proposal is compared; further ones may
        // follow in any number and order.
        ASSERT_FALSE(findings[0].proposals.empty());
        EXPECT_EQ(findings[0].proposals[0], c.proposal);
    }
}

INSTANTIATE_TEST_SUITE_P(Sentences, RuleTable, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<RuleCase>& info)
                         {
                             // Many rows share a rule, so the row index keeps the names unique,
                             // which GoogleTest demands. The first three rows end in "_0_fires",
                             // "_1_silent" and "_2_fires". Inserting a row shifts the numbers of
                             // all later ones, which matters to anyone who filters tests by name.
                             // The rule id goes in unchanged, so it may hold only letters, digits
                             // and underscores.
                             std::string name = std::string(info.param.rule) + "_" +
                                                std::to_string(info.index) +
                                                (info.param.flagged.empty() ? "_silent" : "_fires");
                             return name;
                         });

// Works in the opposite direction to the table test: it walks the server's rules and looks for
// their rows, so a newly added rule fails here until it has both kinds of sentence.
TEST(RuleTableRows, EveryRuleHasFiringAndSilentSentencesAndThreeMessages)
{
    for (const veltoserver::RuleInfo& rule : veltoserver::ruleTable())
    {
        // Exempts style rules from the row count only; their messages are checked like the others.
        const bool style = rule.kind == "style"; // tested with their switches in checkertests
        const auto fires = std::count_if(CASES.begin(), CASES.end(),
                                         [&](const RuleCase& c)
                                         { return c.rule == rule.id && !c.flagged.empty(); });
        const auto silent = std::count_if(CASES.begin(), CASES.end(),
                                          [&](const RuleCase& c)
                                          { return c.rule == rule.id && c.flagged.empty(); });
        // EXPECT with the rule id lets the loop go on, so a single run lists all rules that lack
        // rows or messages.
        EXPECT_TRUE(style || (fires > 0 && silent > 0)) << rule.id;
        EXPECT_FALSE(rule.english.empty() || rule.german.empty() || rule.french.empty()) << rule.id;
        // Catches an English message that was copied into the German or French column and left
        // untranslated.
        EXPECT_NE(rule.english, rule.german) << rule.id;
        EXPECT_NE(rule.english, rule.french) << rule.id;
        // The three lookups cover a tag with a region (de-CH gives German), a bare language (fr)
        // and a language without messages of its own (sv), which falls back to English.
        EXPECT_EQ(veltoserver::messageText(rule.id, "de-CH"), rule.german);
        EXPECT_EQ(veltoserver::messageText(rule.id, "fr"), rule.french);
        EXPECT_EQ(veltoserver::messageText(rule.id, "sv"), rule.english);
    }
}
