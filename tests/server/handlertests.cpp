// The pure request handler: routes, statuses, the access key, body validation and answers.
#include <veltoserver/checker.hpp>
#include <veltoserver/handler.hpp>

#include "checkanswer.hpp"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

using veltoserver::HttpAnswer;
using veltoserver::HttpExchange;
using veltoserver::test::checkBody;
using veltoserver::test::parseCheckAnswer;

namespace
{
const veltoserver::Checker& sharedChecker()
{
    static const veltoserver::Checker checker;
    return checker;
}

// Sends a request without a token to a handler without a key, so the access check plays no part in
// the tests that use it.
HttpAnswer post(const std::string& body, const std::string& contentType = "application/json",
                const std::string& path = "/check")
{
    return veltoserver::handle({"POST", path, contentType, std::nullopt, body}, sharedChecker(),
                               std::nullopt);
}

HttpAnswer get(const std::string& path)
{
    return veltoserver::handle({"GET", path, "", std::nullopt, ""}, sharedChecker(), std::nullopt);
}

// An error answer is JSON with one string member "error".
void expectErrorBody(const HttpAnswer& answer)
{
    // The function must return void, because the ASSERT macros below leave it with a plain return.
    // They end only this helper, and the calling test goes on.
    EXPECT_EQ(answer.contentType, "application/json");
    rapidjson::Document doc;
    doc.Parse(answer.body.c_str());
    ASSERT_FALSE(doc.HasParseError()) << answer.body;
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("error") && doc["error"].IsString()) << answer.body;
    EXPECT_GT(doc["error"].GetStringLength(), 0U);
}

// One request and the status it must get. The name becomes part of the test name, so it has to be
// unique and made of letters, digits or underscores.
struct StatusCase
{
    std::string name;
    HttpExchange exchange;
    int status;
};

// Prints just the name, which keeps large bodies, such as the one above the size limit, out of the
// test output.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandlerStatus : public testing::TestWithParam<StatusCase>
{
};

// nested(2) gives {"text":[[]]}. The brackets balance, so the body is well-formed JSON at any
// depth, and a parser that recursed once per level would need as many stack frames.
std::string nested(std::size_t depth)
{
    return "{\"text\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}
} // namespace

TEST_P(HandlerStatus, AnswersTheExpectedStatusWithJson)
{
    const StatusCase& c = GetParam();
    const HttpAnswer answer = veltoserver::handle(c.exchange, sharedChecker(), std::nullopt);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    // An error must carry the JSON error body, while a 200 must parse as a check answer, whose
    // helper reports missing members itself.
    if (c.status != 200)
        expectErrorBody(answer);
    else
        parseCheckAnswer(answer.body);
}

// The rows go from 400 (the body is not JSON, not an object, or has a member of the wrong type)
// through 200, 404, 405 and 413 to 415. Several sit right at a border: "/check/" is not "/check",
// "application/jsonx" is not JSON although it begins like it, and the large body is one byte over
// the limit. The surrogate row holds a JSON escape, not a raw byte, because it is a raw string
// literal. Unknown members are ignored, and the text alone is enough.
INSTANTIATE_TEST_SUITE_P(
    Requests, HandlerStatus,
    testing::Values(
        StatusCase{"NotJson", {"POST", "/check", "application/json", {}, "text=hello"}, 400},
        StatusCase{"Empty", {"POST", "/check", "application/json", {}, ""}, 400},
        StatusCase{"TrailingGarbage",
                   {"POST", "/check", "application/json", {}, R"({"text":"a"} x)"},
                   400},
        StatusCase{"Array", {"POST", "/check", "application/json", {}, R"(["text"])"}, 400},
        StatusCase{"TextMissing",
                   {"POST", "/check", "application/json", {}, R"({"text-language":"en-US"})"},
                   400},
        StatusCase{"TextNumber", {"POST", "/check", "application/json", {}, R"({"text":5})"}, 400},
        StatusCase{"TextNull", {"POST", "/check", "application/json", {}, R"({"text":null})"}, 400},
        StatusCase{
            "StyleString",
            {"POST", "/check", "application/json", {}, R"({"text":"a","style-fillers":"yes"})"},
            400},
        StatusCase{
            "LevelFraction",
            {"POST", "/check", "application/json", {}, R"({"text":"a","message-level":1.5})"},
            400},
        StatusCase{"DictionaryNotString",
                   {"POST", "/check", "application/json", {}, R"({"text":"a","dictionaries":[1]})"},
                   400},
        StatusCase{"LanguageObject",
                   {"POST", "/check", "application/json", {}, R"({"text":"a","text-language":{}})"},
                   400},
        StatusCase{"DeeplyNested", {"POST", "/check", "application/json", {}, nested(200000)}, 400},
        StatusCase{"BrokenSurrogateEscape",
                   {"POST", "/check", "application/json", {}, R"({"text":"\ud800x"})"},
                   400},
        StatusCase{"OnlyText",
                   {"POST", "/check", "application/json", {}, R"({"text":"a","unknown":[{}]})"},
                   200},
        StatusCase{"JsonWithCharset",
                   {"POST", "/check", "application/json; charset=utf-8", {}, R"({"text":"a"})"},
                   200},
        StatusCase{
            "JsonUpperCase", {"POST", "/check", "Application/JSON", {}, R"({"text":"a"})"}, 200},
        StatusCase{"UnknownPath", {"GET", "/nothing", "", {}, ""}, 404},
        StatusCase{
            "UnknownPathPost", {"POST", "/check/", "application/json", {}, R"({"text":"a"})"}, 404},
        StatusCase{"GetCheck", {"GET", "/check", "", {}, ""}, 405},
        StatusCase{"PostVersion", {"POST", "/version", "application/json", {}, "{}"}, 405},
        StatusCase{"DeleteDictionaries", {"DELETE", "/dictionaries", "", {}, ""}, 405},
        StatusCase{"TooLarge",
                   {"POST",
                    "/check",
                    "application/json",
                    {},
                    std::string(veltoserver::MAX_BODY_BYTES + 1, ' ')},
                   413},
        StatusCase{"TextPlain", {"POST", "/check", "text/plain", {}, R"({"text":"a"})"}, 415},
        StatusCase{"NoContentType", {"POST", "/check", "", {}, R"({"text":"a"})"}, 415},
        StatusCase{
            "JsonPrefixOnly", {"POST", "/check", "application/jsonx", {}, R"({"text":"a"})"}, 415}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(HandlerMethodNotAllowed, NamesTheAllowedMethods)
{
    EXPECT_EQ(get("/check").allow, "POST");
    // The body and content type would be acceptable for a POST, so the method alone is what gets
    // refused here.
    EXPECT_EQ(post("{}", "application/json", "/propset").allow, "GET, HEAD");
}

TEST(HandlerAccessKey, OnlyTheRightTokenPasses)
{
    const std::optional<std::string> key = "s3cret-Key";
    struct Case
    {
        std::optional<std::string> token;
        int status;
    };
    // The wrong tokens include the key without its last letter, with a space added and in
    // capitals, so the comparison must be exact and cover the full length.
    for (const Case& c :
         {Case{std::nullopt, 401}, Case{"", 401}, Case{"wrong", 401}, Case{"s3cret-Ke", 401},
          Case{"s3cret-Key ", 401}, Case{"S3CRET-KEY", 401}, Case{"s3cret-Key", 200}})
    {
        // The unknown path is part of the loop to fix the order of checks: without the right token
        // it answers 401 and not 404, so a caller without the key cannot learn which routes exist.
        for (const std::string path : {"/version", "/check", "/nothing"})
        {
            const HttpExchange exchange{path == "/check" ? "POST" : "GET", path, "application/json",
                                        c.token, R"({"text":"a"})"};
            const HttpAnswer answer = veltoserver::handle(exchange, sharedChecker(), key);
            // With the right token "/nothing" gives 404 and the other two paths 200. With a wrong
            // one the three paths give 401.
            EXPECT_EQ(answer.status, path == "/nothing" && c.status == 200 ? 404 : c.status)
                << path << " " << c.token.value_or("<none>");
            if (answer.status == 401)
            {
                expectErrorBody(answer);
                // Searching for the first six characters also catches an answer that quotes only
                // part of the key or of a similar token.
                EXPECT_EQ(answer.body.find("s3cret"), std::string::npos);
            }
        }
    }
}

TEST(HandlerInfo, VersionPropsetAndDictionariesHaveTheirShapes)
{
    // The document is reused, and each Parse replaces what the one before it left.
    rapidjson::Document doc;
    const HttpAnswer version = get("/version");
    ASSERT_EQ(version.status, 200);
    doc.Parse(version.body.c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("version") && doc["version"].IsString())
        << version.body;

    const HttpAnswer propset = get("/propset");
    ASSERT_EQ(propset.status, 200);
    doc.Parse(propset.body.c_str());
    // The order of the conditions matters: the type and the size are tested before the first
    // element is touched.
    ASSERT_TRUE(doc.IsArray() && doc.Size() > 0 && doc[0].IsObject() && doc[0]["name"].IsString())
        << propset.body;

    const HttpAnswer dictionaries = get("/dictionaries");
    ASSERT_EQ(dictionaries.status, 200);
    EXPECT_EQ(dictionaries.body, R"(["velto-terms"])");
    // HEAD is accepted where GET is, which matches the Allow value "GET, HEAD" tested above.
    EXPECT_EQ(veltoserver::handle({"HEAD", "/version", "", std::nullopt, ""}, sharedChecker(),
                                  std::nullopt)
                  .status,
              200);
}

TEST(HandlerCheck, AnswersAllRulesWithMessagesForTheirCodes)
{
    const std::string text = "This is basically the the test of Velto with a recieve.";
    const HttpAnswer answer = post(checkBody(text, "en-US", "en-US", true, false));
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto parsed = parseCheckAnswer(answer.body);
    std::vector<std::tuple<long long, long long, std::string, std::string>> got;
    for (const auto& p : parsed.positions)
        got.emplace_back(p.offset, p.length, p.type, p.errorCode);
    // The list must come ordered by offset although three rules contribute to it. "basically" is
    // at 8, "the the" covers 18 to 24, the unlisted name is at 34 and "recieve" at 47.
    const std::vector<std::tuple<long long, long long, std::string, std::string>> expected = {
        {8, 9, "style", "FILLER_WORD"},
        {18, 7, "gram", "REPEATED_WORD"},
        {34, 5, "orth", "SPELLING"},
        {47, 7, "orth", "SPELLING"}};
    EXPECT_EQ(got, expected);
    // Four positions but three messages, because both spelling findings share one code and the
    // messages are keyed by code.
    EXPECT_EQ(parsed.messages.size(), 3U);
    for (const auto& [code, message] : parsed.messages)
        EXPECT_FALSE(message.empty()) << code;
}

TEST(HandlerCheck, DictionariesMemberAcceptsTermWords)
{
    // The two requests differ only in their dictionaries member, so the finding in the first and
    // its absence in the second come from the term list alone.
    const auto without = parseCheckAnswer(post(checkBody("Velto is here.")).body);
    const auto with = parseCheckAnswer(
        post(checkBody("Velto is here.", "en-US", "en-US", false, false, R"(["velto-terms"])"))
            .body);
    EXPECT_EQ(without.positions.size(), 1U);
    EXPECT_TRUE(with.positions.empty());
    // Messages are sent only for codes that occur, so no finding means an empty object.
    EXPECT_TRUE(with.messages.empty());
}

TEST(HandlerCheck, MessageLanguageSelectsTheTexts)
{
    struct Case
    {
        std::string language;
        std::string spelling;
    };
    // "fr" and "fr-FR" give the same text, so the region does not matter. A language without
    // messages, or an empty one, falls back to English and is not an error.
    for (const Case& c :
         {Case{"en-US", "Possible spelling mistake."},
          Case{"de-DE", "Möglicher Rechtschreibfehler."},
          Case{"fr-FR", "Faute d’orthographe possible."},
          Case{"fr", "Faute d’orthographe possible."}, Case{"pt-BR", "Possible spelling mistake."},
          Case{"", "Possible spelling mistake."}})
    {
        // The text language stays en-US throughout, which shows that the message language is
        // chosen independently of it.
        const auto parsed =
            parseCheckAnswer(post(checkBody("A recieve.", "en-US", c.language)).body);
        // ASSERT, because at() in the next line throws when the code is missing.
        ASSERT_EQ(parsed.messages.count("SPELLING"), 1U) << c.language;
        EXPECT_EQ(parsed.messages.at("SPELLING"), c.spelling) << c.language;
    }
    // "Das das" differs in case and still counts as doubled. Fillers are switched on so that one
    // answer carries both messages.
    const auto german = parseCheckAnswer(
        post(checkBody("Das das ist eigentlich gut.", "de-DE", "de-DE", true)).body);
    EXPECT_EQ(german.messages.at("REPEATED_WORD"), "Das Wort ist doppelt.");
    EXPECT_NE(german.messages.at("FILLER_WORD").find("Füllwort"), std::string::npos);
}

TEST(HandlerCheck, IllFormedUtf8InTextGivesValidJsonAndUtf16Positions)
{
    // Raw invalid bytes inside the JSON string count one unit each; the emoji counts two.
    const std::string body = std::string(
        "{\"text-language\":\"en-US\",\"text\":\"\xff\xc3 qzx qzx \xf0\x9f\x98\x80 recieve\"}");
    const HttpAnswer answer = post(body);
    ASSERT_EQ(answer.status, 200);
    // The helper parses with UTF-8 validation, so this also proves that the invalid input bytes do
    // not reach the answer as they came.
    const auto parsed = parseCheckAnswer(answer.body);
    std::vector<std::tuple<long long, long long, std::string>> got;
    for (const auto& p : parsed.positions)
        got.emplace_back(p.offset, p.length, p.errorCode);
    // The two bad bytes take units 0 and 1, so "qzx" is at 3 and 7, and "qzx qzx" spans 7 units.
    // The emoji takes 11 and 12, which puts "recieve" at 14. Two findings may share an offset, and
    // the spelling one is expected first.
    const std::vector<std::tuple<long long, long long, std::string>> expected = {
        {3, 3, "SPELLING"}, {3, 7, "REPEATED_WORD"}, {7, 3, "SPELLING"}, {14, 7, "SPELLING"}};
    EXPECT_EQ(got, expected) << answer.body;
}

TEST(HandlerCheck, EscapedTextDecodesBeforeCounting)
{
    // \ud83d\ude00 is one emoji (two units), \n one unit.
    const HttpAnswer answer =
        post(R"({"text-language":"en-US","text":"\ud83d\ude00\n\"recieve\""})");
    ASSERT_EQ(answer.status, 200);
    const auto parsed = parseCheckAnswer(answer.body);
    // The escapes decode to emoji 0-1, newline 2 and quote 3, so the word starts at 4. Counting
    // the escaped form would give a much larger offset.
    ASSERT_EQ(parsed.positions.size(), 1U);
    EXPECT_EQ(parsed.positions[0].offset, 4);
    EXPECT_EQ(parsed.positions[0].length, 7);
}
