// The failure warning of a real checker shows its URL only through the URL parser: a malformed
// URL whose password would survive a cut by hand shows the fixed placeholder.
#include "faultfixture.hpp"

#include <linguistic/displayurl.hpp>

using namespace testsupport;

namespace
{
class CredentialsTest : public FaultTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CredentialsTest, FailureWarningShowsNoPartOfThePassword)
{
    // A server that is there, so that only the URL decides what happens.
    LoopbackServer server;
    startChecker(server);
    const std::string url = GetParam() + std::to_string(server.port()) + "/check";
    setVeltoSetting(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(url)));

    proofread(u"A paragraph."_ustr);

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(std::string(linguistic::http::UNSHOWABLE_URL) + " failed: ", 0), 0u)
        << lines[0];
    for (const char* secret : {"Zq", "Xk"})
        EXPECT_EQ(lines[0].find(secret), std::string::npos) << lines[0];
}

// Each URL ends in a port number that the test appends.
INSTANTIATE_TEST_SUITE_P(Faults, CredentialsTest,
                         ::testing::Values("http://user:Zq/Xk@127.0.0.1:",
                                           "http://user:Zq#Xk@127.0.0.1:",
                                           "http://user:Zq?Xk@127.0.0.1:", "http:user:Zq@Xk:"));
} // namespace
