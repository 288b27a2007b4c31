// The host configuration: a hierarchical store of typed values addressed by absolute path
// ("/org.calyxa.Office.Linguistic/GrammarChecking/Velto/BaseURL"), the typed reads the component
// makes, and change notification through configuration access objects.
#pragma once

#include <hostapi/export.hpp>

#include <xoa/lang.hpp>
#include <xoa/uno.hpp>
#include <xoa/uno/componentcontext.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace comphelper::detail
{
// The wrapper through which typed reads go.
class VELTO_HOST_API ConfigurationWrapper
{
public:
    // The context is not read; an empty reference is the usual argument.
    static const ConfigurationWrapper&
    get(const xoa::uno::Reference<xoa::uno::XComponentContext>& context = {});
    // The stored value as it is stored (its own kind); an empty Any when absent or void.
    xoa::uno::Any getPropertyValue(std::u16string_view path) const;

private:
    ConfigurationWrapper() = default;
};
} // namespace comphelper::detail

namespace comphelper::config
{
// Typed reads by absolute path. A stored value of another kind throws RuntimeException naming
// the path, the stored kind and the expected kind. In fuzzing mode nothing is read and the
// result is false, 0, the empty string or the empty list.
VELTO_HOST_API bool getBool(std::u16string_view path); // boolean, always present
VELTO_HOST_API std::int32_t
getInt32(std::u16string_view path);                          // any integer kind of at most 32 bits
VELTO_HOST_API OUString getString(std::u16string_view path); // string, always present
VELTO_HOST_API OUString
getOptionalString(std::u16string_view path); // string; absent reads as empty
VELTO_HOST_API xoa::uno::Sequence<OUString>
getStringList(std::u16string_view path); // list of strings

// Every value below a node read at once (one look-up of the store), for a caller that needs many
// keys of the node in one call: the keys it reads then come from one commit. Its typed reads take
// a key relative to the node ("BaseURL", "Style/Fillers") and follow the rules above.
class VELTO_HOST_API NodeValues
{
public:
    explicit NodeValues(std::u16string_view node);

    bool getBool(std::u16string_view key) const;
    std::int32_t getInt32(std::u16string_view key) const;
    OUString getString(std::u16string_view key) const;
    OUString getOptionalString(std::u16string_view key) const;
    xoa::uno::Sequence<OUString> getStringList(std::u16string_view key) const;

private:
    xoa::uno::Any valueOf(std::u16string_view key) const;

    OUString m_node;
    std::vector<std::pair<OUString, xoa::uno::Any>> m_values; // by key, in the store's order
};
} // namespace comphelper::config

namespace config
{
// The component's node and the host's locale lists.
inline constexpr std::u16string_view VELTO_NODE =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto";
inline constexpr std::u16string_view SERVICE_MANAGER_NODE =
    u"/org.calyxa.Office.Linguistic/ServiceManager";

// An error of a settings file: names the file and, where there is one, the key.
class VELTO_HOST_API SettingsError : public std::runtime_error
{
public:
    SettingsError(std::string file, std::string key, const std::string& message);
    const std::string& file() const noexcept { return m_file; }
    const std::string& key() const noexcept { return m_key; }

private:
    std::string m_file;
    std::string m_key;
};

// One change of a commit: a path and its new value (an empty Any makes it void/absent).
using Change = std::pair<OUString, xoa::uno::Any>;

// The process-wide store. Thread-safe. Notifications run after the store is updated, on the
// committing thread, with no store lock held, once per listener and commit.
class VELTO_HOST_API ConfigurationStore
{
public:
    static ConfigurationStore& instance();

    xoa::uno::Any getValue(std::u16string_view path) const;
    // Applies all changes at once and notifies the access objects whose node lies above one of
    // them. A change that writes what is stored already (the same kind and value) is none: it is
    // left out of the event, and a commit of nothing else notifies nobody.
    void commit(const std::vector<Change>& changes);
    void setValue(std::u16string_view path, xoa::uno::Any value)
    {
        commit({Change(OUString(path), std::move(value))});
    }
    // Every stored path with its value, in path order: what a commit needs to put the store back
    // as it is now.
    std::vector<Change> snapshot() const;
    // Forgets every stored value and puts the schema's defaults back (one commit, of the paths
    // that differ).
    void resetToDefaults();

    // Locale list of a linguistic service, e.g. ("GrammarCheckers", "xoa.lingu.Velto").
    void setLocaleList(std::u16string_view setName, std::u16string_view implName,
                       const std::vector<OUString>& tags);

    // Reads a settings file (JSON, see the README), checks it against the schema and applies it
    // as one commit. Throws SettingsError and applies nothing when any part is wrong.
    void loadFile(const std::string& fileName);
    void loadJson(const std::string& text, const std::string& fileName);
    // The changes a settings text makes, checked as loadJson checks them, without applying them.
    std::vector<Change> readJson(const std::string& text, const std::string& fileName) const;

    struct VELTO_HOST_LOCAL Impl;
    // The host's own sources reach the store's internals through this.
    Impl& impl() const noexcept { return *m_impl; }

private:
    ConfigurationStore();
    Impl* m_impl;
};

// The default configuration provider (XMultiServiceFactory creating
// "com.vix.orel.configuration.ConfigurationAccess" objects for a "nodepath" argument).
VELTO_HOST_API xoa::uno::Reference<xoa::lang::XMultiServiceFactory> createDefaultProvider();
// Registers it as the process context's singleton
// "/singletons/com.vix.orel.configuration.theDefaultProvider".
VELTO_HOST_API void registerDefaultProvider();
VELTO_HOST_API void unregisterDefaultProvider();
} // namespace config

namespace com::vix::orel::configuration
{
struct VELTO_HOST_API theDefaultProvider
{
    // Throws DeploymentException when the context does not supply the singleton.
    static uno::Reference<lang::XMultiServiceFactory>
    get(const uno::Reference<uno::XComponentContext>& context);
};
} // namespace com::vix::orel::configuration
