// The decoration helpers: line colour, help link and suggestions.
#include <casename.hpp>
#include <remotechecker.hpp>

#include <linguistic/json.hpp>

#include <gtest/gtest.h>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include <sstream>

namespace
{
using testsupport::LabelName;
namespace remote = lingucomponent::remote;
using xoa::linguistic2::SingleProofreadingError;

// Malformed JSON makes read_json throw, which fails the test that asked for the tree.
boost::property_tree::ptree tree(const std::string& json)
{
    boost::property_tree::ptree t;
    std::istringstream in(json);
    boost::property_tree::read_json(in, t);
    return t;
}

TEST(Decoration, LineColorAppendsOneEntryPerCall)
{
    SingleProofreadingError error;
    remote::setLineColor(error, 0xFF0000);
    ASSERT_EQ(error.aProperties.getLength(), 1);
    EXPECT_EQ(error.aProperties[0].Name, u"LineColor");
    // 0xFF0000 is 255 * 65536 = 16711680, stored as a plain 32-bit integer.
    EXPECT_EQ(error.aProperties[0].Value, xoa::uno::Any(std::int32_t(16711680)));
    EXPECT_EQ(error.aProperties[0].Handle, 0);
    EXPECT_EQ(error.aProperties[0].State, xoa::beans::PropertyState::DIRECT_VALUE);

    remote::setFullCommentURL(error, u"https://example.test/rule"_ustr);
    // A second colour does not replace the first: the entry at index 0 stays, and the new one
    // follows the link at index 2.
    remote::setLineColor(error, 0x0000FF);
    ASSERT_EQ(error.aProperties.getLength(), 3);
    EXPECT_EQ(error.aProperties[1].Name, u"FullCommentURL");
    EXPECT_EQ(error.aProperties[1].Value, xoa::uno::Any(u"https://example.test/rule"_ustr));
    EXPECT_EQ(error.aProperties[2].Name, u"LineColor");
    EXPECT_EQ(error.aProperties[2].Value, xoa::uno::Any(std::int32_t(255)));
}

struct SuggestionCase
{
    const char* label;
    const char* json; // the node is the member "p"
    // Null takes the text of each array element itself; otherwise this is the path of a member
    // inside each element.
    const char* key;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SuggestionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SuggestionCase& c, std::ostream* out)
{
    *out << c.label;
}

class TakeSuggestions : public ::testing::TestWithParam<SuggestionCase>
{
};

TEST_P(TakeSuggestions, TakesAtMostTenInOrder)
{
    SingleProofreadingError error;
    // A leftover entry shows that the list is replaced and not extended; with an empty array it
    // has to end up empty.
    error.aSuggestions = {u"old"_ustr};
    const auto t = tree(GetParam().json);
    remote::takeSuggestions(error, t.get_child("p"), GetParam().key);
    std::vector<std::string> got;
    for (const auto& s : error.aSuggestions)
        got.push_back(s.toStdString());
    EXPECT_EQ(got, GetParam().expected);
}

// The property tree keeps scalars as text, so 1, true and null arrive as words, while an object
// has no text of its own and gives an empty string. An element without the wanted member also
// gives an empty string instead of being skipped, so the suggestions keep their positions: "a",
// "", "c". The escaped surrogate pair is one character and comes back as four UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeSuggestions,
    ::testing::Values(
        SuggestionCase{"TwelveGiveTen",
                       R"({"p":["1","2","3","4","5","6","7","8","9","10","11","12"]})",
                       nullptr,
                       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        SuggestionCase{"EmptyArrayEmpties", R"({"p":[]})", nullptr, {}},
        SuggestionCase{
            "EmptyStringKeepsItsPlace", R"({"p":["a","","b"]})", nullptr, {"a", "", "b"}},
        SuggestionCase{
            "KeyNamesAMember", R"({"p":[{"v":"a"},{"w":"x"},{"v":"c"}]})", "v", {"a", "", "c"}},
        SuggestionCase{
            "KeyIsAPath", R"({"p":[{"v":{"w":"deep"}},{"v":"flat"}]})", "v.w", {"deep", ""}},
        SuggestionCase{"ScalarsAsText",
                       R"({"p":[1,true,null,{"a":"b"}]})",
                       nullptr,
                       {"1", "true", "null", ""}},
        SuggestionCase{"Utf8Converted",
                       R"({"p":["\u00e9t\u00e9","\ud83d\ude00"]})",
                       nullptr,
                       {"\xc3\xa9t\xc3\xa9", "\xf0\x9f\x98\x80"}}),
    LabelName());

TEST(Decoration, MalformedUtf8SuggestionIsReplacedNotRefused)
{
    boost::property_tree::ptree node;
    // Built by hand so that the byte 0xFF, which UTF-8 never uses, reaches the helper without
    // passing the JSON parser. Array elements are children with an empty name. The literal is
    // split because "b" would otherwise be taken into the hex escape.
    node.push_back({"", boost::property_tree::ptree("a\xff"
                                                    "b")});
    SingleProofreadingError error;
    remote::takeSuggestions(error, node, nullptr);
    ASSERT_EQ(error.aSuggestions.getLength(), 1);
    // Only the bad byte becomes U+FFFD; the letters around it survive.
    EXPECT_EQ(error.aSuggestions[0], u"a\uFFFDb");
}
} // namespace
