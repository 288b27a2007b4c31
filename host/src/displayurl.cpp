// displayUrl: a URL cut into what may be shown by libcurl's URL parser, never by hand.
#include <linguistic/displayurl.hpp>

#include <curl/curl.h>

#include <memory>

namespace linguistic::http
{
namespace
{
struct UrlDeleter
{
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct PartDeleter
{
    void operator()(char* part) const noexcept { curl_free(part); }
};
using Part = std::unique_ptr<char, PartDeleter>;

// The part, or nothing when the URL has none.
Part partOf(CURLU* url, CURLUPart which)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK)
        return nullptr;
    return Part(text);
}
} // namespace

std::string displayUrl(std::string_view url)
{
    // Without "://" libcurl would guess a scheme and read "http:user:pw@host" as a host name.
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0 ||
        url.find('\0') != std::string_view::npos)
        return std::string(UNSHOWABLE_URL);
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    const std::string text(url);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                                CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::string(UNSHOWABLE_URL);
    const Part scheme = partOf(handle.get(), CURLUPART_SCHEME);
    const Part host = partOf(handle.get(), CURLUPART_HOST);
    const Part port = partOf(handle.get(), CURLUPART_PORT);
    const Part path = partOf(handle.get(), CURLUPART_PATH);
    if (!scheme || !host || !*host || !path)
        return std::string(UNSHOWABLE_URL);
    const std::string_view pathText(path.get());
    if (pathText.find('@') != std::string_view::npos)
        return std::string(UNSHOWABLE_URL);
    std::string shown = std::string(scheme.get()) + "://" + host.get();
    if (port)
        shown.append(":").append(port.get());
    // libcurl gives "/" for a URL without a path; show the URL as the user wrote it.
    if (pathText != "/" || url.substr(schemeEnd + 3).find('/') != std::string_view::npos)
        shown.append(pathText);
    return shown;
}
} // namespace linguistic::http
