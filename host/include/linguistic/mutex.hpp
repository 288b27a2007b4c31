// The process-wide linguistic mutex shared by every linguistic service of the host.
#pragma once

#include <mutex>

namespace linguistic
{
std::recursive_mutex& GetLinguMutex();
} // namespace linguistic
