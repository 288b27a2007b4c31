// Drawing the progress line with a carriage return and erase-line, so it never scrolls.
#include "progressline.hpp"

#include "core/messages.hpp"

namespace velto::cli
{
namespace
{
// The carriage return goes back to column one and the escape sequence erases to the end of the
// line, so a short text leaves nothing of a longer one before it.
constexpr std::string_view ERASE_LINE = "\r\x1b[K";
constexpr TranslateId STR_PROGRESS = NC_("STR_PROGRESS", "%1 paragraphs, %2");
constexpr TranslateId STR_FINDING = NC_("STR_FINDING", "%1 finding");
constexpr TranslateId STR_FINDINGS = NC_("STR_FINDINGS", "%1 findings");
} // namespace

std::string progressText(const RunProgress& progress)
{
    // The plus sign marks a total that may still grow.
    const std::string paragraphs = std::to_string(progress.done) + "/" +
                                   std::to_string(progress.read) + (progress.readAll ? "" : "+");
    return "velto: " + fillIn(tr(STR_PROGRESS),
                              {paragraphs, trCount(progress.findings, STR_FINDING, STR_FINDINGS)});
}

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::chrono::milliseconds delay)
    : m_err(err), m_enabled(enabled), m_showFrom(std::chrono::steady_clock::now() + delay)
{
}

void ProgressLine::update(const RunProgress& progress)
{
    // Read without the lock, since both fields keep the values the constructor gave them.
    if (!m_enabled || std::chrono::steady_clock::now() < m_showFrom)
        return;
    const std::lock_guard lock(m_mutex);
    m_err << ERASE_LINE << progressText(progress) << std::flush;
    m_shown = true;
}

void ProgressLine::clear()
{
    const std::lock_guard lock(m_mutex);
    // With no line on show nothing is written, so a disabled line sends no escape sequence.
    if (!m_shown)
        return;
    m_err << ERASE_LINE << std::flush;
    m_shown = false;
}
} // namespace velto::cli
