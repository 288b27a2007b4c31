// The fixture of the fault tests: default settings with the checker enabled, English user
// interface, the failure log captured, and helpers to proofread and to count check requests.
#pragma once

#include "lowlimitchecker.hpp"

#include <hoststate.hpp>
#include <logging/log.hpp>
#include <loopbackserver.hpp>
#include <timing/clock.hpp>

#include <gtest/gtest.h>

namespace testsupport
{
using lingucomponent::correctionserver::VeltoChecker;
using lingucomponent::remote::CheckerBase;
namespace xl = xoa::linguistic2;

inline const xoa::lang::Locale EN_US{u"en"_ustr, u"US"_ustr, {}};

inline void setVeltoSetting(std::u16string_view key, xoa::uno::Any value)
{
    config::ConfigurationStore::instance().setValue(
        (OUString(config::VELTO_NODE) + u"/" + key).view(), std::move(value));
}

class FaultTest : public ::testing::Test
{
protected:
    void SetUp() override { setVeltoSetting(u"IsEnabled", xoa::uno::Any(true)); }
    void TearDown() override { checker.clear(); }

    // Points the settings at the server and makes the checker: the real one, or one whose check
    // requests have a one-second limit.
    void startChecker(const LoopbackServer& server, bool lowLimit = false)
    {
        setVeltoSetting(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(server.url())));
        if (lowLimit)
            checker = new LowLimitChecker;
        else
            checker = new VeltoChecker;
    }

    xl::ProofreadingResult proofread(const OUString& text)
    {
        return checker->doProofreading(u"doc"_ustr, text, EN_US, 0, 0, {});
    }

    static std::size_t checkRequests(const LoopbackServer& server)
    {
        std::size_t n = 0;
        for (const auto& request : server.requests())
            n += request.path == "/check";
        return n;
    }

    HostState hostState; // first: it is put back after everything else is gone
    logging::LogCapture log{"lingucomponent.remote"};
    xoa::uno::Reference<CheckerBase> checker;
};

// The positions of a result whose paragraph was checked as one sentence.
inline void expectWholeParagraph(const xl::ProofreadingResult& result, const OUString& text)
{
    EXPECT_EQ(result.aText, text);
    EXPECT_EQ(result.nStartOfSentencePosition, 0);
    EXPECT_EQ(result.nBehindEndOfSentencePosition, text.getLength());
    EXPECT_EQ(result.nStartOfNextSentencePosition, text.getLength());
}
} // namespace testsupport
