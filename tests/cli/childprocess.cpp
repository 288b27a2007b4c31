// ChildProcess: posix_spawn with three pipes and a poll loop with a deadline.
#include "childprocess.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest
{
namespace
{
void makePipe(int fds[2])
{
    // Close-on-exec keeps the pipe ends out of the child, apart from the copies made for its
    // standard streams. A child that inherited the write end of its own standard input would never
    // see end of file there.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // The value -1 marks a closed pipe. It makes a second call harmless, and pump and readLine
    // test for it.
    fd = -1;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into the given
// strings, so the vector must outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}
} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment, std::string input)
    : m_input(std::move(input))
{
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made by dup2 do not carry the close-on-exec flag, so they stay open in the
    // new program while the originals close.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Copies, because posix_spawn takes pointers to non-const characters.
    std::vector<std::string> argv = args, envp = environment;
    auto argp = pointers(argv), envpp = pointers(envp);
    const int rc =
        posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, argp.data(), envpp.data());
    // The child's ends are closed here as well. While this process still held the write end of an
    // output pipe, read would never report end of file and finish would run to its limit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    // posix_spawn returns the error number instead of setting errno. The pipes are closed by hand
    // because the destructor does not run for an object whose constructor throws.
    if (rc != 0)
    {
        closeFd(m_in);
        closeFd(m_out);
        closeFd(m_err);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    // With a blocking pipe, a long input could hang both sides: this process in write, the child
    // on a full output pipe that nobody reads.
    fcntl(m_in, F_SETFL, O_NONBLOCK);
    if (m_input.empty())
        closeFd(m_in);
    // A child that stops reading must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess()
{
    // After finish has reaped the child its number may belong to another process, so no signal may
    // be sent then.
    if (!m_reaped && m_pid > 0)
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
    closeFd(m_in);
    closeFd(m_out);
    closeFd(m_err);
}

// Polls the open pipes once, then writes what the child accepts and reads what it offers. True
// does not mean progress: it also comes back after a timeout, so callers must check the clock
// themselves.
bool ChildProcess::pump(std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[3];
    int n = 0;
    if (m_in >= 0)
        fds[n++] = {m_in, POLLOUT, 0};
    if (m_out >= 0)
        fds[n++] = {m_out, POLLIN, 0};
    if (m_err >= 0)
        fds[n++] = {m_err, POLLIN, 0};
    if (n == 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return true;
    if (::poll(fds, n, static_cast<int>(left.count())) <= 0)
        return true;
    for (int i = 0; i < n; ++i)
    {
        if (fds[i].revents == 0)
            continue;
        if (fds[i].fd == m_in)
        {
            const ssize_t w = ::write(m_in, m_input.data() + m_written, m_input.size() - m_written);
            if (w > 0)
                m_written += static_cast<std::size_t>(w);
            // EAGAIN only means the pipe is full, so the rest waits for a later round. A child
            // that closed its input early gives EPIPE, which ends the writing without failing the
            // test.
            if ((w < 0 && errno != EAGAIN) || m_written == m_input.size())
                closeFd(m_in);
            continue;
        }
        char buffer[65536];
        // A hang-up without data also leads here; read then returns 0 and the pipe is closed.
        const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
        if (r > 0)
            (fds[i].fd == m_out ? m_outText : m_errText)
                .append(buffer, static_cast<std::size_t>(r));
        else if (r == 0 || errno != EINTR)
            closeFd(fds[i].fd == m_out ? m_out : m_err);
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true)
    {
        // Text already collected is searched before the pipe and the clock are looked at, so
        // buffered lines still come out after end of output. With "a\nb\n" the first call returns
        // "a" and moves m_outRead to 2, the next returns "b". A last line without a newline is not
        // returned but stays in the text that finish hands over.
        if (const auto newline = m_outText.find('\n', m_outRead); newline != std::string::npos)
        {
            std::string line = m_outText.substr(m_outRead, newline - m_outRead);
            m_outRead = newline + 1;
            return line;
        }
        if (m_out < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        pump(deadline);
    }
}

void ChildProcess::sendSignal(int signal)
{
    if (!m_reaped && m_pid > 0)
        ::kill(m_pid, signal);
}

ProcessResult ChildProcess::finish(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ProcessResult result;
    while (std::chrono::steady_clock::now() < deadline && pump(deadline))
    {
    }
    // The output is closed; wait (bounded) for the exit itself.
    pid_t done = 0;
    // waitpid comes first in the condition, so a child that has already ended is reaped even when
    // the deadline has passed. The poll without descriptors is just a sleep of 10 ms.
    while ((done = ::waitpid(m_pid, &m_status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        ::poll(nullptr, 0, 10);
    // Zero means the child still runs. After the kill the status shows SIGKILL, so a timed-out
    // result also has its signal set, and exitCode stays -1.
    if (done == 0)
    {
        result.timedOut = true;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
    m_reaped = true;
    if (WIFEXITED(m_status))
        result.exitCode = WEXITSTATUS(m_status);
    else if (WIFSIGNALED(m_status))
        result.signal = WTERMSIG(m_status);
    // All the output from the start, including lines that readLine has returned before.
    result.out = m_outText;
    result.err = m_errText;
    return result;
}
} // namespace clitest
