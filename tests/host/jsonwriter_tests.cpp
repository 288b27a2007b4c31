// tools::JsonWriter output read back by RapidJSON (with UTF-8 validation) as an independent parser.
#include <tools/jsonwriter.hpp>

#include <casename.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <functional>

namespace
{
using namespace std::string_view_literals;

// A parse error is recorded with EXPECT, which lets the test go on, so the document comes back
// even after a failure and a caller that needs an object has to check for one itself.
rapidjson::Document parse(const std::string& text)
{
    rapidjson::Document document;
    // The encoding flag turns malformed UTF-8 inside a string into a parse error, so a bad byte
    // that reached the output unreplaced shows up here. The stop flag ends the parse once the root
    // value is complete. The explicit size means that no terminator is needed.
    document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag>(
        text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << rapidjson::GetParseError_En(document.GetParseError())
                                           << " at " << document.GetErrorOffset() << " in " << text;
    return document;
}

// The returned view points into the value's own storage, so the document must outlive it. The
// explicit length keeps an embedded NUL: "a\0b" comes back as three characters. A value of another
// type yields a marker text, so the comparison fails with a readable message instead of tripping
// RapidJSON's assertion in GetString.
std::string_view stringOf(const rapidjson::Value& value)
{
    return value.IsString() ? std::string_view(value.GetString(), value.GetStringLength())
                            : "<not a string>"sv;
}

// The put callback lets one table exercise different overloads: UTF-8 views, UTF-16 views, a
// UTF-16 literal and an OUString. The member name is passed in, so the same case can be written
// under different names.
struct StringCase
{
    const char* label;
    std::function<void(tools::JsonWriter&, std::string_view name)> put;
    std::string_view expected; // the UTF-8 text the parser reads back
};
// GoogleTest finds this function by argument-dependent lookup when it prints a parameter. Without
// it a failing case would be shown as a dump of its raw bytes.
void PrintTo(const StringCase& c, std::ostream* out)
{
    *out << c.label;
}

// The sv literals carry their length, which keeps the NUL case whole. Bad input is expected to
// become U+FFFD, the bytes EF BF BD. In the malformed case C0, AF and FF give one replacement
// apiece, z passes through, and the cut-off E2 82 gives a single one for both bytes. ED A0 80
// gives three, because A0 cannot follow ED.
const StringCase STRING_CASES[] = {
    {"plain", [](auto& w, auto n) { w.put(n, "hello"sv); }, "hello"sv},
    {"quotes", [](auto& w, auto n) { w.put(n, "say \"hi\""sv); }, "say \"hi\""sv},
    {"backslashes", [](auto& w, auto n) { w.put(n, "C:\\dir\\\\x"sv); }, "C:\\dir\\\\x"sv},
    {"control characters", [](auto& w, auto n) { w.put(n, "\x01\x1F\n\t\r\b\f\x7F"sv); },
     "\x01\x1F\n\t\r\b\f\x7F"sv},
    {"NUL", [](auto& w, auto n) { w.put(n, "a\0b"sv); }, "a\0b"sv},
    {"non-ASCII UTF-8", [](auto& w, auto n) { w.put(n, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv); },
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv},
    {"UTF-16 with a pair", [](auto& w, auto n) { w.put(n, u"\u00E9\U0001F600"sv); },
     "\xC3\xA9\xF0\x9F\x98\x80"sv},
    {"UTF-16 literal", [](auto& w, auto n) { w.put(n, u"text"); }, "text"sv},
    {"OUString", [](auto& w, auto n) { w.put(n, u"\"q\"\\"_ustr); }, "\"q\"\\"sv},
    {"lone high surrogate", [](auto& w, auto n) { w.put(n, u"a\xD800z"sv); }, "a\xEF\xBF\xBDz"sv},
    {"lone low surrogate at end", [](auto& w, auto n) { w.put(n, u"a\xDC00"sv); },
     "a\xEF\xBF\xBD"sv},
    {"malformed UTF-8", [](auto& w, auto n) { w.put(n, "a\xC0\xAF\xFFz\xE2\x82"sv); },
     "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD"sv},
    {"encoded surrogate", [](auto& w, auto n) { w.put(n, "\xED\xA0\x80"sv); },
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"empty", [](auto& w, auto n) { w.put(n, ""sv); }, ""sv},
};

class JsonWriterString : public testing::TestWithParam<StringCase>
{
};

TEST_P(JsonWriterString, ReadsBackAsValue)
{
    const StringCase& c = GetParam();
    tools::JsonWriter writer;
    c.put(writer, "value");
    const std::string text = writer.finish();
    const auto document = parse(text);
    // RapidJSON requires an object for HasMember and for lookup by name, so a wrong root has to
    // end the test here.
    ASSERT_TRUE(document.IsObject()) << text;
    ASSERT_TRUE(document.HasMember("value")) << text;
    EXPECT_EQ(stringOf(document["value"]), c.expected) << text;
}

TEST_P(JsonWriterString, ReadsBackAsNameAndArrayElement)
{
    // The same text as a member name and as an array element; the value escapes likewise.
    const StringCase& c = GetParam();
    // The case is first run through a probe writer to get its text as UTF-8, whatever string type
    // it started from. The second writer then gets text in which replacements have already been
    // made: the lone high surrogate arrives as a, U+FFFD, z and must pass through unchanged.
    std::string name;
    {
        tools::JsonWriter probe;
        c.put(probe, "n");
        // The parsed document is a temporary that dies at the end of this statement. Assigning to
        // a std::string copies the characters before the view would dangle.
        name = stringOf(parse(probe.finish())["n"]);
    }
    tools::JsonWriter writer;
    writer.put(name, true);
    {
        // The scope object keeps the array open until the block ends, so it must be a named
        // variable. As a discarded temporary it would close the array before the element was
        // written.
        auto list = writer.startArray("list");
        writer.putSimpleValue(std::string_view(name));
    }
    const std::string text = writer.finish();
    const auto document = parse(text);
    ASSERT_TRUE(document.IsObject()) << text;
    // Two members are expected even for the empty case, whose first member has the name "".
    ASSERT_EQ(document.MemberCount(), 2u) << text;
    // Reading the first member by position compares the name itself, with its full length, rather
    // than relying on a lookup to find it.
    EXPECT_EQ(stringOf(document.MemberBegin()->name), c.expected);
    const auto& list = document["list"];
    ASSERT_TRUE(list.IsArray()) << text;
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(stringOf(list[0]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonWriterString, testing::ValuesIn(STRING_CASES),
                         testsupport::LabelName());

// A request-like object with every kind of member, nested scopes and a raw member.
std::string writeNested()
{
    tools::JsonWriter writer;
    writer.put("text", u"Das ist ein Test."_ustr.view());
    writer.put("enabled", true);
    writer.put("disabled", false);
    writer.put("count", std::int64_t(-42));
    // Raw text goes in as JSON, not as a string: the reader below expects level to be the number 3
    // and options to be an object.
    writer.putRaw("level", "3");
    writer.putRaw("options", R"({"a":[1,2],"b":null})");
    {
        auto names = writer.startArray("names");
        writer.putSimpleValue(u"de-DE"_ustr.view());
        writer.putSimpleValue("fr"sv);
    }
    {
        auto empty = writer.startArray("none");
    }
    {
        auto outer = writer.startObject("outer");
        writer.put("inner", "x"sv);
        {
            auto items = writer.startArray("items");
            {
                auto item = writer.startAnonymousObject();
                writer.put("k", "1"sv);
            }
            {
                auto item = writer.startAnonymousObject();
            }
        }
        // The items block has ended, so deeper becomes a member of outer beside items. Opened
        // inside that block it would land in the array.
        auto deeper = writer.startObject("deeper");
        writer.put("last", true);
        // deeper and outer close at the end of this block, deeper first.
    }
    // With outer closed, this member belongs to the root again, which is why the order check
    // expects it last.
    writer.put("after", "end"sv);
    return writer.finishAndGetAsOString().toStdString();
}

TEST(JsonWriter, NestedMembersReadBackInCallOrder)
{
    const std::string text = writeNested();
    const auto document = parse(text);
    ASSERT_TRUE(document.IsObject()) << text;

    // RapidJSON keeps members in the order of the text, so walking them gives the order of the
    // calls. Names from nested objects, such as inner or last, do not appear here.
    std::vector<std::string> order;
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it)
        order.emplace_back(stringOf(it->name));
    EXPECT_EQ(order, (std::vector<std::string>{"text", "enabled", "disabled", "count", "level",
                                               "options", "names", "none", "outer", "after"}));
    EXPECT_EQ(stringOf(document["text"]), "Das ist ein Test.");
    EXPECT_TRUE(document["enabled"].IsTrue());
    EXPECT_TRUE(document["disabled"].IsFalse());
    EXPECT_EQ(document["count"].GetInt64(), -42);
    EXPECT_EQ(document["level"].GetInt(), 3);
    EXPECT_EQ(document["options"]["a"][1].GetInt(), 2);
    EXPECT_TRUE(document["options"]["b"].IsNull());
    // The size is asserted before indexing, because RapidJSON does not allow an index past the
    // end.
    ASSERT_EQ(document["names"].Size(), 2u);
    EXPECT_EQ(stringOf(document["names"][0]), "de-DE");
    EXPECT_EQ(stringOf(document["names"][1]), "fr");
    EXPECT_TRUE(document["none"].IsArray());
    EXPECT_EQ(document["none"].Size(), 0u);
    const auto& outer = document["outer"];
    EXPECT_EQ(stringOf(outer["inner"]), "x");
    ASSERT_EQ(outer["items"].Size(), 2u);
    EXPECT_EQ(stringOf(outer["items"][0]["k"]), "1");
    EXPECT_EQ(outer["items"][1].MemberCount(), 0u);
    EXPECT_TRUE(outer["deeper"]["last"].IsTrue());
    EXPECT_EQ(stringOf(document["after"]), "end");
}

// Comparing two runs shows that the output is repeatable; the exact texts after it also pin down
// the layout, with no spaces and members in call order. A writer that received no calls still
// gives an empty root object.
TEST(JsonWriter, SameCallsGiveTheSameBytes)
{
    const std::string first = writeNested();
    EXPECT_EQ(first, writeNested());
    tools::JsonWriter writer;
    writer.put("a", "1"sv);
    writer.put("b", true);
    EXPECT_EQ(writer.finish(), R"({"a":"1","b":true})");
    EXPECT_EQ(tools::JsonWriter().finish(), "{}");
}

TEST(JsonWriter, FinishClosesScopesStillOpen)
{
    tools::JsonWriter writer;
    auto outer = writer.startObject("outer");
    auto list = writer.startArray("list");
    writer.putSimpleValue("x"sv);
    // Here finish is called while both scope objects are alive, and it has to supply the missing ]
    // and } itself. The scope objects are destroyed at the end of the test, list before outer and
    // both before writer, so their closing comes after finish.
    const std::string text = writer.finish();
    EXPECT_EQ(text, R"({"outer":{"list":["x"]}})");
    EXPECT_TRUE(parse(text).IsObject());
}
} // namespace
