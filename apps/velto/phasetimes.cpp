// One getenv per process; nothing is written unless $VELTO_TIMING is set.
#include "phasetimes.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace velto::cli
{
void notePhase(std::string_view phase)
{
    static const bool enabled = std::getenv("VELTO_TIMING") != nullptr;
    if (!enabled)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string name(phase);
    std::fprintf(stderr, "velto-timing %s %.6f\n", name.c_str(),
                 static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}
} // namespace velto::cli
