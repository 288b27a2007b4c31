// A concrete checker for tests: scripted hooks that count their calls.
#pragma once

#include <remotechecker.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <string_view>

#include <comphelper/propertyvalue.hpp>

namespace testsupport
{
namespace xl = xoa::linguistic2;

// Handed to the base class as the node to watch; tests build the paths they change from it.
inline const OUString TEST_NODE = u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto"_ustr;

// The request it builds: POST <url>/check with the body "<language>|<text>". The findings it
// parses: one line "RULE START LENGTH" per finding.
class ScriptedChecker final : public lingucomponent::remote::CheckerBase
{
public:
    // Without a URL the request goes to "/check" alone, until setBaseUrl supplies the server's
    // address.
    explicit ScriptedChecker(std::string baseUrl = {})
        : CheckerBase(TEST_NODE), m_baseUrl(std::move(baseUrl))
    {
    }

    using CheckerBase::send;

    // The callback runs before the switch is read, so it may still change the answer of this very
    // call.
    bool isEnabled() override
    {
        ++isEnabledCalls;
        during("isEnabled");
        return enabled;
    }
    // Returns a copy made under the lock, so setLocales may run on another thread meanwhile.
    std::vector<OUString> configuredLocales() override
    {
        ++configuredLocalesCalls;
        std::lock_guard guard(m_mutex);
        return m_locales;
    }
    // Counts the call even when it then declines to build a request, so a test can tell "not
    // asked" from "asked and refused".
    std::optional<linguistic::http::Request> buildRequest(const OUString& text,
                                                          const xoa::lang::Locale& locale) override
    {
        ++buildRequestCalls;
        during("buildRequest");
        if (!buildsRequest)
            return std::nullopt;
        linguistic::http::Request request;
        {
            // The lock covers just the read of the URL. The callback above has already run without
            // it and may therefore call setBaseUrl.
            std::lock_guard guard(m_mutex);
            request.url = OUString::fromUtf8(m_baseUrl + "/check");
        }
        // Only the language part of the locale is sent: language "en" with the text "Some text"
        // gives "en|Some text".
        request.body = OString(locale.Language.toStdString() + "|" + text.toStdString());
        request.contentType = "text/plain";
        request.timeoutSeconds = requestTimeoutSeconds;
        return request;
    }
    // Ignores the text and the locale, so the findings depend on the response body alone.
    std::vector<xl::SingleProofreadingError> parseResponse(const std::string& body, const OUString&,
                                                           const xoa::lang::Locale&) override
    {
        ++parseResponseCalls;
        during("parseResponse");
        return parseFindings(body);
    }
    // Reports success without contacting a server; a test that needs a slow or failing probe does
    // it through duringHook.
    xoa::uno::Sequence<xoa::beans::PropertyValue> probe() override
    {
        ++probeCalls;
        during("probe");
        return {comphelper::makePropertyValue(u"IsReachable"_ustr, true)};
    }
    void configurationChanged() override { ++configurationChangedCalls; }
    OUString getServiceDisplayName(const xoa::lang::Locale&) override { return u"Scripted"_ustr; }
    OUString getImplementationName() override { return u"test.Scripted"_ustr; }

    void setLocales(std::vector<OUString> tags)
    {
        std::lock_guard guard(m_mutex);
        m_locales = std::move(tags);
    }
    // Takes effect with the next request that is built; one already built keeps its URL.
    void setBaseUrl(std::string url)
    {
        std::lock_guard guard(m_mutex);
        m_baseUrl = std::move(url);
    }

    // Static, so a test can work out the expected findings without a checker. An empty body or a
    // lone newline gives an empty list.
    static std::vector<xl::SingleProofreadingError> parseFindings(const std::string& body)
    {
        std::vector<xl::SingleProofreadingError> findings;
        std::istringstream in(body);
        std::string rule;
        int start = 0, length = 0;
        // Stops at the first line that does not fit, keeping what came before: "R1 0 4\nR2 5"
        // gives one finding. Positions are not checked against the text.
        while (in >> rule >> start >> length)
        {
            xl::SingleProofreadingError error;
            error.nErrorStart = start;
            error.nErrorLength = length;
            error.nErrorType = 2;
            // Reading with >> cannot yield an empty word, so "-" stands for a finding without a
            // rule identifier.
            error.aRuleIdentifier = OUString::fromUtf8(rule == "-" ? "" : rule);
            findings.push_back(error);
        }
        return findings;
    }

    // Runs inside the hooks isEnabled, buildRequest, parseResponse and probe, with the hook's name.
    // Set it before the checker is shared between threads.
    std::function<void(std::string_view hook)> duringHook;
    // The switches and counters are atomic because the hooks may run on other threads while the
    // test sets or reads them.
    std::atomic<std::int64_t> requestTimeoutSeconds{5};
    std::atomic<bool> enabled{true};
    std::atomic<bool> buildsRequest{true};
    std::atomic<int> isEnabledCalls{0}, configuredLocalesCalls{0}, buildRequestCalls{0},
        parseResponseCalls{0}, probeCalls{0}, configurationChangedCalls{0};

private:
    // The test for a callback is needed because calling an empty std::function throws. An
    // exception from the callback passes out of the hook, which lets a test make a hook fail.
    void during(std::string_view hook)
    {
        if (duringHook)
            duringHook(hook);
    }

    // Guards the URL and the locales, which unlike the switches cannot be atomic.
    std::mutex m_mutex;
    std::string m_baseUrl;
    std::vector<OUString> m_locales;
};

// An event listener that records the events it gets; may throw or act while handling one.
class RecordingListener : public cppu::WeakImplHelper<xl::XLinguServiceEventListener>
{
public:
    // Records first and acts afterwards, so an event counts as received even if the handler then
    // throws.
    void processLinguServiceEvent(const xl::LinguServiceEvent& event) override
    {
        {
            // Released before onEvent runs, so the callback may call flags or sources without
            // locking the same mutex twice.
            std::lock_guard guard(m_mutex);
            m_flags.push_back(event.nEvent);
            m_sources.push_back(xoa::uno::asXInterface(event.Source.get()));
        }
        if (onEvent)
            onEvent();
        // Throws a component model exception. For one of the standard library, a test throws from
        // onEvent instead.
        if (throws)
            throw xoa::uno::RuntimeException(u"listener failed"_ustr);
    }
    void disposing(const xoa::lang::EventObject&) override {}

    // Returns a copy, so the caller can look at it while further events arrive.
    std::vector<std::int16_t> flags() const
    {
        std::lock_guard guard(m_mutex);
        return m_flags;
    }
    // The XInterface of each event's source; kept as a pointer so that no reference cycle forms.
    std::vector<const void*> sources() const
    {
        std::lock_guard guard(m_mutex);
        return m_sources;
    }

    bool throws = false;
    std::function<void()> onEvent;

private:
    // Mutable because the const getters have to lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_flags;
    std::vector<const void*> m_sources;
};
} // namespace testsupport
