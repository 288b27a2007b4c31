// CheckerBase: the proofreading call, request dispatch with back-off, locales, ignored rules,
// service properties, event listeners and the configuration subscription.
#include "remotechecker.hpp"

#include <comphelper/processfactory.hpp>
#include <comphelper/propertyvalue.hpp>
#include <config/configuration.hpp>
#include <cppu/supportsservice.hpp>
#include <i18n/languagetag.hpp>
#include <linguistic/displayurl.hpp>
#include <linguistic/mutex.hpp>
#include <logging/log.hpp>

#include <algorithm>

namespace lingucomponent::remote
{
namespace
{
// Takes a paragraph through the steps shared by remote checkers: the enabled test, the derived
// class's request, the answer cache, the post, the derived class's parsing and the filter for
// ignored rules. Locales, ignored rules, listeners and back-off times are guarded by the
// linguistic mutex, which is released before a request goes out. The first call that needs it
// subscribes to the configuration node. A change there drops locales, back-off and cached answers,
// then asks the listeners to proofread again.
constexpr std::string_view LOG_AREA = "lingucomponent.remote";
constexpr std::u16string_view SERVICE_NAME = u"com.vix.orel.linguistic2.Proofreader";
constexpr std::string_view NOT_ASKED = "not asked: the server did not answer a moment ago";

using Guard = std::lock_guard<std::recursive_mutex>;
} // namespace

// Keeps just the path. Subscribing takes a counted reference to this object, and taking and
// releasing one while the count is still zero would delete it during construction.
CheckerBase::CheckerBase(OUString configPath) : m_configPath(std::move(configPath)) {}

CheckerBase::~CheckerBase()
{
    if (!m_configListener)
        return;
    // A destructor must not let an exception out, as that would end the program; a notifier that
    // fails here is therefore ignored.
    try
    {
        xoa::uno::Reference<xoa::util::XChangesNotifier> notifier(m_configAccess,
                                                                  xoa::uno::UNO_QUERY);
        if (notifier)
            notifier->removeChangesListener(m_configListener);
    }
    catch (const xoa::uno::Exception&)
    {
    }
}

xl::ProofreadingResult
CheckerBase::doProofreading(const OUString& documentIdentifier, const OUString& text,
                            const xoa::lang::Locale& locale, std::int32_t startOfSentencePosition,
                            std::int32_t suggestedBehindEndOfSentencePosition,
                            const xoa::uno::Sequence<xoa::beans::PropertyValue>&)
{
    xl::ProofreadingResult result;
    result.aDocumentIdentifier = documentIdentifier;
    result.aText = text;
    result.aLocale = locale;
    result.nStartOfSentencePosition = startOfSentencePosition;
    // The suggested end is filled in first, so that each early return below hands back a complete
    // result without findings.
    result.nBehindEndOfSentencePosition = suggestedBehindEndOfSentencePosition;
    result.nStartOfNextSentencePosition = suggestedBehindEndOfSentencePosition;
    result.xProofreader = this;

    // The call at position 0 covers the whole paragraph, so a later start has nothing left to
    // report. For 80 characters, the call at 0 names 80 as the next start; a call at 30 returns
    // the suggested end and no findings.
    if (text.isEmpty() || startOfSentencePosition != 0)
        return result;

    // The whole paragraph is one sentence: every finding of it is reported by this call.
    result.nBehindEndOfSentencePosition = text.getLength();
    result.nStartOfNextSentencePosition = text.getLength();

    {
        // The inner block releases the mutex before the configuration reads and the request, so a
        // slow server does not hold up other users of the lock.
        Guard guard(linguistic::GetLinguMutex());
        subscribe();
    }

    if (!isEnabled())
        return result;
    const auto request = buildRequest(text, locale);
    if (!request)
        return result;

    std::vector<xl::SingleProofreadingError> findings;
    // The key is the body alone, without the URL; a change of server relies on
    // onConfigurationChanged emptying the cache.
    if (auto cached = m_cache.find(request->body))
        findings = std::move(*cached);
    else
    {
        const auto response = send(*request);
        // Returns before the insert, so a failed or empty answer is not remembered and the same
        // text can be asked again.
        if (!response.success || response.status != 200 || response.body.empty())
            return result;
        findings = parseResponse(response.body, text, locale);
        // Stored before the filter below, with the findings of ignored rules still in it; after
        // resetIgnoreRules they come back without a new request.
        m_cache.insert(request->body, findings);
    }

    {
        Guard guard(linguistic::GetLinguMutex());
        if (!m_ignoredRules.empty())
            std::erase_if(findings, [this](const xl::SingleProofreadingError& error)
                          { return m_ignoredRules.contains(error.aRuleIdentifier); });
    }

    result.aErrors = xoa::uno::Sequence<xl::SingleProofreadingError>(std::move(findings));
    return result;
}

linguistic::http::Response CheckerBase::send(const linguistic::http::Request& request)
{
    {
        Guard guard(linguistic::GetLinguMutex());
        // During back-off the caller gets a failed response at once instead of waiting for another
        // timeout. The monotonic clock keeps a change of the system time from stretching or
        // cutting the pause.
        if (m_retryAfter > timing::MonotonicClock::now())
            return linguistic::http::Response{false, 0, {}, OString(NOT_ASKED)};
    }

    auto response = linguistic::http::post(request);
    if (response.success)
        return response;

    Guard guard(linguistic::GetLinguMutex());
    // Repeated failures of one URL are logged once; another failing URL or a configuration change
    // makes the next failure visible again.
    if (request.url != m_lastFailedURL)
    {
        // The comparison uses the full URL; the log line shows only what the URL parser finds as
        // scheme, host, port and path.
        m_lastFailedURL = request.url;
        std::string line = linguistic::http::displayUrl(request.url.toUtf8().view());
        line.append(" failed: ").append(response.error.view()).append(", HTTP status ");
        line.append(std::to_string(response.status));
        logging::warn(LOG_AREA, line);
    }
    // Only a failure without an HTTP status starts the pause. A server that fails with 503, say,
    // has answered, and the next paragraph is sent to it as usual.
    if (response.status == 0)
        m_retryAfter = timing::MonotonicClock::now() + std::chrono::seconds(BACKOFF_SECONDS);
    return response;
}

xoa::uno::Sequence<xoa::lang::Locale> CheckerBase::getLocales()
{
    Guard guard(linguistic::GetLinguMutex());
    // Comes before the cached list is used, because the list is renewed only when a change
    // notification clears it.
    subscribe();
    // An empty list does not count as cached, so the configuration is read again on each call
    // until it names a locale.
    if (m_locales.hasElements())
        return m_locales;
    std::vector<xoa::lang::Locale> locales;
    for (const auto& tag : configuredLocales())
        locales.push_back(LanguageTag::convertToLocale(tag, false));
    m_locales = xoa::uno::Sequence<xoa::lang::Locale>(std::move(locales));
    return m_locales;
}

bool CheckerBase::hasLocale(const xoa::lang::Locale& locale)
{
    if (!isEnabled())
        return false;
    const auto locales = getLocales();
    // The whole locale has to be equal: with only de-DE configured, de-AT is not found.
    return std::find(locales.begin(), locales.end(), locale) != locales.end();
}

bool CheckerBase::isSpellChecker()
{
    return false;
}

// The locale is not used, so a rule ignored in one language is ignored in all of them.
void CheckerBase::ignoreRule(const OUString& ruleIdentifier, const xoa::lang::Locale&)
{
    Guard guard(linguistic::GetLinguMutex());
    // An empty identifier in the set would make the filter in doProofreading remove every finding
    // that carries no rule identifier.
    if (!ruleIdentifier.isEmpty())
        m_ignoredRules.insert(ruleIdentifier);
}

void CheckerBase::resetIgnoreRules()
{
    Guard guard(linguistic::GetLinguMutex());
    // Tells no listener; the findings reappear when the text is next proofread.
    m_ignoredRules.clear();
}

bool CheckerBase::addLinguServiceEventListener(
    const xoa::uno::Reference<xl::XLinguServiceEventListener>& listener)
{
    Guard guard(linguistic::GetLinguMutex());
    if (!listener)
        return false;
    // A listener is held once, so it gets one event per broadcast and a single removal is enough.
    for (const auto& registered : m_listeners)
        if (registered == listener)
            return false;
    m_listeners.push_back(listener);
    return true;
}

bool CheckerBase::removeLinguServiceEventListener(
    const xoa::uno::Reference<xl::XLinguServiceEventListener>& listener)
{
    Guard guard(linguistic::GetLinguMutex());
    const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                 [&](const auto& registered) { return registered == listener; });
    if (it == m_listeners.end())
        return false;
    m_listeners.erase(it);
    return true;
}

bool CheckerBase::supportsService(const OUString& serviceName)
{
    return cppu::supportsService(this, serviceName);
}

xoa::uno::Sequence<OUString> CheckerBase::getSupportedServiceNames()
{
    return xoa::uno::Sequence<OUString>{OUString(SERVICE_NAME)};
}

xoa::uno::Sequence<xoa::beans::PropertyValue> CheckerBase::getPropertyValues()
{
    // A disabled checker answers without calling probe, and with IsReachable alone, so callers
    // cannot count on the other properties being there.
    if (isEnabled())
        return probe();
    return {comphelper::makePropertyValue(u"IsReachable"_ustr, false)};
}

// Values passed in are discarded; the settings come from the configuration node.
void CheckerBase::setPropertyValues(const xoa::uno::Sequence<xoa::beans::PropertyValue>&) {}

// A hook for derived classes, called from onConfigurationChanged with the linguistic mutex held,
// so an override should not wait for the network. The mutex is recursive, so it may call methods
// that lock it again.
void CheckerBase::configurationChanged() {}

// Both callers hold the linguistic mutex, which protects the flag and the members set here.
void CheckerBase::subscribe()
{
    if (m_subscribed)
        return;
    // Set before the attempt: a failure is logged once and not tried again at each paragraph.
    m_subscribed = true;
    try
    {
        const auto provider =
            xoa::configuration::theDefaultProvider::get(comphelper::getProcessComponentContext());
        xoa::beans::NamedValue nodePath{u"nodepath"_ustr, xoa::uno::Any(m_configPath)};
        const auto access = provider->createInstanceWithArguments(
            u"com.vix.orel.configuration.ConfigurationAccess"_ustr,
            xoa::uno::Sequence<xoa::uno::Any>{xoa::uno::Any(std::move(nodePath))});
        m_configAccess =
            xoa::uno::Reference<xoa::container::XNameAccess>(access, xoa::uno::UNO_QUERY);
        xoa::uno::Reference<xoa::util::XChangesNotifier> notifier(m_configAccess,
                                                                  xoa::uno::UNO_QUERY);
        // The listener stays null, which tells the destructor that there is nothing to remove.
        if (!notifier)
            return;
        // The listener gets a weak link. The notifier holds the listener, so a strong one would
        // keep the checker alive and its destructor, which ends the subscription, would not run.
        m_configListener = new ConfigurationListener(cppu::WeakReferenceHelper(
            xoa::uno::Reference<xoa::uno::XInterface>(static_cast<cppu::OWeakObject*>(this))));
        notifier->addChangesListener(m_configListener);
    }
    catch (const xoa::uno::Exception&)
    {
        logging::warn(LOG_AREA, "cannot watch " + m_configPath.toStdString());
    }
}

void CheckerBase::onConfigurationChanged()
{
    {
        Guard guard(linguistic::GetLinguMutex());
        m_locales = {};
        m_lastFailedURL = OUString();
        // Lifts the back-off, so a corrected address is tried with the next paragraph instead of
        // after the pause.
        m_retryAfter = {};
        configurationChanged();
    }
    m_cache.clear();
    // Last, because a listener may proofread at once and must then find neither old locales nor
    // old answers.
    broadcastProofreadAgain();
}

void CheckerBase::broadcastProofreadAgain()
{
    xl::LinguServiceEvent event;
    event.Source = static_cast<cppu::OWeakObject*>(this);
    event.nEvent = xl::LinguServiceEventFlags::PROOFREAD_AGAIN;

    std::vector<xoa::uno::Reference<xl::XLinguServiceEventListener>> listeners;
    {
        Guard guard(linguistic::GetLinguMutex());
        if (m_listeners.empty())
            return;
        // The listeners are called from a copy and without the lock, so one that adds or removes
        // itself during its event does not disturb the loop.
        listeners = m_listeners;
    }
    for (const auto& listener : listeners)
    {
        // Caught per listener, so that one that throws does not keep the event from those after
        // it.
        try
        {
            listener->processLinguServiceEvent(event);
        }
        catch (const xoa::uno::Exception&)
        {
        }
    }
}

ConfigurationListener::ConfigurationListener(cppu::WeakReferenceHelper checker)
    : m_checker(std::move(checker))
{
}

void ConfigurationListener::changesOccurred(const xoa::util::ChangesEvent&)
{
    // Keeps the checker alive until the call below is over, even if its last other owner lets go
    // meanwhile. The lock covers just the fetch, since broadcasting must run without it.
    xoa::uno::Reference<xoa::uno::XInterface> strong;
    {
        Guard guard(linguistic::GetLinguMutex());
        strong = m_checker.get();
    }
    if (!strong)
        return;
    // The weak link answers the checker's OWeakObject base.
    if (auto* checker = dynamic_cast<CheckerBase*>(static_cast<cppu::OWeakObject*>(strong.get())))
        checker->onConfigurationChanged();
}

void ConfigurationListener::disposing(const xoa::lang::EventObject&)
{
    Guard guard(linguistic::GetLinguMutex());
    // Once the notifier is gone the link is cut, and an event that still arrives finds no checker
    // and does nothing.
    m_checker.clear();
}

} // namespace lingucomponent::remote
