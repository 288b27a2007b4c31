// The common fixture of the framework tests: a fresh configuration with its provider, a
// scripted loopback server and a checker pointed at it.
#pragma once

#include "scriptedchecker.hpp"

#include <config/configuration.hpp>
#include <hoststate.hpp>
#include <logging/log.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

namespace testsupport
{
inline const xoa::lang::Locale EN_US{u"en"_ustr, u"US"_ustr, {}};
// The flags of the one event the checker sends: proofread again.
inline constexpr std::int16_t PROOFREAD_AGAIN = 8;

class CheckerTest : public ::testing::Test
{
protected:
    void SetUp() override { checker = new ScriptedChecker(server.url()); }
    void TearDown() override { checker.clear(); }

    xl::ProofreadingResult proofread(const OUString& text, const xoa::lang::Locale& locale = EN_US)
    {
        return checker->doProofreading(u"doc"_ustr, text, locale, 0, text.getLength(), {});
    }
    // Commits a new value under the checker's node: a change that a subscribed checker sees.
    static void commitChange()
    {
        auto& store = config::ConfigurationStore::instance();
        const OUString key = TEST_NODE + u"/MessageLevel";
        const auto level = store.getValue(key.view()).get<std::int32_t>();
        store.setValue(key.view(), xoa::uno::Any(level + 1));
    }
    std::size_t checkRequests() const
    {
        std::size_t n = 0;
        for (const auto& request : server.requests())
            n += request.path == "/check";
        return n;
    }
    static std::vector<std::string> rules(const xl::ProofreadingResult& result)
    {
        std::vector<std::string> out;
        for (const auto& error : result.aErrors)
            out.push_back(error.aRuleIdentifier.toStdString());
        return out;
    }

    HostState hostState; // first: it is put back after everything else is gone
    LoopbackServer server;
    logging::LogCapture log{"lingucomponent.remote"};
    xoa::uno::Reference<ScriptedChecker> checker;
};
} // namespace testsupport
