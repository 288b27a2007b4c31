// velto check end to end for CI and long runs: SARIF validated by the SARIF multitool, --fail-on,
// several files and folders, messages of a refusing server, output as results arrive.
#include "clifixture.hpp"

#include <loopbackserver.hpp>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace clitest;

namespace
{
// Fixture for tests that decide what the server answers: they set a reply with server.on and pass
// the file from settings(), which points velto at this server. The suites built on plain CliTest
// have no such server, so their findings come from velto's own embedded one unless --server is
// given.
struct ScriptedServer : CliTest
{
    std::string settings(const std::string& extra = {})
    {
        return writeFile("settings.json", settingsFor(server.url(), extra));
    }
    testsupport::LoopbackServer server;
};

using Formats = CliTest;
using FailOn = CliTest;
using Inputs = ScriptedServer;
using ServerMessages = ScriptedServer;
using Streaming = CliTest;

// The shell's `command -v` exits with 0 when it finds the program. The name goes into the command
// unquoted, so it has to be a plain program name.
bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}
} // namespace

TEST_F(Formats, SarifValidatesWithTheSarifMultitool)
{
    // Without npm the test is skipped, but with npm and no validator it fails, so a setup that was
    // not run does not pass unnoticed.
    if (!onPath("npm"))
        GTEST_SKIP() << "npm is not installed, so scripts/setup could not install the SARIF "
                        "multitool (@microsoft/sarif-multitool)";
    ASSERT_TRUE(onPath("sarif-multitool")) << "run scripts/setup: it installs the validator";
    const auto r = velto({"check", "--format", "sarif", examplesDir() + "/en.txt"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto tree = parseJson(r.out);
    EXPECT_EQ(tree.get<std::string>("version"), "2.1.0");
    const auto& run = tree.get_child("runs").front().second;
    // Six results share four rules, which shows that a rule is listed once however often it is
    // found. Both counts belong to the text of en.txt and change with it.
    EXPECT_EQ(run.get_child("results").size(), 6u) << r.out;
    EXPECT_EQ(run.get<std::string>("tool.driver.name"), "velto");
    EXPECT_EQ(run.get_child("tool.driver.rules").size(), 4u) << "the rules seen, once each";

    const std::string file = writeFile("en.sarif", r.out);
    // env looks the validator up along this PATH, and HOME keeps what it stores for its user
    // inside the test's folder.
    ChildProcess validator(
        {"/usr/bin/env", "sarif-multitool", "validate", file},
        {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + m_dir, "DOTNET_CLI_TELEMETRY_OPTOUT=1"});
    const auto v = validator.finish(RUN_LIMIT);
    EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
    // Looked for as well as the absence of problems, since a validator that printed nothing would
    // pass the two checks below.
    EXPECT_NE(v.out.find("Analysis completed successfully"), std::string::npos) << v.out;
    // The validator reports problems as lines and still exits 0.
    EXPECT_EQ(v.out.find(": error "), std::string::npos) << v.out;
    EXPECT_EQ(v.out.find(": warning "), std::string::npos) << v.out;
}

TEST_F(FailOn, SetsTheLeastKindThatFailsAndEveryKindIsStillPrinted)
{
    struct Case
    {
        std::string failOn;
        int spellingAndStyle; // exit status for a text with a misspelling and a filler
        int styleOnly;        // for a text with only a filler
    };
    // The kinds rank spelling, grammar, style, and a run fails on the named kind or one above it.
    // With "grammar" the misspelling still gives 1, while a filler alone gives 0. The empty entry
    // leaves the option out and behaves as "style".
    const std::vector<Case> cases = {
        {"", 1, 1}, {"style", 1, 1}, {"grammar", 1, 0}, {"spelling", 1, 0}, {"none", 0, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args{"check"};
        if (!c.failOn.empty())
            args.insert(args.end(), {"--fail-on", c.failOn});
        const auto both = velto(args, "This sentense is basically wrong.\n");
        EXPECT_EQ(both.exitCode, c.spellingAndStyle) << c.failOn << both.err;
        const auto style = velto(args, "It is basically fine.\n");
        EXPECT_EQ(style.exitCode, c.styleOnly) << c.failOn << style.err;
        // Holds for "none" too: the option changes the exit status, not what is printed.
        EXPECT_NE(style.out.find("style FILLER_WORD"), std::string::npos) << style.out;
    }
    // An unknown kind is a usage error with status 2, which cannot be mistaken for the 1 of a text
    // with findings.
    const auto wrong = velto({"check", "--fail-on", "typos"}, "x\n");
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("--fail-on: expected spelling, grammar, style or none"),
              std::string::npos)
        << wrong.err;
}

TEST_F(Inputs, MissingFileAmongOthersIsReportedAndTheOthersChecked)
{
    // Every request gets the same single finding, so the two files that can be read add up to 2
    // findings.
    server.on("POST", "/check", testsupport::Reply{200, checkAnswer({{0, 1}})});
    const std::string a = writeFile("a.txt", "First.\n");
    const std::string b = writeFile("b.txt", "Second.\n");
    const std::string missing = m_dir + "/missing.txt";
    // The missing file stands between the others, so b.txt is checked only if velto goes on after
    // the failure.
    const auto r = velto({"check", "--config", settings(), "--format", "json", a, missing, b});
    // The unreadable file outranks the findings, which alone would give 1.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("velto: cannot read " + missing + ": No such file or directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(occurrences(r.err, "cannot read"), 1u) << r.err;
    EXPECT_NE(r.err.find("2 paragraphs checked, 2 findings, 0 not checked"), std::string::npos)
        << r.err;
    std::vector<std::string> files;
    const auto tree = parseJson(r.out);
    for (const auto& [name, p] : tree.get_child("paragraphs"))
        files.push_back(p.get<std::string>("file"));
    // The results keep the order of the arguments, and the missing file leaves no entry.
    EXPECT_EQ(files, (std::vector<std::string>{a, b}));
}

TEST_F(Inputs, FolderIsWalkedInOrderSkippingHiddenIgnoredAndUnknownFiles)
{
    server.on("POST", "/check", testsupport::Reply{200, checkAnswer({})});
    // Two files are to be found and four passed over: one in a hidden folder, one in a folder that
    // .gitignore names, .gitignore itself and the picture.
    writeFile("docs/b.md", "Bee.\n");
    writeFile("docs/a/z.txt", "Zed.\n");
    writeFile("docs/.draft/x.txt", "Hidden.\n");
    writeFile("docs/build/out.txt", "Built.\n");
    writeFile("docs/.gitignore", "build/\n");
    writeFile("docs/logo.png", "\x89PNG");
    const auto r = velto({"check", "--config", settings(), "--format", "json", m_dir + "/docs/"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> texts;
    const auto tree = parseJson(r.out);
    for (const auto& [name, p] : tree.get_child("paragraphs"))
        texts.push_back(p.get<std::string>("text"));
    // a/z.txt comes before b.md although it was written later, so the order is that of the names.
    EXPECT_EQ(texts, (std::vector<std::string>{"Zed.", "Bee."}));
    // The folder was given with a trailing slash, and the path in the message still has a single
    // one. Only the picture is reported here; what is hidden or ignored is passed over by design
    // of the walk.
    EXPECT_NE(
        r.err.find("velto: skipping " + m_dir + "/docs/logo.png: not a known type of document\n"),
        std::string::npos)
        << r.err;

    // The 3 paragraphs are "Hidden." by --hidden, "Built." by --no-ignore and "Bee."; --exclude
    // takes out the folder `a` with "Zed.".
    const auto all = velto({"check", "--config", settings(), "--format", "json", "--hidden",
                            "--no-ignore", "--exclude", "a", m_dir + "/docs"});
    EXPECT_NE(all.err.find("3 paragraphs checked"), std::string::npos) << all.err;
}

TEST_F(ServerMessages, RefusedKeyAndTooLargeParagraphSayWhatToDo)
{
    struct Case
    {
        int status;
        std::string says;
    };
    // The text is searched for, not compared whole, so an entry may stop early, as the one for 403
    // does before the advice on setting the key.
    const std::vector<Case> cases = {
        {401, "refused the API key (HTTP status 401); set the key in $VELTO_API_KEY or in the "
              "settings key \"ApiKey\"\n"},
        {403, "refused the API key (HTTP status 403)"},
        {413, "refused a paragraph as too large (HTTP status 413)\n"},
        {500, "failed: HTTP status 500\n"},
    };
    for (const auto& c : cases)
    {
        server.on("POST", "/check", testsupport::Reply{c.status, "{}"});
        const auto r = velto({"check", "--config", settings()}, "Text.\n");
        // Status 3 stands for a failing server, apart from 1 for findings and 2 for bad settings
        // or inputs.
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(
            r.err.find("velto: the correction server at " + server.url() + "/check " + c.says),
            std::string::npos)
            << r.err;
        // Each expected text holds "HTTP status" once, so a second one would mean that the failure
        // was reported twice.
        EXPECT_EQ(occurrences(r.err, "HTTP status"), 1u) << "said once\n" << r.err;
    }
}

TEST_F(ServerMessages, ServerWithATrailingSlashAndLanguageByItsName)
{
    server.on("POST", "/check", testsupport::Reply{200, checkAnswer({})});
    // --server takes the place of the file's BaseURL. Here it is the same address with a slash
    // added, so the path shows whether joining leaves "/check" or "//check".
    const auto r =
        velto({"check", "--config", settings(), "--server", server.url() + "/", "--lang", "de"},
              "Hallo.\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // An ASSERT, since the lines below index the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/check");
    EXPECT_NE(server.requests()[0].body.find(R"("text-language":"de-DE")"), std::string::npos)
        << "de picks the configured de-DE";
}

TEST_F(Streaming, FirstFindingIsPrintedBeforeTheInputEnds)
{
    // A FIFO held open for writing by the test: velto sees no end of input until it is closed,
    // so the first finding can only come out if it is printed as soon as it is known.
    const std::string fifo = m_dir + "/input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Close-on-exec, or velto would hold a writer itself and never see the end.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    // Opened for both reading and writing, a FIFO does not wait for another end on Linux. With
    // O_WRONLY the open would block here, before velto is started.
    ASSERT_GE(writer, 0);
    auto child = startVelto({"check", "--format", "github", fifo});
    // The blank line completes the paragraph, so velto can check it without knowing what follows.
    const std::string first = "A mispeled word.\n\n";
    ASSERT_EQ(::write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    const auto line = child->readLine(RUN_LIMIT);
    ASSERT_TRUE(line.has_value()) << "nothing printed while the input stays open";
    EXPECT_TRUE(line->starts_with("::warning file=")) << *line;
    // In "A mispeled" the letter and the space take columns 1 and 2, so the word starts at 3.
    EXPECT_NE(line->find(",line=1,col=3,"), std::string::npos) << *line;
    const std::string second = "Another mispeled one.\n";
    ASSERT_EQ(::write(writer, second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ::close(writer);
    // The writer is closed just before, as velto would otherwise wait for more input until the
    // limit.
    const auto r = child->finish(RUN_LIMIT);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find(",line=3,col=9,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("2 paragraphs checked"), std::string::npos) << r.err;
}

TEST_F(Formats, ServeFindsWhatTheEmbeddedDefaultFinds)
{
    // The default style rules and word list apply whichever server is used.
    auto serve = startVelto({"serve"});
    // The first line that serve prints is its URL. Waiting for it also makes sure that the address
    // is known before the second check uses it.
    const auto url = serve->readLine(RUN_LIMIT);
    ASSERT_TRUE(url.has_value()) << "velto serve printed no URL";
    const std::string file = examplesDir() + "/en.txt";
    const auto embedded = velto({"check", "--format", "json", file});
    const auto served = velto({"check", "--format", "json", "--server", *url, file});
    // Being interrupted is the normal way to stop serve, so it has to end with 0 and not by the
    // signal.
    serve->sendSignal(SIGINT);
    EXPECT_EQ(serve->finish(RUN_LIMIT).exitCode, 0);
    EXPECT_EQ(embedded.exitCode, 1) << embedded.err;
    EXPECT_EQ(served.exitCode, 1) << served.err;
    EXPECT_EQ(served.out, embedded.out);
    // Two equal outputs could both lack the style findings, so one of them is looked for by name.
    EXPECT_NE(served.out.find("\"FILLER_WORD\""), std::string::npos) << served.out;
}

TEST_F(Formats, LangAutoGuessesEachParagraphAmongTheConfiguredLocales)
{
    const std::string text =
        "The committee will meet again next week to discuss the budget for the new school.\n\n"
        "Der Ausschuss trifft sich nächste Woche wieder, um über den Haushalt zu sprechen.\n\n"
        "Le comité se réunira la semaine prochaine pour discuter du budget de la nouvelle "
        "école.\n\n"
        "Ok.\n";
    const auto r = velto({"check", "--lang", "auto", "--format", "json", "-"}, text);
    // Findings in these sentences do not matter here, so 0 and 1 both pass; 2 and 3 would mean
    // that the check itself failed.
    EXPECT_LE(r.exitCode, 1) << r.err;
    std::vector<std::string> languages;
    const auto tree = parseJson(r.out);
    for (const auto& [name, p] : tree.get_child("paragraphs"))
        languages.push_back(p.get<std::string>("language"));
    // Too short to tell: the first configured locale.
    EXPECT_EQ(languages, (std::vector<std::string>{"en-US", "de-DE", "fr-FR", "en-US"}));
}

TEST_F(Inputs, AProgramIsRefusedByNameAndALatin1FileWarnedOfOnce)
{
    server.on("POST", "/check", testsupport::Reply{200, checkAnswer({})});
    // The length is given because the text holds NUL bytes, at which a string made from the
    // literal alone would end. The literal is split after \x7F because the E that follows is a hex
    // digit and would be read as part of the escape.
    const std::string program = writeFile("tool.txt", std::string("\x7F"
                                                                  "ELF\x02\x01\0\0\0",
                                                                  9));
    const std::string latin1 = writeFile("old.txt", "Fine.\n\nCaf\xE9 one.\n\nCr\xE8me two.\n");
    const auto r = velto({"check", "--config", settings(), program, latin1});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // Compared whole, so a second warning would fail. The 3 paragraphs are those of the Latin-1
    // file: it is checked in spite of the warning, and the program adds none.
    EXPECT_EQ(r.err, "velto: cannot read " + program +
                         ": it is not text (NUL bytes or mostly invalid UTF-8); --input-format "
                         "text checks it as text\n"
                         "velto: " +
                         latin1 +
                         ": line 3 is not valid UTF-8 (shown as U+FFFD); is the file in another "
                         "encoding?\n"
                         "velto: 3 paragraphs checked, 0 findings, 0 not checked\n");
    // The same program passes once the format is stated, as the refusal rests on a guess that the
    // option overrides.
    const auto insisted =
        velto({"check", "--config", settings(), "--input-format", "text", program});
    EXPECT_EQ(insisted.exitCode, 0) << insisted.err;
}

TEST_F(ServerMessages, ProbeWithARefusedKeySaysSoInsteadOfUnreachable)
{
    // All three paths refuse the key, so no answer of the probe can hide the refusal.
    for (const char* path : {"/version", "/propset", "/dictionaries"})
        server.on("GET", path, testsupport::Reply{401, "{}"});
    const auto r = velto({"probe", "--config", settings()});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("velto: the correction server at " + server.url() +
                         " refused the API key (HTTP status 401); set the key in $VELTO_API_KEY "
                         "or in the settings key \"ApiKey\"\n"),
              std::string::npos)
        << r.err;
    // A server that answers 401 was reached, so calling it unreachable would send the user looking
    // for the wrong problem.
    EXPECT_EQ(r.err.find("unreachable"), std::string::npos) << r.err;
}
