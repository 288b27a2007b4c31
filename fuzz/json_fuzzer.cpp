// Fuzzes linguistic::http::parseJson, differentially against Boost.PropertyTree's read_json:
// both give the same tree or both refuse, except that parseJson refuses nesting beyond its bound.
#include "fuzzcheck.hpp"

#include <linguistic/json.hpp>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace
{
// read_json recurses once per level; deeper texts are not handed to it.
constexpr std::size_t READ_JSON_MAX_DEPTH = 2000;

// The deepest nesting of arrays and objects outside strings (exact for JSON text).
std::size_t nestingDepth(const std::string& text)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

std::size_t treeDepth(const boost::property_tree::ptree& tree)
{
    std::size_t deepest = 0;
    for (const auto& child : tree)
        deepest = std::max(deepest, treeDepth(child.second));
    return tree.empty() ? 0 : deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = linguistic::http::parseJson(text);
    if (parsed)
        FUZZ_CHECK(treeDepth(*parsed) <= linguistic::http::MAX_JSON_DEPTH);

    const std::size_t depth = nestingDepth(text);
    if (depth > READ_JSON_MAX_DEPTH)
    {
        FUZZ_CHECK(!parsed);
        return 0;
    }
    std::optional<boost::property_tree::ptree> expected(std::in_place);
    std::istringstream input(text);
    try
    {
        boost::property_tree::read_json(input, *expected);
    }
    catch (const boost::property_tree::json_parser_error&)
    {
        expected.reset();
    }
    if (depth > linguistic::http::MAX_JSON_DEPTH)
        FUZZ_CHECK(!parsed);
    else
    {
        FUZZ_CHECK(parsed.has_value() == expected.has_value());
        if (parsed)
            FUZZ_CHECK(*parsed == *expected);
    }
    return 0;
}
