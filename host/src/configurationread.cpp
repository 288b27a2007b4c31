// Typed reads of the configuration by absolute path, and the linguistic locale lists.
#include "configurationimpl.hpp"

#include <comphelper/fuzzing.hpp>
#include <config/lingucfg.hpp>

#include <algorithm>

namespace comphelper::detail
{
// Reads configuration values as fixed C++ types, either one by one by absolute path or from a copy
// of all values below a node. Both ways end in the same conversion helpers, which throw a
// RuntimeException naming the path, the kind found and the kind expected. While fuzzing, the typed
// getters skip the store and return false, zero or something empty. The locale list lookup at the
// end goes to the store directly and reports failure by its return value instead.
const ConfigurationWrapper&
ConfigurationWrapper::get(const xoa::uno::Reference<xoa::uno::XComponentContext>&)
{
    static const ConfigurationWrapper wrapper;
    return wrapper;
}

xoa::uno::Any ConfigurationWrapper::getPropertyValue(std::u16string_view path) const
{
    return ::config::ConfigurationStore::instance().getValue(path);
}
} // namespace comphelper::detail

namespace comphelper::config
{
namespace
{
xoa::uno::Any read(std::u16string_view path)
{
    return detail::ConfigurationWrapper::get().getPropertyValue(path);
}

// Where a value was read: an absolute path, or a node and a key below it.
struct Where
{
    // Both members are views, so a Where must not outlive the strings it was made from; here it
    // lives for one call only.
    std::u16string_view path;
    std::u16string_view key;
    // Reads by absolute path leave the key empty, and the text is then the path alone, without a
    // trailing slash.
    OUString text() const { return key.empty() ? OUString(path) : OUString(path) + u"/" + key; }
};

[[noreturn]] void throwWrongKind(const Where& where, const xoa::uno::Any& value,
                                 std::string_view expected)
{
    throw xoa::uno::RuntimeException(u"configuration value \""_ustr + where.text() +
                                     u"\" holds a value of kind " +
                                     OUString::fromUtf8(value.getValueTypeName()) + u", expected " +
                                     OUString::fromUtf8(expected));
}

bool boolOf(const Where& where, const xoa::uno::Any& value)
{
    bool result = false;
    if (!value.extract(result))
        throwWrongKind(where, value, "boolean");
    return result;
}

std::int32_t int32Of(const Where& where, const xoa::uno::Any& value)
{
    // Any's extraction takes every integer kind of at most 32 bits, an unsigned long reinterpreted.
    std::int32_t result = 0;
    // An unsigned 4294967295 therefore arrives as -1, while a 64-bit value is refused even if it
    // would fit.
    if (!value.extract(result))
        throwWrongKind(where, value, "long (or an integer kind of at most 32 bits)");
    return result;
}

OUString stringOf(const Where& where, const xoa::uno::Any& value)
{
    OUString result;
    if (!value.extract(result))
        throwWrongKind(where, value, "string");
    return result;
}

OUString optionalStringOf(const Where& where, const xoa::uno::Any& value)
{
    // A void value and a stored empty string look the same to the caller; only a value of another
    // kind throws.
    if (!value.hasValue())
        return {};
    OUString result;
    if (!value.extract(result))
        throwWrongKind(where, value, "string or void");
    return result;
}

xoa::uno::Sequence<OUString> stringListOf(const Where& where, const xoa::uno::Any& value)
{
    xoa::uno::Sequence<OUString> result;
    if (!value.extract(result))
        throwWrongKind(where, value, "[]string");
    return result;
}

// Compares an entry with a bare key, the argument order std::lower_bound uses. It must be the same
// ordering as that of the store's map, or the search would miss keys.
bool keyLess(const std::pair<OUString, xoa::uno::Any>& entry, std::u16string_view key)
{
    return ::config::detail::PathLess()(entry.first.view(), key);
}
} // namespace

bool getBool(std::u16string_view path)
{
    // The store is not even asked while fuzzing, as only the chosen branch is evaluated.
    return IsFuzzing() ? false : boolOf({path, {}}, read(path));
}

std::int32_t getInt32(std::u16string_view path)
{
    return IsFuzzing() ? 0 : int32Of({path, {}}, read(path));
}

OUString getString(std::u16string_view path)
{
    return IsFuzzing() ? OUString() : stringOf({path, {}}, read(path));
}

OUString getOptionalString(std::u16string_view path)
{
    return IsFuzzing() ? OUString() : optionalStringOf({path, {}}, read(path));
}

xoa::uno::Sequence<OUString> getStringList(std::u16string_view path)
{
    return IsFuzzing() ? xoa::uno::Sequence<OUString>() : stringListOf({path, {}}, read(path));
}

NodeValues::NodeValues(std::u16string_view node) : m_node(node)
{
    // The values are copied once, so all reads from this object see the state at construction and
    // later commits do not show. While fuzzing the list stays empty.
    if (!IsFuzzing())
        m_values = ::config::ConfigurationStore::instance().impl().valuesBelow(node);
}

xoa::uno::Any NodeValues::valueOf(std::u16string_view key) const
{
    // The binary search needs m_values sorted by relative path. The store's order provides that,
    // since cutting the same prefix off every path does not change how they compare.
    const auto it = std::lower_bound(m_values.begin(), m_values.end(), key, keyLess);
    // lower_bound() gives the first entry not less than the key, which may be a different one,
    // hence the comparison. A missing key yields a void value, which getOptionalString() turns
    // into an empty string.
    return it != m_values.end() && it->first.view() == key ? it->second : xoa::uno::Any();
}

bool NodeValues::getBool(std::u16string_view key) const
{
    return IsFuzzing() ? false : boolOf({m_node.view(), key}, valueOf(key));
}

std::int32_t NodeValues::getInt32(std::u16string_view key) const
{
    return IsFuzzing() ? 0 : int32Of({m_node.view(), key}, valueOf(key));
}

OUString NodeValues::getString(std::u16string_view key) const
{
    return IsFuzzing() ? OUString() : stringOf({m_node.view(), key}, valueOf(key));
}

OUString NodeValues::getOptionalString(std::u16string_view key) const
{
    return IsFuzzing() ? OUString() : optionalStringOf({m_node.view(), key}, valueOf(key));
}

xoa::uno::Sequence<OUString> NodeValues::getStringList(std::u16string_view key) const
{
    return IsFuzzing() ? xoa::uno::Sequence<OUString>()
                       : stringListOf({m_node.view(), key}, valueOf(key));
}
} // namespace comphelper::config

namespace config
{
bool SvtLinguConfig::GetLocaleListFor(const OUString& setName, const OUString& implName,
                                      xoa::uno::Sequence<OUString>& localeList) const
{
    // Cleared first, so that the early return below leaves no list from an earlier call in the
    // caller's variable.
    localeList = {};
    // Each name has to be exactly one path segment: an empty one, or one such as "a/b", would lead
    // to a different place in the tree.
    for (const auto name : {setName.view(), implName.view()})
        if (name.empty() || name.find(u'/') != std::u16string_view::npos)
            return false;
    const OUString path =
        OUString(SERVICE_MANAGER_NODE) + u"/" + setName + u"/" + implName + u"/Locales";
    // A value of another kind than a list of strings counts as nothing stored.
    return ConfigurationStore::instance().getValue(path.view()).extract(localeList);
}
} // namespace config
