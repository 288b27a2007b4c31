// XComponentContext: named values of the process, among them the singletons.
#pragma once

#include <xoa/uno/any.hpp>

namespace com::vix::orel::uno
{
class XComponentContext : public XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.uno.XComponentContext";
    using BaseInterface = XInterface;
    // An empty Any when the context has no such value.
    virtual Any getValueByName(const OUString& name) = 0;

protected:
    ~XComponentContext() = default;
};
} // namespace com::vix::orel::uno
