// Figure 3: a request on a reused connection against one on a fresh connection, over HTTP and
// HTTPS, all through linguistic::http::post. Fresh: the server answers "Connection: close", so
// the same thread's next request must connect (and shake hands) again; nothing else differs.
// The variant with a new thread per request (a new libcurl handle) is shown beside it.
#include "benchserver.hpp"
#include "benchsetup.hpp"

#include <linguistic/http.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace
{
using velto::bench::BenchServer;

struct Servers
{
    std::unique_ptr<BenchServer> keepAlive, closing, tlsKeepAlive, tlsClosing;
};

Servers& servers()
{
    static Servers s;
    return s;
}

linguistic::http::Request requestTo(const BenchServer& server)
{
    linguistic::http::Request request;
    request.url = OUString::fromUtf8(server.url() + "/check");
    request.contentType = "application/json";
    request.headers = {"Cache-Control: no-cache"_ostr, "Accept: application/json"_ostr};
    request.verifyCertificate = false; // a self-signed certificate; the handshake is the same
    request.body =
        OString(R"({"text":)" + std::string("\"") + velto::bench::paragraph(1).toStdString() +
                R"(","text-language":"en-US","hyphenation":false,"correction-proposals":true})");
    return request;
}

// Runs the requests, then reports how many connections they used per request.
template <typename Post> void measure(benchmark::State& state, BenchServer& server, Post post)
{
    const auto request = requestTo(server);
    const std::size_t requestsBefore = server.requests(), connectionsBefore = server.connections();
    bool failed = false;
    for (auto _ : state)
        failed |= !post(request);
    const auto requests = server.requests() - requestsBefore;
    state.counters["connections_per_request"] =
        requests ? double(server.connections() - connectionsBefore) / double(requests) : 0.0;
    if (failed)
        state.SkipWithError("a request failed");
}

bool postHere(const linguistic::http::Request& request)
{
    return linguistic::http::post(request).success;
}

bool postOnNewThread(const linguistic::http::Request& request)
{
    bool success = false;
    std::thread([&] { success = linguistic::http::post(request).success; }).join();
    return success;
}

void BM_Http_Reused(benchmark::State& state)
{
    measure(state, *servers().keepAlive, postHere);
}
void BM_Http_Fresh(benchmark::State& state)
{
    measure(state, *servers().closing, postHere);
}
void BM_Http_FreshThread(benchmark::State& state)
{
    measure(state, *servers().keepAlive, postOnNewThread);
}
void BM_Https_Reused(benchmark::State& state)
{
    measure(state, *servers().tlsKeepAlive, postHere);
}
void BM_Https_Fresh(benchmark::State& state)
{
    measure(state, *servers().tlsClosing, postHere);
}
void BM_Https_FreshThread(benchmark::State& state)
{
    measure(state, *servers().tlsKeepAlive, postOnNewThread);
}
BENCHMARK(BM_Http_Reused)->UseRealTime();
BENCHMARK(BM_Http_Fresh)->UseRealTime();
BENCHMARK(BM_Http_FreshThread)->UseRealTime();
BENCHMARK(BM_Https_Reused)->UseRealTime();
BENCHMARK(BM_Https_Fresh)->UseRealTime();
BENCHMARK(BM_Https_FreshThread)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchServer::Options options;
    options.body = velto::bench::checkAnswer(2);
    Servers& s = servers();
    s.keepAlive = std::make_unique<BenchServer>(options);
    options.closeEachConnection = true;
    s.closing = std::make_unique<BenchServer>(options);
    options.tls = true;
    s.tlsClosing = std::make_unique<BenchServer>(options);
    options.closeEachConnection = false;
    s.tlsKeepAlive = std::make_unique<BenchServer>(options);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s = Servers();
    return 0;
}
