// The standard answer of XServiceInfo::supportsService.
#pragma once

#include <hostapi/export.hpp>

#include <xoa/lang.hpp>

namespace cppu
{
// True when the name equals, code unit for code unit, one of the supported service names.
VELTO_HOST_API bool supportsService(xoa::lang::XServiceInfo* info, const OUString& serviceName);
} // namespace cppu
