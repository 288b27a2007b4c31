// One client connection of the reference server as cpp-httplib's stream, with the limits that
// keep slow, idle and endless clients from holding a worker or memory.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>

namespace veltoserver
{
struct ConnectionLimits
{
    std::size_t maxHeaderBytes = 0;        ///< request line plus header lines, up to the blank line
    std::size_t maxBodyBytes = 0;          ///< bytes after the header block, framing included
    std::chrono::milliseconds readGap{};   ///< longest silence within a request
    std::chrono::milliseconds readWhole{}; ///< longest time to receive one request
    std::chrono::milliseconds
        writeGap{}; ///< longest wait until the client takes more of the answer
};

/// Why the stream stopped delivering a request's bytes.
enum class Refusal
{
    None,
    HeaderTooLarge,
    BodyTooLarge,
    TooSlow
};

class ConnectionStream final : public httplib::Stream
{
public:
    ConnectionStream(int fd, const ConnectionLimits& limits);

    /// Waits up to `idle` for the first byte of the next request; false when none came, the
    /// peer closed, or `stillServing` turned false.
    bool waitForRequest(std::chrono::milliseconds idle, const std::function<bool()>& stillServing);
    /// Starts the byte counts and the time limit of a new request.
    void beginRequest();
    Refusal refusal() const { return m_refusal; }
    /// Set by a handler that answers without reading the body: the connection cannot carry
    /// another request then.
    void endAfterAnswer() { m_endAfterAnswer = true; }
    bool endsAfterAnswer() const { return m_endAfterAnswer || m_refusal != Refusal::None; }

    /// The stream of the request being handled on this thread, or null.
    static ConnectionStream* current();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_fd; }

    /// Makes this the current stream of the calling thread while it lives.
    class Scope
    {
    public:
        explicit Scope(ConnectionStream& stream);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    bool pollFor(short events, std::chrono::milliseconds timeout) const;
    bool fill();
    void account(const char* bytes, std::size_t n);

    const int m_fd;
    const ConnectionLimits m_limits;
    std::array<char, 16 * 1024> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::chrono::steady_clock::time_point m_deadline{};
    std::size_t m_headerBytes = 0;
    std::size_t m_bodyBytes = 0;
    std::size_t m_lineBytes = 0; ///< bytes of the current header line, CR not counted
    bool m_sawLine = false;
    bool m_inBody = false;
    bool m_endAfterAnswer = false;
    Refusal m_refusal = Refusal::None;
};

} // namespace veltoserver
