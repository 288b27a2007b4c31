// A small JSON-RPC client for the language server tests: runs `velto lsp` as a child process,
// writes framed messages to it and reads its messages with bounded waits.
#pragma once

#include <rapidjson/document.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lsptest
{
// Generous, for sanitizer builds; a wait that reaches it fails the test.
inline constexpr std::chrono::milliseconds WAIT_LIMIT{60000};

using Message = std::shared_ptr<const rapidjson::Document>;
using Predicate = std::function<bool(const rapidjson::Value&)>;

// A JSON string literal of the text.
std::string jsonString(std::string_view text);
// The text of a JSON value.
std::string toJson(const rapidjson::Value& value);
std::string stringOf(const rapidjson::Value& value, const char* pointer); // "" when absent
std::int64_t intOf(const rapidjson::Value& value, const char* pointer);   // -1 when absent

class LspSession
{
public:
    LspSession(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
    // Kills the server if it still runs.
    ~LspSession();
    LspSession(const LspSession&) = delete;
    LspSession& operator=(const LspSession&) = delete;

    void sendRaw(std::string_view bytes);
    void send(std::string_view json); // framed
    void notify(std::string_view method, std::string_view params);
    // Sends a request with a fresh numeric id and returns the id.
    std::int64_t request(std::string_view method, std::string_view params);
    // Waits for the answer to a request; fails the test when none comes.
    Message response(std::int64_t id);
    // The first message not taken yet that matches; nothing when none came in time.
    Message waitFor(const Predicate& matches, std::chrono::milliseconds limit = WAIT_LIMIT);
    // The next textDocument/publishDiagnostics of the document (any version when -1).
    Message diagnostics(std::string_view uri, std::int64_t version = -1);
    // Every message received so far, in order.
    std::vector<Message> received() const { return m_messages; }
    // A request and its answer: every message the server sent before it has been received.
    void roundTrip();

    // initialize (with the capabilities and initializationOptions given as JSON) and
    // initialized; returns the initialize result.
    Message initialize(std::string_view capabilities = "{}",
                       std::string_view initializationOptions = {});
    void open(std::string_view uri, std::string_view languageId, std::int64_t version,
              std::string_view text);

    void closeInput();
    // The exit status, or -1 when it did not end in time (it is then killed).
    int waitForExit(std::chrono::milliseconds limit = WAIT_LIMIT);
    const std::string& errorOutput() const { return m_err; }

private:
    bool pump(std::chrono::steady_clock::time_point deadline); // false when output ended
    void parseFrames();

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_errFd = -1;
    std::string m_buffer, m_err;
    std::vector<Message> m_messages;
    std::vector<bool> m_taken;
    std::int64_t m_nextId = 1;
    bool m_reaped = false;
    int m_status = 0;
};
} // namespace lsptest
