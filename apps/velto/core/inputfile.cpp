// Bounded reading of velto's inputs with POSIX calls: what kind of file it is does not matter,
// only how many bytes come out of it.
#include "core/inputfile.hpp"

#include "core/messages.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velto::cli
{
namespace
{
// Turns a path into a byte stream with an upper bound, and offers it raw, line by line or as one
// string. All bytes pass through InputStream::read, which does the counting and raises the errors;
// readLine gets them through fill's buffer, while readInput collects them in blocks. Because
// readLine reads ahead, mixing it with direct calls of read on one stream would lose the order of
// the bytes.
constexpr std::size_t CHUNK_BYTES = 256 * 1024;
constexpr std::size_t BLOCK_BYTES = 16 * 1024 * 1024;
constexpr std::size_t BYTES_PER_MIB = 1024 * 1024;

std::string sizeText(std::size_t bytes)
{
    // The largest unit that divides evenly is used, so no rounding occurs: 1536 MiB stays "1536
    // MiB", and 1000 becomes "1000 bytes".
    if (bytes % (1024 * BYTES_PER_MIB) == 0)
        return std::to_string(bytes / (1024 * BYTES_PER_MIB)) + " GiB";
    if (bytes % BYTES_PER_MIB == 0)
        return std::to_string(bytes / BYTES_PER_MIB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void fail(const std::string& name, const std::string& why)
{
    throw InputError(cannotRead(name, why));
}
} // namespace

std::string inputName(const std::string& path)
{
    return path == "-" ? std::string("<stdin>") : path;
}

InputStream::InputStream(const std::string& path, std::size_t limit)
    : m_name(inputName(path)), m_fd(STDIN_FILENO), m_limit(limit)
{
    if (path != "-")
    {
        // Opening a FIFO can wait for a writer and be interrupted by a signal, so it is tried
        // again. O_NOCTTY keeps a terminal given as input from becoming the controlling one.
        do
            m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            fail(m_name, std::strerror(errno));
        m_owned = true;
    }
    struct stat status
    {
    };
    const int error = ::fstat(m_fd, &status) != 0 ? errno : 0;
    // The destructor does not run when the constructor throws, so the descriptor is closed here,
    // and only if it was opened here.
    const auto refuse = [&](const std::string& why)
    {
        if (m_owned)
            ::close(m_fd);
        fail(m_name, why);
    };
    if (error)
        refuse(std::strerror(error));
    if (S_ISDIR(status.st_mode))
        refuse("it is a directory");
    // Some files, such as those under /proc, report size 0 yet have content. They keep a hint of
    // 0, and read applies the limit to them.
    if (S_ISREG(status.st_mode) && status.st_size > 0)
    {
        if (static_cast<std::uintmax_t>(status.st_size) > m_limit)
            refuse("it is larger than " + sizeText(m_limit));
        m_sizeHint = static_cast<std::size_t>(status.st_size);
    }
}

InputStream::~InputStream()
{
    if (m_owned)
        ::close(m_fd);
}

std::size_t InputStream::read(char* buffer, std::size_t size)
{
    // One byte more than the limit allows is enough to know the input is too long.
    const std::size_t wanted = std::min(size, m_limit + 1 - m_total);
    for (;;)
    {
        const ssize_t got = ::read(m_fd, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(m_name, std::strerror(errno));
        // With a limit of 10 and 8 bytes read, at most 3 are asked for; the third makes 11 and
        // fails. The total then stays above the limit, so a further call fails too.
        m_total += static_cast<std::size_t>(got);
        if (m_total > m_limit)
            fail(m_name, "it is larger than " + sizeText(m_limit));
        return static_cast<std::size_t>(got);
    }
}

// Replaces the whole buffer, so it may be called only when everything in it has been used up.
bool InputStream::fill()
{
    if (m_ended)
        return false;
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(CHUNK_BYTES);
    m_begin = 0;
    m_end = read(m_buffer.get(), CHUNK_BYTES);
    // The end is remembered, so a terminal is not asked again after it has signalled the end.
    m_ended = m_end == 0;
    return !m_ended;
}

bool InputStream::readLine(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;)
    {
        // At the end, a last line without LF still counts: "a\nb" gives "a", "b", then false,
        // while "a\n" gives "a", then false.
        if (m_begin == m_end && !fill())
            return any;
        any = true;
        const std::string_view rest(m_buffer.get() + m_begin, m_end - m_begin);
        const auto newline = rest.find('\n');
        line.append(rest.substr(0, newline));
        if (newline != std::string_view::npos)
        {
            m_begin += newline + 1;
            return true;
        }
        // No LF in this piece: the line goes on in the next one and keeps growing.
        m_begin = m_end;
    }
}

std::string readInput(const std::string& path, std::size_t limit)
{
    InputStream input(path, limit);
    // Blocks joined at the end, so nothing is copied while an endless input grows.
    std::vector<std::string> blocks(1);
    blocks.front().reserve(input.sizeHint() > 0 ? input.sizeHint() : BLOCK_BYTES);
    std::size_t total = 0;
    auto chunk = std::make_unique<char[]>(CHUNK_BYTES);
    while (const std::size_t got = input.read(chunk.get(), CHUNK_BYTES))
    {
        total += got;
        std::string_view data(chunk.get(), got);
        while (!data.empty())
        {
            std::string& block = blocks.back();
            // A block is filled only up to its capacity, so it does not reallocate. A file that
            // outgrows its size hint continues in a new block.
            const std::size_t room = block.capacity() - block.size();
            if (room == 0)
            {
                blocks.emplace_back().reserve(BLOCK_BYTES);
                continue;
            }
            block.append(data.substr(0, room));
            data.remove_prefix(std::min(room, data.size()));
        }
    }
    if (blocks.size() == 1)
        return std::move(blocks.front());
    std::string bytes;
    bytes.reserve(total);
    for (auto& block : blocks)
    {
        bytes += block;
        // Swapping frees the block's memory at once, which clear() would not do.
        std::string().swap(block);
    }
    return bytes;
}
} // namespace velto::cli
