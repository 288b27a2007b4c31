// cpp-httplib around the pure request handler: threads, limits, start and stop.
#include <veltoserver/referenceserver.hpp>

#include <veltoserver/accesskey.hpp>
#include <veltoserver/checker.hpp>
#include <veltoserver/handler.hpp>

#include "limitedhttpserver.hpp"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace veltoserver
{
namespace
{
constexpr unsigned MIN_THREADS = 256;
constexpr std::size_t KEEP_ALIVE_MAX_REQUESTS = 100000;
constexpr time_t IO_TIMEOUT_SECONDS = 10;
// Ample for any client of ours (they send a handful of short headers); a longer block is refused
// before it is stored.
constexpr std::size_t MAX_HEADER_BYTES = 32 * 1024;
// Chunk framing of a body up to the payload cap; the payload itself is counted exactly.
constexpr std::size_t MAX_FRAMING_BYTES = 64 * 1024;

// cpp-httplib writes with plain send(): a client that hangs up mid-answer would raise SIGPIPE
// and end the whole process. Ignore it unless the program has chosen a handler of its own.
void ignoreSigpipeUnlessHandled()
{
    struct sigaction current
    {
    };
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

// cpp-httplib builds some lookup tables (e.g. its set of request methods) as function-local
// statics on first use. That is thread-safe, but ThreadSanitizer cannot see the guard inside
// the uninstrumented library and reports concurrent first requests as a race. One request
// served before start() returns orders that construction before all later workers.
void warmUp(const std::string& host, int port)
{
    const std::string target = host == "0.0.0.0" ? "127.0.0.1" : host == "::" ? "::1" : host;
    httplib::Client client(target, port);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    client.Get("/version"); // any answer will do, a failure too
}

std::string statusError(int status)
{
    switch (status)
    {
    case 400:
        return errorBody("malformed request");
    case 404:
        return errorBody("no such resource");
    case 405:
        return errorBody("method not allowed");
    case 408:
        return errorBody("the request did not arrive in time");
    case 413:
        return errorBody("the body is larger than 1 MiB");
    case 414:
        return errorBody("the request line is too long");
    case 415:
        return errorBody("unsupported media type");
    case 431:
        return errorBody("the header block is larger than 32 KiB");
    default:
        return errorBody("request failed with status " + std::to_string(status));
    }
}
} // namespace

struct ReferenceServer::Impl
{
    ServerOptions options;
    std::shared_ptr<const Checker> checker;
    LimitedHttpServer server;
    std::thread listener;
    int port = 0;

    std::mutex stopMutex;
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool started = false;
    bool finished = false;
    bool stopped = false;

    void serve(const httplib::Request& req, std::string body, httplib::Response& res) const;
    void serveWithBody(const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) const;
    httplib::Server::HandlerResponse refuseEarly(const httplib::Request& req,
                                                 httplib::Response& res) const;
};

namespace
{
HttpExchange exchangeOf(const httplib::Request& req)
{
    HttpExchange exchange;
    exchange.method = req.method;
    exchange.path = req.path;
    exchange.contentType = req.get_header_value("Content-Type");
    if (req.has_header("access_token"))
        exchange.accessToken = req.get_header_value("access_token");
    return exchange;
}

void setAnswer(httplib::Response& res, HttpAnswer answer)
{
    res.status = answer.status;
    if (!answer.allow.empty())
        res.set_header("Allow", answer.allow);
    res.set_content(std::move(answer.body), answer.contentType.c_str());
}

// For an answer given before the body was read: the unread rest cannot be told apart from a
// next request, so the connection ends with it.
void endConnectionAfter(httplib::Response& res)
{
    res.set_header("Connection", "close");
    if (ConnectionStream* stream = ConnectionStream::current())
        stream->endAfterAnswer();
}
} // namespace

void ReferenceServer::Impl::serve(const httplib::Request& req, std::string body,
                                  httplib::Response& res) const
{
    HttpExchange exchange = exchangeOf(req);
    exchange.body = std::move(body);
    setAnswer(res, handle(exchange, *checker, options.apiKey));
}

void ReferenceServer::Impl::serveWithBody(const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) const
{
    std::string body;
    bool tooLarge = false;
    const bool complete = reader(
        [&](const char* data, std::size_t length)
        {
            if (body.size() + length > MAX_BODY_BYTES)
            {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
    if (!complete)
    {
        const ConnectionStream* stream = ConnectionStream::current();
        const Refusal refusal = stream != nullptr ? stream->refusal() : Refusal::None;
        res.status = tooLarge || refusal == Refusal::BodyTooLarge ? 413
                     : refusal == Refusal::TooSlow                ? 408
                                                                  : 400;
        res.set_content(statusError(res.status), "application/json");
        endConnectionAfter(res);
        return;
    }
    serve(req, std::move(body), res);
}

// Runs once the header block is in and before any of the body is read: a request without the
// key, or announcing a body above the cap, is answered without reading it.
httplib::Server::HandlerResponse ReferenceServer::Impl::refuseEarly(const httplib::Request& req,
                                                                    httplib::Response& res) const
{
    const bool bodyFollows =
        req.has_header("Transfer-Encoding") ||
        (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
    if (options.apiKey)
    {
        const HttpExchange exchange = exchangeOf(req);
        if (!exchange.accessToken || !constantTimeEquals(*options.apiKey, *exchange.accessToken))
        {
            setAnswer(res, handle(exchange, *checker, options.apiKey));
            if (bodyFollows)
                endConnectionAfter(res);
            return httplib::Server::HandlerResponse::Handled;
        }
    }
    if (req.has_header("Content-Length") &&
        req.get_header_value<std::uint64_t>("Content-Length") > MAX_BODY_BYTES)
    {
        res.status = 413;
        res.set_content(statusError(res.status), "application/json");
        endConnectionAfter(res);
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

ReferenceServer::ReferenceServer(ServerOptions options)
    : ReferenceServer(options, std::make_shared<const Checker>(options.dictionaryDir))
{
}

ReferenceServer::ReferenceServer(ServerOptions options, std::shared_ptr<const Checker> checker)
    : m_impl(std::make_unique<Impl>())
{
    if (options.apiKey && options.apiKey->empty())
        throw std::invalid_argument("the API key must not be empty");
    if (options.port < 0 || options.port > 65535)
        throw std::invalid_argument("the port must lie in 0..65535");
    if (!checker)
        throw std::invalid_argument("no checker");
    m_impl->options = std::move(options);
    m_impl->checker = std::move(checker);
}

ReferenceServer::~ReferenceServer()
{
    stop();
}

void ReferenceServer::start()
{
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        if (d.started)
            throw std::logic_error("the server was already started");
        d.started = true;
    }
    ignoreSigpipeUnlessHandled();

    // cpp-httplib keeps one worker per open keep-alive connection, so the pool is sized well
    // above the number of clients that may sit idle at once.
    const unsigned threads = d.options.threads > 0
                                 ? static_cast<unsigned>(d.options.threads)
                                 : std::max(MIN_THREADS, 4 * std::thread::hardware_concurrency());
    d.server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    d.server.set_tcp_nodelay(true);
    ConnectionLimits limits;
    limits.maxHeaderBytes = MAX_HEADER_BYTES;
    limits.maxBodyBytes = MAX_BODY_BYTES + MAX_FRAMING_BYTES;
    limits.readGap = std::chrono::seconds(std::max(1, d.options.readGapSeconds));
    limits.readWhole = std::chrono::seconds(std::max(1, d.options.requestReadSeconds));
    limits.writeGap = std::chrono::seconds(IO_TIMEOUT_SECONDS);
    d.server.setLimits(limits, std::chrono::seconds(std::max(1, d.options.keepAliveSeconds)),
                       KEEP_ALIVE_MAX_REQUESTS);
    d.server.set_payload_max_length(MAX_BODY_BYTES);
    // cpp-httplib's default also sets SO_REUSEPORT, which would let a second process bind the
    // same port and receive part of the requests (and their access keys). Keep SO_REUSEADDR only.
    d.server.set_socket_options(
        [](socket_t sock)
        {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });

    const auto serve = [&d](const httplib::Request& req, httplib::Response& res)
    { d.serve(req, {}, res); };
    const auto serveWithBody = [&d](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader)
    { d.serveWithBody(req, res, reader); };
    d.server.set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res)
                                     { return d.refuseEarly(req, res); });
    d.server.Get(".*", serve);
    d.server.Post(".*", serve);
    d.server.Post(".*", serveWithBody);
    d.server.Put(".*", serve);
    d.server.Put(".*", serveWithBody);
    d.server.Patch(".*", serve);
    d.server.Patch(".*", serveWithBody);
    d.server.Delete(".*", serve);
    d.server.Delete(".*", serveWithBody);
    d.server.Options(".*", serve);
    // Answers that cpp-httplib makes itself (413 for a long body, 400 for a broken request) get
    // the same JSON error shape as the handler's.
    d.server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res)
        {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            // A request the connection's limits cut short reaches the parser as a broken one.
            if (const ConnectionStream* stream = ConnectionStream::current();
                stream && res.status == 400)
            {
                if (stream->refusal() == Refusal::HeaderTooLarge)
                    res.status = 431;
                else if (stream->refusal() == Refusal::TooSlow)
                    res.status = 408;
            }
            res.set_content(statusError(res.status), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    d.server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr)
        {
            res.status = 500;
            res.set_content(errorBody("internal error"), "application/json");
        });

    errno = 0;
    if (d.options.port == 0)
        d.port = d.server.bind_to_any_port(d.options.host);
    else
        d.port = d.server.bind_to_port(d.options.host, d.options.port) ? d.options.port : -1;
    if (d.port <= 0)
    {
        const int cause = errno;
        {
            std::lock_guard lock(d.mutex);
            d.finished = true;
        }
        d.finishedChanged.notify_all();
        throw std::runtime_error(
            "cannot listen on " + d.options.host + ":" + std::to_string(d.options.port) +
            (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()));
    }

    d.listener = std::thread(
        [&d]
        {
            d.server.listen_after_bind();
            {
                std::lock_guard lock(d.mutex);
                d.finished = true;
            }
            d.finishedChanged.notify_all();
        });
    // The socket already queues connections; wait until the accept loop runs as well, since
    // cpp-httplib's stop() does nothing before that.
    for (;;)
    {
        if (d.server.is_running())
        {
            warmUp(d.options.host, d.port);
            return;
        }
        {
            std::lock_guard lock(d.mutex);
            if (d.finished)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    d.listener.join();
    throw std::runtime_error("the server stopped while starting on " + url());
}

void ReferenceServer::stop()
{
    Impl& d = *m_impl;
    // A second caller waits here until the first one has joined the listener.
    std::lock_guard stopping(d.stopMutex);
    {
        std::lock_guard lock(d.mutex);
        if (!d.started || d.stopped)
            return;
        d.stopped = true;
    }
    d.server.stop();
    if (d.listener.joinable())
        d.listener.join();
}

int ReferenceServer::port() const
{
    return m_impl->port;
}

std::string ReferenceServer::url() const
{
    const std::string& host = m_impl->options.host;
    const bool ipv6 = host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(m_impl->port);
}

void ReferenceServer::wait()
{
    Impl& d = *m_impl;
    std::unique_lock lock(d.mutex);
    d.finishedChanged.wait(lock, [&d] { return !d.started || d.finished; });
}
} // namespace veltoserver
