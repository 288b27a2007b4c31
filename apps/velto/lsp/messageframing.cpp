// Reading and writing Content-Length framed messages. Reading resynchronises after a bad header:
// the block is answered as malformed and the next header block is read.
#include "lsp/messageframing.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace velto::lsp
{
namespace
{
// The step by which fill() grows the buffer before a read; the buffer is then cut back to what
// arrived.
constexpr std::size_t READ_CHUNK = 64 * 1024;
constexpr std::string_view LENGTH_FIELD = "content-length";

// Folds only the ASCII letters, so the result doesn't depend on the locale. The size test comes
// first because std::equal is given no end for `b`.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          const auto lower = [](char c)
                          { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
                          return lower(x) == lower(y);
                      });
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A carriage return is stripped only at the back: lines are cut at the line feed, so one that
    // ended in CRLF still carries it there.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The end of the header block in `text` and the length of its blank-line separator. Clients
// write CRLF; a bare LF is accepted too.
std::pair<std::size_t, std::size_t> findHeaderEnd(std::string_view text)
{
    const auto crlf = text.find("\r\n\r\n");
    const auto lf = text.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos)
        return {std::string_view::npos, 0};
    // The earlier separator wins, so a blank line inside the body that follows can't be taken for
    // the end of the header.
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf))
        return {crlf, 4};
    return {lf, 2};
}
} // namespace

MessageReader::MessageReader(int fd, int wakeFd, std::size_t maxBody)
    : m_fd(fd), m_wakeFd(wakeFd), m_maxBody(maxBody)
{
}

// Blocks until at least one byte has been appended, and returns false once reading is over;
// m_ended makes that final. It may move or reallocate the buffer and reset m_pos, so views and
// offsets into m_buffer taken before a call must not be used after it.
bool MessageReader::fill()
{
    if (m_ended)
        return false;
    compact();
    for (;;)
    {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, -1);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            m_ended = true;
            return false;
        }
        // Looked at before the input, so a stop request wins even when more input is waiting.
        // Messages already in the buffer can still be returned by next().
        if (m_wakeFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            m_ended = true;
            return false;
        }
        // A hang-up also leads to the read, because a closed pipe may still hold data; the end is
        // recognised by read returning 0.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            continue;
        const std::size_t old = m_buffer.size();
        m_buffer.resize(old + READ_CHUNK);
        const ssize_t got = ::read(m_fd, m_buffer.data() + old, READ_CHUNK);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
        {
            m_buffer.resize(old);
            continue;
        }
        if (got <= 0)
        {
            m_buffer.resize(old);
            m_ended = true;
            return false;
        }
        m_buffer.resize(old + static_cast<std::size_t>(got));
        return true;
    }
}

// Called from fill() rather than after each message, so several messages that arrived in one read
// cost a single move of the remaining bytes.
void MessageReader::compact()
{
    if (m_pos > 0)
    {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
}

FramedMessage MessageReader::malformed(std::string problem)
{
    FramedMessage message;
    message.kind = FramedMessage::Kind::Malformed;
    message.problem = std::move(problem);
    return message;
}

// Each turn of the loop first finishes what an earlier refusal left to skip, then looks for a
// header block. Input that ends in the middle of a header or body gives End, and the partial
// message is dropped.
FramedMessage MessageReader::next()
{
    for (;;)
    {
        if (m_skipBody > 0)
        {
            // With 100000 bytes to skip and 65536 buffered, this takes 65536 and leaves 34464 for
            // after the next fill().
            const std::size_t n = std::min(m_skipBody, available());
            m_pos += n;
            m_skipBody -= n;
            if (m_skipBody > 0 && !fill())
                return {};
            continue;
        }
        if (m_skippingHeader)
        {
            const auto [end, separator] = findHeaderEnd(std::string_view(m_buffer).substr(m_pos));
            if (end != std::string_view::npos)
            {
                m_pos += end + separator;
                m_skippingHeader = false;
                continue;
            }
            // Keep what could be the start of a separator.
            m_pos = m_buffer.size() - std::min<std::size_t>(available(), 3);
            if (!fill())
                return {};
            continue;
        }

        // A view into m_buffer, valid only until fill() is called; the header below is parsed
        // completely without reading more.
        const std::string_view pending = std::string_view(m_buffer).substr(m_pos);
        const auto [end, separator] = findHeaderEnd(pending);
        if (end == std::string_view::npos)
        {
            if (available() > MAX_HEADER_BYTES)
            {
                // The refusal is returned before the block's end has been seen. m_pos stays put,
                // and the next call searches on from there.
                m_skippingHeader = true;
                return malformed("a header block longer than " + std::to_string(MAX_HEADER_BYTES) +
                                 " bytes");
            }
            if (!fill())
                return {};
            continue;
        }

        std::optional<std::size_t> length;
        std::string problem;
        std::string_view header = pending.substr(0, end);
        // Moved on before parsing, so each return below resumes behind this block. The views stay
        // valid because the buffer itself is unchanged.
        m_pos += end + separator;
        // Blank lines before a header (after a message with a stray line end) are skipped.
        if (trim(header).empty())
            continue;
        while (!header.empty())
        {
            const auto lineEnd = header.find('\n');
            const std::string_view line = trim(header.substr(0, lineEnd));
            header.remove_prefix(lineEnd == std::string_view::npos ? header.size() : lineEnd + 1);
            if (line.empty())
                continue;
            const auto colon = line.find(':');
            if (colon == std::string_view::npos)
            {
                // Parsing continues after a problem, but any problem refuses the block, even if a
                // valid length was found too.
                problem = "a header line without a colon";
                continue;
            }
            if (!equalsIgnoringCase(trim(line.substr(0, colon)), LENGTH_FIELD))
                continue;
            const std::string_view value = trim(line.substr(colon + 1));
            std::size_t n = 0;
            // Accepts only plain decimal digits that fill the whole value: "12x" stops before the
            // end, "-5" doesn't parse, and a number too large for size_t sets an error.
            const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (value.empty() || error != std::errc() || ptr != value.data() + value.size())
                problem = "a Content-Length that is not a number";
            else
                length = n;
        }
        if (!problem.empty())
        {
            // Without a trustworthy length the body cannot be found; it is read as the next
            // header block and refused there.
            return malformed(problem);
        }
        if (!length)
            return malformed("a header without Content-Length");
        if (*length > m_maxBody)
        {
            // The body is skipped by the following calls, so the caller gets the refusal without
            // waiting for it to arrive.
            m_skipBody = *length;
            return malformed("a message of " + std::to_string(*length) +
                             " bytes, more than the limit of " + std::to_string(m_maxBody));
        }
        // The body is addressed through m_pos, not a view, since fill() can shift the buffer.
        while (available() < *length)
            if (!fill())
                return {};
        FramedMessage message;
        message.kind = FramedMessage::Kind::Message;
        message.body.assign(m_buffer, m_pos, *length);
        m_pos += *length;
        return message;
    }
}

// The length counts bytes, not characters: "{}" becomes "Content-Length: 2", a blank line and
// "{}", while an "é" in UTF-8 counts as 2.
std::string frameMessage(std::string_view body)
{
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    return framed;
}

bool MessageWriter::write(std::string_view body)
{
    const std::string framed = frameMessage(body);
    // Held across the whole loop, since one message may take several writes and another thread's
    // bytes must not land between them.
    const std::lock_guard lock(m_mutex);
    std::size_t done = 0;
    while (!m_broken && done < framed.size())
    {
        const ssize_t n = ::write(m_fd, framed.data() + done, framed.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A message cut short would leave the peer out of step, so m_broken stays set and later
        // calls write nothing.
        if (n <= 0)
            m_broken = true;
        else
            done += static_cast<std::size_t>(n);
    }
    return !m_broken;
}
} // namespace velto::lsp
