// velto's commands: check, probe, info, serve and lsp. Each returns the program's exit status.
#pragma once

#include "arguments.hpp"

namespace velto::cli
{
namespace exitstatus
{
inline constexpr int CLEAN = 0;    // everything checked, no findings
inline constexpr int FINDINGS = 1; // everything checked, at least one finding
inline constexpr int USAGE = 2;    // usage or settings error
inline constexpr int NOT_CHECKED =
    3; // at least one paragraph not checked (or server not reachable)
} // namespace exitstatus

int runCheck(const Arguments& args);
int runProbe(const Arguments& args);
int runInfo(const Arguments& args);
int runServe(const Arguments& args);
int runLsp(const Arguments& args);
} // namespace velto::cli
