// The language server's figure: from a didChange of one paragraph in a 200-paragraph document
// to that version's diagnostics, against one doProofreading of such a paragraph on a cache miss.
// Both ask the same in-process reference server; the server runs as `velto lsp` in a child
// process, as an editor runs it.
#include "benchsetup.hpp"

#include "core/componentloader.hpp"

#include <veltoserver/referenceserver.hpp>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr std::size_t PARAGRAPHS = 200;
constexpr std::size_t EDITED = 100; // the paragraph every edit replaces
constexpr int DEBOUNCE_MS = 20;     // the server's delay, subtracted in the report
constexpr int WAIT_MS = 30000;      // a lost answer ends the benchmark instead of hanging it
// Far above the 200 paragraphs of the opened document. The edits count up from here and the direct
// calls from twice this, so the two share no text within the first million edits.
constexpr std::size_t FRESH_BASE = 1000000; // indices of texts no check has seen

struct World
{
    std::unique_ptr<veltoserver::ReferenceServer> server;
    velto::cli::Component component;
};

World& world()
{
    // Built on the first call and never deleted, so the server and the component are not torn down
    // during static destruction. The server starts first because its URL goes into the
    // configuration, which is set before the component loads.
    static World* w = []
    {
        auto* made = new World;
        made->server = std::make_unique<veltoserver::ReferenceServer>(veltoserver::ServerOptions{});
        made->server->start();
        velto::bench::configureVelto(made->server->url());
        made->component = velto::cli::loadComponent(VELTO_COMPONENT_FILE);
        return made;
    }();
    return *w;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        // Only quotes, backslashes and newlines are escaped; other control characters would make
        // the JSON invalid, so text must hold none.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
        {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// `velto lsp` with pipes; messages are read whole.
class LspChild
{
public:
    explicit LspChild(const std::string& serverUrl)
    {
        int in[2], out[2];
        // O_CLOEXEC keeps the pipe ends out of the child except for the copies that dup2 puts on 0
        // and 1. If the child inherited the write end of its own input, closing m_in would not end
        // that input.
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args{VELTO_PROGRAM, "lsp", "--server", serverUrl, "--jobs", "4"};
        // argv points into the strings of args, so args must stay unchanged until the spawn.
        // argv[0] is used as a path: posix_spawn does not search PATH.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ))
            throw std::runtime_error("cannot start velto lsp");
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. While it held out[1], a read on m_out would not
        // report the end of the stream when the child dies.
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~LspChild()
    {
        // The protocol wants shutdown before exit. The answer to shutdown is not read, but m_out
        // stays open until the child has ended, so that its last write still has a reader.
        send(R"({"jsonrpc":"2.0","id":999999,"method":"shutdown"})");
        send(R"({"jsonrpc":"2.0","method":"exit"})");
        close(m_in);
        int status = 0;
        waitpid(m_pid, &status, 0);
        close(m_out);
    }
    void send(const std::string& body)
    {
        const std::string framed =
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t done = 0; done < framed.size();)
        {
            const ssize_t n = write(m_in, framed.data() + done, framed.size() - done);
            if (n <= 0)
                throw std::runtime_error("velto lsp stopped reading");
            done += static_cast<std::size_t>(n);
        }
    }
    // Reads until publishDiagnostics of `version` came; false when it did not come in time.
    bool waitForDiagnostics(std::int64_t version, std::size_t* count = nullptr)
    {
        // Messages already buffered are used up before the pipe is read again, since one read may
        // bring several messages or only a piece of one.
        for (;;)
        {
            const auto end = m_buffer.find("\r\n\r\n");
            if (end != std::string::npos)
            {
                // 15 is the length of "Content-Length:", which must be the first header. With
                // "Content-Length: 52" the blank line is found at 18, stoul reads " 52", and the
                // message is whole once 18 + 4 + 52 = 74 bytes are there.
                const std::size_t length = std::stoul(m_buffer.substr(15, end - 15));
                if (m_buffer.size() >= end + 4 + length)
                {
                    rapidjson::Document m;
                    m.Parse(m_buffer.data() + end + 4, length);
                    m_buffer.erase(0, end + 4 + length);
                    if (m.IsObject() && m.HasMember("method") &&
                        std::string(m["method"].GetString()) == "textDocument/publishDiagnostics" &&
                        m["params"]["version"].GetInt64() == version)
                    {
                        if (count)
                            *count = m["params"]["diagnostics"].Size();
                        return true;
                    }
                    continue;
                }
            }
            pollfd fd{m_out, POLLIN, 0};
            // The limit applies to each wait, not to the whole call, so it starts again whenever
            // output arrives.
            if (poll(&fd, 1, WAIT_MS) <= 0)
                return false;
            char chunk[65536];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::string m_buffer;
};

void BM_Lsp_MissDoProofreading(benchmark::State& state)
{
    auto& w = world();
    const auto locale = velto::bench::englishUS();
    static std::size_t next = FRESH_BASE * 2; // carried over from run to run: always a miss
    for (auto _ : state)
    {
        const OUString text = velto::bench::paragraph(next++);
        auto result = w.component.proofreader->doProofreading(u"bench"_ustr, text, locale, 0,
                                                              text.getLength(), {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Lsp_MissDoProofreading)->UseRealTime();

void BM_Lsp_DidChangeToDiagnostics(benchmark::State& state)
{
    auto& w = world();
    LspChild lsp(w.server->url());
    lsp.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},)"
             R"("initializationOptions":{"debounce":)" +
             std::to_string(DEBOUNCE_MS) + "}}}");
    lsp.send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    std::string document;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < PARAGRAPHS; ++i)
    {
        texts.push_back(velto::bench::paragraph(i).toStdString());
        document += texts.back() + "\n\n";
    }
    lsp.send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
             R"({"uri":"file:///bench.txt","languageId":"plaintext","version":1,"text":)" +
             jsonString(document) + "}}}");
    // Waiting for version 1 keeps the first check of the document out of the timing. The answer to
    // initialize is skipped on the way.
    if (!lsp.waitForDiagnostics(1))
    {
        state.SkipWithError("no diagnostics for the opened document");
        return;
    }
    // The library may call this function several times, with a new child each time; being static,
    // the index goes on to new texts instead of repeating the earlier ones.
    static std::size_t next = FRESH_BASE;
    std::int64_t version = 1;
    for (auto _ : state)
    {
        const std::string fresh = velto::bench::paragraph(next++).toStdString();
        // A reference into texts: the message needs the length of the old line, so texts[EDITED]
        // may be replaced only after sending.
        const std::string& old = texts[EDITED];
        // The UTF-16 length of the old line: the paragraphs are ASCII.
        lsp.send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)"
                 R"({"uri":"file:///bench.txt","version":)" +
                 std::to_string(++version) + R"(},"contentChanges":[{"range":{"start":{"line":)" +
                 std::to_string(2 * EDITED) + R"(,"character":0},"end":{"line":)" +
                 std::to_string(2 * EDITED) + R"(,"character":)" + std::to_string(old.size()) +
                 R"(}},"text":)" + jsonString(fresh) + "}]}}");
        texts[EDITED] = fresh;
        if (!lsp.waitForDiagnostics(version))
        {
            state.SkipWithError("no diagnostics for an edit");
            return;
        }
    }
    state.counters["debounce_ms"] = DEBOUNCE_MS;
}
BENCHMARK(BM_Lsp_DidChangeToDiagnostics)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
