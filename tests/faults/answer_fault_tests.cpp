// Hostile but well-delivered answers, met by a real checker against a real loopback server:
// strange strings, positions outside the paragraph, very many findings and absurd nesting give
// what the answer says or no findings, and never a crash, a warning or a back-off.
#include "faultfixture.hpp"

#include <casename.hpp>

#include <functional>
#include <ostream>

using namespace testsupport;

namespace
{
using Findings = xoa::uno::Sequence<xl::SingleProofreadingError>;

constexpr std::int32_t RED = 0xFF0000, ORANGE = 0xD16820;

// Structurally sound UTF-8 that is still invalid (an overlong "/" and an encoded surrogate) with
// an escaped NUL between; the lenient conversion replaces each maximal ill-formed part.
std::string oddUtf8(std::string_view tag)
{
    return std::string(tag) + "\xC0\xAF|\\u0000|\xED\xA0\x80";
}
std::u16string oddUtf16(std::u16string_view tag)
{
    return std::u16string(tag) + std::u16string(u"\uFFFD\uFFFD|\0|\uFFFD\uFFFD\uFFFD", 8);
}

std::int32_t lineColor(const xl::SingleProofreadingError& error)
{
    for (const auto& property : error.aProperties)
        if (property.Name == u"LineColor")
            return property.Value.get<std::int32_t>();
    ADD_FAILURE() << "no LineColor";
    return -1;
}

std::vector<std::u16string> suggestions(const xl::SingleProofreadingError& error)
{
    std::vector<std::u16string> out;
    for (const auto& suggestion : error.aSuggestions)
        out.emplace_back(suggestion.view());
    return out;
}

std::string tenThousandFindings()
{
    std::string body = R"({"check-positions":[)";
    for (int i = 0; i < 10000; ++i)
    {
        if (i)
            body += ',';
        body += R"({"offset":)" + std::to_string(i % 20) +
                R"(,"length":1,"type":"gram","errorcode":"R)" + std::to_string(i) + R"("})";
    }
    return body + "]}";
}

std::string nested(std::size_t depth, std::string_view open, std::string_view close)
{
    std::string body = R"({"check-positions":)";
    body.reserve(body.size() + depth * (open.size() + close.size()) + 1);
    for (std::size_t i = 0; i < depth; ++i)
        body += open;
    for (std::size_t i = 0; i < depth; ++i)
        body += close;
    return body + "}";
}

void expectNone(const Findings& findings)
{
    EXPECT_EQ(findings.getLength(), 0);
}

struct HostileAnswer
{
    const char* label;
    std::function<std::string()> body;
    std::function<void(const Findings&)> check;
};

void PrintTo(const HostileAnswer& answer, std::ostream* out)
{
    *out << answer.label;
}

const HostileAnswer HOSTILE_ANSWERS[] = {
    {"OddUtf8AndNulInEveryString",
     []
     {
         return R"({"check-positions":[{"offset":2,"length":3,"type":")" + oddUtf8("gram") +
                R"(","errorcode":")" + oddUtf8("E") + R"(","proposals":[")" + oddUtf8("p") +
                R"(",")" + oddUtf8("q") +
                R"("]},{"type":"orth\u0000","proposals":["\u0000"]}],"messages":{")" +
                oddUtf8("E") + R"(":")" + oddUtf8("m") + R"("}})";
     },
     [](const Findings& findings)
     {
         ASSERT_EQ(findings.getLength(), 2);
         const auto& odd = findings[0];
         EXPECT_EQ(odd.nErrorStart, 2);
         EXPECT_EQ(odd.nErrorLength, 3);
         EXPECT_EQ(odd.aRuleIdentifier.view(), oddUtf16(u"E"));
         EXPECT_EQ(odd.aShortComment.view(), oddUtf16(u"m"));
         EXPECT_EQ(odd.aFullComment.view(), oddUtf16(u"m"));
         EXPECT_EQ(suggestions(odd), (std::vector{oddUtf16(u"p"), oddUtf16(u"q")}));
         EXPECT_EQ(lineColor(odd), ORANGE); // the kind is no kind of the table
         // "orth" followed by a NUL is not "orth": the last row of the kinds, not red.
         const auto& nul = findings[1];
         EXPECT_EQ(nul.aShortComment, u"Spelling error");
         EXPECT_EQ(lineColor(nul), ORANGE);
         EXPECT_NE(lineColor(nul), RED);
         EXPECT_EQ(suggestions(nul), std::vector<std::u16string>{std::u16string(1, u'\0')});
     }},
    // read_json's rule: a byte that cannot start or continue a sequence makes the text not JSON.
    {"MalformedUtf8InAString",
     []
     {
         return R"({"check-positions":[{"offset":0,"length":1,"errorcode":"E)"
                "\xFF"
                R"("}]})";
     },
     expectNone},
    {"PositionsOutsideTheParagraph",
     []
     {
         return R"({"check-positions":[{"offset":-5,"length":-1},{"offset":1000,"length":5000},)"
                R"({"offset":2147483647,"length":2147483647},{"offset":-2147483648,"length":0},)"
                R"({"offset":19,"length":2}]})";
     },
     [](const Findings& findings)
     {
         const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
             {-5, -1}, {1000, 5000}, {2147483647, 2147483647}, {-2147483647 - 1, 0}, {19, 2}};
         ASSERT_EQ(findings.getLength(), static_cast<std::int32_t>(expected.size()));
         for (std::size_t i = 0; i < expected.size(); ++i)
         {
             EXPECT_EQ(findings[static_cast<std::int32_t>(i)].nErrorStart, expected[i].first) << i;
             EXPECT_EQ(findings[static_cast<std::int32_t>(i)].nErrorLength, expected[i].second)
                 << i;
         }
     }},
    {"TenThousandFindings", tenThousandFindings,
     [](const Findings& findings)
     {
         ASSERT_EQ(findings.getLength(), 10000);
         for (std::int32_t i = 0; i < findings.getLength(); ++i)
         {
             const auto& finding = findings[i];
             ASSERT_EQ(finding.aRuleIdentifier, OUString::fromUtf8("R" + std::to_string(i))) << i;
             ASSERT_EQ(finding.nErrorStart, i % 20) << i;
             ASSERT_EQ(finding.aShortComment, u"Grammar error") << i;
         }
     }},
    {"ArraysNestedAMillionDeep", [] { return nested(1000000, "[", "]"); }, expectNone},
    {"ObjectsNestedAMillionDeepAndNeverClosed", [] { return nested(1000000, R"({"a":)", ""); },
     expectNone},
};

class HostileAnswerTest : public FaultTest, public ::testing::WithParamInterface<HostileAnswer>
{
protected:
    LoopbackServer server;
};

TEST_P(HostileAnswerTest, GivesWhatTheAnswerSaysOrNothingWithoutWarningOrBackOff)
{
    const HostileAnswer& answer = GetParam();
    server.on("POST", "/check", {200, answer.body()});
    startChecker(server);

    const OUString text = u"A paragraph of text."_ustr;
    const auto result = proofread(text);
    expectWholeParagraph(result, text);
    answer.check(result.aErrors);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];

    // The exchange succeeded: the next paragraph is sent at once.
    proofread(u"Another paragraph."_ustr);
    EXPECT_EQ(checkRequests(server), 2u);
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileAnswerTest, ::testing::ValuesIn(HOSTILE_ANSWERS),
                         LabelName());
} // namespace
