// The keep-alive loop of one connection: each request gets fresh limits, and a refused or
// half-read request ends the connection.
#include "limitedhttpserver.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <unistd.h>

namespace veltoserver
{
void LimitedHttpServer::setLimits(const ConnectionLimits& limits,
                                  std::chrono::milliseconds keepAlive,
                                  std::size_t maxRequestsPerConnection)
{
    m_limits = limits;
    m_keepAlive = keepAlive;
    m_maxRequests = std::max<std::size_t>(1, maxRequestsPerConnection);
}

namespace
{
// After an answer given with part of the request unread, the client may still be sending; closing
// with unread bytes would reset the connection and could destroy the answer before the client
// reads it. So the server stops writing, discards what still comes for a bounded while, then
// closes.
constexpr std::size_t LINGER_MAX_BYTES = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds LINGER_MAX_TIME{1000};

void lingerAndDiscard(int fd)
{
    ::shutdown(fd, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + LINGER_MAX_TIME;
    std::array<char, 64 * 1024> sink;
    for (std::size_t discarded = 0; discarded < LINGER_MAX_BYTES;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return;
        const ssize_t n = ::recv(fd, sink.data(), sink.size(), 0);
        if (n <= 0)
            return;
        discarded += static_cast<std::size_t>(n);
    }
}
} // namespace

bool LimitedHttpServer::process_and_close_socket(socket_t sock)
{
    bool ok = false;
    {
        ConnectionStream stream(sock, m_limits);
        const ConnectionStream::Scope scope(stream);
        const auto serving = [this] { return svr_sock_ != INVALID_SOCKET; };
        for (std::size_t left = m_maxRequests; left > 0; --left)
        {
            if (!stream.waitForRequest(m_keepAlive, serving))
                break;
            stream.beginRequest();
            bool closedByClient = false;
            ok = process_request(stream, left == 1, closedByClient, nullptr);
            if (stream.endsAfterAnswer())
            {
                lingerAndDiscard(sock);
                break;
            }
            if (!ok || closedByClient)
                break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
} // namespace veltoserver
