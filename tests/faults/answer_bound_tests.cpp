// The work of one answer, met by a real checker against a real loopback server: a message text
// named by many findings is read once and shared, an answer with more findings than its size
// warrants keeps the first ones and says so once, every legitimate answer is read in full, and
// the look-up rules of the parsed tree hold however the members are ordered.
#include "faultfixture.hpp"

#include <string>

using namespace testsupport;

namespace
{
using Findings = xoa::uno::Sequence<xl::SingleProofreadingError>;

constexpr std::size_t MESSAGE_BYTES = 64 * 1024;
constexpr std::int32_t MANY = 1000;
constexpr std::int32_t LEGITIMATE_FINDINGS = 10000;
constexpr std::int32_t EMPTY_FINDINGS = 100000;
constexpr std::size_t LONG_CODES = 8;

class AnswerBoundTest : public FaultTest
{
protected:
    Findings answer(const std::string& body, const OUString& text = u"A paragraph."_ustr)
    {
        server.on("POST", "/check", {200, body});
        if (!checker)
            startChecker(server);
        return proofread(text).aErrors;
    }

    LoopbackServer server;
};

TEST_F(AnswerBoundTest, FindingsOfOneCodeShareOneMessageText)
{
    const std::string message(MESSAGE_BYTES, 'm');
    std::string body = R"({"messages":{"LONG":")" + message + R"("},"check-positions":[)";
    for (std::int32_t i = 0; i < MANY; ++i)
        body.append(i ? "," : "")
            .append(R"({"offset":)" + std::to_string(i) + R"(,"errorcode":"LONG"})");
    body += "]}";

    const Findings findings = answer(body);

    ASSERT_EQ(findings.getLength(), MANY);
    const OUString expected = OUString::fromUtf8(message);
    for (std::int32_t i = 0; i < MANY; ++i)
    {
        ASSERT_EQ(findings[i].nErrorStart, i);
        ASSERT_EQ(findings[i].aShortComment, expected) << i;
        // One text for all of them: the same characters in memory, not copies.
        ASSERT_EQ(findings[i].aShortComment.getStr(), findings[0].aShortComment.getStr()) << i;
        ASSERT_EQ(findings[i].aFullComment.getStr(), findings[0].aShortComment.getStr()) << i;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AnswerBoundTest, SurplusFindingsAreDroppedAndReportedOnce)
{
    std::string body = R"({"check-positions":[)";
    for (std::int32_t i = 0; i < EMPTY_FINDINGS; ++i)
        body.append(i ? "," : "").append(R"({"offset":)" + std::to_string(i) + "}");
    body += "]}";

    const Findings findings = answer(body);

    ASSERT_GT(findings.getLength(), 0);
    ASSERT_LT(findings.getLength(), EMPTY_FINDINGS);
    for (std::int32_t i = 0; i < findings.getLength(); ++i)
        ASSERT_EQ(findings[i].nErrorStart, i) << "the first findings are kept, in order";
    const std::string expected =
        "an answer of " + std::to_string(body.size()) +
        " bytes held more than the component keeps of one answer: dropped " +
        std::to_string(EMPTY_FINDINGS - findings.getLength()) + " of its " +
        std::to_string(EMPTY_FINDINGS) + " findings and 0 of its messages";
    EXPECT_EQ(log.lines(), std::vector<std::string>{expected});

    // Once per checker: the next such answer keeps as many and writes nothing.
    const Findings again = answer(body, u"Another paragraph."_ustr);
    EXPECT_EQ(again.getLength(), findings.getLength());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(checkRequests(server), 2u);
}

TEST_F(AnswerBoundTest, LegitimateAnswersAreReadInFull)
{
    // Ten thousand findings of the reference server's kind, with five suggestions each, and
    // eight rules whose messages are 64 KiB long.
    std::string body = R"({"check-positions":[)";
    for (std::int32_t i = 0; i < LEGITIMATE_FINDINGS; ++i)
        body.append(i ? "," : "")
            .append(
                R"({"offset":)" + std::to_string(i) +
                R"(,"length":8,"type":"orth","errorcode":"RULE_)" +
                std::to_string(std::size_t(i) % LONG_CODES) +
                R"(","proposals":["sentence","sen tense","sen-tense","sentential","tenseness"]})");
    body += R"(],"messages":{)";
    for (std::size_t code = 0; code < LONG_CODES; ++code)
        body.append(code ? "," : "")
            .append("\"RULE_" + std::to_string(code) + "\":\"" +
                    std::string(MESSAGE_BYTES, char('a' + code)) + "\"");
    body += "}}";

    const Findings findings = answer(body);

    ASSERT_EQ(findings.getLength(), LEGITIMATE_FINDINGS);
    for (std::int32_t i = 0; i < LEGITIMATE_FINDINGS; ++i)
    {
        const auto& finding = findings[i];
        ASSERT_EQ(finding.nErrorStart, i);
        ASSERT_EQ(finding.aSuggestions.getLength(), 5) << i;
        ASSERT_EQ(finding.aSuggestions[4], u"tenseness") << i;
        ASSERT_EQ(finding.aShortComment.getLength(), std::int32_t(MESSAGE_BYTES)) << i;
        ASSERT_EQ(finding.aShortComment[0], char16_t('a' + std::size_t(i) % LONG_CODES)) << i;
    }
    EXPECT_TRUE(log.lines().empty());
}

struct OrderCase
{
    const char* name;
    std::string body;
    std::vector<std::u16string> comments; // of the findings, in order
};

void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

const OrderCase ORDER_CASES[] = {
    {"MessagesBeforePositions",
     R"({"messages":{"E":"m"},"check-positions":[{"errorcode":"E"},{"errorcode":"F"}]})",
     {u"m", u"Spelling error"}},
    {"NestedCode",
     R"({"check-positions":[{"errorcode":"a.b"}],"messages":{"a":{"b":"nested"}}})",
     {u"nested"}},
    {"FirstMemberOfANameDecidesThePath",
     R"({"check-positions":[{"errorcode":"a.b"}],"messages":{"a":{"c":"x"},"a":{"b":"later"}}})",
     {u"Spelling error"}},
    {"FirstOfTwoMessagesOfACode",
     R"({"messages":{"E":"first","E":"second"},"check-positions":[{"errorcode":"E"}]})",
     {u"first"}},
    {"MessageThatIsAnObject",
     R"({"check-positions":[{"errorcode":"E"},{"errorcode":"E.x"}],"messages":{"E":{"x":"y"}}})",
     {u"Spelling error", u"y"}},
    {"NumberBeyondADoubleAsWritten",
     R"({"check-positions":[{"errorcode":"E","proposals":[1e400]}],"messages":{"E":-2E+999}})",
     {u"-2E+999"}},
    {"EmptyNameIsTheFirstArrayElement",
     R"({"check-positions":[{"errorcode":"E.."},{"errorcode":"E."}],"messages":{"E":["first"]}})",
     {u"first", u"Spelling error"}}, // a path drops one full stop at its end
    {"FirstCheckPositionsAndFirstMessagesOnly",
     R"({"check-positions":[{"errorcode":"E"}],"messages":{"F":"f"},"check-positions":[{},{}],)"
     R"("messages":{"E":"e"}})",
     {u"Spelling error"}},
    {"PositionsAsAnObjectAndScalarElements",
     R"({"check-positions":{"x":{"errorcode":"E","type":"gram"},"y":7},"messages":{"E":"m"}})",
     {u"m", u"Spelling error"}},
};

class AnswerOrderTest : public AnswerBoundTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(AnswerOrderTest, CommentsFollowTheTreeLookUp)
{
    const Findings findings = answer(GetParam().body);
    std::vector<std::u16string> comments;
    for (const auto& finding : findings)
    {
        comments.emplace_back(finding.aShortComment.view());
        EXPECT_EQ(finding.aFullComment, finding.aShortComment);
    }
    EXPECT_EQ(comments, GetParam().comments);
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, AnswerOrderTest, ::testing::ValuesIn(ORDER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
