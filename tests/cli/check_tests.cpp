// velto check end to end: text and JSON output, line and column mapping, --ignore, --jobs.
#include "clifixture.hpp"

#include <loopbackserver.hpp>

using namespace clitest;

namespace
{
// A scripted server that answers every check with the same positions.
struct ScriptedCheck : CliTest
{
    // Writes the same file name on each call, with the URL of this test's own server and any extra
    // settings given.
    std::string settings(const std::string& extra = {})
    {
        return writeFile("settings.json", settingsFor(server.url(), extra));
    }
    // The reply ignores the request, so each paragraph of a run gets the same positions, counted
    // from its own start, even where they do not fit its text.
    void answer(const std::vector<Position>& positions)
    {
        server.on("POST", "/check", testsupport::Reply{200, checkAnswer(positions)});
    }
    // A member of the fixture, so each test starts with a server that has no replies set and no
    // requests recorded.
    testsupport::LoopbackServer server;
};

using CheckWithReferenceServer = CliTest;
using CheckWithScriptedServer = ScriptedCheck;
} // namespace

// Follows findings of three types from the example file to the printed lines, each of which starts
// with file, line, column, type and rule. The message after that is left open.
TEST_F(CheckWithReferenceServer, TextOutputShowsEveryKindOfFinding)
{
    const auto r = velto({"check", examplesDir() + "/en.txt"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string file = examplesDir() + "/en.txt";
    EXPECT_NE(r.out.find(file + ":1:53: spelling SPELLING: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(file + ":2:41: grammar REPEATED_WORD: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(file + ":4:1: style FILLER_WORD: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(file + ":7:1: style LONG_SENTENCE: "), std::string::npos) << r.out;
    // A window of 40 characters before "sentense" ("…" where the line is cut), the underline,
    // the suggestions.
    EXPECT_NE(r.out.find("    \u2026 text against a correction server. This sentense has a\n"
                         "                                             ^~~~~~~~\n"
                         "    suggestions: sentence"),
              std::string::npos)
        << r.out;
    // The match stops before the number of findings, so only the count of paragraphs is fixed.
    EXPECT_NE(r.err.find("velto: 3 paragraphs checked, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 0 not checked"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no colour when not on a terminal";
}

// --lang sets the language of the text and --ui-lang that of the messages. The type and the rule
// name stay as they are in both, so scripts can match them whatever the language.
TEST_F(CheckWithReferenceServer, GermanTextIsCheckedInGerman)
{
    const auto r =
        velto({"check", "--lang", "de-DE", "--ui-lang", "de-DE", examplesDir() + "/de.txt"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("de.txt:2:1: spelling SPELLING: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Vorschläge: Tippfehler"), std::string::npos)
        << "in the message language\n"
        << r.out;
    EXPECT_NE(r.err.find("velto: 3 Absätze geprüft, "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("de.txt:2:39: grammar REPEATED_WORD: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("de.txt:4:1: style FILLER_WORD: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("de.txt:7:1: style LONG_SENTENCE: "), std::string::npos) << r.out;
}

// The names are compared as ordered lists, so a member that is added, dropped or moved fails the
// test. That holds for the paragraph and for the finding.
TEST_F(CheckWithReferenceServer, JsonOutputHasTheDocumentedMembersInOrder)
{
    const auto r = velto({"check", "--format", "json", "-"}, "A mispeled word.\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto tree = parseJson(r.out);
    const auto& paragraphs = tree.get_child("paragraphs");
    ASSERT_EQ(paragraphs.size(), 1u) << r.out;
    const auto& p = paragraphs.front().second;
    EXPECT_EQ(memberNames(p), (std::vector<std::string>{"file", "line", "language", "text",
                                                        "checked", "findings"}));
    EXPECT_EQ(p.get<std::string>("file"), "<stdin>");
    EXPECT_EQ(p.get<std::string>("language"), "en-US");
    EXPECT_EQ(p.get<std::string>("text"), "A mispeled word.");
    EXPECT_EQ(p.get<std::string>("checked"), "true");
    const auto& findings = p.get_child("findings");
    ASSERT_EQ(findings.size(), 1u) << r.out;
    const auto& f = findings.front().second;
    EXPECT_EQ(memberNames(f),
              (std::vector<std::string>{"start", "length", "line", "column", "type", "rule",
                                        "short", "full", "suggestions", "color"}));
    // The start counts from 0 and the column from 1: "A " takes offsets 0 and 1, so "mispeled"
    // starts at 2 and in column 3, and is 8 long.
    EXPECT_EQ(f.get<int>("start"), 2);
    EXPECT_EQ(f.get<int>("length"), 8);
    EXPECT_EQ(f.get<int>("column"), 3);
    EXPECT_EQ(f.get<std::string>("type"), "spelling");
    EXPECT_EQ(f.get<std::string>("rule"), "SPELLING");
    EXPECT_EQ(f.get<std::string>("color"), "#ff0000");
    EXPECT_FALSE(f.get_child("suggestions").empty());
}

TEST_F(CheckWithReferenceServer, IgnoredRuleIsDropped)
{
    // Holds one misspelling and one repeated word, so that ignoring one rule leaves a finding and
    // ignoring both leaves none.
    const std::string text = "A mispeled word and the the same.\n";
    const auto all = velto({"check", "--format", "json"}, text);
    EXPECT_NE(all.out.find("\"SPELLING\""), std::string::npos) << all.out;
    const auto ignored = velto({"check", "--format", "json", "--ignore", "SPELLING"}, text);
    EXPECT_EQ(ignored.exitCode, 1) << ignored.err;
    EXPECT_EQ(ignored.out.find("\"SPELLING\""), std::string::npos) << ignored.out;
    EXPECT_NE(ignored.out.find("\"REPEATED_WORD\""), std::string::npos) << ignored.out;
    // The option may be repeated and adds up, and takes its value after a space or an equals sign.
    // With both rules ignored the run counts as having no findings, hence exit code 0 and empty
    // output.
    const auto both = velto({"check", "--ignore", "SPELLING", "--ignore=REPEATED_WORD"}, text);
    EXPECT_EQ(both.exitCode, 0) << both.out << both.err;
    EXPECT_EQ(both.out, "");
}

TEST_F(CheckWithReferenceServer, ManyJobsGiveTheSameOutputAsOne)
{
    // More paragraphs than the window of eight jobs holds (8 × 32), of one to three lines with
    // every kind of finding; some texts come back within the window and some long after it.
    constexpr int PARAGRAPHS = 280;
    const std::vector<std::string> sentences = {
        "This sentense has a mistake.", "It is basically fine.",        "We saw the the cat.",
        "Nothing to report here.",      "Honestly this is realy good.", "A clean line.",
    };
    std::string text;
    for (int i = 0; i < PARAGRAPHS; ++i)
    {
        // One, two or three lines in turn. Since 7 leaves 1 when divided by 6, (i * 7 + l) % 6 is
        // (i + l) % 6: each paragraph starts one sentence further on than the one before, and its
        // lines continue from there.
        const int lines = 1 + i % 3;
        for (int l = 0; l < lines; ++l)
            text += sentences[(i * 7 + l) % sentences.size()] +
                    (i % 5 == 0 ? "" : " Number " + std::to_string(i)) + "\n";
        text += "\n";
    }
    const std::string file = writeFile("large.txt", text);
    // JSON carries every position and the paragraph order; text would add nothing.
    const auto one = velto({"check", "--jobs", "1", "--format", "json", file});
    const auto eight = velto({"check", "--jobs", "8", "--format", "json", file});
    EXPECT_EQ(one.exitCode, 1) << one.err;
    // Exit code, output and summary must be identical, so neither the order in which workers
    // finish nor a repeated text may show.
    EXPECT_EQ(eight.exitCode, one.exitCode);
    EXPECT_EQ(eight.out, one.out);
    EXPECT_EQ(eight.err, one.err);
    EXPECT_NE(one.err.find(std::to_string(PARAGRAPHS) + " paragraphs checked"), std::string::npos)
        << one.err;
    const auto tree = parseJson(one.out);
    std::size_t line = 0;
    for (const auto& [name, p] : tree.get_child("paragraphs"))
    {
        EXPECT_GT(p.get<std::size_t>("line"), line) << "in input order";
        line = p.get<std::size_t>("line");
    }
}

TEST_F(CheckWithScriptedServer, ColumnsCountCharactersOfTheOriginalLine)
{
    // Line 1 "Grüße 😀 aus" is 12 UTF-16 units (the emoji is two); the joining space is unit 12;
    // line 2 "der 😀😀 Welt" starts at unit 13.
    const std::string input = "Grüße 😀 aus\nder 😀😀 Welt\n";
    struct Case
    {
        long offset;
        int line, column;
    };
    const std::vector<Case> cases = {
        {0, 1, 1},  {2, 1, 3},
        {6, 1, 7},  {7, 1, 7} /* inside the pair */,
        {9, 1, 9},  {12, 1, 12} /* the joining space */,
        {13, 2, 1}, {17, 2, 5},
        {19, 2, 6}, {22, 2, 8},
    };
    std::vector<Position> positions;
    for (const auto& c : cases)
        positions.push_back({c.offset, 1});
    answer(positions);
    const auto r = velto({"check", "--config", settings(), "--format", "json"}, input);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto tree = parseJson(r.out);
    const auto& findings = tree.get_child("paragraphs").front().second.get_child("findings");
    // Guards the loop below, which walks findings and cases in step and relies on the output
    // keeping the server's order.
    ASSERT_EQ(findings.size(), cases.size()) << r.out;
    auto it = findings.begin();
    for (const auto& c : cases)
    {
        const auto& f = (it++)->second;
        EXPECT_EQ(f.get<long>("start"), c.offset);
        EXPECT_EQ(f.get<int>("line"), c.line) << "offset " << c.offset;
        EXPECT_EQ(f.get<int>("column"), c.column) << "offset " << c.offset;
    }
    // The text view of the same findings.
    const auto text = velto({"check", "--config", settings()}, input);
    // Four places of margin and the four characters "der " put the caret after 8 spaces.
    EXPECT_NE(text.out.find(
                  "<stdin>:2:5: spelling SPELLING: Spelling error\n    der 😀😀 Welt\n        ^\n"),
              std::string::npos)
        << text.out;
    // The column counts characters; the underline terminal columns (the emoji before is two wide).
    EXPECT_NE(text.out.find(
                  "<stdin>:2:6: spelling SPELLING: Spelling error\n    der 😀😀 Welt\n          ^\n"),
              std::string::npos)
        << text.out;
}

TEST_F(CheckWithScriptedServer, ParagraphsAreSeparatedByBlankLinesAcrossFiles)
{
    answer({{4, 3}});
    const std::string a = writeFile("a.txt", "\n\nfoo\r\nbar\r\n \t\n\n\nbaz\n");
    const std::string b = writeFile("b.txt", "one\ntwo\n");
    const auto r = velto({"check", "--config", settings(), "--format", "json", a, b});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto tree = parseJson(r.out);
    std::vector<std::string> seen;
    for (const auto& [name, p] : tree.get_child("paragraphs"))
    {
        const auto& f = p.get_child("findings").front().second;
        // Cuts off the directory and the separator after it, so the expected values do not depend
        // on where the test runs.
        seen.push_back(p.get<std::string>("file").substr(m_dir.size() + 1) + ":" +
                       p.get<std::string>("line") + " " + p.get<std::string>("text") + " @" +
                       f.get<std::string>("line") + ":" + f.get<std::string>("column"));
    }
    // Offset 4 in "foo bar" is past the three letters and the joining space, so it is the start of
    // the second line, 4:1. "baz" has only three characters, so the same offset is held at its
    // end, 8:4. In b.txt the line count starts again.
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt:3 foo bar @4:1", "a.txt:8 baz @8:4",
                                              "b.txt:1 one two @2:1"}));
    // Each distinct paragraph reached the server once.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(CheckWithScriptedServer, FindingOutsideItsParagraphIsReportedAsGivenAndClampedInText)
{
    // A start far behind the text, a start before it, a length far too long and a negative length.
    answer({{1000, 5}, {-5, 3}, {2, 100000}, {3, -7}});
    const auto json = velto({"check", "--config", settings(), "--format", "json"}, "short text\n");
    EXPECT_EQ(json.exitCode, 1) << json.err;
    const auto tree = parseJson(json.out);
    std::vector<std::string> seen;
    for (const auto& [name, f] : tree.get_child("paragraphs").front().second.get_child("findings"))
        seen.push_back(f.get<std::string>("start") + "+" + f.get<std::string>("length") + "@" +
                       f.get<std::string>("line") + ":" + f.get<std::string>("column"));
    // Start and length are printed as the server gave them, while the column is kept within the
    // ten characters: 1000 becomes 11, one past the end, and -5 becomes 1.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"1000+5@1:11", "-5+3@1:1", "2+100000@1:3", "3+-7@1:4"}));

    const auto text = velto({"check", "--config", settings()}, "short text\n");
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_NE(text.out.find("<stdin>:1:11: spelling SPELLING"), std::string::npos) << text.out;
    // The third finding starts at 2, so its underline begins after 4 + 2 spaces and is cut to the
    // 8 characters that are left instead of 100000.
    EXPECT_NE(text.out.find("    short text\n      ^~~~~~~~\n"), std::string::npos) << text.out;
}

TEST_F(CheckWithScriptedServer, ColorFollowsTheOptionAndNoColor)
{
    answer({{0, 5, "style", "FILLER"}});
    struct Case
    {
        std::string option;
        bool noColor;
        bool colored;
    };
    // An explicit "always" wins over NO_COLOR. "auto" gives no colour here because the output is
    // captured and not a terminal.
    for (const auto& c : std::vector<Case>{{"--color=always", false, true},
                                           {"--color=always", true, true},
                                           {"--color=never", false, false},
                                           {"--color=auto", false, false}})
    {
        // The environment is kept from one case to the next, so the variable has to be removed
        // again as well as set.
        if (c.noColor)
            m_env["NO_COLOR"] = "1";
        else
            m_env.erase("NO_COLOR");
        const auto r = velto({"check", "--config", settings(), c.option}, "Basically yes.\n");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.out.find("<stdin>:1:1: style FILLER"), std::string::npos) << r.out;
        // Style findings are underlined in their own blue.
        EXPECT_EQ(r.out.find("\x1b[1;38;2;0;0;255m^~~~~\x1b[0m") != std::string::npos, c.colored)
            << c.option;
    }
}

TEST_F(CheckWithScriptedServer, ServerTextCannotDriveTheTerminal)
{
    server.on(
        "POST", "/check",
        testsupport::Reply{200, R"({"check-positions": [{"offset": 0, "length": 2, "type": "gram",
                  "errorcode": "X\u001b[2J", "proposals": ["\u001b]0;title\u0007"]}],
                  "messages": {"X\u001b[2J": "bad\u001b[31m\nline"}})"});
    const auto r = velto({"check", "--config", settings()}, "ok then\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\a'), std::string::npos) << r.out;
    // Each control character becomes U+FFFD (EF BF BD in UTF-8) and the rest of its sequence stays
    // as plain text. The line break in the message is replaced too, which keeps the finding on one
    // line.
    EXPECT_NE(r.out.find("grammar X\xEF\xBF\xBD[2J: bad\xEF\xBF\xBD[31m\xEF\xBF\xBDline\n"),
              std::string::npos)
        << r.out;
}
