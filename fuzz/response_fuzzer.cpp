// Fuzzes the reading of check answers with arbitrary bodies against a plain walk of the parsed
// tree: one finding per element of "check-positions" (none for other bodies) up to the answer's
// bound, positions, codes, suggestions, comments (the server's message by its path, else the
// kind's text) and colours as the tree gives them, and nothing thrown.
#include "fuzzcheck.hpp"

#include <checkresponse.hpp>
#include <veltochecker.hpp>

#include <comphelper/fuzzing.hpp>
#include <i18n/languagetag.hpp>
#include <i18n/translate.hpp>
#include <linguistic/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using boost::property_tree::ptree;
using lingucomponent::correctionserver::VeltoChecker;

// An integer member: a plain value holding an optional sign and decimal digits within the signed
// 32-bit range, white space around it allowed; 0 for anything else.
std::int32_t expectedInteger(const ptree& element, const char* member)
{
    const auto child = element.get_child_optional(member);
    if (!child || !child->empty())
        return 0;
    const std::string& text = child->data();
    constexpr const char* SPACE = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(SPACE);
    if (first == std::string::npos)
        return 0;
    const std::size_t last = text.find_last_not_of(SPACE);
    std::size_t i = first;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+')
        ++i;
    if (i > last)
        return 0;
    std::int64_t value = 0;
    for (; i <= last; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return 0;
    return static_cast<std::int32_t>(value);
}

xoa::uno::Reference<VeltoChecker>& checker()
{
    static xoa::uno::Reference<VeltoChecker> instance(new VeltoChecker);
    return instance;
}

// The English comment and the colour of a kind.
std::pair<std::u16string_view, std::int32_t> kindOf(const std::string& type)
{
    if (type == "orth" || type == "term")
        return {u"Spelling error", 0xFF0000};
    if (type == "gram")
        return {u"Grammar error", 0xD16820};
    if (type == "style")
        return {u"Bad style", 0x0000FF};
    return {u"Spelling error", 0xD16820};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    comphelper::setFuzzing(true);
    checker();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto findings = checker()->parseResponse(body, u"paragraph"_ustr,
                                                   xoa::lang::Locale{u"en"_ustr, u"US"_ustr, {}});
    const auto read = lingucomponent::correctionserver::readCheckResponse(
        body, [] { return Translate::Create("svt", LanguageTag(u"en-US"_ustr)); });
    FUZZ_CHECK(read.findings == findings);

    const auto tree = linguistic::http::parseJson(body);
    const auto positions = tree ? tree->get_child_optional("check-positions") : boost::none;
    const auto messages = tree ? tree->get_child_optional("messages") : boost::none;
    // The bound keeps the first findings and drops only the surplus.
    FUZZ_CHECK(findings.size() + read.dropped == (positions ? positions->size() : 0));
    auto element = positions ? positions->begin() : ptree::const_iterator();
    for (const auto& error : findings)
    {
        const ptree& source = (element++)->second;
        FUZZ_CHECK(error.nErrorStart == expectedInteger(source, "offset"));
        FUZZ_CHECK(error.nErrorLength == expectedInteger(source, "length"));
        const std::string code = source.get<std::string>("errorcode", "");
        FUZZ_CHECK(error.aRuleIdentifier == OUString::fromUtf8(code));
        std::vector<OUString> suggestions;
        if (const auto proposals = source.get_child_optional("proposals"))
            for (const auto& proposal : *proposals)
                if (suggestions.size() < 10)
                    suggestions.push_back(OUString::fromUtf8(proposal.second.data()));
        FUZZ_CHECK(error.aSuggestions.toVector() == suggestions);
        FUZZ_CHECK(error.nErrorType == xoa::linguistic2::ProofreadingErrorType::PROOFREADING);

        const auto [kindComment, color] = kindOf(source.get<std::string>("type", ""));
        const std::string message =
            messages && !code.empty() ? messages->get<std::string>(code, "") : std::string();
        if (message.empty())
            FUZZ_CHECK(error.aShortComment == kindComment);
        else if (read.droppedMessages == 0)
            FUZZ_CHECK(error.aShortComment == OUString::fromUtf8(message));
        else // a message beyond the bound leaves the kind's text
            FUZZ_CHECK(error.aShortComment == OUString::fromUtf8(message) ||
                       error.aShortComment == kindComment);
        FUZZ_CHECK(error.aFullComment == error.aShortComment);
        FUZZ_CHECK(error.aProperties.getLength() == 1);
        FUZZ_CHECK(error.aProperties[0].Name == u"LineColor");
        FUZZ_CHECK(error.aProperties[0].Value.get<std::int32_t>() == color);
    }
    return 0;
}
