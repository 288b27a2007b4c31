// Running the reference server as a program does: until SIGINT or SIGTERM.
#pragma once

#include <veltoserver/referenceserver.hpp>

#include <string_view>

namespace veltoserver
{
/// Exit statuses of serveUntilSignalled.
inline constexpr int SERVE_STOPPED = 0;      ///< stopped by a signal
inline constexpr int SERVE_START_FAILED = 2; ///< the options were refused or the address not bound

/// Starts a server, prints its URL on standard output once it listens, and stops it when the
/// process gets SIGINT or SIGTERM. Errors go to standard error as "PROGRAM: reason". Blocks
/// both signals in the calling thread (and so in the server's threads) for good.
int serveUntilSignalled(ServerOptions options, std::string_view program);
} // namespace veltoserver
