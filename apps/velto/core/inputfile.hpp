// Reading one input of velto as bytes: a file, a FIFO, a device or standard input, read as a
// stream with a bound, every failure naming the input.
#pragma once

#include <cstddef>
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

// All bytes of the input ("-" is standard input). Memory grows only with what was read, so an
// endless device is refused once it passed `limit`. Throws InputError naming the input when it
// cannot be opened or read, is a directory, or holds more than `limit` bytes.
std::string readInput(const std::string& path, std::size_t limit = MAX_INPUT_BYTES);
} // namespace velto::cli
