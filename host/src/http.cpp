// HTTP exchanges of linguistic::http over libcurl: one easy handle per thread, reused so that
// keep-alive connections survive between requests, and every fault reported as a value.
#include <linguistic/http.hpp>
#include <linguistic/exchangeoutcome.hpp>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace linguistic::http
{
namespace
{
constexpr long DEFAULT_TIMEOUT_SECONDS = 10;
constexpr long DEFAULT_CONNECT_TIMEOUT_SECONDS = 3;
// libcurl refuses second limits whose millisecond value would overflow an int.
constexpr std::int64_t LARGEST_LIMIT_SECONDS = INT_MAX / 1000;
constexpr const char* DEFAULT_USER_AGENT = "Velto-host/" VELTO_VERSION;

void initialiseCurlOnce()
{
    // curl_global_init is not guaranteed to be thread-safe on every build; call it exactly once.
    // It is never undone: handles of other threads may outlive any static destructor.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The calling thread's connection cache and URL handle, and the easy handle of its latest
// exchange. Every exchange takes a fresh easy handle that shares the thread's connection, DNS and
// TLS session caches, so a second request to the same server still reuses its connection while
// no state of an earlier answer reaches the next exchange: libcurl 7.88 keeps some of it in the
// easy handle (its header store among them) and read freed memory there after broken answers.
class ThreadHandle
{
public:
    ThreadHandle()
    {
        initialiseCurlOnce();
        m_share = curl_share_init();
        if (m_share)
        {
            // One thread uses the share, so it needs no lock functions.
            curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        m_url = curl_url();
    }
    ~ThreadHandle()
    {
        if (m_easy)
            curl_easy_cleanup(m_easy);
        if (m_share)
            curl_share_cleanup(m_share);
        if (m_url)
            curl_url_cleanup(m_url);
    }
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;

    // The easy handle of the latest exchange (its answer's headers stay readable until the next).
    CURL* easy() const noexcept { return m_easy; }
    CURLU* url() const noexcept { return m_url; }

    // A fresh easy handle on the thread's shared caches, for the next exchange.
    CURL* renew() noexcept
    {
        if (m_easy)
            curl_easy_cleanup(m_easy);
        m_easy = m_share ? curl_easy_init() : nullptr;
        return m_easy;
    }
    CURLSH* share() const noexcept { return m_share; }

private:
    CURLSH* m_share = nullptr;
    CURL* m_easy = nullptr;
    CURLU* m_url = nullptr;
};

ThreadHandle& threadHandle()
{
    thread_local ThreadHandle handle;
    return handle;
}

struct SlistDeleter
{
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct BodySink
{
    std::string* body;
    CURL* curl;
    bool overflow = false;
    bool headersEnded = false;
    bool reserved = false;
    std::size_t headerBytes = 0;
    bool headerOverflow = false;
    bool badLength = false;
    bool badInterim = false;
    bool badStatus = false;
    bool expectStatus = true; // the next line opens a header block
    bool interim = false;     // the block being read is an interim answer's
};

// The status code of an RFC 9112 status line, "HTTP/" DIGIT "." DIGIT SP 3DIGIT [SP reason]
// (libcurl's own "HTTP/2 200" too); nothing for any other line. libcurl takes some lines that are
// none for a status line, and a later exchange on the same handle read freed memory after them.
std::optional<int> statusOf(std::string_view line) noexcept
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!line.starts_with("HTTP/") || line.size() < 10 || !digit(line[5]))
        return std::nullopt;
    std::size_t code = 6;
    if (line[6] == '.')
    {
        if (!digit(line[7]))
            return std::nullopt;
        code = 8;
    }
    if (line.size() < code + 4 || line[code] != ' ' || !digit(line[code + 1]) ||
        !digit(line[code + 2]) || !digit(line[code + 3]))
        return std::nullopt;
    const char after = line.size() > code + 4 ? line[code + 4] : '\n';
    if (after != ' ' && after != '\r' && after != '\n')
        return std::nullopt;
    return (line[code + 1] - '0') * 100 + (line[code + 2] - '0') * 10 + (line[code + 3] - '0');
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    return std::ranges::equal(a, b,
                              [](char x, char y)
                              {
                                  const auto lower = [](char c)
                                  { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                                  return lower(x) == lower(y);
                              });
}

// RFC 9112, 6.3: a Content-Length that is not a decimal number makes the framing invalid; the
// answer must be discarded and the connection closed (libcurl would read the number's first
// digits and take the rest for the next answer).
bool isBadContentLength(std::string_view line) noexcept
{
    constexpr std::string_view NAME = "content-length:";
    if (line.size() < NAME.size() || !equalsIgnoringCase(line.substr(0, NAME.size()), NAME))
        return false;
    std::string_view value = line.substr(NAME.size());
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && isSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back()))
        value.remove_suffix(1);
    return value.empty() ||
           !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Counts the bytes of every status, header and trailer line against their cap, failing the
// transfer beyond it, and notes whether the last header block was closed by its empty line:
// libcurl takes a connection closed in the middle of the headers as a complete answer, which
// must not count as one.
std::size_t noteHeader(char* data, std::size_t size, std::size_t count, void* context) noexcept
{
    auto& sink = *static_cast<BodySink*>(context);
    const std::size_t bytes = size * count;
    if (bytes > MAX_HEADER_BYTES - sink.headerBytes)
    {
        sink.headerOverflow = true;
        return 0;
    }
    sink.headerBytes += bytes;
    if (isBadContentLength(std::string_view(data, bytes)))
    {
        sink.badLength = true;
        return 0;
    }
    // Each header block opens with a status line: the first, and the one after an interim
    // answer's empty line; other lines after an empty line are trailers, which leave the block
    // closed.
    const std::string_view line(data, bytes);
    if (sink.expectStatus)
    {
        sink.expectStatus = false;
        sink.headersEnded = false;
        const auto status = statusOf(line);
        if (!status)
        {
            sink.badStatus = true;
            return 0;
        }
        // An interim answer other than 100 Continue is refused: none is asked for, and libcurl
        // 7.88 read freed memory on a reused handle after some of them.
        if (*status < 200 && *status != 100)
        {
            sink.badInterim = true;
            return 0;
        }
        sink.interim = *status < 200;
    }
    else if (line == "\r\n" || line == "\n")
    {
        sink.headersEnded = true;
        sink.expectStatus = sink.interim;
        sink.interim = false;
    }
    return bytes;
}

// Collects the body, failing the transfer (by returning less than offered) once the cap would
// be exceeded, so that a hostile or broken server cannot make us allocate without bound.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* context) noexcept
{
    auto& sink = *static_cast<BodySink*>(context);
    const std::size_t bytes = size * count;
    if (bytes > MAX_RESPONSE_BYTES - sink.body->size())
    {
        sink.overflow = true;
        return 0;
    }
    try
    {
        if (!sink.reserved)
        {
            // A body of announced length is stored without the copies of a growing string.
            sink.reserved = true;
            curl_off_t announced = -1;
            if (curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                    CURLE_OK &&
                announced > 0 && static_cast<std::uint64_t>(announced) <= MAX_RESPONSE_BYTES)
                sink.body->reserve(static_cast<std::size_t>(announced));
        }
        sink.body->append(data, bytes);
    }
    catch (...)
    {
        return 0;
    }
    return bytes;
}

Response failure(std::string_view error)
{
    Response response;
    response.error = OString(error);
    return response;
}

bool isHeaderSafe(std::string_view text) noexcept
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

long limitSeconds(std::int64_t requested, long fallback) noexcept
{
    return requested <= 0 ? fallback
                          : static_cast<long>(std::min(requested, LARGEST_LIMIT_SECONDS));
}

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then "://" for a host.
bool startsWithScheme(std::string_view text) noexcept
{
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const std::size_t end = text.find("://");
    if (end == std::string_view::npos || end == 0 || !isAlpha(text[0]))
        return false;
    return std::all_of(text.begin(), text.begin() + std::ptrdiff_t(end),
                       [&](char c) {
                           return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                                  c == '.';
                       });
}

// Whether the URL's host is this machine's loopback: 127.0.0.0/8 (in any form the resolver takes,
// such as 127.1), ::1 or ::ffff:127.x.x.x, localhost and names under .localhost.
bool isLoopbackHost(CURLU* url)
{
    char* part = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &part, 0) != CURLUE_OK || !part)
        return false;
    std::string host(part);
    curl_free(part);
    std::ranges::transform(host, host.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (host.ends_with('.'))
        host.pop_back();
    if (host == "localhost" || host.ends_with(".localhost"))
        return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    {
        host = host.substr(1, host.size() - 2);
        if (const auto zone = host.find('%'); zone != std::string::npos)
            host.resize(zone);
        in6_addr address6{};
        if (::inet_pton(AF_INET6, host.c_str(), &address6) != 1)
            return false;
        if (IN6_IS_ADDR_LOOPBACK(&address6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&address6) && address6.s6_addr[12] == 127;
    }
    in_addr address{};
    return ::inet_aton(host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Parses the URL into the thread's URL handle; an empty error text means it may be used.
std::string checkUrl(CURLU* url, const std::string& text)
{
    if (text.empty())
        return "empty URL";
    // libcurl would take a text without a scheme for a file path.
    if (!startsWithScheme(text))
        return "invalid URL: no scheme";
    if (const CURLUcode rc =
            curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return std::string("invalid URL: ") + curl_url_strerror(rc);
    char* scheme = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme)
        return "invalid URL: no scheme";
    const std::string_view view(scheme);
    const bool allowed = equalsIgnoringCase(view, "http") || equalsIgnoringCase(view, "https");
    std::string error = allowed ? std::string() : "URL scheme not allowed: " + std::string(view);
    curl_free(scheme);
    return error;
}

Response exchange(const Request& request, bool isPost)
{
    ThreadHandle& handle = threadHandle();
    CURL* const curl = handle.renew();
    if (!curl || !handle.url())
        return failure("could not create a libcurl handle");

    const std::string url = request.url.toStdString();
    if (const std::string error = checkUrl(handle.url(), url); !error.empty())
        return failure(error);

    HeaderList headers;
    const auto addHeader = [&headers](const char* line)
    {
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (!grown)
            return false;
        headers.release();
        headers.reset(grown);
        return true;
    };
    // A CR, LF or NUL would split or cut the line: a caller's value could inject headers or
    // smuggle a second request, so such a request is refused before anything is sent.
    for (const OString& line : request.headers)
    {
        if (!isHeaderSafe(line.view()))
            return failure("header line refused: it holds CR, LF or NUL");
        if (!addHeader(line.getStr()))
            return failure("out of memory building the header lines");
    }
    if (!isHeaderSafe(request.userAgent.view()) ||
        (isPost && !isHeaderSafe(request.contentType.view())))
        return failure("header line refused: it holds CR, LF or NUL");
    if (isPost)
    {
        // An empty content type sends none (instead of libcurl's form default); "Expect:" stops
        // libcurl from waiting for a 100 Continue on large bodies.
        const std::string contentType = "Content-Type: " + std::string(request.contentType.view());
        if (!addHeader(request.contentType.view().empty() ? "Content-Type:"
                                                          : contentType.c_str()) ||
            !addHeader("Expect:"))
            return failure("out of memory building the header lines");
    }

    char errorBuffer[CURL_ERROR_SIZE];
    errorBuffer[0] = '\0';
    Response response;
    BodySink sink{&response.body, curl};

    curl_easy_setopt(curl, CURLOPT_SHARE, handle.share());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The checked text, not the URL handle: libcurl writes into a handle given to it while it
    // reads an answer's headers, and one kept across exchanges was read after being freed.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never follow a redirect: it would carry the access token to another host.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT,
                     limitSeconds(request.timeoutSeconds, DEFAULT_TIMEOUT_SECONDS));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     limitSeconds(request.connectTimeoutSeconds, DEFAULT_CONNECT_TIMEOUT_SECONDS));
    // The text of a local run and its access token never go to a proxy.
    if (isLoopbackHost(handle.url()))
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.verifyCertificate ? 1L : 0L);
    // A private certificate authority is trusted besides the system's store (the default
    // folder of certificates stays in use).
    if (!request.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.getStr());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.verifyCertificate ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT,
                     request.userAgent.view().empty() ? DEFAULT_USER_AGENT
                                                      : request.userAgent.getStr());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, noteHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
    if (isPost)
    {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.view().size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.getStr());
    }
    else
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);

    const CURLcode rc = curl_easy_perform(curl);
    // The options point into this frame and into the request; unhook them before returning.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    const auto noAnswer = [](std::string_view error) { return failure(error); };
    if (rc != CURLE_OK)
    {
        if (sink.overflow)
            return noAnswer("response body larger than " + std::to_string(MAX_RESPONSE_BYTES) +
                            " bytes");
        if (sink.badLength)
            return noAnswer("answer with an invalid Content-Length");
        if (sink.badInterim)
            return noAnswer("answer with an interim status other than 100 Continue");
        if (sink.badStatus)
            return noAnswer("answer without a valid HTTP status line");
        if (sink.headerOverflow)
            return noAnswer("response header and trailer lines larger than " +
                            std::to_string(MAX_HEADER_BYTES) + " bytes");
        return noAnswer(errorBuffer[0] ? std::string_view(errorBuffer) : curl_easy_strerror(rc));
    }
    if (!sink.headersEnded)
        return noAnswer("connection closed during the response headers");
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl ends some answers whose status line it cannot read without an error; a missing
    // status means no answer, whatever bytes came.
    if (status < 100 || status > 999)
        return noAnswer("answer without a valid HTTP status line");
    response.status = status;
    response.success = status >= 200 && status <= 299;
    if (!response.success)
        response.error = OString("HTTP status " + std::to_string(status));
    return response;
}

Outcome& threadOutcome()
{
    thread_local Outcome outcome;
    return outcome;
}

thread_local BodyTest t_bodyTest = nullptr;

// The Retry-After header of the transfer that just ended on this thread's handle.
OString retryAfterHeader()
{
    curl_header* header = nullptr;
    if (curl_easy_header(threadHandle().easy(), "Retry-After", 0, CURLH_HEADER, -1, &header) !=
            CURLHE_OK ||
        !header || !header->value)
        return {};
    return OString(std::string_view(header->value));
}

// Every exchange, successful or not, is recorded for the calling thread.
Response recorded(const Request& request, Response response)
{
    Outcome& outcome = threadOutcome();
    ++outcome.exchanges;
    outcome.success = response.success;
    outcome.status = response.status;
    outcome.bodyBytes = response.body.size();
    outcome.error = response.error;
    outcome.url = request.url;
    // A status means the transfer ran on this thread's handle, so its headers are this answer's.
    // Only a refusal (429, 503, ...) asks for a later retry; a success costs no look-up.
    outcome.retryAfter = response.status != 0 && !response.success ? retryAfterHeader() : OString();
    outcome.bodyProblem = OString();
    if (response.success && t_bodyTest)
    {
        try
        {
            outcome.bodyProblem = t_bodyTest(response.body);
        }
        catch (...)
        {
            // The exchange never throws; an answer that could not be tested is not vouched for.
            outcome.bodyProblem = OString("the answer could not be tested");
        }
    }
    return response;
}
} // namespace

Response get(const Request& request)
{
    return recorded(request, exchange(request, false));
}

Response post(const Request& request)
{
    return recorded(request, exchange(request, true));
}

Outcome lastOutcome()
{
    return threadOutcome();
}

void setBodyTest(BodyTest test)
{
    t_bodyTest = test;
}
} // namespace linguistic::http
