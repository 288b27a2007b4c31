// linguistic::http against peers that send header, interim and trailer lines without end (the
// lines count against a cap of their own, beyond which the exchange fails with status 0) or a
// status line or a Content-Length that is not one.
#include <linguistic/http.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

#include <string>

namespace lh = linguistic::http;
using testsupport::LoopbackServer;
using testsupport::Reply;

namespace
{
// Far beyond the cap: a client that kept it all would hold this many bytes of lines.
constexpr std::size_t ENDLESS = 64 * 1024 * 1024;
constexpr std::size_t LEGITIMATE_HEADER_BYTES = 200 * 1024;
const std::string CHUNKED_HEAD = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n";
const std::string LINE = "X-Filler: " + std::string(100, 'a') + "\r\n";

struct Peer
{
    const char* name;
    Reply::Raw raw;
    bool success;
};

void PrintTo(const Peer& peer, std::ostream* out)
{
    *out << peer.name;
}

const Peer PEERS[] = {
    {"EndlessTrailers", {CHUNKED_HEAD, LINE, "\r\n", ENDLESS}, false},
    {"EndlessHeaderLines",
     {"HTTP/1.1 200 OK\r\n", LINE, "Content-Length: 2\r\n\r\n{}", ENDLESS},
     false},
    {"EndlessInterimAnswers",
     {"", "HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}",
      ENDLESS},
     false},
    {"ManyHeaderLinesWithinTheCap",
     {"HTTP/1.1 200 OK\r\n", LINE, "Content-Length: 2\r\n\r\n{}", LEGITIMATE_HEADER_BYTES},
     true},
    {"TrailersWithinTheCap", {CHUNKED_HEAD, LINE, "\r\n", LEGITIMATE_HEADER_BYTES}, true},
};

class HeaderCapTest : public ::testing::TestWithParam<Peer>
{
};

TEST_P(HeaderCapTest, LinesBeyondTheCapFailTheExchangeWithoutStatus)
{
    const Peer& peer = GetParam();
    LoopbackServer server;
    Reply reply;
    reply.raw = peer.raw;
    server.on("POST", "/check", reply);
    lh::Request request;
    request.url = OUString::fromUtf8(server.url() + "/check");
    request.body = "{}";

    const lh::Response response = lh::post(request);

    if (peer.success)
    {
        EXPECT_TRUE(response.success) << response.error.view();
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "{}");
        return;
    }
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.error.view(), "response header and trailer lines larger than " +
                                         std::to_string(lh::MAX_HEADER_BYTES) + " bytes");
}

INSTANTIATE_TEST_SUITE_P(Http, HeaderCapTest, ::testing::ValuesIn(PEERS),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace
{
struct Framing
{
    const char* name;
    std::string answer;
    const char* error;
};

void PrintTo(const Framing& framing, std::ostream* out)
{
    *out << framing.name;
}

constexpr const char* BAD_LENGTH = "answer with an invalid Content-Length";
constexpr const char* BAD_STATUS = "answer without a valid HTTP status line";

// RFC 9112: a Content-Length that is not a number makes the framing invalid (6.3); every header
// block opens with "HTTP/" DIGIT "." DIGIT SP 3DIGIT (4). libcurl reads all of these as answers.
const Framing FRAMINGS[] = {
    {"LengthWithALetter", "HTTP/1.1 200 OK\r\nContent-Length: 1x0\r\n\r\nshort", BAD_LENGTH},
    {"LengthWithABlank", "HTTP/1.1 200 OK\r\nContent-Length: 1 0\r\n\r\nshort", BAD_LENGTH},
    {"LengthInHex", "HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\nshort", BAD_LENGTH},
    {"GarbageStatusLines", "HTTP/t-Le\r\nHTTP/1h:uee\r\nHTTP/1th:u\n\r\nd", BAD_STATUS},
    {"StatusWithoutVersion", "HTTP/200 OK\r\nContent-Length: 2\r\n\r\n{}", BAD_STATUS},
    {"UnaskedInterimAnswer",
     "HTTP/1.1 104 Odd\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}",
     "answer with an interim status other than 100 Continue"},
};

class HttpFramingTest : public ::testing::TestWithParam<Framing>
{
};

TEST_P(HttpFramingTest, InvalidFramingFailsTheExchangeWithoutStatus)
{
    LoopbackServer server;
    Reply reply;
    reply.raw = Reply::Raw{GetParam().answer};
    server.on("POST", "/check", reply);
    lh::Request request;
    request.url = OUString::fromUtf8(server.url() + "/check");

    const lh::Response response = lh::post(request);

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.error.view(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Http, HttpFramingTest, ::testing::ValuesIn(FRAMINGS),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace
{
// libcurl 7.88 keeps a pointer to the last header line of an answer in its easy handle; a later
// answer on the same handle whose first field starts with whitespace ("folds" onto a header that
// is gone) made it read freed memory. Each exchange has a handle of its own, so the second
// answer is only a failure (the AddressSanitizer build shows the read if it comes back).
TEST(HttpFraming, BlankFirstFieldAfterAnEarlierAnswerIsOnlyAFailure)
{
    LoopbackServer server;
    server.on("POST", "/first", Reply{});
    Reply folded;
    folded.raw = Reply::Raw{"HTTP/1.1 200 OK\r\n C:e\r\nContent-Length: 2\r\n\r\n{}"};
    server.on("POST", "/folded", folded);
    lh::Request request;
    request.url = OUString::fromUtf8(server.url() + "/first");
    ASSERT_TRUE(lh::post(request).success);

    request.url = OUString::fromUtf8(server.url() + "/folded");
    const lh::Response response = lh::post(request);

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.empty());
}
} // namespace
