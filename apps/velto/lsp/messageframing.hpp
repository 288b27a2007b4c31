// The framing of language server messages: a header block with Content-Length, a blank line,
// then that many bytes of JSON; read from and written to file descriptors.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace velto::lsp
{
// Larger messages are read past in pieces and answered with an error, never held in memory.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 64 * 1024 * 1024;
// A header block longer than this is not a header.
inline constexpr std::size_t MAX_HEADER_BYTES = 8 * 1024;

struct FramedMessage
{
    enum class Kind
    {
        Message,   // body holds one message
        Malformed, // problem says what was wrong; reading goes on behind it
        End        // end of input (or the reader was stopped)
    };
    Kind kind = Kind::End;
    std::string body;
    std::string problem;
};

class MessageReader
{
public:
    // Reads `fd`; `wakeFd` (or -1) becoming readable ends reading as if the input had ended.
    explicit MessageReader(int fd, int wakeFd = -1, std::size_t maxBody = MAX_MESSAGE_BYTES);

    FramedMessage next();

private:
    bool fill(); // appends what the input has; false at its end
    std::size_t available() const { return m_buffer.size() - m_pos; }
    void compact();
    FramedMessage malformed(std::string problem);

    int m_fd;
    int m_wakeFd;
    std::size_t m_maxBody;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_skippingHeader = false; // inside a header block that was too long
    std::size_t m_skipBody = 0;    // bytes of a refused body still to read past
    bool m_ended = false;
};

// Writes framed messages to a file descriptor, one whole message at a time from any thread.
class MessageWriter
{
public:
    explicit MessageWriter(int fd) : m_fd(fd) {}
    // False once the output is gone (the peer closed it).
    bool write(std::string_view body);

private:
    int m_fd;
    std::mutex m_mutex;
    bool m_broken = false;
};

std::string frameMessage(std::string_view body);
} // namespace velto::lsp
