// The component's one exported entry point: the host's loader calls it to create the service.
#include "veltochecker.hpp"

#include <xoa/uno/componentcontext.hpp>

extern "C" __attribute__((visibility("default"))) xoa::uno::XInterface*
lingucomponent_Velto_get_implementation(xoa::uno::XComponentContext*,
                                        const xoa::uno::Sequence<xoa::uno::Any>&)
{
    auto* checker = new lingucomponent::correctionserver::VeltoChecker;
    checker->acquire(); // the caller's reference
    return static_cast<cppu::OWeakObject*>(checker);
}
