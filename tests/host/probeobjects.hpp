// Small service objects for the component-model tests: a proofreader-like object over three
// interfaces that reports its destruction, and an object whose interface query throws.
#pragma once

#include <cppu/implbase.hpp>
#include <cppu/supportsservice.hpp>
#include <xoa/linguistic2.hpp>
#include <xoa/util.hpp>

#include <atomic>
#include <functional>

namespace velto::test
{
namespace xl = xoa::lang;
namespace xl2 = xoa::linguistic2;
namespace xu = xoa::uno;

// What ProbeChecker::marker answers while the object lives.
constexpr int MARKER = 42;

// Counts its destruction in *destroyed; runs onDestroy (if set) inside its destructor.
class ProbeChecker final
    : public cppu::WeakImplHelper<xl2::XProofreader, xl::XServiceInfo, xoa::util::XChangesListener>
{
public:
    explicit ProbeChecker(std::atomic<int>* destroyed = nullptr,
                          std::function<void(ProbeChecker&)> onDestroy = {})
        : m_destroyed(destroyed), m_onDestroy(std::move(onDestroy))
    {
    }
    ~ProbeChecker() override
    {
        if (m_onDestroy)
            m_onDestroy(*this);
        if (m_destroyed)
            m_destroyed->fetch_add(1);
    }

    // A member read, so that a use after destruction shows under the sanitizers.
    int marker() const noexcept { return m_marker; }

    xu::Sequence<xl::Locale> getLocales() override
    {
        return {xl::Locale{u"de"_ustr, u"DE"_ustr, {}}};
    }
    bool hasLocale(const xl::Locale& locale) override { return locale.Language == u"de"; }
    bool isSpellChecker() override { return false; }
    xl2::ProofreadingResult doProofreading(const OUString&, const OUString& text,
                                           const xl::Locale& locale, std::int32_t, std::int32_t,
                                           const xu::Sequence<xoa::beans::PropertyValue>&) override
    {
        xl2::ProofreadingResult result;
        result.aText = text;
        result.aLocale = locale;
        return result;
    }
    void ignoreRule(const OUString&, const xl::Locale&) override {}
    void resetIgnoreRules() override {}

    OUString getImplementationName() override { return u"velto.test.ProbeChecker"_ustr; }
    bool supportsService(const OUString& name) override
    {
        return cppu::supportsService(this, name);
    }
    xu::Sequence<OUString> getSupportedServiceNames() override
    {
        return {u"velto.test.Probe"_ustr};
    }

    void disposing(const xl::EventObject&) override {}
    void changesOccurred(const xoa::util::ChangesEvent&) override {}

private:
    std::atomic<int>* m_destroyed;
    std::function<void(ProbeChecker&)> m_onDestroy;
    int m_marker = MARKER;
};

// Answers every interface query with a RuntimeException (a broken or disposed remote object).
class ThrowingObject final : public xu::XInterface
{
public:
    void* queryInterface(const std::type_info&) override
    {
        throw xu::RuntimeException(u"disposed"_ustr);
    }
    void acquire() noexcept override { ++m_count; }
    void release() noexcept override
    {
        if (--m_count == 0)
            delete this;
    }

private:
    ~ThrowingObject() = default;
    std::atomic<int> m_count{0};
};
} // namespace velto::test
