// HostState: saving and restoring the host layer's process-wide state around a test.
#include "hoststate.hpp"

#include <comphelper/fuzzing.hpp>
#include <comphelper/processfactory.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <timing/clock.hpp>

#include <algorithm>

namespace testsupport
{
namespace
{
// Takes a copy of the host's global settings, forces a fixed start state on them, and writes the
// copy back on destruction. The state belongs to the process and not to the object, so instances
// whose lifetimes overlap have to end in reverse order of creation, or the wrong snapshot is the
// last one written.
const OUString START_LANGUAGE = u"en-US"_ustr;
} // namespace

// The initializer list reads everything before the body changes anything; a read moved below the
// resets would save the test's start state instead of the host's.
HostState::HostState(Provider provider)
    : m_configuration(config::ConfigurationStore::instance().snapshot()),
      m_context(comphelper::getProcessComponentContext()),
      m_uiLanguage(SvtSysLocaleOptions().GetRealUILanguageTag().getBcp47(false)),
      m_kitActive(comphelper::OrvaKit::isActive()),
      m_kitLanguage(comphelper::OrvaKit::getLanguageTag().getBcp47(false)),
      m_fuzzing(comphelper::IsFuzzing())
{
    config::ConfigurationStore::instance().resetToDefaults();
    comphelper::setProcessComponentContext({}); // the next use creates a fresh, empty one
    // Runs after the context was dropped, so the registration does not touch the context held in
    // m_context.
    if (provider == Provider::REGISTERED)
        config::registerDefaultProvider();
    SvtSysLocaleOptions::setUILanguage(START_LANGUAGE);
    comphelper::OrvaKit::setActive(false);
    comphelper::OrvaKit::setLanguageTag(LanguageTag(START_LANGUAGE));
    comphelper::setFuzzing(false);
    timing::MonotonicClock::reset();
}

HostState::~HostState()
{
    timing::MonotonicClock::reset();
    comphelper::setFuzzing(m_fuzzing);
    comphelper::OrvaKit::setLanguageTag(LanguageTag(m_kitLanguage));
    comphelper::OrvaKit::setActive(m_kitActive);
    SvtSysLocaleOptions::setUILanguage(m_uiLanguage);
    comphelper::setProcessComponentContext(m_context);

    // One commit back to the saved values: paths stored since then go, the saved ones return.
    auto& store = config::ConfigurationStore::instance();
    // Saved {A=1} and current {A=2, B=3} give the changes {B=empty, A=1}: an empty Any removes B,
    // and A gets its old value.
    std::vector<config::Change> changes;
    for (auto& [path, value] : store.snapshot())
        if (std::none_of(m_configuration.begin(), m_configuration.end(),
                         [&](const config::Change& saved) { return saved.first == path; }))
            changes.emplace_back(std::move(path), xoa::uno::Any());
    changes.insert(changes.end(), m_configuration.begin(), m_configuration.end());
    store.commit(changes);
}
} // namespace testsupport
