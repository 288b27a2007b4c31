// The reference server's access key: reading it from a file and comparing it in constant time.
#pragma once

#include <string>
#include <string_view>

namespace veltoserver
{
/// Compares without an early exit, so the time taken does not tell how much of a guess matched.
bool constantTimeEquals(std::string_view expected, std::string_view given);

/// The key from a file, without trailing line breaks or spaces. Throws std::runtime_error
/// naming the file (never its content) when it cannot be read or holds no key.
std::string readApiKeyFile(const std::string& path);
} // namespace veltoserver
