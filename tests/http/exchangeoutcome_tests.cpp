// The calling thread's exchange outcome: the Retry-After of a refusal and the verdict of the
// thread's own body test, which leave the exchange and its response as they are.
#include <linguistic/exchangeoutcome.hpp>
#include <linguistic/http.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace
{
constexpr const char* VERDICT = "not the expected answer";

OString refuseAll(const std::string&)
{
    return VERDICT;
}

OString throwing(const std::string&)
{
    throw std::runtime_error("boom");
}

// Clears the calling thread's body test when a test ends.
struct BodyTestReset
{
    ~BodyTestReset() { linguistic::http::setBodyTest(nullptr); }
};

linguistic::http::Response post(const testsupport::LoopbackServer& server)
{
    linguistic::http::Request request;
    request.url = OUString::fromUtf8(server.url() + "/check");
    request.body = "{}";
    request.contentType = "application/json";
    return linguistic::http::post(request);
}
} // namespace

TEST(ExchangeOutcome, KeepsTheRetryAfterOfARefusalOnly)
{
    testsupport::LoopbackServer server;
    struct Case
    {
        int status;
        std::vector<std::string> headers;
        std::string retryAfter;
    };
    const std::vector<Case> cases = {
        {429, {"Retry-After: 120"}, "120"},
        {503, {"Retry-After: Wed, 21 Oct 2015 07:28:00 GMT"}, "Wed, 21 Oct 2015 07:28:00 GMT"},
        {429, {}, ""},
        {200, {"Retry-After: 5"}, ""},
    };
    for (const auto& c : cases)
    {
        testsupport::Reply reply{c.status, R"({"check-positions": []})"};
        reply.headers = c.headers;
        server.on("POST", "/check", reply);
        EXPECT_EQ(post(server).status, c.status);
        EXPECT_EQ(linguistic::http::lastOutcome().retryAfter.view(), c.retryAfter) << c.status;
    }
}

TEST(ExchangeOutcome, CarriesTheThreadsBodyVerdictOnSuccessOnly)
{
    const BodyTestReset reset;
    testsupport::LoopbackServer server;
    server.on("POST", "/check", {200, "<html></html>", "text/html"});

    EXPECT_TRUE(post(server).success);
    EXPECT_EQ(linguistic::http::lastOutcome().bodyProblem.view(), "");

    linguistic::http::setBodyTest(&refuseAll);
    const auto response = post(server);
    EXPECT_TRUE(response.success);
    EXPECT_EQ(response.body, "<html></html>");
    EXPECT_EQ(linguistic::http::lastOutcome().bodyProblem.view(), VERDICT);

    // Another thread has no test of its own.
    std::thread(
        [&]
        {
            EXPECT_TRUE(post(server).success);
            EXPECT_EQ(linguistic::http::lastOutcome().bodyProblem.view(), "");
        })
        .join();

    server.on("POST", "/check", {500, "<html></html>", "text/html"});
    EXPECT_FALSE(post(server).success);
    EXPECT_EQ(linguistic::http::lastOutcome().bodyProblem.view(), "");

    server.on("POST", "/check", {200, "{}"});
    linguistic::http::setBodyTest(&throwing);
    EXPECT_TRUE(post(server).success);
    EXPECT_EQ(linguistic::http::lastOutcome().bodyProblem.view(), "the answer could not be tested");

    linguistic::http::setBodyTest(nullptr);
    EXPECT_TRUE(post(server).success);
    EXPECT_EQ(linguistic::http::lastOutcome().bodyProblem.view(), "");
}
