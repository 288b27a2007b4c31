// linguistic::http::readJson and parseJson: RapidJSON's non-recursive SAX reader, accepting
// exactly the texts Boost.PropertyTree's read_json accepts, telling events or building its tree.
#include <linguistic/json.hpp>

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace linguistic::http
{
namespace
{
using boost::property_tree::ptree;

// Iterative: the reader never recurses. Numbers come as their text. Encoding is not validated
// by RapidJSON (its strict check refuses bytes read_json takes); agreesWithBoost decides that.
// StopWhenDone: what follows the value is checked here, since RapidJSON would stop at a NUL.
// RapidJSON refuses a number beyond double's range even when it only hands over the text, while
// read_json keeps it as written; such texts are read from a copy whose numbers are replaced.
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

// The end of the JSON number starting at p, or p when no number of JSON's grammar starts there:
// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
const char* numberEnd(const char* p, const char* end)
{
    const auto digits = [end](const char* q)
    {
        while (q != end && *q >= '0' && *q <= '9')
            ++q;
        return q;
    };
    const char* const start = p;
    if (p != end && *p == '-')
        ++p;
    if (p == end || *p < '0' || *p > '9')
        return start;
    p = *p == '0' ? p + 1 : digits(p);
    if (p != end && *p == '.')
    {
        const char* fraction = digits(p + 1);
        if (fraction == p + 1)
            return start;
        p = fraction;
    }
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        if (q != end && (*q == '+' || *q == '-'))
            ++q;
        const char* exponent = digits(q);
        if (exponent == q)
            return start;
        p = exponent;
    }
    return p;
}

bool startsToken(char c)
{
    return c == '-' || (c >= '0' && c <= '9');
}

// Walks the number tokens outside strings, in document order: in a JSON text these are exactly
// its numbers, which the reader reports in the same order.
class NumberTokens
{
public:
    NumberTokens(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    // The next run of characters that may belong to a number (empty at the end).
    std::string_view next()
    {
        bool inString = false;
        for (; m_p != m_end; ++m_p)
        {
            const char c = *m_p;
            if (inString)
            {
                if (c == '\\' && m_p + 1 != m_end)
                    ++m_p;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (startsToken(c))
            {
                const char* start = m_p;
                while (m_p != m_end && (startsToken(*m_p) || *m_p == '.' || *m_p == '+' ||
                                        *m_p == 'e' || *m_p == 'E'))
                    ++m_p;
                return std::string_view(start, std::size_t(m_p - start));
            }
        }
        return {};
    }

private:
    const char* m_p;
    const char* const m_end;
};

// The text with every number of JSON's grammar replaced by one of the same length that RapidJSON
// takes ("0", "10", "0.000…"); anything else stays as it is, so the verdict on it stays too.
std::string withTameNumbers(const char* begin, const char* end)
{
    std::string copy(begin, end);
    NumberTokens tokens(begin, end);
    for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next())
    {
        if (numberEnd(token.data(), token.data() + token.size()) != token.data() + token.size())
            continue;
        char* out = copy.data() + (token.data() - begin);
        if (token.size() == 1)
            out[0] = '0';
        else if (token.size() == 2)
            std::memcpy(out, "10", 2);
        else
        {
            out[0] = '0';
            out[1] = '.';
            std::memset(out + 2, '0', token.size() - 2);
        }
    }
    return copy;
}

// RapidJSON's handler: passes each part on, bounds the nesting, and on a copy with tamed numbers
// tells each number as the original text wrote it.
class EventAdapter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EventAdapter>
{
public:
    EventAdapter(JsonEvents& events, NumberTokens* originalNumbers)
        : m_events(events), m_originalNumbers(originalNumbers)
    {
    }

    bool Null() { return m_events.scalar("null"); }
    bool Bool(bool value) { return m_events.scalar(value ? "true" : "false"); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        return m_events.scalar(m_originalNumbers ? m_originalNumbers->next()
                                                 : std::string_view(text, length));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return m_events.scalar(std::string_view(text, length));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        return m_events.key(std::string_view(text, length));
    }
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool open(bool array)
    {
        if (m_depth >= MAX_JSON_DEPTH)
            return false; // stops the reader: too deep is not JSON
        ++m_depth;
        return m_events.open(array);
    }
    bool close()
    {
        --m_depth;
        return m_events.close();
    }

    JsonEvents& m_events;
    NumberTokens* const m_originalNumbers;
    std::size_t m_depth = 0;
};

// Reads [begin, end) entirely; true when it is one JSON value with only white space after it.
bool readWhole(const char* begin, const char* end, EventAdapter& adapter,
               rapidjson::ParseErrorCode& error)
{
    rapidjson::StringStream stream(begin);
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<PARSE_FLAGS>(stream, adapter);
    error = parsed.Code();
    if (!parsed)
        return false;
    // After the value only white space may follow; a NUL byte is not the end here.
    const char* rest = begin + stream.Tell();
    while (rest != end && isJsonSpace(*rest))
        ++rest;
    return rest == end;
}

// Builds the tree as read_json's callbacks do: a member is a child under its name, an array
// element a child with an empty name, a scalar the node's data, the root the tree itself.
class TreeBuilder final : public JsonEvents
{
public:
    explicit TreeBuilder(ptree& root) : m_root(root), m_arrayElement(std::string(), ptree())
    {
        m_levels.reserve(32);
    }

    bool key(std::string_view name) override
    {
        m_key.assign(name);
        return true;
    }
    bool scalar(std::string_view text) override
    {
        newNode().data().assign(text);
        return true;
    }
    bool open(bool array) override
    {
        ptree& node = newNode();
        m_levels.push_back(Level{&node, array});
        return true;
    }
    bool close() override
    {
        m_levels.pop_back();
        return true;
    }
    void restart() override
    {
        m_root.clear();
        m_root.data().clear();
        m_levels.clear();
    }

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

    ptree& m_root;
    const ptree::value_type m_arrayElement;
    std::string m_key;
    std::vector<Level> m_levels;
};
} // namespace

bool readJson(const std::string& text, JsonEvents& events)
{
    // read_json takes a first byte 0xEF as the start of a byte order mark and skips three bytes,
    // whatever they are.
    std::size_t start = 0;
    if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xef)
        start = std::min<std::size_t>(3, text.size());
    const char* const begin = text.c_str() + start;
    const char* const end = text.c_str() + text.size();
    if (!agreesWithBoost(begin, end))
        return false;

    EventAdapter adapter(events, nullptr);
    rapidjson::ParseErrorCode error = rapidjson::kParseErrorNone;
    if (readWhole(begin, end, adapter, error))
        return true;
    if (error != rapidjson::kParseErrorNumberTooBig)
        return false;
    events.restart();
    const std::string tame = withTameNumbers(begin, end);
    NumberTokens originalNumbers(begin, end);
    EventAdapter tameAdapter(events, &originalNumbers);
    return readWhole(tame.c_str(), tame.c_str() + tame.size(), tameAdapter, error);
}

std::optional<ptree> parseJson(const std::string& text)
{
    // Every return names `result`, so the tree is built in place and never copied (a ptree has
    // no move constructor, and its copy recurses).
    std::optional<ptree> result(std::in_place);
    TreeBuilder builder(*result);
    if (!readJson(text, builder))
        result.reset();
    return result;
}
} // namespace linguistic::http
