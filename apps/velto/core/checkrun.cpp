// The proofreading run: a reader thread fills a window of paragraphs, worker threads check its
// distinct texts, and the calling thread hands the paragraphs on in order.
#include "core/checkrun.hpp"

#include "core/paragraphcheck.hpp"

#include <i18n/languagetag.hpp>

#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace velto::cli
{
namespace
{
// Answers kept by the order in which they came, also after their paragraphs left the window: more
// than the component's own cache holds (the last ten answers it got), so a repeated text is never
// answered from that cache (it would send nothing and so look like a held-back request).
constexpr std::size_t RECENT_ANSWERS = 16;

// The answer for one distinct text and language, shared by every paragraph with that text.
struct Answer
{
    OUString text;
    std::string language;
    xoa::lang::Locale locale;
    const Paragraph* paragraph = nullptr; // the first paragraph with the text, until it is done
    bool done = false;                    // guarded by the run's mutex until true
    ParagraphCheck attempt;
    std::size_t slots = 0; // paragraphs in the window that wait for it
    std::optional<std::list<std::shared_ptr<Answer>>::iterator> recent;
};

struct Slot
{
    Paragraph paragraph;
    std::shared_ptr<Answer> answer;
};

struct Key
{
    std::u16string_view text;
    std::string_view language;
    bool operator==(const Key&) const = default;
};

struct KeyHash
{
    std::size_t operator()(const Key& key) const noexcept
    {
        return std::hash<std::u16string_view>()(key.text) * 31 +
               std::hash<std::string_view>()(key.language);
    }
};

class Run
{
public:
    Run(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
        const RunOptions& options)
        : m_proofreader(proofreader), m_options(options), m_rateLimit(options.retry)
    {
        // Always on worker threads, also for one job: a thread's kept-alive connection closes
        // when the thread ends, so the embedded server can stop at once instead of waiting it out.
        for (unsigned t = 0; t < std::max(1u, options.jobs); ++t)
            m_workers.emplace_back([this, t] { work(t == 0); });
    }
    ~Run() { stop(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    RunSummary run(ParagraphSource& source,
                   const std::function<void(const CheckedParagraph&)>& sink)
    {
        const std::size_t window =
            std::max(1u, m_options.jobs) * std::max<std::size_t>(1, m_options.paragraphsPerJob);
        // Reading has a thread of its own: a read that waits for more input (a pipe, a terminal)
        // must not hold back the paragraphs that are already done.
        std::jthread reader([&] { read(source, window); });
        try
        {
            handOnAll(sink);
        }
        catch (...)
        {
            stop();
            throw;
        }
        reader.join();
        if (m_readFailure)
            std::rethrow_exception(m_readFailure);
        return m_summary;
    }

private:
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_workReady.notify_all();
        m_roomInWindow.notify_all();
    }

    void handOnAll(const std::function<void(const CheckedParagraph&)>& sink)
    {
        auto nextProgress = std::chrono::steady_clock::now() + m_options.progressInterval;
        for (;;)
        {
            std::deque<Paragraph> incoming;
            std::vector<std::shared_ptr<Answer>> completed;
            bool frontDone = false;
            {
                std::unique_lock lock(m_mutex);
                const auto ready = [&]
                {
                    return !m_incoming.empty() ||
                           (!m_slots.empty() && m_slots.front()->answer->done) ||
                           (m_readerDone && m_slots.empty());
                };
                while (!ready())
                {
                    if (!m_options.progress)
                        m_answerReady.wait(lock, ready);
                    else if (!m_answerReady.wait_until(lock, nextProgress, ready))
                    {
                        lock.unlock();
                        m_options.progress(m_progress);
                        nextProgress =
                            std::chrono::steady_clock::now() + m_options.progressInterval;
                        lock.lock();
                    }
                }
                incoming.swap(m_incoming);
                completed.swap(m_completed);
                m_progress.readAll = m_readerDone && incoming.empty();
                frontDone = !m_slots.empty() && m_slots.front()->answer->done;
                if (m_readerDone && m_incoming.empty() && m_slots.empty() && incoming.empty())
                    break;
            }
            for (const auto& answer : completed)
                remember(answer);
            completed.clear();
            for (auto& paragraph : incoming)
                admit(std::move(paragraph));
            if (frontDone)
                handOn(sink);
            if (m_options.progress && std::chrono::steady_clock::now() >= nextProgress)
            {
                m_options.progress(m_progress);
                nextProgress = std::chrono::steady_clock::now() + m_options.progressInterval;
            }
        }
    }

    // The reader thread: paragraphs into m_incoming while the window has room.
    void read(ParagraphSource& source, std::size_t window)
    {
        try
        {
            for (;;)
            {
                {
                    std::unique_lock lock(m_mutex);
                    m_roomInWindow.wait(lock, [&] { return m_stopping || m_inWindow < window; });
                    if (m_stopping)
                        break;
                }
                auto paragraph = source.next();
                const std::lock_guard lock(m_mutex);
                if (!paragraph)
                    break;
                m_incoming.push_back(std::move(*paragraph));
                ++m_inWindow;
                m_answerReady.notify_all();
            }
        }
        catch (...)
        {
            const std::lock_guard lock(m_mutex);
            m_readFailure = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_readerDone = true;
        m_answerReady.notify_all();
    }

    // All but the first worker wait for the run's first answer: a server that loads what it needs
    // on the first requests (the reference server's dictionaries, one set per thread) does not
    // load it many times at once before it has answered anything, so the first paragraph comes
    // back as fast as in a one-line run.
    void work(bool first)
    {
        for (;;)
        {
            std::shared_ptr<Answer> answer;
            {
                std::unique_lock lock(m_mutex);
                m_workReady.wait(
                    lock, [&] { return m_stopping || (!m_work.empty() && (first || m_answered)); });
                if (m_stopping)
                    return;
                answer = std::move(m_work.front());
                m_work.pop_front();
            }
            ParagraphCheck attempt =
                checkParagraph(m_proofreader, *answer->paragraph, answer->locale, m_rateLimit);
            {
                const std::lock_guard lock(m_mutex);
                answer->attempt = std::move(attempt);
                answer->done = true;
                m_completed.push_back(answer);
                if (!m_answered)
                {
                    m_answered = true;
                    m_workReady.notify_all();
                }
            }
            m_answerReady.notify_all();
        }
    }

    void admit(Paragraph paragraph)
    {
        auto slot = std::make_unique<Slot>();
        slot->paragraph = std::move(paragraph);
        const xoa::lang::Locale locale = m_options.localeOf(slot->paragraph);
        const std::string language = LanguageTag(locale).getBcp47(false).toStdString();
        if (const auto it = m_known.find(Key{slot->paragraph.text.view(), language});
            it != m_known.end())
            slot->answer = it->second;
        else
        {
            auto answer = std::make_shared<Answer>();
            answer->text = slot->paragraph.text;
            answer->language = language;
            answer->locale = locale;
            answer->paragraph = &slot->paragraph;
            m_known.emplace(Key{answer->text.view(), answer->language}, answer);
            slot->answer = answer;
            bool anyWorker = false;
            {
                const std::lock_guard lock(m_mutex);
                m_work.push_back(std::move(answer));
                anyWorker = m_answered;
            }
            // Until the first answer only the first worker may take it, so wake them all then.
            if (anyWorker)
                m_workReady.notify_one();
            else
                m_workReady.notify_all();
        }
        ++slot->answer->slots;
        ++m_progress.read;
        m_slots.push_back(std::move(slot));
    }

    void handOn(const std::function<void(const CheckedParagraph&)>& sink)
    {
        const std::unique_ptr<Slot> slot = std::move(m_slots.front());
        m_slots.pop_front();
        {
            const std::lock_guard lock(m_mutex);
            --m_inWindow;
        }
        m_roomInWindow.notify_one();
        const std::shared_ptr<Answer> answer = slot->answer;
        answer->paragraph = nullptr;
        const ParagraphCheck& attempt = answer->attempt;

        CheckedParagraph out;
        out.paragraph = &slot->paragraph;
        out.language = answer->language;
        out.checked = attempt.checked;
        if (attempt.checked)
        {
            ++m_summary.checked;
            out.findings = attempt.findings;
            if (m_options.keep)
                std::erase_if(out.findings, [&](const Finding& f)
                              { return !m_options.keep(slot->paragraph, f); });
            for (auto& f : out.findings)
            {
                // The answer may be another paragraph's with the same text on other lines.
                f.position = locate(slot->paragraph, f.start);
                ++m_summary.findingsOfType[static_cast<std::size_t>(f.type)];
            }
        }
        else
        {
            ++m_summary.notChecked;
            // Prefer a failure that names the server over one that says a request was held back.
            if (attempt.failure && (!m_summary.failure || (m_summary.failure->url.empty() &&
                                                           !attempt.failure->url.empty())))
                m_summary.failure = attempt.failure;
        }
        m_progress.findings += out.findings.size();
        ++m_progress.done;
        release(answer);
        sink(out);
    }

    // An answer that came: the most recent of the recent ones. The oldest beyond RECENT_ANSWERS
    // is forgotten once no paragraph of the window waits for it.
    void remember(const std::shared_ptr<Answer>& answer)
    {
        m_recent.push_front(answer);
        answer->recent = m_recent.begin();
        if (m_recent.size() <= RECENT_ANSWERS)
            return;
        const std::shared_ptr<Answer> oldest = std::move(m_recent.back());
        m_recent.pop_back();
        oldest->recent.reset();
        if (oldest->slots == 0)
            m_known.erase(Key{oldest->text.view(), oldest->language});
    }

    // A paragraph of the answer was handed on.
    void release(const std::shared_ptr<Answer>& answer)
    {
        if (--answer->slots == 0 && !answer->recent)
            m_known.erase(Key{answer->text.view(), answer->language});
    }

    const xoa::uno::Reference<xoa::linguistic2::XProofreader>& m_proofreader;
    const RunOptions& m_options;
    RateLimit m_rateLimit; // shared by the workers

    // The calling thread's alone.
    std::deque<std::unique_ptr<Slot>> m_slots;
    std::unordered_map<Key, std::shared_ptr<Answer>, KeyHash> m_known; // in the window or recent
    std::list<std::shared_ptr<Answer>> m_recent; // by the order they came, most recent first
    RunProgress m_progress;
    RunSummary m_summary;

    // Shared with the workers.
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_answerReady;
    std::deque<std::shared_ptr<Answer>> m_work;
    std::vector<std::shared_ptr<Answer>> m_completed; // in the order they came, not yet remembered
    bool m_stopping = false;
    bool m_answered = false; // the first answer came: every worker may ask
    // Shared with the reader.
    std::condition_variable m_roomInWindow;
    std::deque<Paragraph> m_incoming;
    std::size_t m_inWindow = 0; // read and not yet handed on
    bool m_readerDone = false;
    std::exception_ptr m_readFailure;

    std::vector<std::jthread> m_workers; // last: they stop before the rest goes
};
} // namespace

RunSummary runProofreading(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
                           ParagraphSource& source, const RunOptions& options,
                           const std::function<void(const CheckedParagraph&)>& sink)
{
    Run run(proofreader, options);
    return run.run(source, sink);
}
} // namespace velto::cli
