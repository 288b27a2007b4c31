// The progress line of a long check on standard error: shown once the run has taken a second,
// redrawn in place, cleared at the end.
#pragma once

#include "core/checkrun.hpp"

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

namespace velto::cli
{
// "velto: 12/40 paragraphs, 3 findings" ("12/40+" while the input is still being read).
std::string progressText(const RunProgress& progress);

// Safe to use from several threads (a reader reports errors while the run draws).
class ProgressLine
{
public:
    // Shows nothing unless `enabled` (standard error a terminal and not --quiet).
    ProgressLine(std::ostream& err, bool enabled, std::chrono::milliseconds delay);
    void update(const RunProgress& progress);
    // Removes the line (before other output, and at the end).
    void clear();

private:
    std::mutex m_mutex;
    std::ostream& m_err;
    bool m_enabled;
    std::chrono::steady_clock::time_point m_showFrom;
    bool m_shown = false;
};
} // namespace velto::cli
