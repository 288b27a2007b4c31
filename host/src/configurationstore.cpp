// The process-wide configuration store: the schema defaults of the component's node, atomic
// commits, locale lists and the weak registry of access objects that commits notify.
#include "configurationimpl.hpp"

#include <logging/log.hpp>

#include <algorithm>
#include <array>

namespace config::detail
{
namespace
{
// The names are relative to the node, and a slash in a name makes a level, so "Style/Old" is the
// value "Old" below "Style". Names must stay unique: a lookup stops at the first match. The array
// has static storage, so the span and the pointers handed out into it stay valid.
constexpr std::array SCHEMA{
    SchemaKey{u"IsEnabled", Kind::BOOLEAN},
    SchemaKey{u"BaseURL", Kind::OPTIONAL_STRING},
    SchemaKey{u"ApiKey", Kind::OPTIONAL_STRING},
    SchemaKey{u"SSLCertVerify", Kind::BOOLEAN},
    SchemaKey{u"SSLCAFile", Kind::OPTIONAL_STRING},
    SchemaKey{u"SpellcheckingLevel", Kind::INT32},
    SchemaKey{u"OrthographyStandard", Kind::STRING},
    SchemaKey{u"MessageLevel", Kind::INT32},
    SchemaKey{u"Style/Foreign", Kind::BOOLEAN},
    SchemaKey{u"Style/Old", Kind::BOOLEAN},
    SchemaKey{u"Style/Regional", Kind::BOOLEAN},
    SchemaKey{u"Style/Colloquial", Kind::BOOLEAN},
    SchemaKey{u"Style/Fillers", Kind::BOOLEAN},
    SchemaKey{u"Style/Offensive", Kind::BOOLEAN},
    SchemaKey{u"Style/GenderInclusive", Kind::BOOLEAN},
    SchemaKey{u"Style/Complexity", Kind::BOOLEAN},
    SchemaKey{u"PropertySets", Kind::STRING_LIST},
    SchemaKey{u"Dictionaries", Kind::STRING_LIST},
};

OUString veltoPath(std::u16string_view key)
{
    return OUString(config::VELTO_NODE) + u"/" + key;
}

// Defaults (the reasons are in docs/CONTRIBUTING.md, "Schema defaults"): off until switched on, no
// server until one is configured, certificates checked, the server's own levels, no extra options.
xoa::uno::Any defaultOf(const SchemaKey& key)
{
    // Tested before the kind, because the BOOLEAN case below would otherwise answer false.
    if (key.name == u"SSLCertVerify")
        return xoa::uno::Any(true);
    switch (key.kind)
    {
    case Kind::BOOLEAN:
        return xoa::uno::Any(false);
    case Kind::INT32:
        return xoa::uno::Any(std::int32_t(0));
    case Kind::STRING:
        return xoa::uno::Any(OUString());
    // A void value means "not set", yet the key still gets an entry in the map and so stays
    // visible as an element of its node.
    case Kind::OPTIONAL_STRING:
        return xoa::uno::Any();
    case Kind::STRING_LIST:
        return xoa::uno::Any(xoa::uno::Sequence<OUString>());
    }
    return {};
}

ValueMap defaults()
{
    ValueMap map;
    for (const auto& key : SCHEMA)
        map.emplace(veltoPath(key.name), defaultOf(key));
    return map;
}

// The tests run in this order because relativePath cuts by length alone and needs a path already
// known to lie at or below the node.
bool isSchemaPath(std::u16string_view path)
{
    return isAtOrBelow(path, config::VELTO_NODE) && path != config::VELTO_NODE &&
           findSchemaKey(relativePath(path, config::VELTO_NODE)) != nullptr;
}

// The kinds the store holds; anything else is refused at commit.
bool isStorableKind(const xoa::uno::Any& value)
{
    using xoa::uno::TypeClass;
    switch (value.getValueTypeClass())
    {
    // Among sequences only lists of strings pass; a sequence of integers, for example, yields no
    // value here and is refused.
    case TypeClass::SEQUENCE:
        return value.tryGet<xoa::uno::Sequence<OUString>>().has_value();
    case TypeClass::STRUCT:
    case TypeClass::INTERFACE:
        return false;
    // Void lands here too and is accepted: committing it is the way to unset a schema key or
    // remove another path.
    default:
        return true;
    }
}

OUString describe(std::u16string_view path)
{
    return u"\""_ustr + path + u"\"";
}
} // namespace

std::span<const SchemaKey> veltoSchema()
{
    return SCHEMA;
}

// Returns a pointer into the static table, or null for a name that is not in the schema. The match
// is exact, so "Style" alone finds nothing.
const SchemaKey* findSchemaKey(std::u16string_view name)
{
    const auto it = std::find_if(SCHEMA.begin(), SCHEMA.end(),
                                 [&](const SchemaKey& key) { return key.name == name; });
    return it == SCHEMA.end() ? nullptr : &*it;
}

bool isWellFormedPath(std::u16string_view path)
{
    if (path == u"/")
        return true;
    // The size test comes first, so front() and back() are never called on an empty view. "a/b"
    // and "/a/" both fail here.
    if (path.size() < 2 || path.front() != u'/' || path.back() == u'/')
        return false;
    return path.find(u"//") == std::u16string_view::npos;
}

// A plain prefix match is not enough: "/a/bc" starts with "/a/b" but is its sibling, so the
// character after the prefix must be a slash unless the path ends there.
bool isAtOrBelow(std::u16string_view path, std::u16string_view node)
{
    if (node == u"/")
        return path.starts_with(u'/');
    return path.starts_with(node) && (path.size() == node.size() || path[node.size()] == u'/');
}

// Precondition: the path is at or below the node, since nothing is compared here. "/a/b/c"
// relative to "/a" gives "b/c", and a path relative to itself gives an empty view. The result
// points into the caller's path and must not outlive it.
std::u16string_view relativePath(std::u16string_view path, std::u16string_view node)
{
    if (node == u"/")
        return path.substr(1);
    return path.size() == node.size() ? std::u16string_view() : path.substr(node.size() + 1);
}
} // namespace config::detail

namespace config
{
using detail::ValueMap;

namespace
{
// Whether a commit stores the value at the path: a schema key stays an element of its node when
// voided; other paths vanish.
bool keeps(std::u16string_view path, const xoa::uno::Any& value)
{
    return value.hasValue() || detail::isSchemaPath(path);
}

// Whether the change would leave the path otherwise than it is stored (a value of another kind
// counts as another value).
bool isChange(const ValueMap& values, const Change& change)
{
    // For a path that is not stored, voiding changes nothing unless it is a schema path; for a
    // stored path, either its removal or a different value counts as a change.
    const auto it = values.find(change.first.view());
    if (it == values.end())
        return keeps(change.first.view(), change.second);
    return !keeps(change.first.view(), change.second) || !(it->second == change.second);
}
} // namespace

// Nodes are not stored themselves: one exists as long as some value lies below it. A path that
// holds a value is therefore no node, and a node vanishes with its last value.
bool ConfigurationStore::Impl::isNode(std::u16string_view node) const
{
    std::shared_lock lock(valuesMutex);
    if (node == u"/")
        return !values.empty();
    const OUString prefix = OUString(node) + u"/";
    // The first path not ordered before the prefix is the only one that needs checking: if it
    // lacks the prefix, no stored path has it.
    const auto it = values.lower_bound(prefix.view());
    return it != values.end() && it->first.startsWith(prefix);
}

std::vector<OUString> ConfigurationStore::Impl::childNames(std::u16string_view node) const
{
    const OUString prefix = node == u"/" ? u"/"_ustr : OUString(node) + u"/";
    std::vector<OUString> names;
    std::shared_lock lock(valuesMutex);
    for (auto it = values.lower_bound(prefix.view());
         it != values.end() && it->first.startsWith(prefix); ++it)
    {
        std::u16string_view rest = it->first.view().substr(prefix.getLength());
        // Cuts the remainder to one level: below "/a/", the path "/a/b/c" leaves "b/c" and then
        // "b". Without a further slash, find gives npos and the whole rest is kept.
        rest = rest.substr(0, rest.find(u'/'));
        // Comparing with the last name is enough because the map's order keeps all paths below one
        // child together, and commit prevents a child from being both a value and a node.
        if (names.empty() || names.back() != rest)
            names.emplace_back(rest);
    }
    return names;
}

// Unlike getValue, this tells a missing path (nullopt) from a schema key that is stored as void.
std::optional<xoa::uno::Any> ConfigurationStore::Impl::find(std::u16string_view path) const
{
    std::shared_lock lock(valuesMutex);
    const auto it = values.find(path);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::pair<OUString, xoa::uno::Any>>
ConfigurationStore::Impl::valuesBelow(std::u16string_view node) const
{
    const std::u16string prefix = std::u16string(node) + u"/";
    std::vector<std::pair<OUString, xoa::uno::Any>> below;
    std::shared_lock lock(valuesMutex);
    for (auto it = values.lower_bound(std::u16string_view(prefix));
         it != values.end() && it->first.view().starts_with(prefix); ++it)
        below.emplace_back(OUString(it->first.view().substr(prefix.size())), it->second);
    return below;
}

// The raw pointer is kept beside a weak reference, so registering does not keep the object alive.
// notify uses the pointer only while it holds a strong reference obtained from that weak one. The
// returned id is what unregisterAccess expects.
std::uint64_t
ConfigurationStore::Impl::registerAccess(const OUString& node,
                                         const xoa::uno::Reference<xoa::uno::XInterface>& self,
                                         detail::ConfigurationAccess* object)
{
    std::lock_guard lock(registryMutex);
    const std::uint64_t id = nextId++;
    registry.push_back(Registration{id, node, cppu::WeakReferenceHelper(self), object});
    return id;
}

void ConfigurationStore::Impl::unregisterAccess(std::uint64_t id) noexcept
{
    std::lock_guard lock(registryMutex);
    std::erase_if(registry, [id](const Registration& r) { return r.id == id; });
}

void ConfigurationStore::Impl::notify(const std::vector<Change>& changes)
{
    // The matching registrations are copied under the lock and called after it is released, so a
    // notified object may register or unregister accesses without blocking on registryMutex.
    std::vector<Registration> targets;
    {
        std::lock_guard lock(registryMutex);
        for (const auto& registration : registry)
            if (std::any_of(changes.begin(), changes.end(),
                            [&](const Change& c)
                            { return detail::isAtOrBelow(c.first, registration.node); }))
                targets.push_back(registration);
    }
    for (const auto& target : targets)
    {
        // The strong reference keeps the object alive through its notification; an object whose
        // destruction has begun yields none and is skipped.
        const auto strong = target.weak.get();
        if (!strong)
            continue;
        // Each object gets one call with all changes that concern it, named relative to its own
        // node: a change of "/a/b/c" reaches an access at "/a" as "b/c", and one at "/a/b/c" with
        // an empty accessor.
        std::vector<xoa::util::ElementChange> elements;
        for (const auto& [path, value] : changes)
            if (detail::isAtOrBelow(path, target.node))
            {
                xoa::util::ElementChange element;
                element.Accessor = xoa::uno::Any(OUString(detail::relativePath(path, target.node)));
                element.Element = value;
                elements.push_back(std::move(element));
            }
        target.object->notifyChanges(
            xoa::uno::Sequence<xoa::util::ElementChange>(std::move(elements)));
    }
}

ConfigurationStore::ConfigurationStore() : m_impl(new Impl)
{
    m_impl->values = detail::defaults();
}

ConfigurationStore& ConfigurationStore::instance()
{
    // Never destroyed: access objects and listeners may outlive static destruction order.
    static ConfigurationStore* store = new ConfigurationStore;
    return *store;
}

// A missing path and a key stored as void both give a void result.
xoa::uno::Any ConfigurationStore::getValue(std::u16string_view path) const
{
    return m_impl->find(path).value_or(xoa::uno::Any());
}

// All or nothing: the batch is checked and applied to a copy of the values, so an exception leaves
// the store as it was and nobody is notified.
void ConfigurationStore::commit(const std::vector<Change>& changes)
{
    // The last change of a path wins; each path is reported once, in order of first mention.
    std::vector<Change> batch;
    for (const auto& change : changes)
    {
        if (!detail::isWellFormedPath(change.first) || change.first == u"/")
            throw xoa::uno::IllegalArgumentException(u"not an absolute configuration path: "_ustr +
                                                     detail::describe(change.first));
        if (!detail::isStorableKind(change.second))
            throw xoa::uno::IllegalArgumentException(
                u"configuration value of kind "_ustr +
                OUString::fromUtf8(change.second.getValueTypeName()) + u" cannot be stored at " +
                detail::describe(change.first));
        const auto it = std::find_if(batch.begin(), batch.end(),
                                     [&](const Change& c) { return c.first == change.first; });
        if (it == batch.end())
            batch.push_back(change);
        else
            it->second = change.second;
    }
    {
        // Held from the comparison to the swap, so no other commit can alter the values on which
        // the checks are based.
        std::unique_lock lock(m_impl->valuesMutex);
        // Writing what is stored already is no change: nobody hears of it.
        std::erase_if(batch,
                      [&](const Change& change) { return !isChange(m_impl->values, change); });
        if (batch.empty())
            return;
        // All changes are applied before clashes are looked for, so one commit may void "/a/b" and
        // set "/a/b/c", in either order.
        ValueMap next = m_impl->values;
        for (const auto& [path, value] : batch)
        {
            if (keeps(path, value))
                next[path] = value;
            else
                next.erase(path);
        }
        // A path is either a value or a node, never both.
        for (const auto& [path, value] : batch)
        {
            // A path that was just removed cannot clash with anything. Checking only the batch is
            // enough, since the stored values already kept the rule.
            if (!next.contains(path.view()))
                continue;
            const OUString below = path + u"/";
            const auto it = next.lower_bound(below.view());
            bool clash = it != next.end() && it->first.startsWith(below);
            // Walks the ancestors of the path: for "/a/b/c" it tests "/a" and then "/a/b". The
            // search starts at 1 to skip the leading slash.
            for (std::size_t slash = path.view().find(u'/', 1);
                 !clash && slash != std::u16string_view::npos;
                 slash = path.view().find(u'/', slash + 1))
                clash = next.contains(path.view().substr(0, slash));
            if (clash)
                throw xoa::uno::IllegalArgumentException(u"configuration path "_ustr +
                                                         detail::describe(path) +
                                                         u" would be both a value and a node");
        }
        m_impl->values.swap(next);
    }
    // Runs after valuesMutex is released, so a listener can read the store or commit again from
    // its callback without deadlocking.
    m_impl->notify(batch);
}

// A consistent copy taken under one lock; it includes schema keys whose value is void.
std::vector<Change> ConfigurationStore::snapshot() const
{
    std::shared_lock lock(m_impl->valuesMutex);
    return std::vector<Change>(m_impl->values.begin(), m_impl->values.end());
}

void ConfigurationStore::resetToDefaults()
{
    std::vector<Change> batch;
    {
        std::unique_lock lock(m_impl->valuesMutex);
        ValueMap next = detail::defaults();
        // Paths outside the schema vanish with the swap, so they are reported as void.
        for (const auto& [path, value] : m_impl->values)
            if (!next.contains(path.view()))
                batch.emplace_back(path, xoa::uno::Any());
        // Compares with the old values, so it must come before the swap. A "Style/Old" set to true
        // is reported as false; keys already at their default are not reported.
        for (const auto& [path, value] : next)
            if (isChange(m_impl->values, Change(path, value)))
                batch.emplace_back(path, value);
        m_impl->values.swap(next);
    }
    if (!batch.empty())
        m_impl->notify(batch);
}

void ConfigurationStore::setLocaleList(std::u16string_view setName, std::u16string_view implName,
                                       const std::vector<OUString>& tags)
{
    // A slash or an empty name would change the number of levels, and the list would end up under
    // another node than the one meant.
    for (const auto name : {setName, implName})
        if (name.empty() || name.find(u'/') != std::u16string_view::npos)
            throw xoa::uno::IllegalArgumentException(u"not a configuration name: "_ustr +
                                                     detail::describe(name));
    const OUString path =
        OUString(SERVICE_MANAGER_NODE) + u"/" + setName + u"/" + implName + u"/Locales";
    // An empty tag list is still a value, so it is stored as an empty list and does not remove the
    // path.
    setValue(path.view(), xoa::uno::Any(xoa::uno::Sequence<OUString>(tags)));
}
} // namespace config
