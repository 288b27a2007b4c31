// Shared pieces of the configuration tests: a fixture that starts every test from the schema
// defaults, and a changes listener that records what reaches it.
#pragma once

#include <config/configuration.hpp>
#include <cppu/implbase.hpp>
#include <hoststate.hpp>
#include <xoa/util.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace configtest
{
namespace xu = xoa::util;

inline OUString veltoKey(std::u16string_view key)
{
    return OUString(config::VELTO_NODE) + u"/" + key;
}

inline config::ConfigurationStore& store()
{
    return config::ConfigurationStore::instance();
}

// The store is process-wide: every test starts from the defaults and no provider.
class ConfigurationTest : public testing::Test
{
protected:
    testsupport::HostState hostState{testsupport::HostState::Provider::ABSENT};
};

// Records every event; runs an optional action inside changesOccurred.
class RecordingListener final : public cppu::WeakImplHelper<xu::XChangesListener>
{
public:
    std::function<void(const xu::ChangesEvent&)> onChange;

    void changesOccurred(const xu::ChangesEvent& event) override
    {
        {
            // Keeping the source would make a cycle (access -> listener -> event -> access).
            std::lock_guard lock(m_mutex);
            m_sources.push_back(event.Source.get());
            m_events.push_back(event);
            m_events.back().Source.clear();
        }
        if (onChange)
            onChange(event);
    }
    void disposing(const xoa::lang::EventObject&) override { ++disposings; }

    std::vector<xu::ChangesEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The source of each event, not counted: only for identity checks while the source lives.
    std::vector<xoa::uno::XInterface*> sources() const
    {
        std::lock_guard lock(m_mutex);
        return m_sources;
    }
    std::size_t eventCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }

    std::atomic<int> disposings{0};

private:
    mutable std::mutex m_mutex;
    std::vector<xu::ChangesEvent> m_events;
    std::vector<xoa::uno::XInterface*> m_sources;
};
} // namespace configtest
