// ResultCache: LRU order, replacement, capacity edge cases and copy isolation.
#include <remotechecker.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using lingucomponent::remote::ResultCache;
namespace xl = xoa::linguistic2;

ResultCache::Findings findingsNamed(const std::string& rule, std::size_t count = 1)
{
    ResultCache::Findings findings(count);
    for (auto& f : findings)
        f.aRuleIdentifier = OUString::fromUtf8(rule);
    return findings;
}

struct LruCase
{
    const char* name;
    std::size_t capacity;
    // Space-separated steps: "+K" inserts K (findings named K, or "+K=V" named V), "?K" expects a
    // hit (or "?K=V" a hit with findings named V), "!K" expects a miss, "0K" inserts an empty list,
    // "e" checks empty, "c" clears, "#N" expects N entries.
    const char* steps;
};

void PrintTo(const LruCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResultCacheLru : public ::testing::TestWithParam<LruCase>
{
};

TEST_P(ResultCacheLru, FollowsTheSteps)
{
    ResultCache cache(GetParam().capacity);
    std::istringstream steps(GetParam().steps);
    std::string step;
    while (steps >> step)
    {
        SCOPED_TRACE(step);
        const std::string arg = step.substr(1);
        const auto eq = arg.find('=');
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
            EXPECT_FALSE(cache.find(OString(key)).has_value());
            break;
        case 'e':
            EXPECT_TRUE(cache.find(OString(key)).value().empty());
            break;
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
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultCache, HandsOutAndStoresCopies)
{
    ResultCache cache(10);
    auto given = findingsNamed("R", 2);
    cache.insert("key", given);
    given[0].aRuleIdentifier = u"changed"_ustr;
    given.clear();

    auto first = cache.find("key").value();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].aRuleIdentifier, u"R");
    first[0].aRuleIdentifier = u"changed"_ustr;
    first.pop_back();

    const auto second = cache.find("key").value();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].aRuleIdentifier, u"R");
}

TEST(ResultCache, KeysCompareByBytes)
{
    ResultCache cache(10);
    cache.insert(OString(std::string("a\0b", 3)), findingsNamed("X"));
    EXPECT_FALSE(cache.find("a").has_value());
    EXPECT_TRUE(cache.find(OString(std::string("a\0b", 3))).has_value());
}
} // namespace
