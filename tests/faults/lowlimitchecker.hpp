// A checker with the correction-server checker's hooks whose check requests allow only one
// second for the whole exchange, so that a slow or silent server ends the call quickly.
#pragma once

#include <veltochecker.hpp>

#include <config/configuration.hpp>

namespace testsupport
{
// Each hook forwards to an inner VeltoChecker, so requests are built and answers parsed as that
// checker does it; buildRequest alone alters what comes back, by overwriting the time limit. The
// outer object is a CheckerBase of its own, set up on the same configuration node, and the inner
// one serves here only through its hooks.
class LowLimitChecker final : public lingucomponent::remote::CheckerBase
{
public:
    static constexpr std::int64_t LIMIT_SECONDS = 1;

    LowLimitChecker()
        : CheckerBase(OUString(config::VELTO_NODE)),
          m_velto(new lingucomponent::correctionserver::VeltoChecker)
    {
    }

    bool isEnabled() override { return m_velto->isEnabled(); }
    std::vector<OUString> configuredLocales() override { return m_velto->configuredLocales(); }
    std::optional<linguistic::http::Request> buildRequest(const OUString& text,
                                                          const xoa::lang::Locale& locale) override
    {
        // An empty optional means there is nothing to send and is passed on as it is; the limit is
        // written only into a request that exists.
        auto request = m_velto->buildRequest(text, locale);
        if (request)
            request->timeoutSeconds = LIMIT_SECONDS;
        return request;
    }
    std::vector<xoa::linguistic2::SingleProofreadingError>
    parseResponse(const std::string& body, const OUString& text,
                  const xoa::lang::Locale& locale) override
    {
        return m_velto->parseResponse(body, text, locale);
    }
    xoa::uno::Sequence<xoa::beans::PropertyValue> probe() override { return m_velto->probe(); }
    OUString getServiceDisplayName(const xoa::lang::Locale& locale) override
    {
        return m_velto->getServiceDisplayName(locale);
    }
    OUString getImplementationName() override { return m_velto->getImplementationName(); }

private:
    // The reference keeps the inner checker alive as long as this object, so the hooks use it
    // without a null check.
    xoa::uno::Reference<lingucomponent::correctionserver::VeltoChecker> m_velto;
};
} // namespace testsupport
