// com.vix.orel.beans: named values and property access.
#pragma once

#include <xoa/uno.hpp>

namespace com::vix::orel::beans
{
// Records here pair a name with a dynamically typed Any, and XPropertyAccess hands a whole set of
// them over as one sequence in either direction.
enum class PropertyState
{
    DIRECT_VALUE = 0,
    DEFAULT_VALUE = 1,
    AMBIGUOUS_VALUE = 2
};

struct PropertyValue
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.beans.PropertyValue";
    OUString Name;
    std::int32_t Handle = 0;
    uno::Any Value;
    PropertyState State = PropertyState::DIRECT_VALUE;

    // Memberwise, so two values with the same Name and Value still differ when Handle or State
    // differs. Value is compared by Any, which demands the same stored type.
    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;
};

struct NamedValue
{
    static constexpr const char* TYPE_NAME = "com.vix.orel.beans.NamedValue";
    OUString Name;
    uno::Any Value;

    friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

class XPropertyAccess : public uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.beans.XPropertyAccess";
    using BaseInterface = uno::XInterface;
    virtual uno::Sequence<PropertyValue> getPropertyValues() = 0;
    virtual void setPropertyValues(const uno::Sequence<PropertyValue>& values) = 0;

protected:
    ~XPropertyAccess() = default;
};
} // namespace com::vix::orel::beans
