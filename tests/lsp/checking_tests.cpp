// What `velto lsp` sends to the correction server and when: unchanged paragraphs are not sent
// again, edits are debounced, a newer version cancels the older one's check, settings go through
// the component's listener, and the code actions and commands.
#include "lspfixture.hpp"

#include <rapidjson/pointer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lsptest
{
namespace
{
// Runs `velto lsp` against a scripted correction server and checks both ends: the messages the
// editor receives and the texts the correction server was asked about. A test typically opens a
// document, changes it or the settings, waits for the diagnostics of a numbered version and then
// compares the recorded requests. The wait has to come first because checks run in the background.
// Where a test expects nothing more to happen, it usually makes a round trip before it looks. The
// helpers at the top build documents and the JSON of change notifications.
constexpr const char* URI = "file:///notes/chapter.txt";
constexpr std::size_t PARAGRAPHS = 200;
// The longest debounce delay the settings allow.
constexpr std::chrono::milliseconds LONGEST_DEBOUNCE{10000};

// The column of "teh" depends on the digits of i: 10 characters of "Paragraph ", the number, then
// 5 of " has ". For 99 that gives 17, for 101 it gives 18.
std::string paragraphText(std::size_t i)
{
    return "Paragraph " + std::to_string(i) + " has teh word.";
}

// Paragraph i on line 2i, separated by blank lines.
std::string longDocument(std::size_t paragraphs)
{
    std::string text;
    for (std::size_t i = 0; i < paragraphs; ++i)
        text += paragraphText(i) + "\n\n";
    return text;
}

// The changes go in as they are, so they must already be a JSON array; the URI is not escaped
// either.
std::string changeParams(const char* uri, std::int64_t version, const std::string& changes)
{
    return R"({"textDocument":{"uri":")" + std::string(uri) + R"(","version":)" +
           std::to_string(version) + R"(},"contentChanges":)" + changes + "}";
}

// The length is that of the old line, not of the new text, so the line break stays and the lines
// below keep their numbers. The columns count UTF-16 units; the callers pass plain ASCII lines,
// where this equals the size in bytes.
std::string replaceLine(std::size_t line, std::size_t length, const std::string& text)
{
    return R"([{"range":{"start":{"line":)" + std::to_string(line) +
           R"(,"character":0},"end":{"line":)" + std::to_string(line) + R"(,"character":)" +
           std::to_string(length) + R"(}},"text":)" + jsonString(text) + "}]";
}

// Binary mode keeps the line ends as written, so tests can compare exact bytes. A file that cannot
// be opened reads as an empty string.
std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isMethod(const rapidjson::Value& m, const char* method)
{
    return stringOf(m, "/method") == method;
}

// Counts what is in the given list, so a test that expects a message not to come has to let the
// server catch up before it takes the list.
std::size_t count(const std::vector<Message>& messages, const char* method)
{
    return static_cast<std::size_t>(std::count_if(
        messages.begin(), messages.end(), [&](const Message& m) { return isMethod(*m, method); }));
}

using CheckingTest = LspTest;

TEST_F(CheckingTest, AnEditInALongDocumentSendsOnlyTheChangedParagraph)
{
    auto& lsp = start();
    lsp.initialize("{}", R"({"debounce":0})");
    lsp.open(URI, "plaintext", 1, longDocument(PARAGRAPHS));
    // Every paragraph holds one "teh", so findings and paragraphs are equal in number.
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI, 1)).Size(), PARAGRAPHS);
    EXPECT_EQ(checkRequests(), PARAGRAPHS);

    const std::size_t changed = 100;
    const std::string edited = "Paragraph " + std::to_string(changed) + " has the word now.";
    lsp.notify(
        "textDocument/didChange",
        changeParams(URI, 2, replaceLine(2 * changed, paragraphText(changed).size(), edited)));
    const auto message = lsp.diagnostics(URI, 2);
    const auto ranges = rangesOf(message);
    // The new text has "the" instead of "teh", so one finding goes and the other 199 must still be
    // published although their paragraphs are not sent again.
    ASSERT_EQ(ranges.size(), PARAGRAPHS - 1);
    EXPECT_EQ(ranges[changed - 1], "198:17-198:20");
    EXPECT_EQ(ranges[changed], "202:18-202:21");
    const auto texts = checkedTexts();
    // 200 texts from opening the document and one from the edit; the requests are recorded in
    // order, so the edited text is the last.
    ASSERT_EQ(texts.size(), PARAGRAPHS + 1);
    EXPECT_EQ(texts.back(), edited);
    // The client did not offer progress.
    EXPECT_EQ(count(lsp.received(), "window/workDoneProgress/create"), 0u);
}

TEST_F(CheckingTest, AParagraphThatOccursTwiceIsSentOnce)
{
    auto& lsp = start();
    lsp.initialize();
    lsp.open(URI, "plaintext", 1, "Same teh.\n\nOther.\n\nSame teh.\n");
    EXPECT_EQ(rangesOf(lsp.diagnostics(URI, 1)), (std::vector<std::string>{"0:5-0:8", "4:5-4:8"}));
    auto texts = checkedTexts(); // checked at once, in any order
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Other.", "Same teh."}));
}

TEST_F(CheckingTest, EditsWithinTheDebounceDelayAreCheckedOnceInTheirLastVersion)
{
    auto& lsp = start();
    // Long enough that the three edits below always fall within it.
    constexpr std::chrono::milliseconds DEBOUNCE{2000};
    lsp.initialize("{}", R"({"debounce":)" + std::to_string(DEBOUNCE.count()) + "}");
    lsp.open(URI, "plaintext", 1, "One teh.\n");
    // Waits for the first check, so that the opened text is not merged with the edits that follow.
    lsp.diagnostics(URI, 1);
    auto lastEdit = std::chrono::steady_clock::now();
    for (int version = 2; version <= 4; ++version)
    {
        // Taken before the edit is sent, so the time measured from here can only be longer than
        // the server's own delay, never shorter.
        lastEdit = std::chrono::steady_clock::now();
        lsp.notify("textDocument/didChange",
                   changeParams(URI, version,
                                R"([{"text":)" +
                                    jsonString("Version " + std::to_string(version) + " teh.\n") +
                                    "}]"));
    }
    EXPECT_EQ(rangesOf(lsp.diagnostics(URI, 4)), std::vector<std::string>{"0:10-0:13"});
    // The delay runs from the last edit (a lower bound: it holds however slow the machine).
    EXPECT_GE(std::chrono::steady_clock::now() - lastEdit, DEBOUNCE);
    // Versions 2 and 3 must be missing here: each edit within the delay has to replace the one
    // waiting.
    EXPECT_EQ(checkedTexts(), (std::vector<std::string>{"One teh.", "Version 4 teh."}));
    // Skipping the requests is not enough; no diagnostics may have been published for versions 2
    // and 3 either.
    for (const auto& m : lsp.received())
        EXPECT_FALSE(isMethod(*m, "textDocument/publishDiagnostics") &&
                     intOf(*m, "/params/version") > 1 && intOf(*m, "/params/version") < 4);

    // A save checks at once: the diagnostics come well before the delay is over.
    lsp.notify("workspace/didChangeConfiguration", R"({"settings":{"velto":{"debounce":)" +
                                                       std::to_string(LONGEST_DEBOUNCE.count()) +
                                                       "}}}");
    lsp.notify("textDocument/didChange", changeParams(URI, 5, R"([{"text":"Saved teh.\n"}])"));
    lsp.notify("textDocument/didSave", R"({"textDocument":{"uri":")" + std::string(URI) + "\"}}");
    // The limit is 5 s while the delay is 10 s, so a save that merely waited for the debounce
    // would miss it and fail the test.
    EXPECT_TRUE(lsp.waitFor(
        [](const rapidjson::Value& m) {
            return isMethod(m, "textDocument/publishDiagnostics") &&
                   intOf(m, "/params/version") == 5;
        },
        LONGEST_DEBOUNCE / 2));
}

TEST_F(CheckingTest, ANewerVersionCancelsTheCheckOfTheOlderAndItsDiagnosticsAreNeverPublished)
{
    // Set before the server starts; the scripted server reads it for each text that contains
    // SLOW_WORD.
    m_slowDelayMs = 2000;
    // One worker: the newer version's check starts only once the slow answer is in, so its
    // diagnostics come after the stale answer has reached the server.
    auto& lsp = start({"--jobs", "1"});
    lsp.initialize("{}", R"({"debounce":0})");
    lsp.open(URI, "plaintext", 1, "Fine.\n");
    lsp.diagnostics(URI, 1);

    // The first paragraph contains SLOW_WORD and holds the single worker for 2 s. The other two
    // have to queue behind it, which gives the newer version something to cancel.
    const std::string stale = "This goes slowly teh.\n\nSecond teh of two.\n\nThird teh of two.\n";
    lsp.notify("textDocument/didChange",
               changeParams(URI, 2, R"([{"text":)" + jsonString(stale) + "}]"));
    // The first request was for "Fine.", the second is the slow paragraph. Sending version 3
    // before this point could replace version 2 before any of it was checked, and the test would
    // prove nothing about cancelling.
    waitForCheckRequests(2); // the slow one is under way
    lsp.notify("textDocument/didChange",
               changeParams(URI, 3, R"([{"text":)" + jsonString("Quick teh.\n") + "}]"));
    EXPECT_EQ(rangesOf(lsp.diagnostics(URI, 3)), std::vector<std::string>{"0:6-0:9"});
    lsp.roundTrip();

    // The second and third paragraphs of version 2 are missing: they were dropped from the queue.
    // The slow one is listed because it had already been sent.
    EXPECT_EQ(checkedTexts(),
              (std::vector<std::string>{"Fine.", "This goes slowly teh.", "Quick teh."}));
    for (const auto& m : lsp.received())
        EXPECT_FALSE(isMethod(*m, "textDocument/publishDiagnostics") &&
                     intOf(*m, "/params/version") == 2)
            << toJson(*m);
}

TEST_F(CheckingTest, SettingsGoThroughTheComponentsListenerAndCheckEveryDocumentOnce)
{
    auto& lsp = start();
    lsp.initialize("{}", R"({"debounce":0})");
    lsp.open(URI, "plaintext", 1, "One teh.\n\nTwo teh.\n");
    lsp.open("file:///b.txt", "plaintext", 1, "Three teh.\n");
    lsp.diagnostics(URI, 1);
    lsp.diagnostics("file:///b.txt", 1);
    // Two paragraphs in the first document and one in the second. The later counts build on this
    // 3.
    ASSERT_EQ(checkRequests(), 3u);

    // One commit (of an option that is off by default): the component clears its cache and asks
    // for proofreading again; each paragraph is sent once more, with the new option.
    lsp.notify("workspace/didChangeConfiguration",
               R"({"settings":{"velto":{"Velto":{"Style/Colloquial":true}}}})");
    // The settings change leaves the text alone, so the new diagnostics carry version 1 again. The
    // ASSERT makes sure that they really came.
    ASSERT_TRUE(lsp.diagnostics(URI, 1));
    ASSERT_TRUE(lsp.diagnostics("file:///b.txt", 1));
    lsp.roundTrip();
    const auto requests = m_server.requests();
    std::size_t withColloquial = 0;
    for (const auto& r : requests)
        if (r.path == "/check" && r.body.find("\"style-colloquial\":true") != std::string::npos)
            ++withColloquial;
    // 3 requests from opening and 3 after the change. With a commit or a recheck too many the
    // count would be higher, and the next line shows that just the second round had the option.
    EXPECT_EQ(checkRequests(), 6u);
    EXPECT_EQ(withColloquial, 3u);

    // The same settings again commit nothing, so nothing is checked again.
    lsp.notify("workspace/didChangeConfiguration",
               R"({"settings":{"velto":{"Velto":{"Style/Colloquial":true}}}})");
    // That nothing is checked cannot be waited for, so an edit follows and its diagnostics mark
    // the end. It adds one request, 6 + 1 = 7; a recheck of the unchanged paragraphs would add
    // more.
    lsp.notify("textDocument/didChange", changeParams(URI, 2, replaceLine(0, 8, "One more teh.")));
    lsp.diagnostics(URI, 2);
    lsp.roundTrip();
    EXPECT_EQ(checkRequests(), 7u);

    // Switched off: the diagnostics are cleared, not left stale.
    lsp.notify("workspace/didChangeConfiguration",
               R"({"settings":{"velto":{"Velto":{"IsEnabled":false}}}})");
    // Each document is cleared under its current version: 2 for the edited one, 1 for the other.
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI, 2)).Size(), 0u);
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics("file:///b.txt", 1)).Size(), 0u);
    // Settings that no longer set a key give it back its starting value: on again.
    lsp.notify("workspace/didChangeConfiguration", R"({"settings":{"velto":{}}})");
    EXPECT_EQ(rangesOf(lsp.diagnostics(URI, 2)), (std::vector<std::string>{"0:9-0:12", "2:4-2:7"}));
}

TEST_F(CheckingTest, TheLanguageSettingChecksEveryParagraphAgainInThatLanguage)
{
    auto& lsp = start();
    lsp.initialize("{}", R"({"debounce":0})");
    lsp.open(URI, "plaintext", 1, "One teh.\n\nTwo teh.\n");
    lsp.diagnostics(URI, 1);
    lsp.notify("workspace/didChangeConfiguration",
               R"({"settings":{"velto":{"language":"de-DE"}}})");
    ASSERT_TRUE(lsp.diagnostics(URI, 1));
    lsp.roundTrip();
    const auto requests = m_server.requests();
    // Two paragraphs, checked once per language. Findings cached for en-US must not be used for
    // de-DE.
    ASSERT_EQ(checkRequests(), 4u);
    std::vector<std::string> languages;
    for (const auto& r : requests)
        if (r.path == "/check")
        {
            rapidjson::Document body;
            body.Parse(r.body.data(), r.body.size());
            // The string is copied into the list, since the parsed body ends with this block.
            languages.push_back(body["text-language"].GetString());
        }
    // Both requests of a round carry the same language, so the comparison holds in whichever order
    // the paragraphs were sent.
    EXPECT_EQ(languages, (std::vector<std::string>{"en-US", "en-US", "de-DE", "de-DE"}));

    // A language the service does not offer is refused; the one before stays.
    lsp.notify("workspace/didChangeConfiguration",
               R"({"settings":{"velto":{"language":"xx-XX"}}})");
    const auto shown =
        lsp.waitFor([](const rapidjson::Value& m) { return isMethod(m, "window/showMessage"); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(
        stringOf(*shown, "/params/message"),
        "velto: the editor's settings: member \"language\": xx-XX is not a supported language");
    // The edit shows which language is in force after the refusal: one more request makes 5, and
    // it must still say de-DE.
    lsp.notify("textDocument/didChange", changeParams(URI, 2, replaceLine(0, 8, "One more teh.")));
    lsp.diagnostics(URI, 2);
    EXPECT_EQ(checkRequests(), 5u);
    EXPECT_NE(m_server.requests().back().body.find("\"text-language\":\"de-DE\""),
              std::string::npos);
}

TEST_F(CheckingTest, RefusedSettingsAreShownAndChangeNothing)
{
    struct Case
    {
        const char* settings;
        const char* named; // in the message
    };
    // Unknown keys, values of the wrong type and values out of range, at the top level and nested.
    // 10001 is one above the longest delay allowed. The second string is the path of the setting
    // as the message has to name it.
    const Case cases[] = {
        {R"({"velto":{"Velto":{"NoSuchKey":true}}})", "Velto/NoSuchKey"},
        {R"({"velto":{"Velto":{"IsEnabled":"yes"}}})", "Velto/IsEnabled"},
        {R"({"velto":{"debounce":-1}})", "debounce"},
        {R"({"velto":{"debounce":10001}})", "debounce"},
        {R"({"velto":{"severity":{"typo":"error"}}})", "severity/typo"},
        {R"({"velto":{"severity":{"spelling":"loud"}}})", "severity/spelling"},
        {R"({"velto":{"Other":1}})", "Other"},
    };
    auto& lsp = start();
    lsp.initialize("{}", R"({"debounce":0})");
    lsp.open(URI, "plaintext", 1, "One teh.\n");
    lsp.diagnostics(URI, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        lsp.notify("workspace/didChangeConfiguration",
                   R"({"settings":)" + std::string(c.settings) + "}");
        // Waiting within the loop ties each message to its own case; otherwise a late one could be
        // taken for the next case's.
        const auto shown = lsp.waitFor([](const rapidjson::Value& m)
                                       { return isMethod(m, "window/showMessage"); });
        ASSERT_TRUE(shown);
        // Type 1 is an error in the language server protocol.
        EXPECT_EQ(intOf(*shown, "/params/type"), 1);
        EXPECT_NE(stringOf(*shown, "/params/message").find(c.named), std::string::npos)
            << stringOf(*shown, "/params/message");
    }
    lsp.roundTrip();
    // The one request is from opening the document. A refused setting that was partly applied
    // could have caused another check.
    EXPECT_EQ(checkRequests(), 1u);
}

TEST_F(CheckingTest, CodeActionsReplaceWithEachSuggestionAndOfferTheCommands)
{
    auto& lsp = start();
    lsp.initialize();
    // "teh" at 0:2-0:5, "very" (style, no proposals) at 0:6-0:10, "wrold" at 0:11-0:16.
    lsp.open(URI, "plaintext", 1, "A teh very wrold.\n");
    lsp.diagnostics(URI, 1);
    // The context holds no diagnostics, so the server has to find the actions from its own
    // findings and the range alone.
    const auto actionsAt = [&](int from, int to)
    {
        return lsp.response(
            lsp.request("textDocument/codeAction",
                        R"({"textDocument":{"uri":")" + std::string(URI) +
                            R"("},"range":{"start":{"line":0,"character":)" + std::to_string(from) +
                            R"(},"end":{"line":0,"character":)" + std::to_string(to) +
                            R"(}},"context":{"diagnostics":[]}})"));
    };
    // The order is part of what is tested: the suggestions as the correction server ranked them,
    // then the dictionary, then the rule.
    const std::vector<std::string> teh = {
        "Replace with \u201Cthe\u201D", "Replace with \u201Cten\u201D",
        "Add \u201Cteh\u201D to the dictionary", "Ignore the rule SPELLING"};
    struct Case
    {
        int from, to;
        std::vector<std::string> titles;
    };
    // Column 5 is just past "teh" and still counts, while column 1 is before its start at 2 and
    // gives nothing. "very" has no proposals and is no spelling error, so just its rule can be
    // ignored. The range from 7 back to 3 touches both words. "wrold" has six proposals but five
    // are offered, so "wrote" is missing.
    const Case cases[] = {
        {3, 3, teh},
        {5, 5, teh}, // touching the end
        {1, 1, {}},
        {7, 7, {"Ignore the rule FILLER_WORD"}},
        {7, 3, {teh[0], teh[1], teh[2], teh[3], "Ignore the rule FILLER_WORD"}}, // backwards
        {12,
         12,
         {"Replace with \u201Cworld\u201D", "Replace with \u201Cwould\u201D",
          "Replace with \u201Cwold\u201D", "Replace with \u201Cword\u201D",
          "Replace with \u201Crolled\u201D", "Add \u201Cwrold\u201D to the dictionary",
          "Ignore the rule SPELLING"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
        const auto found = actionsAt(c.from, c.to);
        ASSERT_TRUE(found);
        std::vector<std::string> titles;
        for (const auto& action : (*found)["result"].GetArray())
            titles.push_back(stringOf(action, "/title"));
        EXPECT_EQ(titles, c.titles);
    }

    const auto answer = actionsAt(3, 3);
    ASSERT_TRUE(answer);
    // A reference into the answer, which therefore has to stay alive until the last check of the
    // actions.
    const auto& actions = (*answer)["result"];
    ASSERT_EQ(actions.Size(), 4u) << toJson(actions);
    // The first suggestion alone is marked as preferred, so an editor can apply it as the
    // automatic fix.
    EXPECT_TRUE(actions[0]["isPreferred"].GetBool());
    EXPECT_FALSE(actions[1].HasMember("isPreferred"));
    const auto& changes = actions[0]["edit"]["changes"];
    // Checked before the lookup, because RapidJSON's operator[] must not be used with a member
    // that does not exist.
    ASSERT_TRUE(changes.HasMember(URI)) << toJson(actions[0]);
    ASSERT_EQ(changes[URI].Size(), 1u);
    const auto* edit = &changes[URI][0];
    EXPECT_EQ(rangeText(*edit), "0:2-0:5");
    EXPECT_EQ(stringOf(*edit, "/newText"), "the");
    EXPECT_EQ(stringOf(actions[2], "/command/command"), "velto.addWord");
    EXPECT_EQ(toJson(actions[2]["command"]["arguments"]), R"(["teh"])");
    EXPECT_EQ(stringOf(actions[3], "/command/command"), "velto.ignoreRule");
    EXPECT_EQ(toJson(actions[3]["command"]["arguments"]), R"(["SPELLING"])");

    // Once the text has changed, the published places may be wrong: no actions until the new
    // version's diagnostics are out.
    lsp.notify("workspace/didChangeConfiguration", R"({"settings":{"velto":{"debounce":10000}}})");
    // With a delay of 10 s the check of version 2 is still pending when the actions are requested.
    // Column 3 lies within the old finding at 2-5 but before the new "teh" at 4-7, so actions here
    // could come only from the old places.
    lsp.notify("textDocument/didChange", changeParams(URI, 2, R"([{"text":"Now teh first.\n"}])"));
    const auto stale = actionsAt(3, 3);
    EXPECT_EQ(toJson((*stale)["result"]), "[]");
}

TEST_F(CheckingTest, AddingAWordAppendsItToTheWordListAndDropsItsFindings)
{
    const std::string list = m_dir + "/config/velto/words.txt";
    std::filesystem::create_directories(m_dir + "/config/velto");
    // The last line has no line break, so the server must add one before the new word, or the list
    // would end in "alphateh". The temporary stream is closed at the end of the statement, before
    // the server starts.
    std::ofstream(list) << "# mine\nalpha";
    auto& lsp = start();
    lsp.initialize();
    lsp.open(URI, "plaintext", 1, "A teh day, alpha teh.\n");
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI, 1)).Size(), 2u);
    const auto answer = lsp.response(lsp.request(
        "workspace/executeCommand", R"({"command":"velto.addWord","arguments":["teh"]})"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE((*answer)["result"].IsNull()) << toJson(*answer);
    EXPECT_EQ(readFile(list), "# mine\nalpha\nteh\n");
    // Published again for the same version: the text is unchanged, but both findings of "teh" are
    // gone.
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI, 1)).Size(), 0u);
    EXPECT_EQ(checkRequests(), 1u); // answered from what the server already knew

    const std::string longest(256, 'a'); // bytes
    // Refused are a line break, a leading "#" as in the list's first line, 256 + 1 = 257 bytes, a
    // missing word, an empty word and an unknown command.
    const std::string refused[] = {R"({"command":"velto.addWord","arguments":["a\nb"]})",
                                   R"({"command":"velto.addWord","arguments":["#a"]})",
                                   R"({"command":"velto.addWord","arguments":[")" + longest +
                                       R"(a"]})",
                                   R"({"command":"velto.addWord","arguments":[]})",
                                   R"({"command":"velto.addWord","arguments":[""]})",
                                   R"({"command":"velto.nothing","arguments":["x"]})"};
    for (const auto& params : refused)
    {
        SCOPED_TRACE(params);
        const auto error = lsp.response(lsp.request("workspace/executeCommand", params));
        // -32602 is JSON-RPC's code for invalid parameters.
        EXPECT_EQ(intOf(*error, "/error/code"), -32602);
    }
    // None of the refused commands may have touched the file, not even by adding a line break.
    EXPECT_EQ(readFile(list), "# mine\nalpha\nteh\n");
}

TEST_F(CheckingTest, IgnoringARuleRechecksThroughTheComponentWithoutIt)
{
    auto& lsp = start();
    lsp.initialize();
    lsp.open(URI, "plaintext", 1, "A very teh day.\n\nPlain words.\n");
    // Both findings are in the first paragraph, "very" by FILLER_WORD and "teh" by SPELLING; the
    // second paragraph has none.
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI, 1)).Size(), 2u);
    lsp.response(lsp.request("workspace/executeCommand",
                             R"({"command":"velto.ignoreRule","arguments":["FILLER_WORD"]})"));
    const auto message = lsp.diagnostics(URI, 1);
    ASSERT_EQ(diagnosticsOf(message).Size(), 1u);
    EXPECT_EQ(stringOf(diagnosticsOf(message)[0], "/code"), "SPELLING");
    // Only the paragraph with the rule's finding was asked about again, and the component's
    // cache answered it.
    EXPECT_EQ(checkRequests(), 2u);
}

TEST_F(CheckingTest, AnUnreachableServerIsShownOnceWithoutCredentials)
{
    std::string url;
    {
        // The server lives just for this block. What remains is a URL on loopback where nothing
        // listens any more, so connections are refused at once.
        testsupport::LoopbackServer gone;
        url = gone.url();
    }
    const std::string withCredentials = "http://user:secret@" + url.substr(7) + "/api";
    // Built by hand because start() would point the program at the running m_server. Stored in
    // m_session all the same, so that TearDown ends it.
    m_session = std::make_unique<LspSession>(
        std::vector<std::string>{programPath(), "lsp", "--server", withCredentials}, m_env);
    auto& lsp = *m_session;
    lsp.initialize("{}", R"({"debounce":0})");
    lsp.open(URI, "plaintext", 1, "One teh.\n\nTwo teh.\n");
    EXPECT_EQ(diagnosticsOf(lsp.diagnostics(URI, 1)).Size(), 0u);
    lsp.notify("textDocument/didChange", changeParams(URI, 2, replaceLine(0, 8, "Once more.")));
    lsp.diagnostics(URI, 2);
    lsp.roundTrip();
    // Two checks have failed by now, one for each version, but the message came once.
    ASSERT_EQ(count(lsp.received(), "window/showMessage"), 1u);
    // Settings that change something are a fresh start: the failure is shown again.
    lsp.notify("workspace/didChangeConfiguration",
               R"({"settings":{"velto":{"Velto":{"Style/Colloquial":true}}}})");
    ASSERT_TRUE(lsp.diagnostics(URI, 2));
    lsp.roundTrip();
    const auto messages = lsp.received();
    ASSERT_EQ(count(messages, "window/showMessage"), 2u);
    for (const auto& m : messages)
        if (isMethod(*m, "window/showMessage"))
        {
            const std::string text = stringOf(*m, "/params/message");
            // rfind from position 0 tests the beginning of the text: the URL must appear there
            // without the user part, but with its path.
            EXPECT_EQ(text.rfind("velto: the correction server at " + url + "/api", 0), 0u) << text;
            EXPECT_NE(text.find(" is unreachable: "), std::string::npos) << text;
            EXPECT_EQ(text.find("secret"), std::string::npos);
            // Type 2 is a warning, unlike the errors for refused settings.
            EXPECT_EQ(intOf(*m, "/params/type"), 2);
        }
}

TEST_F(CheckingTest, ExitDoesNotWaitForAServerThatDoesNotAnswer)
{
    // Ten minutes, far longer than the test may take: an exit that waited for the answer would
    // show up as a timeout.
    m_slowDelayMs = 600000;
    auto& lsp = start();
    lsp.initialize();
    lsp.open(URI, "plaintext", 1, std::string(SLOW_WORD) + " teh.\n");
    // The request has to be under way before the shutdown, or there would be nothing to wait for.
    waitForCheckRequests(1);
    lsp.response(lsp.request("shutdown", ""));
    lsp.notify("exit", "{}");
    // The protocol asks for exit code 0 when a shutdown request came before the exit, and 1
    // otherwise.
    EXPECT_EQ(lsp.waitForExit(), 0) << lsp.errorOutput();
}

TEST_F(CheckingTest, AFirstCheckOfALongDocumentReportsItsProgress)
{
    auto& lsp = start();
    // Progress needs both the client's capability and enough paragraphs. With a threshold of 20,
    // the document of 19 stays below it and the one of 25 is above.
    lsp.initialize(R"({"window":{"workDoneProgress":true}})", R"({"progressThreshold":20})");
    // Below the threshold: no progress.
    lsp.open("file:///short.txt", "plaintext", 1, longDocument(19));
    lsp.diagnostics("file:///short.txt", 1);
    lsp.open(URI, "plaintext", 1, longDocument(25));
    const auto create = lsp.waitFor([](const rapidjson::Value& m)
                                    { return isMethod(m, "window/workDoneProgress/create"); });
    ASSERT_TRUE(create);
    const std::string token = stringOf(*create, "/params/token");
    // The client has to answer the create request with the same id. toJson writes it back as it
    // came, whether number or string.
    lsp.send(R"({"jsonrpc":"2.0","id":)" + toJson((*create)["id"]) + R"(,"result":null})");
    lsp.diagnostics(URI, 1);
    // Returns a condition for waitFor. The kind is captured by value because the parameter is gone
    // when the condition runs; the token outlives both.
    const auto isProgress = [&](const char* kind)
    {
        return [&token, kind](const rapidjson::Value& m)
        {
            return isMethod(m, "$/progress") && stringOf(m, "/params/token") == token &&
                   stringOf(m, "/params/value/kind") == kind;
        };
    };
    EXPECT_TRUE(lsp.waitFor(isProgress("begin")));
    const auto end = lsp.waitFor(isProgress("end"));
    ASSERT_TRUE(end);
    EXPECT_EQ(stringOf(*end, "/params/value/message"), "done");

    // Later checks of the same document are short: no progress.
    lsp.notify("textDocument/didChange", changeParams(URI, 2, R"([{"text":"teh\n"}])"));
    lsp.diagnostics(URI, 2);
    lsp.roundTrip();
    // The one create request belongs to the 25 paragraphs; neither the short document nor the edit
    // may add another.
    EXPECT_EQ(count(lsp.received(), "window/workDoneProgress/create"), 1u);
}
} // namespace
} // namespace lsptest
