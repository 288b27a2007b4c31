// com.vix.orel.util: change notification of hierarchical data.
#pragma once

#include <xoa/lang.hpp>

namespace com::vix::orel::util
{
// Declares the event data and the two interfaces by which an object that holds hierarchical data
// reports changes. A notifier takes listeners, and each report hands a listener one ChangesEvent
// that carries a whole batch of ElementChange records.
struct ElementChange
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.util.ElementChange";
    uno::Any Accessor; // the changed element's path below the notifying node, as a string
    uno::Any Element;  // the new value
    uno::Any ReplacedElement;
};

struct ChangesEvent : lang::EventObject
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.util.ChangesEvent";
    // ConfigurationAccess puts its node path here as a string; the Accessor of each change is
    // relative to it.
    uno::Any Base;
    uno::Sequence<ElementChange> Changes;
};

class XChangesListener : public lang::XEventListener
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.util.XChangesListener";
    using BaseInterface = lang::XEventListener;
    virtual void changesOccurred(const ChangesEvent& event) = 0;

protected:
    // Protected, so that outside code cannot delete a listener through this interface; its
    // lifetime is left to the references.
    ~XChangesListener() = default;
};

class XChangesNotifier : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.util.XChangesNotifier";
    using BaseInterface = uno::XInterface;
    virtual void addChangesListener(const uno::Reference<XChangesListener>& listener) = 0;
    virtual void removeChangesListener(const uno::Reference<XChangesListener>& listener) = 0;

protected:
    ~XChangesNotifier() = default;
};
} // namespace com::vix::orel::util
