// A scripted HTTP server on 127.0.0.1 for tests: records every request, answers from fixed
// routes or a script, and can delay, close early, cut a body or never answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport
{
struct RecordedRequest
{
    std::string method, path, query, body;
    // Plain HTTP: the raw "Name: value" lines exactly as received, in order. Over TLS the lines
    // are rebuilt by cpp-httplib, which keeps neither their order nor their spelling.
    std::vector<std::string> headerLines;
    // The value of the first header of that name (case-insensitive), without surrounding blanks.
    std::string header(std::string_view name) const;
};

struct Reply
{
    enum class Fault
    {
        None,
        CloseBeforeHeaders, // closes the connection without a byte of answer
        CloseDuringHeaders, // sends half a status line and header, then closes
        CloseAfterHeaders,  // sends complete headers announcing a body, then closes
        CutBody,            // announces the whole body, sends half of it, then closes
        NeverAnswer,        // holds the connection open until the server stops
    };

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0}; // before answering; ended early when the server stops
    std::string location;               // sent as Location when not empty (redirects)
    Fault fault = Fault::None;
    std::vector<std::string> headers; // further "Name: value" lines, sent as they stand

    // Bytes sent as they stand instead of an answer made of the fields above (plain HTTP only):
    // head, then repeated again and again until at least repeatBytes have gone or the client
    // closes, then tail; the connection closes after them.
    struct Raw
    {
        std::string head, repeated, tail;
        std::size_t repeatBytes = 0;
    };
    std::optional<Raw> raw;
};

class LoopbackServer
{
public:
    struct Options
    {
        bool tls = false;
        std::string certFile, keyFile; // PEM files; see TestCertificate
        int maxTlsVersion = 0;         // e.g. TLS1_1_VERSION; 0: OpenSSL's own limits
    };

    // Binds 127.0.0.1 on a free port and returns when the server accepts connections.
    LoopbackServer();
    explicit LoopbackServer(Options options);
    // Stops, closing every connection (also one held by NeverAnswer), and joins its threads.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url() const; // "http://127.0.0.1:PORT", or https
    int port() const;

    // A fixed answer for method and path (the path without its query); a later call for the same
    // route replaces it. Unknown routes answer 404.
    void on(std::string method, std::string path, Reply reply);
    // A scripted answer for every request; takes precedence over the routes. May be called from
    // several server threads at once.
    void onAny(std::function<Reply(const RecordedRequest&)> handler);

    std::vector<RecordedRequest> requests() const; // in arrival order
    std::size_t connectionsAccepted() const;
    // Waits until at least n requests arrived or the limit passed, whichever is first.
    void waitForRequests(std::size_t n, std::chrono::milliseconds limit) const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// A self-signed certificate for the name (as common name and subject alternative name, plus
// "localhost" and 127.0.0.1), written as PEM files into a fresh temporary directory that is
// removed with the last copy of the value.
struct TestCertificate
{
    std::string certFile, keyFile;
    std::shared_ptr<void> directory; // removes the files when released

    static TestCertificate make(std::string commonName = "127.0.0.1");
};
} // namespace testsupport
