// Fuzzes VeltoChecker::parseResponse with arbitrary answer bodies: one finding per element of
// "check-positions" (none for other bodies), positions, codes and suggestions as a plain reading
// of the element gives them, and nothing thrown.
#include "fuzzcheck.hpp"

#include <veltochecker.hpp>

#include <comphelper/fuzzing.hpp>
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

    const auto tree = linguistic::http::parseJson(body);
    const auto positions = tree ? tree->get_child_optional("check-positions") : boost::none;
    FUZZ_CHECK(findings.size() == (positions ? positions->size() : 0));
    auto element = positions ? positions->begin() : ptree::const_iterator();
    for (const auto& error : findings)
    {
        const ptree& source = (element++)->second;
        FUZZ_CHECK(error.nErrorStart == expectedInteger(source, "offset"));
        FUZZ_CHECK(error.nErrorLength == expectedInteger(source, "length"));
        FUZZ_CHECK(error.aRuleIdentifier ==
                   OUString::fromUtf8(source.get<std::string>("errorcode", "")));
        std::vector<OUString> suggestions;
        if (const auto proposals = source.get_child_optional("proposals"))
            for (const auto& proposal : *proposals)
                if (suggestions.size() < 10)
                    suggestions.push_back(OUString::fromUtf8(proposal.second.data()));
        FUZZ_CHECK(error.aSuggestions.toVector() == suggestions);
        FUZZ_CHECK(error.nErrorType == xoa::linguistic2::ProofreadingErrorType::PROOFREADING);
        FUZZ_CHECK(!error.aShortComment.isEmpty());
        FUZZ_CHECK(error.aFullComment == error.aShortComment);
        FUZZ_CHECK(error.aSuggestions.getLength() <= 10);
        FUZZ_CHECK(error.aProperties.getLength() == 1);
        FUZZ_CHECK(error.aProperties[0].Name == u"LineColor");
    }
    return 0;
}
