// The check request: settings, the byte layout of the body, header lines and URL on the wire.
#include "veltofixture.hpp"

#include <casename.hpp>

#include <config/lingucfg.hpp>

#include <rapidjson/document.h>

using namespace testsupport;

namespace
{
const xoa::lang::Locale EN_US{u"en"_ustr, u"US"_ustr, {}};

// What follows the text and its language while the settings keep their defaults. There is no
// "orthography-standard" member, because an empty standard is left out. The adjacent literals join
// without a separator, so each piece must end in its own comma.
constexpr const char* DEFAULT_BODY_TAIL =
    R"("hyphenation":false,"correction-proposals":true,"spellchecking-level":0,"message-level":0,)"
    R"("message-language":"en-US","style-foreign":false,"style-old":false,"style-regional":false,)"
    R"("style-colloquial":false,"style-fillers":false,"style-offensive":false,"style-gender-inclusive":false,)"
    R"("style-complexity":false,"property-sets":[],"dictionaries":[]})";

struct BodyCase
{
    const char* label;
    std::vector<std::pair<std::u16string_view, xoa::uno::Any>> settings;
    std::u16string_view text;
    xoa::lang::Locale locale;
    std::string expected;
};

std::vector<BodyCase> bodyCases()
{
    using xoa::uno::Any;
    using Names = xoa::uno::Sequence<OUString>;
    return {
        {"Defaults",
         {},
         u"Hello",
         EN_US,
         std::string(R"({"text":"Hello","text-language":"en-US",)") + DEFAULT_BODY_TAIL},
        {"EveryOption",
         {{u"SpellcheckingLevel", Any(std::int32_t(-2))},
          {u"OrthographyStandard", Any(u"traditional"_ustr)},
          {u"MessageLevel", Any(std::int16_t(-7))},
          {u"Style/Foreign", Any(true)},
          {u"Style/Old", Any(true)},
          {u"Style/Regional", Any(true)},
          {u"Style/Colloquial", Any(true)},
          {u"Style/Fillers", Any(true)},
          {u"Style/Offensive", Any(true)},
          {u"Style/GenderInclusive", Any(true)},
          {u"Style/Complexity", Any(true)},
          {u"PropertySets", Any(Names{u"a"_ustr, OUString(), u"b"_ustr})},
          {u"Dictionaries", Any(Names{OUString(), u"d\u00e9"_ustr})}},
         u"x",
         {u"de"_ustr, u"CH"_ustr, {}},
         R"({"text":"x","text-language":"de-CH","hyphenation":false,"correction-proposals":true,)"
         R"("spellchecking-level":-2,"orthography-standard":"traditional","message-level":-7,)"
         R"("message-language":"en-US","style-foreign":true,"style-old":true,"style-regional":true,)"
         R"("style-colloquial":true,"style-fillers":true,"style-offensive":true,"style-gender-inclusive":true,)"
         R"("style-complexity":true,"property-sets":["a","b"],"dictionaries":["d)"
         "\xc3\xa9"
         R"("]})"},
        {"EmptyLocaleIsNotTheSystemLanguage",
         {},
         u"Hello",
         {},
         std::string(R"({"text":"Hello","text-language":"",)") + DEFAULT_BODY_TAIL},
        {"OnlyEmptyNames",
         {{u"PropertySets", Any(Names{OUString(), OUString()})},
          {u"SpellcheckingLevel", Any(std::uint32_t(3))}},
         u"y",
         EN_US,
         std::string(
             R"({"text":"y","text-language":"en-US","hyphenation":false,"correction-proposals":true,)") +
             R"("spellchecking-level":3,"message-level":0,"message-language":"en-US","style-foreign":false,)"
             R"("style-old":false,"style-regional":false,"style-colloquial":false,"style-fillers":false,)"
             R"("style-offensive":false,"style-gender-inclusive":false,"style-complexity":false,)"
             R"("property-sets":[],"dictionaries":[]})"},
        {"TextNeedingEscapes",
         {},
         u"a\"b\\c\nd\te\u0001f \u00fc\u20ac\U0001F600",
         EN_US,
         "{\"text\":\"a\\\"b\\\\c\\nd\\te\\u0001f "
         "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\",\"text-language\":\"en-US\"," +
             std::string(DEFAULT_BODY_TAIL)},
    };
}

// The JSON body decoded by an independent parser: member names in order and the text.
std::pair<std::vector<std::string>, std::string> decode(const std::string& body)
{
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    EXPECT_FALSE(document.HasParseError()) << body;
    std::vector<std::string> names;
    // A failed expectation does not end the function, and a body that did not parse is no object,
    // so member access has to be cut off here.
    if (!document.IsObject())
        return {};
    // RapidJSON keeps members in document order and keeps duplicates, which lets the caller check
    // the first name, the last name and the count.
    for (const auto& member : document.GetObject())
        names.emplace_back(member.name.GetString());
    return {names, std::string(document["text"].GetString(), document["text"].GetStringLength())};
}

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the bytes of the struct.
void PrintTo(const BodyCase& c, std::ostream* out)
{
    *out << c.label;
}

class Bodies : public VeltoTest, public ::testing::WithParamInterface<BodyCase>
{
};

// Compares the exact bytes first, then decodes them, so that a mistake made both in the builder
// and in the expected string still shows as broken JSON or a wrong text.
TEST_P(Bodies, AreByteExact)
{
    // Text and its language, hyphenation, proposals, two levels, the standard, the message
    // language, eight style flags and two lists: 2+1+1+2+1+1+8+2 = 18.
    constexpr std::size_t MEMBERS = 18; // "orthography-standard" is left out when empty
    const auto& c = GetParam();
    for (const auto& [key, value] : c.settings)
        setSetting(key, value);
    const OUString text(c.text);
    const std::string built = body(text, c.locale);
    // The second build must give the same bytes: the first may leave nothing in the checker that
    // alters it.
    const std::string again = body(text, c.locale);
    EXPECT_EQ(built, c.expected);
    EXPECT_EQ(again, built);

    const auto [names, decodedText] = decode(built);
    EXPECT_EQ(decodedText, text.toStdString());
    EXPECT_EQ(names.front(), "text");
    EXPECT_EQ(names.back(), "dictionaries");
    const bool orthography =
        std::find(names.begin(), names.end(), "orthography-standard") != names.end();
    EXPECT_EQ(names.size(), orthography ? MEMBERS : MEMBERS - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Bodies, ::testing::ValuesIn(bodyCases()), LabelName());

// A high surrogate without its partner has no UTF-8 form, so U+FFFD, the bytes EF BF BD, must take
// its place.
TEST_F(VeltoTest, LoneSurrogateInTextStillGivesValidJson)
{
    // The literal is split because a hex escape swallows all hex digits that follow, and "b" is
    // one.
    const std::u16string text = u"a\xD800"
                                "b";
    const auto [names, decoded] = decode(body(OUString(text)));
    EXPECT_EQ(decoded, "a\xEF\xBF\xBD"
                       "b");
}

// The set starts with the default body, and each changed setting must add a new entry. A key that
// is ignored therefore fails, and so do two style flags that end up in the same member.
TEST_F(VeltoTest, EveryKeyChangesTheBody)
{
    using xoa::uno::Any;
    const std::string base = body(u"text"_ustr);
    const std::pair<std::u16string_view, Any> changes[] = {
        {u"SpellcheckingLevel", Any(std::int32_t(1))},
        {u"OrthographyStandard", Any(u"x"_ustr)},
        {u"MessageLevel", Any(std::int32_t(1))},
        {u"Style/Foreign", Any(true)},
        {u"Style/Old", Any(true)},
        {u"Style/Regional", Any(true)},
        {u"Style/Colloquial", Any(true)},
        {u"Style/Fillers", Any(true)},
        {u"Style/Offensive", Any(true)},
        {u"Style/GenderInclusive", Any(true)},
        {u"Style/Complexity", Any(true)},
        {u"PropertySets", Any(xoa::uno::Sequence<OUString>{u"p"_ustr})},
        {u"Dictionaries", Any(xoa::uno::Sequence<OUString>{u"d"_ustr})},
    };
    std::set<std::string> seen{base};
    for (const auto& [key, value] : changes)
    {
        // Without the reset the changes would pile up, and a body could be new because of an
        // earlier key.
        resetSettings();
        setSetting(key, value);
        const bool fresh = seen.insert(body(u"text"_ustr)).second;
        EXPECT_TRUE(fresh) << strings::utf16ToUtf8(key);
    }
    resetSettings();
    setSetting(u"PropertySets", Any(xoa::uno::Sequence<OUString>{OUString()}));
    EXPECT_EQ(body(u"text"_ustr), base);
}

TEST_F(VeltoTest, MessageLanguageFollowsTheKitModeThenTheUserInterface)
{
    SvtSysLocaleOptions::setUILanguage(u"de-DE"_ustr);
    EXPECT_NE(body(u"t"_ustr).find(R"("message-language":"de-DE")"), std::string::npos);
    comphelper::OrvaKit::setLanguageTag(LanguageTag(u"fr"_ustr));
    // The user interface is still de-DE, so finding "fr" shows that the kit's tag takes precedence
    // once the mode is on.
    comphelper::OrvaKit::setActive(true);
    EXPECT_NE(body(u"t"_ustr).find(R"("message-language":"fr")"), std::string::npos);
}

TEST_F(VeltoTest, EnabledNeedsTheSwitchAndABaseUrl)
{
    using xoa::uno::Any;
    // A void and an empty base URL both count as none, but a single blank counts as a URL: the
    // value is not trimmed.
    const struct
    {
        bool isEnabled;
        Any baseUrl;
        bool expected;
    } cases[] = {
        {true, Any(), false},
        {true, Any(OUString()), false},
        {false, Any(u"http://127.0.0.1:1"_ustr), false},
        {false, Any(true), false}, // switched off, the base URL is not read: its kind never matters
        {true, Any(u" "_ustr), true},
        {true, Any(u"http://127.0.0.1:1"_ustr), true},
    };
    for (const auto& c : cases)
    {
        setSetting(u"IsEnabled", Any(c.isEnabled));
        setSetting(u"BaseURL", c.baseUrl);
        EXPECT_EQ(checker->isEnabled(), c.expected)
            << c.isEnabled << " " << c.baseUrl.getValueTypeName();
    }
    // The last row left the checker switched on with a base URL, so the refusals below come from
    // the fuzzing mode alone. Keep an enabled row last.
    comphelper::setFuzzing(true);
    EXPECT_FALSE(checker->isEnabled());
    EXPECT_FALSE(checker->buildRequest(u"t"_ustr, EN_US).has_value());
    EXPECT_EQ(VeltoChecker::makeRequest(u"/x").url, u"/x");
}

TEST_F(VeltoTest, NoBaseUrlGivesNoRequest)
{
    setSetting(u"BaseURL", xoa::uno::Any());
    EXPECT_FALSE(checker->buildRequest(u"t"_ustr, EN_US).has_value());
    // Other keys are not read then: a wrong kind elsewhere does not matter.
    setSetting(u"Style/Old", xoa::uno::Any(std::int32_t(1)));
    // The same integer in "Style/Old" makes a proofreading call throw once a base URL is set.
    EXPECT_FALSE(checker->buildRequest(u"t"_ustr, EN_US).has_value());
}

TEST_F(VeltoTest, ConfiguredLocalesKeepTheirOrder)
{
    // de-DE before de-AT is not alphabetical, so a sorted list would be noticed.
    config::ConfigurationStore::instance().setLocaleList(u"GrammarCheckers", u"xoa.lingu.Velto",
                                                         {u"de-DE"_ustr, u"de-AT"_ustr});
    EXPECT_EQ(checker->configuredLocales(), (std::vector<OUString>{u"de-DE"_ustr, u"de-AT"_ustr}));
    setSetting(u"IsEnabled", xoa::uno::Any(false));
    EXPECT_EQ(checker->configuredLocales().size(), 2u);
}

TEST_F(VeltoTest, WrongKindSettingsThrowOutOfTheProofreadingCall)
{
    using xoa::uno::Any;
    // Values are not converted: the string "1" is no number, 0 is no boolean, and a 64-bit 1 is
    // refused although 16-bit and 32-bit levels are accepted. A void value fails for
    // "OrthographyStandard", while for "BaseURL" and "ApiKey" it means not set.
    const std::pair<std::u16string_view, Any> cases[] = {
        {u"IsEnabled", Any(u"true"_ustr)},       {u"BaseURL", Any(true)},
        {u"SpellcheckingLevel", Any(u"1"_ustr)}, {u"SpellcheckingLevel", Any(std::int64_t(1))},
        {u"OrthographyStandard", Any()},         {u"Style/Old", Any(std::int32_t(1))},
        {u"PropertySets", Any(u"a"_ustr)},       {u"SSLCertVerify", Any(std::int32_t(0))},
        {u"ApiKey", Any(std::int32_t(5))},
    };
    for (const auto& [key, value] : cases)
    {
        // The reset also brings back the switch and the URL, so a row that spoiled one of them
        // does not keep the next row from reaching its key.
        resetSettings();
        setSetting(key, value);
        EXPECT_THROW(checker->doProofreading(u"d"_ustr, u"text"_ustr, EN_US, 0, 4, {}),
                     xoa::uno::RuntimeException)
            << strings::utf16ToUtf8(key);
    }
    // These settings, the certificate switch and the key included, are read before anything is
    // sent.
    EXPECT_EQ(server.requests().size(), 0u);
}

struct WireCase
{
    const char* label;
    xoa::uno::Any apiKey;
    bool trailingSlash;
    std::vector<std::string> expected;
    const char* path;
};

void PrintTo(const WireCase& c, std::ostream* out)
{
    *out << c.label;
}

const std::vector<std::string> PLAIN_HEADERS{"Cache-Control: no-cache", "Accept: application/json"};

std::vector<WireCase> wireCases()
{
    // Copies the plain lines and puts the key line last, as on the wire. One blank follows the
    // colon, so the key " k e y " gives two blanks in a row there.
    auto withKey = [](std::string line)
    {
        auto lines = PLAIN_HEADERS;
        lines.push_back(std::move(line));
        return lines;
    };
    // The path is appended to the base URL as it stands: a URL ending in a slash gives "//check",
    // and the slashes are not merged.
    return {
        {"NoKey", xoa::uno::Any(), false, PLAIN_HEADERS, "/check"},
        {"EmptyKey", xoa::uno::Any(OUString()), false, PLAIN_HEADERS, "/check"},
        {"AsciiKey", xoa::uno::Any(u"k3y-123"_ustr), false, withKey("access_token: k3y-123"),
         "/check"},
        {"NonAsciiKey", xoa::uno::Any(u"schl\u00fcssel\u20ac"_ustr), false,
         withKey("access_token: schl\xc3\xbcssel\xe2\x82\xac"), "/check"},
        {"KeyWithBlanksKeepsThem", xoa::uno::Any(u" k e y "_ustr), false,
         withKey("access_token:  k e y "), "/check"},
        {"TrailingSlash", xoa::uno::Any(), true, PLAIN_HEADERS, "//check"},
    };
}

class WireRequests : public VeltoTest, public ::testing::WithParamInterface<WireCase>
{
};

TEST_P(WireRequests, CarryTheHeaderLinesAndUrlAsBuilt)
{
    const auto& c = GetParam();
    // An answer without positions is a success, which is why the log must be empty at the end.
    server.on("POST", c.path, {200, R"({"check-positions":[]})"});
    setSetting(u"ApiKey", c.apiKey);
    setSetting(u"BaseURL",
               xoa::uno::Any(OUString::fromUtf8(server.url() + (c.trailingSlash ? "/" : ""))));
    const OUString text = u"paragraph"_ustr;
    checker->doProofreading(u"d"_ustr, text, EN_US, 0, text.getLength(), {});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, c.path);
    // ourHeaders keeps three header names, so lines such as Host do not disturb the comparison;
    // Content-Type is left out too and is checked apart.
    EXPECT_EQ(ourHeaders(requests[0]), c.expected);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WireRequests, ::testing::ValuesIn(wireCases()), LabelName());

TEST_F(VeltoTest, KeyWithLineBreakNeverReachesTheWire)
{
    // Each new key is a configuration change, which re-arms the failure log: one line per key.
    const std::u16string withNul(u"abc\0def", 7);
    const std::u16string keys[] = {u"abc\r\nX-Injected: 1", u"abc\ndef", u"ab\rc", withNul};
    for (const auto& key : keys)
    {
        setSetting(u"ApiKey", xoa::uno::Any(OUString(key)));
        // The second text fails under the same key and must add no log line: eight calls give four
        // lines.
        for (const auto* text : {u"text", u"other text"})
        {
            const auto result = checker->doProofreading(u"d"_ustr, OUString(text), EN_US, 0, 4, {});
            EXPECT_EQ(result.aErrors.getLength(), 0);
        }
    }
    EXPECT_EQ(server.requests().size(), 0u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), std::size(keys));
    for (const auto& line : lines)
    {
        EXPECT_TRUE(line.ends_with(", HTTP status 0")) << line;
        EXPECT_EQ(line.find("X-Injected"), std::string::npos) << line;
        EXPECT_EQ(line.find("abc"), std::string::npos) << "the key must not be logged: " << line;
    }
}
} // namespace
