// Reading the server's answer: one finding per position, comments, colours and suggestions.
#include "veltofixture.hpp"

#include <casename.hpp>

using namespace testsupport;

namespace
{
struct Expected
{
    // Taken over from the server's "offset" and "length" without fitting them to the text, so
    // negative values and places beyond its end are expected too.
    std::int32_t start, length;
    std::string rule, comment;
    std::int32_t color;
    std::vector<std::string> suggestions;
};

struct ResponseCase
{
    const char* label;
    const char* uiLanguage;
    std::string body;
    std::vector<Expected> findings;
    // Null keeps the kit mode off. As the last member with a default, it can be left out of the
    // cases that do not need it.
    const char* kitLanguage = nullptr; // the embedded-kit mode is on with this language
};

// "orth" and "term" give red and "style" gives blue. Everything else is orange, including "gram",
// a missing type and unknown ones; case counts, so "Style" is unknown and reads as a spelling
// error.
constexpr std::int32_t RED = 0xFF0000, ORANGE = 0xD16820, BLUE = 0x0000FF;
constexpr std::int32_t PROOFREADING_KIND = 2; // the error type of every finding

// The comment is the entry of "messages" found under the error code, with dots as steps: "a.b"
// finds {"a":{"b":...}}. If the entry is empty or no string, the comment falls back to the text
// for the type in the kit's language or, with the mode off, the user interface's. An empty code
// must skip the lookup, or its empty path would pick "messages" itself.
std::vector<ResponseCase> responseCases()
{
    // Two more than are kept: the finding takes the first ten proposals in order. Empty proposals
    // are not dropped, unlike empty names in the request's lists.
    const std::string twelve = R"(["1","2","3","4","5","6","7","8","9","10","11","12"])";
    // Numbers may come as JSON integers or as strings with blanks around them and one sign: " 12 "
    // gives 12 and "+5" gives 5. Anything else gives 0, such as 7.5, 1e1, "0x10", "+-5", "- 5" or
    // 2147483648, which is one too large. The smallest value is written -2147483647 - 1 because
    // 2147483648 does not fit a 32-bit int before the minus applies.
    return {
        {"EmptyObject", "en-US", "{}", {}},
        {"NotJson", "en-US", "not json at all", {}},
        {"EmptyPositions", "en-US", R"({"check-positions":[]})", {}},
        {"EmptyElement",
         "en-US",
         R"({"check-positions":[{}]})",
         {{0, 0, "", "Spelling error", ORANGE, {}}}},
        {"Kinds",
         "en-US",
         R"({"check-positions":[{"offset":1,"length":2,"type":"orth","errorcode":"S"},)"
         R"({"offset":3,"length":4,"type":"term"},{"type":"gram"},{"type":"style"},{"type":"Style"},{"type":"other"}]})",
         {{1, 2, "S", "Spelling error", RED, {}},
          {3, 4, "", "Spelling error", RED, {}},
          {0, 0, "", "Grammar error", ORANGE, {}},
          {0, 0, "", "Bad style", BLUE, {}},
          {0, 0, "", "Spelling error", ORANGE, {}},
          {0, 0, "", "Spelling error", ORANGE, {}}}},
        {"ServerMessageWins",
         "de-DE",
         R"({"check-positions":[{"type":"gram","errorcode":"X"},{"type":"gram","errorcode":"Y"},{"type":"gram","errorcode":"Z"}],)"
         R"("messages":{"X":"Server says","Y":"","Z":{"nested":"object"}}})",
         {{0, 0, "X", "Server says", ORANGE, {}},
          {0, 0, "Y", "Grammatikfehler", ORANGE, {}},
          {0, 0, "Z", "Grammatikfehler", ORANGE, {}}}},
        {"DottedCodeIsAPath",
         "en-US",
         R"({"check-positions":[{"type":"style","errorcode":"a.b"}],"messages":{"a":{"b":"Deep message"}}})",
         {{0, 0, "a.b", "Deep message", BLUE, {}}}},
        {"Integers",
         "en-US",
         R"({"check-positions":[{"offset":"7","length":" 12 "},{"offset":7.5,"length":1e1},{"offset":-3,"length":"x"},)"
         R"({"offset":2147483648,"length":"-2147483648"},{"offset":true,"length":{"a":1}},{"offset":"+5","length":"0x10"},)"
         R"({"offset":"+-5","length":"- 5"}]})",
         {{7, 12, "", "Spelling error", ORANGE, {}},
          {0, 0, "", "Spelling error", ORANGE, {}},
          {-3, 0, "", "Spelling error", ORANGE, {}},
          {0, -2147483647 - 1, "", "Spelling error", ORANGE, {}},
          {0, 0, "", "Spelling error", ORANGE, {}},
          {5, 0, "", "Spelling error", ORANGE, {}},
          {0, 0, "", "Spelling error", ORANGE, {}}}},
        {"Proposals",
         "en-US",
         R"({"check-positions":[{"type":"orth","proposals":)" + twelve +
             R"(},{"type":"orth","proposals":[]},)"
             R"({"type":"orth","proposals":["a","","b"]}]})",
         {{0, 0, "", "Spelling error", RED, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
          {0, 0, "", "Spelling error", RED, {}},
          {0, 0, "", "Spelling error", RED, {"a", "", "b"}}}},
        {"OrderKept",
         "en-US",
         R"({"check-positions":[{"offset":30},{"offset":5}]})",
         {{30, 0, "", "Spelling error", ORANGE, {}}, {5, 0, "", "Spelling error", ORANGE, {}}}},
        {"French",
         "fr-FR",
         R"({"check-positions":[{"type":"orth"},{"type":"gram"},{"type":"style"}]})",
         {{0, 0, "", "Faute d\xe2\x80\x99orthographe", RED, {}},
          {0, 0, "", "Faute de grammaire", ORANGE, {}},
          {0, 0, "", "Style maladroit", BLUE, {}}}},
        {"GermanSwiss",
         "de-CH",
         R"({"check-positions":[{"type":"orth"},{"type":"style"}]})",
         {{0, 0, "", "Rechtschreibfehler", RED, {}}, {0, 0, "", "Schlechter Stil", BLUE, {}}}},
        {"KitLanguageWins",
         "de-DE",
         R"({"check-positions":[{"type":"orth"},{"type":"gram"},{"type":"style"}]})",
         {{0, 0, "", "Faute d\xe2\x80\x99orthographe", RED, {}},
          {0, 0, "", "Faute de grammaire", ORANGE, {}},
          {0, 0, "", "Style maladroit", BLUE, {}}},
         "fr-FR"},
        {"EmptyCodePicksNoMessage",
         "en-US",
         R"({"check-positions":[{"type":"gram"},{"type":"gram","errorcode":""}],"messages":"Top-level text"})",
         {{0, 0, "", "Grammar error", ORANGE, {}}, {0, 0, "", "Grammar error", ORANGE, {}}}},
        {"NonArrayPositionsElementsAreStillFindings",
         "en-US",
         R"({"check-positions":[1,"x"]})",
         {{0, 0, "", "Spelling error", ORANGE, {}}, {0, 0, "", "Spelling error", ORANGE, {}}}},
    };
}

void PrintTo(const ResponseCase& c, std::ostream* out)
{
    *out << c.label;
}

class Responses : public VeltoTest, public ::testing::WithParamInterface<ResponseCase>
{
};

TEST_P(Responses, BecomeFindings)
{
    const auto& c = GetParam();
    SvtSysLocaleOptions::setUILanguage(OUString::fromUtf8(c.uiLanguage));
    // Set in both directions, so the mode is off for a case without a kit language, whatever state
    // it had before.
    comphelper::OrvaKit::setActive(c.kitLanguage != nullptr);
    if (c.kitLanguage)
        comphelper::OrvaKit::setLanguageTag(LanguageTag(OUString::fromUtf8(c.kitLanguage)));
    // The body goes straight to the parser; neither the server nor a request takes part, so broken
    // JSON shows up as an empty list and not as a failed call.
    const auto findings = checker->parseResponse(c.body, u"text"_ustr, {});
    // Must end the test on failure, since the loop indexes both lists with one counter.
    ASSERT_EQ(findings.size(), c.findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& f = findings[i];
        const auto& e = c.findings[i];
        EXPECT_EQ(f.nErrorStart, e.start);
        EXPECT_EQ(f.nErrorLength, e.length);
        EXPECT_EQ(f.nErrorType, PROOFREADING_KIND);
        EXPECT_EQ(f.aRuleIdentifier.toStdString(), e.rule);
        EXPECT_EQ(f.aShortComment.toStdString(), e.comment);
        EXPECT_EQ(f.aFullComment, f.aShortComment);
        ASSERT_EQ(f.aProperties.getLength(), 1);
        EXPECT_EQ(f.aProperties[0].Name, u"LineColor");
        EXPECT_EQ(f.aProperties[0].Value, xoa::uno::Any(e.color));
        // Copied into a vector of UTF-8 strings, so that order, count and empty entries are
        // compared in one step.
        std::vector<std::string> suggestions;
        for (const auto& s : f.aSuggestions)
            suggestions.push_back(s.toStdString());
        EXPECT_EQ(suggestions, e.suggestions);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Responses, ::testing::ValuesIn(responseCases()), LabelName());

TEST_F(VeltoTest, ParagraphRoundTripThroughTheServer)
{
    // Offset 4 and length 5 cover "quikc" in "The quikc fox": four characters stand before it.
    server.on("POST", "/check",
              {200,
               R"({"check-positions":[{"offset":4,"length":5,"type":"orth","errorcode":"SPELLING",)"
               R"("proposals":["quick"]}]})"});
    const auto result = checker->doProofreading(u"d"_ustr, u"The quikc fox"_ustr,
                                                {u"en"_ustr, u"US"_ustr, {}}, 0, 13, {});
    ASSERT_EQ(result.aErrors.getLength(), 1);
    EXPECT_EQ(result.aErrors[0].nErrorStart, 4);
    EXPECT_EQ(result.aErrors[0].aSuggestions[0], u"quick");
    // 13 is the length of the paragraph and the end passed in, so the caller has nothing left to
    // check.
    EXPECT_EQ(result.nBehindEndOfSentencePosition, 13);
}

TEST_F(VeltoTest, IdentityAnswers)
{
    const xoa::lang::Locale german{u"de"_ustr, u"DE"_ustr, {}};
    const xoa::lang::Locale english{u"en"_ustr, u"US"_ustr, {}};
    // The literal is split after each \xbc because the next letters, "f" and "b", are hex digits
    // and would be read into the escape.
    const OUString germanName =
        OUString::fromUtf8("Velto Satzwacht \xe2\x80\x93 Grammatikpr\xc3\xbc"
                           "fung \xc3\xbc"
                           "ber Server");
    const OUString englishName = u"Velto Satzwacht Remote Grammar Checker"_ustr;
    // The display name follows the locale asked for, not the user-interface language.
    EXPECT_EQ(checker->getServiceDisplayName(german), germanName);
    // Until here the user interface was English and German was asked for; now it is the other way
    // round.
    SvtSysLocaleOptions::setUILanguage(u"de-DE"_ustr);
    EXPECT_EQ(checker->getServiceDisplayName(english), englishName);
    // The name must stay available while the checker is switched off.
    setSetting(u"IsEnabled", xoa::uno::Any(false));
    EXPECT_EQ(checker->getServiceDisplayName(german), germanName);

    EXPECT_EQ(checker->getImplementationName(), u"xoa.lingu.Velto");
    EXPECT_TRUE(checker->isSpellChecker());
    EXPECT_TRUE(checker->supportsService(u"com.vix.orel.linguistic2.Proofreader"_ustr));
}
} // namespace
