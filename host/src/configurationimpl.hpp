// Internals of the configuration shared by its source files: the schema of the component's
// node, the store's state and the configuration access object.
#pragma once

#include <config/configuration.hpp>
#include <cppu/implbase.hpp>
#include <xoa/container.hpp>
#include <xoa/util.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>

namespace config::detail
{
// The kinds a schema key reads as; OPTIONAL_STRING is a string that may be void.
enum class Kind
{
    BOOLEAN,
    INT32,
    STRING,
    OPTIONAL_STRING,
    STRING_LIST
};

struct SchemaKey
{
    std::u16string_view name; // below VELTO_NODE, e.g. "Style/Fillers"
    Kind kind;
};

std::span<const SchemaKey> veltoSchema();
const SchemaKey* findSchemaKey(std::u16string_view name);

// Ordering of paths that also finds a path by a string view.
// Code-unit order, as std::u16string_view's operator<. Paths share long prefixes and every
// read compares several of them, so equal runs are skipped four code units at a time.
struct PathLess
{
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept
    {
        const std::size_t common = std::min(a.size(), b.size());
        std::size_t i = 0;
        for (std::uint64_t x, y; i + 4 <= common; i += 4)
        {
            std::memcpy(&x, a.data() + i, sizeof x);
            std::memcpy(&y, b.data() + i, sizeof y);
            if (x != y)
                break;
        }
        for (; i < common; ++i)
            if (a[i] != b[i])
                return a[i] < b[i];
        return a.size() < b.size();
    }
};
using ValueMap = std::map<OUString, xoa::uno::Any, PathLess>;

// True for "/a/b" style paths: absolute, no empty segment, no trailing slash ("/" alone is the
// root).
bool isWellFormedPath(std::u16string_view path);
// True when `path` is `node` or lies below it (at a segment boundary).
bool isAtOrBelow(std::u16string_view path, std::u16string_view node);
// `path` relative to `node` (which it lies at or below); empty for the node itself.
std::u16string_view relativePath(std::u16string_view path, std::u16string_view node);

class ConfigurationAccess;
} // namespace config::detail

namespace config
{
struct ConfigurationStore::Impl
{
    struct Registration
    {
        std::uint64_t id;
        OUString node;
        cppu::WeakReferenceHelper weak; // never keeps the access object alive
        detail::ConfigurationAccess* object;
    };

    mutable std::shared_mutex valuesMutex;
    detail::ValueMap values;

    std::mutex registryMutex;
    std::vector<Registration> registry;
    std::uint64_t nextId = 1;

    // A node is a path with at least one stored value below it.
    bool isNode(std::u16string_view node) const;
    // The names directly below the node, sorted.
    std::vector<OUString> childNames(std::u16string_view node) const;
    // The value at the path, or nullopt when nothing is stored there (a void value is stored).
    std::optional<xoa::uno::Any> find(std::u16string_view path) const;
    // Every value below the node, with its path relative to the node, in the store's order.
    std::vector<std::pair<OUString, xoa::uno::Any>> valuesBelow(std::u16string_view node) const;

    std::uint64_t registerAccess(const OUString& node,
                                 const xoa::uno::Reference<xoa::uno::XInterface>& self,
                                 detail::ConfigurationAccess* object);
    void unregisterAccess(std::uint64_t id) noexcept;
    // Tells every living access object whose node lies above one of the changes; no store lock
    // held.
    void notify(const std::vector<Change>& changes);
};
} // namespace config

namespace config::detail
{
// The access object of one node: its direct elements and the change listeners registered there.
class ConfigurationAccess final
    : public cppu::WeakImplHelper<xoa::container::XNameAccess, xoa::util::XChangesNotifier>
{
public:
    // Creates the object and registers it (weakly) with the store.
    static xoa::uno::Reference<xoa::uno::XInterface> create(const OUString& node);

    xoa::uno::Any getByName(const OUString& name) override;
    xoa::uno::Sequence<OUString> getElementNames() override;
    bool hasByName(const OUString& name) override;

    void
    addChangesListener(const xoa::uno::Reference<xoa::util::XChangesListener>& listener) override;
    void removeChangesListener(
        const xoa::uno::Reference<xoa::util::XChangesListener>& listener) override;

    const OUString& node() const noexcept { return m_node; }
    // One event with these changes (all at or below the node) to every registered listener.
    void notifyChanges(const xoa::uno::Sequence<xoa::util::ElementChange>& changes);

private:
    explicit ConfigurationAccess(OUString node) : m_node(std::move(node)) {}
    ~ConfigurationAccess() override;

    struct Entry
    {
        xoa::uno::Reference<xoa::util::XChangesListener> listener;
        std::atomic<bool> registered{true};
    };

    OUString m_node;
    std::uint64_t m_registration = 0;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_listeners;
};
} // namespace config::detail
