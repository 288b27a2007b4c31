// Reference counting, weak links and object identity of the component model.
#include <cppu/implbase.hpp>
#include <cppu/supportsservice.hpp>

namespace cppu
{
OWeakObject::OWeakObject() : m_weak(std::make_shared<detail::WeakControl>()) { m_weak->object = this; }

OWeakObject::~OWeakObject() = default;

void* OWeakObject::queryInterface(const std::type_info& type)
{
    if (type == typeid(xoa::uno::XInterface))
        return static_cast<xoa::uno::XInterface*>(this);
    if (type == typeid(OWeakObject))
        return this;
    return nullptr;
}

void OWeakObject::acquire() noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }

void OWeakObject::release() noexcept
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    {
        // From here on no weak link can hand out the object: tryAcquire never counts up from 0.
        std::lock_guard guard(m_weak->mutex);
        m_weak->object = nullptr;
    }
    delete this;
}

xoa::uno::Reference<xoa::uno::XInterface> OWeakObject::tryAcquire() noexcept
{
    std::uint32_t n = m_refCount.load(std::memory_order_relaxed);
    while (n != 0)
        if (m_refCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel))
            return xoa::uno::Reference<xoa::uno::XInterface>(static_cast<xoa::uno::XInterface*>(this),
                                                            xoa::uno::SAL_NO_ACQUIRE);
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
    return control->object ? control->object->tryAcquire() : xoa::uno::Reference<xoa::uno::XInterface>();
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
        return a->queryInterface(typeid(XInterface)) == b->queryInterface(typeid(XInterface));
    }
    catch (const RuntimeException&)
    {
        return false;
    }
}

void Any::throwCannotExtract(const std::string& target) const
{
    throw RuntimeException(OUString::fromUtf8("cannot extract a value of type " + getValueTypeName() +
                                              " as " + target));
}
} // namespace com::vix::orel::uno
