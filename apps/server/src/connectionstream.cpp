// Reading and writing one client connection under the server's limits.
#include "connectionstream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltoserver
{
namespace
{
// Carries one client connection for the HTTP library: received bytes wait in a buffer, are counted
// against the header and body caps and are then copied to the parser, with poll bounding the
// waits. For each request, waitForRequest comes first and then beginRequest, which resets the
// counts and sets the deadline that fill enforces. A broken limit is kept as a refusal, after
// which reads fail. Scope publishes the stream through a thread-local pointer, so code further
// down the same thread can reach it.
thread_local ConnectionStream* t_current = nullptr;

// For other address families the text is set empty and the port is left as it was.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
    {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    }
    else if (address.ss_family == AF_INET6)
    {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}
} // namespace

ConnectionStream::ConnectionStream(int fd, const ConnectionLimits& limits)
    : m_fd(fd), m_limits(limits)
{
}

ConnectionStream* ConnectionStream::current()
{
    return t_current;
}

ConnectionStream::Scope::Scope(ConnectionStream& stream)
{
    t_current = &stream;
}

ConnectionStream::Scope::~Scope()
{
    // Clears the pointer instead of restoring an earlier one, so scopes must not be nested on one
    // thread.
    t_current = nullptr;
}

bool ConnectionStream::waitForRequest(std::chrono::milliseconds idle,
                                      const std::function<bool()>& stillServing)
{
    // The last read may already have fetched the start of the next request; poll would not report
    // bytes that have left the socket.
    if (m_begin < m_end)
        return true;
    // Short slices, so that a stopping server does not wait for idle clients.
    constexpr std::chrono::milliseconds SLICE{100};
    const auto until = std::chrono::steady_clock::now() + idle;
    while (stillServing())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (pollFor(POLLIN, std::min(left, SLICE)))
            return true;
    }
    return false;
}

void ConnectionStream::beginRequest()
{
    // The buffer is left alone because it may hold the start of this request. The refusal is kept
    // too: a refused connection stays refused.
    m_deadline = std::chrono::steady_clock::now() + m_limits.readWhole;
    m_headerBytes = 0;
    m_bodyBytes = 0;
    m_lineBytes = 0;
    m_sawLine = false;
    m_inBody = false;
    m_endAfterAnswer = false;
}

bool ConnectionStream::pollFor(short events, std::chrono::milliseconds timeout) const
{
    pollfd p{m_fd, events, 0};
    for (;;)
    {
        // A negative timeout would make poll wait without limit, hence the floor of 0.
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, timeout.count())));
        if (n < 0 && errno == EINTR)
            continue;
        // Also true on a hang-up or socket error, which the following recv or send then reports.
        return n > 0;
    }
}

bool ConnectionStream::is_readable() const
{
    return m_begin < m_end || pollFor(POLLIN, m_limits.readGap);
}

bool ConnectionStream::is_writable() const
{
    return pollFor(POLLOUT, m_limits.writeGap);
}

// Call only with an empty buffer, as new bytes overwrite it from the start.
bool ConnectionStream::fill()
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_deadline - std::chrono::steady_clock::now());
    // The shorter limit applies: with 10 seconds for the request and a gap of 2, a client 9
    // seconds in has only 1 second left.
    if (left.count() <= 0 || !pollFor(POLLIN, std::min(left, m_limits.readGap)))
    {
        m_refusal = Refusal::TooSlow;
        return false;
    }
    ssize_t n;
    do
        n = ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    // A closed or failed connection ends the read without recording a refusal.
    if (n <= 0)
        return false;
    m_begin = 0;
    m_end = static_cast<std::size_t>(n);
    return true;
}

// Counts the bytes handed to the HTTP parser: the header block up to its blank line, then the
// body with its framing, each against its own cap.
void ConnectionStream::account(const char* bytes, std::size_t n)
{
    std::size_t i = 0;
    if (!m_inBody)
    {
        // The block ends with an empty line; bare LF line ends are accepted as well.
        for (; i < n && !m_inBody; ++i)
        {
            const char c = bytes[i];
            if (c == '\n')
            {
                // An empty line ends the block only once a line has been seen, so one blank line
                // ahead of the request line is tolerated. In "GET / HTTP/1.1\r\n\r\n" the first LF
                // finds 14 bytes, the second finds 0 and switches to the body.
                m_inBody = m_lineBytes == 0 && m_sawLine;
                m_sawLine = true;
                m_lineBytes = 0;
            }
            else if (c != '\r')
                ++m_lineBytes;
        }
        // The blank line itself counts as header; what follows it in the same chunk goes to the
        // body count.
        m_headerBytes += i;
    }
    m_bodyBytes += n - i;
}

ssize_t ConnectionStream::read(char* ptr, size_t size)
{
    if (m_refusal != Refusal::None)
        return -1;
    if (m_begin == m_end && !fill())
        return -1;
    std::size_t n = std::min(size, m_end - m_begin);
    // Counts only what is handed over now. Bytes left in the buffer are counted when read, so
    // those of a following request fall under its own caps.
    account(m_buffer.data() + m_begin, n);
    if (!m_inBody && m_headerBytes > m_limits.maxHeaderBytes)
        m_refusal = Refusal::HeaderTooLarge;
    else if (m_bodyBytes > m_limits.maxBodyBytes)
        m_refusal = Refusal::BodyTooLarge;
    if (m_refusal != Refusal::None)
        return -1;
    std::memcpy(ptr, m_buffer.data() + m_begin, n);
    m_begin += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size)
{
    std::size_t sent = 0;
    while (sent < size)
    {
        // The limit restarts with each wait, so a long answer may take longer in total as long as
        // the client keeps taking data.
        if (!pollFor(POLLOUT, m_limits.writeGap))
            return -1;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(m_fd, ptr + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return -1;
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(sent);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // On failure the caller's values stay unchanged.
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, ip, port);
}
} // namespace veltoserver
