// Sequence<T>: a shared, reference-counted array. Copies share the elements; the first
// writing access through getArray() or realloc() copies them when they are shared.
#pragma once

#include <xoa/uno/typename.hpp>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace com::vix::orel::uno
{
template <class T> class Sequence
{
public:
    using value_type = T;

    Sequence() noexcept = default;
    // Built in place: a moved-from temporary vector here trips gcc 12's -Wfree-nonheap-object
    // (a false positive) under -fsanitize=thread -O2.
    Sequence(std::initializer_list<T> items)
        : m_data(items.size() == 0 ? nullptr : std::make_shared<std::vector<T>>(items))
    {
    }
    explicit Sequence(std::int32_t length) : Sequence(std::vector<T>(length < 0 ? 0 : length)) {}
    Sequence(const T* items, std::int32_t length) : Sequence(std::vector<T>(items, items + length))
    {
    }
    Sequence(std::vector<T> items)
        : m_data(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items)))
    {
    }

    std::int32_t getLength() const noexcept
    {
        return m_data ? static_cast<std::int32_t>(m_data->size()) : 0;
    }
    bool hasElements() const noexcept { return getLength() != 0; }
    const T* begin() const noexcept { return m_data ? m_data->data() : nullptr; }
    const T* end() const noexcept { return m_data ? m_data->data() + m_data->size() : nullptr; }
    const T* getConstArray() const noexcept { return begin(); }
    const T& operator[](std::int32_t i) const noexcept { return (*m_data)[i]; }

    // Writing access: unshares the elements first.
    T* getArray()
    {
        unshare();
        return m_data ? m_data->data() : nullptr;
    }
    void realloc(std::int32_t length)
    {
        unshare();
        if (!m_data)
            m_data = std::make_shared<std::vector<T>>();
        m_data->resize(length < 0 ? 0 : length);
    }
    std::vector<T> toVector() const { return m_data ? *m_data : std::vector<T>(); }

    // True when both sequences share one element array (for tests of the sharing itself).
    bool sharesWith(const Sequence& other) const noexcept { return m_data == other.m_data; }

    // Only for comparable elements, so that a sequence of records without == still fits an Any.
    friend bool operator==(const Sequence& a,
                           const Sequence& b) requires std::equality_comparable<T>
    {
        if (a.m_data == b.m_data)
            return true;
        if (a.getLength() != b.getLength())
            return false;
        for (std::int32_t i = 0; i < a.getLength(); ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }

private:
    void unshare()
    {
        if (m_data && m_data.use_count() > 1)
            m_data = std::make_shared<std::vector<T>>(*m_data);
    }

    std::shared_ptr<std::vector<T>> m_data;
};
} // namespace com::vix::orel::uno
