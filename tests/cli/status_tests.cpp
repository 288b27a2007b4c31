// velto's exit statuses and failures end to end: the unreachable or failing server, usage and
// settings errors, the API key's way (and that it is never printed), where settings come from.
#include "clifixture.hpp"

#include <loopbackserver.hpp>

using namespace clitest;

namespace
{
// Runs the velto command through the fixture and judges it from outside, by its exit code, its two
// output streams and the requests a loopback server recorded. A test first scripts the server's
// replies, writes a settings file that points at it or names a URL, and then calls velto(). The
// environment handed to the command is m_env, so a test sets variables there before the run. Exit
// code 0 means checked without findings, 1 findings, 2 a refused command line or settings, 3 text
// left unchecked or a server that cannot be reached. KEY_MARKER is an API key distinctive enough
// to be searched for in the output.
constexpr const char* KEY_MARKER = "KEY-MARKER-5f1c9e";

// GoogleTest builds a new fixture object for each test, so each one starts with its own server and
// an empty list of requests. The aliases below only give the tests separate suite names.
struct ScriptedServer : CliTest
{
    // Each call uses the same file name, so a test that needs two settings files at once has to
    // name the second one itself, as IsNeverPrinted does with key.json.
    std::string settings(const std::string& extra = {})
    {
        return writeFile("settings.json", settingsFor(server.url(), extra));
    }
    testsupport::LoopbackServer server;
};

using ExitStatus = ScriptedServer;
using Settings = ScriptedServer;
using ApiKey = ScriptedServer;
using UnreachableServer = CliTest;

// A URL on which nothing listens: the port of a server that has stopped.
std::string closedUrl()
{
    // The return value is built before gone is destroyed, so the caller gets a port that was
    // really bound a moment ago and is closed by the time velto connects.
    testsupport::LoopbackServer gone;
    return gone.url();
}
} // namespace

TEST_F(ExitStatus, FollowsWhatTheServerAnswered)
{
    struct Case
    {
        const char* what;
        testsupport::Reply reply;
        int status;
        const char* checked;
        std::string failure; // the line after "failed: ", once; empty: none
    };
    // Only status 200 with a body counts as an answer: the 201 row carries the same finding as the
    // second row, yet ends in 3 and leaves its paragraphs unchecked.
    const std::vector<Case> cases = {
        {"no findings", {200, R"({"check-positions": []})"}, 0, "true", ""},
        {"a finding", {200, checkAnswer({{0, 3}})}, 1, "true", ""},
        {"a server error", {500, R"({"error": "boom"})"}, 3, "false", "HTTP status 500"},
        {"an empty answer", {200, ""}, 3, "false", "an empty answer (HTTP status 200)"},
        {"status 201", {201, checkAnswer({{0, 3}})}, 3, "false", "HTTP status 201"},
    };
    for (const auto& c : cases)
    {
        testsupport::LoopbackServer fresh; // no back-off carried over from the previous case
        fresh.on("POST", "/check", c.reply);
        const std::string file = writeFile("s.json", settingsFor(fresh.url()));
        // The input has two paragraphs, so a failure reported per paragraph would show "failed: "
        // twice and break the count below.
        const auto r =
            velto({"check", "--config", file, "--format", "json"}, "Some text.\n\nMore text.\n");
        EXPECT_EQ(r.exitCode, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(occurrences(r.err, "failed: "), c.failure.empty() ? 0u : 1u) << r.err;
        if (!c.failure.empty())
        {
            // The newline at the end of the expected text makes sure that nothing follows the
            // reason on that line.
            EXPECT_NE(r.err.find("velto: the correction server at " + fresh.url() +
                                 "/check failed: " + c.failure + "\n"),
                      std::string::npos)
                << c.what << "\n"
                << r.err;
        }
        const auto tree = parseJson(r.out);
        for (const auto& [name, p] : tree.get_child("paragraphs"))
            EXPECT_EQ(p.get<std::string>("checked"), c.checked) << c.what;
    }
}

TEST_F(ExitStatus, UsageErrorsAreTwoWithOneLineNamingTheOption)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string named;
    };
    // A value can be well formed and still be refused: --jobs 2 fits check but not probe, and port
    // 70000 lies above the highest TCP port, 65535. The last row passes no arguments at all, so
    // the message has no option to name.
    const std::vector<Case> cases = {
        {{"check", "--frobnicate"}, "--frobnicate"},
        {{"check", "--format", "xml"}, "--format"},
        {{"check", "--jobs", "0"}, "--jobs"},
        {{"check", "--jobs", "many"}, "--jobs"},
        {{"check", "--color"}, "--color"},
        {{"probe", "--jobs", "2"}, "--jobs"},
        {{"serve", "--port", "70000"}, "--port"},
        {{"check", "--server", "ftp://example.test"}, "--server"},
        {{"check", "--ui-lang", "not a tag!"}, "--ui-lang"},
        {{"check", "--lang", "??"}, "--lang"},
        {{"frobnicate"}, "frobnicate"},
        {{}, "missing command"},
    };
    for (const auto& c : cases)
    {
        const auto r = velto(c.args, "text\n");
        EXPECT_EQ(r.exitCode, 2) << c.named << "\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // One newline in the whole error output means exactly one line, so no usage text may
        // follow the message.
        EXPECT_EQ(occurrences(r.err, "\n"), 1u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ExitStatus, UnsupportedLanguageIsRefusedWithTheSupportedList)
{
    server.on("POST", "/check", testsupport::Reply{200, R"({"check-positions": []})"});
    const auto r = velto({"check", "--config", settings(), "--lang", "pt-BR"}, "Olá.\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("pt-BR is not supported; supported: en-US, de-DE"), std::string::npos)
        << r.err;
    // The language is refused before any text leaves the machine. This also lets the count of 1
    // further down stand for the de-DE run alone.
    EXPECT_TRUE(server.requests().empty());
    const auto supported = velto({"check", "--config", settings(), "--lang", "de-DE"}, "Hallo.\n");
    EXPECT_EQ(supported.exitCode, 0) << supported.err;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].body.find(R"("text-language":"de-DE")"), std::string::npos);
}

TEST_F(UnreachableServer, IsSaidOnceWithTheUrlWithoutCredentials)
{
    const std::string url = closedUrl();
    const std::string withCredentials =
        "http://someone:hunter2@" + url.substr(7) + "/api?token=zzz";
    const auto r = velto({"check", "--server", withCredentials, "--format", "json"},
                         "One.\n\nTwo.\n\nThree.\n");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // Three paragraphs fail for the same reason, but the reason is given once; the summary checked
    // below still counts all three.
    EXPECT_EQ(occurrences(r.err, "unreachable"), 1u) << r.err;
    EXPECT_NE(r.err.find("the correction server at " + url + "/api is unreachable: " +
                         "Failed to connect to 127.0.0.1 port " + url.substr(url.rfind(':') + 1)),
              std::string::npos)
        << r.err;
    // User, password, parameter name and parameter value are searched for one by one, so a message
    // that drops only the password still fails.
    for (const char* secret : {"hunter2", "someone", "token", "zzz"})
    {
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    }
    EXPECT_NE(r.err.find("0 paragraphs checked, 0 findings, 3 not checked"), std::string::npos)
        << r.err;
    const auto tree = parseJson(r.out);
    for (const auto& [name, p] : tree.get_child("paragraphs"))
        EXPECT_EQ(p.get<std::string>("checked"), "false");

    // probe reports the unreachable server as a result on standard output, but still ends with 3.
    const auto probe = velto({"probe", "--server", withCredentials});
    EXPECT_EQ(probe.exitCode, 3);
    EXPECT_NE(probe.out.find("IsReachable: no"), std::string::npos) << probe.out;
    EXPECT_EQ(probe.err.find("hunter2"), std::string::npos) << probe.err;
    EXPECT_EQ(probe.out.find("hunter2"), std::string::npos) << probe.out;
}

TEST_F(Settings, FileWithAWrongKeyIsRefusedNamingIt)
{
    struct Case
    {
        std::string members;
        std::string named;
    };
    // The first row is a key that velto does not know, the others are known keys with a value of
    // the wrong type: text for a switch, a fraction for the level, a number for the key.
    const std::vector<Case> cases = {
        {R"("Bogus": 1)", R"(key "Velto/Bogus")"},
        {R"("IsEnabled": "yes")", R"(key "Velto/IsEnabled")"},
        {R"("SpellcheckingLevel": 1.5)", R"(key "Velto/SpellcheckingLevel")"},
        {R"("ApiKey": 42)", R"(key "Velto/ApiKey")"},
    };
    for (const auto& c : cases)
    {
        // The members are wrapped in the Velto object, so the first file reads {"Velto": {"Bogus":
        // 1}} and the error names the path Velto/Bogus.
        const std::string file = writeFile("bad.json", R"({"Velto": {)" + c.members + "}}");
        const auto r = velto({"check", "--config", file}, "text\n");
        EXPECT_EQ(r.exitCode, 2) << c.members;
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(occurrences(r.err, "\n"), 1u) << r.err;
    }
    // The text breaks off after the colon, so there is no key to name and only the file's path is
    // expected.
    const std::string notJson = writeFile("broken.json", "{\"Velto\": ");
    const auto broken = velto({"check", "--config", notJson}, "text\n");
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_NE(broken.err.find(notJson), std::string::npos) << broken.err;

    // IsEnabled is absent here, not false: a file that gives only a server address leaves checking
    // off.
    const std::string offFile =
        writeFile("off.json", R"({"Velto": {"BaseURL": "http://127.0.0.1:9"}})");
    const auto off = velto({"check", "--config", offFile}, "text\n");
    EXPECT_EQ(off.exitCode, 2);
    // The whole error output is compared, so a change of wording in the program has to be made
    // here too.
    EXPECT_EQ(off.err, "velto: " + offFile +
                           R"(: key "Velto/IsEnabled": checking is switched off (set it to true )"
                           "or use --server)\n");
}

TEST_F(Settings, ComeFromTheOptionTheVariableOrThePerUserFile)
{
    server.on("POST", "/check", testsupport::Reply{200, R"({"check-positions": []})"});
    const std::string content = settingsFor(server.url());
    struct Case
    {
        const char* how;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    const std::vector<Case> cases = {
        {"--config", {"--config", writeFile("named.json", content)}, {}},
        {"$VELTO_CONFIG", {}, {{"VELTO_CONFIG", writeFile("variable.json", content)}}},
        {"$XDG_CONFIG_HOME", {}, {{"XDG_CONFIG_HOME", m_dir + "/xdg"}}},
        {"~/.config", {}, {}},
        {"--server", {"--server", server.url()}, {}},
    };
    // Both per-user files exist before the first run. The last two file cases differ only in
    // whether XDG_CONFIG_HOME is set.
    writeFile("xdg/velto/config.json", content);
    writeFile("home/.config/velto/config.json", content);
    for (const auto& c : cases)
    {
        // The environment is put back after each case. Otherwise VELTO_CONFIG would still be set
        // when the ~/.config case runs, and that case would no longer show that the file in the
        // home folder is found.
        const auto saved = m_env;
        m_env.insert(c.env.begin(), c.env.end());
        std::vector<std::string> args{"check"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::size_t before = server.requests().size();
        const auto r = velto(args, std::string("Text for ") + c.how + ".\n");
        EXPECT_EQ(r.exitCode, 0) << c.how << "\n" << r.err;
        // One more request on this server shows that the settings were really found, which the
        // exit code alone would not tell.
        EXPECT_EQ(server.requests().size(), before + 1) << c.how;
        m_env = saved;
    }
    // The file in the home folder is still there and worked above, yet the run fails: a variable
    // that names a missing file is an error, with no fallback to the next place.
    m_env["VELTO_CONFIG"] = m_dir + "/nowhere.json";
    const auto missing = velto({"check"}, "text\n");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("VELTO_CONFIG"), std::string::npos) << missing.err;
}

TEST_F(ApiKey, TravelsFromFileOrEnvironmentAndEnvironmentWins)
{
    server.on("POST", "/check", testsupport::Reply{200, R"({"check-positions": []})"});
    const std::string file = settings(R"("ApiKey": "file-key")");
    EXPECT_EQ(velto({"check", "--config", file}, "One.\n").exitCode, 0);
    // The same settings file is used again, so the second run has both keys and the header shows
    // which one wins.
    m_env["VELTO_API_KEY"] = KEY_MARKER;
    EXPECT_EQ(velto({"check", "--config", file}, "Two.\n").exitCode, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("access_token"), "file-key");
    EXPECT_EQ(requests[1].header("access_token"), KEY_MARKER);
}

TEST_F(ApiKey, IsNeverPrinted)
{
    m_env["VELTO_API_KEY"] = KEY_MARKER;
    // The failing answer makes the check runs go through the error messages, where request details
    // could slip into the output.
    server.on("POST", "/check", testsupport::Reply{500, R"({"error": "no"})"});
    server.on("GET", "/version", testsupport::Reply{200, "1"});
    const std::string good = settings();
    // The unknown key Bogus makes velto refuse a file that also holds the API key, so the refusal
    // must not quote the file's content.
    const std::string withKey =
        writeFile("key.json", settingsFor(server.url(), std::string("\"ApiKey\": \"") + KEY_MARKER +
                                                            "\", \"Bogus\": 1"));
    // The runs cover help, version, refused arguments, failed checks and reports in both formats.
    // Exit codes are not looked at, as only the output matters here; a new command or output
    // format needs a row of its own.
    const std::vector<std::vector<std::string>> runs = {
        {"--help"},
        {"check", "--help"},
        {"probe", "--help"},
        {"--version"},
        {"check", "--config", good},
        {"check", "--config", good, "--format", "json", "--jobs", "2"},
        {"check", "--config", withKey},
        {"check", "--server", closedUrl()},
        {"check", "--config", good, "--lang", "xx-XX"},
        {"check", "--api-key=" + std::string("x"), "--config", good},
        {"probe", "--config", good},
        {"probe", "--config", good, "--format", "json"},
        {"info", "--config", good},
    };
    for (const auto& args : runs)
    {
        const auto r = velto(args, "Some text.\n");
        EXPECT_EQ(r.out.find(KEY_MARKER), std::string::npos) << args[0] << "\n" << r.out;
        EXPECT_EQ(r.err.find(KEY_MARKER), std::string::npos) << args[0] << "\n" << r.err;
    }
    // It was used all the same.
    bool sent = false;
    // Without this the test would also pass if VELTO_API_KEY were never read. One request with the
    // key is enough, because several runs end before they send anything.
    for (const auto& request : server.requests())
        sent = sent || request.header("access_token") == KEY_MARKER;
    EXPECT_TRUE(sent);
}
