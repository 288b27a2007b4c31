// parseJson against Boost.PropertyTree's read_json: the same tree or both refusing, over a table
// of documents and mutations of them, and the nesting bound.
#include <linguistic/json.hpp>

// read_json still includes the old boost/bind.hpp; keep its placeholders where it expects them.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;
using boost::property_tree::ptree;
using linguistic::http::MAX_JSON_DEPTH;
using linguistic::http::parseJson;

// Runs each text through both Boost's read_json and parseJson and demands the same outcome: equal
// trees, or refusal by both. Here read_json's exception becomes an empty optional, the form in
// which parseJson reports refusal, so expectSameAsReadJson can compare the two directly. The table
// of documents feeds that comparison first as written and then, for its accepted entries, as seeds
// of random mutations. Nesting beyond MAX_JSON_DEPTH is tested on parseJson alone. The printing
// helpers serve the failure messages.
std::optional<ptree> readJson(const std::string& text)
{
    std::optional<ptree> tree(std::in_place);
    std::istringstream input(text);
    try
    {
        boost::property_tree::read_json(input, *tree);
    }
    catch (const boost::property_tree::json_parser_error&)
    {
        tree.reset();
    }
    return tree;
}

// Shows bytes outside printable ASCII as hex escapes, so control bytes and broken UTF-8 stay
// readable in a test log. The backslash is escaped too, as \x5c, so a literal backslash in the
// text cannot be mistaken for an escape made here.
std::string printable(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes)
    {
        // Where char is signed, byte 0xc3 would be negative: it would pass for a control character
        // and print as ffffffc3.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '\\')
        {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
            out += buffer;
        }
        else
            out += c;
    }
    return out;
}

// Writes the node's own data in angle brackets, then its children in braces as key, equals sign
// and subtree. Array elements have empty keys, so they show nothing before the equals sign, and
// duplicate keys appear in their stored order.
void dump(const ptree& tree, std::string& out)
{
    out += "<" + printable(tree.data()) + ">";
    if (tree.empty())
        return;
    out += "{";
    for (const auto& [key, child] : tree)
    {
        out += printable(key) + "=";
        dump(child, out);
        out += ";";
    }
    out += "}";
}

std::string describe(const std::optional<ptree>& tree)
{
    if (!tree)
        return "(not JSON)";
    std::string out;
    dump(*tree, out);
    return out;
}

// Expects parseJson to agree with read_json; answers whether read_json accepted the text.
bool expectSameAsReadJson(const std::string& text)
{
    const std::optional<ptree> expected = readJson(text);
    const std::optional<ptree> actual = parseJson(text);
    // The streamed descriptions are built only when the check fails, so passing documents do not
    // pay for dumping two trees.
    EXPECT_EQ(expected.has_value(), actual.has_value())
        << "text: " << printable(text) << "\nread_json: " << describe(expected)
        << "\nparseJson: " << describe(actual);
    if (expected && actual)
    {
        // Equality of ptree covers data, keys and the order of children. Numbers are held as text,
        // so 1.50 and 1.5 would count as different.
        EXPECT_TRUE(*expected == *actual)
            << "text: " << printable(text) << "\nread_json: " << describe(expected)
            << "\nparseJson: " << describe(actual);
    }
    // This is read_json's verdict, not whether the two agreed; a disagreement is already recorded
    // as a test failure.
    return expected.has_value();
}

struct Document
{
    std::string text;
    bool json; // what read_json does with it, pinned so the table keeps covering both sides
};

// The table is built once, on the first call, and shared by the table test and the mutation test,
// so a new accepted row also becomes a mutation seed.
const std::vector<Document>& documents()
{
    // Rows with a NUL byte need the s suffix: as a plain literal, the text "[1,\0 2]" would be cut
    // to "[1," and test something else. The split literal "\xef" "AB7" keeps the hex escape from
    // swallowing the letters and digit after it. In that row the three skipped bytes are EF, A and
    // B, which leaves 7; in "\xef{}1" the braces are skipped and 1 is read.
    static const std::vector<Document> table{
        // Structure and nesting.
        {R"({"a":{"b":{"c":[1,[2,[3,{"d":"e"}]]]}}})", true},
        {R"([1,2,3])", true},
        {R"([[],[{}],"",[[]]])", true},
        {R"({"a":1,"a":2,"b":{"a":3},"a":[4]})", true},
        {R"({"":1,"":{"":""}})", true},
        {R"({"a":{},"b":[],"c":""})", true},
        {"{}", true},
        {"[]", true},
        {R"("")", true},
        {R"({"check-positions":[{"offset":12,"length":4,"type":"orth","errorcode":"SPELLING",)"
         R"("proposals":["a","b","c"]}],"messages":{"SPELLING":"Spelling error"}})",
         true},
        // Scalars at the top and inside.
        {"42", true},
        {R"("text")", true},
        {"true", true},
        {"false", true},
        {"null", true},
        {R"([true,false,null,"true","null"])", true},
        {"tru", false},
        {"nul", false},
        {"True", false},
        {"nulll", false},
        // Numbers exactly as written.
        {"[0,-0,1,-1,10,1.5,-1.25e+10,1E5,1e-5,0.0,1.50,2e0,-0.0e-0]", true},
        {"123456789012345678901234567890", true},
        {"18446744073709551616", true},
        {"-9223372036854775809", true},
        {"1e400", true},
        {"-1e400", true},
        {"[1.0e99999,{\"a\":[2]}]", true},
        {"0.000000000000000000000000000001e-99999", true},
        {std::string(400, '9'), true},
        {"[" + std::string(400, '9') + ".5]", true},
        {"01", false},
        {"[01]", false},
        {"1.", false},
        {".5", false},
        {"-", false},
        {"+1", false},
        {"1e", false},
        {"1e+", false},
        {"0x10", false},
        {"NaN", false},
        {"Infinity", false},
        {"-Infinity", false},
        {"[1e400,]", false},
        {"1e400 x", false},
        // Escapes and surrogates.
        {R"(["\" \\ \/ \b \f \n \r \t"])", true},
        {R"("\u0041\u00e9\u20AC\uFFFF")", true},
        {R"("\ud83d\ude00 \uD83D\uDE00")", true},
        {R"("a\u0000b")", true},
        {R"({"\u0041b\n":"\u00e9"})", true},
        {R"("a\\udc00")", true},
        {R"("\\\ud83d\ude00")", true},
        {R"("\ud800")", false},
        {R"("\udc00")", false},
        {R"("\udfff x")", false},
        {R"("\\\udc00")", false},
        {R"({"\udc00":1})", false},
        {R"("\ud800x")", false},
        {R"("\ud800\u0041")", false},
        {R"("\ud800\ud800")", false},
        {R"("\udc00\ud800")", false},
        {R"("\u12")", false},
        {R"("\u12g4")", false},
        {R"("\x")", false},
        {R"("\a")", false},
        {R"("\U0041")", false},
        // UTF-8 as read_json sees it: a lead byte and its trail bytes, nothing more.
        {"\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", true},
        {"\"\xc0\x80\"", true},
        {"\"\xed\xa0\x80\"", true},
        {"\"\xf4\x90\x80\x80\"", true},
        {"\"\xf7\xbf\xbf\xbf\"", true},
        {"{\"\xc3\xa9\":\"\xc3\xa9\"}", true},
        {"\"\xff\"", false},
        {"\"\xfe\"", false},
        {"\"\xf8\x88\x80\x80\x80\"", false},
        {"\"\x80\"", false},
        {"\"\xc3\"", false},
        {"\"\xc3x\"", false},
        {"\"\xe2\x82\"", false},
        {"\"\xc3\\u00a9\"", false},
        {"\"\\u00e9\xa9\"", false},
        {"{\"\xff\":1}", false},
        {"\xc3\xa9", false},
        {"[1]\xc3\xa9", false},
        // Control characters and NUL bytes.
        {"\"a\tb\"", false},
        {"\"a\nb\"", false},
        {"\"\x01\"", false},
        {"\"\x1f\"", false},
        {"\"\x7f\"", true},
        {"\"a\0b\""s, false},
        {"{}\0"s, false},
        {"\0{}"s, false},
        {"[1,\0 2]"s, false},
        {"{\"a\0\":1}"s, false},
        {"1\0"s, false},
        {"\0"s, false},
        // White space.
        {" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" :\"c\" }\n ", true},
        {"  7  ", true},
        {"\f{}", false},
        {"{}\v", false},
        {"\xc2\xa0{}", false},
        {"", false},
        {"   ", false},
        // Trailing garbage.
        {"{} x", false},
        {"{}{}", false},
        {"[1]]", false},
        {"1 2", false},
        {R"("a""b")", false},
        {"{},", false},
        // Truncated and malformed documents.
        {R"({"a":)", false},
        {R"({"a")", false},
        {"{", false},
        {"[", false},
        {"[1,", false},
        {R"("abc)", false},
        {"[1,2", false},
        {R"({"a":1,})", false},
        {"[1,]", false},
        {"[,1]", false},
        {"{,}", false},
        {R"({"a" 1})", false},
        {R"({"a":1 "b":2})", false},
        {"{a:1}", false},
        {"{1:1}", false},
        {"['a']", false},
        {"[1] // note", false},
        {"/* note */ [1]", false},
        // A first byte 0xEF is taken as a byte order mark: three bytes are skipped, whatever they
        // are.
        {"\xef\xbb\xbf{\"a\":1}", true},
        {"\xef\xbb\xbf 1", true},
        {"\xef"
         "AB7",
         true},
        {"\xef{}1", true},
        {"\xef\xbb\xbf", false},
        {"\xef", false},
        {"\xef\xbb", false},
        {"\xef\xbb\xbf\xef\xbb\xbf{}", false},
    };
    return table;
}

TEST(JsonParser, TableDocumentsGiveReadJsonsTreeOrNothing)
{
    for (const Document& document : documents())
    {
        SCOPED_TRACE(printable(document.text));
        // Two checks in one: the helper compares the parsers with each other, and this line
        // compares read_json with the pinned value. A change in read_json's behaviour therefore
        // shows up even if parseJson changed with it.
        EXPECT_EQ(document.json, expectSameAsReadJson(document.text));
    }
}

TEST(JsonParser, TreeLayoutIsReadJsonsLayout)
{
    const auto tree =
        parseJson(R"({"n":-1.50e+3,"s":"\u00e9","a":[true,null,{"k":"v"}],"d":1,"d":2,"e":{}})");
    // The lines below dereference the optional, so the test must stop here if the text was
    // refused.
    ASSERT_TRUE(tree);
    // The number keeps its spelling, trailing zero and exponent sign included, because no
    // conversion to a numeric type takes place.
    EXPECT_EQ("-1.50e+3", tree->get<std::string>("n"));
    EXPECT_EQ("\xc3\xa9", tree->get<std::string>("s"));
    const ptree& array = tree->get_child("a");
    ASSERT_EQ(3u, array.size());
    auto element = array.begin();
    // Array elements are children with empty keys, reached by position.
    EXPECT_EQ("", element->first);
    EXPECT_EQ("true", element->second.data());
    ++element;
    // The literals true and null become plain strings, so the tree cannot tell null from "null".
    EXPECT_EQ("null", element->second.data());
    ++element;
    EXPECT_EQ("v", element->second.get<std::string>("k"));
    // Neither duplicate replaces the other: both children named d remain.
    EXPECT_EQ(2u, tree->count("d"));
    // An empty object has neither children nor data, which makes it equal to an empty string or an
    // empty array.
    EXPECT_TRUE(tree->get_child("e").empty());
    EXPECT_EQ("", tree->get_child("e").data());
}

// Repeats open, places inner in the middle and repeats close: depth 2 with "[", "1" and "]" gives
// [[1]]. An empty close leaves the document unclosed.
std::string nested(std::size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close)
{
    std::string text;
    // Reserves the exact final size, so texts of a million levels grow without reallocating: with
    // {"a": and } around 1 that is 6000001 bytes.
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(JsonParser, MillionLevelsDeepIsNotJsonAndDoesNotCrash)
{
    const std::size_t MILLION = 1000000;
    // A parser that recursed once per bracket without a bound would exhaust the stack here and end
    // the whole test program. Closed and unclosed texts must both come back as refusals, and so
    // must those with a number too large for a double at the bottom.
    EXPECT_FALSE(parseJson(std::string(MILLION, '[')));
    EXPECT_FALSE(parseJson(nested(MILLION, "[", "", "]")));
    EXPECT_FALSE(parseJson(nested(MILLION, R"({"a":)", "1", "}")));
    EXPECT_FALSE(parseJson(nested(MILLION, R"({"a":)", "", "")));
    EXPECT_FALSE(parseJson(nested(MILLION, "[", "1e400", "]")));
    EXPECT_FALSE(parseJson(nested(MILLION, "[", "1e400", "")));
}

TEST(JsonParser, NestingAtTheBoundIsReadAndOneDeeperIsNot)
{
    struct Shape
    {
        std::string open;
        std::string close;
        // How many nested values one repeat of open adds: the mixed shape opens an array and an
        // object, so it counts 2.
        std::size_t depthPerLevel;
    };
    const std::vector<Shape> shapes{{"[", "]", 1}, {R"({"a":)", "}", 1}, {R"([{"a":)", "}]", 2}};
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.open);
        // Rounds down, so this many repeats never pass the bound and one more always does. For the
        // mixed shape a bound of 9 would give 4 repeats with depth 8, and 5 repeats would reach
        // depth 10.
        const std::size_t levels = MAX_JSON_DEPTH / shape.depthPerLevel;
        for (const std::string inner : {"", "1", "\"x\"", "1e400"})
        {
            if (inner.empty() && shape.open != "[")
                continue; // {"a":} is not JSON at any depth
            SCOPED_TRACE(inner);
            // At the bound the tree must still equal read_json's, and the returned verdict
            // confirms that read_json accepts the text as well.
            EXPECT_TRUE(expectSameAsReadJson(nested(levels, shape.open, inner, shape.close)));
            // Only parseJson is asked here, because the refusal comes from its own bound and not
            // from a fault in the JSON.
            EXPECT_FALSE(parseJson(nested(levels + 1, shape.open, inner, shape.close)));
        }
    }
}

// Mutations of the accepted documents: bytes replaced, inserted, removed, the end cut off.
TEST(JsonParser, MutatedDocumentsGiveReadJsonsTreeOrNothing)
{
    // Mixes the characters that steer a JSON parser with control bytes and with lead and trail
    // bytes of UTF-8. The s suffix is needed on account of the NUL: without it, that byte and all
    // those after it would be dropped.
    static const std::string ALPHABET =
        "{}[]\":,\\u0123456789abcdefABCDEF-+.eE tfnrl \t\r\n/"s
        "\0\x01\x1f\x7f\x80\xa9\xbf\xc0\xc3\xdf\xe2\xed\xef\xf0\xf4\xf8\xff"s;
    // Only accepted documents serve as seeds, since a few changes to a valid text often leave it
    // valid or nearly so, while a broken one would rarely become valid.
    std::vector<std::string> seeds;
    for (const Document& document : documents())
        if (document.json)
            seeds.push_back(document.text);
    // The fixed seed makes a failure repeatable. The standard fixes the engine's sequence but not
    // the distribution's, so another standard library may produce other texts.
    std::mt19937 random(20240611u);
    // Gives an index from 0 to count - 1. The count must not be 0, because the subtraction would
    // wrap around to the largest size_t.
    auto pick = [&random](std::size_t count)
    { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    std::size_t accepted = 0;
    const int ROUNDS = 20000;
    // Stops at the first failing text, so one defect does not fill the log with thousands of
    // reports.
    for (int round = 0; round < ROUNDS && !testing::Test::HasFailure(); ++round)
    {
        std::string text = seeds[pick(seeds.size())];
        const std::size_t mutations = 1 + pick(3);
        for (std::size_t m = 0; m < mutations; ++m)
        {
            // The position may equal the size, which lets an insertion append at the end.
            // Replacing and erasing need an existing byte, so they check the position and
            // otherwise leave the text as it is.
            const std::size_t where = text.empty() ? 0 : pick(text.size() + 1);
            const char byte = ALPHABET[pick(ALPHABET.size())];
            switch (pick(4))
            {
            case 0:
                if (where < text.size())
                    text[where] = byte;
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(where), byte);
                break;
            case 2:
                if (where < text.size())
                    text.erase(where, 1);
                break;
            default:
                // Never lengthens the text, because the position is at most the size. Position 0
                // empties it, and a later mutation in the same round must then cope with an empty
                // string.
                text.resize(where);
                break;
            }
        }
        // Counts the texts that read_json accepts; the comparison with parseJson happens inside
        // the call.
        if (expectSameAsReadJson(text))
            ++accepted;
    }
    // The mutations must reach both sides of the parser, not only its refusals.
    EXPECT_GT(accepted, 100u);
}
} // namespace
