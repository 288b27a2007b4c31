// The helper's own User-Agent names the host and the project's version from the build.
#include <linguistic/http.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

TEST(HttpRequest, DefaultUserAgentCarriesTheProjectVersion)
{
    testsupport::LoopbackServer server;
    server.on("GET", "/version", {200, "1"});
    linguistic::http::Request request;
    request.url = OUString::fromUtf8(server.url() + "/version");

    ASSERT_TRUE(linguistic::http::get(request).success);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), "Velto-host/" VELTO_PROJECT_VERSION);
}
