// Warnings to standard error, one line each, and their capture for tests.
#include <logging/log.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace logging
{
struct LogCapture::Impl
{
    std::string area;
    bool alsoWrite;
    std::vector<std::string> lines;
};

namespace
{
std::mutex g_mutex;
std::vector<LogCapture::Impl*> g_captures;
} // namespace

void warn(std::string_view area, std::string_view message)
{
    std::string line = "warn:";
    line.append(area).append(": ").append(message);
    // One line per warning, whatever the message holds.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::lock_guard guard(g_mutex);
    // Written when no capture takes the line, or when one of those that take it asks for it.
    bool captured = false;
    bool alsoWrite = false;
    for (auto* capture : g_captures)
        if (capture->area == area)
        {
            capture->lines.emplace_back(message);
            captured = true;
            alsoWrite = alsoWrite || capture->alsoWrite;
        }
    if (!captured || alsoWrite)
    {
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

LogCapture::LogCapture(std::string area, bool alsoWrite)
    : m_impl(new Impl{std::move(area), alsoWrite, {}})
{
    std::lock_guard guard(g_mutex);
    g_captures.push_back(m_impl);
}

LogCapture::~LogCapture()
{
    {
        std::lock_guard guard(g_mutex);
        std::erase(g_captures, m_impl);
    }
    delete m_impl;
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard guard(g_mutex);
    return m_impl->lines;
}

void LogCapture::clear()
{
    std::lock_guard guard(g_mutex);
    m_impl->lines.clear();
}
} // namespace logging
