// Worker threads of the language server's checks. Whether a request went out is read from the
// host HTTP helper's outcome of the calling thread, as velto check does.
#include "lsp/paragraphchecker.hpp"

#include "core/settings.hpp"

#include <linguistic/displayurl.hpp>
#include <linguistic/exchangeoutcome.hpp>

namespace velto::lsp
{
// Runs a fixed set of worker threads over one shared queue of paragraphs. submit() appends a task
// under m_mutex, work() takes tasks from the front and hands each result of check() to m_deliver.
// The same mutex guards m_running and m_stopping, by which stop() learns that no check is in
// progress. Once m_stopping is set it stays set, so a stopped checker takes no further work.
ParagraphChecker::ParagraphChecker(xoa::uno::Reference<xoa::linguistic2::XProofreader> proofreader,
                                   unsigned threads, Deliver deliver)
    : m_proofreader(std::move(proofreader)), m_deliver(std::move(deliver))
{
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

ParagraphChecker::~ParagraphChecker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

void ParagraphChecker::submit(std::shared_ptr<CheckJob> job, std::size_t index, OUString text,
                              xoa::lang::Locale locale)
{
    {
        const std::lock_guard lock(m_mutex);
        // Text submitted after a stop is dropped silently and gets no answer.
        if (m_stopping)
            return;
        m_tasks.push_back({std::move(job), index, std::move(text), std::move(locale)});
    }
    // Waking one worker is enough: a busy one tests the queue again before it sleeps.
    m_wake.notify_one();
}

bool ParagraphChecker::stop(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_tasks.clear();
    m_wake.notify_all();
    // The wait gives up the mutex, which workers need to count themselves out of m_running.
    if (!m_idle.wait_for(lock, limit, [this] { return m_running == 0; }))
    {
        // Detached workers still use this object's mutex and members, so the object has to outlive
        // them.
        lock.unlock();
        for (auto& thread : m_threads)
            thread.detach();
        return false;
    }
    // Sleeping workers must take the mutex again to see m_stopping; joining with it held would
    // deadlock.
    lock.unlock();
    for (auto& thread : m_threads)
        thread.join();
    return true;
}

void ParagraphChecker::work()
{
    std::unique_lock lock(m_mutex);
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping)
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        if (task.job->cancelled)
            continue;
        // Counted under the same lock that took the task, so stop() can't find zero running while
        // a task is in hand.
        ++m_running;
        lock.unlock();
        ParagraphAnswer answer = check(task);
        m_deliver(std::move(answer));
        lock.lock();
        // The count drops only after delivery, so a true result from stop() also means that no
        // m_deliver call is still under way.
        if (--m_running == 0)
            m_idle.notify_all();
    }
}

ParagraphAnswer ParagraphChecker::check(Task& task)
{
    ParagraphAnswer answer;
    answer.job = task.job;
    answer.index = task.index;
    answer.text = task.text;
    try
    {
        // The counter is read before and after the call on this one thread; an unchanged value
        // means the call sent nothing.
        const std::uint64_t before = linguistic::http::lastOutcome().exchanges;
        const auto result =
            m_proofreader->doProofreading(OUString::fromUtf8(task.job->uri), task.text, task.locale,
                                          0, task.text.getLength(), {});
        const auto outcome = linguistic::http::lastOutcome();
        answer.exchanged = outcome.exchanges != before;
        // One line, as the component numbers it; only start and length are read from it.
        cli::Paragraph line;
        line.text = task.text;
        line.lineStarts = {0};
        line.lineEnds = {task.text.getLength()};
        if (!answer.exchanged)
        {
            answer.findings = cli::toFindings(result, line);
            answer.outcome = answer.findings.empty() ? ParagraphAnswer::Outcome::Unknown
                                                     : ParagraphAnswer::Outcome::Checked;
        }
        else if (outcome.success && outcome.status == 200 && outcome.bodyBytes > 0)
        {
            // A 200 with an empty body does not get here; it fails with the reason "HTTP status
            // 200".
            answer.findings = cli::toFindings(result, line);
            answer.outcome = ParagraphAnswer::Outcome::Checked;
        }
        else
        {
            // Status 503 with the error text "busy" gives "HTTP status 503 (busy)"; status 0
            // without a text gives "no answer".
            std::string reason = outcome.error.toStdString();
            if (outcome.status != 0)
                reason = "HTTP status " + std::to_string(outcome.status) +
                         (reason.empty() ? "" : " (" + reason + ")");
            else if (reason.empty())
                reason = "no answer";
            answer.outcome = ParagraphAnswer::Outcome::Failed;
            answer.failure =
                cli::CheckFailure{linguistic::http::displayUrl(outcome.url.toStdString()), reason,
                                  outcome.status == 0};
        }
    }
    catch (const xoa::uno::Exception& e)
    {
        answer.outcome = ParagraphAnswer::Outcome::Failed;
        answer.failure =
            cli::CheckFailure{{}, "the component failed: " + e.Message.toStdString(), false};
    }
    catch (const std::exception& e)
    {
        answer.outcome = ParagraphAnswer::Outcome::Failed;
        answer.failure =
            cli::CheckFailure{{}, std::string("the component failed: ") + e.what(), false};
    }
    return answer;
}
} // namespace velto::lsp
