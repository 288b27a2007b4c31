// Loading libvelto.so as the office suite's component loader does: dlopen, the exported factory,
// then only the service interfaces.
#pragma once

#include <xoa/beans.hpp>
#include <xoa/lang.hpp>
#include <xoa/linguistic2.hpp>

#include <stdexcept>
#include <string>

namespace velto::cli
{
class ComponentLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The service object and the interfaces the program uses; any of them may be empty when the
// object does not offer it.
struct Component
{
    xoa::uno::Reference<xoa::uno::XInterface> object;
    xoa::uno::Reference<xoa::linguistic2::XProofreader> proofreader;
    xoa::uno::Reference<xoa::linguistic2::XSupportedLocales> locales;
    xoa::uno::Reference<xoa::lang::XServiceInfo> serviceInfo;
    xoa::uno::Reference<xoa::lang::XServiceDisplayName> displayName;
    xoa::uno::Reference<xoa::beans::XPropertyAccess> properties;
};

// $VELTO_COMPONENT when set, else the component in the library folder of the install layout,
// relative to the running program (../lib/libvelto.so.0.1 or ../lib/<multiarch>/libvelto.so.0.1).
std::string componentPath();

// Loads the library (it stays loaded until the process ends) and creates the service object.
// Throws ComponentLoadError naming the file when it cannot be loaded, has no factory, or the
// object is not a proofreader.
Component loadComponent(const std::string& path);
} // namespace velto::cli
