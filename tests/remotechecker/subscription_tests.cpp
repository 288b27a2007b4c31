// The configuration subscription, the refresh after a change and the event listeners.
#include "fixture.hpp"

#include <comphelper/processfactory.hpp>

#include <stdexcept>

using namespace testsupport;

namespace
{
// The key under which useProvider places its provider in the process context.
constexpr char16_t PROVIDER[] = u"/singletons/com.vix.orel.configuration.theDefaultProvider";
// The same setting that change writes by default, spelled as a full path.
const OUString NODE_KEY = TEST_NODE + u"/MessageLevel";

// Writes all the given keys in a single commit, which is how a test tells one refresh per commit
// from one per key.
void change(std::vector<std::u16string_view> keys = {u"MessageLevel"})
{
    // Static, so the values keep rising across calls and tests. A repeated value would be no
    // change and would trigger nothing.
    static std::int32_t value = 0;
    std::vector<config::Change> changes;
    for (auto key : keys)
        changes.emplace_back(TEST_NODE + u"/" + key, xoa::uno::Any(++value));
    config::ConfigurationStore::instance().commit(changes);
}

// A configuration access whose notifications the test sends itself.
class ScriptedAccess
    : public cppu::WeakImplHelper<xoa::container::XNameAccess, xoa::util::XChangesNotifier>
{
public:
    xoa::uno::Any getByName(const OUString&) override { return {}; }
    xoa::uno::Sequence<OUString> getElementNames() override { return {}; }
    bool hasByName(const OUString&) override { return false; }
    // Holds a reference, so a registered listener lives on here even after the checker is gone.
    void addChangesListener(const xoa::uno::Reference<xoa::util::XChangesListener>& l) override
    {
        listeners.push_back(l);
    }
    // The order matters: onRemove runs while the listener is still registered, and with
    // removeThrows set the listener stays in the list.
    void removeChangesListener(const xoa::uno::Reference<xoa::util::XChangesListener>& l) override
    {
        if (onRemove)
            onRemove();
        if (removeThrows)
            throw xoa::uno::RuntimeException(u"cannot remove"_ustr);
        std::erase_if(listeners, [&](const auto& r) { return r == l; });
    }
    // Walks over a copy, because a listener may be removed during the call. The copied references
    // also keep each one alive until its call returns.
    void notify()
    {
        for (auto l : std::vector(listeners))
            l->changesOccurred({});
    }
    // Tells the listeners but leaves the list alone, so a later notify still reaches those that
    // did not remove themselves.
    void dispose()
    {
        for (auto l : std::vector(listeners))
            l->disposing({});
    }

    std::vector<xoa::uno::Reference<xoa::util::XChangesListener>> listeners;
    bool removeThrows = false;
    std::function<void()> onRemove;
};

// An access object without change notification.
class PlainAccess : public cppu::WeakImplHelper<xoa::container::XNameAccess>
{
public:
    xoa::uno::Any getByName(const OUString&) override { return {}; }
    xoa::uno::Sequence<OUString> getElementNames() override { return {}; }
    bool hasByName(const OUString&) override { return false; }
};

// A provider that hands out a given object, or throws when there is none.
class ScriptedProvider : public cppu::WeakImplHelper<xoa::lang::XMultiServiceFactory>
{
public:
    explicit ScriptedProvider(xoa::uno::Reference<xoa::uno::XInterface> access)
        : m_access(std::move(access))
    {
    }
    // Goes through the other method with no arguments, so lastService and lastArguments are
    // recorded either way.
    xoa::uno::Reference<xoa::uno::XInterface> createInstance(const OUString& name) override
    {
        return createInstanceWithArguments(name, {});
    }
    xoa::uno::Reference<xoa::uno::XInterface>
    createInstanceWithArguments(const OUString& name,
                                const xoa::uno::Sequence<xoa::uno::Any>& args) override
    {
        // Recorded before anything can fail, so a test can inspect the request even when no access
        // object is returned.
        lastService = name;
        lastArguments = args;
        // Checked first, so it decides the kind of exception even when there is no access object
        // either.
        if (foreignFailure)
            throw std::runtime_error("not a component model exception");
        if (!m_access)
            throw xoa::uno::Exception(u"cannot open the node"_ustr);
        return m_access;
    }
    xoa::uno::Sequence<OUString> getAvailableServiceNames() override { return {}; }

    OUString lastService;
    xoa::uno::Sequence<xoa::uno::Any> lastArguments;
    bool foreignFailure = false; // throw an exception of the standard library instead

private:
    xoa::uno::Reference<xoa::uno::XInterface> m_access;
};

// Replaces the provider in the process context. Call it before the checker's first use, because
// the checker tries to subscribe just once.
void useProvider(const xoa::uno::Reference<xoa::lang::XMultiServiceFactory>& provider)
{
    comphelper::getProcessContextImpl()->setValue(
        PROVIDER, xoa::uno::Any(xoa::uno::Reference<xoa::uno::XInterface>(provider)));
}

// A facade that is the same object as another listener: it answers that one's XInterface.
class AggregatedFacade : public cppu::WeakImplHelper<xl::XLinguServiceEventListener>
{
public:
    explicit AggregatedFacade(xoa::uno::Reference<RecordingListener> inner)
        : m_inner(std::move(inner))
    {
    }
    // Two references denote the same object when their XInterface is the same. Answering that one
    // query with the inner listener's makes the facade equal to it, while other queries still
    // reach the facade.
    void* queryInterface(const std::type_info& type) override
    {
        if (type == typeid(xoa::uno::XInterface))
            return m_inner->queryInterface(type);
        return WeakImplHelper::queryInterface(type);
    }
    // Passes the event on, so if both were registered the inner listener would record it twice.
    void processLinguServiceEvent(const xl::LinguServiceEvent& e) override
    {
        m_inner->processLinguServiceEvent(e);
    }
    void disposing(const xoa::lang::EventObject&) override {}

private:
    xoa::uno::Reference<RecordingListener> m_inner;
};

// A listener whose identity query fails.
class UnaskableListener : public RecordingListener
{
public:
    // Fails only when asked for its identity; other queries work, so it can still be used as a
    // listener.
    void* queryInterface(const std::type_info& type) override
    {
        if (type == typeid(xoa::uno::XInterface))
            throw xoa::uno::RuntimeException(u"disposed"_ustr);
        return RecordingListener::queryInterface(type);
    }
};

// Two calls of getLocales and a check could each subscribe, and the commit changes three keys. One
// refresh and one event show that neither adds up.
TEST_F(CheckerTest, SubscribesOnceAndRefreshesOncePerCommit)
{
    server.on("POST", "/check", {200, "R 0 1"});
    checker->getLocales();
    checker->getLocales();
    proofread(u"Some text"_ustr);
    xoa::uno::Reference<RecordingListener> listener(new RecordingListener);
    const bool added = checker->addLinguServiceEventListener(listener);
    ASSERT_TRUE(added);

    change({u"MessageLevel", u"SpellcheckingLevel", u"Style/Old"});
    EXPECT_EQ(checker->configurationChangedCalls, 1);
    EXPECT_EQ(listener->flags(), std::vector<std::int16_t>{PROOFREAD_AGAIN});
    ASSERT_EQ(listener->sources().size(), 1u);
    // Compares the identity pointers, since the same object may have different addresses through
    // its different interfaces.
    EXPECT_EQ(listener->sources()[0], xoa::uno::asXInterface(checker.get()));
    EXPECT_TRUE(log.lines().empty());
}

// After the change both must be fetched anew: the locales are read twice in all, and the same text
// costs a second request.
TEST_F(CheckerTest, ConfigurationChangeForgetsLocalesAndCache)
{
    server.on("POST", "/check", {200, "R 0 1"});
    checker->setLocales({u"en-US"_ustr});
    checker->getLocales();
    proofread(u"Some text"_ustr);
    change();
    checker->getLocales();
    proofread(u"Some text"_ustr);
    EXPECT_EQ(checker->configuredLocalesCalls, 2);
    EXPECT_EQ(checkRequests(), 2u);
}

// Without a provider the checker cannot follow its settings, but it must go on checking: three
// calls give one log line, and the finding still arrives.
TEST_F(CheckerTest, MissingProviderIsLoggedOnceAndCheckingGoesOn)
{
    config::unregisterDefaultProvider();
    server.on("POST", "/check", {200, "R 0 1"});
    checker->getLocales();
    checker->getLocales();
    const auto result = proofread(u"Some text"_ustr);
    EXPECT_EQ(result.aErrors.getLength(), 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "cannot watch /org.calyxa.Office.Linguistic/GrammarChecking/Velto"});

    // There is no retry, even once a provider is there again.
    config::registerDefaultProvider();
    // The change goes unheard, because the single attempt to subscribe was used up while no
    // provider was there.
    change();
    EXPECT_EQ(checker->configurationChangedCalls, 0);
}

TEST_F(CheckerTest, FailingProviderIsLoggedOnce)
{
    // With no access object the provider throws a component model exception, which is caught and
    // logged, in contrast to the foreign exception in the next test.
    useProvider(new ScriptedProvider({}));
    server.on("POST", "/check", {200, "R 0 1"});
    checker->getLocales();
    proofread(u"Some text"_ustr);
    EXPECT_EQ(log.lines().size(), 1u);
}

// Only component model exceptions are handled while subscribing. One from the standard library
// reaches the caller and leaves no log line.
TEST_F(CheckerTest, ForeignExceptionPassesOutOfTheSubscriptionOnce)
{
    xoa::uno::Reference<ScriptedProvider> provider(new ScriptedProvider({}));
    provider->foreignFailure = true;
    useProvider(provider);
    EXPECT_THROW(checker->getLocales(), std::runtime_error);
    EXPECT_TRUE(log.lines().empty());
    // The attempt counts as made although it threw, so the second call works without a
    // subscription.
    EXPECT_NO_THROW(checker->getLocales()) << "a failed subscription is not tried again";
}

TEST_F(CheckerTest, ForeignExceptionOfAListenerEndsTheBroadcastAfterTheCacheIsCleared)
{
    server.on("POST", "/check", {200, "R 0 1"});
    proofread(u"Some text"_ustr);
    xoa::uno::Reference<RecordingListener> first(new RecordingListener),
        thrower(new RecordingListener), last(new RecordingListener);
    // Thrown from onEvent, because the throws flag raises a component model exception, and that
    // one does not stop a broadcast.
    thrower->onEvent = [] { throw std::runtime_error("not a component model exception"); };
    for (const auto& l : {first, thrower, last})
        checker->addLinguServiceEventListener(l);

    // The listeners are called in the order they were added: the first gets its event, the second
    // records its own and throws, and the last is not reached.
    EXPECT_THROW(checker->broadcastProofreadAgain(), std::runtime_error);
    EXPECT_EQ(first->flags().size(), 1u);
    EXPECT_EQ(thrower->flags().size(), 1u);
    EXPECT_TRUE(last->flags().empty());

    // The cache is emptied before the listeners are told, so the exception cannot leave stale
    // findings behind. The same text then makes the second request.
    EXPECT_THROW(checker->onConfigurationChanged(), std::runtime_error);
    proofread(u"Some text"_ustr);
    EXPECT_EQ(checkRequests(), 2u);
}

// An access object that cannot notify is not an error, so nothing is logged. The test also checks
// what the provider was asked for.
TEST_F(CheckerTest, AccessWithoutNotifierMeansNoWatchAndNoLog)
{
    xoa::uno::Reference<ScriptedProvider> provider(
        new ScriptedProvider(static_cast<cppu::OWeakObject*>(new PlainAccess)));
    useProvider(provider);
    checker->getLocales();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(provider->lastService, u"com.vix.orel.configuration.ConfigurationAccess");
    ASSERT_EQ(provider->lastArguments.getLength(), 1);
    // The node is passed as one named value, "nodepath", holding the path the checker was
    // constructed with.
    const auto nodePath = provider->lastArguments[0].get<xoa::beans::NamedValue>();
    EXPECT_EQ(nodePath.Name, u"nodepath");
    EXPECT_EQ(nodePath.Value, xoa::uno::Any(TEST_NODE));
}

// Once the access object has announced its end, further notifications must not reach the checker.
TEST_F(CheckerTest, DisposedAccessDetachesTheListener)
{
    xoa::uno::Reference<ScriptedAccess> access(new ScriptedAccess);
    useProvider(new ScriptedProvider(static_cast<cppu::OWeakObject*>(access.get())));
    checker->getLocales();
    ASSERT_EQ(access->listeners.size(), 1u);
    access->notify();
    EXPECT_EQ(checker->configurationChangedCalls, 1);
    access->dispose();
    // The scripted access does not empty its list on dispose, so this reaches a listener that is
    // still registered; the count must stay at 1.
    access->notify();
    EXPECT_EQ(checker->configurationChangedCalls, 1);
}

// Removal calls onRemove before it erases the listener, so the notification arrives in the middle
// of the destructor's work.
TEST_F(CheckerTest, DestructionRemovesTheListenerAndIgnoresLateNotifications)
{
    xoa::uno::Reference<ScriptedAccess> access(new ScriptedAccess);
    useProvider(new ScriptedProvider(static_cast<cppu::OWeakObject*>(access.get())));
    checker->getLocales();
    // A notification that arrives while the checker is being destroyed does nothing.
    access->onRemove = [&] { access->notify(); };
    // Gives up the test's reference, which is expected to be the last one and so to destroy the
    // checker.
    checker.clear();
    EXPECT_TRUE(access->listeners.empty());
}

// The removal fails before the listener is erased, so the access still holds it after the checker
// is gone. The exception must not leave the destructor, where it would end the program.
TEST_F(CheckerTest, FailingRemovalAtDestructionIsSwallowed)
{
    xoa::uno::Reference<ScriptedAccess> access(new ScriptedAccess);
    useProvider(new ScriptedProvider(static_cast<cppu::OWeakObject*>(access.get())));
    checker->getLocales();
    access->removeThrows = true;
    checker.clear();
    ASSERT_EQ(access->listeners.size(), 1u);
    access->notify(); // the listener outlives the checker and must not bring it back
    EXPECT_TRUE(log.lines().empty());
}

// A listener is known by its XInterface, not by the pointer handed in, so the facade counts as
// already added. Null is refused.
TEST_F(CheckerTest, ListenersAreKeptOncePerObject)
{
    xoa::uno::Reference<RecordingListener> listener(new RecordingListener);
    xoa::uno::Reference<xl::XLinguServiceEventListener> facade(new AggregatedFacade(listener));
    // A braced list is evaluated in order: null, the listener, again, through its facade.
    const std::vector<bool> added{checker->addLinguServiceEventListener({}),
                                  checker->addLinguServiceEventListener(listener),
                                  checker->addLinguServiceEventListener(listener),
                                  checker->addLinguServiceEventListener(facade)};
    EXPECT_EQ(added, (std::vector<bool>{false, true, false, false}));

    checker->getLocales();
    change();
    // One event rather than several confirms that the refused additions left no second entry.
    EXPECT_EQ(listener->flags().size(), 1u);

    xoa::uno::Reference<RecordingListener> stranger(new RecordingListener);
    // The stranger was not added, so its removal answers false. The facade removes the listener it
    // stands for, and the listener itself is then no longer there.
    const std::vector<bool> removed{checker->removeLinguServiceEventListener(stranger),
                                    checker->removeLinguServiceEventListener(facade),
                                    checker->removeLinguServiceEventListener(listener)};
    EXPECT_EQ(removed, (std::vector<bool>{false, true, false}));
    // Nobody is registered now, so the count stays at 1.
    change();
    EXPECT_EQ(listener->flags().size(), 1u);
}

// The plain listener goes in first so that adding the odd one needs a comparison, whose query
// throws. That counts as "not the same" and must not fail the call.
TEST_F(CheckerTest, ListenerWhoseQueryFailsCountsAsDifferent)
{
    xoa::uno::Reference<UnaskableListener> odd(new UnaskableListener);
    xoa::uno::Reference<RecordingListener> plain(new RecordingListener);
    // The second time it is the same pointer.
    const std::vector<bool> added{checker->addLinguServiceEventListener(plain),
                                  checker->addLinguServiceEventListener(odd),
                                  checker->addLinguServiceEventListener(odd)};
    EXPECT_EQ(added, (std::vector<bool>{true, true, false}));
}

// Broadcasts twice to four listeners, one that throws and one that removes itself while being
// called. The last one must get both events.
TEST_F(CheckerTest, ThrowingAndSelfRemovingListenersDoNotStopTheBroadcast)
{
    xoa::uno::Reference<RecordingListener> first(new RecordingListener),
        thrower(new RecordingListener), leaver(new RecordingListener), last(new RecordingListener);
    thrower->throws = true;
    std::vector<bool> leaverRemoved;
    // Captures by reference: a copied reference stored inside the listener itself would keep it
    // alive for good.
    leaver->onEvent = [&]
    { leaverRemoved.push_back(checker->removeLinguServiceEventListener(leaver)); };
    for (const auto& l : {first, thrower, leaver, last})
        checker->addLinguServiceEventListener(l);

    checker->broadcastProofreadAgain();
    checker->broadcastProofreadAgain();
    EXPECT_EQ(first->flags().size(), 2u);
    EXPECT_EQ(thrower->flags().size(), 2u);
    // It left during the first broadcast and so misses the second. Its removal was answered with
    // true, once.
    EXPECT_EQ(leaver->flags().size(), 1u);
    EXPECT_EQ(last->flags(), (std::vector<std::int16_t>{PROOFREAD_AGAIN, PROOFREAD_AGAIN}));
    EXPECT_EQ(leaverRemoved, std::vector<bool>{true});
}

// Writing back the value already stored is not a change, so there is no refresh, no event and no
// second request.
TEST_F(CheckerTest, RewritingAStoredValueKeepsTheCacheAndSendsNoEvent)
{
    server.on("POST", "/check", {200, "R 0 1"});
    proofread(u"Some text"_ustr);
    xoa::uno::Reference<RecordingListener> listener(new RecordingListener);
    checker->addLinguServiceEventListener(listener);

    auto& store = config::ConfigurationStore::instance();
    store.setValue(NODE_KEY.view(), store.getValue(NODE_KEY.view()));
    EXPECT_EQ(checker->configurationChangedCalls, 0);
    EXPECT_TRUE(listener->flags().empty());
    proofread(u"Some text"_ustr);
    EXPECT_EQ(checkRequests(), 1u);
}

// The checker's own hook must run even when there is nobody to send the event to.
TEST_F(CheckerTest, ChangeWithoutListenersStillRefreshes)
{
    checker->getLocales();
    change();
    EXPECT_EQ(checker->configurationChangedCalls, 1);
}
} // namespace
