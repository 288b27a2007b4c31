// The proofreading call: the result record on every return path, caching and ignored rules.
#include "fixture.hpp"

#include <casename.hpp>

using namespace testsupport;

namespace
{
// "Some text" has 9 characters, so a returned 99 cannot be mistaken for the text length.
constexpr std::int32_t SUGGESTED_END = 99; // the host's guess, kept only on the early returns

// One row of the table: the call's input, the switches of the scripted hooks, the server's status,
// and what the result must then hold.
struct ReturnPath
{
    const char* label;
    std::u16string_view text;
    std::int32_t start;
    bool enabled;
    bool buildsRequest;
    int status;
    // The -1 is turned into a length inside the test, because the row itself cannot know how the
    // text converts.
    std::int32_t expectedEnd; // -1: the text length
    std::size_t expectedFindings;
    // Whether the call got far enough to watch the configuration; the test finds out by changing a
    // setting afterwards.
    bool subscribes;
};

// GoogleTest finds this overload by the argument's type and prints the label of a failing row
// instead of its raw bytes.
void PrintTo(const ReturnPath& c, std::ostream* out)
{
    *out << c.label;
}

class ProofreadingReturnPaths : public CheckerTest, public ::testing::WithParamInterface<ReturnPath>
{
};

// Runs one call per row and checks the whole record, so a return path that leaves a field unset
// fails here even when its findings are right.
TEST_P(ProofreadingReturnPaths, FillsEveryFieldOfTheResult)
{
    const auto& c = GetParam();
    // The body is the same for all rows and holds two valid findings. A row that expects none
    // therefore shows that the status or a switch decided, not the content.
    server.on("POST", "/check", {c.status, "R1 0 4\nR2 5 2"});
    checker->enabled = c.enabled;
    checker->buildsRequest = c.buildsRequest;
    const OUString text(c.text);
    // A property goes in so that the check for empty aProperties means something: an
    // implementation that echoed its argument would fail.
    const xoa::uno::Sequence<xoa::beans::PropertyValue> ignored{
        comphelper::makePropertyValue(u"X"_ustr, true)};

    const auto result =
        checker->doProofreading(u"doc-1"_ustr, text, EN_US, c.start, SUGGESTED_END, ignored);

    // For "Some text" a -1 becomes 9, and both end positions must be 9. The early returns must
    // hand back 99 instead.
    const std::int32_t end = c.expectedEnd < 0 ? text.getLength() : c.expectedEnd;
    EXPECT_EQ(result.aDocumentIdentifier, u"doc-1");
    EXPECT_FALSE(result.xFlatParagraph.is());
    EXPECT_EQ(result.aText, text);
    EXPECT_EQ(result.aLocale, EN_US);
    EXPECT_EQ(result.nStartOfSentencePosition, c.start);
    EXPECT_EQ(result.nBehindEndOfSentencePosition, end);
    EXPECT_EQ(result.nStartOfNextSentencePosition, end);
    EXPECT_EQ(static_cast<std::size_t>(result.aErrors.getLength()), c.expectedFindings);
    EXPECT_FALSE(result.aProperties.hasElements());
    EXPECT_TRUE(result.xProofreader == checker);

    // Only a subscribed checker hears of a change of its settings.
    commitChange();
    // The two early returns come before the subscription, so their rows expect 0 calls. The
    // disabled and failed checks have subscribed by then and expect 1.
    EXPECT_EQ(checker->configurationChangedCalls, c.subscribes ? 1 : 0);
}

// The first two rows are the early returns. From "Disabled" on, the end is the text length, and
// only status 200 yields findings: 201 counts as no answer just like 404 and 503.
INSTANTIATE_TEST_SUITE_P(
    Paths, ProofreadingReturnPaths,
    ::testing::Values(ReturnPath{"EmptyText", u"", 0, true, true, 200, SUGGESTED_END, 0, false},
                      ReturnPath{"StartNotZero", u"Some text", 5, true, true, 200, SUGGESTED_END, 0,
                                 false},
                      ReturnPath{"Disabled", u"Some text", 0, false, true, 200, -1, 0, true},
                      ReturnPath{"NoRequest", u"Some text", 0, true, false, 200, -1, 0, true},
                      ReturnPath{"NotFound", u"Some text", 0, true, true, 404, -1, 0, true},
                      ReturnPath{"ServerError", u"Some text", 0, true, true, 503, -1, 0, true},
                      ReturnPath{"Created", u"Some text", 0, true, true, 201, -1, 0, true},
                      ReturnPath{"Success", u"Some text", 0, true, true, 200, -1, 2, true}),
    LabelName());

// Covers both early returns, empty text and a start other than zero, and shows that they happen
// before isEnabled is asked.
TEST_F(CheckerTest, EmptyTextCallsNoHook)
{
    proofread(OUString());
    // The text is not empty here, so the start of 5 alone has to cause the return.
    checker->doProofreading(u"doc"_ustr, u"text"_ustr, EN_US, 5, 4, {});
    EXPECT_EQ(checker->isEnabledCalls, 0);
    EXPECT_EQ(checker->buildRequestCalls, 0);
    EXPECT_EQ(checkRequests(), 0u);
}

// A disabled checker must still watch its settings, or it would not notice being switched on
// again.
TEST_F(CheckerTest, DisabledCheckerStillSubscribes)
{
    checker->enabled = false;
    proofread(u"Some text"_ustr);
    // Added after the call, so the single event it records can only stem from the change below.
    auto listener = xoa::uno::Reference<RecordingListener>(new RecordingListener);
    checker->addLinguServiceEventListener(listener);
    config::ConfigurationStore::instance().setValue(
        u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/IsEnabled", xoa::uno::Any(true));
    EXPECT_EQ(listener->flags(), std::vector<std::int16_t>{PROOFREAD_AGAIN});
    EXPECT_EQ(checker->buildRequestCalls, 0);
}

// The second call must be answered from the cache. One parse for two calls shows that parsed
// findings are stored rather than the response body.
TEST_F(CheckerTest, SameParagraphReachesTheServerOnce)
{
    server.on("POST", "/check", {200, "R1 0 4\nR2 5 2"});
    const auto first = proofread(u"Some text"_ustr);
    const auto second = proofread(u"Some text"_ustr);
    EXPECT_EQ(checkRequests(), 1u);
    EXPECT_EQ(checker->parseResponseCalls, 1);
    EXPECT_EQ(rules(first), (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(rules(second), rules(first));
    proofread(u"Other text"_ustr);
    EXPECT_EQ(checkRequests(), 2u);
}

// Failures must be asked again, or a short outage would leave a paragraph without findings for as
// long as it stays cached.
TEST_F(CheckerTest, UnusableAnswersAreNotCached)
{
    for (const auto& reply : {testsupport::Reply{200, ""}, testsupport::Reply{201, "R1 0 1"},
                              testsupport::Reply{404, "R1 0 1"}})
    {
        server.on("POST", "/check", reply);
        // The count runs on through the loop, so each round compares with its own start. The same
        // text serves all three rounds because none of them may leave an entry behind.
        const auto before = checkRequests();
        const auto first = proofread(u"Some text"_ustr);
        const auto again = proofread(u"Some text"_ustr);
        EXPECT_EQ(first.aErrors.getLength(), 0);
        EXPECT_EQ(again.aErrors.getLength(), 0);
        EXPECT_EQ(checkRequests(), before + 2) << "status " << reply.status;
    }
    // An empty body with status 200 is turned away before parsing, as are the other two statuses
    // despite their well-formed bodies.
    EXPECT_EQ(checker->parseResponseCalls, 0);
}

// Counts requests to see what is cached: a hit adds none, a miss adds one.
TEST_F(CheckerTest, CacheHoldsTheTenMostRecentParagraphs)
{
    server.on("POST", "/check", {200, "R 0 1"});
    auto paragraph = [](std::size_t i)
    { return OUString::fromUtf8("paragraph " + std::to_string(i)); };
    constexpr std::size_t capacity = 10; // what the checker promises, not its own constant
    for (std::size_t i = 0; i < capacity; ++i)
        proofread(paragraph(i));
    // Reading in the same order is the strict test. With room for nine, paragraph 9 would have
    // evicted 0, fetching 0 would evict 1, and so on, giving 20 requests instead of 10. The round
    // also leaves paragraph 0 the oldest again.
    for (std::size_t i = 0; i < capacity; ++i)
        proofread(paragraph(i));
    EXPECT_EQ(checkRequests(), capacity) << "all ten are answered from the cache";

    // One more evicts the least recently used one, paragraph 0, and no other.
    proofread(paragraph(capacity));
    // Paragraphs 1 to 10 must all be hits, which keeps the count at 11. Only then is paragraph 0
    // asked for, since fetching it evicts another one.
    for (std::size_t i = 1; i <= capacity; ++i)
        proofread(paragraph(i));
    EXPECT_EQ(checkRequests(), capacity + 1);
    proofread(paragraph(0));
    EXPECT_EQ(checkRequests(), capacity + 2);
}

// The body is a lone newline: not empty, so it is parsed and gives no findings. That is a valid
// answer and is cached, unlike a body of no bytes at all.
TEST_F(CheckerTest, EmptyFindingsAreCached)
{
    server.on("POST", "/check", {200, "\n"});
    proofread(u"Clean text"_ustr);
    proofread(u"Clean text"_ustr);
    EXPECT_EQ(checkRequests(), 1u);
}

TEST_F(CheckerTest, IgnoredRulesApplyToCachedFindingsUntilReset)
{
    // "r1" differs from "R1" only in case, and "-" is parsed as an empty rule identifier. Both
    // must survive the filter.
    server.on("POST", "/check", {200, "R1 0 1\nr1 1 1\nR2 2 1\n- 3 1\nR1 4 1"});
    const std::vector<std::string> all{"R1", "r1", "R2", "", "R1"};
    const auto fresh = rules(proofread(u"Some text"_ustr));
    EXPECT_EQ(fresh, all);

    // The German locale does not limit the effect: the rule also vanishes from the English text.
    checker->ignoreRule(u"R1"_ustr, xoa::lang::Locale{u"de"_ustr, u"DE"_ustr, {}});
    // Ignoring an empty identifier has no effect, so the finding without a rule stays.
    checker->ignoreRule(OUString(), EN_US);
    const auto filtered = rules(proofread(u"Some text"_ustr));
    EXPECT_EQ(filtered, (std::vector<std::string>{"r1", "R2", ""}));

    // Ignoring the rule a second time must not require a second reset.
    checker->ignoreRule(u"R1"_ustr, EN_US);
    checker->resetIgnoreRules();
    const auto restored = rules(proofread(u"Some text"_ustr));
    EXPECT_EQ(restored, all);
    // One request for three different results: the filter works on what the cache hands out and
    // leaves the entry whole.
    EXPECT_EQ(checkRequests(), 1u);
}

// The reverse order: the rule is already ignored when the answer arrives. R1 can return without a
// new request only if the findings are stored before they are filtered.
TEST_F(CheckerTest, RuleIgnoredBeforeTheFirstCheckComesBackFromTheCache)
{
    server.on("POST", "/check", {200, "R1 0 1\nR2 2 1"});
    checker->ignoreRule(u"R1"_ustr, EN_US);
    const auto filtered = rules(proofread(u"Some text"_ustr));
    checker->resetIgnoreRules();
    const auto restored = rules(proofread(u"Some text"_ustr));
    EXPECT_EQ(filtered, std::vector<std::string>{"R2"});
    EXPECT_EQ(restored, (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(checkRequests(), 1u);
}

// Ignoring and resetting are not changes of the configuration, so they must neither notify
// listeners nor empty the cache.
TEST_F(CheckerTest, IgnoringRulesSendsNoEventAndKeepsTheCache)
{
    server.on("POST", "/check", {200, "R1 0 1"});
    xoa::uno::Reference<RecordingListener> listener(new RecordingListener);
    checker->addLinguServiceEventListener(listener);
    proofread(u"Some text"_ustr);
    checker->ignoreRule(u"R1"_ustr, EN_US);
    checker->resetIgnoreRules();
    const auto again = rules(proofread(u"Some text"_ustr));
    EXPECT_TRUE(listener->flags().empty());
    EXPECT_EQ(again, std::vector<std::string>{"R1"});
    EXPECT_EQ(checkRequests(), 1u);
}
} // namespace
