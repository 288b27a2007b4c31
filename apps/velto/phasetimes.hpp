// Phase times for the benchmarks: with $VELTO_TIMING set, "velto-timing PHASE SECONDS" on standard
// error at each phase of a run, SECONDS on the monotonic clock (the one Python's time.monotonic
// reads), so that a caller can split a run into its parts.
#pragma once

#include <string_view>

namespace velto::cli
{
void notePhase(std::string_view phase);
} // namespace velto::cli
