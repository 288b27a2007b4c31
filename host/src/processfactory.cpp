// The process component context and its named values.
#include <comphelper/processfactory.hpp>

namespace comphelper
{
xoa::uno::Any ComponentContext::getValueByName(const OUString& name)
{
    std::lock_guard guard(m_mutex);
    // Looking up with find rather than operator[] keeps a query for an unknown name from inserting
    // an empty entry; such a name yields an empty Any.
    const auto it = m_values.find(name);
    return it == m_values.end() ? xoa::uno::Any() : it->second;
}

void ComponentContext::setValue(const OUString& name, xoa::uno::Any value)
{
    std::lock_guard guard(m_mutex);
    m_values[name] = std::move(value);
}

void ComponentContext::removeValue(const OUString& name)
{
    std::lock_guard guard(m_mutex);
    m_values.erase(name);
}

namespace
{
std::mutex g_contextMutex;

// The caller must hold g_contextMutex for as long as it uses the returned reference, since the
// static itself is shared and unguarded.
xoa::uno::Reference<xoa::uno::XComponentContext>& processContext()
{
    static xoa::uno::Reference<xoa::uno::XComponentContext> context;
    return context;
}
} // namespace

xoa::uno::Reference<xoa::uno::XComponentContext> getProcessComponentContext()
{
    std::lock_guard guard(g_contextMutex);
    auto& context = processContext();
    // Check and creation happen under one lock, so two threads making the first call get the same
    // context. An empty reference passed to setProcessComponentContext also leads here on the next
    // call.
    if (!context)
        context = new ComponentContext;
    return context;
}

xoa::uno::Reference<ComponentContext> getProcessContextImpl()
{
    // A context installed by setProcessComponentContext may be of another class: then empty.
    auto context = getProcessComponentContext();
    return xoa::uno::Reference<ComponentContext>(dynamic_cast<ComponentContext*>(context.get()));
}

void setProcessComponentContext(const xoa::uno::Reference<xoa::uno::XComponentContext>& context)
{
    std::lock_guard guard(g_contextMutex);
    processContext() = context;
}
} // namespace comphelper
