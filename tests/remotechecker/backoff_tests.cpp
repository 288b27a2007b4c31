// Request dispatch: the back-off after a server that did not answer, and the failure log.
#include "fixture.hpp"

using namespace testsupport;

namespace
{
// Has to equal the checker's own back-off, since the tests step to one nanosecond before its end
// and then exactly onto it.
constexpr std::chrono::seconds BACKOFF{30};
constexpr char NOT_ASKED[] = "not asked: the server did not answer a moment ago";

// A base URL where nothing listens: a server's port after it has stopped.
std::string deadUrl()
{
    auto server = std::make_unique<LoopbackServer>();
    std::string url = server->url();
    // The URL was copied out above, because the server object is gone after this.
    server.reset();
    return url;
}

linguistic::http::Request requestTo(const std::string& url)
{
    linguistic::http::Request request;
    request.url = OUString::fromUtf8(url);
    request.body = "x";
    request.contentType = "text/plain";
    return request;
}

TEST_F(CheckerTest, DeadServerIsLoggedOnceAndLeftAloneFor30Seconds)
{
    const std::string url = deadUrl() + "/check";
    const auto failedAt = timing::MonotonicClock::now();
    // Frozen before the first send, so that the failure is recorded at exactly failedAt. With a
    // running clock the one-nanosecond edge below could not be checked, and the test would have to
    // wait out the 30 seconds.
    timing::MonotonicClock::freeze(failedAt);
    const auto first = checker->send(requestTo(url));
    EXPECT_FALSE(first.success);
    // Status 0 means that no HTTP answer came at all, unlike an error status such as 503.
    EXPECT_EQ(first.status, 0);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this prefix.
    EXPECT_EQ(log.lines()[0].rfind(url + " failed: ", 0), 0u) << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with(", HTTP status 0")) << log.lines()[0];

    // Within the back-off nothing is sent, not even to a live server, and nothing is logged.
    timing::MonotonicClock::freeze(failedAt + BACKOFF - std::chrono::nanoseconds(1));
    // The back-off belongs to the checker and not to one URL. Asking the live server makes this
    // visible: its request list would show anything that got through.
    const auto held = checker->send(requestTo(server.url() + "/check"));
    EXPECT_FALSE(held.success);
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(held.error, NOT_ASKED);
    EXPECT_TRUE(held.body.empty());
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(log.lines().size(), 1u);

    // Exactly 30 seconds after the failure the request goes out again; when it fails too, a new
    // back-off starts from that moment.
    const auto failedAgainAt = failedAt + BACKOFF;
    timing::MonotonicClock::freeze(failedAgainAt);
    const auto second = checker->send(requestTo(url));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(log.lines().size(), 1u) << "the same URL is logged once";
    // Just under 60 seconds after the first failure. Had the second failure not started a back-off
    // of its own, this request would go out.
    timing::MonotonicClock::freeze(failedAgainAt + BACKOFF - std::chrono::nanoseconds(1));
    const auto heldAgain = checker->send(requestTo(server.url() + "/check"));
    EXPECT_EQ(heldAgain.error, NOT_ASKED);
    EXPECT_EQ(server.requests().size(), 0u);

    timing::MonotonicClock::freeze(failedAgainAt + BACKOFF);
    // The answer is scripted only now, as no earlier request was to reach this server.
    server.on("POST", "/check", {200, "R 0 1"});
    const auto sent = checker->send(requestTo(server.url() + "/check"));
    EXPECT_TRUE(sent.success);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CheckerTest, ProofreadingDuringBackOffGivesNoFindingsWithoutRequest)
{
    checker->setBaseUrl(deadUrl());
    const auto failed = proofread(u"Some text"_ustr);
    // Pointing the checker at a live server does not end the back-off, so the second proofreading
    // is held although it could be answered.
    checker->setBaseUrl(server.url());
    server.on("POST", "/check", {200, "R 0 1"});
    const auto held = proofread(u"Some text"_ustr);
    EXPECT_EQ(failed.aErrors.getLength(), 0);
    EXPECT_EQ(held.aErrors.getLength(), 0);
    EXPECT_EQ(checkRequests(), 0u);
    // The one line comes from the failed request; the held one adds none.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(CheckerTest, ErrorStatusLogsOnceAndStartsNoBackOff)
{
    server.on("POST", "/check", {503, "busy"});
    const auto request = requestTo(server.url() + "/check");
    const auto response = checker->send(request);
    EXPECT_EQ(response.status, 503);
    checker->send(request);
    // Both requests arrived: an error status is still an answer, so the second send is not held
    // back, only its log line is left out.
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].ends_with(", HTTP status 503")) << log.lines()[0];

    // A success in between leaves the remembered URL: the same failure again writes nothing.
    server.on("POST", "/check", {200, "ok"});
    const auto success = checker->send(request);
    EXPECT_TRUE(success.success);
    server.on("POST", "/check", {503, "busy"});
    checker->send(request);
    EXPECT_EQ(log.lines().size(), 1u);

    // Another URL failing is logged.
    checker->send(requestTo(server.url() + "/other"));
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(CheckerTest, ConfigurationChangeEndsBackOffAndRearmsTheLog)
{
    const std::string dead = deadUrl() + "/check";
    // Without the subscription the change below would not reach the checker, and both the back-off
    // and the remembered URL would stay.
    checker->getLocales(); // subscribes
    checker->send(requestTo(dead));
    // Held by the back-off from the line above, so it neither asks nor logs.
    checker->send(requestTo(dead));
    EXPECT_EQ(log.lines().size(), 1u);

    config::ConfigurationStore::instance().setValue(
        u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/MessageLevel",
        xoa::uno::Any(std::int32_t(1)));
    server.on("POST", "/check", {200, "ok"});
    // The live server has to be asked before the dead one: the next failure starts a new back-off
    // that would hold this request.
    const auto sent = checker->send(requestTo(server.url() + "/check"));
    EXPECT_TRUE(sent.success);
    checker->send(requestTo(dead));
    // The same URL is logged a second time, because the change also cleared the memory of what was
    // logged.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(CheckerTest, SuccessfulResponsePassesThroughUnchanged)
{
    // A 204 with an empty body shows that success is not limited to 200 and that an empty body is
    // no failure.
    server.on("POST", "/check", {204, ""});
    const auto response = checker->send(requestTo(server.url() + "/check"));
    EXPECT_TRUE(response.success);
    EXPECT_EQ(response.status, 204);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CheckerTest, LogLineCarriesNoCredentials)
{
    const std::string dead = deadUrl();
    const std::string withSecrets =
        "http://user:secret@" + dead.substr(7) + "/check?key=hidden#frag";
    checker->send(requestTo(withSecrets));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& line = lines[0];
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("user"), std::string::npos) << line;
    EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
    // Scheme, host, port and path stay in the line, so it still tells which server failed.
    EXPECT_EQ(line.rfind(dead + "/check failed: ", 0), 0u) << line;
}
} // namespace
