// The fixture of the correction-server checker tests: default settings, the checker enabled
// against a scripted loopback server, English user interface.
#pragma once

#include <veltochecker.hpp>

#include <comphelper/fuzzing.hpp>
#include <config/configuration.hpp>
#include <hoststate.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <logging/log.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

namespace testsupport
{
using lingucomponent::correctionserver::VeltoChecker;

inline OUString veltoKey(std::u16string_view key)
{
    return OUString(config::VELTO_NODE) + u"/" + key;
}

inline void setSetting(std::u16string_view key, xoa::uno::Any value)
{
    config::ConfigurationStore::instance().setValue(veltoKey(key).view(), std::move(value));
}

// The checker's own header lines of a request as they arrived, in order.
inline std::vector<std::string> ourHeaders(const RecordedRequest& request)
{
    std::vector<std::string> lines;
    for (const auto& line : request.headerLines)
        if (line.starts_with("Cache-Control:") || line.starts_with("Accept:") ||
            line.starts_with("access_token:"))
            lines.push_back(line);
    return lines;
}

class VeltoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings();
        checker = new VeltoChecker;
    }
    void TearDown() override { checker.clear(); }

    // Schema defaults, with the checker enabled against the test server.
    void resetSettings()
    {
        config::ConfigurationStore::instance().resetToDefaults();
        setSetting(u"IsEnabled", xoa::uno::Any(true));
        setSetting(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(server.url())));
    }

    std::string body(const OUString& text,
                     const xoa::lang::Locale& locale = {u"en"_ustr, u"US"_ustr, {}})
    {
        const auto request = checker->buildRequest(text, locale);
        return request ? request->body.toStdString() : std::string("<none>");
    }

    HostState hostState; // first: it is put back after everything else is gone
    LoopbackServer server;
    logging::LogCapture log{"lingucomponent.remote"};
    xoa::uno::Reference<VeltoChecker> checker;
};
} // namespace testsupport
