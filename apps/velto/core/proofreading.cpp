// velto check's proofreading loop: worker threads check the distinct paragraphs (each on the
// thread whose exchange outcome tells whether the server answered) and the run keeps input order.
#include "core/proofreading.hpp"

#include "core/paragraphcheck.hpp"

#include <atomic>
#include <thread>
#include <unordered_map>

namespace velto::cli
{
namespace
{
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

CheckRun checkParagraphs(const xoa::uno::Reference<xoa::linguistic2::XProofreader>& proofreader,
                         const std::vector<Paragraph>& paragraphs, const xoa::lang::Locale& locale,
                         unsigned jobs, RetryPolicy retry)
{
    // The distinct texts, in order of first appearance; the language is the same for the run.
    std::vector<std::size_t> firstOf(paragraphs.size());
    std::vector<std::size_t> unique;
    {
        std::unordered_map<std::u16string_view, std::size_t> seen;
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
        {
            const auto [it, inserted] = seen.emplace(paragraphs[i].text.view(), i);
            firstOf[i] = it->second;
            if (inserted)
                unique.push_back(i);
        }
    }

    std::vector<ParagraphCheck> attempts(paragraphs.size());
    RateLimit rateLimit(std::move(retry));
    std::atomic<std::size_t> next{0};
    const auto work = [&]
    {
        for (std::size_t n = next++; n < unique.size(); n = next++)
            attempts[unique[n]] =
                checkParagraph(proofreader, paragraphs[unique[n]], locale, rateLimit);
    };
    // Always on worker threads, also for one job: a thread's kept-alive connection closes when
    // the thread ends, so the embedded server can stop at once instead of waiting it out.
    const unsigned threads =
        std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(unique.size())));
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back(work);
    }

    CheckRun run;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
    {
        const ParagraphCheck& attempt = attempts[firstOf[i]];
        CheckedParagraph out;
        out.paragraph = &paragraphs[i];
        out.checked = attempt.checked;
        if (attempt.checked)
        {
            out.findings = attempt.findings;
            if (firstOf[i] != i)
                for (auto& f : out.findings)
                    f.position = locate(paragraphs[i], f.start);
        }
        else if (!run.failure && attempt.failure)
            run.failure = attempt.failure;
        run.paragraphs.push_back(std::move(out));
    }
    // Prefer a failure that names the server over one that says a request was held back.
    if (run.failure && run.failure->url.empty())
        for (std::size_t i : unique)
            if (attempts[i].failure && !attempts[i].failure->url.empty())
            {
                run.failure = attempts[i].failure;
                break;
            }
    return run;
}
} // namespace velto::cli
