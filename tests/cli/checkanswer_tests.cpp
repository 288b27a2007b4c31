// The check-response test on answer bodies: what counts as a check response and the reason given
// for each kind of body that does not.
#include "core/checkanswer.hpp"

#include <gtest/gtest.h>

#include <linguistic/json.hpp>

#include <string>
#include <vector>

using velto::cli::checkAnswerProblem;

namespace
{
// The test compares each reason as a whole string, so these must match the text of
// checkAnswerProblem character for character.
constexpr const char* NOT_JSON = "it is not JSON";
constexpr const char* NOT_UTF8 = "it is not UTF-8";
constexpr const char* NO_POSITIONS = "it has no \"check-positions\" list";
constexpr const char* NOT_AN_OBJECT = "it is not a JSON object";

// An answer whose "messages" nest `depth` levels deep in all (the top object counts as one).
std::string nested(std::size_t depth)
{
    // The count includes the innermost object: depth 4 gives inner 2 and the value [[{}]], that is
    // the top object, two arrays and the empty object. Depth must be at least 2, since the
    // subtraction is unsigned and would wrap around to a huge length.
    const std::size_t inner = depth - 2; // the top object and "messages"
    return R"({"check-positions": [], "messages": )" + std::string(inner, '[') + "{}" +
           std::string(inner, ']') + "}";
}
} // namespace

TEST(CheckAnswer, TellsWhyABodyIsNoCheckResponse)
{
    struct Case
    {
        const char* what;
        // A std::string, not a C string, because one body holds a NUL byte. That row appends the
        // byte on its own: a literal converted from a plain pointer would end there.
        std::string body;
        std::string problem; // empty: a check response
    };
    // Some rows also fix which reason wins. The body cut inside a UTF-8 sequence has a whole JSON
    // object before the bad bytes, yet the encoding is what must be named. The escaped lone
    // surrogate is pure ASCII, so there the JSON reader has to object. The two nesting rows sit
    // exactly on the limit and one above it, so an error of one level in either direction shows.
    const std::vector<Case> cases = {
        {"a real answer",
         R"({"check-positions": [{"offset": 0, "length": 4, "type": "orth", "errorcode": "S",
             "proposals": ["a"]}], "messages": {"S": "Spelling \u00e9 \ud83d\ude00"}})",
         ""},
        {"no findings", R"({"check-positions": []})", ""},
        {"white space around", " \r\n\t{\"check-positions\": []}\n ", ""},
        {"a byte order mark", "\xEF\xBB\xBF{\"check-positions\": []}", ""},
        {"a number beyond double's range", R"({"check-positions": [{"offset": 1e999}]})", ""},
        // The reader starts again with such numbers tamed: what it saw before counts no more.
        {"such a number before the list", R"({"offset": 1e999, "check-positions": []})", ""},
        {"the deepest nesting the host reads", nested(linguistic::http::MAX_JSON_DEPTH), ""},
        {"nesting deeper than that", nested(linguistic::http::MAX_JSON_DEPTH + 1), NOT_JSON},
        {"a NUL inside", std::string(R"({"check-positions": [], "x": "a)") + '\0' + "\"}",
         "it holds a NUL byte"},
        {"a lone continuation byte", "{\"check-positions\": [], \"x\": \"\x80\"}", NOT_UTF8},
        {"an overlong slash", "{\"check-positions\": [], \"x\": \"\xC0\xAF\"}", NOT_UTF8},
        {"an encoded surrogate", "{\"check-positions\": [], \"x\": \"\xED\xA0\x80\"}", NOT_UTF8},
        {"a code point above U+10FFFF", "{\"check-positions\": [], \"x\": \"\xF4\x90\x80\x80\"}",
         NOT_UTF8},
        {"a sequence cut at the end", "{\"check-positions\": []}\xE2\x82", NOT_UTF8},
        {"Latin-1 text", "{\"check-positions\": [], \"x\": \"caf\xE9\"}", NOT_UTF8},
        {"an escaped lone low surrogate", R"({"check-positions": [], "x": "\udc00"})", NOT_JSON},
        {"an HTML page", "<!DOCTYPE html><html><body>Log in</body></html>", NOT_JSON},
        {"an empty body", "", NOT_JSON},
        {"cut short", R"({"check-positions": [)", NOT_JSON},
        {"a second value", R"({"check-positions": []} {})", NOT_JSON},
        {"a list", R"([{"check-positions": []}])", NOT_AN_OBJECT},
        {"a string", R"("check-positions")", NOT_AN_OBJECT},
        {"null", "null", NOT_AN_OBJECT},
        {"another protocol's answer", R"({"matches": []})", NO_POSITIONS},
        {"positions one level down", R"({"result": {"check-positions": []}})", NO_POSITIONS},
        {"positions that are an object", R"({"check-positions": {}})", NO_POSITIONS},
        {"positions that are a string", R"({"check-positions": "none"})", NO_POSITIONS},
        {"positions that are null", R"({"check-positions": null})", NO_POSITIONS},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports all failing rows, each by
    // its label.
    for (const auto& c : cases)
        EXPECT_EQ(checkAnswerProblem(c.body).view(), c.problem) << c.what;
}
