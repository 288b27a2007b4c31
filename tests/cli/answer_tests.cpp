// What velto makes of the server's answers end to end: a 200 that is no check response leaves
// the paragraph not checked, a server that asks to wait is waited for a bounded number of times,
// and probe says why a server is unreachable.
#include "clifixture.hpp"

#include <loopbackserver.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace clitest;

namespace
{
// The exit code expected as soon as one paragraph stays unchecked, and also when probe gets no
// usable answer. It outranks findings: the run with one bad answer below reports two findings and
// still ends with 3, where findings alone give 1.
constexpr int NOT_CHECKED = 3;
// The retries velto makes for a rate-limited request before it gives up.
constexpr std::size_t MAX_RETRIES = 3;
// The smallest body that counts as a check. The bad-answer cases also append to it, so that what
// follows the object is the one thing wrong.
constexpr const char* NO_FINDINGS = R"({"check-positions": []})";

// {"check-positions": []} compressed with gzip, sent to a client that never asked for it.
constexpr unsigned char GZIP_ANSWER[] = {
    0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xab, 0x56, 0x4a, 0xce, 0x48,
    0x4d, 0xce, 0xd6, 0x2d, 0xc8, 0x2f, 0xce, 0x2c, 0xc9, 0xcc, 0xcf, 0x2b, 0x56, 0xb2, 0x52,
    0x88, 0x8e, 0xad, 0x05, 0x00, 0xd5, 0xf9, 0xba, 0x58, 0x17, 0x00, 0x00, 0x00};

using CheckedMeansChecked = ServerTest;
using RateLimits = ServerTest;
using ProbeReason = ServerTest;
using UrlsInMessages = ServerTest;

// "checked" of the first paragraph of JSON output.
std::string firstChecked(const std::string& out)
{
    const auto tree = parseJson(out);
    const auto paragraphs = tree.get_child_optional("paragraphs");
    // An absent or empty list gives a word that is neither "true" nor "false", so the caller's
    // comparison fails with the output shown instead of reading the front of an empty tree.
    if (!paragraphs || paragraphs->empty())
        return "missing";
    return paragraphs->front().second.get<std::string>("checked", "missing");
}

// An empty header list gives a refusal without Retry-After, which leaves the length of the wait to
// velto.
testsupport::Reply limited(int status, std::vector<std::string> headers)
{
    testsupport::Reply reply{status, R"({"error": "slow down"})"};
    reply.headers = std::move(headers);
    return reply;
}
} // namespace

// Each case answers with status 200, so only the body or its encoding can make velto reject it.
// The exit code, the JSON flag, the stated reason and the summary must all agree that nothing was
// checked.
TEST_F(CheckedMeansChecked, AnAnswerThatIsNoCheckResponseLeavesTheParagraphNotChecked)
{
    struct Case
    {
        const char* what;
        testsupport::Reply reply;
        // The end of the error line, after "not a check response: ". The newline added in the
        // comparison makes it match up to the end of that line.
        std::string reason;
    };
    // The length is passed explicitly because the array holds zero bytes, at which a plain C
    // string would end.
    testsupport::Reply gzip{
        200, std::string(reinterpret_cast<const char*>(GZIP_ANSWER), sizeof GZIP_ANSWER)};
    gzip.headers = {"Content-Encoding: gzip"};
    // Two bodies depend on exact bytes. \xC3 opens a two-byte UTF-8 sequence that \x28 cannot
    // continue, and + '\0' appends a real NUL to a std::string, which a NUL inside a C string
    // literal would not do.
    const std::vector<Case> cases = {
        {"a captive portal's page",
         {200, "<html><body>Please log in</body></html>", "text/html"},
         "it is not JSON"},
        {"gzip bytes never asked for", gzip, "it is gzip-compressed, which was not asked for"},
        {"invalid UTF-8",
         {200, "{\"check-positions\": [], \"messages\": {\"X\": \"\xC3\x28\"}}"},
         "it is not UTF-8"},
        {"a NUL after the object", {200, std::string(NO_FINDINGS) + '\0'}, "it holds a NUL byte"},
        {"JSON without check-positions",
         {200, R"({"matches": [{"offset": 0, "length": 4}]})"},
         "it has no \"check-positions\" list"},
        {"check-positions that is no list",
         {200, R"({"check-positions": {"offset": 0}})"},
         "it has no \"check-positions\" list"},
        {"a list at the top", {200, "[]"}, "it is not a JSON object"},
        {"text after the object", {200, std::string(NO_FINDINGS) + " {}"}, "it is not JSON"},
    };
    for (const auto& c : cases)
    {
        // A server for each case gives it its own URL, which goes both into the rewritten settings
        // file and into the expected message.
        testsupport::LoopbackServer fresh;
        fresh.on("POST", "/check", c.reply);
        const std::string file = writeFile("s.json", settingsFor(fresh.url()));
        const auto r = velto({"check", "--config", file, "--format", "json"}, "Some text.\n");
        EXPECT_EQ(r.exitCode, NOT_CHECKED) << c.what << "\n" << r.err;
        EXPECT_EQ(firstChecked(r.out), "false") << c.what << "\n" << r.out;
        EXPECT_NE(r.err.find("velto: the correction server at " + fresh.url() +
                             "/check failed: HTTP status 200, but the answer is not a check "
                             "response: " +
                             c.reason + "\n"),
                  std::string::npos)
            << c.what << "\n"
            << r.err;
        EXPECT_NE(r.err.find("0 paragraphs checked, 0 findings, 1 not checked"), std::string::npos)
            << c.what << "\n"
            << r.err;
    }
}

TEST_F(CheckedMeansChecked, OnlyTheParagraphWithABadAnswerIsNotChecked)
{
    // The reply depends only on the request body, so it does not matter which of the two jobs
    // sends which paragraph, or in what order.
    server.onAny(
        [](const testsupport::RecordedRequest& request)
        {
            if (request.body.find("Portal") != std::string::npos)
                return testsupport::Reply{200, "<html></html>", "text/html"};
            return testsupport::Reply{200, checkAnswer({{0, 4}})};
        });
    const auto r = velto({"check", "--config", settings(), "--format", "json", "--jobs", "2"},
                         "Good text.\n\nPortal text.\n\nMore text.\n");
    // The two good paragraphs have a finding each, yet the unchecked one decides the exit code.
    EXPECT_EQ(r.exitCode, NOT_CHECKED) << r.err;
    std::vector<std::string> checked;
    std::size_t findings = 0;
    const auto tree = parseJson(r.out);
    for (const auto& [name, p] : tree.get_child("paragraphs"))
    {
        checked.push_back(p.get<std::string>("checked"));
        findings += p.get_child("findings").size();
    }
    // The results stand in input order even though two workers share the paragraphs; the middle
    // one is the portal's.
    EXPECT_EQ(checked, (std::vector<std::string>{"true", "false", "true"}));
    EXPECT_EQ(findings, 2u);
    EXPECT_NE(r.err.find("2 paragraphs checked, 2 findings, 1 not checked"), std::string::npos)
        << r.err;
}

TEST_F(CheckedMeansChecked, ARequestHeldBackAfterAFailureOnAnotherThreadIsNotChecked)
{
    // One worker's request fails without an answer while the other worker has had answers: the
    // component then holds requests back, and the other worker's last outcome is an old success.
    constexpr std::size_t OTHERS = 200;
    // The broken request is held until this many good answers have been counted, so the other
    // worker has a success behind it when the failure comes.
    constexpr std::size_t ANSWERED_BEFORE_THE_FAILURE = 3;
    constexpr auto AT_MOST = std::chrono::seconds(10); // only should the other worker not ask
    std::mutex mutex;
    std::condition_variable answered;
    std::size_t good = 0;
    server.onAny(
        [&](const testsupport::RecordedRequest& request)
        {
            std::unique_lock lock(mutex);
            if (request.body.find("Broken") != std::string::npos)
            {
                // The wait releases the mutex while it sleeps, which lets the handler of the other
                // worker's requests in to raise the count. The condition is tested first, so a
                // count already at three does not wait at all. After the time limit the failure is
                // sent anyway.
                answered.wait_for(lock, AT_MOST,
                                  [&] { return good >= ANSWERED_BEFORE_THE_FAILURE; });
                testsupport::Reply reply;
                // The connection closes with no status line, so velto sees a request without an
                // answer rather than an HTTP error.
                reply.fault = testsupport::Reply::Fault::CloseBeforeHeaders;
                return reply;
            }
            ++good;
            answered.notify_all();
            return testsupport::Reply{200, NO_FINDINGS};
        });
    std::string text = "First paragraph.\n\nBroken paragraph.\n\n";
    // Many more paragraphs than the three answers waited for, so that work remains when the
    // failure arrives.
    for (std::size_t i = 0; i < OTHERS; ++i)
        text += "Paragraph number " + std::to_string(i) + ".\n\n";
    const auto r =
        velto({"check", "--config", settings(), "--format", "json", "--jobs", "2"}, text);
    EXPECT_EQ(r.exitCode, NOT_CHECKED) << r.err;
    const auto requests = server.requests();
    // Tells whether a paragraph's text reached the server. The full stop in the texts matters:
    // "Paragraph number 1." is not found in "Paragraph number 10.", while the text without it
    // would be.
    const auto asked = [&](const std::string& paragraph)
    {
        return std::any_of(requests.begin(), requests.end(),
                           [&](const auto& request)
                           { return request.body.find(paragraph) != std::string::npos; });
    };
    const auto paragraphs = parseJson(r.out).get_child("paragraphs");
    ASSERT_EQ(paragraphs.size(), OTHERS + 2);
    for (const auto& [name, p] : paragraphs)
    {
        const std::string paragraph = p.get<std::string>("text");
        // How many requests are held back depends on timing, so the expected flag comes from the
        // server's own record: a paragraph it was asked about is checked, one it never saw is not.
        // The broken one was asked about but got no answer.
        const bool checked = paragraph != "Broken paragraph." && asked(paragraph);
        EXPECT_EQ(p.get<std::string>("checked"), checked ? "true" : "false") << paragraph;
    }
}

// The first request is refused and the second answered. The test compares the announced wait with
// the time measured between the two arrivals, then expects the run to end as if there had been no
// refusal.
TEST_F(RateLimits, TheServerIsWaitedForAsItAsksThenAsked)
{
    using std::chrono::milliseconds;
    struct Case
    {
        const char* what;
        testsupport::Reply first;
        const char* wait;
        milliseconds atLeast; // between the two requests
    };
    // A date in the past must come out as a wait of 0 s, not a negative one. Without the header
    // velto picks the wait itself, and the first is half a second.
    const std::vector<Case> cases = {
        {"429 with delay-seconds", limited(429, {"Retry-After: 1"}),
         "(HTTP status 429); trying again in 1 s", milliseconds(1000)},
        {"503 with a date gone by", limited(503, {"Retry-After: Wed, 21 Oct 2015 07:28:00 GMT"}),
         "(HTTP status 503); trying again in 0 s", milliseconds(0)},
        {"429 without Retry-After: the first back-off", limited(429, {}),
         "(HTTP status 429); trying again in 0.5 s", milliseconds(500)},
    };
    for (const auto& c : cases)
    {
        testsupport::LoopbackServer fresh;
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> arrivals;
        fresh.onAny(
            [&](const testsupport::RecordedRequest&)
            {
                // The handler writes the arrival times while serving a request and the test reads
                // them afterwards, so both sides take the mutex.
                const std::lock_guard lock(mutex);
                arrivals.push_back(std::chrono::steady_clock::now());
                // The arrival is stored before this test, so the size is 1 for the first request
                // and larger for each later one.
                return arrivals.size() == 1 ? c.first
                                            : testsupport::Reply{200, checkAnswer({{0, 4}})};
            });
        const std::string file = writeFile("s.json", settingsFor(fresh.url()));
        // With one job and one paragraph, the second arrival can only be the retry.
        const auto r = velto({"check", "--config", file, "--jobs", "1"}, "Some text.\n");
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.err;
        // Copies the times under the lock, so the checks below work on a list that cannot change.
        const auto seen = [&]
        {
            const std::lock_guard lock(mutex);
            return arrivals;
        }();
        // An assertion that stops the test, because the next check indexes both entries.
        ASSERT_EQ(seen.size(), 2u) << c.what;
        // The retry came no earlier than the server asked (a lower bound only: never flaky).
        EXPECT_GE(seen[1] - seen[0], c.atLeast) << c.what;
        EXPECT_EQ(occurrences(r.err, "asks to wait"), 1u) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("velto: the correction server at " + fresh.url() +
                             "/check asks to wait " + c.wait + "\n"),
                  std::string::npos)
            << c.what << "\n"
            << r.err;
        EXPECT_NE(r.err.find("1 paragraph checked, 1 finding, 0 not checked"), std::string::npos)
            << c.what << "\n"
            << r.err;
    }
}

// The server refuses each check with a wait of zero, so the test measures the number of rounds and
// not time. The first run bounds the requests of many threads, the second pins the exact count for
// one.
TEST_F(RateLimits, ALimitThatStaysEndsTheRunAfterBoundedRetries)
{
    constexpr std::size_t PARAGRAPHS = 300;
    constexpr std::size_t JOBS = 8;
    server.on("POST", "/check", limited(429, {"Retry-After: 0"}));
    std::string text;
    for (std::size_t i = 0; i < PARAGRAPHS; ++i)
        text += "Paragraph number " + std::to_string(i) + ".\n\n";
    const auto r =
        velto({"check", "--config", settings(), "--format", "json", "--jobs", std::to_string(JOBS)},
              text);
    EXPECT_EQ(r.exitCode, NOT_CHECKED) << r.err;
    // Each thread sends at most once per round of waiting; the last round gives up.
    const std::size_t requests = server.requests().size();
    // One thread alone needs the first request and three retries, which makes 4. Eight threads may
    // each send in all four rounds, so 8 * 4 = 32 is the ceiling, far below one request for each
    // of the 300 paragraphs.
    EXPECT_GE(requests, MAX_RETRIES + 1);
    EXPECT_LE(requests, JOBS * (MAX_RETRIES + 1));
    // The notice is printed once for the run, not once for each round or thread.
    EXPECT_EQ(occurrences(r.err, "asks to wait"), 1u) << r.err;
    EXPECT_NE(r.err.find("velto: the correction server at " + server.url() +
                         "/check failed: HTTP status 429, still after " +
                         std::to_string(MAX_RETRIES) + " retries\n"),
              std::string::npos)
        << r.err;
    // The 300 is written out here and must follow PARAGRAPHS if that changes.
    EXPECT_NE(r.err.find("0 paragraphs checked, 0 findings, 300 not checked"), std::string::npos)
        << r.err;
    // Giving up must not shorten the output: paragraphs that were not sent are listed too.
    EXPECT_EQ(parseJson(r.out).get_child("paragraphs").size(), PARAGRAPHS);

    // One paragraph on one thread: asked once and then once per retry, no more, no less.
    const std::size_t before = server.requests().size();
    const auto one = velto({"check", "--config", settings(), "--jobs", "1"}, "One paragraph.\n");
    EXPECT_EQ(one.exitCode, NOT_CHECKED) << one.err;
    EXPECT_EQ(server.requests().size() - before, MAX_RETRIES + 1);
}

TEST_F(RateLimits, QuietRunsWaitWithoutANoticeAndEachAnswerStartsTheCountAgain)
{
    // Every paragraph is refused once: more refusals in all than the run's retries, but never
    // two rounds in a row.
    constexpr std::size_t PARAGRAPHS = MAX_RETRIES + 2;
    std::atomic<int> seen{0};
    server.onAny(
        [&](const testsupport::RecordedRequest&)
        {
            // The old value decides: 0 is refused, 1 answered, 2 refused. With one job a
            // paragraph's retry directly follows its refusal, so each takes exactly two requests,
            // 10 for the five.
            return seen++ % 2 == 0 ? limited(429, {"Retry-After: 0"})
                                   : testsupport::Reply{200, NO_FINDINGS};
        });
    std::string text;
    for (std::size_t i = 0; i < PARAGRAPHS; ++i)
        text += "Paragraph number " + std::to_string(i) + ".\n\n";
    const auto r = velto({"check", "--config", settings(), "--quiet", "--jobs", "1"}, text);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(server.requests().size(), 2 * PARAGRAPHS);
    // --quiet drops the closing summary as well as the notice of waiting.
    EXPECT_EQ(r.err, "");
}

TEST_F(RateLimits, AParagraphRefusedWhileOthersAreAnsweredIsAskedABoundedNumberOfTimes)
{
    // The others' answers keep the run going; the refused paragraph still gives up on its own.
    constexpr std::size_t OTHERS = 200;
    server.onAny(
        [](const testsupport::RecordedRequest& request)
        {
            // Chosen by text and not by count, so this paragraph is refused however often it comes
            // back.
            if (request.body.find("Refused") != std::string::npos)
                return limited(429, {"Retry-After: 0"});
            return testsupport::Reply{200, NO_FINDINGS};
        });
    // Behind a first answer, which lets every worker ask.
    std::string text = "First paragraph.\n\nRefused paragraph.\n\n";
    for (std::size_t i = 0; i < OTHERS; ++i)
        text += "Paragraph number " + std::to_string(i) + ".\n\n";
    const auto r =
        velto({"check", "--config", settings(), "--format", "json", "--jobs", "2"}, text);
    EXPECT_EQ(r.exitCode, NOT_CHECKED) << r.err;
    const auto paragraphs = parseJson(r.out).get_child("paragraphs");
    ASSERT_EQ(paragraphs.size(), OTHERS + 2);
    // The refused paragraph is the second in the text, hence the step past the first.
    EXPECT_EQ(std::next(paragraphs.begin())->second.get<std::string>("checked"), "false");
    std::size_t refused = 0;
    for (const auto& request : server.requests())
        refused += request.body.find("Refused") != std::string::npos;
    // A range, because how the refusals fall among the other worker's answers varies. Four is the
    // first request plus three retries.
    EXPECT_GE(refused, 1u);
    EXPECT_LE(refused, MAX_RETRIES + 1);
}

TEST_F(ProbeReason, SaysWhyTheServerIsUnreachable)
{
    // The URL is kept beyond the block while its server is destroyed at the end of it, which
    // leaves a well-formed address where nothing listens.
    std::string closed;
    {
        testsupport::LoopbackServer gone;
        closed = gone.url();
    }
    const auto refused = velto({"probe", "--server", closed});
    EXPECT_EQ(refused.exitCode, NOT_CHECKED);
    EXPECT_NE(refused.err.find("velto: the correction server at " + closed +
                               " is unreachable: Failed to connect to 127.0.0.1 port " +
                               closed.substr(closed.rfind(':') + 1)),
              std::string::npos)
        << refused.err;

    // Here the server does answer, but with an error status, which probe also reports as
    // unreachable. The whole of stderr is compared, so no further line may appear.
    server.on("GET", "/version", testsupport::Reply{500, R"({"error": "down"})"});
    const auto failing = velto({"probe", "--server", server.url()});
    EXPECT_EQ(failing.exitCode, NOT_CHECKED);
    EXPECT_EQ(failing.err, "velto: the correction server at " + server.url() +
                               " is unreachable: HTTP status 500\n");
}

TEST_F(UrlsInMessages, ShowNoPasswordOfAMalformedUrl)
{
    // Host and port without the scheme, so that user and password can be put in front of them.
    const std::string host = server.url().substr(std::string("http://").size());
    constexpr const char* SECRET = "SECRET";
    const std::string unshown = "<URL not shown: it does not parse>";
    // In the first, third and fourth URL the "/", "#" or "?" ends the authority early, which
    // leaves SECRET where a port number belongs; the second lacks the "//". None of these parses,
    // so the fixed text stands in. The last one does parse, and is shown without its user part and
    // query.
    const std::vector<std::pair<std::string, std::string>> urls = {
        {"http://user:SECRET/pass@" + host, unshown},
        {"http:user:SECRET@" + host, unshown},
        {"http://user:SECRET#pass@" + host, unshown},
        {"http://user:SECRET?pass@" + host + "/api", unshown},
        {"http://user:SECRET@" + host + "/api?token=SECRET", server.url() + "/api"},
    };
    for (const auto& [url, shown] : urls)
    {
        // The URL goes into the JSON unescaped, which works because none of those above holds a
        // quote or a backslash.
        const std::string file =
            writeFile("url.json", R"({"Velto": {"IsEnabled": true, "BaseURL": ")" + url + "\"}}");
        // Both commands get the URL both ways, from the settings file and from the command line,
        // since each way may report it in a message of its own.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"check", "--config", file},
              std::vector<std::string>{"check", "--server", url},
              std::vector<std::string>{"probe", "--config", file},
              std::vector<std::string>{"probe", "--server", url, "--format", "json"}})
        {
            const auto r = velto(args, "Some text.\n");
            EXPECT_NE(r.exitCode, 0) << url;
            EXPECT_EQ(r.err.find(SECRET), std::string::npos) << url << "\n" << r.err;
            EXPECT_EQ(r.out.find(SECRET), std::string::npos) << url << "\n" << r.out;
            // The third argument is the value of --config or --server, so this picks the two runs
            // that read the file. For the other two only the absence of the secret is checked, not
            // the wording.
            if (args[2] == file)
            {
                EXPECT_NE(r.err.find("velto: the correction server at " + shown), std::string::npos)
                    << url << "\n"
                    << r.err;
            }
        }
    }
}
