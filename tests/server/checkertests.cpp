// The reference server's rules: spelling per language, repeated words, the two style rules,
// term dictionaries and UTF-16 positions.
#include <veltoserver/checker.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <tuple>

using veltoserver::Checker;
using veltoserver::CheckOptions;
using veltoserver::Finding;

namespace
{
// The static local is built on the first call, and C++ guarantees that this happens once even when
// threads race for it. Tests that depend on the state of the suggestion cache build their own
// Checker instead.
const Checker& sharedChecker()
{
    static const Checker checker;
    return checker;
}

// Runs one text through the shared checker. Both style rules are off by default, so a test that
// wants their findings must ask for them.
std::vector<Finding> check(const std::string& text, const std::string& language = "en-US",
                           bool fillers = false, bool complexity = false,
                           std::vector<std::string> dictionaries = {})
{
    CheckOptions options;
    options.textLanguage = language;
    options.styleFillers = fillers;
    options.styleComplexity = complexity;
    options.dictionaries = std::move(dictionaries);
    return sharedChecker().check(text, options);
}

// Keeps the findings of one rule in their original order, so a test can ignore what other rules
// say about the same text.
std::vector<Finding> withCode(const std::vector<Finding>& findings, std::string_view code)
{
    std::vector<Finding> out;
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(out),
                 [&](const Finding& f) { return f.errorCode == code; });
    return out;
}

// One row of the spelling table. Offset and length count UTF-16 units, not bytes: in "C’est une
// mauvias idée." the word starts at unit 10 but at byte 12, because the curly apostrophe takes
// three bytes in UTF-8.
struct SpellingCase
{
    std::string language;
    std::string text;
    std::size_t offset;
    std::size_t length;
    std::string suggestion;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter
// readably, so it has to stay in the namespace of the type.
void PrintTo(const SpellingCase& c, std::ostream* os)
{
    *os << c.language << ": " << c.text;
}

class SpellingRule : public testing::TestWithParam<SpellingCase>
{
};
} // namespace

TEST_P(SpellingRule, MisspellingIsReportedWithSuggestion)
{
    const SpellingCase& c = GetParam();
    const auto findings = withCode(check(c.text, c.language), veltoserver::errorcode::SPELLING);
    // ASSERT, not EXPECT, because the lines below index the first element.
    ASSERT_EQ(findings.size(), 1U) << c.text;
    EXPECT_EQ(findings[0].offset, c.offset);
    EXPECT_EQ(findings[0].length, c.length);
    EXPECT_EQ(findings[0].type, "orth");
    EXPECT_LE(findings[0].proposals.size(), Checker::MAX_PROPOSALS);
    // The expected word only has to be among the proposals. Its rank is left open, so a different
    // order of suggestions does not break the test.
    EXPECT_NE(std::find(findings[0].proposals.begin(), findings[0].proposals.end(), c.suggestion),
              findings[0].proposals.end());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SpellingRule,
    testing::Values(SpellingCase{"en-US", "I recieve mail every day.", 2, 7, "receive"},
                    SpellingCase{"de-DE", "Das ist ein Fehlr im Text.", 12, 5, "Fehler"},
                    SpellingCase{"fr", "C’est une mauvias idée.", 10, 7, "mauvais"},
                    SpellingCase{"fr-FR", "Une maison très jolei.", 16, 5, "jolie"},
                    // Regions without a dictionary of their own fall back to the language's.
                    SpellingCase{"en-GB", "I recieve mail.", 2, 7, "receive"},
                    SpellingCase{"de-AT", "Ein Fehlr.", 4, 5, "Fehler"}),
    [](const testing::TestParamInfo<SpellingCase>& info)
    {
        // GoogleTest allows only letters, digits and underscores here, so "en-US" becomes "en_US".
        // The names must also be unique within the suite, so a second row for the same language
        // would need another naming scheme.
        std::string name = info.param.language;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(SpellingRuleCorrectText, GivesNoFindingInEachLanguage)
{
    // The findings are not filtered by code, so the repeated word rule has to stay silent too. The
    // sentences mix curly and straight apostrophes, elisions such as "L’homme" and a hyphenated
    // form.
    EXPECT_TRUE(check("The quick brown fox doesn’t jump over the lazy dog.", "en-US").empty());
    EXPECT_TRUE(check("Der schnelle braune Fuchs springt über den faulen Hund.", "de-DE").empty());
    EXPECT_TRUE(check("L’homme est allé à la maison aujourd’hui, n'est-ce pas ?", "fr").empty());
}

TEST(SpellingRuleSkips, AddressesNumbersAndAcronyms)
{
    // The address, the mail address and the snake case name contain misspelt parts ("exmaple",
    // "caes"). The result is empty only if such tokens are skipped whole and not split into words.
    const auto findings = check("Visit https://exmaple.com/foo or mail bob@exmaple.org about NASA, "
                                "x86, 3rd and snake_caes.");
    EXPECT_TRUE(findings.empty()) << findings.size() << " "
                                  << (findings.empty() ? "" : findings[0].errorCode);
}

TEST(SpellingRuleLanguage, UnknownOrMalformedLanguageChecksNoSpelling)
{
    // Strings with path parts must not lead to a dictionary, and neither must the empty string.
    // The text has a known misspelling, so an empty result shows that spelling was not checked at
    // all.
    for (const std::string language : {"xx-YY", "", "../../etc/passwd", "en/../de"})
    {
        EXPECT_FALSE(sharedChecker().hasSpelling(language)) << language;
        EXPECT_TRUE(
            withCode(check("I recieve mail.", language), veltoserver::errorcode::SPELLING).empty())
            << language;
    }
    // A region that does have a base language still counts as having spelling.
    EXPECT_TRUE(sharedChecker().hasSpelling("de-CH"));
}

TEST(SpellingRuleDictionaryDir, FolderWithoutDictionariesDisablesSpelling)
{
    // The process id keeps test runs that happen at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("velto-nodict-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Checker checker(dir.string());
    // A folder given to the constructor is the whole search path, with nothing added to it.
    // Otherwise a dictionary found elsewhere would make the next check fail.
    EXPECT_EQ(checker.searchPath(), std::vector<std::string>{dir.string()});
    EXPECT_FALSE(checker.hasSpelling("en-US"));
    CheckOptions options;
    options.textLanguage = "en-US";
    EXPECT_TRUE(checker.check("I recieve mail.", options).empty());
    // The checks above are EXPECTs, which let the test go on, so the folder is removed even when
    // one of them fails.
    std::filesystem::remove_all(dir);
}

TEST(TermDictionary, WordsAreAcceptedOnlyWhenTheDictionaryIsNamed)
{
    // "RapidJSON" is an identifier in camel case, never spell-checked.
    const std::string text = "Velto uses RapidJSON and libcurl.";
    // The two findings are "Velto" and "libcurl". An unknown list name, as in the next check,
    // changes nothing and causes no error.
    EXPECT_EQ(withCode(check(text), veltoserver::errorcode::SPELLING).size(), 2U);
    EXPECT_EQ(withCode(check(text, "en-US", false, false, {"another-list"}),
                       veltoserver::errorcode::SPELLING)
                  .size(),
              2U);
    EXPECT_TRUE(check(text, "en-US", false, false, {"velto-terms"}).empty());
    EXPECT_EQ(Checker::dictionaryNames(), std::vector<std::string>{"velto-terms"});
}

TEST(RepeatedWordRule, DoubledWordIsOneGrammarFindingWithTheSingleWord)
{
    struct Case
    {
        std::string text;
        std::size_t offset;
        std::size_t length;
        std::string proposal;
    };
    // In the first row "the the" starts at 8 and spans 3 + 1 + 3 = 7 units. The second row shows
    // that case is ignored and the first spelling is proposed, the third that three equal words
    // make one finding of 8 units, the fourth that both spaces count. The German row runs as
    // en-US, and withCode drops any spelling findings.
    for (const Case& c :
         {Case{"This is the the house.", 8, 7, "the"}, Case{"The the house.", 0, 7, "The"},
          Case{"It is is is fine.", 3, 8, "is"}, Case{"Das Haus ist  ist alt.", 9, 8, "ist"}})
    {
        const auto findings = withCode(check(c.text), veltoserver::errorcode::REPEATED_WORD);
        ASSERT_EQ(findings.size(), 1U) << c.text;
        EXPECT_EQ(findings[0].type, "gram");
        EXPECT_EQ(findings[0].offset, c.offset) << c.text;
        EXPECT_EQ(findings[0].length, c.length) << c.text;
        EXPECT_EQ(findings[0].proposals, std::vector<std::string>{c.proposal}) << c.text;
    }
    // A comma or a hyphen between the words, or digits in place of letters, means no repetition.
    for (const std::string text :
         {"He said that, that is all.", "A there-there moment.", "Pages 12 12 and 3."})
        EXPECT_TRUE(withCode(check(text), veltoserver::errorcode::REPEATED_WORD).empty()) << text;
}

TEST(FillerRule, FillerWordsAreStyleFindingsOnlyWhenSwitchedOn)
{
    struct Case
    {
        std::string language;
        std::string text;
        std::size_t offset;
        std::size_t length;
    };
    // The offsets leave out punctuation and ignore case: "Actually," is found at 0 with length 8,
    // without its comma.
    for (const Case& c :
         {Case{"en-US", "It is basically done.", 6, 9},
          Case{"de-DE", "Das ist eigentlich gut.", 8, 10}, Case{"fr", "C’est vraiment bien.", 6, 8},
          Case{"en-US", "Actually, yes.", 0, 8}})
    {
        const auto on =
            withCode(check(c.text, c.language, true), veltoserver::errorcode::FILLER_WORD);
        ASSERT_EQ(on.size(), 1U) << c.text;
        EXPECT_EQ(on[0].type, "style");
        EXPECT_EQ(on[0].offset, c.offset) << c.text;
        EXPECT_EQ(on[0].length, c.length) << c.text;
        // The result is unfiltered here, so these sentences must give no finding of any other rule
        // either.
        EXPECT_TRUE(check(c.text, c.language, false).empty()) << c.text;
    }
}

TEST(ComplexityRule, SentenceOverFortyWordsIsReportedOnlyWhenSwitchedOn)
{
    // Sentences of exactly 40 and 41 correctly spelt words, no word twice in a row.
    std::string sentence40, sentence41;
    const std::vector<std::string> vocabulary = {"the", "cat", "sat", "on", "a", "mat"};
    // The vocabulary is walked in a circle, so "mat" is followed by "the" and the repeated word
    // rule stays quiet.
    for (std::size_t i = 0; i < Checker::LONG_SENTENCE_WORDS; ++i)
        sentence40 += (i ? " " : "") + vocabulary[i % vocabulary.size()];
    sentence40[0] = 'T';
    // The longer sentence is made before the full stop is added to the shorter one. In the other
    // order the stop would split it into two sentences.
    sentence41 = sentence40 + " today.";
    sentence40 += ".";
    const std::string text = "Short one. " + sentence41 + " " + sentence40;

    const auto on =
        withCode(check(text, "en-US", false, true), veltoserver::errorcode::LONG_SENTENCE);
    // One finding for the whole text proves both sides of the limit: 41 words are reported and
    // exactly 40 are not.
    ASSERT_EQ(on.size(), 1U);
    EXPECT_EQ(on[0].type, "style");
    // "Short one. " has 11 characters. The length includes the full stop, and the byte size can
    // stand for UTF-16 units because the sentence is plain ASCII.
    EXPECT_EQ(on[0].offset, 11U);
    EXPECT_EQ(on[0].length, sentence41.size());
    EXPECT_TRUE(withCode(check(text, "en-US", false, false), veltoserver::errorcode::LONG_SENTENCE)
                    .empty());
}

TEST(Positions, CountUtf16UnitsAcrossNonBmpCharacters)
{
    // Each emoji takes two UTF-16 units, "ß" one.
    const auto findings = check("😀 Straße 😀😀 Fehlr", "de-DE");
    // Traced in units: emoji 0-1, space 2, "Straße" 3-8, space 9, two emoji 10-13, space 14, so
    // "Fehlr" starts at 15.
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].offset, 15U);
    EXPECT_EQ(findings[0].length, 5U);
}

TEST(Positions, IllFormedUtf8CountsOneUnitPerReplacement)
{
    // Two stray bytes, then a truncated three-byte sequence: three replacement characters.
    const std::string text =
        std::string("\xff\xfe") + " " + std::string("\xe2\x82") + " recieve \xed\xa0\x80.";
    // The stray bytes take units 0 and 1, the space 2, the truncated sequence 3 and the next space
    // 4, which puts the word at 5. The encoded surrogate comes after it and so cannot move it, but
    // must not be reported as a misspelling.
    const auto findings = withCode(check(text), veltoserver::errorcode::SPELLING);
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].offset, 5U);
    EXPECT_EQ(findings[0].length, 7U);
}

// Misspelt words of different lengths, more than the suggestion budget of one request covers.
std::string manyMisspellings()
{
    std::string text;
    const std::vector<std::string> words = {
        "recieve", "seperate",  "definately", "untill",     "wich",      "adress",
        "beleive", "occured",   "tommorow",   "neccessary", "goverment", "enviroment",
        "comming", "wierd",     "freind",     "begining",   "existance", "immediatly",
        "libary",  "noticable", "posession",  "prefered",   "realy",     "succesful",
        "suprise", "truely",    "vehical",    "writting",   "acheive",   "arguement",
        "basicly", "commitee",  "concious",   "embarass",   "finaly",    "foriegn"};
    // The two characters "A " before each word are relied on by the budget test, which cuts a word
    // out again from offset - 2. The text is ASCII, so those offsets are also byte indexes.
    for (const std::string& w : words)
        text += "A " + w + " here. ";
    return text;
}

std::size_t suggestedCount(const std::vector<Finding>& findings)
{
    return static_cast<std::size_t>(std::count_if(
        findings.begin(), findings.end(), [](const Finding& f) { return !f.proposals.empty(); }));
}

// Checks that suggestions depend on the request alone. The same text is checked before and after
// its late words were looked up one by one, and both answers must agree.
TEST(SuggestionBudget, LaterWordsGetNoneEvenWhenCachedAndLongWordsNever)
{
    const Checker checker; // a cache of its own
    CheckOptions options;
    options.textLanguage = "en-US";
    const std::string text = manyMisspellings();
    const auto first = withCode(checker.check(text, options), veltoserver::errorcode::SPELLING);
    const std::size_t suggested = suggestedCount(first);
    // All 36 words are reported, because running out of budget takes away proposals and not
    // findings.
    ASSERT_EQ(first.size(), 36U);
    // The budget runs out part way; the words after that point get no suggestions.
    ASSERT_GT(suggested, 0U);
    ASSERT_LT(suggested, first.size());
    // The words with proposals must form an unbroken run at the start: once one word gets none, no
    // later one gets any, even a short one.
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].proposals.empty(), i >= suggested) << i;

    // Each late word alone gets suggestions (and is then cached) ...
    for (std::size_t i = suggested; i < first.size(); ++i)
        EXPECT_FALSE(checker.check(text.substr(first[i].offset - 2, first[i].length + 2), options)
                         .at(0)
                         .proposals.empty());
    // ... yet the whole text still gets exactly the same answer: a cached word costs the same.
    const auto again = withCode(checker.check(text, options), veltoserver::errorcode::SPELLING);
    ASSERT_EQ(again.size(), first.size());
    // If cached words were free, the second pass would reach further into the text and the answer
    // would depend on earlier requests.
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(again[i].proposals, first[i].proposals) << i;

    // A word too long to be worth a search gets none, whatever the budget left.
    const auto longWord =
        checker.check("A qwertzuiopasdfghjklyxcvbnmqwertzuiopasdfghjkl word.", options);
    // The word has 45 letters and is the only misspelling in its request, so the missing proposals
    // come from its length and not from a spent budget.
    ASSERT_EQ(longWord.size(), 1U);
    EXPECT_TRUE(longWord[0].proposals.empty());
}

TEST(CheckerThreads, SameAnswersWhateverTheNumberOfThreads)
{
    // A fresh checker each time, so that the cache is filled in a different order: one thread
    // after another, then eight threads at once.
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"en-US", manyMisspellings()},
        {"en-US", "I recieve the the mail; it is seperate from a apple."},
        {"de-DE", "Ein Fehlr ist eigentlich da, Nr. 5 auch."},
        {"fr", "Une mauvias idée."}};
    // Runs 16 checks, four for each input, split over the given number of threads on one new
    // checker, and returns the answers by job number.
    const auto answers = [&](std::size_t threads)
    {
        const Checker checker;
        std::vector<std::vector<Finding>> out(inputs.size() * 4);
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back(
                [&, t]
                {
                    // Each thread takes every threads-th job, so with eight threads number 3 does
                    // jobs 3 and 11. No two threads write the same slot, and the vector is not
                    // resized, so no lock is needed.
                    for (std::size_t k = t; k < out.size(); k += threads)
                    {
                        CheckOptions options;
                        options.textLanguage = inputs[k % inputs.size()].first;
                        out[k] = checker.check(inputs[k % inputs.size()].second, options);
                    }
                });
        // The workers hold references to locals of this lambda, so they must end before it
        // returns.
        for (auto& w : workers)
            w.join();
        return out;
    };
    const auto sequential = answers(1);
    const auto parallel = answers(8);
    ASSERT_EQ(sequential.size(), parallel.size());
    for (std::size_t k = 0; k < sequential.size(); ++k)
    {
        // The sizes must agree before the inner loop indexes both lists.
        ASSERT_EQ(sequential[k].size(), parallel[k].size()) << k;
        for (std::size_t i = 0; i < sequential[k].size(); ++i)
        {
            EXPECT_EQ(sequential[k][i].offset, parallel[k][i].offset) << k << "/" << i;
            EXPECT_EQ(sequential[k][i].errorCode, parallel[k][i].errorCode) << k << "/" << i;
            EXPECT_EQ(sequential[k][i].proposals, parallel[k][i].proposals) << k << "/" << i;
        }
    }
}

TEST(CheckerThreads, ConcurrentChecksGiveTheSameFindings)
{
    // Reduces findings to comparable tuples. Proposals are left out here; the test above compares
    // them.
    const auto key = [](const std::vector<Finding>& findings)
    {
        std::vector<std::tuple<std::size_t, std::size_t, std::string, std::string>> out;
        for (const Finding& f : findings)
            out.emplace_back(f.offset, f.length, f.type, f.errorCode);
        return out;
    };
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"en-US", "I recieve the the mail."},
        {"de-DE", "Ein Fehlr ist eigentlich da."},
        {"fr", "Une mauvias idée."}};
    std::vector<decltype(key({}))> expected;
    // The expected values are computed on this thread before any worker starts.
    for (const auto& [language, text] : inputs)
        expected.push_back(key(check(text, language, true)));
    std::vector<std::thread> threads;
    // One counter per thread, so the workers share no counter and the result is judged after the
    // join.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 10; ++round)
                {
                    // Thread 0 starts with English, thread 1 with German and thread 2 with French,
                    // so different languages are checked at the same time.
                    const std::size_t k = static_cast<std::size_t>(t + round) % inputs.size();
                    if (key(check(inputs[k].second, inputs[k].first, true)) != expected[k])
                        ++mismatches[static_cast<std::size_t>(t)];
                }
            });
    for (auto& t : threads)
        t.join();
    // Counts the threads without a mismatch, which must be all eight.
    EXPECT_EQ(std::count(mismatches.begin(), mismatches.end(), 0), 8);
}
