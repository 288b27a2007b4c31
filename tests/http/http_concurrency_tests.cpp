// linguistic::http from several threads at once: every exchange gets its own answer and each
// thread keeps its one connection.
#include <linguistic/http.hpp>
#include <loopbackserver.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lh = linguistic::http;

TEST(HttpConcurrency, EightThreadsExchangeAtOnce)
{
    constexpr int THREADS = 8;
    constexpr int REQUESTS = 50;
    testsupport::LoopbackServer server;
    server.onAny(
        [](const testsupport::RecordedRequest& request) {
            return testsupport::Reply{200, "echo " + request.body};
        });

    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < REQUESTS; ++i)
                {
                    lh::Request request;
                    request.url = OUString::fromUtf8(server.url() + "/check");
                    request.body = OString(std::to_string(t) + "/" + std::to_string(i));
                    request.contentType = "text/plain";
                    const auto response = lh::post(request);
                    if (response.success &&
                        response.body == "echo " + std::string(request.body.view()))
                        ++answered;
                }
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(answered.load(), THREADS * REQUESTS);
    EXPECT_EQ(server.requests().size(), std::size_t(THREADS * REQUESTS));
    EXPECT_EQ(server.connectionsAccepted(), std::size_t(THREADS));
}
