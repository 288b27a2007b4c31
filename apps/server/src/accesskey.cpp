// Access key comparison and reading.
#include <veltoserver/accesskey.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veltoserver
{
// Reads the server's access key from a file and checks a client's key against it.
bool constantTimeEquals(std::string_view expected, std::string_view given)
{
    // Walks the whole given text whatever its length, folding every difference into one value.
    unsigned difference = expected.size() == given.size() ? 0U : 1U;
    const std::size_t n = given.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // The index wraps round the key, so a longer given text never reads past its end: with the
        // key "abc", the fifth character is compared with 'b'.
        const unsigned char e =
            expected.empty() ? 0 : static_cast<unsigned char>(expected[i % expected.size()]);
        difference |= static_cast<unsigned>(e ^ static_cast<unsigned char>(given[i]));
    }
    // An empty key matches nothing, not even an empty given text, for which the loop leaves the
    // difference at 0.
    return difference == 0 && !expected.empty();
}

std::string readApiKeyFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the API key file " + path);
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read the API key file " + path);
    // Spaces at the front or inside stay part of the key.
    while (!key.empty() &&
           (key.back() == '\n' || key.back() == '\r' || key.back() == ' ' || key.back() == '\t'))
        key.pop_back();
    if (key.empty())
        throw std::runtime_error("the API key file " + path + " holds no key");
    return key;
}
} // namespace veltoserver
