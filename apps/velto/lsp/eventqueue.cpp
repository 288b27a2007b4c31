// The language server's event queue.
#include "lsp/eventqueue.hpp"

namespace velto::lsp
{
// Passes events between threads in push order under one mutex. push() notifies after unlocking, so
// the woken thread need not block on a mutex still held.
void EventQueue::push(Event event)
{
    {
        const std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    m_ready.notify_one();
}

std::optional<Event> EventQueue::pop(std::optional<Clock::time_point> deadline)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return !m_events.empty(); };
    if (deadline)
    {
        // The predicate filters spurious wake-ups, and an event already queued is returned even if
        // the deadline has passed.
        if (!m_ready.wait_until(lock, *deadline, ready))
            return std::nullopt;
    }
    else
        m_ready.wait(lock, ready);
    Event event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}
} // namespace velto::lsp
