// The speller's pool of handles and the shared suggestion cache.
#include "speller.hpp"
#include "suggestioncache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using veltoserver::Speller;
using veltoserver::SuggestionCache;

namespace
{
// The tests that need a real dictionary skip themselves when this file is absent, so a machine
// without it doesn't report failures.
constexpr const char* ENGLISH_AFF = "/usr/share/hunspell/en_US.aff";
// Far more than the single word the suggestion test stores, so eviction can't affect its counts.
constexpr std::size_t CACHE_ENTRIES = 100;
} // namespace

TEST(SuggestionCache, EvictsTheLeastRecentlyUsedWord)
{
    SuggestionCache cache(2);
    cache.insert("recieve", {"receive"});
    cache.insert("wich", {"which"});
    // The lookup itself counts as a use. Without it "recieve" would be the oldest entry and the
    // third insert would evict it instead of "wich".
    ASSERT_TRUE(cache.find("recieve")); // now the most recent
    cache.insert("untill", {"until"});
    EXPECT_EQ(cache.size(), 2U);
    EXPECT_FALSE(cache.find("wich"));
    EXPECT_EQ(cache.find("recieve").value(), std::vector<std::string>{"receive"});
    EXPECT_EQ(cache.find("untill").value(), std::vector<std::string>{"until"});
}

TEST(SuggestionCache, ManyThreadsShareItWithoutLosingEntries)
{
    constexpr int THREADS = 8;
    constexpr int WORDS = 200;
    // Capacity equals the number of distinct words, 8 * 200 = 1600, so nothing has to be evicted
    // and a smaller final size means an insert was lost.
    SuggestionCache cache(THREADS * WORDS);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < WORDS; ++i)
                {
                    const std::string word = std::to_string(t) + "-" + std::to_string(i);
                    cache.insert(word, {word + "!"});
                    // Every thread also reads what the others write.
                    const std::string other =
                        std::to_string((t + 1) % THREADS) + "-" + std::to_string(i);
                    // A miss is fine, as the neighbour may not have written that word yet; only a
                    // wrong value counts. Thread 7 reads the words of thread 0.
                    if (const auto found = cache.find(other); found && found->at(0) != other + "!")
                        ++wrong;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cache.size(), static_cast<std::size_t>(THREADS * WORDS));
}

TEST(SpellerPool, HandlesAreLoadedOnlyWhenAllAreLeasedAndNeverBeyondTheLimit)
{
    if (!std::filesystem::exists(ENGLISH_AFF))
        GTEST_SKIP() << "no English dictionary at " << ENGLISH_AFF;
    constexpr std::size_t MAX_HANDLES = 2;
    Speller speller(ENGLISH_AFF, MAX_HANDLES, CACHE_ENTRIES);
    EXPECT_EQ(speller.handlesLoaded(), 1U);
    {
        const Speller::Lease one = speller.lease();
        EXPECT_TRUE(one.spell("receive"));
    }
    {
        const Speller::Lease again = speller.lease(); // the returned handle is reused
        EXPECT_EQ(speller.handlesLoaded(), 1U);
        // Not const, because it is moved from below to give its handle back.
        Speller::Lease second = speller.lease();
        EXPECT_EQ(speller.handlesLoaded(), 2U);

        // A third request waits for a handle instead of loading one more.
        std::atomic<bool> served{false};
        std::thread third(
            [&]
            {
                const Speller::Lease lease = speller.lease();
                served = !lease.spell("recieve");
            });
        EXPECT_EQ(speller.handlesLoaded(), 2U);
        {
            // The moved lease ends with this block and frees its handle. This must come before the
            // join, or the test would wait for a thread that is itself waiting for a handle.
            const Speller::Lease released = std::move(second);
        }
        third.join();
        EXPECT_TRUE(served.load());
    }
    // Returned handles stay loaded, so the count doesn't drop once the leases are gone.
    EXPECT_EQ(speller.handlesLoaded(), MAX_HANDLES);
}

TEST(SpellerPool, SuggestionsAreCachedOncePerWord)
{
    if (!std::filesystem::exists(ENGLISH_AFF))
        GTEST_SKIP() << "no English dictionary at " << ENGLISH_AFF;
    constexpr std::size_t MAX_PROPOSALS = 3;
    Speller speller(ENGLISH_AFF, 1, CACHE_ENTRIES);
    const Speller::Lease lease = speller.lease();
    const auto first = lease.suggest("recieve", MAX_PROPOSALS);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], "receive");
    EXPECT_LE(first.size(), MAX_PROPOSALS);
    EXPECT_EQ(speller.cachedWords(), 1U);
    EXPECT_EQ(lease.suggest("recieve", MAX_PROPOSALS), first);
    // A smaller limit is served from the same entry: the count below stays at 1, so the limit
    // isn't part of what identifies a cached word.
    EXPECT_EQ(lease.suggest("recieve", 1), std::vector<std::string>{"receive"});
    EXPECT_EQ(speller.cachedWords(), 1U);
}
