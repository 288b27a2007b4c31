// A loopback HTTP(S) server for the benchmarks: cpp-httplib on 127.0.0.1 answering every POST
// with a fixed body after a fixed delay, and counting the client connections it has seen.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace velto::bench
{
class BenchServer
{
public:
    struct Options
    {
        std::string body;                   // the answer to every POST
        std::chrono::milliseconds delay{0}; // before answering
        bool closeEachConnection = false;   // "Connection: close" on every answer
        bool tls = false;                   // with a fresh self-signed RSA-2048 certificate
        std::size_t workers = 32;           // one per open keep-alive connection
    };

    explicit BenchServer(Options options);
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    std::string url() const;
    // Changes the delay of the answers that follow.
    void setDelay(std::chrono::milliseconds delay);
    // Requests answered, and how often the client port changed from one request to the next
    // (the connections used, when one client thread asks).
    std::size_t requests() const;
    std::size_t connections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
} // namespace velto::bench
