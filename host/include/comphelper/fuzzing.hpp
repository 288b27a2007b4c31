// The fuzzing-mode switch. In fuzzing mode configuration reads give defaults and the
// component never contacts a server. Off unless a program or test turns it on.
#pragma once

#include <hostapi/export.hpp>

namespace comphelper
{
VELTO_HOST_API bool IsFuzzing();
VELTO_HOST_API void setFuzzing(bool on);
} // namespace comphelper
