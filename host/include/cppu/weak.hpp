// OWeakObject: the atomic reference count and the weak link of every service object, and
// WeakReferenceHelper, a weak link that never resurrects an object whose destruction has begun.
#pragma once

#include <hostapi/export.hpp>

#include <xoa/uno.hpp>

#include <atomic>
#include <memory>
#include <mutex>

namespace cppu
{
class OWeakObject;

namespace detail
{
// Shared by an object and its weak references; outlives the object.
struct WeakControl
{
    std::mutex mutex;
    OWeakObject* object = nullptr; // cleared when destruction begins
};
} // namespace detail

class VELTO_HOST_API OWeakObject : public xoa::uno::XInterface
{
public:
    static constexpr const char* TYPE_NAME = "cppu.OWeakObject";

    OWeakObject();
    OWeakObject(const OWeakObject&) = delete;
    OWeakObject& operator=(const OWeakObject&) = delete;

    void* queryInterface(const std::type_info& type) override;
    void acquire() noexcept override;
    void release() noexcept override;

    // A new strong reference when the count is still above zero; otherwise empty.
    xoa::uno::Reference<xoa::uno::XInterface> tryAcquire() noexcept;
    std::shared_ptr<detail::WeakControl> weakControl() const noexcept { return m_weak; }
    std::uint32_t refCount() const noexcept;

protected:
    virtual ~OWeakObject();

private:
    std::atomic<std::uint32_t> m_refCount{0};
    std::shared_ptr<detail::WeakControl> m_weak;
};

// A weak link to a service object. get() yields a strong reference while the object lives and
// an empty one from the moment its last reference was released.
class VELTO_HOST_API WeakReferenceHelper
{
public:
    WeakReferenceHelper() = default;
    WeakReferenceHelper(const xoa::uno::Reference<xoa::uno::XInterface>& object);
    template <class T>
    WeakReferenceHelper(const xoa::uno::Reference<T>& object)
        : WeakReferenceHelper(
              xoa::uno::Reference<xoa::uno::XInterface>(object, xoa::uno::UNO_QUERY))
    {
    }

    xoa::uno::Reference<xoa::uno::XInterface> get() const noexcept;
    void clear() noexcept { m_control.reset(); }

private:
    std::shared_ptr<detail::WeakControl> m_control;
};
} // namespace cppu
