// A child process for end-to-end tests: spawned with its own arguments, environment and
// standard input, its output collected, everything bounded by a deadline.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest
{
struct ProcessResult
{
    int exitCode = -1;     // -1 when it ended by a signal or was killed at the deadline
    int signal = 0;        // the signal that ended it, if one did
    bool timedOut = false; // killed at the deadline
    std::string out, err;
};

class ChildProcess
{
public:
    // args[0] is the program file. Standard input gets `input`, then end of file.
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 std::string input = {});
    // Kills the process if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output (without its newline), or nothing at end of output or
    // when the limit passed.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    void sendSignal(int signal);
    // Collects the rest of the output until the process ends; kills it at the limit.
    ProcessResult finish(std::chrono::milliseconds limit);

private:
    // One round of waiting for the pipes; false once all are closed.
    bool pump(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    std::string m_input;
    std::size_t m_written = 0;
    std::string m_outText, m_errText;
    std::size_t m_outRead = 0; // how much of m_outText readLine has handed out
    bool m_reaped = false;
    int m_status = 0;
};
} // namespace clitest
