// Findings from a proofreading result: kinds by underline colour, places by the paragraph's map.
#include "core/proofreading.hpp"

namespace velto::cli
{
namespace
{
// Turns the errors of one proofreading result into findings, in the same order. toFindings()
// copies the texts and reads colour and link from each error's property list; the colour then
// decides the type.
constexpr Color SPELLING_COLOR = 0xFF0000;
constexpr Color STYLE_COLOR = 0x0000FF;

// The mask drops the bits above RGB, so 0xFFFF0000 still compares equal to the spelling red. A
// LineColor that does not hold a 32-bit integer is passed over and the search goes on.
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
    // There is no default case, so compilers can warn when a new enumerator is not handled; a
    // value outside the enumerators ends as grammar.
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
    // An empty optional is unequal to both colours and so falls through to grammar.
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
