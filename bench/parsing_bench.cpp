// Figure 5: parseResponse of a 1,000-finding answer against parseJson of the same body, and
// parseJson against Boost.PropertyTree's read_json on 5 findings, 1,000 findings and 1 MiB.
#include "benchsetup.hpp"

#include <veltochecker.hpp>

#include <config/configuration.hpp>
#include <linguistic/json.hpp>

// read_json still includes the old boost/bind.hpp; keep its placeholders where it expects them.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace
{
using lingucomponent::correctionserver::VeltoChecker;

constexpr std::size_t ONE_MIB = 1024 * 1024;

// main fills this before the benchmarks run. They are registered during static initialisation,
// ahead of main, so they carry only the name of a body and look it up when they run; at() throws
// for a name main did not fill in.
struct Bodies
{
    std::map<std::string, std::string> byName;
    xoa::uno::Reference<VeltoChecker> checker;
};

Bodies& bodies()
{
    static Bodies b;
    return b;
}

boost::property_tree::ptree readJson(const std::string& body)
{
    // read_json takes a stream, so copying the body into one is part of the measured time.
    // Malformed JSON leaves this function as an exception.
    std::istringstream stream(body);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(stream, tree);
    return tree;
}

void BM_ParseResponse(benchmark::State& state, const std::string& name)
{
    // Body, text and locale are fetched before the loop, so the map lookup and the making of the
    // text are not timed.
    const std::string& body = bodies().byName.at(name);
    const OUString text = velto::bench::paragraph(0);
    const auto locale = velto::bench::englishUS();
    for (auto _ : state)
    {
        auto findings = bodies().checker->parseResponse(body, text, locale);
        benchmark::DoNotOptimize(findings);
    }
}

void BM_ParseJson(benchmark::State& state, const std::string& name)
{
    const std::string& body = bodies().byName.at(name);
    for (auto _ : state)
    {
        auto tree = linguistic::http::parseJson(body);
        benchmark::DoNotOptimize(tree);
    }
}

void BM_ReadJson(benchmark::State& state, const std::string& name)
{
    const std::string& body = bodies().byName.at(name);
    for (auto _ : state)
    {
        auto tree = readJson(body);
        benchmark::DoNotOptimize(tree);
    }
}

// Only findings1000 goes through all three functions; findings5 and mib1 compare the two parsers,
// findings2 parseResponse with parseJson.
BENCHMARK_CAPTURE(BM_ParseResponse, findings1000, std::string("findings1000"));
BENCHMARK_CAPTURE(BM_ParseJson, findings1000, std::string("findings1000"));
BENCHMARK_CAPTURE(BM_ReadJson, findings1000, std::string("findings1000"));
BENCHMARK_CAPTURE(BM_ParseResponse, findings2, std::string("findings2"));
BENCHMARK_CAPTURE(BM_ParseJson, findings2, std::string("findings2"));
BENCHMARK_CAPTURE(BM_ParseJson, findings5, std::string("findings5"));
BENCHMARK_CAPTURE(BM_ReadJson, findings5, std::string("findings5"));
BENCHMARK_CAPTURE(BM_ParseJson, mib1, std::string("mib1"));
BENCHMARK_CAPTURE(BM_ReadJson, mib1, std::string("mib1"));
} // namespace

int main(int argc, char** argv)
{
    // Initialize takes the library's own flags out of argv; what is left over is an error and ends
    // the program before the bodies are built.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Bodies& b = bodies();
    b.byName["findings2"] = velto::bench::checkAnswer(2); // the answer of the cache-miss figure
    b.byName["findings5"] = velto::bench::checkAnswer(5);
    b.byName["findings1000"] = velto::bench::checkAnswer(1000);
    b.byName["mib1"] = velto::bench::checkAnswerOfSize(ONE_MIB);
    // A speed-up counts only with the same tree; and parseResponse must find every finding.
    for (const auto& [name, body] : b.byName)
    {
        const auto ours = linguistic::http::parseJson(body);
        // A failed parse counts as a difference: ours is tested before it is dereferenced. A
        // mismatch is reported but does not stop the run, so check the context before using the
        // times.
        const bool identical = ours && *ours == readJson(body);
        benchmark::AddCustomContext("identical_tree_" + name, identical ? "yes" : "no");
        if (!identical)
            std::fprintf(stderr, "parseJson and read_json disagree on %s\n", name.c_str());
    }
    velto::bench::configureVelto("http://127.0.0.1:9"); // parseResponse reads the UI language
    b.checker = new VeltoChecker;
    const auto findings =
        b.checker->parseResponse(b.byName["findings1000"], {}, velto::bench::englishUS());
    // Anything but 1000 here means that the parseResponse times cover less work than the figure
    // claims.
    benchmark::AddCustomContext("findings_read_of_1000", std::to_string(findings.size()));
    benchmark::AddCustomContext("bytes_mib1", std::to_string(b.byName["mib1"].size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The checker sits in a static that lives until the program exits, so it is released by hand
    // while the default configuration provider is still registered.
    b.checker.clear();
    config::unregisterDefaultProvider();
    return 0;
}
