// Typed reads of the configuration by absolute path, and the linguistic locale lists.
#include "configurationimpl.hpp"

#include <comphelper/fuzzing.hpp>
#include <config/lingucfg.hpp>

namespace comphelper::detail
{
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

[[noreturn]] void throwWrongKind(std::u16string_view path, const xoa::uno::Any& value,
                                 std::string_view expected)
{
    throw xoa::uno::RuntimeException(u"configuration value \""_ustr + path +
                                     u"\" holds a value of kind " +
                                     OUString::fromUtf8(value.getValueTypeName()) + u", expected " +
                                     OUString::fromUtf8(expected));
}
} // namespace

bool getBool(std::u16string_view path)
{
    if (IsFuzzing())
        return false;
    const auto value = read(path);
    bool result = false;
    if (!value.extract(result))
        throwWrongKind(path, value, "boolean");
    return result;
}

std::int32_t getInt32(std::u16string_view path)
{
    if (IsFuzzing())
        return 0;
    const auto value = read(path);
    // Any's extraction takes every integer kind of at most 32 bits, an unsigned long reinterpreted.
    std::int32_t result = 0;
    if (!value.extract(result))
        throwWrongKind(path, value, "long (or an integer kind of at most 32 bits)");
    return result;
}

OUString getString(std::u16string_view path)
{
    if (IsFuzzing())
        return {};
    const auto value = read(path);
    OUString result;
    if (!value.extract(result))
        throwWrongKind(path, value, "string");
    return result;
}

OUString getOptionalString(std::u16string_view path)
{
    if (IsFuzzing())
        return {};
    const auto value = read(path);
    if (!value.hasValue())
        return {};
    OUString result;
    if (!value.extract(result))
        throwWrongKind(path, value, "string or void");
    return result;
}

xoa::uno::Sequence<OUString> getStringList(std::u16string_view path)
{
    if (IsFuzzing())
        return {};
    const auto value = read(path);
    xoa::uno::Sequence<OUString> result;
    if (!value.extract(result))
        throwWrongKind(path, value, "[]string");
    return result;
}
} // namespace comphelper::config

namespace config
{
bool SvtLinguConfig::GetLocaleListFor(const OUString& setName, const OUString& implName,
                                      xoa::uno::Sequence<OUString>& localeList) const
{
    localeList = {};
    for (const auto name : {setName.view(), implName.view()})
        if (name.empty() || name.find(u'/') != std::u16string_view::npos)
            return false;
    const OUString path =
        OUString(SERVICE_MANAGER_NODE) + u"/" + setName + u"/" + implName + u"/Locales";
    // A value of another kind than a list of strings counts as nothing stored.
    return ConfigurationStore::instance().getValue(path.view()).extract(localeList);
}
} // namespace config
