// Reference counting, weak links and object identity of the component model.
#include <cppu/implbase.hpp>
#include <cppu/supportsservice.hpp>

namespace cppu
{
OWeakObject::OWeakObject() : m_weak(std::make_shared<detail::WeakControl>())
{
    m_weak->object = this;
}

OWeakObject::~OWeakObject() = default;

void* OWeakObject::queryInterface(const std::type_info& type)
{
    if (type == typeid(xoa::uno::XInterface))
        return static_cast<xoa::uno::XInterface*>(this);
    if (type == typeid(OWeakObject))
        return this;
    return nullptr;
}

namespace
{
// Set in the count once destruction has begun: references that the destructor takes and drops
// again (for instance to build a weak link) then never reach zero a second time.
constexpr std::uint32_t DYING = 0x80000000u;
} // namespace

void OWeakObject::acquire() noexcept
{
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void OWeakObject::release() noexcept
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The count is 0 and nothing can raise it by a weak link: tryAcquire never counts up from 0.
    m_refCount.fetch_or(DYING, std::memory_order_relaxed);
    {
        std::lock_guard guard(m_weak->mutex);
        m_weak->object = nullptr;
    }
    delete this;
}

std::uint32_t OWeakObject::refCount() const noexcept
{
    return m_refCount.load() & ~DYING;
}

xoa::uno::Reference<xoa::uno::XInterface> OWeakObject::tryAcquire() noexcept
{
    std::uint32_t n = m_refCount.load(std::memory_order_relaxed);
    while (n != 0 && (n & DYING) == 0)
        if (m_refCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel))
            return xoa::uno::Reference<xoa::uno::XInterface>(
                static_cast<xoa::uno::XInterface*>(this), xoa::uno::SAL_NO_ACQUIRE);
    return {};
}

WeakReferenceHelper::WeakReferenceHelper(const xoa::uno::Reference<xoa::uno::XInterface>& object)
{
    if (!object)
        return;
    if (auto* weak = static_cast<OWeakObject*>(object->queryInterface(typeid(OWeakObject))))
        m_control = weak->weakControl();
}

xoa::uno::Reference<xoa::uno::XInterface> WeakReferenceHelper::get() const noexcept
{
    const auto control = m_control;
    if (!control)
        return {};
    std::lock_guard guard(control->mutex);
    return control->object ? control->object->tryAcquire()
                           : xoa::uno::Reference<xoa::uno::XInterface>();
}

bool supportsService(xoa::lang::XServiceInfo* info, const OUString& serviceName)
{
    const auto names = info->getSupportedServiceNames();
    for (const auto& name : names)
        if (name == serviceName)
            return true;
    return false;
}
} // namespace cppu

namespace com::vix::orel::uno
{
bool isSameObject(XInterface* a, XInterface* b) noexcept
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    try
    {
        // Two objects that both deny XInterface are not thereby the same object.
        void* const ia = a->queryInterface(typeid(XInterface));
        return ia != nullptr && ia == b->queryInterface(typeid(XInterface));
    }
    catch (const RuntimeException&)
    {
        return false;
    }
}

void Any::throwCannotExtract(const std::string& target) const
{
    throw RuntimeException(OUString::fromUtf8("cannot extract a value of type " +
                                              getValueTypeName() + " as " + target));
}
} // namespace com::vix::orel::uno
