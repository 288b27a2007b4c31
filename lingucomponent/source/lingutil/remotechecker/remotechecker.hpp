// The remote checker framework: a proofreading service that asks a remote correction server.
// Concrete checkers derive from CheckerBase and fill in its hooks; this is their one header.
#pragma once

#include <cppu/implbase.hpp>
#include <linguistic/http.hpp>
#include <timing/clock.hpp>
#include <tools/color.hpp>
#include <xoa/beans.hpp>
#include <xoa/container.hpp>
#include <xoa/lang.hpp>
#include <xoa/linguistic2.hpp>
#include <xoa/util.hpp>

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace lingucomponent::remote
{
namespace xl = xoa::linguistic2;

// Findings of the most recent check requests, keyed by the request body, least recently used
// evicted first. Locks the linguistic mutex by itself, only for its bookkeeping: it hands out and
// stores copies, made (like the key's hash, and the freeing of what it evicts) outside the lock.
class ResultCache
{
public:
    using Findings = std::vector<xl::SingleProofreadingError>;

    explicit ResultCache(std::size_t capacity);

    std::optional<Findings> find(const OString& key);
    void insert(const OString& key, const Findings& findings);
    // Removes every entry and gives back the memory of both containers.
    void clear();
    std::size_t size() const;

private:
    // A key with its hash, computed before the lock is taken.
    struct HashedKey
    {
        OString text;
        std::size_t hash;
        friend bool operator==(const HashedKey& a, const HashedKey& b) noexcept
        {
            return a.hash == b.hash && a.text == b.text;
        }
    };
    struct KeyHash
    {
        std::size_t operator()(const HashedKey& key) const noexcept { return key.hash; }
    };
    using Entry = std::pair<HashedKey, std::shared_ptr<const Findings>>;
    using Entries = std::pmr::list<Entry>;

    Entries m_entries; // most recently used first
    std::pmr::unordered_map<HashedKey, Entries::iterator, KeyHash> m_index;
    std::uint64_t m_capacity;
};

// The generic remote proofreading service. All shared state is guarded by the host's linguistic
// mutex, which is never held during an HTTP exchange or while the hooks isEnabled, buildRequest,
// parseResponse and probe run.
class CheckerBase
    : public cppu::WeakImplHelper<xl::XProofreader, xl::XLinguServiceEventBroadcaster,
                                  xoa::lang::XServiceDisplayName, xoa::lang::XServiceInfo,
                                  xoa::beans::XPropertyAccess>
{
public:
    // XSupportedLocales, XProofreader
    xoa::uno::Sequence<xoa::lang::Locale> getLocales() override;
    bool hasLocale(const xoa::lang::Locale& locale) override;
    bool isSpellChecker() override;
    xl::ProofreadingResult
    doProofreading(const OUString& documentIdentifier, const OUString& text,
                   const xoa::lang::Locale& locale, std::int32_t startOfSentencePosition,
                   std::int32_t suggestedBehindEndOfSentencePosition,
                   const xoa::uno::Sequence<xoa::beans::PropertyValue>& properties) override;
    void ignoreRule(const OUString& ruleIdentifier, const xoa::lang::Locale& locale) override;
    void resetIgnoreRules() override;

    // XLinguServiceEventBroadcaster
    bool addLinguServiceEventListener(
        const xoa::uno::Reference<xl::XLinguServiceEventListener>& listener) override;
    bool removeLinguServiceEventListener(
        const xoa::uno::Reference<xl::XLinguServiceEventListener>& listener) override;

    // XServiceInfo (getImplementationName and XServiceDisplayName come from the concrete checker)
    bool supportsService(const OUString& serviceName) override;
    xoa::uno::Sequence<OUString> getSupportedServiceNames() override;

    // XPropertyAccess
    xoa::uno::Sequence<xoa::beans::PropertyValue> getPropertyValues() override;
    void setPropertyValues(const xoa::uno::Sequence<xoa::beans::PropertyValue>& values) override;

    // The hooks of a concrete checker.
    virtual bool isEnabled() = 0;
    virtual std::vector<OUString> configuredLocales() = 0; // called with the mutex held
    virtual std::optional<linguistic::http::Request>
    buildRequest(const OUString& text, const xoa::lang::Locale& locale) = 0;
    virtual std::vector<xl::SingleProofreadingError>
    parseResponse(const std::string& body, const OUString& text,
                  const xoa::lang::Locale& locale) = 0;
    virtual xoa::uno::Sequence<xoa::beans::PropertyValue> probe() = 0;
    virtual void configurationChanged(); // called with the mutex held; does nothing here

    // After a change of the watched node: forget derived state, then ask listeners to proofread
    // again.
    void onConfigurationChanged();
    void broadcastProofreadAgain();

    static constexpr std::int64_t BACKOFF_SECONDS = 30;
    static constexpr std::size_t CACHE_CAPACITY = 10;

protected:
    explicit CheckerBase(OUString configPath);
    ~CheckerBase() override;

    // Posts a check request, unless the server did not answer a moment ago; logs each failing URL
    // once.
    linguistic::http::Response send(const linguistic::http::Request& request);
    // Registers the configuration listener, once in the object's life. The caller holds the mutex.
    void subscribe();

private:
    const OUString m_configPath;
    bool m_subscribed = false;
    xoa::uno::Reference<xoa::container::XNameAccess> m_configAccess;
    xoa::uno::Reference<xoa::util::XChangesListener> m_configListener;
    xoa::uno::Sequence<xoa::lang::Locale> m_locales;
    ResultCache m_cache{CACHE_CAPACITY};
    std::set<OUString> m_ignoredRules;
    std::vector<xoa::uno::Reference<xl::XLinguServiceEventListener>> m_listeners;
    OUString m_lastFailedURL;
    timing::MonotonicClock::time_point m_retryAfter{};
};

// Watches the checker's configuration node; holds the checker only weakly.
class ConfigurationListener : public cppu::WeakImplHelper<xoa::util::XChangesListener>
{
public:
    explicit ConfigurationListener(cppu::WeakReferenceHelper checker);

    void changesOccurred(const xoa::util::ChangesEvent& event) override;
    void disposing(const xoa::lang::EventObject& event) override;

private:
    cppu::WeakReferenceHelper m_checker; // guarded by the linguistic mutex
};

// Appends a "LineColor" property (the colour as a signed 32-bit integer).
void setLineColor(xl::SingleProofreadingError& error, Color color);
// Appends a "FullCommentURL" property.
void setFullCommentURL(xl::SingleProofreadingError& error, const OUString& url);
// Replaces the suggestions with at most ten texts taken from the node's children: each child's
// own value when key is null, else the value at the key's path inside it ("" when missing).
void takeSuggestions(xl::SingleProofreadingError& error, const boost::property_tree::ptree& node,
                     const char* key);
} // namespace lingucomponent::remote
