// The process-wide linguistic mutex shared by every linguistic service of the host.
#pragma once

#include <hostapi/export.hpp>

#include <mutex>

namespace linguistic
{
VELTO_HOST_API std::recursive_mutex& GetLinguMutex();
} // namespace linguistic
