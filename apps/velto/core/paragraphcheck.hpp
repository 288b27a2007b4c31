// Checking one paragraph through the component and telling, from the calling thread's exchange
// outcome, whether a usable server answer came back: waiting and retrying while the server asks
// for it, and refusing answers that are not check responses.
#pragma once

#include "core/proofreading.hpp"
#include "core/ratelimit.hpp"

namespace velto::cli
{
struct ParagraphCheck
{
    bool checked = false;
    std::vector<Finding> findings;
    std::optional<CheckFailure> failure; // set when not checked
};

// Calls doProofreading on the calling thread (its exchange outcome is this thread's). Never
// throws for a failing server or a failing call into the component.
ParagraphCheck
checkParagraph(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
               const Paragraph& paragraph, const xoa::lang::Locale& locale, RateLimit& rateLimit);
} // namespace velto::cli
