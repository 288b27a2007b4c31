// Faults of the connection and the transport, met by a real checker against a real loopback
// server: each paragraph ends without findings, the first failure is logged once, and only a
// server that gave no answer at all (status 0) is left alone for 30 seconds.
#include "faultfixture.hpp"

#include <casename.hpp>

#include <ostream>

using namespace testsupport;
using namespace std::chrono_literals;
using Fault = Reply::Fault;

namespace
{
// One finding, so that a paragraph checked through a working exchange shows it.
const std::string GOOD_ANSWER =
    R"({"check-positions":[{"offset":4,"length":5,"type":"orth","errorcode":"SPELLING","proposals":["first"]}]})";

struct TransportFault
{
    const char* label;
    Fault fault = Fault::None;
    int replyStatus = 200;
    std::chrono::milliseconds delay{0};
    std::size_t paddedTo = 0; // the good answer padded with blanks to this many bytes
    bool lowLimit = false;    // the check request allows one second for the whole exchange
    std::int64_t status = 0;  // the failure's status, as logged
    std::string error;        // a part of the logged error text

    Reply reply() const
    {
        std::string body = GOOD_ANSWER;
        if (body.size() < paddedTo)
            body.append(paddedTo - body.size(), ' ');
        Reply r{replyStatus, std::move(body)};
        r.delay = delay;
        r.fault = fault;
        return r;
    }
};

void PrintTo(const TransportFault& fault, std::ostream* out)
{
    *out << fault.label;
}

const TransportFault TRANSPORT_FAULTS[] = {
    {.label = "ClosedBeforeHeaders",
     .fault = Fault::CloseBeforeHeaders,
     .error = "Empty reply from server"},
    {.label = "ClosedDuringHeaders", .fault = Fault::CloseDuringHeaders, .error = "header"},
    {.label = "ClosedAfterHeaders", .fault = Fault::CloseAfterHeaders, .error = "bytes remaining"},
    {.label = "BodyCutShort", .fault = Fault::CutBody, .error = "bytes remaining"},
    {.label = "AnswerSlowerThanTheLimit", .delay = 5s, .lowLimit = true, .error = "timed out"},
    {.label = "AcceptedButNeverAnswered",
     .fault = Fault::NeverAnswer,
     .lowLimit = true,
     .error = "timed out"},
    {.label = "BodyOverTheSizeCap",
     .paddedTo = linguistic::http::MAX_RESPONSE_BYTES + 1,
     .error = "response body larger than 16777216 bytes"},
    // The contrast: an answer with an error status is logged the same way but starts no back-off.
    {.label = "ErrorStatus", .replyStatus = 503, .status = 503, .error = "HTTP status 503"},
};

class TransportFaultTest : public FaultTest, public ::testing::WithParamInterface<TransportFault>
{
protected:
    LoopbackServer server;
};

TEST_P(TransportFaultTest, EndsWithoutFindingsAndOneWarningAndBacksOffOnlyWithoutStatus)
{
    const TransportFault& fault = GetParam();
    const bool backsOff = fault.status == 0;
    server.on("POST", "/check", fault.reply());
    startChecker(server, fault.lowLimit);
    const auto failedAt = timing::MonotonicClock::now();
    timing::MonotonicClock::freeze(failedAt);

    const OUString first = u"The frist paragraph."_ustr;
    const auto result = proofread(first);
    expectWholeParagraph(result, first);
    EXPECT_EQ(result.aErrors.getLength(), 0);
    EXPECT_EQ(checkRequests(server), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0];
    EXPECT_TRUE(line.starts_with(server.url() + "/check failed: ")) << line;
    EXPECT_TRUE(line.ends_with(", HTTP status " + std::to_string(fault.status))) << line;
    EXPECT_NE(line.find(fault.error), std::string::npos) << line;

    // Just before a back-off would end, the next paragraph is sent only when there is none.
    timing::MonotonicClock::freeze(failedAt + 30s - 1ns);
    const auto second = proofread(u"The second paragraph."_ustr);
    EXPECT_EQ(second.aErrors.getLength(), 0);
    EXPECT_EQ(checkRequests(server), backsOff ? 1u : 2u);

    // Once it ended the server is asked again; the same URL failing again writes nothing.
    timing::MonotonicClock::freeze(failedAt + 30s);
    const auto third = proofread(u"The third paragraph."_ustr);
    EXPECT_EQ(third.aErrors.getLength(), 0);
    EXPECT_EQ(checkRequests(server), backsOff ? 2u : 3u);
    EXPECT_EQ(log.lines().size(), 1u);

    // A server that works again is used again, on this thread's connection as on a new one.
    server.on("POST", "/check", {200, GOOD_ANSWER});
    timing::MonotonicClock::freeze(failedAt + 60s);
    const auto recovered = proofread(u"The frist paragraph again."_ustr);
    ASSERT_EQ(recovered.aErrors.getLength(), 1);
    EXPECT_EQ(recovered.aErrors[0].aRuleIdentifier, u"SPELLING");
    EXPECT_EQ(log.lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, TransportFaultTest, ::testing::ValuesIn(TRANSPORT_FAULTS),
                         LabelName());

// The certificate names "wrong.example" and is signed by no authority the system trusts.
TEST_F(FaultTest, TlsCertificateForAnotherHostFailsWhenVerifiedAndWorksWhenNot)
{
    const auto certificate = TestCertificate::make("wrong.example");
    LoopbackServer server(
        {.tls = true, .certFile = certificate.certFile, .keyFile = certificate.keyFile});
    server.on("POST", "/check", {200, GOOD_ANSWER});
    setVeltoSetting(u"SSLCertVerify", xoa::uno::Any(true));
    startChecker(server);
    ASSERT_TRUE(server.url().starts_with("https://127.0.0.1:")) << server.url();
    const auto failedAt = timing::MonotonicClock::now();
    timing::MonotonicClock::freeze(failedAt);

    const OUString text = u"The frist paragraph."_ustr;
    const auto refused = proofread(text);
    expectWholeParagraph(refused, text);
    EXPECT_EQ(refused.aErrors.getLength(), 0);
    EXPECT_EQ(checkRequests(server), 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with(server.url() + "/check failed: ")) << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with(", HTTP status 0")) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("certificate"), std::string::npos) << log.lines()[0];

    // Within the back-off the server is not even connected to.
    const std::size_t connections = server.connectionsAccepted();
    const auto held = proofread(u"The second paragraph."_ustr);
    EXPECT_EQ(held.aErrors.getLength(), 0);
    EXPECT_EQ(server.connectionsAccepted(), connections);

    // Turning the check off is a configuration change: the back-off ends and the answer is used.
    setVeltoSetting(u"SSLCertVerify", xoa::uno::Any(false));
    const auto accepted = proofread(text);
    ASSERT_EQ(accepted.aErrors.getLength(), 1);
    EXPECT_EQ(accepted.aErrors[0].aRuleIdentifier, u"SPELLING");
    EXPECT_EQ(checkRequests(server), 1u);
    EXPECT_EQ(log.lines().size(), 1u);
}
} // namespace
