// Figures 1, 2 and 4: the cache-hit path against building the request, a cache miss against a
// bare libcurl POST of the same body, and proofreading throughput with 8 threads against 1.
#include "benchserver.hpp"
#include "benchsetup.hpp"

#include <veltochecker.hpp>

#include <config/configuration.hpp>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
using lingucomponent::correctionserver::VeltoChecker;
using velto::bench::BenchServer;

// More paragraphs than the cache holds, so that cycling through them misses every time.
constexpr std::size_t MISS_POOL = 64;
// The benchmarks compare their results with this count, to notice a check that failed without an
// error.
constexpr std::size_t SMALL_ANSWER_FINDINGS = 2;
constexpr std::chrono::milliseconds SLOW_ANSWER{20};

// Filled by main before the benchmarks run and emptied by it afterwards. The benchmarks use both
// pointers without a test for null.
struct World
{
    std::unique_ptr<BenchServer> server; // answers at once, but for the parallel benchmark
    xoa::uno::Reference<VeltoChecker> checker;
};

World& world()
{
    static World w;
    return w;
}

std::size_t findingsOf(VeltoChecker& checker, const OUString& text)
{
    const auto result = checker.doProofreading(u"bench"_ustr, text, velto::bench::englishUS(), 0,
                                               text.getLength(), {});
    return result.aErrors.getLength();
}

void BM_CacheHit_DoProofreading(benchmark::State& state)
{
    VeltoChecker& checker = *world().checker;
    // Far from the indices of the miss benchmarks (0 to 63) and of the parallel one (from
    // 10,000,000), so no other benchmark asks for this paragraph.
    const OUString text = velto::bench::paragraph(1'000'000);
    if (findingsOf(checker, text) != SMALL_ANSWER_FINDINGS) // fills the cache
        state.SkipWithError("the first check of the paragraph found nothing");
    const auto locale = velto::bench::englishUS();
    for (auto _ : state)
    {
        auto result = checker.doProofreading(u"bench"_ustr, text, locale, 0, text.getLength(), {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CacheHit_DoProofreading);

void BM_CacheHit_BuildRequest(benchmark::State& state)
{
    VeltoChecker& checker = *world().checker;
    // The same paragraph as in the hit benchmark, so that the two times can be set against each
    // other.
    const OUString text = velto::bench::paragraph(1'000'000);
    const auto locale = velto::bench::englishUS();
    for (auto _ : state)
    {
        // Only builds the request; nothing is sent.
        auto request = checker.buildRequest(text, locale);
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_CacheHit_BuildRequest);

void BM_Miss_DoProofreading(benchmark::State& state)
{
    VeltoChecker& checker = *world().checker;
    std::vector<OUString> texts;
    // Made before the timed loop, so that building the paragraphs is not part of a miss.
    for (std::size_t i = 0; i < MISS_POOL; ++i)
        texts.push_back(velto::bench::paragraph(i));
    const auto locale = velto::bench::englishUS();
    // The server counts over its whole life, including earlier benchmarks and runs, so only the
    // difference belongs to this run.
    const std::size_t before = world().server->requests();
    // Carried over from run to run, since the library calls this function several times.
    static std::size_t next = 0;
    std::size_t findings = 0;
    for (auto _ : state)
    {
        // A run of 10 iterations that began with text 0 ends at text 9, and the next begins with
        // text 10. Beginning at 0 again could find texts still in the cache.
        const OUString& text = texts[next++ % MISS_POOL];
        auto result = checker.doProofreading(u"bench"_ustr, text, locale, 0, text.getLength(), {});
        findings += result.aErrors.getLength();
        benchmark::DoNotOptimize(result);
    }
    const auto iterations = static_cast<std::size_t>(state.iterations());
    const auto exchanges = world().server->requests() - before;
    // Fewer exchanges than iterations mean that the cache answered some checks; a wrong sum of
    // findings means that an answer was lost on the way. Either way the time would not be that of
    // a miss.
    if (exchanges != iterations || findings != iterations * SMALL_ANSWER_FINDINGS)
        state.SkipWithError("not every check was a miss answered by the server");
}
BENCHMARK(BM_Miss_DoProofreading);

// libcurl may hand over one answer in several pieces, so they are appended to the string given as
// CURLOPT_WRITEDATA. Returning any other number than the bytes received would make libcurl abort
// the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* context)
{
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

// What the transport can do: one easy handle, reused, posting the checker's own bodies with
// the checker's header lines, keeping the answer.
void BM_Miss_BareCurlPost(benchmark::State& state)
{
    VeltoChecker& checker = *world().checker;
    std::vector<linguistic::http::Request> requests;
    for (std::size_t i = 0; i < MISS_POOL; ++i)
        requests.push_back(
            *checker.buildRequest(velto::bench::paragraph(i), velto::bench::englishUS()));
    const std::string url = requests.front().url.toStdString();

    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const OString& line : requests.front().headers)
        headers = curl_slist_append(headers, line.getStr());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // A name with nothing after the colon tells libcurl to leave that header out, so no POST stops
    // to wait for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    std::size_t next = 0;
    bool failed = false;
    for (auto _ : state)
    {
        const OString& payload = requests[next++ % MISS_POOL].body;
        // The callback only appends, so without this the answers would pile up. The string
        // normally keeps its storage for the next one.
        body.clear();
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(payload.view().size()));
        // libcurl does not copy the body but reads it during the transfer; `payload` refers to an
        // element of `requests`, which outlives the call. The length is set above, so it need not
        // be measured.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.getStr());
        long status = 0;
        // A failure is only noted here and reported after the loop, when the handle and the
        // headers have been freed.
        if (curl_easy_perform(curl) != CURLE_OK ||
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
            failed = true;
        benchmark::DoNotOptimize(body);
    }
    // The handle goes first, since it still refers to the header list.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (failed)
        state.SkipWithError("a bare POST failed");
}
BENCHMARK(BM_Miss_BareCurlPost);

// Where a miss's time goes: the host's HTTP helper alone, posting the same requests.
void BM_Miss_HelperPost(benchmark::State& state)
{
    VeltoChecker& checker = *world().checker;
    std::vector<linguistic::http::Request> requests;
    for (std::size_t i = 0; i < MISS_POOL; ++i)
        requests.push_back(
            *checker.buildRequest(velto::bench::paragraph(i), velto::bench::englishUS()));
    std::size_t next = 0;
    bool failed = false;
    for (auto _ : state)
    {
        // Sends the request without parsing the answer, so the difference from the benchmark of
        // the hooks shows the cost of building and parsing.
        auto response = linguistic::http::post(requests[next++ % MISS_POOL]);
        failed |= !response.success;
        benchmark::DoNotOptimize(response);
    }
    if (failed)
        state.SkipWithError("a POST failed");
}
BENCHMARK(BM_Miss_HelperPost);

// Where a miss's time goes: the checker's two hooks and the helper's exchange, nothing else.
void BM_Miss_HooksAndPost(benchmark::State& state)
{
    VeltoChecker& checker = *world().checker;
    std::vector<OUString> texts;
    for (std::size_t i = 0; i < MISS_POOL; ++i)
        texts.push_back(velto::bench::paragraph(i));
    const auto locale = velto::bench::englishUS();
    std::size_t next = 0;
    bool failed = false;
    for (auto _ : state)
    {
        // Each iteration posts directly, whether or not the text was sent before, so `next` can
        // begin at 0 in every run.
        const OUString& text = texts[next++ % MISS_POOL];
        const auto request = checker.buildRequest(text, locale);
        const auto response = linguistic::http::post(*request);
        auto findings = checker.parseResponse(response.body, text, locale);
        // Or-ing keeps an early failure from being wiped out by later good answers.
        failed |= findings.size() != SMALL_ANSWER_FINDINGS;
        benchmark::DoNotOptimize(findings);
    }
    if (failed)
        state.SkipWithError("an answer was lost");
}
BENCHMARK(BM_Miss_HooksAndPost);

// Every thread checks paragraphs no thread has checked, so each call is one exchange that the
// server answers after SLOW_ANSWER; one checker is shared, as the component is.
std::atomic<std::size_t> g_nextParagraph{10'000'000};

// Runs in each thread at once. The library lets the threads start the loop together and leave it
// together, so the delay that thread 0 sets before the loop and takes back after it holds for
// every check of the run.
void BM_Parallel_SlowServer(benchmark::State& state)
{
    VeltoChecker& checker = *world().checker;
    const auto locale = velto::bench::englishUS();
    if (state.thread_index() == 0)
        world().server->setDelay(SLOW_ANSWER);
    std::size_t findings = 0;
    for (auto _ : state)
    {
        // About a microsecond, against the 20 ms answer.
        const OUString text = velto::bench::paragraph(g_nextParagraph++);
        auto result = checker.doProofreading(u"bench"_ustr, text, locale, 0, text.getLength(), {});
        findings += result.aErrors.getLength();
    }
    // Each thread reports its own iterations and the library adds them up. With 20 ms an answer,
    // one thread can reach at most 50 checks a second and eight at most 400.
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        world().server->setDelay(std::chrono::milliseconds(0));
    if (findings != static_cast<std::size_t>(state.iterations()) * SMALL_ANSWER_FINDINGS)
        state.SkipWithError("a check found nothing");
}
// Real time, because the threads spend nearly all of it waiting for the server, which CPU time
// would not show.
BENCHMARK(BM_Parallel_SlowServer)->Threads(1)->Threads(8)->UseRealTime()->MinTime(0.4);
} // namespace

int main(int argc, char** argv)
{
    // Done before the server and the benchmarks start any threads, as libcurl's global set-up asks
    // for.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string answer = velto::bench::checkAnswer(SMALL_ANSWER_FINDINGS);
    World& w = world();
    BenchServer::Options options;
    options.body = answer;
    // The server has to run before the settings are made, because its port, and so its URL, is
    // known only then.
    w.server = std::make_unique<BenchServer>(options);
    velto::bench::configureVelto(w.server->url());
    w.checker = new VeltoChecker;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The world is static and would otherwise live until the program's exit. The checker is
    // released first, while the server and the settings provider are still there.
    w.checker.clear();
    w.server.reset();
    config::unregisterDefaultProvider();
    return 0;
}
