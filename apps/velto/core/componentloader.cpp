// The component loader of velto.
#include "core/componentloader.hpp"

#include <velto/installlayout.hpp>
#include <xoa/uno/componentcontext.hpp>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace velto::cli
{
namespace
{
// Finds the component's library, loads it and asks its exported factory for one object, from which
// every other interface is queried. componentPath only works out a file name; loadComponent takes
// any path, so a failure shows up there, as a ComponentLoadError containing that path. A Component
// is returned only once it has both a proofreader and locales.
constexpr const char* FACTORY = "lingucomponent_Velto_get_implementation";

using Factory = xoa::uno::XInterface* (*)(xoa::uno::XComponentContext*,
                                          const xoa::uno::Sequence<xoa::uno::Any>&);
} // namespace

std::string componentPath()
{
    // An empty variable counts as unset. A set one is returned unchecked, even if no such file
    // exists.
    if (const char* named = std::getenv("VELTO_COMPONENT"); named && *named)
        return named;
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without the program's own path only the bare file name is left, which dlopen looks up in the
    // library search path.
    if (error)
        return velto::layout::COMPONENT_FILE_NAME;
    // The ".." is folded in the text alone: /usr/bin with ../lib gives /usr/lib.
    return (self.parent_path() / velto::layout::BINDIR_TO_LIBDIR /
            velto::layout::COMPONENT_FILE_NAME)
        .lexically_normal()
        .string();
}

Component loadComponent(const std::string& path)
{
    // Never closed: the host keeps objects (listeners, weak references) whose code lives in it
    // until the process ends.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        // Reading dlerror also clears it, so the text is fetched once and kept.
        const char* why = dlerror();
        throw ComponentLoadError("cannot load the component " + path + ": " +
                                 (why ? why : "unknown error"));
    }
    const auto factory = reinterpret_cast<Factory>(dlsym(library, FACTORY));
    if (!factory)
        throw ComponentLoadError("the component " + path + " has no " + FACTORY);

    Component c;
    // The factory hands over one reference: it belongs to us now.
    c.object =
        xoa::uno::Reference<xoa::uno::XInterface>(factory(nullptr, {}), xoa::uno::SAL_NO_ACQUIRE);
    if (!c.object)
        throw ComponentLoadError("the component " + path + " created no service object");
    c.proofreader =
        xoa::uno::Reference<xoa::linguistic2::XProofreader>(c.object, xoa::uno::UNO_QUERY);
    c.locales =
        xoa::uno::Reference<xoa::linguistic2::XSupportedLocales>(c.object, xoa::uno::UNO_QUERY);
    c.serviceInfo = xoa::uno::Reference<xoa::lang::XServiceInfo>(c.object, xoa::uno::UNO_QUERY);
    c.displayName =
        xoa::uno::Reference<xoa::lang::XServiceDisplayName>(c.object, xoa::uno::UNO_QUERY);
    c.properties = xoa::uno::Reference<xoa::beans::XPropertyAccess>(c.object, xoa::uno::UNO_QUERY);
    // The other three interfaces may stay empty, so callers must test them before use.
    if (!c.proofreader || !c.locales)
        throw ComponentLoadError("the component " + path + " is not a proofreader");
    return c;
}
} // namespace velto::cli
