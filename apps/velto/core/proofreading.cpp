// Checking one paragraph: doProofreading, then the host HTTP helper's outcome for the calling
// thread tells whether the server answered.
#include "core/proofreading.hpp"

#include "core/settings.hpp"

#include <linguistic/displayurl.hpp>
#include <linguistic/exchangeoutcome.hpp>

#include <exception>

namespace velto::cli
{
namespace
{
constexpr std::u16string_view DOCUMENT_ID = u"velto-cli";

constexpr Color SPELLING_COLOR = 0xFF0000;
constexpr Color STYLE_COLOR = 0x0000FF;

std::optional<Color> lineColor(const xoa::linguistic2::SingleProofreadingError& error)
{
    for (const auto& property : error.aProperties)
        if (property.Name == u"LineColor")
            if (const auto value = property.Value.tryGet<std::int32_t>())
                return static_cast<Color>(*value) & 0xFFFFFF;
    return std::nullopt;
}

std::optional<OUString> fullCommentUrl(const xoa::linguistic2::SingleProofreadingError& error)
{
    for (const auto& property : error.aProperties)
        if (property.Name == u"FullCommentURL")
            return property.Value.tryGet<OUString>();
    return std::nullopt;
}
} // namespace

Attempt checkOne(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
                 const Paragraph& paragraph, const xoa::lang::Locale& locale)
{
    Attempt attempt;
    try
    {
        // The outcome is the calling thread's; doProofreading runs on this thread.
        const std::uint64_t before = linguistic::http::lastOutcome().exchanges;
        const auto result = proofreader->doProofreading(OUString(DOCUMENT_ID), paragraph.text,
                                                        locale, 0, paragraph.text.getLength(), {});
        const auto outcome = linguistic::http::lastOutcome();
        if (outcome.exchanges == before)
        {
            // Nothing was sent: checking is off, or the request was held back after a failure.
            // (A cached answer cannot be: each distinct text is checked once per run.)
            attempt.failure =
                CheckFailure{{}, "the request was held back after an earlier failure", false};
            return attempt;
        }
        if (!outcome.success || outcome.status != 200 || outcome.bodyBytes == 0)
        {
            std::string reason = outcome.error.toStdString();
            if (outcome.success && outcome.bodyBytes == 0)
                reason = "an empty answer (HTTP status " + std::to_string(outcome.status) + ")";
            else if (outcome.status != 0)
            {
                // The helper's error may already be just the status; say it once.
                const std::string status = "HTTP status " + std::to_string(outcome.status);
                reason = status + (reason.empty() || reason == status ? "" : " (" + reason + ")");
            }
            else if (reason.empty())
                reason = "no answer";
            attempt.failure = CheckFailure{linguistic::http::displayUrl(outcome.url.toStdString()),
                                           reason, outcome.status == 0, outcome.status};
            return attempt;
        }
        attempt.checked = true;
        attempt.findings = toFindings(result, paragraph);
    }
    catch (const xoa::uno::Exception& e)
    {
        attempt.failure =
            CheckFailure{{}, "the component failed: " + e.Message.toStdString(), false};
    }
    catch (const std::exception& e)
    {
        attempt.failure = CheckFailure{{}, std::string("the component failed: ") + e.what(), false};
    }
    return attempt;
}

std::string_view typeName(FindingType type)
{
    switch (type)
    {
    case FindingType::Spelling:
        return "spelling";
    case FindingType::Style:
        return "style";
    case FindingType::Grammar:
        break;
    }
    return "grammar";
}

FindingType typeOfColor(std::optional<Color> color)
{
    if (color == SPELLING_COLOR)
        return FindingType::Spelling;
    if (color == STYLE_COLOR)
        return FindingType::Style;
    return FindingType::Grammar;
}

std::vector<Finding> toFindings(const xoa::linguistic2::ProofreadingResult& result,
                                const Paragraph& paragraph)
{
    std::vector<Finding> findings;
    for (const auto& error : result.aErrors)
    {
        Finding f;
        f.start = error.nErrorStart;
        f.length = error.nErrorLength;
        f.position = locate(paragraph, error.nErrorStart);
        f.color = lineColor(error);
        f.type = typeOfColor(f.color);
        f.rule = error.aRuleIdentifier;
        f.shortComment = error.aShortComment;
        f.fullComment = error.aFullComment;
        for (const auto& suggestion : error.aSuggestions)
            f.suggestions.push_back(suggestion);
        f.url = fullCommentUrl(error);
        findings.push_back(std::move(f));
    }
    return findings;
}
} // namespace velto::cli
