// Change watch: the default configuration provider, the configuration access objects it
// creates for a node, and the singleton getter of the process context.
#include "configurationimpl.hpp"

#include <comphelper/processfactory.hpp>
#include <logging/log.hpp>
#include <xoa/beans.hpp>

#include <algorithm>

namespace config::detail
{
namespace
{
// Gives access to configuration nodes as objects and tells listeners about changes below them. A
// provider, published in the process context under a singleton name, checks the requested node
// path and creates a ConfigurationAccess, which reads its values from the one shared store on each
// call. Every access object registers with the store when it is created and unregisters in its
// destructor; in between, notifyChanges passes changes on to its listeners. The listener list has
// its own mutex, which is released before a listener is called.
constexpr std::u16string_view ACCESS_SERVICE = u"com.vix.orel.configuration.ConfigurationAccess";
constexpr std::u16string_view PROVIDER_SINGLETON =
    u"/singletons/com.vix.orel.configuration.theDefaultProvider";
constexpr std::string_view LOG_AREA = "config";

ConfigurationStore::Impl& store()
{
    return ConfigurationStore::instance().impl();
}

OUString childPath(const OUString& node, std::u16string_view name)
{
    // The root already ends in a slash: "/" and "a" give "/a", while "/a" and "b" give "/a/b".
    return node == u"/" ? u"/"_ustr + name : node + u"/" + name;
}

class DefaultProvider final : public cppu::WeakImplHelper<xoa::lang::XMultiServiceFactory>
{
public:
    xoa::uno::Reference<xoa::uno::XInterface> createInstance(const OUString& serviceName) override
    {
        // The argument list is empty, so this call always ends in an exception: an access object
        // cannot be made without a node path.
        return createInstanceWithArguments(serviceName, {});
    }

    xoa::uno::Reference<xoa::uno::XInterface>
    createInstanceWithArguments(const OUString& serviceName,
                                const xoa::uno::Sequence<xoa::uno::Any>& arguments) override
    {
        if (serviceName != ACCESS_SERVICE)
            throw xoa::uno::Exception(u"unknown configuration service \""_ustr + serviceName +
                                      u"\"");
        std::optional<OUString> nodePath;
        for (const auto& argument : arguments)
        {
            // Named arguments other than "nodepath" carry options this configuration does not have.
            xoa::uno::Any value;
            // Both argument forms are accepted, NamedValue being tried first; an argument of
            // neither form is skipped like an unknown option.
            if (const auto named = argument.tryGet<xoa::beans::NamedValue>();
                named && named->Name == u"nodepath")
                value = named->Value;
            else if (const auto property = argument.tryGet<xoa::beans::PropertyValue>();
                     property && property->Name == u"nodepath")
                value = property->Value;
            else
                continue;
            // If "nodepath" is given more than once, the last one wins, but a value that is not a
            // string is refused wherever it stands.
            nodePath = value.tryGet<OUString>();
            if (!nodePath)
                throw xoa::uno::IllegalArgumentException(
                    u"configuration argument \"nodepath\" is not a string"_ustr);
        }
        if (!nodePath)
            throw xoa::uno::IllegalArgumentException(
                u"configuration access needs a \"nodepath\" argument"_ustr);
        if (!isWellFormedPath(*nodePath))
            throw xoa::uno::IllegalArgumentException(
                u"not an absolute configuration path: \""_ustr + *nodePath + u"\"");
        // A node exists only while a value is stored below it, so the path of a single value is
        // refused here too unless something lies below it.
        if (!store().isNode(*nodePath))
            throw xoa::uno::NoSuchElementException(u"no configuration node \""_ustr + *nodePath +
                                                   u"\"");
        return ConfigurationAccess::create(*nodePath);
    }

    xoa::uno::Sequence<OUString> getAvailableServiceNames() override
    {
        return {OUString(ACCESS_SERVICE)};
    }
};
} // namespace

xoa::uno::Reference<xoa::uno::XInterface> ConfigurationAccess::create(const OUString& node)
{
    // This reference must exist before the object is passed on: a new object has no owner yet, and
    // releasing a temporary reference to it could otherwise destroy it during registration.
    xoa::uno::Reference<ConfigurationAccess> object(new ConfigurationAccess(node));
    // The cast to OWeakObject names one base to convert from, since the object implements more
    // than one interface.
    const xoa::uno::Reference<xoa::uno::XInterface> self(
        static_cast<cppu::OWeakObject*>(object.get()));
    // The id is kept for the destructor, which needs it to take the registration out again.
    object->m_registration = store().registerAccess(node, self, object.get());
    return self;
}

ConfigurationAccess::~ConfigurationAccess()
{
    // The registry entry holds a raw pointer to this object, so it has to go before the object
    // does.
    store().unregisterAccess(m_registration);
    std::vector<std::shared_ptr<Entry>> listeners;
    {
        std::lock_guard lock(m_mutex);
        // The entries move to a local list so that the listeners are called without the lock;
        // m_mutex is not recursive, and a call back into this object would block on it.
        listeners.swap(m_listeners);
    }
    // The object is going: the event carries no source, since nothing may take a reference now.
    const xoa::lang::EventObject event;
    for (const auto& entry : listeners)
    {
        entry->registered = false;
        try
        {
            entry->listener->disposing(event);
        }
        catch (const std::exception& e)
        {
            // The exception must end here: one that leaves a destructor terminates the program.
            logging::warn(LOG_AREA, std::string("listener failed in disposing: ") + e.what());
        }
    }
}

xoa::uno::Any ConfigurationAccess::getByName(const OUString& name)
{
    // The empty name needs its own test because "/" alone is a well-formed path, the root. A name
    // may span several levels: "Style/Fillers" is checked as "/Style/Fillers", while "/Style"
    // becomes "//Style" and has an empty segment.
    if (name.isEmpty() || !isWellFormedPath(u"/"_ustr + name))
        throw xoa::uno::NoSuchElementException(u"no element \""_ustr + name + u"\" in " + m_node);
    const OUString path = childPath(m_node, name);
    // A stored value comes before a node of the same path. A stored void value is found as well
    // and returned as a void Any, not reported as missing.
    if (auto value = store().find(path))
        return *value;
    // An inner node is returned as a new access object on every call, with its own listener list.
    if (store().isNode(path))
        return xoa::uno::Any(create(path));
    throw xoa::uno::NoSuchElementException(u"no element \""_ustr + name + u"\" in " + m_node);
}

xoa::uno::Sequence<OUString> ConfigurationAccess::getElementNames()
{
    return xoa::uno::Sequence<OUString>(store().childNames(m_node));
}

bool ConfigurationAccess::hasByName(const OUString& name)
{
    if (name.isEmpty() || !isWellFormedPath(u"/"_ustr + name))
        return false;
    // Looks in the same two places as getByName, but without creating an access object for an
    // inner node.
    const OUString path = childPath(m_node, name);
    return store().find(path).has_value() || store().isNode(path);
}

void ConfigurationAccess::addChangesListener(
    const xoa::uno::Reference<xoa::util::XChangesListener>& listener)
{
    if (!listener)
        return;
    std::lock_guard lock(m_mutex);
    // A listener added twice is kept once, so it gets each event once and a single removal is
    // enough.
    if (std::any_of(m_listeners.begin(), m_listeners.end(),
                    [&](const auto& e) { return e->listener == listener; }))
        return;
    auto entry = std::make_shared<Entry>();
    entry->listener = listener;
    m_listeners.push_back(std::move(entry));
}

void ConfigurationAccess::removeChangesListener(
    const xoa::uno::Reference<xoa::util::XChangesListener>& listener)
{
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                     [&](const auto& e) { return e->listener == listener; });
        if (it == m_listeners.end())
            return;
        removed = *it;
        // A running notification works on its own copy of the list but shares the entries, so
        // clearing this flag reaches it where erasing from m_listeners would not.
        removed->registered = false;
        m_listeners.erase(it);
    }
    // `removed` goes out of scope here, without the lock: the listener's destructor may call back.
}

void ConfigurationAccess::notifyChanges(const xoa::uno::Sequence<xoa::util::ElementChange>& changes)
{
    std::vector<std::shared_ptr<Entry>> listeners;
    {
        std::lock_guard lock(m_mutex);
        // Copies the pointers, not the entries. A listener added while this notification runs is
        // not in the copy and first hears of the next change.
        listeners = m_listeners;
    }
    xoa::util::ChangesEvent event;
    // This reference also keeps the object alive during the loop, even if a listener gives up the
    // last other one.
    event.Source = xoa::uno::Reference<xoa::uno::XInterface>(static_cast<cppu::OWeakObject*>(this));
    event.Base = xoa::uno::Any(m_node);
    event.Changes = changes;
    for (const auto& entry : listeners)
    {
        // A listener removed by an earlier one during this notification is not called any more.
        if (!entry->registered)
            continue;
        try
        {
            entry->listener->changesOccurred(event);
        }
        catch (const xoa::uno::Exception& e)
        {
            // A listener that fails with this kind of exception is logged and the next one still
            // gets its call.
            logging::warn(LOG_AREA, std::string("changes listener of ") + m_node.toStdString() +
                                        " failed: " + e.what());
        }
    }
}
} // namespace config::detail

namespace config
{
xoa::uno::Reference<xoa::lang::XMultiServiceFactory> createDefaultProvider()
{
    return xoa::uno::Reference<xoa::lang::XMultiServiceFactory>(new detail::DefaultProvider);
}

void registerDefaultProvider()
{
    // The provider is stored as a plain XInterface; theDefaultProvider::get() asks for the factory
    // interface when it takes the value out.
    comphelper::getProcessContextImpl()->setValue(
        OUString(detail::PROVIDER_SINGLETON),
        xoa::uno::Any(xoa::uno::Reference<xoa::uno::XInterface>(createDefaultProvider().get())));
}

void unregisterDefaultProvider()
{
    comphelper::getProcessContextImpl()->removeValue(OUString(detail::PROVIDER_SINGLETON));
}
} // namespace config

namespace com::vix::orel::configuration
{
uno::Reference<lang::XMultiServiceFactory>
theDefaultProvider::get(const uno::Reference<uno::XComponentContext>& context)
{
    uno::Reference<lang::XMultiServiceFactory> provider;
    // The result of extract() is not looked at: a null context and a value that is no factory both
    // leave the provider null, and the test below turns that into the exception.
    if (context)
        context->getValueByName(OUString(config::detail::PROVIDER_SINGLETON)).extract(provider);
    if (!provider)
        throw uno::DeploymentException(u"component context fails to supply singleton "
                                       u"com.vix.orel.configuration.theDefaultProvider of type "
                                       u"com.vix.orel.lang.XMultiServiceFactory"_ustr);
    return provider;
}
} // namespace com::vix::orel::configuration
