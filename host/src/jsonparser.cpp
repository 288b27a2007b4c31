// linguistic::http::parseJson: RapidJSON's non-recursive SAX reader building the property tree
// that Boost.PropertyTree's read_json builds, accepting exactly the texts read_json accepts.
#include <linguistic/json.hpp>

// read_json still includes the old boost/bind.hpp; keep its placeholders where it expects them.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

namespace linguistic::http
{
namespace
{
using boost::property_tree::ptree;

// Iterative: the reader never recurses. Numbers come as their text. Encoding is not validated
// by RapidJSON (its strict check refuses bytes read_json takes); agreesWithBoost decides that.
// StopWhenDone: what follows the value is checked here, since RapidJSON would stop at a NUL.
constexpr unsigned PARSE_FLAGS = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseStopWhenDoneFlag;

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The \uXXXX value at p (p points at the backslash), or -1 when it is not such an escape.
long escapedUnit(const char* p, const char* end)
{
    if (end - p < 6 || p[1] != 'u')
        return -1;
    long value = 0;
    for (int i = 2; i < 6; ++i)
    {
        const int digit = hexValue(p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Checks the two things read_json refuses and RapidJSON's reader takes: a byte sequence that is
// not lead byte plus the right number of trail bytes (read_json checks only this structure:
// overlong forms and encoded surrogates pass), and a \u escape of a low surrogate that follows
// no high one. Any text read_json accepts passes, so a refusal here is always right; for a text
// RapidJSON accepts (bytes >= 0x80 only inside strings, escapes well formed) passing also means
// read_json agrees on the strings.
bool agreesWithBoost(const char* p, const char* end)
{
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t BACKSLASHES = 0x5c5c5c5c5c5c5c5cULL;
    while (p != end)
    {
        if (end - p >= 8)
        {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t x = word ^ BACKSLASHES;
            // No byte >= 0x80 and no backslash among the eight: nothing to check.
            if (((word | ((x - ONES) & ~x)) & HIGH_BITS) == 0)
            {
                p += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80)
        {
            if (c != '\\')
            {
                ++p;
                continue;
            }
            const long unit = escapedUnit(p, end);
            if (unit < 0)
            {
                p += (end - p >= 2) ? 2 : 1; // a one-character escape (or a malformed one)
                continue;
            }
            if ((unit & 0xfc00) == 0xdc00)
                return false;
            p += 6;
            if ((unit & 0xfc00) == 0xd800 && escapedUnit(p, end) >= 0)
                p += 6; // its low half (RapidJSON checks the pairing itself)
            continue;
        }
        int trail;
        if (c < 0xc0)
            return false; // a trail byte where a character starts
        else if (c < 0xe0)
            trail = 1;
        else if (c < 0xf0)
            trail = 2;
        else if (c < 0xf8)
            trail = 3;
        else
            return false;
        ++p;
        for (; trail > 0; --trail, ++p)
            if (p == end || (static_cast<unsigned char>(*p) & 0xc0) != 0x80)
                return false;
    }
    return true;
}

// The deepest nesting of arrays and objects outside strings, scanning without recursion. Exact
// for JSON text; for other text it is at least as deep as read_json gets before it fails.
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

// Builds the tree as read_json's callbacks do: a member is a child under its name, an array
// element a child with an empty name, a scalar the node's data, the root the tree itself.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder>
{
public:
    explicit TreeBuilder(ptree& root) : m_root(root), m_arrayElement(std::string(), ptree())
    {
        m_levels.reserve(32);
    }

    bool Null() { return scalar("null", 4); }
    bool Bool(bool value) { return value ? scalar("true", 4) : scalar("false", 5); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        return scalar(text, length);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) { return scalar(text, length); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        m_key.assign(text, length);
        return true;
    }
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    struct Level
    {
        ptree* node;
        bool array;
    };

    ptree& newNode()
    {
        if (m_levels.empty())
            return m_root;
        const Level& top = m_levels.back();
        if (top.array)
            return top.node->push_back(m_arrayElement)->second;
        return top.node->push_back(ptree::value_type(m_key, ptree()))->second;
    }

    bool scalar(const char* text, std::size_t length)
    {
        newNode().data().assign(text, length);
        return true;
    }

    bool open(bool array)
    {
        if (m_levels.size() >= MAX_JSON_DEPTH)
            return false; // stops the reader: too deep is not JSON
        ptree& node = newNode();
        m_levels.push_back(Level{&node, array});
        return true;
    }

    bool close()
    {
        m_levels.pop_back();
        return true;
    }

    ptree& m_root;
    const ptree::value_type m_arrayElement;
    std::string m_key;
    std::vector<Level> m_levels;
};
} // namespace

std::optional<ptree> parseJson(const std::string& text)
{
    // Every return names `result`, so the tree is built in place and never copied (a ptree has
    // no move constructor, and its copy recurses).
    std::optional<ptree> result(std::in_place);

    // read_json takes a first byte 0xEF as the start of a byte order mark and skips three bytes,
    // whatever they are.
    std::size_t start = 0;
    if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xef)
        start = std::min<std::size_t>(3, text.size());
    const char* const begin = text.c_str() + start;
    const char* const end = text.c_str() + text.size();

    if (!agreesWithBoost(begin, end))
    {
        result.reset();
        return result;
    }

    rapidjson::StringStream stream(begin);
    rapidjson::Reader reader;
    TreeBuilder builder(*result);
    const rapidjson::ParseResult parsed = reader.Parse<PARSE_FLAGS>(stream, builder);
    if (!parsed)
    {
        if (parsed.Code() == rapidjson::kParseErrorNumberTooBig &&
            nestingDepth(text) <= MAX_JSON_DEPTH)
        {
            // RapidJSON refuses a number beyond double's range even when it only hands over the
            // text; read_json keeps such a number as written. The rare text holding one is read
            // by read_json itself, once its nesting is known to be within the bound.
            result.emplace();
            std::istringstream input(text);
            try
            {
                boost::property_tree::read_json(input, *result);
            }
            catch (const boost::property_tree::json_parser_error&)
            {
                result.reset();
            }
            return result;
        }
        result.reset();
        return result;
    }

    // After the value only white space may follow; a NUL byte is not the end here.
    const char* rest = begin + stream.Tell();
    while (rest != end && isJsonSpace(*rest))
        ++rest;
    if (rest != end)
        result.reset();
    return result;
}
} // namespace linguistic::http
