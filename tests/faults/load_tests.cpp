// One checker proofreading from eight threads against the in-process reference server while the
// configuration changes every few milliseconds and event listeners come and go: every result is
// well formed, none is lost, and a sample matches a calm single-threaded run.
#include "faultfixture.hpp"

#include <veltoserver/referenceserver.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace
{
// Sanitizers slow the client and the in-process server alike; fewer paragraphs keep the run to
// a few seconds there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::size_t PARAGRAPHS = 2000;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr std::size_t PARAGRAPHS = 2000;
#else
constexpr std::size_t PARAGRAPHS = 10000;
#endif
#else
constexpr std::size_t PARAGRAPHS = 10000;
#endif
constexpr std::size_t WORKERS = 8;
constexpr std::size_t REPEATED_TEXTS = 16; // every third paragraph is one of these
constexpr std::size_t SAMPLE_EVERY = 97;

const std::set<std::u16string> SERVER_RULES = {u"SPELLING", u"REPEATED_WORD", u"FILLER_WORD",
                                               u"LONG_SENTENCE"};

// Distinct paragraphs with a filler word and a repeated word, every fiftieth also a misspelling
// (Hunspell's suggestions are the server's dear part); repeated ones drawn from a small set.
OUString paragraph(std::size_t i)
{
    if (i % 3 == 0)
    {
        const std::size_t k = (i / 3) % REPEATED_TEXTS;
        return OUString::fromUtf8("This shared text " + std::to_string(k) +
                                  " is really the the same.");
    }
    std::string text = "Paragraph " + std::to_string(i) + " is basically short and and clear";
    if (i % 50 == 1)
        text += ", we recieve it";
    return OUString::fromUtf8(text + ".");
}

OUString documentId(std::size_t i)
{
    return OUString::fromUtf8("doc-" + std::to_string(i));
}

// Counts the events it gets; every other one removes itself from the checker while it handles
// its first event, as a host tearing down a view might.
class CountingListener : public cppu::WeakImplHelper<xl::XLinguServiceEventListener>
{
public:
    CountingListener(CheckerBase* checker, bool leavesOnEvent)
        : m_checker(checker), m_leavesOnEvent(leavesOnEvent)
    {
    }

    void processLinguServiceEvent(const xl::LinguServiceEvent& event) override
    {
        EXPECT_EQ(event.nEvent, xl::LinguServiceEventFlags::PROOFREAD_AGAIN);
        if (++events == 1 && m_leavesOnEvent)
            m_checker->removeLinguServiceEventListener(this);
    }
    void disposing(const xoa::lang::EventObject&) override {}

    std::atomic<int> events{0};

private:
    CheckerBase* const m_checker;
    const bool m_leavesOnEvent;
};

// Runs until stopped, pausing between steps on a condition so that stopping is immediate.
class Pacer
{
public:
    bool pause(std::chrono::milliseconds step)
    {
        std::unique_lock lock(m_mutex);
        return !m_changed.wait_for(lock, step, [this] { return m_stopped; });
    }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
};

class LoadTest : public FaultTest
{
protected:
    void SetUp() override
    {
        FaultTest::SetUp();
        server.start();
        setVeltoSetting(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(server.url())));
    }
    void TearDown() override
    {
        FaultTest::TearDown();
        server.stop();
    }

    veltoserver::ReferenceServer server{veltoserver::ServerOptions{}};
};

TEST_F(LoadTest, EightThreadsWhileSettingsAndListenersChangeLoseNothing)
{
    checker = new VeltoChecker;
    std::vector<xl::ProofreadingResult> results(PARAGRAPHS);
    std::atomic<std::size_t> calls{0};

    Pacer pacer;
    std::atomic<int> changes{0};
    std::thread changer(
        [&]
        {
            for (bool fillers = false; pacer.pause(2ms); fillers = !fillers)
            {
                setVeltoSetting(u"Style/Fillers", xoa::uno::Any(fillers));
                setVeltoSetting(u"MessageLevel", xoa::uno::Any(std::int32_t(fillers ? 1 : 0)));
                ++changes;
            }
        });
    std::thread listeners(
        [&]
        {
            std::vector<xoa::uno::Reference<CountingListener>> registered;
            for (std::size_t n = 0; pacer.pause(1ms); ++n)
            {
                xoa::uno::Reference<CountingListener> listener(
                    new CountingListener(checker.get(), n % 2 == 0));
                const bool added = checker->addLinguServiceEventListener(listener.get());
                EXPECT_TRUE(added);
                registered.push_back(listener);
                if (registered.size() > 4)
                {
                    checker->removeLinguServiceEventListener(registered.front().get());
                    registered.erase(registered.begin());
                }
            }
            for (const auto& listener : registered)
                checker->removeLinguServiceEventListener(listener.get());
        });

    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < WORKERS; ++w)
        workers.emplace_back(
            [&, w]
            {
                for (std::size_t i = w; i < PARAGRAPHS; i += WORKERS)
                {
                    const OUString text = paragraph(i);
                    results[i] = checker->doProofreading(documentId(i), text, EN_US, 0,
                                                         text.getLength(), {});
                    ++calls;
                }
            });
    for (auto& worker : workers)
        worker.join();
    pacer.stop();
    changer.join();
    listeners.join();

    EXPECT_EQ(calls.load(), PARAGRAPHS);
    EXPECT_GT(changes.load(), 0);
    // Nothing failed on the way: a failed exchange would have been logged.
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    std::size_t withFindings = 0;
    for (std::size_t i = 0; i < PARAGRAPHS; ++i)
    {
        const auto& result = results[i];
        const OUString text = paragraph(i);
        ASSERT_EQ(result.aDocumentIdentifier, documentId(i)) << i;
        ASSERT_EQ(result.aText, text) << i;
        ASSERT_EQ(result.nBehindEndOfSentencePosition, text.getLength()) << i;
        ASSERT_EQ(result.nStartOfNextSentencePosition, text.getLength()) << i;
        ASSERT_EQ(result.xProofreader.get(), static_cast<xl::XProofreader*>(checker.get())) << i;
        withFindings += result.aErrors.hasElements();
        for (const auto& error : result.aErrors)
        {
            ASSERT_GE(error.nErrorStart, 0) << i;
            ASSERT_GT(error.nErrorLength, 0) << i;
            ASSERT_LE(error.nErrorStart + error.nErrorLength, text.getLength()) << i;
            ASSERT_TRUE(SERVER_RULES.contains(std::u16string(error.aRuleIdentifier.view())))
                << i << ": " << error.aRuleIdentifier.toStdString();
        }
    }
    // Every paragraph has a repeated word, so each came back with findings.
    EXPECT_EQ(withFindings, PARAGRAPHS);

    // The listeners still hear of a change once the storm is over.
    xoa::uno::Reference<CountingListener> last(new CountingListener(checker.get(), false));
    const bool added = checker->addLinguServiceEventListener(last.get());
    ASSERT_TRUE(added);
    const OUString fillersKey = OUString(config::VELTO_NODE) + u"/Style/Fillers";
    const bool fillersNow =
        config::ConfigurationStore::instance().getValue(fillersKey.view()).get<bool>();
    setVeltoSetting(u"Style/Fillers", xoa::uno::Any(!fillersNow));
    EXPECT_EQ(last->events.load(), 1);
    checker->removeLinguServiceEventListener(last.get());

    // A sample against a calm run on a fresh checker, under each value of the switch that changes
    // the findings; each paragraph's findings must be those of one of them.
    std::vector<std::size_t> sample;
    for (std::size_t i = 0; i < PARAGRAPHS; i += SAMPLE_EVERY)
        sample.push_back(i);
    std::vector<xoa::uno::Sequence<xl::SingleProofreadingError>> calm[2];
    for (const bool fillers : {false, true})
    {
        setVeltoSetting(u"Style/Fillers", xoa::uno::Any(fillers));
        xoa::uno::Reference<VeltoChecker> fresh(new VeltoChecker);
        for (const std::size_t i : sample)
        {
            const OUString text = paragraph(i);
            calm[fillers].push_back(
                fresh->doProofreading(documentId(i), text, EN_US, 0, text.getLength(), {}).aErrors);
        }
    }
    for (std::size_t s = 0; s < sample.size(); ++s)
    {
        const auto& findings = results[sample[s]].aErrors;
        EXPECT_TRUE(findings == calm[0][s] || findings == calm[1][s]) << "paragraph " << sample[s];
        EXPECT_NE(calm[0][s], calm[1][s]) << "paragraph " << sample[s]; // the switch matters
    }
    EXPECT_TRUE(log.lines().empty());
}
} // namespace
