// displayUrl: scheme, host, port and path as libcurl's parser finds them, and a fixed placeholder
// for every URL that does not parse, so that no password reaches a log line or a message.
#include <linguistic/displayurl.hpp>

#include <gtest/gtest.h>

#include <string>

namespace
{
using linguistic::http::displayUrl;
using linguistic::http::UNSHOWABLE_URL;

TEST(DisplayUrl, ShowsSchemeHostPortAndPathOnly)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://host/api/check", "https://host/api/check"},
        {"https://user:pw@host:8080/a?key=1#x", "https://host:8080/a"},
        {"http://user@127.0.0.1:8081/check", "http://127.0.0.1:8081/check"},
        {"http://[::1]:9/v2/check", "http://[::1]:9/v2/check"},
        {"http://host?x=@y", "http://host"},
        {"HTTPS://Host.Example/", "https://Host.Example/"},
        {"http://u:p%23w@host/c", "http://host/c"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(displayUrl(url), expected) << url;
}

TEST(DisplayUrl, UrlsThatDoNotParseShowThePlaceholder)
{
    // Each would show a part of its password if it were cut by hand at "://", "@" or "/".
    const std::string_view cases[] = {
        "http://user:pa/ss@host/check", // the password's tail would be the path
        "http://user:123/ss@host",      // "123" parses as a port: the path still shows "@"
        "http:user:pw@host",
        "http:/user:pw@host/check",   // libcurl takes one slash, but a reader could not tell
        "http://user:p#w@host/check", // the fragment starts inside the password
        "http://user:p?w@host/check", // so does the query
        "/check?key=1",
        "",
        "host:8080/check",
        "http://",
        "http://ho\x1bst/check",
        std::string_view("http://host/\0secret", 19),
    };
    for (const std::string_view url : cases)
    {
        const std::string shown = displayUrl(url);
        EXPECT_EQ(shown, UNSHOWABLE_URL) << url;
    }
}
} // namespace
