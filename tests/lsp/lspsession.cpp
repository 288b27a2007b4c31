// The language server tests' client.
#include "lspsession.hpp"

#include <gtest/gtest.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lsptest
{
// The length is passed on its own, so a NUL inside the text is escaped like other control
// characters instead of ending the string. The surrounding quotes are part of the result.
std::string jsonString(std::string_view text)
{
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return {out.GetString(), out.GetSize()};
}

// The writer adds no whitespace and keeps the members in document order, which is why tests can
// compare the result with a literal string.
std::string toJson(const rapidjson::Value& value)
{
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    value.Accept(w);
    return {out.GetString(), out.GetSize()};
}

// A value of another type also gives "", so a caller cannot tell a missing member from a number or
// from an empty string.
std::string stringOf(const rapidjson::Value& value, const char* pointer)
{
    const auto* found = rapidjson::Pointer(pointer).Get(value);
    return found && found->IsString() ? std::string(found->GetString(), found->GetStringLength())
                                      : std::string();
}

// A value that is no 64-bit integer, such as a string or 1.5, also gives -1.
std::int64_t intOf(const rapidjson::Value& value, const char* pointer)
{
    const auto* found = rapidjson::Pointer(pointer).Get(value);
    return found && found->IsInt64() ? found->GetInt64() : -1;
}

// args[0] must be the path of the program, since posix_spawn does not search PATH. The child gets
// exactly the variables in env and inherits none of the test's own.
LspSession::LspSession(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipes' original descriptors out of the server; the dup2 copies at 0,
    // 1 and 2 do not carry the flag. If the server inherited in[1], it would hold its own input
    // open and never see its end after closeInput.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> environment;
    for (const auto& [name, value] : env)
        environment.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The pointers are taken only once environment is complete: a later push_back could move the
    // strings and leave envp dangling.
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // posix_spawn returns the error number itself, 0 on success.
    const int failed = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent then gives up the child's ends. While it held out[1] open, m_out would never
    // report end of file, even after the server's exit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_errFd = err[0];
    if (failed)
        throw std::runtime_error("cannot start " + args[0]);
    // The test writes while the server may be blocked writing to it: never block on either.
    fcntl(m_in, F_SETFL, O_NONBLOCK);
    // Writing to a server that has gone then fails with EPIPE, which sendRaw reports as a test
    // failure, instead of killing the whole test process. The setting is process-wide.
    std::signal(SIGPIPE, SIG_IGN);
}

LspSession::~LspSession()
{
    // Once waitForExit has reaped the child, its pid may belong to another process, so it must not
    // be signalled any more.
    if (!m_reaped && m_pid > 0)
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
    // closeInput and pump set a descriptor to -1 when they close it, so nothing is closed twice.
    for (int fd : {m_in, m_out, m_errFd})
        if (fd >= 0)
            ::close(fd);
}

// Writes the bytes unframed, which lets a test send broken headers. The pipe does not block, so a
// write may take only part of the bytes; the loop goes on with the rest and reads the server's
// output while the pipe is full.
void LspSession::sendRaw(std::string_view bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!bytes.empty())
    {
        const ssize_t n = ::write(m_in, bytes.data(), bytes.size());
        if (n > 0)
        {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
        {
            ADD_FAILURE() << "the server's input is closed";
            return;
        }
        // Read what the server writes meanwhile, so neither side blocks the other.
        pollfd fds[3] = {{m_in, POLLOUT, 0}, {m_out, POLLIN, 0}, {m_errFd, POLLIN, 0}};
        ::poll(fds, 3, 100);
        // A descriptor that is already -1 is ignored by poll and has no revents. Passing the
        // current time makes pump take only what is ready, without waiting.
        if (fds[1].revents || fds[2].revents)
            pump(std::chrono::steady_clock::now());
        if (std::chrono::steady_clock::now() > deadline)
        {
            ADD_FAILURE() << "the server does not read its input";
            return;
        }
    }
}

// Content-Length counts bytes, not characters: {} is sent with length 2, a body holding just a
// quoted é with length 4.
void LspSession::send(std::string_view json)
{
    sendRaw("Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + std::string(json));
}

// params is inserted as it stands and must not be empty, or the message is no JSON. Only the
// method is quoted and escaped.
void LspSession::notify(std::string_view method, std::string_view params)
{
    send(R"({"jsonrpc":"2.0","method":)" + jsonString(method) + R"(,"params":)" +
         std::string(params) + "}");
}

// Does not wait, so several requests can be under way and their answers collected with response in
// any order. Empty params leave the member out altogether.
std::int64_t LspSession::request(std::string_view method, std::string_view params)
{
    const std::int64_t id = m_nextId++;
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":)" + jsonString(method) +
         (params.empty() ? std::string() : R"(,"params":)" + std::string(params)) + "}");
    return id;
}

Message LspSession::response(std::int64_t id)
{
    auto message = waitFor(
        [id](const rapidjson::Value& m)
        {
            // A request from the server also has an id, numbered by the server, and may share
            // ours; only an answer has no method. The type check comes before GetInt64, which
            // requires an integer, so an error answer with a null id is passed over.
            const auto it = m.FindMember("id");
            return it != m.MemberEnd() && it->value.IsInt64() && it->value.GetInt64() == id &&
                   !m.HasMember("method");
        });
    if (!message)
        ADD_FAILURE() << "no answer to request " << id << "; stderr: " << m_err;
    return message;
}

// Each publication is handed out once, so asking again for the same version waits for the next
// one. A negative version skips the comparison.
Message LspSession::diagnostics(std::string_view uri, std::int64_t version)
{
    auto message = waitFor(
        [&](const rapidjson::Value& m)
        {
            return stringOf(m, "/method") == "textDocument/publishDiagnostics" &&
                   stringOf(m, "/params/uri") == uri &&
                   (version < 0 || intOf(m, "/params/version") == version);
        });
    if (!message)
        ADD_FAILURE() << "no diagnostics for " << uri << " version " << version
                      << "; stderr: " << m_err;
    return message;
}

void LspSession::roundTrip()
{
    // An unknown method is answered at once, after everything the server had to say before.
    response(request("velto/roundTrip", "{}"));
}

Message LspSession::initialize(std::string_view capabilities,
                               std::string_view initializationOptions)
{
    std::string params =
        R"({"processId":null,"rootUri":null,"capabilities":)" + std::string(capabilities);
    if (!initializationOptions.empty())
        params += R"(,"initializationOptions":)" + std::string(initializationOptions);
    params += "}";
    // The answer is awaited before initialized goes out, as the protocol orders it.
    auto result = response(request("initialize", params));
    notify("initialized", "{}");
    return result;
}

void LspSession::open(std::string_view uri, std::string_view languageId, std::int64_t version,
                      std::string_view text)
{
    notify("textDocument/didOpen", R"({"textDocument":{"uri":)" + jsonString(uri) +
                                       R"(,"languageId":)" + jsonString(languageId) +
                                       R"(,"version":)" + std::to_string(version) + R"(,"text":)" +
                                       jsonString(text) + "}}");
}

Message LspSession::waitFor(const Predicate& matches, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // i is not reset after a pump: messages already looked at did not match this predicate and
    // need no second look. Those left untaken stay available to later calls with another
    // predicate.
    for (std::size_t i = 0;;)
    {
        for (; i < m_messages.size(); ++i)
            if (!m_taken[i] && matches(*m_messages[i]))
            {
                m_taken[i] = true;
                return m_messages[i];
            }
        // With a limit of 0 nothing is read, so only messages received earlier can match.
        if (std::chrono::steady_clock::now() >= deadline || !pump(deadline))
        {
            // What came in with the last read still counts.
            for (; i < m_messages.size(); ++i)
                if (!m_taken[i] && matches(*m_messages[i]))
                {
                    m_taken[i] = true;
                    return m_messages[i];
                }
            return nullptr;
        }
    }
}

// Waits until the deadline at most and does one read per ready stream. True says only that the
// output is still open, not that a message came, so callers loop and check their own deadline.
bool LspSession::pump(std::chrono::steady_clock::time_point deadline)
{
    if (m_out < 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    const int ready = ::poll(fds, m_errFd >= 0 ? 2 : 1,
                             static_cast<int>(std::max<std::int64_t>(0, left.count())));
    // A timeout or an interrupted poll is no end of output.
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    char chunk[65536];
    // Standard error is drained too, or a server writing much of it would block on a full pipe. At
    // its end it is closed, because poll would otherwise report the hang-up at once each time.
    if (m_errFd >= 0 && fds[1].revents)
    {
        const ssize_t n = ::read(m_errFd, chunk, sizeof chunk);
        if (n > 0)
            m_err.append(chunk, static_cast<std::size_t>(n));
        else
        {
            ::close(m_errFd);
            m_errFd = -1;
        }
    }
    if (fds[0].revents)
    {
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
        {
            ::close(m_out);
            m_out = -1;
            return false;
        }
        // A read can end in the middle of a frame or hold several, so the bytes are collected
        // before they are split.
        m_buffer.append(chunk, static_cast<std::size_t>(n));
        parseFrames();
    }
    return true;
}

void LspSession::parseFrames()
{
    for (;;)
    {
        // For "Content-Length: 2\r\n\r\n{}" end is 17, the body starts at 21 and the frame is
        // complete at 23 bytes. An incomplete frame stays in m_buffer for the next read.
        const auto end = m_buffer.find("\r\n\r\n");
        if (end == std::string::npos)
            return;
        const std::string header = m_buffer.substr(0, end);
        const auto colon = header.find(':');
        EXPECT_EQ(header.substr(0, colon), "Content-Length") << header;
        const std::size_t length = std::stoul(header.substr(colon + 1));
        if (m_buffer.size() < end + 4 + length)
            return;
        auto document = std::make_shared<rapidjson::Document>();
        // Parse copies the strings into the document, so the buffer can be erased afterwards.
        document->Parse(m_buffer.data() + end + 4, length);
        EXPECT_FALSE(document->HasParseError()) << m_buffer.substr(end + 4, length);
        m_buffer.erase(0, end + 4 + length);
        m_messages.push_back(std::move(document));
        // m_taken runs parallel to m_messages and must grow with it, since waitFor uses one index
        // for both.
        m_taken.push_back(false);
    }
}

// The server sees the end of its input, as this is the last write end. Calling it again does
// nothing.
void LspSession::closeInput()
{
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

int LspSession::waitForExit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_reaped)
    {
        // WNOHANG returns at once while the server runs, which leaves the loop free to read its
        // output.
        const pid_t done = ::waitpid(m_pid, &m_status, WNOHANG);
        if (done == m_pid)
        {
            m_reaped = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        // Keep reading so a server writing its last messages is not blocked.
        if (!pump(std::min(deadline,
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(20))))
        {
            // Once the output has ended pump returns immediately; this empty poll sleeps 10 ms so
            // that the loop does not spin until the exit.
            pollfd none{};
            ::poll(&none, 0, 10);
        }
    }
    // A server ended by a signal gives -1, the same as a timeout. After the child is reaped,
    // further calls return the same status.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}
} // namespace lsptest
