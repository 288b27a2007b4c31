// The reference server over real HTTP on 127.0.0.1: exchanges, limits, keep-alive, many clients.
#include <veltoserver/checker.hpp>
#include <veltoserver/referenceserver.hpp>

#include "checkanswer.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

using veltoserver::ReferenceServer;
using veltoserver::ServerOptions;
using veltoserver::test::checkBody;
using veltoserver::test::parseCheckAnswer;

namespace
{
// Hands the same read-only checker to the servers of these tests, built on the first call.
std::shared_ptr<const veltoserver::Checker> sharedChecker()
{
    static const auto checker = std::make_shared<const veltoserver::Checker>();
    return checker;
}

// Port 0 lets the system pick a free port, so tests can run side by side. The real number is read
// from port() once the server has started.
ServerOptions localOptions()
{
    ServerOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    return options;
}

// Needs a started server, because the port is not known before. The timeouts turn a server that
// hangs into a failed test instead of a blocked run.
httplib::Client client(const ReferenceServer& server)
{
    httplib::Client c("127.0.0.1", server.port());
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
}

/// One TCP connection speaking HTTP/1.1 by hand, so tests can see what travels on it.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Limits each blocking recv to ten seconds. Without it readResponse and closedByPeer would
        // wait forever for a server that stays silent.
        timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // A failed connect is only recorded, so a test should assert connected() before it relies
        // on the connection.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(); }
    // The object owns its descriptor, and a copy would close the same one a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // The -1 makes a second call harmless, so the destructor can run after an explicit
        // close().
        m_fd = -1;
    }

    bool send(const std::string& data)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it
        // SIGPIPE would end the whole test program. A partly sent buffer counts as failure too.
        return ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(data.size());
    }

    /// Sends `head`, then `block` again and again (at most `maxBytes` in all) until an answer
    /// starts to arrive; returns that answer, empty when none came.
    std::string sendUntilAnswered(const std::string& head, const std::string& block,
                                  std::size_t maxBytes)
    {
        if (!send(head))
            return {};
        for (std::size_t sent = head.size(); sent < maxBytes; sent += block.size())
        {
            char byte = 0;
            // MSG_PEEK leaves the byte in the socket for readResponse, and MSG_DONTWAIT lets the
            // loop go on sending when nothing has arrived. A failed send also ends the loop, since
            // the server may have answered and closed already.
            if (::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 || !send(block))
                break;
        }
        return readResponse();
    }

    /// Whether the peer has closed the connection (after any bytes still unread).
    bool closedByPeer()
    {
        char chunk[4096];
        for (;;)
        {
            // Reads and drops what is still under way, because the end of the stream shows only
            // after the last byte.
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n == 0)
                return true;
            // A reset counts as closed as well, which is what a peer may cause by closing with
            // unread input. A timeout sets another errno and gives false.
            if (n < 0)
                return errno == ECONNRESET;
        }
    }

    /// Reads one response (status line, headers, Content-Length body); empty when the
    /// connection closed or timed out first.
    std::string readResponse()
    {
        // Loops until m_buffer holds one whole response, since a single recv may return a part of
        // one or more than one.
        for (;;)
        {
            const auto headerEnd = m_buffer.find("\r\n\r\n");
            if (headerEnd != std::string::npos)
            {
                std::size_t length = 0;
                const auto pos = m_buffer.find("Content-Length: ");
                // The position must lie before the blank line, so the same words inside a body are
                // not taken for the header. The number starts after the 16 characters of
                // "Content-Length: ", and stoul stops at the line end. Without the header the
                // length stays 0.
                if (pos != std::string::npos && pos < headerEnd)
                    length = std::stoul(m_buffer.substr(pos + 16));
                if (m_buffer.size() >= headerEnd + 4 + length)
                {
                    std::string response = m_buffer.substr(0, headerEnd + 4 + length);
                    // Only the returned response is removed. Bytes of a following one stay in the
                    // buffer for the next call on the same connection.
                    m_buffer.erase(0, response.size());
                    return response;
                }
            }
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return {};
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    // Bytes received but not yet returned by readResponse.
    std::string m_buffer;
};

// Has no Connection header, so by the rules of HTTP/1.1 the connection stays open after the
// answer.
const std::string GET_VERSION = "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
} // namespace

TEST(ReferenceServerHttp, StartGivesLoopbackUrlAndAnswersAllEndpoints)
{
    ReferenceServer server(localOptions(), sharedChecker());
    server.start();
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
    auto c = client(server);
    for (const std::string path : {"/version", "/propset", "/dictionaries"})
    {
        const auto res = c.Get(path.c_str());
        // The result is false when no answer came at all, so this must pass before the status can
        // be read.
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    }
    const auto res = c.Post("/check", checkBody("I recieve the the mail."), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const auto parsed = parseCheckAnswer(res->body);
    // The findings come in text order: the misspelling at 2, then the doubled word at 10.
    ASSERT_EQ(parsed.positions.size(), 2U);
    EXPECT_EQ(parsed.positions[0].errorCode, "SPELLING");
    // The condition keeps front() away from an empty list, so missing proposals show up as a
    // failed comparison.
    EXPECT_EQ(parsed.positions[0].proposals.empty() ? "" : parsed.positions[0].proposals.front(),
              "receive");
    EXPECT_EQ(parsed.positions[1].errorCode, "REPEATED_WORD");
    server.stop();
}

TEST(ReferenceServerHttp, ErrorStatusesTravelWithJsonBodies)
{
    ReferenceServer server(localOptions(), sharedChecker());
    server.start();
    auto c = client(server);
    const auto notFound = c.Get("/missing");
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->status, 404);
    const auto wrongMethod = c.Get("/check");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
    EXPECT_EQ(wrongMethod->get_header_value("Allow"), "POST");
    const auto badBody = c.Post("/check", "{\"text\":", "application/json");
    ASSERT_TRUE(badBody);
    EXPECT_EQ(badBody->status, 400);
    const auto wrongType = c.Post("/check", R"({"text":"a"})", "text/plain");
    ASSERT_TRUE(wrongType);
    EXPECT_EQ(wrongType->status, 415);
    // Refused by the HTTP layer from its Content-Length, before the handler runs.
    const auto tooLarge = c.Post("/check", std::string(2 * 1024 * 1024, 'a'), "application/json");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    // The five errors arise in different places, some in the handler and one in the HTTP layer,
    // yet clients must find the same JSON member in each.
    for (const auto* res : {&notFound, &wrongMethod, &badBody, &wrongType, &tooLarge})
        EXPECT_NE((*res)->body.find("\"error\""), std::string::npos)
            << (*res)->status << (*res)->body;
}

TEST(ReferenceServerHttp, KeyIsRequiredInAccessTokenHeader)
{
    ServerOptions options = localOptions();
    // The letter outside ASCII takes two bytes in UTF-8, so this also tests that header bytes
    // reach the key comparison unchanged.
    options.apiKey = "key-Ä-42";
    ReferenceServer server(options, sharedChecker());
    server.start();
    auto c = client(server);
    const auto missing = c.Get("/version");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 401);
    // Differs from the key in its last digit only.
    const auto wrong = c.Get("/version", {{"access_token", "key-Ä-43"}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    const auto right =
        c.Post("/check", {{"access_token", "key-Ä-42"}}, checkBody("Fine."), "application/json");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 200);
    for (const auto* res : {&missing, &wrong})
        EXPECT_EQ((*res)->body.find("key-"), std::string::npos);
}

TEST(ReferenceServerHttp, KeepAliveServesSeveralRequestsOnOneConnection)
{
    ReferenceServer server(localOptions(), sharedChecker());
    server.start();
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected());
    const std::string body = checkBody("A recieve.");
    const std::string postCheck =
        "POST /check HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    // The POST stands between two GETs on purpose. If the server left part of its body unread,
    // those bytes would be taken for the start of the third request.
    for (const std::string& request : {GET_VERSION, postCheck, GET_VERSION})
    {
        ASSERT_TRUE(connection.send(request));
        const std::string response = connection.readResponse();
        // rfind with position 0 looks only at the start of the string, so this is a "starts with"
        // test.
        ASSERT_EQ(response.rfind("HTTP/1.1 200", 0), 0U) << response;
        EXPECT_EQ(response.find("Connection: close"), std::string::npos) << response;
    }
}

TEST(ReferenceServerHttp, IdleKeepAliveClientsDoNotStarveNewOnes)
{
    ServerOptions options = localOptions();
    options.keepAliveSeconds = 120; // idle connections keep their worker for the whole test
    ReferenceServer server(options, sharedChecker());
    server.start();
    std::vector<std::unique_ptr<RawConnection>> idle;
    // Each connection completes a request before it goes idle, so the server has really taken it
    // up and it is not just waiting to be accepted.
    for (int i = 0; i < 40; ++i)
    {
        idle.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
        ASSERT_TRUE(idle.back()->send(GET_VERSION));
        ASSERT_EQ(idle.back()->readResponse().rfind("HTTP/1.1 200", 0), 0U);
    }
    auto c = client(server);
    // The client waits ten seconds at most and the idle connections last 120, so an answer cannot
    // be owed to one of them timing out.
    const auto res = c.Get("/version");
    ASSERT_TRUE(res) << "a new client got no answer while 40 connections sat idle";
    EXPECT_EQ(res->status, 200);
    // Closes the 40 sockets before stop(), so that the server does not have to end while they are
    // still held open.
    idle.clear();
    server.stop();
}

// Far more than any cap of the server, so a server without one would keep reading.
constexpr std::size_t FLOOD_BYTES = 64 * 1024 * 1024;

TEST(ReferenceServerHttp, EndlessHeaderLinesAreRefusedWithoutStoringThem)
{
    ReferenceServer server(localOptions(), sharedChecker());
    server.start();
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected());
    const std::string line = "X-Pad: " + std::string(100, 'a') + "\r\n";
    std::string block;
    for (int i = 0; i < 100; ++i)
        block += line;
    const std::string response = connection.sendUntilAnswered(
        "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\n", block, FLOOD_BYTES);
    // The answer has to arrive while the header block is still open, so the server must count as
    // it reads and cannot wait for the end.
    EXPECT_EQ(response.rfind("HTTP/1.1 431", 0), 0U) << response.substr(0, 200);
    EXPECT_NE(response.find("the header block is larger than 32 KiB"), std::string::npos);
    EXPECT_TRUE(connection.closedByPeer());
}

TEST(ReferenceServerHttp, ChunkedBodiesAreRefusedBeforeTheyAreRead)
{
    ServerOptions options = localOptions();
    options.apiKey = "chunk-key";
    ReferenceServer server(options, sharedChecker());
    server.start();
    // The size line is hexadecimal: 10000 stands for 65,536 bytes, the length of the data that
    // follows it.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    struct Case
    {
        std::string name;
        std::string keyHeader;
        std::string status;
    };
    // The body never ends, so any answer at all shows that the server did not wait for it.
    const std::vector<Case> cases = {
        {"no key", "", "HTTP/1.1 401"},
        {"wrong key", "access_token: chunk-kez\r\n", "HTTP/1.1 401"},
        {"over the cap", "access_token: chunk-key\r\n", "HTTP/1.1 413"},
    };
    // Each case needs its own connection, because the server closes it after refusing. The 401
    // rows stream just as much data as the 413 row, so the key must be checked before the size of
    // the body counts.
    for (const Case& c : cases)
    {
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        const std::string head = "POST /check HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.keyHeader +
                                 "Content-Type: application/json\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
        const std::string response = connection.sendUntilAnswered(head, chunk, FLOOD_BYTES);
        EXPECT_EQ(response.rfind(c.status, 0), 0U) << c.name << ": " << response.substr(0, 200);
        // The rest of the body is still on its way and could not be told from a new request, so
        // the connection cannot be used again.
        EXPECT_NE(response.find("Connection: close"), std::string::npos) << c.name;
        EXPECT_TRUE(connection.closedByPeer()) << c.name;
    }
    // A chunked body under the cap is read and checked as usual.
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected());
    const std::string body = checkBody("A recieve.");
    char size[16];
    // A chunk size is written in hexadecimal without a prefix. The "0" line and the blank line
    // after the data end the body.
    std::snprintf(size, sizeof size, "%zx", body.size());
    ASSERT_TRUE(connection.send("POST /check HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "access_token: chunk-key\r\nContent-Type: application/json\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n" +
                                std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"));
    const std::string response = connection.readResponse();
    EXPECT_EQ(response.rfind("HTTP/1.1 200", 0), 0U) << response;
    EXPECT_NE(response.find("\"SPELLING\""), std::string::npos) << response;
}

TEST(ReferenceServerHttp, SlowClientsCannotHoldEveryWorker)
{
    constexpr int WORKERS = 2;
    // One more than there are workers, so the slow clients can occupy both workers and still have
    // one waiting in line.
    constexpr int SLOW_CLIENTS = WORKERS + 1;
    ServerOptions options = localOptions();
    options.threads = WORKERS;
    options.readGapSeconds = 1;
    // Bytes arrive about every 50 ms, well inside the allowed gap of one second, so only this
    // limit on the whole request can cut these clients off.
    options.requestReadSeconds = 1;
    ReferenceServer server(options, sharedChecker());
    server.start();

    // Each slow client sends its request one byte at a time, never finishing the header block
    // within the test unless the server cuts it off.
    std::mutex mutex;
    // Lets the main thread wake the slow clients as soon as it has its result, instead of leaving
    // them to finish their long requests.
    std::condition_variable done;
    bool finished = false;
    std::vector<std::string> slowAnswers(SLOW_CLIENTS);
    std::vector<std::thread> slow;
    for (int i = 0; i < SLOW_CLIENTS; ++i)
        slow.emplace_back(
            [&, i]
            {
                RawConnection connection(server.port());
                // The request has 2,035 bytes, which at 50 ms each takes over 100 seconds. That is
                // longer than the ordinary client's 60 seconds, so without a cut-off that client
                // would fail.
                const std::string request =
                    "GET /version HTTP/1.1\r\nX-Slow: " + std::string(2000, 'a') + "\r\n\r\n";
                for (const char byte : request)
                {
                    std::unique_lock lock(mutex);
                    // Serves as both pause and stop signal: it returns false after 50 ms, when the
                    // next byte is due, and true once finished is set.
                    if (done.wait_for(lock, std::chrono::milliseconds(50),
                                      [&] { return finished; }))
                        break;
                    // The lock is released before the socket calls, so the slow clients do not
                    // hold each other or the main thread up.
                    lock.unlock();
                    char answered = 0;
                    // Stops as soon as an answer is waiting, but only peeks at it, so that
                    // readResponse below still gets it from its first byte.
                    if (::recv(connection.fd(), &answered, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ||
                        !connection.send(std::string(1, byte)))
                        break;
                }
                // Each thread writes its own element, and the vector is read only after the join.
                slowAnswers[static_cast<std::size_t>(i)] = connection.readResponse();
            });

    auto c = client(server);
    c.set_read_timeout(60);
    const auto res = c.Get("/version");
    {
        // The flag changes under the mutex, so a client cannot test it, miss the notification and
        // then go to sleep.
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    for (auto& t : slow)
        t.join();
    // Comes after the joins on purpose. A failed ASSERT returns from the test, and destroying a
    // thread that was not joined would end the program.
    ASSERT_TRUE(res) << "an ordinary client got no answer while slow clients held the workers";
    EXPECT_EQ(res->status, 200);
    for (const std::string& answer : slowAnswers)
    {
        if (answer.empty())
            continue; // the client stopped first
        EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0U) << answer;
    }
}

TEST(ReferenceServerHttp, ConcurrentClientsGetTheirOwnAnswers)
{
    ReferenceServer server(localOptions(), sharedChecker());
    server.start();
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"en-US", "I recieve it."}, {"de-DE", "Ein Fehlr."}, {"fr", "Une mauvias idée."}};
    // Belongs to inputs by index: "recieve" starts at 2, "Fehlr" and "mauvias" at 4.
    const std::vector<long long> offsets = {2, 4, 4};
    constexpr int CLIENTS = 8;
    constexpr int REQUESTS = 15;
    std::vector<int> good(CLIENTS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < CLIENTS; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread has its own client and keeps its connection over the 15 requests, so
                // eight connections are busy at once.
                auto c = client(server);
                c.set_keep_alive(true);
                for (int i = 0; i < REQUESTS; ++i)
                {
                    // Neighbouring threads send different languages at the same moment, so an
                    // answer delivered to the wrong client is likely to show up as a wrong offset.
                    const std::size_t k = static_cast<std::size_t>(t + i) % inputs.size();
                    const auto res = c.Post("/check", checkBody(inputs[k].second, inputs[k].first),
                                            "application/json");
                    // A failed request is just not counted. The total then stays below REQUESTS,
                    // and the check after the join names the client.
                    if (!res || res->status != 200)
                        continue;
                    const auto parsed = parseCheckAnswer(res->body);
                    if (parsed.positions.size() == 1 && parsed.positions[0].offset == offsets[k])
                        ++good[static_cast<std::size_t>(t)];
                }
            });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < CLIENTS; ++t)
        EXPECT_EQ(good[static_cast<std::size_t>(t)], REQUESTS) << "client " << t;
    server.stop();
}

TEST(ReferenceServerLifecycle, StopEndsWaitAndIsIdempotent)
{
    ReferenceServer server(localOptions(), sharedChecker());
    server.start();
    // Depending on timing, stop() may run before or after wait() begins. Both orders have to end
    // the wait, or the join would hang.
    std::thread waiter([&] { server.wait(); });
    server.stop();
    waiter.join();
    server.stop();
    // The port number is still available after stop(), but nothing listens on it any more, so the
    // request must fail to connect.
    httplib::Client c("127.0.0.1", server.port());
    c.set_connection_timeout(2);
    EXPECT_FALSE(c.Get("/version"));
}

TEST(ReferenceServerLifecycle, BadOptionsAndBusyPortAreRefused)
{
    ServerOptions emptyKey = localOptions();
    // An empty key is an error and does not mean "no key", which is expressed by leaving apiKey
    // unset.
    emptyKey.apiKey = "";
    EXPECT_THROW(ReferenceServer(emptyKey, sharedChecker()), std::invalid_argument);
    ServerOptions badPort = localOptions();
    // Above 65,535, the highest TCP port. Like the empty key it is refused by the constructor,
    // before anything is started.
    badPort.port = 70000;
    EXPECT_THROW(ReferenceServer(badPort, sharedChecker()), std::invalid_argument);

    ReferenceServer first(localOptions(), sharedChecker());
    first.start();
    // Starting a running server is a misuse by the caller and gives logic_error, unlike the busy
    // port below, which gives runtime_error.
    EXPECT_THROW(first.start(), std::logic_error);
    ServerOptions same = localOptions();
    // Taken from the running server, so the port is certainly in use. The constructor accepts it,
    // and the conflict shows only in start(), where the port is bound.
    same.port = first.port();
    ReferenceServer second(same, sharedChecker());
    EXPECT_THROW(second.start(), std::runtime_error);
}
