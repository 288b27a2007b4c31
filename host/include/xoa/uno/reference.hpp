// XInterface and Reference<T>: counted interface references with interface queries.
#pragma once

#include <hostapi/export.hpp>

#include <xoa/uno/exception.hpp>

#include <type_traits>
#include <typeinfo>
#include <utility>

namespace com::vix::orel::uno
{
// The root of every interface. An object lives while it holds references; it dies by release.
// queryInterface answers a pointer to the asked interface of the same object (not acquired),
// or null when the object does not implement it.
class XInterface
{
public:
    static constexpr const char* TYPE_NAME = "com.vix.orel.uno.XInterface";
    using BaseInterface = void;

    virtual void* queryInterface(const std::type_info& type) = 0;
    virtual void acquire() noexcept = 0;
    virtual void release() noexcept = 0;

protected:
    ~XInterface() = default;
};

enum UnoReference_Query
{
    UNO_QUERY
};
enum UnoReference_QueryThrow
{
    UNO_QUERY_THROW
};
enum UnoReference_NoAcquire
{
    SAL_NO_ACQUIRE
};

template <class T> class Reference
{
public:
    Reference() noexcept = default;
    Reference(T* p) noexcept : m_p(p) { acquireIt(); }
    Reference(T* p, UnoReference_NoAcquire) noexcept : m_p(p) {}
    Reference(const Reference& other) noexcept : m_p(other.m_p) { acquireIt(); }
    Reference(Reference&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Reference(const Reference<U>& other)
    noexcept : m_p(other.get()) { acquireIt(); }
    // Asks the other reference's object for T; empty when it has no such interface.
    template <class U>
    Reference(const Reference<U>& other, UnoReference_Query) : m_p(query(other.get()))
    {
    }
    template <class U> Reference(U* other, UnoReference_Query) : m_p(query(other)) {}
    template <class U>
    Reference(const Reference<U>& other, UnoReference_QueryThrow) : m_p(query(other.get()))
    {
        if (!m_p)
            throw RuntimeException(OUString::fromUtf8(
                std::string("unsatisfied query for interface of type ") + T::TYPE_NAME));
    }
    ~Reference() { releaseIt(); }

    Reference& operator=(const Reference& other) noexcept
    {
        Reference(other).swap(*this);
        return *this;
    }
    Reference& operator=(Reference&& other) noexcept
    {
        Reference(std::move(other)).swap(*this);
        return *this;
    }
    Reference& operator=(T* p) noexcept
    {
        Reference(p).swap(*this);
        return *this;
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    bool is() const noexcept { return m_p != nullptr; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    void clear() noexcept { Reference().swap(*this); }
    void set(T* p) noexcept { *this = p; }
    void swap(Reference& other) noexcept { std::swap(m_p, other.m_p); }

    template <class U> static Reference query(const Reference<U>& other)
    {
        return Reference(other, UNO_QUERY);
    }

private:
    template <class U> static T* query(U* other)
    {
        if (!other)
            return nullptr;
        T* p = static_cast<T*>(other->queryInterface(typeid(T)));
        if (p)
            p->acquire();
        return p;
    }
    void acquireIt() noexcept
    {
        if (m_p)
            m_p->acquire();
    }
    void releaseIt() noexcept
    {
        if (m_p)
            m_p->release();
    }

    T* m_p = nullptr;
};

// Object identity: the same pointer, or the same XInterface pointer when both are asked for it.
// A query that fails with a RuntimeException counts as a difference.
VELTO_HOST_API bool isSameObject(XInterface* a, XInterface* b) noexcept;

// The XInterface of an object, also for implementation classes with several interface bases.
template <class T> XInterface* asXInterface(T* p)
{
    if constexpr (std::is_convertible_v<T*, XInterface*>)
        return p;
    else
        return p ? static_cast<XInterface*>(p->queryInterface(typeid(XInterface))) : nullptr;
}

template <class T, class U> bool operator==(const Reference<T>& a, const Reference<U>& b) noexcept
{
    try
    {
        return isSameObject(asXInterface(a.get()), asXInterface(b.get()));
    }
    catch (const RuntimeException&)
    {
        return false;
    }
}
template <class T> bool operator==(const Reference<T>& a, std::nullptr_t) noexcept
{
    return !a.is();
}
} // namespace com::vix::orel::uno
