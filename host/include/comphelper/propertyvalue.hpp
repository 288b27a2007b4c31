// Small helpers for property records and sequences.
#pragma once

#include <xoa/beans.hpp>

namespace comphelper
{
// A PropertyValue with the name and value, handle 0 and a direct state.
template <class T> xoa::beans::PropertyValue makePropertyValue(const OUString& name, T&& value)
{
    xoa::beans::PropertyValue property;
    property.Name = name;
    if constexpr (std::is_same_v<std::decay_t<T>, xoa::uno::Any>)
        property.Value = std::forward<T>(value);
    else
        property.Value = xoa::uno::Any(std::forward<T>(value));
    property.Handle = 0;
    property.State = xoa::beans::PropertyState::DIRECT_VALUE;
    return property;
}

// A new sequence: the elements of each argument, in order.
template <class T, class... Rest>
xoa::uno::Sequence<T> concatSequences(const xoa::uno::Sequence<T>& first, const Rest&... rest)
{
    std::vector<T> all;
    all.reserve((first.getLength() + ... + rest.getLength()));
    all.insert(all.end(), first.begin(), first.end());
    (all.insert(all.end(), rest.begin(), rest.end()), ...);
    return xoa::uno::Sequence<T>(std::move(all));
}
} // namespace comphelper
