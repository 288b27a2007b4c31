// Bounded reading of velto's inputs with POSIX calls: what kind of file it is does not matter,
// only how many bytes come out of it.
#include "core/inputfile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::cli
{
namespace
{
constexpr std::size_t CHUNK_BYTES = 256 * 1024;
constexpr std::size_t BLOCK_BYTES = 16 * 1024 * 1024;
constexpr std::size_t BYTES_PER_MIB = 1024 * 1024;

std::string sizeText(std::size_t bytes)
{
    if (bytes % (1024 * BYTES_PER_MIB) == 0)
        return std::to_string(bytes / (1024 * BYTES_PER_MIB)) + " GiB";
    if (bytes % BYTES_PER_MIB == 0)
        return std::to_string(bytes / BYTES_PER_MIB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void fail(const std::string& name, const std::string& why)
{
    throw InputError("cannot read " + name + ": " + why);
}

class Descriptor
{
public:
    explicit Descriptor(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    ~Descriptor()
    {
        if (m_owned && m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
    bool m_owned;
};
} // namespace

std::string inputName(const std::string& path)
{
    return path == "-" ? std::string("<stdin>") : path;
}

std::string readInput(const std::string& path, std::size_t limit)
{
    const std::string name = inputName(path);
    int fd = STDIN_FILENO;
    if (path != "-")
    {
        do
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            fail(name, std::strerror(errno));
    }
    const Descriptor input(fd, path != "-");

    struct stat status
    {
    };
    if (::fstat(input.get(), &status) != 0)
        fail(name, std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        fail(name, "it is a directory");
    const bool sized = S_ISREG(status.st_mode) && status.st_size > 0;
    if (sized && static_cast<std::uintmax_t>(status.st_size) > limit)
        fail(name, "it is larger than " + sizeText(limit));

    // A stream, a device or a file that grows: read until the end or until past the limit, into
    // blocks that are joined at the end, so nothing is copied while an endless input grows.
    std::vector<std::string> blocks(1);
    blocks.front().reserve(sized ? static_cast<std::size_t>(status.st_size) : BLOCK_BYTES);
    std::size_t total = 0;
    auto chunk = std::make_unique<char[]>(CHUNK_BYTES);
    for (;;)
    {
        const ssize_t got =
            ::read(input.get(), chunk.get(), std::min(CHUNK_BYTES, limit + 1 - total));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            fail(name, std::strerror(errno));
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
        if (total > limit)
            fail(name, "it is larger than " + sizeText(limit));
        std::string_view data(chunk.get(), static_cast<std::size_t>(got));
        while (!data.empty())
        {
            std::string& block = blocks.back();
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
        std::string().swap(block);
    }
    return bytes;
}
} // namespace velto::cli
