// The events of the language server's main loop, in the order they happened: messages from the
// editor, answers of the check workers and the component's "proofread again".
#pragma once

#include "lsp/messageframing.hpp"
#include "lsp/paragraphchecker.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

namespace velto::lsp
{
struct ProofreadAgain
{
};
using Event = std::variant<FramedMessage, ParagraphAnswer, ProofreadAgain>;

class EventQueue
{
public:
    using Clock = std::chrono::steady_clock;

    // From any thread.
    void push(Event event);
    // The next event, or nothing when the deadline passed first (none: wait without one).
    std::optional<Event> pop(std::optional<Clock::time_point> deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Event> m_events;
};
} // namespace velto::lsp
