// Many threads inside one checker at once: proofreading, ignoring rules, listeners coming and
// going and the configuration changing. Run under ThreadSanitizer too.
#include "fixture.hpp"

#include <thread>

using namespace testsupport;

namespace
{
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
    EXPECT_EQ(rules(proofread(u"fresh paragraph"_ustr)), (std::vector<std::string>{"A", "B", "C"}));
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
    for (int round = 0; round < 200; ++round)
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
