// The findings velto check drops itself.
#include "core/findingfilter.hpp"

#include <algorithm>

namespace velto::cli
{
namespace
{
// Decides for one finding at a time whether it is kept. The paragraph's suppressions are asked
// first and can drop a finding of any type; after that the word list can drop spelling findings
// only.
bool suppressed(const Paragraph& paragraph, const Finding& finding)
{
    const std::string rule = finding.rule.toStdString();
    for (const auto& s : paragraph.suppressions)
    {
        // Without a line the range is half-open: with start 5 and end 9, a finding at 8 is dropped
        // and one at 9 stays.
        const bool here = s.line != 0 ? finding.position.line == static_cast<std::size_t>(s.line)
                                      : finding.start >= s.start && finding.start < s.end;
        if (here &&
            (s.rules.empty() || std::find(s.rules.begin(), s.rules.end(), rule) != s.rules.end()))
            return true;
    }
    return false;
}
} // namespace

bool FindingFilter::keep(const Paragraph& paragraph, const Finding& finding) const
{
    if (suppressed(paragraph, finding))
        return false;
    if (finding.type != FindingType::Spelling || m_words.empty())
        return true;
    const std::u16string_view text = paragraph.text.view();
    // Clamped so that substr cannot throw: in 10 units of text, start 8 and length 5 become length
    // 2.
    const auto start =
        static_cast<std::size_t>(std::clamp<std::int64_t>(finding.start, 0, text.size()));
    const auto length = static_cast<std::size_t>(
        std::clamp<std::int64_t>(finding.length, 0, std::int64_t(text.size() - start)));
    return !m_words.contains(text.substr(start, length));
}

} // namespace velto::cli
