// Figure 7: the result cache's memory is bounded by its capacity and clear gives it back: once
// full (and past its first evictions) it holds the same bytes after 10,000 inserts as after 20.
// Counted twice: through a counting std::pmr::memory_resource made the default before the
// cache is built (its containers), and through the global allocator (also the keys and
// findings, whose storage the cache keeps alive).
#include <remotechecker.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory_resource>
#include <new>

namespace
{
std::atomic<long long> g_heapBytes{0};

class CountingResource final : public std::pmr::memory_resource
{
public:
    long long outstanding() const { return m_outstanding; }
    long long allocations() const { return m_allocations; }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        void* p = std::pmr::new_delete_resource()->allocate(bytes, alignment);
        m_outstanding += static_cast<long long>(bytes);
        ++m_allocations;
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
        m_outstanding -= static_cast<long long>(bytes);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    std::atomic<long long> m_outstanding{0}, m_allocations{0};
};

namespace xl = xoa::linguistic2;

// Numbers of one width, so that every key and finding of the run has the same size.
std::string numberOf(std::size_t index)
{
    char number[32];
    std::snprintf(number, sizeof number, "%012zu", index);
    return number;
}

// A key like the check body of a paragraph.
OString keyOf(std::size_t index)
{
    return OString(R"({"text":"Paragraph )" + numberOf(index) + std::string(600, 'x') +
                   R"(","text-language":"en-US"})");
}

// Five findings with storage of their own (nothing shared with earlier findings).
lingucomponent::remote::ResultCache::Findings findingsOf(std::size_t index)
{
    lingucomponent::remote::ResultCache::Findings findings(5);
    for (auto& error : findings)
    {
        error.aRuleIdentifier = OUString::fromUtf8("RULE_" + numberOf(index));
        error.aShortComment = OUString::fromUtf8("A comment of ordinary length " + numberOf(index));
        error.aFullComment = error.aShortComment;
        error.aSuggestions = xoa::uno::Sequence<OUString>{
            OUString::fromUtf8("first" + numberOf(index)), OUString::fromUtf8("second")};
    }
    return findings;
}

void BM_CacheMemory(benchmark::State& state)
{
    using lingucomponent::remote::ResultCache;
    {
        // One-time statics of the host (shared empty values and the like) are not the cache's.
        ResultCache warmUp(1);
        warmUp.insert(keyOf(0), findingsOf(0));
        benchmark::DoNotOptimize(warmUp.find(keyOf(0)));
    }
    for (auto _ : state)
    {
        CountingResource counting;
        std::pmr::memory_resource* const previous = std::pmr::set_default_resource(&counting);
        const long long heapBefore = g_heapBytes;
        {
            ResultCache cache(lingucomponent::remote::CheckerBase::CACHE_CAPACITY);
            const long long emptyPmr = counting.outstanding(), emptyHeap = g_heapBytes - heapBefore;
            std::size_t next = 0;
            auto insertDistinct = [&](std::size_t n)
            {
                for (std::size_t i = 0; i < n; ++i, ++next)
                    cache.insert(keyOf(next), findingsOf(next));
            };
            insertDistinct(10);
            const long long tenPmr = counting.outstanding(), tenHeap = g_heapBytes - heapBefore;
            // Full, and every entry has been through an eviction's path once.
            insertDistinct(10);
            const long long fullPmr = counting.outstanding(), fullHeap = g_heapBytes - heapBefore;
            insertDistinct(10000 - 20);
            const long long manyPmr = counting.outstanding(), manyHeap = g_heapBytes - heapBefore;
            const std::size_t entries = cache.size();
            cache.clear();
            const long long clearedPmr = counting.outstanding(),
                            clearedHeap = g_heapBytes - heapBefore;
            // The counters map allocates: fill it only after the last reading.
            state.counters["entries_after10000"] = double(entries);
            state.counters["pmr_empty"] = double(emptyPmr);
            state.counters["pmr_after10"] = double(tenPmr);
            state.counters["pmr_after20"] = double(fullPmr);
            state.counters["pmr_after10000"] = double(manyPmr);
            state.counters["pmr_cleared"] = double(clearedPmr);
            state.counters["pmr_allocations"] = double(counting.allocations());
            state.counters["heap_empty"] = double(emptyHeap);
            state.counters["heap_after10"] = double(tenHeap);
            state.counters["heap_after20"] = double(fullHeap);
            state.counters["heap_after10000"] = double(manyHeap);
            state.counters["heap_cleared"] = double(clearedHeap);
        }
        std::pmr::set_default_resource(previous);
    }
}
BENCHMARK(BM_CacheMemory)->Iterations(1);
} // namespace

// The global allocator, counted by usable size so that frees need no bookkeeping.
void* operator new(std::size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    g_heapBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}
namespace
{
void release(void* p) noexcept
{
    if (p)
        g_heapBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

BENCHMARK_MAIN();
