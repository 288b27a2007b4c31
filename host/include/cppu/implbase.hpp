// WeakImplHelper<Ifc...>: the implementation base of service objects. One atomic reference
// count, queryInterface over the listed interfaces and all their bases, identity through the
// XInterface of the OWeakObject base.
#pragma once

#include <cppu/weak.hpp>

#include <typeinfo>

namespace cppu
{
namespace detail
{
// Walks an interface and its chain of base interfaces; answers the matching subobject.
template <class Ifc, class Self> void* queryChain(Self* self, const std::type_info& type)
{
    if constexpr (std::is_same_v<Ifc, void> || std::is_same_v<Ifc, xoa::uno::XInterface>)
        return nullptr;
    else
    {
        if (type == typeid(Ifc))
            return static_cast<Ifc*>(self);
        return queryChain<typename Ifc::BaseInterface>(static_cast<Ifc*>(self), type);
    }
}
} // namespace detail

template <class... Ifc> class WeakImplHelper : public OWeakObject, public Ifc...
{
public:
    void* queryInterface(const std::type_info& type) override
    {
        void* found = nullptr;
        ((found = found ? found : detail::queryChain<Ifc>(this, type)), ...);
        return found ? found : OWeakObject::queryInterface(type);
    }
    void acquire() noexcept override { OWeakObject::acquire(); }
    void release() noexcept override { OWeakObject::release(); }

protected:
    WeakImplHelper() = default;
    ~WeakImplHelper() override = default;
};
} // namespace cppu
