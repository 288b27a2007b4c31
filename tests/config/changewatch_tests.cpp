// Change watch: the default provider singleton, configuration access objects and the
// notifications a commit sends to their listeners.
#include "configfixture.hpp"

#include <comphelper/processfactory.hpp>
#include <logging/log.hpp>
#include <xoa/beans.hpp>
#include <xoa/container.hpp>

namespace configtest
{
namespace
{
using xoa::uno::Any;
using xoa::uno::Reference;
using xoa::uno::UNO_QUERY;

constexpr std::u16string_view ACCESS_SERVICE = u"com.vix.orel.configuration.ConfigurationAccess";

// Wraps twice: the path goes into an Any as the value of the named argument, which itself goes
// into an Any. The path must be absolute, as the refused requests below show.
Any nodePathArgument(std::u16string_view path)
{
    return Any(xoa::beans::NamedValue{u"nodepath"_ustr, Any(OUString(path))});
}

// Needs a provider registered in the process context, otherwise get() throws. The caller must keep
// the result for as long as it wants notifications, since listeners are disposed with their access
// object.
Reference<xoa::uno::XInterface> openNode(std::u16string_view path)
{
    const auto provider =
        xoa::configuration::theDefaultProvider::get(comphelper::getProcessComponentContext());
    return provider->createInstanceWithArguments(OUString(ACCESS_SERVICE),
                                                 {nodePathArgument(path)});
}

// The query gives an empty reference when the object lacks the interface, so a caller can test the
// result with is().
Reference<xu::XChangesNotifier> notifierOf(const Reference<xoa::uno::XInterface>& access)
{
    return Reference<xu::XChangesNotifier>(access, UNO_QUERY);
}

// The accessor is a path relative to the watched node, so one change reads "IsEnabled" from the
// Velto node and "Velto/IsEnabled" from its parent.
OUString accessorOf(const xu::ElementChange& change)
{
    return change.Accessor.get<OUString>();
}

// Adds a registered provider to the base fixture. The tests about a missing or wrong provider use
// ConfigurationTest directly, because this setup would supply the very object they need to be
// absent.
class ChangeWatchTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        config::registerDefaultProvider();
    }

    // Opens the node and registers a fresh recording listener there.
    Reference<RecordingListener> watch(std::u16string_view path,
                                       Reference<xoa::uno::XInterface>& access)
    {
        // The access object goes back through the parameter because the caller has to hold it. If
        // it were local here, it would be destroyed on return and the listener disposed before the
        // first commit.
        access = openNode(path);
        Reference<RecordingListener> listener(new RecordingListener);
        notifierOf(access)->addChangesListener(listener);
        return listener;
    }
};

TEST_F(ConfigurationTest, MissingProviderGivesTheDeploymentText)
{
    try
    {
        (void)xoa::configuration::theDefaultProvider::get(comphelper::getProcessComponentContext());
        FAIL() << "no exception";
    }
    catch (const xoa::uno::DeploymentException& e)
    {
        EXPECT_EQ(e.Message, u"component context fails to supply singleton "
                             u"com.vix.orel.configuration.theDefaultProvider "
                             u"of type com.vix.orel.lang.XMultiServiceFactory");
    }
    // An empty context must end in the same exception type as a context without the singleton.
    EXPECT_THROW((void)xoa::configuration::theDefaultProvider::get({}),
                 xoa::uno::DeploymentException);
}

TEST_F(ConfigurationTest, ProviderOfAnotherInterfaceCountsAsMissing)
{
    Reference<RecordingListener> notAProvider(new RecordingListener);
    // The value is stored under the name that the getter looks up, but the object is a listener.
    // The entry is therefore present, and the lookup has to fail on the interface, not on a
    // missing value.
    comphelper::getProcessContextImpl()->setValue(
        u"/singletons/com.vix.orel.configuration.theDefaultProvider"_ustr,
        Any(Reference<xoa::uno::XInterface>(static_cast<cppu::OWeakObject*>(notAProvider.get()))));
    EXPECT_THROW(
        (void)xoa::configuration::theDefaultProvider::get(comphelper::getProcessComponentContext()),
        xoa::uno::DeploymentException);
}

TEST_F(ChangeWatchTest, AccessListsTheNodesElements)
{
    const auto access = openNode(config::VELTO_NODE);
    const Reference<xoa::container::XNameAccess> names(access, UNO_QUERY);
    ASSERT_TRUE(names.is());
    ASSERT_TRUE(notifierOf(access).is());
    // The whole list is compared, in alphabetical order, so a key added to the node must be added
    // here too.
    EXPECT_EQ(
        names->getElementNames().toVector(),
        (std::vector<OUString>{u"ApiKey"_ustr, u"BaseURL"_ustr, u"Dictionaries"_ustr,
                               u"IsEnabled"_ustr, u"MessageLevel"_ustr, u"OrthographyStandard"_ustr,
                               u"PropertySets"_ustr, u"SSLCAFile"_ustr, u"SSLCertVerify"_ustr,
                               u"SpellcheckingLevel"_ustr, u"Style"_ustr}));
    EXPECT_EQ(names->getByName(u"SSLCertVerify"_ustr), Any(true));
    // BaseURL exists but has no value: getByName returns a void Any and hasByName still says true.
    // An unknown name throws instead, so a void result does not mean that the key is absent.
    EXPECT_FALSE(names->getByName(u"BaseURL"_ustr).hasValue());
    EXPECT_TRUE(names->hasByName(u"BaseURL"_ustr));
    EXPECT_FALSE(names->hasByName(u"Nope"_ustr));
    EXPECT_THROW(names->getByName(u"Nope"_ustr), xoa::uno::NoSuchElementException);

    // A group inside the node comes back as a name access object of its own, not as a plain value.
    const auto style =
        names->getByName(u"Style"_ustr).get<Reference<xoa::container::XNameAccess>>();
    ASSERT_TRUE(style.is());
    EXPECT_EQ(style->getElementNames().getLength(), 8);
    EXPECT_EQ(style->getByName(u"Fillers"_ustr), Any(false));
}

TEST_F(ChangeWatchTest, ProviderRefusesBadRequests)
{
    const auto provider =
        xoa::configuration::theDefaultProvider::get(comphelper::getProcessComponentContext());
    struct Row
    {
        const char* label;
        OUString service;
        xoa::uno::Sequence<Any> arguments;
    };
    // Each row differs from a valid request in one respect, so a failure points at one check. The
    // last path does exist, but it leads to a value, and only a node can be opened.
    const std::vector<Row> rows{
        {"unknown service",
         u"com.vix.orel.configuration.ConfigurationUpdateAccess"_ustr,
         {nodePathArgument(config::VELTO_NODE)}},
        {"no arguments", OUString(ACCESS_SERVICE), {}},
        {"nodepath not a string",
         OUString(ACCESS_SERVICE),
         {Any(xoa::beans::NamedValue{u"nodepath"_ustr, Any(true)})}},
        {"relative nodepath",
         OUString(ACCESS_SERVICE),
         {nodePathArgument(u"org.calyxa.Office.Linguistic")}},
        {"unknown node",
         OUString(ACCESS_SERVICE),
         {nodePathArgument(u"/org.calyxa.Office.Nothing")}},
        {"a value, not a node",
         OUString(ACCESS_SERVICE),
         {nodePathArgument(veltoKey(u"IsEnabled"))}},
    };
    // The rows ask for the common base exception, leaving the exact type open. The call without
    // arguments below fixes it to IllegalArgumentException.
    for (const auto& row : rows)
        EXPECT_THROW(provider->createInstanceWithArguments(row.service, row.arguments),
                     xoa::uno::Exception)
            << row.label;
    EXPECT_THROW(provider->createInstance(OUString(ACCESS_SERVICE)),
                 xoa::uno::IllegalArgumentException);
}

TEST_F(ChangeWatchTest, ListenerSeesTheNewValueWhenNotified)
{
    Reference<xoa::uno::XInterface> access;
    const auto listener = watch(config::VELTO_NODE, access);
    std::optional<bool> seen;
    // Reads the store from inside the notification. This must neither block nor return the old
    // value, so the new value has to be stored before listeners are called.
    listener->onChange = [&](const xu::ChangesEvent&)
    { seen = comphelper::config::getBool(veltoKey(u"IsEnabled")); };

    store().setValue(veltoKey(u"IsEnabled"), Any(true));

    ASSERT_EQ(listener->eventCount(), 1u);
    EXPECT_EQ(seen, true);
    const auto event = listener->events()[0];
    // The event's source is the access object the listener was added to. Identity is compared with
    // isSameObject because references to different interfaces of one object can hold different
    // pointers.
    EXPECT_TRUE(xoa::uno::isSameObject(listener->sources()[0], access.get()));
    ASSERT_EQ(event.Changes.getLength(), 1);
    EXPECT_EQ(accessorOf(event.Changes[0]), u"IsEnabled");
    EXPECT_EQ(event.Changes[0].Element, Any(true));
}

TEST_F(ChangeWatchTest, OneEventPerCommitListsEveryChange)
{
    Reference<xoa::uno::XInterface> access;
    const auto listener = watch(config::VELTO_NODE, access);

    // Three keys in one commit give one event, with the changes in the order of the commit. The
    // key in the Style group is reported with its path from the watched node, "Style/Fillers".
    store().commit({{veltoKey(u"IsEnabled"), Any(true)},
                    {veltoKey(u"Style/Fillers"), Any(true)},
                    {veltoKey(u"BaseURL"), Any(u"https://x.test"_ustr)}});
    ASSERT_EQ(listener->eventCount(), 1u);
    const auto changes = listener->events()[0].Changes;
    ASSERT_EQ(changes.getLength(), 3);
    EXPECT_EQ(accessorOf(changes[0]), u"IsEnabled");
    EXPECT_EQ(accessorOf(changes[1]), u"Style/Fillers");
    EXPECT_EQ(accessorOf(changes[2]), u"BaseURL");
    EXPECT_EQ(changes[2].Element, Any(u"https://x.test"_ustr));

    store().setValue(veltoKey(u"MessageLevel"), Any(std::int32_t(2)));
    EXPECT_EQ(listener->eventCount(), 2u);
}

TEST_F(ChangeWatchTest, WritingTheStoredValueIsNoChange)
{
    Reference<xoa::uno::XInterface> access;
    const auto listener = watch(config::VELTO_NODE, access);

    store().setValue(veltoKey(u"IsEnabled"), Any(false)); // the default
    store().setValue(veltoKey(u"MessageLevel"), Any(std::int32_t(0)));
    store().setValue(veltoKey(u"BaseURL"), Any()); // void, as stored
    store().setValue(veltoKey(u"Unknown"), Any()); // absent, stays absent
    // Nothing has changed from the defaults so far, so the reset must stay silent as well.
    store().resetToDefaults();
    EXPECT_EQ(listener->eventCount(), 0u);

    // Only what differs is listed; a value of another kind differs.
    store().commit({{veltoKey(u"IsEnabled"), Any(true)},
                    {veltoKey(u"Style/Old"), Any(false)},
                    {veltoKey(u"MessageLevel"), Any(std::int16_t(0))}});
    ASSERT_EQ(listener->eventCount(), 1u);
    const auto changes = listener->events()[0].Changes;
    ASSERT_EQ(changes.getLength(), 2);
    EXPECT_EQ(accessorOf(changes[0]), u"IsEnabled");
    EXPECT_EQ(accessorOf(changes[1]), u"MessageLevel");

    // The reset takes back both changes in one commit, hence one more event that lists two
    // entries.
    store().resetToDefaults();
    ASSERT_EQ(listener->eventCount(), 2u);
    EXPECT_EQ(listener->events()[1].Changes.getLength(), 2);
}

TEST_F(ChangeWatchTest, OnlyNodesAboveAChangeAreNotified)
{
    // Creates both nodes before anything watches them, since an unknown node cannot be opened.
    // Their names share a prefix on purpose: a plain prefix comparison of the paths would take Abc
    // for a child of Ab.
    store().commit({{u"/org.test/Ab/x"_ustr, Any(true)}, {u"/org.test/Abc/x"_ustr, Any(true)}});
    Reference<xoa::uno::XInterface> velto, parent, style, services, ab;
    const auto onVelto = watch(config::VELTO_NODE, velto);
    const auto onParent = watch(u"/org.calyxa.Office.Linguistic/GrammarChecking", parent);
    const auto onStyle = watch(veltoKey(u"Style"), style);
    // Done before the service node is watched, so this write is not counted. The later change to
    // fr-FR is then the first event there.
    store().setLocaleList(u"GrammarCheckers", u"xoa.lingu.Velto", {u"de-DE"_ustr});
    const auto onServices = watch(config::SERVICE_MANAGER_NODE, services);
    const auto onAb = watch(u"/org.test/Ab", ab);

    // One commit touches two separate trees. Each listener gets just the part below its own node,
    // so the parent's event lists one change and not two.
    store().commit({{veltoKey(u"IsEnabled"), Any(true)}, {u"/org.test/Abc/x"_ustr, Any(false)}});

    EXPECT_EQ(onVelto->eventCount(), 1u);
    ASSERT_EQ(onParent->eventCount(), 1u);
    ASSERT_EQ(onParent->events()[0].Changes.getLength(), 1);
    EXPECT_EQ(accessorOf(onParent->events()[0].Changes[0]), u"Velto/IsEnabled");
    EXPECT_EQ(onStyle->eventCount(), 0u);
    EXPECT_EQ(onServices->eventCount(), 0u);
    EXPECT_EQ(onAb->eventCount(), 0u) << "/org.test/Abc is not below /org.test/Ab";

    // The opposite check: a write to the service list reaches its own watcher, and the count for
    // the Velto node stays at 1.
    store().setLocaleList(u"GrammarCheckers", u"xoa.lingu.Velto", {u"fr-FR"_ustr});
    EXPECT_EQ(onServices->eventCount(), 1u);
    EXPECT_EQ(onVelto->eventCount(), 1u);
}

TEST_F(ChangeWatchTest, ListenerMayRemoveItselfAndAnotherDuringNotification)
{
    Reference<xoa::uno::XInterface> access;
    const auto first = watch(config::VELTO_NODE, access);
    Reference<RecordingListener> second(new RecordingListener), third(new RecordingListener);
    const auto notifier = notifierOf(access);
    notifier->addChangesListener(second);
    notifier->addChangesListener(third);
    // The first listener is called before the other two because it was added first. It removes
    // itself while it is running and the third before its turn, so the store must cope with a
    // listener list that shrinks during the round.
    first->onChange = [&](const xu::ChangesEvent&)
    {
        notifier->removeChangesListener(first);
        notifier->removeChangesListener(third);
    };

    store().setValue(veltoKey(u"IsEnabled"), Any(true));
    store().setValue(veltoKey(u"IsEnabled"), Any(false));

    EXPECT_EQ(first->eventCount(), 1u);
    // The second listener gets both commits: removing its neighbours must not make the round skip
    // it.
    EXPECT_EQ(second->eventCount(), 2u);
    EXPECT_EQ(third->eventCount(), 0u) << "removed before its turn came";
}

TEST_F(ChangeWatchTest, ListenerAddedDuringNotificationHearsTheNextCommit)
{
    Reference<xoa::uno::XInterface> access;
    const auto first = watch(config::VELTO_NODE, access);
    Reference<RecordingListener> late(new RecordingListener);
    // A listener added during a round is left out of that round. The second commit runs this
    // callback again, but a listener already registered is not added twice, so it still hears that
    // commit once.
    first->onChange = [&](const xu::ChangesEvent&)
    { notifierOf(access)->addChangesListener(late); };

    store().setValue(veltoKey(u"IsEnabled"), Any(true));
    EXPECT_EQ(late->eventCount(), 0u);
    store().setValue(veltoKey(u"IsEnabled"), Any(false));
    EXPECT_EQ(late->eventCount(), 1u);
}

TEST_F(ChangeWatchTest, ListenerMayCommitDuringNotification)
{
    Reference<xoa::uno::XInterface> access;
    const auto listener = watch(config::VELTO_NODE, access);
    listener->onChange = [&](const xu::ChangesEvent& event)
    {
        // Limits the inner commit to the IsEnabled event, so the event that the inner commit
        // causes does not commit again.
        if (accessorOf(event.Changes[0]) == u"IsEnabled")
            store().setValue(veltoKey(u"MessageLevel"), Any(std::int32_t(3)));
    };
    store().setValue(veltoKey(u"IsEnabled"), Any(true));
    ASSERT_EQ(listener->eventCount(), 2u);
    EXPECT_EQ(accessorOf(listener->events()[1].Changes[0]), u"MessageLevel");
    EXPECT_EQ(comphelper::config::getInt32(veltoKey(u"MessageLevel")), 3);
}

TEST_F(ChangeWatchTest, ThrowingListenerDoesNotStopTheOthers)
{
    // Captures the log from before the commit, because the listener's exception is expected to end
    // up there as one line instead of reaching the code that called setValue.
    logging::LogCapture log("config");
    Reference<xoa::uno::XInterface> access;
    const auto thrower = watch(config::VELTO_NODE, access);
    thrower->onChange = [](const xu::ChangesEvent&)
    { throw xoa::uno::RuntimeException(u"listener broke"_ustr); };
    // Added behind the throwing listener, so it is reached only if the round goes on after the
    // exception.
    Reference<RecordingListener> after(new RecordingListener);
    notifierOf(access)->addChangesListener(after);

    EXPECT_NO_THROW(store().setValue(veltoKey(u"IsEnabled"), Any(true)));
    EXPECT_EQ(after->eventCount(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("listener broke"), std::string::npos);
}

TEST_F(ChangeWatchTest, DestroyingTheAccessDisposesItsListeners)
{
    Reference<xoa::uno::XInterface> access;
    const auto listener = watch(config::VELTO_NODE, access);
    // A weak reference lets the test see the object's end without prolonging its life. The
    // variable cleared next must be the last strong reference.
    const cppu::WeakReferenceHelper weakAccess(access);
    access.clear();

    EXPECT_FALSE(weakAccess.get().is()) << "the store's registry must not keep the access alive";
    // Disposing the listener tells it, exactly once, that no more events will come. The commit
    // below confirms that none do.
    EXPECT_EQ(listener->disposings.load(), 1);
    store().setValue(veltoKey(u"IsEnabled"), Any(true));
    EXPECT_EQ(listener->eventCount(), 0u);
}

TEST_F(ChangeWatchTest, RegisteredListenerIsHeldByTheAccess)
{
    const auto access = openNode(config::VELTO_NODE);
    Reference<RecordingListener> listener(new RecordingListener);
    const cppu::WeakReferenceHelper weakListener(listener);
    // The calls are counted outside the listener because the test gives up its own reference to it
    // before the commit.
    std::atomic<int> calls{0};
    listener->onChange = [&](const xu::ChangesEvent&) { ++calls; };
    notifierOf(access)->addChangesListener(listener);
    notifierOf(access)->addChangesListener(listener); // the same listener is registered once
    // From here on the access object alone keeps the listener alive. If it held the listener
    // weakly, the commit below would count nothing.
    listener.clear();

    store().setValue(veltoKey(u"IsEnabled"), Any(true));
    // One call and not two, although the listener was added twice.
    EXPECT_EQ(calls.load(), 1);

    // Gets a strong reference back to name the listener for removal. One removal is enough after
    // two additions, and this reference must be cleared before the last check, or it would keep
    // the listener alive itself.
    auto strong = weakListener.get();
    ASSERT_TRUE(strong.is());
    notifierOf(access)->removeChangesListener(Reference<xu::XChangesListener>(strong, UNO_QUERY));
    strong.clear();
    EXPECT_FALSE(weakListener.get().is()) << "removal releases the listener";
}
} // namespace
} // namespace configtest
