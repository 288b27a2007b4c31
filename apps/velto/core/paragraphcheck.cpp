// One paragraph of velto check: the call into the component, the reading of the exchange
// outcome, the retries of a rate-limited request and the test of the answer.
#include "core/paragraphcheck.hpp"

#include "core/checkanswer.hpp"

#include <linguistic/exchangeoutcome.hpp>
#include <linguistic/displayurl.hpp>

#include <exception>

namespace velto::cli
{
namespace
{
constexpr std::u16string_view DOCUMENT_ID = u"velto-cli";

// Installs the check-response test for the thread's exchanges while a paragraph is checked.
class BodyTestScope
{
public:
    BodyTestScope() { linguistic::http::setBodyTest(&checkAnswerProblem); }
    ~BodyTestScope() { linguistic::http::setBodyTest(nullptr); }
    BodyTestScope(const BodyTestScope&) = delete;
    BodyTestScope& operator=(const BodyTestScope&) = delete;
};

std::string statusReason(const linguistic::http::Outcome& outcome)
{
    std::string reason = outcome.error.toStdString();
    if (outcome.success && outcome.bodyBytes == 0)
        return "an empty answer (HTTP status " + std::to_string(outcome.status) + ")";
    if (outcome.status != 0)
    {
        const std::string status = "HTTP status " + std::to_string(outcome.status);
        return reason.empty() || reason == status ? status : status + " (" + reason + ")";
    }
    return reason.empty() ? "no answer" : reason;
}

ParagraphCheck failed(std::string url, std::string reason, bool noAnswer, std::int64_t status = 0)
{
    ParagraphCheck check;
    check.failure = CheckFailure{std::move(url), std::move(reason), noAnswer, status};
    return check;
}

ParagraphCheck attempt(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
                       const Paragraph& paragraph, const xoa::lang::Locale& locale,
                       RateLimit& rateLimit)
{
    const unsigned attempts = rateLimit.policy().maxRetries + 1;
    for (unsigned n = 1;; ++n)
    {
        const auto round = rateLimit.awaitTurn();
        if (!round)
            return failed({}, "not asked: the server kept asking to wait", false);

        const std::uint64_t before = linguistic::http::lastOutcome().exchanges;
        const auto result = proofreader->doProofreading(OUString(DOCUMENT_ID), paragraph.text,
                                                        locale, 0, paragraph.text.getLength(), {});
        const auto outcome = linguistic::http::lastOutcome();
        if (outcome.exchanges == before)
            // Nothing was sent: checking is off, or the request was held back after a failure.
            // (A cached answer cannot be: each distinct text is checked once per run.)
            return failed({}, "the request was held back after an earlier failure", false);

        const std::string url = linguistic::http::displayUrl(outcome.url.toStdString());
        if (isRateLimited(outcome.status))
        {
            // Told even on the paragraph's last attempt: the round counts for the whole run.
            if (rateLimit.limited(*round, outcome.status, outcome.retryAfter.view(), url) &&
                n < attempts)
                continue;
            // The run gives up on the server once this many rounds of waiting went by in vain.
            const unsigned retries = rateLimit.policy().maxRetries;
            return failed(url,
                          statusReason(outcome) + ", still after " + std::to_string(retries) +
                              (retries == 1 ? " retry" : " retries"),
                          false);
        }
        rateLimit.answered();
        if (!outcome.success || outcome.status != 200 || outcome.bodyBytes == 0)
            return failed(url, statusReason(outcome), outcome.status == 0, outcome.status);
        if (!outcome.bodyProblem.isEmpty())
            return failed(url,
                          "HTTP status 200, but the answer is not a check response: " +
                              outcome.bodyProblem.toStdString(),
                          false);

        ParagraphCheck check;
        check.checked = true;
        check.findings = toFindings(result, paragraph);
        return check;
    }
}
} // namespace

ParagraphCheck
checkParagraph(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
               const Paragraph& paragraph, const xoa::lang::Locale& locale, RateLimit& rateLimit)
{
    try
    {
        const BodyTestScope bodyTest;
        return attempt(proofreader, paragraph, locale, rateLimit);
    }
    catch (const xoa::uno::Exception& e)
    {
        return failed({}, "the component failed: " + e.Message.toStdString(), false);
    }
    catch (const std::exception& e)
    {
        return failed({}, std::string("the component failed: ") + e.what(), false);
    }
}
} // namespace velto::cli
