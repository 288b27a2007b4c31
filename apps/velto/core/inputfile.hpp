// Reading one input of velto: a file, a FIFO, a device or standard input, read as a stream with a
// bound, every failure naming the input. Whole (readInput) or in pieces and lines (InputStream).
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace velto::cli
{
// The most bytes one input may hold.
inline constexpr std::size_t MAX_INPUT_BYTES = std::size_t(1) << 30;

// An input that cannot be read: one line naming it and saying why.
class InputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The name an input has in messages and output: "<stdin>" for "-".
std::string inputName(const std::string& path);

// One input opened for reading. Memory grows only with what the caller keeps, and reading fails
// once more than `limit` bytes came, so an endless device ends quickly.
class InputStream
{
public:
    // "-" is standard input (left open at the end). Throws InputError naming the input when it
    // cannot be opened, is a directory, or is a regular file larger than `limit`.
    explicit InputStream(const std::string& path, std::size_t limit = MAX_INPUT_BYTES);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    const std::string& name() const { return m_name; }
    // The size of a regular file as it was opened; 0 when not known.
    std::size_t sizeHint() const { return m_sizeHint; }

    // Up to `size` bytes; 0 at the end. Throws InputError naming the input on a read error or
    // once more than the limit has come in all.
    std::size_t read(char* buffer, std::size_t size);
    // The next line without its LF (a CR before it stays); false at the end. The last line needs
    // no LF. Throws as read does.
    bool readLine(std::string& line);

private:
    bool fill();

    std::string m_name;
    int m_fd = -1;
    bool m_owned = false;
    std::size_t m_limit;
    std::size_t m_total = 0;
    std::size_t m_sizeHint = 0;
    std::unique_ptr<char[]> m_buffer; // readLine's read-ahead
    std::size_t m_begin = 0, m_end = 0;
    bool m_ended = false;
};

// All bytes of the input, as InputStream reads them. Throws InputError naming the input.
std::string readInput(const std::string& path, std::size_t limit = MAX_INPUT_BYTES);
} // namespace velto::cli
