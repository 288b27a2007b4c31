// velto probe, info, serve, --help and --version end to end, and the message language taken
// from the environment.
#include "clifixture.hpp"

#include <loopbackserver.hpp>

#include <csignal>

using namespace clitest;

namespace
{
using Probe = ServerTest;
using UiLanguage = ServerTest;
using Info = CliTest;
using Serve = CliTest;
using Help = CliTest;
} // namespace

TEST_F(Probe, ReportsTheServerPropertiesAsTextAndJson)
{
    // The replies are set before velto starts, because the probe asks for them while it runs. The
    // names in them come back in the output in the same order.
    server.on("GET", "/version", testsupport::Reply{200, R"({"version": "1"})"});
    server.on("GET", "/propset",
              testsupport::Reply{200, R"([{"name": "set-a"}, {"name": "set-b"}])"});
    server.on("GET", "/dictionaries", testsupport::Reply{200, R"(["dict-x"])"});
    const auto text = velto({"probe", "--config", settings()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "server: " + server.url() +
                  "\nIsReachable: yes\nPropertySets: set-a, set-b\nDictionaries: dict-x\n");

    const auto json = velto({"probe", "--config", settings(), "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // Compared as text rather than parsed, which also fixes the order of the members, the compact
    // form and the final newline.
    EXPECT_EQ(
        json.out,
        R"({"server":")" + server.url() +
            R"(","IsReachable":true,"PropertySets":["set-a","set-b"],"Dictionaries":["dict-x"]})"
            "\n");
}

TEST_F(Probe, EmbeddedServerIsReachable)
{
    // Without --config nothing points at the fixture's scripted server, and the temporary home
    // holds no settings, so velto falls back to its embedded server.
    const auto r = velto({"probe", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto tree = parseJson(r.out);
    // A property tree keeps values as text, so the JSON value true reads as "true".
    EXPECT_EQ(tree.get<std::string>("IsReachable"), "true");
    // rfind with position 0 matches only at the start; the port after the colon differs from run
    // to run.
    EXPECT_EQ(tree.get<std::string>("server").rfind("http://127.0.0.1:", 0), 0u) << r.out;
    EXPECT_FALSE(tree.get_child("Dictionaries").empty()) << r.out;
}

TEST_F(Info, ShowsIdentityLocalesAndTheTranslatedDisplayName)
{
    // The fixture sets LANG to C, which gives the English name.
    const auto en = velto({"info"});
    EXPECT_EQ(en.exitCode, 0) << en.err;
    EXPECT_NE(en.out.find("implementation: xoa.lingu.Velto\n"), std::string::npos) << en.out;
    EXPECT_NE(en.out.find("display name: Velto Satzwacht Remote Grammar Checker\n"),
              std::string::npos)
        << en.out;
    EXPECT_NE(en.out.find("services: com.vix.orel.linguistic2.Proofreader\n"), std::string::npos)
        << en.out;
    EXPECT_NE(en.out.find("locales: en-US, de-DE, fr-FR\n"), std::string::npos) << en.out;

    m_env["LANG"] = "de_DE.UTF-8";
    const auto de = velto({"info", "--format", "json"});
    EXPECT_EQ(de.exitCode, 0) << de.err;
    const auto tree = parseJson(de.out);
    EXPECT_EQ(memberNames(tree),
              (std::vector<std::string>{"implementation", "displayName", "services", "locales"}));
    // Only the difference from the English name is checked, so the German wording can change
    // without breaking this test.
    EXPECT_NE(tree.get<std::string>("displayName"), "Velto Satzwacht Remote Grammar Checker");
    EXPECT_EQ(tree.get_child("locales").size(), 3u);
}

TEST_F(UiLanguage, ComesFromTheOptionOrTheEnvironment)
{
    server.on("POST", "/check", testsupport::Reply{200, R"({"check-positions": []})"});
    struct Case
    {
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        std::string language;
    };
    // The rows fix the precedence: --ui-lang beats LC_ALL, LC_MESSAGES and LANG as far as they are
    // combined here, LC_ALL beats LC_MESSAGES, and that beats LANG. The values C and POSIX mean
    // en-US, and endings such as ".UTF-8" or "@euro" are ignored. The first row relies on the
    // fixture's LANG=C.
    const std::vector<Case> cases = {
        {{}, {}, "en-US"},
        {{{"LANG", "de_DE.UTF-8"}}, {}, "de-DE"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}}, {}, "fr-FR"},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "C"}}, {}, "en-US"},
        {{{"LC_ALL", "POSIX"}}, {}, "en-US"},
        {{{"LANG", "de_DE.UTF-8"}}, {"--ui-lang", "fr-FR"}, "fr-FR"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Each row starts from the fixture's environment. Without the restore, the LC_MESSAGES of
        // the third row would also decide the later ones.
        const auto saved = m_env;
        for (const auto& [name, value] : c.env)
            m_env[name] = value;
        std::vector<std::string> args{"check", "--config", settings()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = velto(args, "Text " + std::to_string(n++) + ".\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // velto has ended by now, so the last request comes from this row's run, whatever earlier
        // rows sent.
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        // The search text has no space after the colon, so it relies on the request being compact
        // JSON.
        EXPECT_NE(requests.back().body.find(R"("message-language":")" + c.language + "\""),
                  std::string::npos)
            << c.language << "\n"
            << requests.back().body;
        m_env = saved;
    }
}

TEST_F(Serve, PrintsItsUrlAnswersAndStopsOnInterrupt)
{
    // Port 0 lets the system pick a free one, so parallel test runs do not collide. The real
    // number is known only from the printed URL.
    auto server = startVelto({"serve", "--port", "0"});
    const auto url = server->readLine(RUN_LIMIT);
    // These are ASSERTs because the value is dereferenced next and the rest needs a usable
    // address.
    ASSERT_TRUE(url.has_value());
    ASSERT_EQ(url->rfind("http://127.0.0.1:", 0), 0u) << *url;

    // A second velto process uses the first one as its server. Exit status 1 stands for findings,
    // not for a failed run.
    const auto check = velto({"check", "--server", *url, "--format", "json"}, "A mispeled word.\n");
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_NE(check.out.find("\"SPELLING\""), std::string::npos) << check.out;

    // The process has to handle the signal and leave by itself. If the signal killed it, exitCode
    // would be -1 and the check for 0 would fail.
    server->sendSignal(SIGINT);
    const auto end = server->finish(RUN_LIMIT);
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, 0) << end.err;
}

TEST_F(Help, EachCommandHasItsOwnAndTheVersionIsShown)
{
    for (const std::string command : {"check", "probe", "info", "serve"})
    {
        const auto r = velto({command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        // Only the start of the text is fixed, so options can be added to the help without
        // touching the test.
        EXPECT_EQ(r.out.rfind("usage: velto " + command, 0), 0u) << r.out;
    }
    const auto overview = velto({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("Exit status"), std::string::npos);
    const auto version = velto({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("velto ", 0), 0u) << version.out;
}
