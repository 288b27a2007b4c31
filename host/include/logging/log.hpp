// Warnings of the host: one line each on standard error, "warn:AREA: message". Tests capture the
// lines of an area instead of (or as well as) writing them out.
#pragma once

#include <hostapi/export.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace logging
{
VELTO_HOST_API void warn(std::string_view area, std::string_view message);

// Collects the warnings of one area while it lives; nests and works across threads.
class VELTO_HOST_API LogCapture
{
public:
    explicit LogCapture(std::string area, bool alsoWrite = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    void clear();

    struct VELTO_HOST_LOCAL Impl;

private:
    Impl* m_impl;
};
} // namespace logging
