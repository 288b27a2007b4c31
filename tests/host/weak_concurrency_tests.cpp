// Weak links raced against the last release: a link read on another thread either keeps the
// object alive while it holds it, or comes back empty; it never hands out a dying object.
#include "probeobjects.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace
{
using namespace velto::test;
using xu::Reference;

constexpr int ITERATIONS = 2000;
constexpr long MAX_READS_PER_ITERATION = 10'000'000; // bounds a reader that would never see empty

// Reads the weak link until it comes back empty; every strong reference it gets must be to a
// live object. Answers how many reads gave the object, or -1 on a dead one.
long readUntilEmpty(const cppu::WeakReferenceHelper& weak, const std::atomic<int>& destroyed)
{
    long live = 0;
    for (long i = 0; i < MAX_READS_PER_ITERATION; ++i)
    {
        const Reference<xu::XInterface> strong = weak.get();
        if (!strong)
            return live;
        const Reference<xl2::XProofreader> checker(strong, xu::UNO_QUERY);
        if (destroyed.load() != 0 || !checker ||
            static_cast<ProbeChecker*>(checker.get())->marker() != 42)
            return -1;
        ++live;
    }
    ADD_FAILURE() << "weak link still yields the object after its last reference went";
    return live;
}

TEST(WeakReferenceRace, LastReleaseAgainstReadersNeverResurrects)
{
    for (int round = 0; round < ITERATIONS; ++round)
    {
        std::atomic<int> destroyed{0};
        std::atomic<int> seenInDestructor{0};
        auto shared = std::make_shared<cppu::WeakReferenceHelper>();
        Reference<xl2::XProofreader> checker(new ProbeChecker(&destroyed,
                                                              [&](ProbeChecker&)
                                                              {
                                                                  if (shared->get().is())
                                                                      seenInDestructor.fetch_add(1);
                                                              }));
        *shared = cppu::WeakReferenceHelper(checker);

        std::latch start(3);
        long readsA = 0, readsB = 0;
        std::thread readerA(
            [&]
            {
                start.arrive_and_wait();
                readsA = readUntilEmpty(*shared, destroyed);
            });
        std::thread readerB(
            [&]
            {
                start.arrive_and_wait();
                readsB = readUntilEmpty(*shared, destroyed);
            });
        start.arrive_and_wait();
        checker.clear(); // the last reference of this thread, racing the readers' own
        readerA.join();
        readerB.join();

        ASSERT_GE(readsA, 0) << "round " << round;
        ASSERT_GE(readsB, 0) << "round " << round;
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
        ASSERT_EQ(seenInDestructor.load(), 0) << "round " << round;
        ASSERT_FALSE(shared->get().is());
    }
}

TEST(WeakReferenceRace, ConcurrentCopiesAndReleasesDestroyOnce)
{
    // Many threads copy and drop references to one object; it dies once, after the last.
    std::atomic<int> destroyed{0};
    Reference<xl2::XProofreader> checker(new ProbeChecker(&destroyed));
    const cppu::WeakReferenceHelper weak(checker);
    std::vector<std::thread> threads;
    std::latch start(5);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, copy = checker]
            {
                start.arrive_and_wait();
                for (int i = 0; i < 20000; ++i)
                {
                    Reference<xl::XServiceInfo> info(copy, xu::UNO_QUERY);
                    const Reference<xu::XInterface> again = weak.get();
                    EXPECT_TRUE(again.is());
                }
            });
    start.arrive_and_wait();
    checker.clear();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(weak.get().is());
}
} // namespace
