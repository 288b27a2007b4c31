// The configuration under several threads: commits, typed reads, access objects coming and
// going and listeners added and removed, all at once.
#include "configfixture.hpp"

#include <comphelper/processfactory.hpp>
#include <xoa/beans.hpp>

#include <thread>

namespace configtest
{
namespace
{
using xoa::uno::Any;
using xoa::uno::Reference;

constexpr int WRITERS = 4;
constexpr int COMMITS_PER_WRITER = 300;
constexpr int READERS = 3;
constexpr int WATCHERS = 3;

Reference<xoa::uno::XInterface> openVelto()
{
    return xoa::configuration::theDefaultProvider::get(comphelper::getProcessComponentContext())
        ->createInstanceWithArguments(
            u"com.vix.orel.configuration.ConfigurationAccess"_ustr,
            {Any(xoa::beans::NamedValue{u"nodepath"_ustr, Any(OUString(config::VELTO_NODE))})});
}

Reference<xu::XChangesNotifier> notifierOf(const Reference<xoa::uno::XInterface>& access)
{
    return Reference<xu::XChangesNotifier>(access, xoa::uno::UNO_QUERY);
}

TEST_F(ConfigurationTest, CommitsReadsAndListenersRunTogether)
{
    config::registerDefaultProvider();
    const auto steady = openVelto();
    Reference<RecordingListener> counter(new RecordingListener);
    std::atomic<int> badEvents{0};
    counter->onChange = [&](const xu::ChangesEvent& event)
    {
        // Each commit below changes two keys at once: its event lists both.
        if (event.Changes.getLength() != 2)
            ++badEvents;
        // Reading inside a notification must not deadlock with other commits.
        (void)comphelper::config::getInt32(veltoKey(u"SpellcheckingLevel"));
    };
    notifierOf(steady)->addChangesListener(counter);

    std::atomic<int> writersLeft{WRITERS};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w)
        threads.emplace_back(
            [&, w]
            {
                for (int i = 0; i < COMMITS_PER_WRITER; ++i)
                {
                    // Values no commit wrote before (nor the default 0): both keys change.
                    const std::int32_t level = w * COMMITS_PER_WRITER + i + 1;
                    store().commit({{veltoKey(u"SpellcheckingLevel"), Any(level)},
                                    {veltoKey(u"MessageLevel"), Any(-level)}});
                }
                --writersLeft;
            });
    for (int r = 0; r < READERS; ++r)
        threads.emplace_back(
            [&]
            {
                while (writersLeft.load() > 0)
                {
                    const auto level =
                        comphelper::config::getInt32(veltoKey(u"SpellcheckingLevel"));
                    if (level < 0 || level > WRITERS * COMMITS_PER_WRITER)
                        ++badReads;
                    (void)comphelper::config::getBool(veltoKey(u"Style/Fillers"));
                    (void)comphelper::config::getStringList(veltoKey(u"PropertySets"));
                }
            });
    for (int t = 0; t < WATCHERS; ++t)
        threads.emplace_back(
            [&]
            {
                while (writersLeft.load() > 0)
                {
                    // Access objects come and go while commits walk the registry.
                    const auto access = openVelto();
                    Reference<RecordingListener> listener(new RecordingListener);
                    // Weak and raw links only: the listener may run on a committing thread after
                    // this scope is gone, and must not keep its access object alive.
                    const cppu::WeakReferenceHelper weakAccess(access);
                    RecordingListener* self = listener.get();
                    listener->onChange = [weakAccess, self](const xu::ChangesEvent&)
                    {
                        if (const auto alive = weakAccess.get())
                            notifierOf(alive)->removeChangesListener(self);
                    };
                    notifierOf(access)->addChangesListener(listener);
                    notifierOf(steady)->addChangesListener(listener);
                    notifierOf(steady)->removeChangesListener(listener);
                }
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(counter->eventCount(), std::size_t(WRITERS * COMMITS_PER_WRITER))
        << "one event per commit";
    EXPECT_EQ(badEvents.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
}
} // namespace
} // namespace configtest
