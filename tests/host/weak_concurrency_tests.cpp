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

constexpr std::size_t OBJECTS = 1500;
constexpr int READERS = 2;
// Bounds the reads of one link, should it never come back empty (the checks at the end then
// find the object alive).
constexpr long MAX_READS_PER_OBJECT = 10'000'000;

// Polls an atomic a little before sleeping on it: a thread that is running anyway sees the change
// at once, one that is not costs no processor time while it waits.
template <class T> void awaitChange(const std::atomic<T>& value, T old)
{
    constexpr int POLLS = 4096;
    for (int i = 0; i < POLLS; ++i)
        if (value.load() != old)
            return;
    value.wait(old);
}

// For each object in turn the readers wake up, say they are there and read its weak link until
// it comes back empty, while the main thread drops the last reference it holds: every release
// races their reads and their own releases. Nobody spins for long while waiting for the next
// object, and no thread starts per object. A strong reference a reader gets must be live.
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

    // current: the object the readers are to read, OBJECTS when they are to stop.
    std::atomic<std::size_t> current{OBJECTS + 1};
    std::atomic<int> ready{0}; // readers on the current object
    std::atomic<int> dead{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < READERS; ++r)
        readers.emplace_back(
            [&]
            {
                for (std::size_t seen = OBJECTS + 1;;)
                {
                    awaitChange(current, seen);
                    const std::size_t i = seen = current.load();
                    if (i == OBJECTS)
                        return;
                    ready.fetch_add(1);
                    ready.notify_all();
                    for (long reads = 0; reads < MAX_READS_PER_OBJECT; ++reads)
                    {
                        const Reference<xu::XInterface> strong = links[i].get();
                        if (!strong)
                            break;
                        const Reference<xl2::XProofreader> checker(strong, xu::UNO_QUERY);
                        if (destroyed[i].load() != 0 || !checker ||
                            static_cast<ProbeChecker*>(checker.get())->marker() != MARKER)
                            dead.fetch_add(1);
                    }
                }
            });
    for (std::size_t i = 0; i < OBJECTS; ++i)
    {
        ready.store(0);
        current.store(i);
        current.notify_all();
        for (int r = ready.load(); r < READERS; r = ready.load())
            awaitChange(ready, r);
        objects[i].clear(); // the last reference of this thread, racing the readers' own
    }
    current.store(OBJECTS);
    current.notify_all();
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
