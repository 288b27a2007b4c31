// linguistic::http against the scripted loopback server: what goes on the wire, how answers and
// faults come back, connection reuse and certificate checking.
#include <linguistic/http.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lh = linguistic::http;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Fault = testsupport::Reply::Fault;

namespace
{
lh::Request requestTo(const std::string& url)
{
    lh::Request request;
    request.url = OUString::fromUtf8(url);
    return request;
}

bool contains(const OString& text, std::string_view part)
{
    return text.view().find(part) != std::string_view::npos;
}
} // namespace

TEST(HttpRequest, HeaderLinesArriveByteForByteInOrder)
{
    LoopbackServer server;
    server.on("GET", "/version", {200, "1"});
    auto request = requestTo(server.url() + "/version?x=1");
    request.headers = {"Cache-Control: no-cache", "Accept: application/json",
                       "access_token: Gr\xc3\xbc\xc3\x9f"
                       "e  key\t!"};
    request.userAgent = "VeltoTest/2";

    const auto response = lh::get(request);
    ASSERT_TRUE(response.success);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/version");
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(requests[0].header("User-Agent"), "VeltoTest/2");
    const auto& lines = requests[0].headerLines;
    const auto first = std::find(lines.begin(), lines.end(), request.headers[0].view());
    ASSERT_LE(std::distance(first, lines.end()), std::ptrdiff_t(lines.size()));
    ASSERT_GE(std::distance(first, lines.end()), 3) << "the lines must arrive one after another";
    for (std::size_t i = 0; i < request.headers.size(); ++i)
        EXPECT_EQ(first[std::ptrdiff_t(i)], request.headers[i].view());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("Accept:"); }),
              1);
}

TEST(HttpRequest, PostSendsBodyAndContentTypeWithoutExpectContinue)
{
    // The large body is where libcurl would otherwise ask for 100 Continue first.
    const std::string small = R"({"text":"Gr\u00fc\u00dfe","language":"de-DE"})";
    const std::string large(2 * 1024 * 1024, 'x');
    for (const std::string& body : {small, large})
    {
        SCOPED_TRACE(body.size());
        LoopbackServer server;
        server.on("POST", "/check", {200, R"({"matches":[]})"});
        auto request = requestTo(server.url() + "/check");
        request.body = OString(body);
        request.contentType = "application/json";

        const auto response = lh::post(request);

        EXPECT_TRUE(response.success);
        EXPECT_EQ(response.body, R"({"matches":[]})");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, body);
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(requests[0].header("Expect"), "");
    }
}

TEST(HttpResponse, SuccessExactlyForStatus2xx)
{
    struct Case
    {
        int status;
        std::string body;
        bool success;
        std::string error;
    };
    const Case cases[] = {
        {200, "fine", true, ""},
        {204, "", true, ""},
        {302, "moved", false, "HTTP status 302"},
        {404, "no such path", false, "HTTP status 404"},
        {503, "busy", false, "HTTP status 503"},
    };
    LoopbackServer server;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        server.on("GET", "/s", {c.status, c.body});

        const auto response = lh::get(requestTo(server.url() + "/s"));

        EXPECT_EQ(response.success, c.success);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.error.view(), c.error);
    }
}

TEST(HttpResponse, RedirectIsNotFollowed)
{
    LoopbackServer target;
    LoopbackServer server;
    Reply redirect{302, ""};
    redirect.location = target.url() + "/stolen";
    server.on("POST", "/check", redirect);
    auto request = requestTo(server.url() + "/check");
    request.headers = {"access_token: secret"};
    request.body = "{}";

    const auto response = lh::post(request);

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(target.requests().empty());
    EXPECT_EQ(target.connectionsAccepted(), 0u);
}

TEST(HttpRequest, SchemeIsCaseInsensitive)
{
    LoopbackServer server;
    server.on("GET", "/v", {200, "1"});
    const auto response =
        lh::get(requestTo("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/v"));
    EXPECT_TRUE(response.success);
}

TEST(HttpRequest, RefusedRequestsSendNothing)
{
    LoopbackServer server;
    server.on("GET", "/v", {200, "1"});
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    struct Case
    {
        std::string label;
        std::string url;
        std::vector<OString> headers;
        std::string error;
    };
    const Case cases[] = {
        {"ftp scheme", "ftp://" + host + "/v", {}, "scheme"},
        {"file scheme", "file:///etc/passwd", {}, "scheme"},
        {"empty URL", "", {}, "empty URL"},
        {"no scheme", "not a url", {}, "invalid URL"},
        {"space in host",
         "http://127.0.0.1 :" + std::to_string(server.port()) + "/v",
         {},
         "invalid URL"},
        {"unclosed IPv6", "http://[::1/v", {}, "invalid URL"},
        {"CR in header", server.url() + "/v", {"X-A: a\rInjected: 1"}, "header line refused"},
        {"LF in header",
         server.url() + "/v",
         {"Accept: */*", "X-A: a\nInjected: 1"},
         "header line refused"},
        {"NUL in header",
         server.url() + "/v",
         {OString(std::string_view("X-A: a\0b", 8))},
         "header line refused"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto request = requestTo(c.url);
        request.headers = c.headers;
        for (const auto& exchange : {lh::get, lh::post})
        {
            const auto response = exchange(request);
            EXPECT_FALSE(response.success);
            EXPECT_EQ(response.status, 0);
            EXPECT_TRUE(contains(response.error, c.error)) << response.error.view();
        }
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

TEST(HttpFailure, NothingListeningGivesStatusZero)
{
    auto server = std::make_unique<LoopbackServer>();
    const std::string url = server->url() + "/v";
    server.reset();

    const auto response = lh::get(requestTo(url));

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.view().empty());
}

TEST(HttpFailure, FirstLimitBoundsTheWholeTransfer)
{
    LoopbackServer server;
    Reply slow{200, "late"};
    slow.delay = std::chrono::seconds(30); // cut short when the server stops
    server.on("POST", "/check", slow);
    auto request = requestTo(server.url() + "/check");
    request.timeoutSeconds = 1;

    const auto response = lh::post(request);

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.empty());
    EXPECT_TRUE(contains(response.error, "timed out")) << response.error.view();
}

// A port on 127.0.0.1 whose listen queue is full: it never accepts, so a further connection
// attempt gets no answer to its SYN and stays in the connecting phase.
class FullListenQueue
{
public:
    FullListenQueue()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        m_port = ntohs(address.sin_port);
        // One connection that is never accepted fills a queue of length 0.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&address), length) != 0)
            ADD_FAILURE() << "cannot fill the listen queue";
    }
    ~FullListenQueue()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    FullListenQueue(const FullListenQueue&) = delete;
    FullListenQueue& operator=(const FullListenQueue&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

TEST(HttpFailure, SecondLimitBoundsConnecting)
{
    constexpr std::int64_t CONNECT_LIMIT_SECONDS = 1;
    constexpr std::int64_t TRANSFER_LIMIT_SECONDS = 60;
    constexpr long DEFAULT_CONNECT_LIMIT_MS = 3000; // the limit when the request sets none
    // Ten times the connect limit, far below the transfer limit.
    constexpr std::chrono::seconds WAIT_LIMIT{10};
    const FullListenQueue port;
    auto request = requestTo(port.url() + "/v");
    request.connectTimeoutSeconds = CONNECT_LIMIT_SECONDS;
    request.timeoutSeconds = TRANSFER_LIMIT_SECONDS;

    auto exchange = std::async(std::launch::async, [&] { return lh::get(request); });
    const auto ended = exchange.wait_for(WAIT_LIMIT);
    EXPECT_EQ(ended, std::future_status::ready) << "connecting was not cut short";
    const auto response = exchange.get();

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(contains(response.error, "Timeout")) << response.error.view();
    // libcurl names the time it gave up after: the request's limit, not the helper's default.
    const std::string error(response.error.view());
    const auto after = error.find("after ");
    ASSERT_NE(after, std::string::npos) << error;
    EXPECT_LT(std::stol(error.substr(after + 6)), DEFAULT_CONNECT_LIMIT_MS) << error;
}

TEST(HttpFailure, BodyLargerThanTheCapFails)
{
    LoopbackServer server;
    server.on("GET", "/exact", {200, std::string(lh::MAX_RESPONSE_BYTES, 'a')});
    server.on("GET", "/over", {200, std::string(lh::MAX_RESPONSE_BYTES + 1, 'a')});

    const auto exact = lh::get(requestTo(server.url() + "/exact"));
    EXPECT_TRUE(exact.success);
    EXPECT_EQ(exact.body.size(), lh::MAX_RESPONSE_BYTES);

    const auto over = lh::get(requestTo(server.url() + "/over"));
    EXPECT_FALSE(over.success);
    EXPECT_EQ(over.status, 0);
    EXPECT_TRUE(over.body.empty());
    EXPECT_TRUE(contains(over.error, "larger than")) << over.error.view();
}

TEST(HttpFailure, BrokenAnswersGiveStatusZero)
{
    const std::pair<const char*, Fault> faults[] = {
        {"close before headers", Fault::CloseBeforeHeaders},
        {"close during headers", Fault::CloseDuringHeaders},
        {"close after headers", Fault::CloseAfterHeaders},
        {"cut body", Fault::CutBody},
    };
    LoopbackServer server;
    for (const auto& [name, fault] : faults)
    {
        SCOPED_TRACE(name);
        Reply broken{200, R"({"matches":[1,2,3]})"};
        broken.fault = fault;
        server.on("POST", "/check", broken);

        const auto response = lh::post(requestTo(server.url() + "/check"));

        EXPECT_FALSE(response.success);
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.body.empty());
        EXPECT_FALSE(response.error.view().empty());
    }
}

TEST(HttpConnection, SecondRequestOnAThreadReusesTheConnection)
{
    LoopbackServer server;
    server.on("GET", "/version", {200, "1"});
    server.on("POST", "/check", {200, "{}"});

    const auto first = lh::get(requestTo(server.url() + "/version"));
    const auto second = lh::post(requestTo(server.url() + "/check"));
    EXPECT_TRUE(first.success);
    EXPECT_TRUE(second.success);

    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.connectionsAccepted(), 1u);
}

TEST(HttpConnection, HandleWorksAgainAfterAFailedExchange)
{
    LoopbackServer server;
    Reply cut{200, "0123456789"};
    cut.fault = Fault::CutBody;
    server.on("GET", "/cut", cut);
    server.on("GET", "/ok", {200, "fine"});
    auto refused = requestTo(server.url() + "/ok");
    refused.headers = {"X-A: a\r\n"};

    const auto cutShort = lh::get(requestTo(server.url() + "/cut"));
    const auto notSent = lh::get(refused);
    const auto response = lh::get(requestTo(server.url() + "/ok"));

    EXPECT_EQ(cutShort.status, 0);
    EXPECT_EQ(notSent.status, 0);

    EXPECT_TRUE(response.success);
    EXPECT_EQ(response.body, "fine");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpTls, SelfSignedCertificatePassesOnlyWithoutVerification)
{
    const auto certificate = testsupport::TestCertificate::make();
    LoopbackServer server({true, certificate.certFile, certificate.keyFile});
    server.on("GET", "/version", {200, "1"});
    ASSERT_TRUE(server.url().starts_with("https://"));
    auto request = requestTo(server.url() + "/version");

    request.verifyCertificate = false;
    const auto unchecked = lh::get(request);
    EXPECT_TRUE(unchecked.success) << unchecked.error.view();
    EXPECT_EQ(unchecked.body, "1");

    // Also proves that the unchecked connection is not reused for a checked request.
    request.verifyCertificate = true;
    const auto checked = lh::get(request);
    EXPECT_FALSE(checked.success);
    EXPECT_EQ(checked.status, 0);
    EXPECT_FALSE(checked.error.view().empty());

    EXPECT_EQ(server.requests().size(), 1u);
}
