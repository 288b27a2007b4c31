// ResultCache: LRU order, replacement, capacity edge cases and copy isolation.
#include <casename.hpp>
#include <remotechecker.hpp>

#include <gtest/gtest.h>

#include <memory_resource>
#include <sstream>

namespace
{
using lingucomponent::remote::ResultCache;
using testsupport::LabelName;
namespace xl = xoa::linguistic2;

constexpr std::size_t CAPACITY = 10; // the checker's

// All findings of the list get the same rule name, which lets a test recognise later which insert
// a hit came from.
ResultCache::Findings findingsNamed(const std::string& rule, std::size_t count = 1)
{
    ResultCache::Findings findings(count);
    for (auto& f : findings)
        f.aRuleIdentifier = OUString::fromUtf8(rule);
    return findings;
}

// A case is a small script run against a fresh cache, so a new scenario needs a table row and no
// new code.
struct LruCase
{
    const char* label;
    std::size_t capacity;
    // Space-separated steps: "+K" inserts K (findings named K, or "+K=V" named V), "?K" expects a
    // hit (or "?K=V" a hit with findings named V), "!K" expects a miss, "0K" inserts an empty list,
    // "e" checks empty, "c" clears, "#N" expects N entries.
    const char* steps;
};

void PrintTo(const LruCase& c, std::ostream* out)
{
    *out << c.label;
}

class ResultCacheLru : public ::testing::TestWithParam<LruCase>
{
};

// Interprets the script: the first character of a step picks the action and the rest is its
// argument.
TEST_P(ResultCacheLru, FollowsTheSteps)
{
    ResultCache cache(GetParam().capacity);
    std::istringstream steps(GetParam().steps);
    std::string step;
    // Splitting at white space means that a key or value cannot contain a space.
    while (steps >> step)
    {
        // Adds the step to each failure message, since all steps share the same few assertions.
        SCOPED_TRACE(step);
        // For a step of one character, such as "c", this is the empty string: substr accepts a
        // position equal to the length.
        const std::string arg = step.substr(1);
        const auto eq = arg.find('=');
        // "A=X" gives key A and value X. Without "=", substr takes the whole argument, so "A" is
        // both key and value.
        const std::string key = arg.substr(0, eq),
                          value = eq == std::string::npos ? key : arg.substr(eq + 1);
        switch (step[0])
        {
        case '+':
            cache.insert(OString(key), findingsNamed(value));
            break;
        case '0':
            cache.insert(OString(key), {});
            break;
        case '?':
        {
            // Even a plain "?K" changes the state, because a hit makes the entry the most recent
            // one. The order of such steps is part of the case.
            const auto hit = cache.find(OString(key));
            ASSERT_TRUE(hit.has_value());
            if (eq != std::string::npos)
            {
                ASSERT_EQ(hit->size(), 1u);
                EXPECT_EQ(hit->front().aRuleIdentifier.toStdString(), value);
            }
            break;
        }
        case '!':
        {
            const auto miss = cache.find(OString(key));
            EXPECT_FALSE(miss.has_value());
            break;
        }
        case 'e':
        {
            const auto hit = cache.find(OString(key));
            // An assertion that stops the test, because reading an empty optional below would be
            // undefined.
            ASSERT_TRUE(hit.has_value());
            EXPECT_TRUE(hit->empty());
            break;
        }
        case 'c':
            cache.clear();
            break;
        case '#':
            EXPECT_EQ(cache.size(), std::stoul(arg));
            break;
        default:
            FAIL() << "bad step";
        }
    }
}

// In "FindPromotes" the hit on A leaves B the oldest of ten, so K evicts B. In the replacing case,
// "+A=X" keeps the size at 3 and moves A to the front, so D evicts B. A capacity of 0 must drop
// each insert at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultCacheLru,
    ::testing::Values(
        LruCase{"EleventhInsertEvictsTheFirst", 10,
                "+A +B +C +D +E +F +G +H +I +J #10 +K #10 !A ?B ?K"},
        LruCase{"FindPromotes", 10, "+A +B +C +D +E +F +G +H +I +J ?A +K !B ?A ?C ?K #10"},
        LruCase{"InsertOfPresentKeyReplacesAndPromotes", 3, "+A +B +C +A=X #3 +D !B ?A=X ?C ?D"},
        LruCase{"MissChangesNothing", 2, "+A +B !Z +C !A ?B ?C"},
        LruCase{"EmptyFindingsAreAHit", 2, "0A eA #1"},
        LruCase{"ClearForgetsAndStartsAfresh", 2, "+A +B c !A !B #0 +C +D +E !C ?D ?E"},
        LruCase{"CapacityZeroStaysEmpty", 0, "+A #0 !A 0B #0 !B"},
        LruCase{"CapacityOneKeepsTheNewest", 1, "+A +B !A ?B #1"}),
    LabelName());

// Changes the caller's list after the insert and then a list that was handed out. Neither may show
// in a later find.
TEST(ResultCache, HandsOutAndStoresCopies)
{
    ResultCache cache(CAPACITY);
    auto given = findingsNamed("R", 2);
    cache.insert("key", given);
    given[0].aRuleIdentifier = u"changed"_ustr;
    given.clear();

    // A list of the test's own; shortening and renaming it must leave the entry with two findings
    // named R.
    auto first = cache.find("key").value();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].aRuleIdentifier, u"R");
    first[0].aRuleIdentifier = u"changed"_ustr;
    first.pop_back();

    const auto second = cache.find("key").value();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].aRuleIdentifier, u"R");
}

// Counts the bytes allocated through it and not yet given back.
class CountingResource final : public std::pmr::memory_resource
{
public:
    std::size_t outstanding() const { return m_outstanding; }
    std::size_t allocations() const { return m_allocations; }

private:
    // Forwards to new_delete_resource by name. Going through the default resource would call this
    // method again without end while the object is itself installed as the default.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        m_outstanding += bytes;
        ++m_allocations;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    // The size must match the one allocated, or the unsigned total would not return to zero.
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        m_outstanding -= bytes;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    // Two counters are interchangeable only if they are the same object, since each keeps its own
    // total.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    std::size_t m_outstanding = 0;
    std::size_t m_allocations = 0;
};

// Pins down that clear returns the bucket array as well as the nodes, by counting what is still
// allocated.
TEST(ResultCache, AllocatesThroughTheDefaultResourceAndClearGivesEverythingBack)
{
    constexpr std::size_t ENTRIES = 50; // enough for the hash map to grow its bucket array
    // Declared before the cache, so it is destroyed after it and can still take back the cache's
    // memory.
    CountingResource counting;
    // The counter is the default only while the cache is constructed. Restoring the old one
    // straight away keeps other users of the default resource out of the count.
    std::pmr::memory_resource* const previous = std::pmr::set_default_resource(&counting);
    ResultCache cache(ENTRIES);
    // The resource in force at construction is the one the cache keeps using.
    std::pmr::set_default_resource(previous);

    for (std::size_t i = 0; i < ENTRIES; ++i)
        cache.insert(OString("key " + std::to_string(i)), findingsNamed("R"));
    // Fifty entries mean at least 100 allocations; the growing bucket array adds more, hence a
    // lower bound.
    EXPECT_GE(counting.allocations(), 2 * ENTRIES) << "a list node and a map node per entry";
    EXPECT_GT(counting.outstanding(), 0u);

    cache.clear();
    EXPECT_EQ(counting.outstanding(), 0u) << "clear keeps memory, the bucket array perhaps";
    // A cleared cache must still accept entries, and a second clear must again bring the total to
    // zero.
    cache.insert("again", findingsNamed("R"));
    const auto hit = cache.find("again");
    EXPECT_TRUE(hit.has_value());
    cache.clear();
    EXPECT_EQ(counting.outstanding(), 0u);
}

TEST(ResultCache, KeysCompareByBytes)
{
    ResultCache cache(CAPACITY);
    // The length 3 is needed: built from the bare literal, the string would end at the zero byte
    // and be just "a", the very key that must miss.
    cache.insert(OString(std::string("a\0b", 3)), findingsNamed("X"));
    const auto prefix = cache.find("a");
    const auto whole = cache.find(OString(std::string("a\0b", 3)));
    EXPECT_FALSE(prefix.has_value());
    EXPECT_TRUE(whole.has_value());
}
} // namespace
