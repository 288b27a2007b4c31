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

constexpr std::size_t OBJECTS = 20000;
constexpr int READERS = 2;

// The readers hammer the weak link of the object that the main thread is about to release, and
// it releases the object once both are on it, so every release races their reads and their own
// releases; no thread starts per object. A strong reference they get must be to a live object.
TEST(WeakReferenceRace, LastReleaseAgainstReadersNeverResurrects)
{
    std::vector<std::atomic<int>> destroyed(OBJECTS);
    std::atomic<int> seenInDestructor{0};
    std::vector<cppu::WeakReferenceHelper> links(OBJECTS);
    std::vector<Reference<xl2::XProofreader>> objects;
    for (std::size_t i = 0; i < OBJECTS; ++i)
    {
        objects.emplace_back(new ProbeChecker(&destroyed[i],
                                              [&links, &seenInDestructor, i](ProbeChecker&)
                                              {
                                                  if (links[i].get().is())
                                                      seenInDestructor.fetch_add(1);
                                              }));
        links[i] = cppu::WeakReferenceHelper(objects[i]);
    }

    std::vector<std::atomic<int>> readersOn(OBJECTS); // readers that got object i from its link
    std::atomic<std::size_t> current{0};
    std::atomic<bool> done{false};
    std::atomic<int> dead{0};
    std::latch start(READERS + 1);
    std::vector<std::thread> readers;
    for (int r = 0; r < READERS; ++r)
        readers.emplace_back(
            [&]
            {
                std::size_t lastSeen = OBJECTS;
                start.arrive_and_wait();
                while (!done.load())
                {
                    const std::size_t i = current.load();
                    const Reference<xu::XInterface> strong = links[i].get();
                    if (!strong)
                        continue;
                    if (lastSeen != i)
                    {
                        lastSeen = i;
                        readersOn[i].fetch_add(1);
                    }
                    const Reference<xl2::XProofreader> checker(strong, xu::UNO_QUERY);
                    if (destroyed[i].load() != 0 || !checker ||
                        static_cast<ProbeChecker*>(checker.get())->marker() != MARKER)
                        dead.fetch_add(1);
                }
            });
    start.arrive_and_wait();
    for (std::size_t i = 0; i < OBJECTS; ++i)
    {
        current.store(i);
        // Released only once every reader is reading this link: the release meets their reads.
        while (readersOn[i].load() < READERS)
            std::this_thread::yield();
        objects[i].clear(); // the last reference of this thread, racing the readers' own
    }
    done.store(true);
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ(dead.load(), 0) << "a weak link handed out a dying object";
    EXPECT_EQ(seenInDestructor.load(), 0);
    std::size_t destroyedOnce = 0, emptyLinks = 0;
    for (std::size_t i = 0; i < OBJECTS; ++i)
    {
        destroyedOnce += destroyed[i].load() == 1;
        emptyLinks += !links[i].get().is();
    }
    EXPECT_EQ(destroyedOnce, OBJECTS);
    EXPECT_EQ(emptyLinks, OBJECTS);
}

TEST(WeakReferenceRace, ConcurrentCopiesAndReleasesDestroyOnce)
{
    // Many threads copy and drop references to one object; it dies once, after the last.
    constexpr int COPIERS = 4;
    constexpr int COPIES_PER_THREAD = 20000;
    std::atomic<int> destroyed{0};
    Reference<xl2::XProofreader> checker(new ProbeChecker(&destroyed));
    const cppu::WeakReferenceHelper weak(checker);
    std::vector<std::thread> threads;
    std::latch start(COPIERS + 1);
    for (int t = 0; t < COPIERS; ++t)
        threads.emplace_back(
            [&, copy = checker]
            {
                start.arrive_and_wait();
                for (int i = 0; i < COPIES_PER_THREAD; ++i)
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
