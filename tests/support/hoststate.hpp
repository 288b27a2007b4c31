// The process-wide state of the host layer, saved when a test starts and put back when it ends:
// configuration, default provider, user-interface language, kit mode, fuzzing mode and clock.
#pragma once

#include <config/configuration.hpp>
#include <xoa/uno/componentcontext.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace testsupport
{
// Saves the host's state, then sets the start state of a test: the schema defaults and no
// locale lists, a fresh process component context with the default configuration provider
// registered (or not), user interface and kit language "en-US", kit mode and fuzzing mode off,
// the clock at real time. The destructor puts back what was saved (the saved context object
// itself, untouched); the clock has no state to save and is set to real time again.
class HostState
{
public:
    enum class Provider
    {
        REGISTERED,
        ABSENT
    };

    explicit HostState(Provider provider = Provider::REGISTERED);
    ~HostState();
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

private:
    std::vector<config::Change> m_configuration;
    xoa::uno::Reference<xoa::uno::XComponentContext> m_context;
    OUString m_uiLanguage;
    bool m_kitActive = false;
    OUString m_kitLanguage;
    bool m_fuzzing = false;
};

// A fixture that needs nothing but the start state.
class HostStateTest : public ::testing::Test
{
protected:
    HostState m_hostState;
};
} // namespace testsupport
