// Names of host types, used in extraction-failure texts and for nested sequences.
#pragma once

#include <strings/ustring.hpp>

#include <cstdint>
#include <string>

namespace com::vix::orel::uno
{
// Maps a C++ type to the name used for it in texts, through one struct template whose get() is
// picked at compile time by specialization. Basic kinds return fixed words, while sequences and
// references build on the name of their argument, so nested types resolve recursively. Sequence
// and Reference are only declared here, which is enough to specialize on them and lets
// sequence.hpp include this header without a cycle.
template <class T> class Sequence;
template <class T> class Reference;

// Records and interfaces name themselves with a static TYPE_NAME.
template <class T> struct TypeName
{
    // A type with neither a specialization nor a TYPE_NAME stops the build when get() is used for
    // it.
    static std::string get() { return std::string(T::TYPE_NAME); }
};
template <> struct TypeName<void>
{
    static std::string get() { return "void"; }
};
template <> struct TypeName<bool>
{
    static std::string get() { return "boolean"; }
};
template <> struct TypeName<std::int8_t>
{
    static std::string get() { return "byte"; }
};
template <> struct TypeName<std::uint8_t>
{
    static std::string get() { return "unsigned byte"; }
};
template <> struct TypeName<std::int16_t>
{
    static std::string get() { return "short"; }
};
template <> struct TypeName<std::uint16_t>
{
    static std::string get() { return "unsigned short"; }
};
template <> struct TypeName<std::int32_t>
{
    // "long" means 32 bits here and "hyper" 64 bits, whatever the width of the C++ long.
    static std::string get() { return "long"; }
};
template <> struct TypeName<std::uint32_t>
{
    static std::string get() { return "unsigned long"; }
};
template <> struct TypeName<std::int64_t>
{
    static std::string get() { return "hyper"; }
};
template <> struct TypeName<std::uint64_t>
{
    static std::string get() { return "unsigned hyper"; }
};
template <> struct TypeName<double>
{
    static std::string get() { return "double"; }
};
template <> struct TypeName<OUString>
{
    static std::string get() { return "string"; }
};
template <class T> struct TypeName<Sequence<T>>
{
    // Each level adds one prefix: Sequence<Sequence<std::int32_t>> gives "[][]long".
    static std::string get() { return "[]" + TypeName<T>::get(); }
};
template <class T> struct TypeName<Reference<T>>
{
    static std::string get() { return TypeName<T>::get(); }
};
} // namespace com::vix::orel::uno
