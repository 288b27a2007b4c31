// com.vix.orel.container: access to named elements.
#pragma once

#include <xoa/uno.hpp>

namespace com::vix::orel::container
{
class XNameAccess : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.container.XNameAccess";
    using BaseInterface = uno::XInterface;
    // Throws NoSuchElementException for an unknown name.
    virtual uno::Any getByName(const OUString& name) = 0;
    virtual uno::Sequence<OUString> getElementNames() = 0;
    virtual bool hasByName(const OUString& name) = 0;

protected:
    ~XNameAccess() = default;
};
} // namespace com::vix::orel::container
