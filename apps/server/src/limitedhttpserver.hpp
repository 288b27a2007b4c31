// cpp-httplib's server with a connection loop of our own, so that header, body and time limits
// apply to each request before the library parses it.
#pragma once

#include "connectionstream.hpp"

#include <httplib.h>

namespace veltoserver
{
class LimitedHttpServer final : public httplib::Server
{
public:
    LimitedHttpServer() = default;
    /// Takes effect for connections accepted afterwards.
    void setLimits(const ConnectionLimits& limits, std::chrono::milliseconds keepAlive,
                   std::size_t maxRequestsPerConnection);

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits m_limits;
    std::chrono::milliseconds m_keepAlive{};
    std::size_t m_maxRequests = 1;
};
} // namespace veltoserver
