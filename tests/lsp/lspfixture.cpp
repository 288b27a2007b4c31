// The language server tests' fixture.
#include "lspfixture.hpp"

#include <strings/ustring.hpp>

#include <algorithm>
#include <filesystem>
#include <rapidjson/document.h>

namespace lsptest
{
namespace
{
// Gives each test a temporary home, a scripted correction server and a way to start `velto lsp`
// against it. The server's handler looks for the words of this table in each text and answers with
// their places, late if the text contains SLOW_WORD. What the tests count is read back from the
// requests the server recorded, not kept separately. TearDown ends the program before its error
// output is searched, and the destructor then removes the directory.
const std::vector<ScriptedWord> WORDS = {
    {u"teh", "orth", "SPELLING", {"the", "ten"}},
    {u"very", "style", "FILLER_WORD", {}},
    {u"alot", "gram", "ALOT", {"a lot"}},
    // More proposals than the code actions offer.
    {u"wrold", "orth", "SPELLING", {"world", "would", "wold", "word", "rolled", "wrote"}},
};

// Findings in the order of their offsets, as servers give them.
std::string answerFor(const std::u16string& text)
{
    // Words are matched anywhere, also inside others: "every" gives a finding for "very" at 1. The
    // pointers stay valid because WORDS lives as long as the program.
    std::vector<std::pair<std::size_t, const ScriptedWord*>> found;
    for (const auto& w : WORDS)
        for (auto at = text.find(w.word); at != std::u16string::npos;
             at = text.find(w.word, at + 1))
            found.emplace_back(at, &w);
    // The search went word by word, so for "very teh" it found 5 before 0; sorting the pairs puts
    // the offsets in order.
    std::sort(found.begin(), found.end());
    std::string positions;
    for (const auto& [at, w] : found)
    {
        std::string proposals;
        for (const auto& p : w->proposals)
            proposals += (proposals.empty() ? "" : ",") + jsonString(p);
        positions += (positions.empty() ? "" : ",") + std::string(R"({"offset":)") +
                     std::to_string(at) + R"(,"length":)" + std::to_string(w->word.size()) +
                     R"(,"type":")" + w->type + R"(","errorcode":")" + w->code +
                     R"(","proposals":[)" + proposals + "]}";
    }
    return R"({"check-positions":[)" + positions +
           R"(],"messages":{"SPELLING":"Possible spelling mistake.","FILLER_WORD":"A filler word.","ALOT":"Two words."}})";
}
} // namespace

std::string programPath()
{
    return VELTO_PROGRAM;
}

LspTest::LspTest()
{
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and the string holds the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-lsp-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
    std::filesystem::create_directories(m_dir + "/home");
    std::filesystem::create_directories(m_dir + "/config");
    // Home and configuration point into the temporary directory, so the user's own settings and
    // word list do not influence a test.
    m_env["PATH"] = "/usr/bin:/bin";
    m_env["HOME"] = m_dir + "/home";
    m_env["XDG_CONFIG_HOME"] = m_dir + "/config";
    m_env["LANG"] = "C";
    for (const char* name :
         {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "VELTO_DICTIONARY_PATH"})
        if (const char* value = std::getenv(name))
            m_env[name] = value;

    m_server.onAny(
        [this](const testsupport::RecordedRequest& request)
        {
            testsupport::Reply reply;
            if (request.path != "/check")
            {
                reply.body = "{}";
                return reply;
            }
            rapidjson::Document body;
            body.Parse(request.body.data(), request.body.size());
            // A body without a usable text counts as empty and gets an answer without findings.
            const std::string text =
                body.IsObject() && body.HasMember("text") && body["text"].IsString()
                    ? body["text"].GetString()
                    : "";
            // Offsets count UTF-16 units, not bytes: in "é teh" the word is at 2, although it is
            // at byte 3 in UTF-8.
            reply.body = answerFor(strings::utf8ToUtf16(text));
            if (text.find(SLOW_WORD) != std::string::npos)
                reply.delay = std::chrono::milliseconds(m_slowDelayMs.load());
            return reply;
        });
}

void LspTest::TearDown()
{
    // A test that started no session has nothing to end.
    if (!m_session)
        return;
    m_session->closeInput();
    // Waits for the end first, since sanitizers may report as late as at exit.
    m_session->waitForExit();
    const std::string& err = m_session->errorOutput();
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << err;
}

LspTest::~LspTest()
{
    // The program has to be gone before its directory is removed. The error code keeps remove_all
    // from throwing out of the destructor.
    m_session.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

// The reference is valid until the next start() or the end of the test, since m_session owns the
// session.
LspSession& LspTest::start(const std::vector<std::string>& extraArgs)
{
    std::vector<std::string> args{programPath(), "lsp", "--server", m_server.url()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    m_session = std::make_unique<LspSession>(args, m_env);
    return *m_session;
}

// The texts are in the order the requests were recorded. One without a text is kept as "", so the
// size still counts every check request.
std::vector<std::string> LspTest::checkedTexts() const
{
    std::vector<std::string> texts;
    for (const auto& r : m_server.requests())
        if (r.path == "/check")
        {
            rapidjson::Document body;
            body.Parse(r.body.data(), r.body.size());
            texts.push_back(body.IsObject() && body.HasMember("text") ? body["text"].GetString()
                                                                      : "");
        }
    return texts;
}

std::size_t LspTest::checkRequests() const
{
    return checkedTexts().size();
}

void LspTest::waitForCheckRequests(std::size_t n) const
{
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    // The server's own count includes other paths, so any further request ends the wait and the
    // check requests are counted again. The 100 ms steps cover a request that arrives between
    // counting and waiting.
    while (checkRequests() < n && std::chrono::steady_clock::now() < deadline)
        m_server.waitForRequests(m_server.requests().size() + 1, std::chrono::milliseconds(100));
    ASSERT_GE(checkRequests(), n);
}

// A null message gives an empty array; it is static so that the reference stays valid. Otherwise
// the result points into the message, which has to outlive it.
const rapidjson::Value& diagnosticsOf(const Message& message)
{
    static const rapidjson::Value EMPTY(rapidjson::kArrayType);
    if (!message || !(*message)["params"].HasMember("diagnostics"))
        return EMPTY;
    return (*message)["params"]["diagnostics"];
}

// Works for anything with a "range" member, text edits included.
std::string rangeText(const rapidjson::Value& d)
{
    const auto& r = d["range"];
    return std::to_string(r["start"]["line"].GetInt()) + ":" +
           std::to_string(r["start"]["character"].GetInt()) + "-" +
           std::to_string(r["end"]["line"].GetInt()) + ":" +
           std::to_string(r["end"]["character"].GetInt());
}

std::vector<std::string> rangesOf(const Message& message)
{
    std::vector<std::string> ranges;
    for (const auto& d : diagnosticsOf(message).GetArray())
        ranges.push_back(rangeText(d));
    return ranges;
}
} // namespace lsptest
