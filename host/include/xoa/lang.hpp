// com.vix.orel.lang: locales, events, service info and factories.
#pragma once

#include <xoa/uno.hpp>

namespace com::vix::orel::lang
{
// Components meet their callers through these abstract interfaces, which derive from XInterface,
// while Locale and EventObject are plain records passed to them. A factory creates an object by
// service name and returns it as a bare XInterface reference, which the caller queries for the
// interface it wants.
struct Locale
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.lang.Locale";
    OUString Language;
    OUString Country;
    OUString Variant;

    // Memberwise and exact: a Locale of "en" and "US" does not equal one of "en" with an empty
    // Country.
    friend bool operator==(const Locale&, const Locale&) = default;
};

struct EventObject
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.lang.EventObject";
    // A counted reference, so each copy of the event keeps its source alive until that copy is
    // destroyed.
    uno::Reference<uno::XInterface> Source;
};

class XEventListener : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.lang.XEventListener";
    using BaseInterface = uno::XInterface;
    virtual void disposing(const EventObject& source) = 0;

protected:
    // Protected and not virtual, so an object is ended by release() and not by delete on an
    // interface pointer.
    ~XEventListener() = default;
};

class XServiceInfo : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.lang.XServiceInfo";
    using BaseInterface = uno::XInterface;
    virtual OUString getImplementationName() = 0;
    virtual bool supportsService(const OUString& serviceName) = 0;
    virtual uno::Sequence<OUString> getSupportedServiceNames() = 0;

protected:
    ~XServiceInfo() = default;
};

class XServiceDisplayName : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.lang.XServiceDisplayName";
    using BaseInterface = uno::XInterface;
    virtual OUString getServiceDisplayName(const Locale& locale) = 0;

protected:
    ~XServiceDisplayName() = default;
};

class XMultiServiceFactory : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.lang.XMultiServiceFactory";
    using BaseInterface = uno::XInterface;
    virtual uno::Reference<uno::XInterface> createInstance(const OUString& serviceName) = 0;
    virtual uno::Reference<uno::XInterface>
    createInstanceWithArguments(const OUString& serviceName,
                                const uno::Sequence<uno::Any>& arguments) = 0;
    virtual uno::Sequence<OUString> getAvailableServiceNames() = 0;

protected:
    ~XMultiServiceFactory() = default;
};
} // namespace com::vix::orel::lang
