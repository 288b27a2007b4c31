// BenchServer: cpp-httplib with Nagle off and a pool sized for every kept-alive client.
#include "benchserver.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velto::bench
{
namespace
{
constexpr std::size_t KEEP_ALIVE_FOREVER = 1000000000;
constexpr time_t KEEP_ALIVE_SECONDS = 30;
constexpr long CERTIFICATE_DAYS = 2;

// Two overloads, so that one deleter type serves the unique_ptr of either kind.
struct OpenSslDeleter
{
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
    void operator()(X509* cert) const noexcept { X509_free(cert); }
};

// A self-signed certificate for 127.0.0.1: the client does not verify it, the handshake is
// what is measured.
std::unique_ptr<httplib::Server> makeTlsServer()
{
    std::unique_ptr<EVP_PKEY, OpenSslDeleter> key(EVP_RSA_gen(2048));
    std::unique_ptr<X509, OpenSslDeleter> cert(X509_new());
    if (!key || !cert)
        throw std::runtime_error("BenchServer: cannot make a key");
    // The field counts from zero: 2 stands for X.509 version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), CERTIFICATE_DAYS * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which with the signature by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    // Signing comes last because the signature covers the fields set above; a later change would
    // make it invalid.
    if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
        throw std::runtime_error("BenchServer: cannot sign the certificate");
    return std::make_unique<httplib::SSLServer>(cert.get(), key.get()); // takes its own references
}
} // namespace

// Shared by the owner's thread and the server's workers. The mutex guards requests, lastPort and
// portChanges; delay is atomic because setDelay may change it while workers read it; options are
// left alone once the server runs and are read without a lock.
struct BenchServer::Impl
{
    Options options;
    std::atomic<std::chrono::milliseconds::rep> delay{0};
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::size_t requests = 0;
    // No client has port -1, so the first request counts as a change: ports 5000, 5000, 5001 give
    // two.
    int lastPort = -1;
    std::size_t portChanges = 0;
};

BenchServer::BenchServer(Options options) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
    const Options& o = m_impl->options;
    m_impl->delay = o.delay.count();
    if (o.tls)
        m_impl->server = makeTlsServer();
    else
        m_impl->server = std::make_unique<httplib::Server>();
    httplib::Server& server = *m_impl->server;
    if (!server.is_valid())
        throw std::runtime_error("BenchServer: cannot set up the server (certificate?)");
    server.set_tcp_nodelay(true);
    const std::size_t workers = o.workers;
    // httplib deletes the queue itself. A worker stays with its connection while that is kept
    // alive, so a client beyond `workers` would wait for a free one.
    server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    server.set_keep_alive_max_count(o.closeEachConnection ? 1 : KEEP_ALIVE_FOREVER);
    server.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    // The handler keeps this plain pointer. It stays valid because the destructor stops the server
    // and joins the thread before Impl is freed.
    Impl* impl = m_impl.get();
    server.Post(".*",
                [impl](const httplib::Request& request, httplib::Response& response)
                {
                    // Sleeping before the lock is taken lets requests on several connections wait
                    // out their delays at the same time; under the lock they would queue up.
                    if (const auto delay = impl->delay.load(); delay > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                    {
                        std::lock_guard guard(impl->mutex);
                        ++impl->requests;
                        if (request.remote_port != impl->lastPort)
                            ++impl->portChanges;
                        impl->lastPort = request.remote_port;
                    }
                    if (impl->options.closeEachConnection)
                        response.set_header("Connection", "close");
                    response.set_content(impl->options.body, "application/json");
                });
    // The system picks a free port. Binding here, before the thread starts, means the port is
    // known to url() and a failure can be thrown to the caller.
    m_impl->port = server.bind_to_any_port("127.0.0.1");
    if (m_impl->port <= 0)
        throw std::runtime_error("BenchServer: cannot bind 127.0.0.1");
    m_impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // Bounded wait for the accept loop.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running())
        throw std::runtime_error("BenchServer: the server did not start");
}

BenchServer::~BenchServer()
{
    // stop() makes listen_after_bind return; without it the join would wait forever.
    m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

std::string BenchServer::url() const
{
    return std::string(m_impl->options.tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(m_impl->port);
}

// A request that has already read the old delay still sleeps for that long.
void BenchServer::setDelay(std::chrono::milliseconds delay)
{
    m_impl->delay = delay.count();
}

std::size_t BenchServer::requests() const
{
    std::lock_guard guard(m_impl->mutex);
    return m_impl->requests;
}

std::size_t BenchServer::connections() const
{
    std::lock_guard guard(m_impl->mutex);
    return m_impl->portChanges;
}
} // namespace velto::bench
