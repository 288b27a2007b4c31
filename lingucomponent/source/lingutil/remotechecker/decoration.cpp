// Helpers that decorate a finding: underline colour, help link, suggestions.
#include "remotechecker.hpp"

#include <comphelper/propertyvalue.hpp>

namespace lingucomponent::remote
{
namespace
{
constexpr std::size_t MAX_SUGGESTIONS = 10;

void appendProperty(xl::SingleProofreadingError& error, xoa::beans::PropertyValue property)
{
    // A new sequence is built from the old one plus this entry, so earlier properties keep their
    // order and a name set twice appears twice.
    error.aProperties = comphelper::concatSequences(
        error.aProperties, xoa::uno::Sequence<xoa::beans::PropertyValue>{std::move(property)});
}
} // namespace

void setLineColor(xl::SingleProofreadingError& error, Color color)
{
    appendProperty(
        error, comphelper::makePropertyValue(u"LineColor"_ustr, static_cast<std::int32_t>(color)));
}

void setFullCommentURL(xl::SingleProofreadingError& error, const OUString& url)
{
    appendProperty(error, comphelper::makePropertyValue(u"FullCommentURL"_ustr, url));
}

void takeSuggestions(xl::SingleProofreadingError& error, const boost::property_tree::ptree& node,
                     const char* key)
{
    std::vector<OUString> suggestions;
    for (const auto& child : node)
    {
        // Tested before the push, so an eleventh child is not read.
        if (suggestions.size() == MAX_SUGGESTIONS)
            break;
        // Both arms yield one temporary string, which the const reference keeps alive for the
        // iteration. A missing path gives "", which still counts towards the ten.
        const std::string& value =
            key ? child.second.get<std::string>(key, std::string()) : child.second.data();
        suggestions.push_back(OUString::fromUtf8(value));
    }
    // Runs for a childless node too, which empties the earlier list.
    error.aSuggestions = xoa::uno::Sequence<OUString>(std::move(suggestions));
}
} // namespace lingucomponent::remote
