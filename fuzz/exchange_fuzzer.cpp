// Fuzzes linguistic::http::post against a peer on 127.0.0.1 that answers every request with the
// fuzzer's bytes (status line, headers, trailers, chunking) and then closes: the helper never
// crashes or hangs, a success is a 2xx status with a body within the cap, a failure holds no
// body and says what went wrong, and a missing status means no answer.
#include "fuzzcheck.hpp"

#include <linguistic/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace
{
namespace lh = linguistic::http;

constexpr int POLL_MILLISECONDS = 2000; // a client that sends nothing is given up
constexpr std::size_t MAX_REQUEST_BYTES = 64 * 1024;

// One connection at a time: reads a request's header block and body, writes the answer of the
// moment, closes.
class Peer
{
public:
    Peer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        FUZZ_CHECK(m_listen >= 0 &&
                   ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                   ::listen(m_listen, 16) == 0 &&
                   ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        m_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/check";
        std::thread([this] { serve(); }).detach(); // lives as long as the process
    }

    const std::string& url() const { return m_url; }
    void answerWith(std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(bytes);
    }

private:
    void serve()
    {
        for (;;)
        {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (readRequest(fd))
            {
                std::string answer;
                {
                    std::lock_guard lock(m_mutex);
                    answer = m_answer;
                }
                std::string_view rest(answer);
                while (!rest.empty())
                {
                    const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                    if (sent <= 0)
                        break;
                    rest.remove_prefix(std::size_t(sent));
                }
            }
            ::close(fd);
        }
    }

    // The header block and as many body bytes as its Content-Length says.
    static bool readRequest(int fd)
    {
        std::string request;
        std::size_t needed = std::string::npos;
        while (request.size() < MAX_REQUEST_BYTES)
        {
            if (needed == std::string::npos)
                if (const auto end = request.find("\r\n\r\n"); end != std::string::npos)
                {
                    const auto field = request.find("Content-Length: ");
                    needed =
                        end + 4 +
                        (field < end ? std::stoul(request.substr(field + 16)) : std::size_t(0));
                }
            if (request.size() >= needed)
                return true;
            pollfd wait{fd, POLLIN, 0};
            char chunk[4096];
            if (::poll(&wait, 1, POLL_MILLISECONDS) <= 0)
                return false;
            const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
            if (received <= 0)
                return false;
            request.append(chunk, std::size_t(received));
        }
        return false;
    }

    int m_listen = -1;
    std::string m_url;
    std::mutex m_mutex;
    std::string m_answer;
};

Peer& peer()
{
    static Peer instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    peer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    peer().answerWith(std::string(reinterpret_cast<const char*>(data), size));
    lh::Request request;
    request.url = OUString::fromUtf8(peer().url());
    request.body = R"({"text":"fuzz"})";
    request.contentType = "application/json";
    request.timeoutSeconds = 5;

    const lh::Response response = lh::post(request);

    FUZZ_CHECK(response.body.size() <= lh::MAX_RESPONSE_BYTES);
    if (response.success)
    {
        FUZZ_CHECK(response.status >= 200 && response.status <= 299);
        FUZZ_CHECK(response.error.isEmpty());
    }
    else
    {
        FUZZ_CHECK(!response.error.isEmpty());
        FUZZ_CHECK(response.status == 0 || response.status < 200 || response.status > 299);
        if (response.status == 0)
            FUZZ_CHECK(response.body.empty());
    }
    return 0;
}
