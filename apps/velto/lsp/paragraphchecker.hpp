// Checking the paragraphs of open documents through the component's XProofreader on worker
// threads. A check job belongs to one version of a document; cancelling it skips its paragraphs
// that have not started yet.
#pragma once

#include "core/proofreading.hpp"

#include <xoa/linguistic2.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velto::lsp
{
struct CheckJob
{
    std::string uri;
    std::int64_t version = 0;
    std::atomic<bool> cancelled{false};
};

struct ParagraphAnswer
{
    enum class Outcome
    {
        Checked, // the server's answer (fresh or from the component's cache) was used
        Unknown, // nothing was sent and nothing found: a clean cached answer, or a held-back
                 // request; not to be remembered
        Failed   // the exchange failed, or the component did
    };
    std::shared_ptr<CheckJob> job;
    std::size_t index = 0;
    OUString text;
    Outcome outcome = Outcome::Unknown;
    bool exchanged = false; // a request went to the server
    std::vector<cli::Finding> findings;
    std::optional<cli::CheckFailure> failure;
};

class ParagraphChecker
{
public:
    using Deliver = std::function<void(ParagraphAnswer)>;

    // `deliver` is called on the worker threads, once per paragraph that was not skipped.
    ParagraphChecker(xoa::uno::Reference<xoa::linguistic2::XProofreader> proofreader,
                     unsigned threads, Deliver deliver);
    // Stops (waiting for running checks without a bound) unless stop() already did.
    ~ParagraphChecker();
    ParagraphChecker(const ParagraphChecker&) = delete;
    ParagraphChecker& operator=(const ParagraphChecker&) = delete;

    void submit(std::shared_ptr<CheckJob> job, std::size_t index, OUString text,
                xoa::lang::Locale locale);
    // Drops the queued paragraphs and waits up to `limit` for running checks. False when some
    // check still runs (its thread is then left to the end of the process).
    bool stop(std::chrono::milliseconds limit);

private:
    struct Task
    {
        std::shared_ptr<CheckJob> job;
        std::size_t index;
        OUString text;
        xoa::lang::Locale locale;
    };
    void work();
    ParagraphAnswer check(Task& task);

    xoa::uno::Reference<xoa::linguistic2::XProofreader> m_proofreader;
    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    unsigned m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
} // namespace velto::lsp
