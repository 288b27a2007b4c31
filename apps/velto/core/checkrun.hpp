// The proofreading run: paragraphs pulled from a source one at a time, checked on worker threads
// within a bounded window, and handed on in input order as soon as each one is complete.
#pragma once

#include "core/proofreading.hpp"
#include "core/ratelimit.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace velto::cli
{
class ParagraphSource
{
public:
    virtual ~ParagraphSource() = default;
    // The next paragraph in input order, nullopt at the end. Called on one thread at a time (the
    // run's reader), which may wait in it for input.
    virtual std::optional<Paragraph> next() = 0;
};

struct RunProgress
{
    std::size_t done = 0;     // paragraphs handed on
    std::size_t read = 0;     // paragraphs read from the source so far
    bool readAll = false;     // the source is exhausted: read is the total
    std::size_t findings = 0; // findings handed on
};

struct RunOptions
{
    unsigned jobs = 1; // worker threads
    // The window holds jobs × this many paragraphs. Output keeps input order, so one paragraph with
    // slow suggestions holds the window's head: a deeper window lets the other workers go on
    // meanwhile (on real prose 4 a job halved the throughput of 8 jobs; 32 reaches the server's).
    std::size_t paragraphsPerJob = 32;
    std::function<xoa::lang::Locale(const Paragraph&)> localeOf; // required
    // Called on the run's thread about every progressInterval while it waits; may be empty.
    std::function<void(const RunProgress&)> progress;
    std::chrono::milliseconds progressInterval{100};
    RetryPolicy retry; // how a server that asks to wait is waited for
    // Whether a finding is kept (word lists, inline switches); empty: all are.
    std::function<bool(const Paragraph&, const Finding&)> keep;
};

struct RunSummary
{
    std::size_t checked = 0;
    std::size_t notChecked = 0;
    std::array<std::size_t, 3> findingsOfType{}; // indexed by FindingType
    std::optional<CheckFailure> failure; // of the first paragraph that failed, preferring one
                                         // that names the server
    std::size_t findings() const
    {
        return findingsOfType[0] + findingsOfType[1] + findingsOfType[2];
    }
};

// Checks every paragraph of the source; `sink` gets each one in input order on the calling
// thread. Identical texts (with the same locale) close together are sent once and share the
// answer. Memory is tied to the window, not to the input. Throws only what the source or the
// sink throws (after the workers have stopped).
RunSummary runProofreading(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
                           ParagraphSource& source, const RunOptions& options,
                           const std::function<void(const CheckedParagraph&)>& sink);
} // namespace velto::cli
