// The process component context. A program or test registers the singletons it wants
// (for example "/singletons/com.vix.orel.configuration.theDefaultProvider") or leaves them out.
#pragma once

#include <hostapi/export.hpp>

#include <cppu/implbase.hpp>
#include <xoa/uno/componentcontext.hpp>

#include <map>
#include <mutex>

namespace comphelper
{
// A context of named values; thread-safe.
class VELTO_HOST_API ComponentContext final
    : public cppu::WeakImplHelper<xoa::uno::XComponentContext>
{
public:
    xoa::uno::Any getValueByName(const OUString& name) override;
    void setValue(const OUString& name, xoa::uno::Any value);
    void removeValue(const OUString& name);

private:
    std::mutex m_mutex;
    std::map<OUString, xoa::uno::Any> m_values;
};

// The context of this process; created empty on first use.
VELTO_HOST_API xoa::uno::Reference<xoa::uno::XComponentContext> getProcessComponentContext();
// The same object as its concrete class, for registering values; empty when the process
// context was replaced by an object of another class.
VELTO_HOST_API xoa::uno::Reference<ComponentContext> getProcessContextImpl();
// Replaces the process context (an empty reference restores a fresh, empty one).
VELTO_HOST_API void
setProcessComponentContext(const xoa::uno::Reference<xoa::uno::XComponentContext>& context);
} // namespace comphelper
