// VeltoChecker: the remote checker for the Velto correction server.
#pragma once

#include <remotechecker.hpp>

#include <atomic>
#include <string_view>

namespace lingucomponent::correctionserver
{
class VeltoChecker final : public remote::CheckerBase
{
public:
    VeltoChecker();

    bool isSpellChecker() override;
    bool isEnabled() override;
    std::vector<OUString> configuredLocales() override;
    std::optional<linguistic::http::Request> buildRequest(const OUString& text,
                                                          const xoa::lang::Locale& locale) override;
    std::vector<xoa::linguistic2::SingleProofreadingError>
    parseResponse(const std::string& body, const OUString& text,
                  const xoa::lang::Locale& locale) override;
    xoa::uno::Sequence<xoa::beans::PropertyValue> probe() override;
    OUString getServiceDisplayName(const xoa::lang::Locale& locale) override;
    OUString getImplementationName() override;

    // The template of every request to the server: URL, header lines, certificate check.
    static linguistic::http::Request makeRequest(std::u16string_view path);
    // The names of a list answer; no list when the request failed, an empty one for non-JSON.
    static std::optional<std::vector<OUString>> fetchNames(std::u16string_view path,
                                                           const char* key);
    // The names in a list answer's body: each element's member `key` (or its own value when key is
    // null), empty values skipped; an empty list when the body is not JSON.
    static std::vector<OUString> readNames(const std::string& body, const char* key);

private:
    // An answer with more findings than one answer may keep is reported once per checker.
    std::atomic<bool> m_reportedDroppedFindings{false};
};
} // namespace lingucomponent::correctionserver
