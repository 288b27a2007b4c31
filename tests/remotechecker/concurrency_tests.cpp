// Many threads inside one checker at once: proofreading, ignoring rules, listeners coming and
// going and the configuration changing. Run under ThreadSanitizer too.
#include "fixture.hpp"

#include <linguistic/mutex.hpp>

#include <future>
#include <map>
#include <thread>

using namespace testsupport;

namespace
{
// Far longer than taking a free mutex ever takes; only a mutex held elsewhere runs it out.
constexpr std::chrono::seconds MUTEX_WAIT_LIMIT{10};
// How long the scripted server holds an answer at most, should the test never release it; the
// exchange's own limit is longer still.
constexpr std::chrono::seconds HOLD_LIMIT{30};
constexpr std::chrono::seconds EXCHANGE_LIMIT{60};

// Starts a thread that takes the linguistic mutex and answers whether it got it within the
// limit. The thread waits for the mutex as long as it takes; join it once the caller's work that
// might hold the mutex is over.
bool anotherThreadTakesTheMutex(std::vector<std::thread>& takers)
{
    auto taken = std::make_shared<std::promise<void>>();
    auto future = taken->get_future();
    takers.emplace_back(
        [taken]
        {
            std::lock_guard guard(linguistic::GetLinguMutex());
            taken->set_value();
        });
    return future.wait_for(MUTEX_WAIT_LIMIT) == std::future_status::ready;
}

void joinAll(std::vector<std::thread>& threads)
{
    for (auto& thread : threads)
        thread.join();
    threads.clear();
}

TEST_F(CheckerTest, HooksRunWithoutTheMutex)
{
    server.on("POST", "/check", {200, "R 0 1"});
    checker->setLocales({u"en-US"_ustr});
    std::vector<std::thread> takers;
    std::map<std::string, bool>
        mutexFree; // hook -> another thread took the mutex during every call
    checker->duringHook = [&](std::string_view hook)
    {
        const bool taken = anotherThreadTakesTheMutex(takers);
        const auto [it, fresh] = mutexFree.emplace(hook, taken);
        if (!fresh)
            it->second = it->second && taken;
    };

    proofread(u"Some text"_ustr);
    checker->hasLocale(EN_US);
    checker->getPropertyValues();
    checker->duringHook = nullptr;
    joinAll(takers);

    const std::map<std::string, bool> expected{
        {"isEnabled", true}, {"buildRequest", true}, {"parseResponse", true}, {"probe", true}};
    EXPECT_EQ(mutexFree, expected);
}

TEST_F(CheckerTest, ExchangeRunsWithoutTheMutex)
{
    std::promise<void> arrived, release;
    auto arrivedFuture = arrived.get_future();
    auto releaseFuture = release.get_future().share();
    server.onAny(
        [&arrived, releaseFuture](const RecordedRequest&)
        {
            arrived.set_value();
            releaseFuture.wait_for(HOLD_LIMIT);
            return Reply{200, "R 0 1"};
        });
    checker->requestTimeoutSeconds = EXCHANGE_LIMIT.count();
    std::thread proofreader([&] { proofread(u"Some text"_ustr); });
    const auto arrival = arrivedFuture.wait_for(HOLD_LIMIT);
    ASSERT_EQ(arrival, std::future_status::ready);

    std::vector<std::thread> takers;
    const bool taken = anotherThreadTakesTheMutex(takers);
    release.set_value();
    proofreader.join();
    joinAll(takers);
    EXPECT_TRUE(taken) << "the linguistic mutex is held while the server is asked";
}

TEST_F(CheckerTest, ListenersAreCalledWithoutTheMutex)
{
    std::vector<std::thread> takers;
    std::vector<bool> taken;
    xoa::uno::Reference<RecordingListener> listener(new RecordingListener);
    listener->onEvent = [&] { taken.push_back(anotherThreadTakesTheMutex(takers)); };
    checker->addLinguServiceEventListener(listener);
    checker->getLocales(); // subscribes

    config::ConfigurationStore::instance().setValue(TEST_NODE + u"/MessageLevel",
                                                    xoa::uno::Any(std::int32_t(1)));
    checker->broadcastProofreadAgain();
    joinAll(takers);
    EXPECT_EQ(taken, (std::vector<bool>{true, true}));
}

TEST_F(CheckerTest, EightThreadsAtOnceStayConsistent)
{
    server.on("POST", "/check", {200, "A 0 1\nB 1 1\nC 2 1"});
    checker->setLocales({u"en-US"_ustr});
    constexpr int THREADS = 8, ROUNDS = 200;
    std::atomic<int> malformed{0}, events{0};

    auto worker = [&](int id)
    {
        xoa::uno::Reference<RecordingListener> listener(new RecordingListener);
        listener->onEvent = [&] { ++events; };
        for (int i = 0; i < ROUNDS; ++i)
        {
            const OUString text =
                OUString::fromUtf8("paragraph " + std::to_string((id * 7 + i) % 13));
            switch ((id + i) % 4)
            {
            case 0:
            {
                const auto result = proofread(text);
                const auto r = rules(result);
                const bool ok = result.nBehindEndOfSentencePosition == text.getLength() &&
                                result.nStartOfNextSentencePosition == text.getLength() &&
                                result.xProofreader == checker && r.size() <= 3 &&
                                std::is_sorted(r.begin(), r.end());
                malformed += !ok;
                break;
            }
            case 1:
                if (i % 8 == 1)
                    checker->resetIgnoreRules();
                else
                    checker->ignoreRule(u"B"_ustr, EN_US);
                break;
            case 2:
                checker->addLinguServiceEventListener(listener);
                checker->hasLocale(EN_US);
                checker->removeLinguServiceEventListener(listener);
                break;
            case 3:
                config::ConfigurationStore::instance().setValue(
                    TEST_NODE + u"/MessageLevel", xoa::uno::Any(std::int32_t(id * 1000 + i)));
                break;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < THREADS; ++id)
        threads.emplace_back(worker, id);
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(malformed, 0);
    // Afterwards the checker still works as on the first day.
    checker->resetIgnoreRules();

    config::ConfigurationStore::instance().setValue(TEST_NODE + u"/MessageLevel",
                                                    xoa::uno::Any(std::int32_t(-1)));
    const auto fresh = rules(proofread(u"fresh paragraph"_ustr));
    EXPECT_EQ(fresh, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(CheckerTest, NotificationRacingDestructionNeverResurrects)
{
    // Each round: a checker subscribes, then its last reference goes while another thread
    // keeps committing changes that reach its listener.
    std::atomic<bool> stop{false};
    std::thread notifier(
        [&]
        {
            for (std::int32_t i = 0; !stop; ++i)
                config::ConfigurationStore::instance().setValue(TEST_NODE + u"/MessageLevel",
                                                                xoa::uno::Any(i));
        });
    constexpr int ROUNDS = 200;
    for (int round = 0; round < ROUNDS; ++round)
    {
        xoa::uno::Reference<ScriptedChecker> local(new ScriptedChecker(server.url()));
        local->getLocales();
        local.clear();
    }
    stop = true;
    notifier.join();
    SUCCEED();
}
} // namespace
