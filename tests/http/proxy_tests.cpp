// linguistic::http with the proxy variables of the environment set, against a real loopback
// server and a loopback "proxy" that records whom it was asked for: a loopback server is reached
// directly, a remote one through the proxy as libcurl decides from the variables.
#include <linguistic/http.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lh = linguistic::http;
using testsupport::LoopbackServer;
using testsupport::Reply;

namespace
{
constexpr const char* PROXY_VARIABLES[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
// A name that never resolves (RFC 6761), so only a proxy can answer for it.
constexpr const char* REMOTE_URL = "http://velto-remote.invalid/check";

// Sets one variable for the test's life and clears the other proxy variables, then restores all.
class ProxyEnvironment
{
public:
    ProxyEnvironment()
    {
        for (const char* name : PROXY_VARIABLES)
        {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~ProxyEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

lh::Response postTo(const std::string& url)
{
    lh::Request request;
    request.url = OUString::fromUtf8(url);
    request.body = R"({"text":"private words"})";
    request.contentType = "application/json";
    request.headers = {"access_token: secret-key"};
    return lh::post(request);
}

class ProxyTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        server.on("POST", "/check", {200, "{}"});
        proxy.onAny([](const testsupport::RecordedRequest&) { return Reply{200, "proxied"}; });
        environment.set(GetParam(), proxy.url());
    }

    ProxyEnvironment environment;
    LoopbackServer server, proxy;
};

TEST_P(ProxyTest, LoopbackServersAreReachedDirectly)
{
    const std::string port = std::to_string(server.port());
    for (const std::string& url : {server.url() + "/check", "http://localhost:" + port + "/check",
                                   "http://127.1:" + port + "/check"})
    {
        SCOPED_TRACE(url);
        const lh::Response response = postTo(url);
        EXPECT_TRUE(response.success) << response.error.view();
        EXPECT_EQ(response.body, "{}");
    }
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(proxy.requests().empty()) << "the proxy saw " << proxy.requests()[0].path;
}

TEST_P(ProxyTest, RemoteServersGoThroughTheProxy)
{
    const lh::Response response = postTo(REMOTE_URL);

    EXPECT_EQ(response.body, "proxied");
    const auto asked = proxy.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].path, REMOTE_URL);
    EXPECT_EQ(asked[0].header("access_token"), "secret-key");
}

TEST_P(ProxyTest, NoProxyKeepsARemoteServerFromTheProxy)
{
    environment.set("no_proxy", "velto-remote.invalid");

    const lh::Response response = postTo(REMOTE_URL);

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(proxy.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Http, ProxyTest, ::testing::Values("http_proxy", "all_proxy", "ALL_PROXY"),
                         [](const auto& info) { return std::string(info.param); });
} // namespace
