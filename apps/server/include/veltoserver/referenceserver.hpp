// The reference correction server: the check protocol over HTTP on a local port, runnable
// in-process (the command line's embedded default) or from the velto-server program.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace veltoserver
{
class Checker;

struct ServerOptions
{
    std::string host = "127.0.0.1";
    int port = 0; ///< 0: any free port
    std::optional<std::string>
        apiKey;                ///< when set, requests need it in "access_token"; must not be empty
    std::string dictionaryDir; ///< empty: the default search (see Checker)
    int keepAliveSeconds = 2;  ///< how long an idle keep-alive connection is kept
    int readGapSeconds = 2;    ///< longest silence of a client within a request
    int requestReadSeconds = 10; ///< longest time to receive one whole request
    int threads = 0; ///< worker threads; 0: a default that many idle clients cannot exhaust
};

class ReferenceServer
{
public:
    /// Throws std::invalid_argument for an empty key or a port outside 0..65535.
    explicit ReferenceServer(ServerOptions options);
    /// Shares a checker (and its loaded dictionaries) with other servers.
    ReferenceServer(ServerOptions options, std::shared_ptr<const Checker> checker);
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    /// Binds and returns once connections are accepted. Throws std::runtime_error when the
    /// address cannot be bound and std::logic_error when called a second time.
    void start();
    /// Stops accepting, finishes the requests in progress and joins the threads. Idempotent;
    /// may be called from any thread.
    void stop();
    int port() const;
    /// "http://HOST:PORT", e.g. "http://127.0.0.1:40123".
    std::string url() const;
    /// Blocks until the server has stopped (returns at once if it never started).
    void wait();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace veltoserver
