// The protocol of `velto lsp`: lifecycle, framing and error answers, position encodings and
// text synchronisation.
#include "lspfixture.hpp"

#include <rapidjson/pointer.h>

namespace lsptest
{
namespace
{
constexpr const char* URI = "file:///notes/draft.txt";
// JSON-RPC's codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;
// The protocol's diagnostic severities.
constexpr int ERROR = 1;
constexpr int WARNING = 2;
constexpr int INFORMATION = 3;
constexpr int HINT = 4;

// No message gives 0 and a message without an error code gives -1. Neither equals a code the tests
// expect, so both fail the comparison.
int errorCode(const Message& m)
{
    return m ? static_cast<int>(intOf(*m, "/error/code")) : 0;
}

using ProtocolTest = LspTest;

// Follows a session through its proper end. The capabilities are compared as JSON text, so a new
// capability or another member order also fails here.
TEST_F(ProtocolTest, InitializeAnswersTheCapabilitiesAndShutdownThenExitEndsWithZero)
{
    auto& lsp = start();
    const auto result = lsp.initialize();
    ASSERT_TRUE(result);
    // Incremental sync, saves without their text, quick fixes and the two commands.
    EXPECT_EQ(toJson((*result)["result"]["capabilities"]),
              R"({"positionEncoding":"utf-16","textDocumentSync":{"openClose":true,"change":2,)"
              R"("save":{"includeText":false}},"codeActionProvider":{"codeActionKinds":)"
              R"(["quickfix"]},"executeCommandProvider":{"commands":)"
              R"(["velto.ignoreRule","velto.addWord"]}})");
    EXPECT_EQ(stringOf(*result, "/result/serverInfo/name"), "velto");

    // Empty params leave the member out of the request.
    const auto shutdown = lsp.response(lsp.request("shutdown", ""));
    ASSERT_TRUE(shutdown);
    // The result must be present and null, as shutdown has nothing to return.
    EXPECT_TRUE((*shutdown)["result"].IsNull());
    // After shutdown every request is refused.
    EXPECT_EQ(errorCode(lsp.response(lsp.request("textDocument/codeAction", "{}"))),
              INVALID_REQUEST);
    lsp.notify("exit", "{}");
    // The status is 0 because shutdown came before exit; the next test has the counterpart.
    EXPECT_EQ(lsp.waitForExit(), 0) << lsp.errorOutput();
}

// Two ways to end without a shutdown request: an exit notification counts as an error and gives 1,
// while the end of the input gives 0.
TEST_F(ProtocolTest, ExitWithoutShutdownEndsWithOneAndClosedInputEndsCleanly)
{
    {
        auto& lsp = start();
        lsp.initialize();
        lsp.notify("exit", "{}");
        EXPECT_EQ(lsp.waitForExit(), 1);
    }
    {
        auto& lsp = start();
        lsp.initialize();
        // The document is opened without waiting for its diagnostics, so the input may end while
        // there is still work to do.
        lsp.open(URI, "plaintext", 1, "Some teh text.\n");
        lsp.closeInput();
        EXPECT_EQ(lsp.waitForExit(), 0) << lsp.errorOutput();
    }
}

// Each case needs a server of its own, since the encoding is settled once, in initialize.
TEST_F(ProtocolTest, PositionEncodingIsUtf8WhenTheClientOffersIt)
{
    struct Case
    {
        const char* capabilities;
        const char* encoding;
        const char* range; // of "teh" behind "é😀 "
    };
    // UTF-16 is the default, and UTF-8 is chosen wherever it is offered, even when listed second.
    // The last case offers it through a top-level offsetEncoding instead of
    // general.positionEncodings.
    const Case cases[] = {
        {"{}", "utf-16", "0:4-0:7"},
        {R"({"general":{"positionEncodings":["utf-16"]}})", "utf-16", "0:4-0:7"},
        {R"({"general":{"positionEncodings":["utf-8","utf-16"]}})", "utf-8", "0:7-0:10"},
        {R"({"general":{"positionEncodings":["utf-16","utf-8"]}})", "utf-8", "0:7-0:10"},
        {R"({"offsetEncoding":["utf-8","utf-16"]})", "utf-8", "0:7-0:10"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.capabilities);
        auto& lsp = start();
        const auto result = lsp.initialize(c.capabilities);
        ASSERT_TRUE(result);
        EXPECT_EQ(stringOf(*result, "/result/capabilities/positionEncoding"), c.encoding);
        // The choice is also answered outside the capabilities, under the older name, in each
        // case.
        EXPECT_EQ(stringOf(*result, "/result/offsetEncoding"), c.encoding);
        // é takes two bytes and the emoji four, so with the space "teh" starts at 2 + 4 + 1 = 7 in
        // UTF-8. In UTF-16 they take one and two units, which gives 1 + 2 + 1 = 4.
        lsp.open(URI, "plaintext", 1, "\xC3\xA9\xF0\x9F\x98\x80 teh\n");
        EXPECT_EQ(rangesOf(lsp.diagnostics(URI, 1)), std::vector<std::string>{c.range});
    }
}

// All cases run in one session, so each also shows that the one before left the server able to
// find the start of the next frame.
TEST_F(ProtocolTest, BadMessagesGetTheProtocolsErrorAndTheServerGoesOn)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int code;
        const char* id; // JSON of the answer's id
    };
    const auto framed = [](std::string body)
    { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; };
    // The expected id is null where no usable id can be read: the body does not parse, is no
    // object, or has an id that is neither an integer nor a string. Otherwise the answer repeats
    // the request's id, even when the rest of the request is wrong. Text that is not proper JSON
    // is a parse error; JSON that is no proper request, the deeply nested array included, is an
    // invalid request.
    const Case cases[] = {
        {"not JSON", framed("{\"jsonrpc\":"), PARSE_ERROR, "null"},
        {"not UTF-8", framed("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xFF\"}"), PARSE_ERROR,
         "null"},
        {"a lone surrogate", framed(R"({"jsonrpc":"2.0","id":1,"method":"\ud800"})"), PARSE_ERROR,
         "null"},
        {"deep nesting", framed(std::string(100000, '[') + std::string(100000, ']')),
         INVALID_REQUEST, "null"},
        {"an array", framed("[]"), INVALID_REQUEST, "null"},
        {"no jsonrpc", framed(R"({"id":7,"method":"shutdown"})"), INVALID_REQUEST, "7"},
        {"an id of the wrong kind", framed(R"({"jsonrpc":"2.0","id":{},"method":"x"})"),
         INVALID_REQUEST, "null"},
        {"a fractional id", framed(R"({"jsonrpc":"2.0","id":1.5,"method":"x"})"), INVALID_REQUEST,
         "null"},
        {"no method", framed(R"({"jsonrpc":"2.0","id":3})"), INVALID_REQUEST, "3"},
        {"a method that is no string", framed(R"({"jsonrpc":"2.0","id":4,"method":5})"),
         INVALID_REQUEST, "4"},
        {"params that are no structure",
         framed(R"({"jsonrpc":"2.0","id":5,"method":"textDocument/codeAction","params":3})"),
         INVALID_REQUEST, "5"},
        {"an unknown method, string id", framed(R"({"jsonrpc":"2.0","id":"a1","method":"x/y"})"),
         METHOD_NOT_FOUND, "\"a1\""},
        {"params of the wrong kind",
         framed(R"({"jsonrpc":"2.0","id":8,"method":"textDocument/codeAction","params":{}})"),
         INVALID_PARAMS, "8"},
        {"no Content-Length", "Content-Type: application/json\r\n\r\n", PARSE_ERROR, "null"},
        {"a length that is no number", "Content-Length: 12x\r\n\r\n", PARSE_ERROR, "null"},
    };
    auto& lsp = start();
    lsp.initialize();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bytes carry their own header, right or wrong, so send must not add another.
        lsp.sendRaw(c.bytes);
        // response would find only integer ids, and here the id may be null or a string. The first
        // untaken error is the right one, because roundTrip has taken its own "method not found"
        // answer out of the list.
        const auto answer =
            lsp.waitFor([](const rapidjson::Value& m) { return m.HasMember("error"); });
        ASSERT_TRUE(answer) << lsp.errorOutput();
        EXPECT_EQ(errorCode(answer), c.code) << toJson(*answer);
        // Compared as JSON text, so the number 7 and the string "7" would differ.
        EXPECT_EQ(toJson((*answer)["id"]), c.id);
        // Still serving.
        lsp.roundTrip();
    }
    // A notification is never answered, not even when it is wrong.
    lsp.notify("textDocument/didOpen", "{}");
    lsp.notify("textDocument/didChange", "3");
    lsp.notify("velto/unknown", "{}");
    // An answer to one of the notifications would have arrived before this one.
    lsp.roundTrip();
    // Everything sent so far has been received by now, so a limit of 0 is enough and the test need
    // not wait to see that nothing comes.
    EXPECT_FALSE(lsp.waitFor([](const rapidjson::Value& m) { return m.HasMember("error"); },
                             std::chrono::milliseconds(0)));
    // The wrong notifications must not have harmed the document store: the same URI can still be
    // opened and checked.
    lsp.open(URI, "plaintext", 1, "Still teh same.\n");
    EXPECT_EQ(rangesOf(lsp.diagnostics(URI, 1)), std::vector<std::string>{"0:6-0:9"});
}

// The document is opened too early on purpose. If the server kept it, initialize could set off a
// check of it.
TEST_F(ProtocolTest, RequestsBeforeInitializeAreRefusedAndNotificationsDropped)
{
    auto& lsp = start();
    EXPECT_EQ(errorCode(lsp.response(lsp.request("shutdown", ""))), SERVER_NOT_INITIALIZED);
    lsp.open(URI, "plaintext", 1, "A teh here.\n");
    lsp.initialize();
    // The round trip gives the server the chance to act on the early document before the count is
    // read.
    lsp.roundTrip();
    EXPECT_EQ(checkRequests(), 0u);
    // A second initialize is refused even though its params are in order.
    EXPECT_EQ(errorCode(lsp.response(lsp.request("initialize", R"({"capabilities":{}})"))),
              INVALID_REQUEST);
}

// Each step builds on the text the previous one left, so the steps cannot be reordered or run
// alone.
TEST_F(ProtocolTest, IncrementalAndFullChangesMoveTheDiagnostics)
{
    auto& lsp = start();
    // The positions below are in UTF-16 units, where the emoji counts as two.
    lsp.initialize(R"({"general":{"positionEncodings":["utf-16"]}})", R"({"debounce":0})");
    // Versions are the client's: any number to start with.
    std::int64_t version = 7;
    lsp.open(URI, "plaintext", version, "First teh line.\r\nSecond line.\n\nOther teh.\n");
    EXPECT_EQ(rangesOf(lsp.diagnostics(URI, version)),
              (std::vector<std::string>{"0:6-0:9", "3:6-3:9"}));

    struct Step
    {
        const char* changes;
        std::vector<std::string> ranges;
        bool refused = false; // a change without a proper range: nothing of it is applied
    };
    const Step steps[] = {
        // Two edits in one notification, applied in order: a line inserted at the top, then a
        // word with a character outside the BMP in front of the first finding.
        {R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"text":"New.\n"},
             {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":0}},"text":"😀 "}])",
         {"1:9-1:12", "4:6-4:9"}},
        // A range across a line break joins two lines; the CRLF goes with it.
        {R"([{"range":{"start":{"line":1,"character":18},"end":{"line":2,"character":0}},"text":" "}])",
         {"1:9-1:12", "3:6-3:9"}},
        {R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"text":"teh "},
             {"range":{"start":{"line":0,"character":0}},"text":""}])",
         {},
         true},
        // A character past the end of a line is the line's end.
        {R"([{"range":{"start":{"line":3,"character":99},"end":{"line":3,"character":99}},"text":" very"}])",
         {"1:9-1:12", "3:6-3:9", "3:11-3:15"}},
        {R"([{"text":"teh\n"}])", {"0:0-0:3"}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.changes);
        // The version goes up for a refused change as well, as a client would count it.
        ++version;
        lsp.notify("textDocument/didChange", R"({"textDocument":{"uri":")" + std::string(URI) +
                                                 R"(","version":)" + std::to_string(version) +
                                                 R"(},"contentChanges":)" + step.changes + "}");
        // The next step shows that nothing was applied: had the first edit of the refused pair
        // gone in, its ranges would start with a finding at 0:0-0:3.
        if (step.refused)
            continue;
        // Asking for the exact version passes over diagnostics published for an earlier state of
        // the text.
        EXPECT_EQ(rangesOf(lsp.diagnostics(URI, version)), step.ranges);
    }
}

// A style, a spelling and a grammar finding.
constexpr const char* THREE_KINDS = "A very teh day, alot.\n";

// Keeps the order of the published list, which the tests compare by position.
std::vector<std::int64_t> severitiesOf(const Message& message)
{
    std::vector<std::int64_t> severities;
    for (const auto& d : diagnosticsOf(message).GetArray())
        severities.push_back(intOf(d, "/severity"));
    return severities;
}

TEST_F(ProtocolTest, ADiagnosticCarriesRuleSourceAndSeverity)
{
    struct Expected
    {
        const char* range;
        const char* code;
        int severity;
        const char* message;
    };
    // In the order of the text, since the list is compared index by index. In "A very teh day,
    // alot." the words start at 2, 7 and 16.
    const Expected expected[] = {
        {"0:2-0:6", "FILLER_WORD", INFORMATION, "A filler word."},
        {"0:7-0:10", "SPELLING", WARNING, "Possible spelling mistake."},
        {"0:16-0:20", "ALOT", WARNING, "Two words."},
    };
    auto& lsp = start();
    lsp.initialize();
    lsp.open(URI, "plaintext", 1, THREE_KINDS);
    const auto message = lsp.diagnostics(URI, 1);
    const auto& list = diagnosticsOf(message);
    // Stops the test on another count, because the loop uses the same index for both lists.
    ASSERT_EQ(list.Size(), std::size(expected));
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(rangeText(list[i]), expected[i].range);
        EXPECT_EQ(stringOf(list[i], "/code"), expected[i].code);
        EXPECT_EQ(intOf(list[i], "/severity"), expected[i].severity);
        EXPECT_EQ(stringOf(list[i], "/source"), "velto");
        EXPECT_EQ(stringOf(list[i], "/message"), expected[i].message);
    }
}

// The three severities stand in the order of the findings: style, spelling, grammar.
TEST_F(ProtocolTest, SeveritiesAreConfigurableAndShownAgainWithoutACheck)
{
    auto& lsp = start();
    // Grammar is not named, so it keeps its default, a warning.
    lsp.initialize("{}", R"({"velto":{"severity":{"spelling":"error","style":"hint"}}})");
    lsp.open(URI, "plaintext", 1, THREE_KINDS);
    EXPECT_EQ(severitiesOf(lsp.diagnostics(URI, 1)),
              (std::vector<std::int64_t>{HINT, ERROR, WARNING}));
    // Kinds the settings no longer name are back at their defaults.
    lsp.notify("workspace/didChangeConfiguration",
               R"({"settings":{"velto":{"severity":{"grammar":"information"}}}})");
    // The version is still 1, as the text has not changed. The first publication has been taken,
    // so this waits for the one the new settings cause.
    EXPECT_EQ(severitiesOf(lsp.diagnostics(URI, 1)),
              (std::vector<std::int64_t>{INFORMATION, WARNING, INFORMATION}));
    // Both publications come from a single check; only the severities were worked out again.
    EXPECT_EQ(checkRequests(), 1u);
}

TEST_F(ProtocolTest, ClosingADocumentClearsItsDiagnostics)
{
    auto& lsp = start();
    lsp.initialize();
    lsp.open(URI, "plaintext", 1, "A teh day.\n");
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI, 1)).Size(), 1u);
    // didClose carries no version, only the URI.
    lsp.notify("textDocument/didClose", R"({"textDocument":{"uri":")" + std::string(URI) + "\"}}");
    // Accepts any version. The publication for version 1 was taken above, so this one must be the
    // empty list that follows the close.
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI)).Size(), 0u);
}
} // namespace
} // namespace lsptest
