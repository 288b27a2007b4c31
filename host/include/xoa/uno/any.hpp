// Any: an immutable holder of one typed value (void, bool, integers of every width, double,
// string, sequences, records, interface references). Extraction is typed and fails cleanly.
#pragma once

#include <hostapi/export.hpp>

#include <xoa/uno/reference.hpp>
#include <xoa/uno/sequence.hpp>
#include <xoa/uno/typename.hpp>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

namespace com::vix::orel::uno
{
// A value goes into a heap holder templated on its stored type and comes out again after a
// type_info comparison; TypeClass is just a coarse tag for callers that want to switch on the
// kind. Construction runs through makeHolder, which first brings string pointers and interface
// references to one stored form. Copies of an Any share one const holder, so no copy can change
// what another sees. Both tryGet and get rely on extract, which chooses at compile time between
// integer widening, an interface query and an exact match.
enum class TypeClass
{
    VOID,
    BOOLEAN,
    BYTE,
    UNSIGNED_BYTE,
    SHORT,
    UNSIGNED_SHORT,
    LONG,
    UNSIGNED_LONG,
    HYPER,
    UNSIGNED_HYPER,
    DOUBLE,
    STRING,
    SEQUENCE,
    STRUCT,
    INTERFACE
};

namespace detail
{
template <class T> struct IsSequence : std::false_type
{
};
template <class T> struct IsSequence<Sequence<T>> : std::true_type
{
};
template <class T> struct IsReference : std::false_type
{
};
template <class T> struct IsReference<Reference<T>> : std::true_type
{
};

// STRUCT is what remains when no test matches, so a float or an OString is tagged STRUCT as well
// as a record. T must be a plain type: the comparisons do not strip const or references.
template <class T> constexpr TypeClass typeClassOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return TypeClass::BOOLEAN;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return TypeClass::BYTE;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return TypeClass::UNSIGNED_BYTE;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return TypeClass::SHORT;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return TypeClass::UNSIGNED_SHORT;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return TypeClass::LONG;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return TypeClass::UNSIGNED_LONG;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return TypeClass::HYPER;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return TypeClass::UNSIGNED_HYPER;
    else if constexpr (std::is_same_v<T, double>)
        return TypeClass::DOUBLE;
    else if constexpr (std::is_same_v<T, OUString>)
        return TypeClass::STRING;
    else if constexpr (IsSequence<T>::value)
        return TypeClass::SEQUENCE;
    else if constexpr (IsReference<T>::value)
        return TypeClass::INTERFACE;
    else
        return TypeClass::STRUCT;
}

// The type-erased face of a stored value: Any sees just this base and must check type() before it
// casts down to HolderOf<T>.
struct Holder
{
    virtual ~Holder() = default;
    virtual const std::type_info& type() const noexcept = 0;
    virtual TypeClass typeClass() const noexcept = 0;
    virtual std::string typeName() const = 0;
    virtual bool equals(const Holder& other) const = 0;
};

template <class T> struct HolderOf final : Holder
{
    explicit HolderOf(T v) : value(std::move(v)) {}
    const std::type_info& type() const noexcept override { return typeid(T); }
    TypeClass typeClass() const noexcept override { return typeClassOf<T>(); }
    std::string typeName() const override { return TypeName<T>::get(); }
    bool equals(const Holder& other) const override
    {
        // The compile-time test lets records without operator== be stored at all; they compare
        // unequal even to a copy of the same Any, as with lang::EventObject. The type check has to
        // come before the static_cast, which would otherwise read a foreign holder.
        if constexpr (std::equality_comparable<T>)
            return other.type() == typeid(T) && static_cast<const HolderOf&>(other).value == value;
        else
            return false;
    }
    T value;
};
} // namespace detail

class VELTO_HOST_API Any
{
public:
    Any() noexcept = default;
    // The constraint keeps this template from winning over the copy constructor for a non-const
    // Any, which would wrap one Any inside another.
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Any>) explicit Any(T&& value)
        : m_holder(makeHolder(std::forward<T>(value)))
    {
    }

    // An Any made from a null Reference still has a value: its class is INTERFACE, not VOID.
    bool hasValue() const noexcept { return m_holder != nullptr; }
    TypeClass getValueTypeClass() const noexcept
    {
        return m_holder ? m_holder->typeClass() : TypeClass::VOID;
    }
    std::string getValueTypeName() const { return m_holder ? m_holder->typeName() : "void"; }
    // Drops this Any's share of the holder; copies made earlier keep the value.
    void clear() noexcept { m_holder.reset(); }

    // Extraction: the exact type, an integer widened without loss of its kind's range (a
    // 32-bit target also takes unsigned 32-bit values, reinterpreted), a double from any
    // integer of at most 32 bits, or an interface reference asked for the wanted interface
    // (false when the object lacks it). A failed extraction leaves the target unchanged.
    template <class T> bool extract(T& out) const;
    template <class T> std::optional<T> tryGet() const
    {
        // T must be default-constructible, since extract writes into an existing object.
        T value{};
        if (extract(value))
            return value;
        return std::nullopt;
    }
    // Like tryGet, but a failed extraction throws RuntimeException naming both types.
    template <class T> T get() const
    {
        T value{};
        if (!extract(value))
            throwCannotExtract(TypeName<T>::get());
        return value;
    }

    // An empty Any equals just another empty one. Otherwise the stored types must match too: an
    // int16_t 5 and an int32_t 5 are unequal, though both extract as an int32_t of 5.
    friend bool operator==(const Any& a, const Any& b)
    {
        if (!a.m_holder || !b.m_holder)
            return a.m_holder == b.m_holder;
        return a.m_holder->equals(*b.m_holder);
    }

private:
    // Turns a char16_t pointer into an OUString, so the Any owns the text instead of pointing at
    // the caller's buffer. A Reference<T> is stored as Reference<XInterface>, whatever T was, so
    // extract has a single stored type to look for when it queries for an interface.
    template <class T> static std::shared_ptr<const detail::Holder> makeHolder(T&& value)
    {
        using V = std::decay_t<T>;
        if constexpr (std::is_same_v<V, const char16_t*> || std::is_same_v<V, char16_t*>)
            return std::make_shared<detail::HolderOf<OUString>>(OUString(value));
        else if constexpr (std::is_same_v<V, int>)
            return std::make_shared<detail::HolderOf<std::int32_t>>(value);
        else if constexpr (detail::IsReference<V>::value &&
                           !std::is_same_v<V, Reference<XInterface>>)
            return std::make_shared<detail::HolderOf<Reference<XInterface>>>(
                Reference<XInterface>(asXInterface(value.get())));
        else
            return std::make_shared<detail::HolderOf<V>>(std::forward<T>(value));
    }
    // The result points into the shared holder and is valid just while some Any still holds it.
    // Null means empty or another type; no conversion happens here.
    template <class T> const T* peek() const noexcept
    {
        return m_holder && m_holder->type() == typeid(T)
                   ? &static_cast<const detail::HolderOf<T>*>(m_holder.get())->value
                   : nullptr;
    }
    // Tries the source types in order and stops at the first that matches the stored type. With
    // none, out is not written and the result is false.
    template <class Target, class... Sources> bool extractInteger(Target& out) const
    {
        return ((peek<Sources>() ? (out = static_cast<Target>(*peek<Sources>()), true) : false) ||
                ...);
    }
    [[noreturn]] void throwCannotExtract(const std::string& target) const;

    std::shared_ptr<const detail::Holder> m_holder;
};

template <class T> bool Any::extract(T& out) const
{
    using std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
        std::int64_t, std::uint64_t;
    // The choice goes by stored type, not by value: an int32_t 5 does not extract as int16_t,
    // though it would fit. For int32_t the list includes uint32_t, so a stored 4294967295 comes
    // out as -1. The double list ends at 32 bits because a double cannot hold every 64-bit integer
    // exactly. The 8-bit integers and bool are absent here and need an exact match below.
    if constexpr (std::is_same_v<T, int16_t>)
        return extractInteger<T, int8_t, uint8_t, int16_t>(out);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return extractInteger<T, uint8_t, uint16_t>(out);
    else if constexpr (std::is_same_v<T, int32_t>)
        return extractInteger<T, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t>(out);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return extractInteger<T, uint8_t, uint16_t, uint32_t>(out);
    else if constexpr (std::is_same_v<T, int64_t>)
        return extractInteger<T, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t>(
            out);
    else if constexpr (std::is_same_v<T, uint64_t>)
        return extractInteger<T, uint8_t, uint16_t, uint32_t, uint64_t>(out);
    else if constexpr (std::is_same_v<T, double>)
        return extractInteger<T, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, double>(
            out);
    else if constexpr (detail::IsReference<T>::value && !std::is_same_v<T, Reference<XInterface>>)
    {
        const auto* ref = peek<Reference<XInterface>>();
        if (!ref)
            return false;
        // A null reference extracts as null; an object without the interface does not extract.
        T queried(*ref, UNO_QUERY);
        if (ref->is() && !queried.is())
            return false;
        // Assigned after the check, so that a failed query leaves the caller's reference as it
        // was.
        out = std::move(queried);
        return true;
    }
    else
    {
        const T* p = peek<T>();
        if (!p)
            return false;
        out = *p;
        return true;
    }
}

// An explicit specialization must be declared before its first implicit use, so keep it in the
// same header as Any.
template <> struct TypeName<Any>
{
    static std::string get() { return "any"; }
};
} // namespace com::vix::orel::uno
