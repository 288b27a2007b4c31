// The component's trust settings against a real TLS loopback server whose certificate a CA made
// at test time signed: "SSLCAFile" names the CA the user trusts, "SSLCertVerify" false still
// takes any certificate, and neither means the answer is refused.
#include "faultfixture.hpp"

#include <testauthority.hpp>

using namespace testsupport;

namespace
{
const std::string ANSWER =
    R"({"check-positions":[{"offset":2,"length":9,"type":"orth","errorcode":"SPELLING"}]})";

struct TrustSettings
{
    const char* name;
    bool caFile;
    bool verify;
    std::int32_t findings;
};

void PrintTo(const TrustSettings& settings, std::ostream* out)
{
    *out << settings.name;
}

const TrustSettings SETTINGS[] = {
    {"CaFileTrustsThePrivateCertificate", true, true, 1},
    {"WithoutTheCaFileTheAnswerIsRefused", false, true, 0},
    {"VerificationOffTakesTheCertificate", false, false, 1},
};

class TrustSettingsTest : public FaultTest, public ::testing::WithParamInterface<TrustSettings>
{
};

TEST_P(TrustSettingsTest, TheServerIsTrustedAsTheSettingsSay)
{
    const TrustSettings& settings = GetParam();
    const TestAuthority authority;
    const auto certificate = authority.issue("127.0.0.1");
    LoopbackServer server({true, certificate.certFile, certificate.keyFile});
    server.on("POST", "/check", {200, ANSWER});
    setVeltoSetting(u"SSLCertVerify", xoa::uno::Any(settings.verify));
    if (settings.caFile)
        setVeltoSetting(u"SSLCAFile", xoa::uno::Any(OUString::fromUtf8(authority.caFile())));
    startChecker(server);

    const auto result = proofread(u"A misspeled word."_ustr);

    EXPECT_EQ(result.aErrors.getLength(), settings.findings);
    EXPECT_EQ(checkRequests(server), std::size_t(settings.findings));
    EXPECT_EQ(log.lines().size(), settings.findings ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, TrustSettingsTest, ::testing::ValuesIn(SETTINGS),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
