// linguistic::http over TLS against real loopback servers with certificates of a CA made at test
// time: the CA file is trusted, a certificate for another name is refused, turning verification
// off still means what it says, and a server of a protocol before TLS 1.2 is refused.
#include <linguistic/http.hpp>
#include <loopbackserver.hpp>
#include <testauthority.hpp>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>

namespace lh = linguistic::http;
using testsupport::LoopbackServer;
using testsupport::TestAuthority;

namespace
{
struct Trust
{
    const char* name;
    const char* certificateName; // the one name the server's certificate is for
    bool withCaFile;
    bool verify;
    bool success;
};

void PrintTo(const Trust& trust, std::ostream* out)
{
    *out << trust.name;
}

const Trust TRUSTS[] = {
    {"CaFileTrustsItsCertificates", "127.0.0.1", true, true, true},
    {"UnknownAuthorityIsRefused", "127.0.0.1", false, true, false},
    {"CertificateForAnotherNameIsRefused", "other.example", true, true, false},
    {"VerificationOffTakesAnyCertificate", "other.example", false, false, true},
};

class TlsTrustTest : public ::testing::TestWithParam<Trust>
{
};

TEST_P(TlsTrustTest, TheServerIsTrustedAsTheRequestSays)
{
    const Trust& trust = GetParam();
    const TestAuthority authority;
    const auto certificate = authority.issue(trust.certificateName);
    LoopbackServer server({true, certificate.certFile, certificate.keyFile});
    server.on("GET", "/version", {200, "1"});
    lh::Request request;
    request.url = OUString::fromUtf8(server.url() + "/version");
    request.verifyCertificate = trust.verify;
    if (trust.withCaFile)
        request.caFile = OString(authority.caFile());

    const lh::Response response = lh::get(request);

    EXPECT_EQ(response.success, trust.success) << response.error.view();
    EXPECT_EQ(response.status, trust.success ? 200 : 0);
    EXPECT_EQ(response.body, trust.success ? "1" : "");
    EXPECT_EQ(server.requests().size(), trust.success ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Http, TlsTrustTest, ::testing::ValuesIn(TRUSTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TlsVersion, ServerOfTls11IsRefused)
{
    const TestAuthority authority;
    const auto certificate = authority.issue("127.0.0.1");
    LoopbackServer server({true, certificate.certFile, certificate.keyFile, TLS1_1_VERSION});
    server.on("GET", "/version", {200, "1"});
    lh::Request request;
    request.url = OUString::fromUtf8(server.url() + "/version");
    request.verifyCertificate = false; // even when the user trusts anything

    const lh::Response response = lh::get(request);

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(server.requests().empty());
}
} // namespace
