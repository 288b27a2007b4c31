// linguistic::http against peers that send header, interim and trailer lines without end: the
// lines count against a cap of their own, and beyond it the exchange fails with status 0.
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
