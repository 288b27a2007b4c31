// The scripted loopback server: a small raw-socket HTTP/1.1 listener for plain HTTP (it must see
// header lines as sent and misbehave on purpose), cpp-httplib's SSLServer for TLS.
#include "loopbackserver.hpp"

#include <httplib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace testsupport
{
namespace
{
// Accepts connections on a loopback port, turns each request into a RecordedRequest and answers it
// with a Reply taken from a script or a route table. Two front ends, raw sockets and cpp-httplib
// for TLS, meet in replyFor, which records and decides, and in pause, which delays; after that
// each one acts out the reply's fault in its own way. One mutex guards the request log, routes,
// script, counters and stop flag, and one condition variable announces new requests and the stop.
// Routes should be set before the client sends, since a request is matched when it arrives.
constexpr std::size_t MAX_HEADER_BYTES = 1024 * 1024;
constexpr std::size_t TLS_WORKERS = 32; // cpp-httplib holds one per open keep-alive connection
// Large enough that the number of requests does not in practice end a keep-alive connection; the
// idle timeout below does that.
constexpr std::size_t TLS_KEEP_ALIVE_MAX = 1000000;
constexpr time_t TLS_KEEP_ALIVE_SECONDS = 1;

// Handles ASCII letters alone, whatever the locale, and accepts negative char values, for which
// std::tolower is undefined.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// Strips the blanks HTTP allows around a header value, space and tab. The result is a view into
// the argument's characters, so these must outlive it.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A status not listed, such as 418, gets the filler word "Status"; clients go by the number, so a
// test may use any code without adding it here.
const char* reasonPhrase(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// HTTP gives these statuses no body. The header builder and answer both ask here, so that the
// headers and the bytes after them agree.
bool hasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// The length is a parameter of its own, not taken from reply.body, because the fault cases
// announce more bytes than they send. Extra header lines go in unchecked, each followed by a line
// end, and the blank line that closes the header block comes last.
std::string statusAndHeaders(const Reply& reply, std::size_t contentLength)
{
    std::string text =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    if (!hasNoBody(reply.status))
    {
        if (!reply.contentType.empty())
            text += "Content-Type: " + reply.contentType + "\r\n";
        text += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    }
    if (!reply.location.empty())
        text += "Location: " + reply.location + "\r\n";
    for (const auto& line : reply.headers)
        text += line + "\r\n";
    return text + "\r\n";
}

bool sendAll(int fd, std::string_view data)
{
    while (!data.empty())
    {
        // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; without it SIGPIPE would end the whole test
        // process.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Counts the connections cpp-httplib accepts: it hands each one to its task queue exactly once.
class CountingPool : public httplib::ThreadPool
{
public:
    CountingPool(std::size_t threads, std::function<void()> onConnection)
        : httplib::ThreadPool(threads), m_onConnection(std::move(onConnection))
    {
    }
    void enqueue(std::function<void()> fn) override
    {
        // Counts before handing over, so the connection is included by the time a worker can serve
        // a request on it.
        m_onConnection();
        httplib::ThreadPool::enqueue(std::move(fn));
    }

private:
    std::function<void()> m_onConnection;
};
} // namespace

// Lines without a colon are skipped. A missing header and one with an empty value both give an
// empty string, so callers cannot tell them apart. "Content-Length:  5 " gives "5".
std::string RecordedRequest::header(std::string_view name) const
{
    for (const auto& line : headerLines)
    {
        const auto colon = line.find(':');
        if (colon != std::string::npos &&
            equalsIgnoringCase(trim(std::string_view(line).substr(0, colon)), name))
            return std::string(trim(std::string_view(line).substr(colon + 1)));
    }
    return {};
}

// m_mutex guards m_stopping, m_requests, m_routes, m_handler, m_connections, m_openFds and each
// Connection's done flag. It is not recursive, and socket traffic and scripts run without it, so a
// slow client or script does not block the others.
class LoopbackServer::Impl
{
public:
    explicit Impl(Options options);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool tls() const { return m_tls; }
    int port() const { return m_port; }
    void on(std::string method, std::string path, Reply reply);
    void onAny(std::function<Reply(const RecordedRequest&)> handler);
    std::vector<RecordedRequest> requests() const;
    std::size_t connectionsAccepted() const;
    void waitForRequests(std::size_t n, std::chrono::milliseconds limit) const;

private:
    struct Connection
    {
        std::thread thread;
        // Set under m_mutex as the thread's last step; the accept loop reads it under the same
        // mutex to learn which threads it can join.
        bool done = false;
    };

    // Records the request and decides the answer (without holding the lock while a script runs).
    Reply replyFor(RecordedRequest request);
    // Waits for the delay; false when the server began to stop meanwhile.
    bool pause(std::chrono::milliseconds delay);

    void startPlain();
    void acceptLoop();
    void serveConnection(int fd);
    bool readMore(int fd, std::string& buffer);
    void holdUntilStopOrClose(int fd);
    void answer(int fd, const Reply& reply, bool& keepOpen);

    void startTls(const Options& options);
    void serveTls(const httplib::Request& request, httplib::Response& response);

    const bool m_tls;
    // Written during construction and not changed afterwards, which is why port() reads it without
    // the lock.
    int m_port = 0;

    mutable std::mutex m_mutex;
    // Shared by waitForRequests, waiting for arrivals, and pause, waiting for the stop. Waiters
    // want different things, so signals use notify_all and each wait has its own predicate.
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    std::vector<RecordedRequest> m_requests;
    std::map<std::pair<std::string, std::string>, Reply> m_routes;
    std::function<Reply(const RecordedRequest&)> m_handler;
    std::size_t m_connections = 0;

    // Plain listener. The wake pipe becomes readable once, at stop, and stays so.
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptThread;
    std::list<Connection> m_connectionThreads; // touched only by the accept thread until stop
    std::set<int> m_openFds;                   // guarded by m_mutex; closed under it as well

    std::unique_ptr<httplib::SSLServer> m_tlsServer;
    std::thread m_tlsThread;
};

LoopbackServer::Impl::Impl(Options options) : m_tls(options.tls)
{
    if (m_tls)
        startTls(options);
    else
        startPlain();
}

// The order matters: set the flag and shut the sockets down, wake the waiters, join the accept
// thread, join the connection threads, and close the descriptors last. Closing earlier would let a
// thread poll a number that the system may already have given to something else.
LoopbackServer::Impl::~Impl()
{
    {
        // Setting the flag under the lock means that a thread in pause either sees it before it
        // waits or gets the notification. It also settles a race with the accept loop: a new
        // connection is either in m_openFds by now or meets m_stopping there.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Unblocks connection threads stuck in send or recv; each closes its own descriptor.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    if (m_tls)
    {
        // stop() ends the listen loop in m_tlsThread. That loop shuts its worker pool down before
        // it returns, so after the join no worker calls back into this object.
        m_tlsServer->stop();
        if (m_tlsThread.joinable())
            m_tlsThread.join();
        return;
    }
    // Nothing ever reads this byte from the pipe, so a single write wakes the accept loop and
    // every connection thread polling in readMore.
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // The accept thread is gone, so the list no longer changes. m_mutex must not be held here,
    // because each connection thread takes it once more before it ends.
    for (auto& connection : m_connectionThreads)
        connection.thread.join();
    ::close(m_listenFd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void LoopbackServer::Impl::on(std::string method, std::string path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    // Matching is exact and case-sensitive in both parts: a route stored for "get" does not answer
    // a GET request.
    m_routes.insert_or_assign({std::move(method), std::move(path)}, std::move(reply));
}

void LoopbackServer::Impl::onAny(std::function<Reply(const RecordedRequest&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<RecordedRequest> LoopbackServer::Impl::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can walk through it while further requests arrive.
    return m_requests;
}

std::size_t LoopbackServer::Impl::connectionsAccepted() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void LoopbackServer::Impl::waitForRequests(std::size_t n, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // Returns at once when enough requests are already there. It does not report whether the limit
    // passed, so callers check requests() afterwards.
    m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= n || m_stopping; });
}

// Common to both listeners. The request is logged before any answer goes out, so a client that has
// its response can count on finding the request in requests().
Reply LoopbackServer::Impl::replyFor(RecordedRequest request)
{
    std::function<Reply(const RecordedRequest&)> handler;
    // The answer when there is neither a script nor a matching route.
    Reply reply{404, "not found", "text/plain"};
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        // A copy, so that onAny may replace the script during a call, and the script itself may
        // call requests() or on() without deadlocking on m_mutex.
        handler = m_handler;
        if (!handler)
            if (const auto route = m_routes.find({request.method, request.path});
                route != m_routes.end())
                reply = route->second;
    }
    m_changed.notify_all();
    return handler ? handler(request) : reply;
}

bool LoopbackServer::Impl::pause(std::chrono::milliseconds delay)
{
    // With a zero delay nothing is waited for, but the stop flag is still checked. The predicate
    // looks at m_stopping alone, so the notifications for new requests do not cut a delay short.
    std::unique_lock lock(m_mutex);
    if (delay.count() > 0)
        m_changed.wait_for(lock, delay, [&] { return m_stopping; });
    return !m_stopping;
}

// --- plain HTTP -------------------------------------------------------------------------------

void LoopbackServer::Impl::startPlain()
{
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("LoopbackServer: pipe failed");
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below reads the choice back, so
    // parallel test runs do not collide on a fixed number.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listenFd < 0 ||
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 128) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        // The constructor is about to fail, and a destructor does not run for an object that was
        // never completed, so the descriptors have to be closed here.
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        throw std::runtime_error("LoopbackServer: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // The socket listens already, so connections made from here on wait in its backlog.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void LoopbackServer::Impl::acceptLoop()
{
    for (;;)
    {
        // Waits without a timeout on the listener and the wake pipe together; the pipe is what
        // gets this thread out of poll at stop.
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listener, so a stop wins over connections that are still queued.
        if (fds[1].revents)
            return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // One failed accept, for example a connection aborted while it was queued, must not end
        // the server.
        if (fd < 0)
            continue;
        // Headers and body go out in separate sends; with Nagle's algorithm on, the second could
        // wait for the client's acknowledgement of the first.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        // Held to the end of the iteration, so that the stop check, the count, the descriptor's
        // registration and the thread's start form one step as seen from the destructor.
        std::lock_guard lock(m_mutex);
        if (m_stopping)
        {
            ::close(fd);
            return;
        }
        ++m_connections;
        m_openFds.insert(fd);
        // Join the connections that ended, so a long test does not pile up finished threads.
        for (auto it = m_connectionThreads.begin(); it != m_connectionThreads.end();)
        {
            // Joining under the lock cannot deadlock: done is set while the thread holds m_mutex,
            // so seeing it true here means that the thread has already released it.
            if (it->done)
            {
                it->thread.join(); // the thread only returns after setting done
                it = m_connectionThreads.erase(it);
            }
            else
                ++it;
        }
        // The entry has to exist before the thread does, because the thread writes done into it. A
        // std::list keeps this reference valid while other entries are added and erased.
        auto& connection = m_connectionThreads.emplace_back();
        connection.thread = std::thread(
            [this, fd, &connection]
            {
                serveConnection(fd);
                std::lock_guard threadLock(m_mutex);
                // Unregistering and closing happen under one lock. Otherwise the destructor could
                // shut down a descriptor number that had been closed and reused in between.
                m_openFds.erase(fd);
                ::close(fd);
                connection.done = true;
            });
    }
}

// Appends the result of one successful recv. False means end of stream, an error or the stop, and
// callers treat all three alike by giving up the connection.
bool LoopbackServer::Impl::readMore(int fd, std::string& buffer)
{
    for (;;)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Comes before the recv, so data still waiting when the server stops is dropped.
        if (fds[1].revents)
            return false;
        char chunk[16384];
        const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(received));
        return true;
    }
}

void LoopbackServer::Impl::holdUntilStopOrClose(int fd)
{
    std::string ignored;
    // Reading on is how a close by the client gets noticed; clearing each time keeps memory flat
    // if it sends more meanwhile.
    while (readMore(fd, ignored))
        ignored.clear();
}

// Serves one request after another, so pipelined requests are answered in order. Returning is the
// way to close: the thread that called this closes the descriptor.
void LoopbackServer::Impl::serveConnection(int fd)
{
    std::string buffer;
    for (;;)
    {
        std::size_t headerEnd;
        // Searches from the start each time, so a blank line split across two reads is still
        // found. The limit is tested before each read, so the buffer can pass it by up to one
        // chunk: 1048576 + 16384 bytes. Oversized headers end the connection without an answer.
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            if (buffer.size() > MAX_HEADER_BYTES || !readMore(fd, buffer))
                return;

        RecordedRequest request;
        // The views from here on point into buffer, which may reallocate when readMore appends.
        // Everything needed later is copied into request before the body is read.
        const std::string_view head = std::string_view(buffer).substr(0, headerEnd);
        // Without header lines, as in "GET / HTTP/1.1", find gives npos and the minimum makes the
        // request line the whole head.
        const std::size_t lineEnd = std::min(head.find("\r\n"), head.size());
        const std::string_view requestLine = head.substr(0, lineEnd);
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from 4, "/a?x=1"; the question mark at 2 splits it into path "/a" and query "x=1".
        // Nothing is percent-decoded, so a route must be spelled as the client sends it.
        const auto firstSpace = requestLine.find(' ');
        const auto secondSpace =
            requestLine.find(' ', firstSpace == std::string_view::npos ? 0 : firstSpace + 1);
        if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos)
        {
            sendAll(fd,
                    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        request.method = std::string(requestLine.substr(0, firstSpace));
        const std::string_view target =
            requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const auto question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            request.query = std::string(target.substr(question + 1));
        // Head "GET / HTTP/1.1\r\nA: 1" has 20 characters and lineEnd 14. The loop starts at 16,
        // finds no further line end, takes "A: 1" up to 20, moves start to 22 and stops.
        for (std::size_t start = lineEnd + 2; lineEnd < head.size() && start <= head.size();)
        {
            const std::size_t end = std::min(head.find("\r\n", start), head.size());
            request.headerLines.emplace_back(head.substr(start, end - start));
            start = end + 2;
        }

        if (!request.header("Transfer-Encoding").empty())
        {
            // Our client always sends a length; a chunked body is not worth parsing here.
            sendAll(
                fd,
                "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        std::size_t contentLength = 0;
        if (const std::string value = request.header("Content-Length"); !value.empty())
        {
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), contentLength);
            // The whole value has to be a number that fits: "12x" leaves end at the x, and an
            // overflowing value sets error. Both get a 400.
            if (error != std::errc() || end != value.data() + value.size())
            {
                sendAll(
                    fd,
                    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                return;
            }
        }
        // Skips the four characters of the blank-line marker. They were found in the buffer, so
        // the subtraction in the loop below cannot wrap around.
        const std::size_t bodyStart = headerEnd + 4;
        while (buffer.size() - bodyStart < contentLength)
            if (!readMore(fd, buffer))
                return;
        request.body = buffer.substr(bodyStart, contentLength);
        // Removes this request alone; bytes of a following request that came in the same read stay
        // for the next round.
        buffer.erase(0, bodyStart + contentLength);

        // Has to be read here, because the next statement moves the request away.
        bool keepOpen = !equalsIgnoringCase(request.header("Connection"), "close");
        const Reply reply = replyFor(std::move(request));
        if (!pause(reply.delay))
            return;
        answer(fd, reply, keepOpen);
        if (!keepOpen)
            return;
    }
}

void LoopbackServer::Impl::answer(int fd, const Reply& reply, bool& keepOpen)
{
    using Fault = Reply::Fault;
    // A raw answer takes precedence: status, headers and fault are ignored when it is set.
    if (reply.raw)
    {
        keepOpen = false;
        if (!sendAll(fd, reply.raw->head))
            return;
        // Sends whole copies: 1000 repeated bytes with repeatBytes 2500 go out three times, 3000
        // bytes in all. The test for an empty string prevents a loop that would never advance.
        for (std::size_t sent = 0; !reply.raw->repeated.empty() && sent < reply.raw->repeatBytes;
             sent += reply.raw->repeated.size())
            if (!sendAll(fd, reply.raw->repeated))
                return;
        sendAll(fd, reply.raw->tail);
        return;
    }
    switch (reply.fault)
    {
    case Fault::None:
    {
        const std::string_view body = hasNoBody(reply.status) ? std::string_view() : reply.body;
        keepOpen =
            keepOpen && sendAll(fd, statusAndHeaders(reply, body.size())) && sendAll(fd, body);
        return;
    }
    case Fault::CloseBeforeHeaders:
        break;
    case Fault::CloseDuringHeaders:
    {
        const std::string headers = statusAndHeaders(reply, reply.body.size());
        // Sends the full status line and six more characters. For a 200 with the default content
        // type that is 17 + 6 = 23 bytes, ending in "Conten".
        sendAll(fd, std::string_view(headers).substr(0, headers.find("\r\n") + 2 + 6));
        break;
    }
    case Fault::CloseAfterHeaders:
        // At least 1 is announced, so that even with an empty body the client is left waiting for
        // a byte that does not come.
        sendAll(fd, statusAndHeaders(reply, std::max<std::size_t>(reply.body.size(), 1)));
        break;
    case Fault::CutBody:
    {
        // A 10-byte body is announced as 10 and cut after 5. The minimum of 2 keeps short ones
        // incomplete too: 1 byte is announced as 2 and sent as 1, an empty body is announced as 2
        // and sent as nothing.
        const std::size_t announced = std::max<std::size_t>(reply.body.size(), 2);
        sendAll(fd, statusAndHeaders(reply, announced));
        sendAll(fd, std::string_view(reply.body).substr(0, announced / 2));
        break;
    }
    case Fault::NeverAnswer:
        holdUntilStopOrClose(fd);
        break;
    }
    // Reached by the faults that break out of the switch; their connection must not carry another
    // request.
    keepOpen = false;
}

// --- TLS --------------------------------------------------------------------------------------

void LoopbackServer::Impl::startTls(const Options& options)
{
    m_tlsServer =
        std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    if (!m_tlsServer->is_valid())
        throw std::runtime_error("LoopbackServer: cannot load " + options.certFile + " / " +
                                 options.keyFile);
    if (options.maxTlsVersion != 0)
    {
        // An old server: only protocols up to that version, with the weak ciphers they need.
        SSL_CTX* context = m_tlsServer->ssl_context();
        SSL_CTX_set_security_level(context, 0);
        // 0 stands for the lowest version the library supports. A minimum left above maxTlsVersion
        // would leave no protocol to agree on.
        SSL_CTX_set_min_proto_version(context, 0);
        SSL_CTX_set_max_proto_version(context, options.maxTlsVersion);
    }
    m_tlsServer->set_tcp_nodelay(true);
    m_tlsServer->set_keep_alive_max_count(TLS_KEEP_ALIVE_MAX);
    // A worker waits this long on an idle keep-alive connection even after stop(), so it bounds
    // how long stopping takes; libcurl reconnects by itself after such a close.
    m_tlsServer->set_keep_alive_timeout(TLS_KEEP_ALIVE_SECONDS);
    // Called when the listen loop starts, so it has to be set before m_tlsThread begins.
    // cpp-httplib takes ownership of the pool returned.
    m_tlsServer->new_task_queue = [this]
    {
        return new CountingPool(TLS_WORKERS,
                                [this]
                                {
                                    std::lock_guard lock(m_mutex);
                                    ++m_connections;
                                });
    };
    const auto handler = [this](const httplib::Request& request, httplib::Response& response)
    { serveTls(request, response); };
    // Matches every path, so that routing stays in replyFor as for plain HTTP. HEAD needs no
    // registration of its own, since cpp-httplib passes it to the Get handlers.
    const std::string any = ".*";
    m_tlsServer->Get(any, handler);
    m_tlsServer->Post(any, handler);
    m_tlsServer->Put(any, handler);
    m_tlsServer->Patch(any, handler);
    m_tlsServer->Delete(any, handler);
    m_tlsServer->Options(any, handler);
    m_port = m_tlsServer->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("LoopbackServer: cannot listen on 127.0.0.1 (TLS)");
    // bind_to_any_port leaves the socket listening; connections wait in its backlog until the
    // loop below runs.
    m_tlsThread = std::thread([this] { m_tlsServer->listen_after_bind(); });
}

// Runs on a worker thread and merely fills in the response; cpp-httplib sends it after the return.
// Faults therefore have to be expressed through what the library does with that response.
void LoopbackServer::Impl::serveTls(const httplib::Request& in, httplib::Response& out)
{
    RecordedRequest request;
    request.method = in.method;
    request.path = in.path;
    if (const auto question = in.target.find('?'); question != std::string::npos)
        request.query = in.target.substr(question + 1);
    for (const auto& [name, value] : in.headers)
        request.headerLines.push_back(name + ": " + value);
    request.body = in.body;

    const Reply reply = replyFor(std::move(request));
    if (reply.raw)
    {
        // Marks the running test as failed without throwing on a worker thread, and the client
        // still gets an answer.
        ADD_FAILURE() << "LoopbackServer: raw answers need the plain listener, not TLS";
        out.status = 500;
        return;
    }
    using Fault = Reply::Fault;
    if (reply.fault == Fault::NeverAnswer)
        pause(std::chrono::hours(24)); // ends at stop
    else if (!pause(reply.delay))
        return;
    out.status = reply.status;
    if (!reply.location.empty())
        out.set_header("Location", reply.location);
    for (const auto& line : reply.headers)
    {
        // set_header wants name and value apart, so a line without a colon is left out here,
        // though the plain listener would send it. "X-A:  b" has its colon at 3 and its value at
        // 6; a value of nothing but spaces becomes empty.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const auto value = line.find_first_not_of(' ', colon + 1);
        out.set_header(line.substr(0, colon),
                       value == std::string::npos ? std::string() : line.substr(value));
    }
    switch (reply.fault)
    {
    case Fault::None:
        out.set_content(reply.body, reply.contentType);
        return;
    case Fault::CloseAfterHeaders:
    case Fault::CutBody:
    case Fault::NeverAnswer:
    {
        // A provider that gives up makes cpp-httplib close the connection after the headers.
        const std::size_t announced = std::max<std::size_t>(reply.body.size(), 2);
        // Just CutBody sends something before the close. The lambda below captures this string by
        // value because it runs after serveTls has returned and reply is gone.
        const std::string part =
            reply.fault == Fault::CutBody ? reply.body.substr(0, announced / 2) : std::string();
        out.set_content_provider(announced, reply.contentType,
                                 [part](std::size_t offset, std::size_t, httplib::DataSink& sink)
                                 {
                                     if (offset == 0 && !part.empty())
                                         sink.write(part.data(), part.size());
                                     return false;
                                 });
        return;
    }
    // The library writes the status line and headers by itself, so a handler has no means to close
    // before or within them.
    case Fault::CloseBeforeHeaders:
    case Fault::CloseDuringHeaders:
        ADD_FAILURE() << "LoopbackServer: this fault needs the plain listener, not TLS";
        out.status = 500;
        return;
    }
}

// --- LoopbackServer ---------------------------------------------------------------------------

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}

LoopbackServer::LoopbackServer(Options options) : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

// Defined here, where Impl is complete; the header merely declares it, and unique_ptr cannot
// delete an incomplete type.
LoopbackServer::~LoopbackServer() = default;

std::string LoopbackServer::url() const
{
    return std::string(m_impl->tls() ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(m_impl->port());
}

int LoopbackServer::port() const
{
    return m_impl->port();
}

void LoopbackServer::on(std::string method, std::string path, Reply reply)
{
    m_impl->on(std::move(method), std::move(path), std::move(reply));
}

void LoopbackServer::onAny(std::function<Reply(const RecordedRequest&)> handler)
{
    m_impl->onAny(std::move(handler));
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    return m_impl->requests();
}

std::size_t LoopbackServer::connectionsAccepted() const
{
    return m_impl->connectionsAccepted();
}

void LoopbackServer::waitForRequests(std::size_t n, std::chrono::milliseconds limit) const
{
    m_impl->waitForRequests(n, limit);
}
} // namespace testsupport
