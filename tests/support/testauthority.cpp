// Certificates made at test time with OpenSSL: self-signed ones (TestCertificate) and a CA
// (TestAuthority) with the server certificates it signs.
#include "testauthority.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace testsupport
{
namespace
{
// Makes P-256 keys and short-lived certificates in memory, signs them with SHA-256 and writes them
// as PEM files for a TLS server or client to load. Both kinds follow one path: newCertificate
// fills in the basic fields, the caller sets the issuer and extensions, X509_sign seals the
// result, and writePem stores it. Signing has to come last, since the signature covers everything
// set before. The files live in a temporary folder owned through a shared pointer, and failures
// reported by the checked steps surface as std::runtime_error.
template <typename T, void (*Free)(T*)> struct OpensslDeleter
{
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpensslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OpensslDeleter<X509, X509_free>>;
using ExtensionPtr =
    std::unique_ptr<X509_EXTENSION, OpensslDeleter<X509_EXTENSION, X509_EXTENSION_free>>;

// One week, 604800 seconds, counted from the moment the certificate is made.
constexpr long VALID_SECONDS = 7 * 24 * 3600;

void writePem(const std::string& file, const std::function<int(FILE*)>& write)
{
    FILE* out = std::fopen(file.c_str(), "w");
    // The writers passed in return 1 for success, as OpenSSL's PEM functions do. If the file did
    // not open, write is not called; if writing failed, the file is still closed before the throw.
    const bool ok = out && write(out) == 1;
    if (out)
        std::fclose(out);
    if (!ok)
        throw std::runtime_error("test certificates: cannot write " + file);
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Some values are computed from these certificates: "hash" needs the subject's public key, and
    // "keyid" the issuer's subject key identifier. Both must be in place before the call.
    // X509_add_ext stores a copy, so the local extension is freed here.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    if (!extension || X509_add_ext(cert, extension.get(), -1) != 1)
        throw std::runtime_error("test certificates: cannot add extension " + value);
}

// A certificate for the public key with the subject's common name, not yet signed.
CertPtr newCertificate(EVP_PKEY* key, const std::string& commonName)
{
    // Shared by all certificates of the process, so that two from the same issuer do not get the
    // same serial number.
    static std::atomic<long> serial{1};
    CertPtr cert(X509_new());
    if (!cert)
        throw std::runtime_error("test certificates: OpenSSL could not make a certificate");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Starts an hour in the past, so a slightly different clock does not make the certificate "not
    // yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), VALID_SECONDS);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

// Decides between an "IP:" and a "DNS:" alternative name, which verifiers match separately. The 16
// bytes hold either address form, IPv6 being the longer.
bool isIpAddress(const std::string& name)
{
    unsigned char address[16];
    return ::inet_pton(AF_INET, name.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), address) == 1;
}

// A new folder under the system's temporary one, removed with the last copy of `owner`.
std::string temporaryFolder(const char* pattern, std::shared_ptr<void>& owner)
{
    std::string path = (std::filesystem::temp_directory_path() / pattern).string();
    // mkdtemp replaces the trailing XXXXXX in place, so path afterwards holds the real name and
    // the pattern must end in those six characters.
    if (!::mkdtemp(path.data()))
        throw std::runtime_error("test certificates: cannot create a temporary directory");
    // Set after the folder exists, so a failure above leaves nothing to remove. Errors while
    // removing are ignored, because this runs when the last owner is destroyed.
    owner = std::shared_ptr<void>(new std::string(path),
                                  [](void* p)
                                  {
                                      auto* dir = static_cast<std::string*>(p);
                                      std::error_code ignored;
                                      std::filesystem::remove_all(*dir, ignored);
                                      delete dir;
                                  });
    return path;
}

void writeKeyAndCertificate(const TestCertificate& files, EVP_PKEY* key, X509* cert)
{
    // No cipher and no passphrase: the key is stored unencrypted, so a server can load it without
    // a prompt.
    writePem(files.keyFile, [&](FILE* out)
             { return PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
    writePem(files.certFile, [&](FILE* out) { return PEM_write_X509(out, cert); });
}
} // namespace

struct TestAuthority::Keys
{
    KeyPtr key;
    CertPtr cert;
    std::string directory;
};

TestAuthority::TestAuthority()
{
    const std::string pattern = temporaryFolder("velto-ca-XXXXXX", m_directory);
    m_keys = std::make_shared<Keys>();
    m_keys->directory = pattern;
    m_keys->key.reset(EVP_EC_gen("P-256"));
    if (!m_keys->key)
        throw std::runtime_error("TestAuthority: OpenSSL could not make a key");
    m_keys->cert = newCertificate(m_keys->key.get(), "Velto Test CA");
    // Subject and issuer are the same, which makes this a root certificate that clients can be
    // given as their trust anchor.
    X509_set_issuer_name(m_keys->cert.get(), X509_get_subject_name(m_keys->cert.get()));
    // Verifiers accept what issue() signs on the strength of these two: the CA flag and the right
    // to sign certificates.
    addExtension(m_keys->cert.get(), m_keys->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(m_keys->cert.get(), m_keys->cert.get(), NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    // Has to be in the CA certificate before issue() runs, which copies this identifier into each
    // server certificate.
    addExtension(m_keys->cert.get(), m_keys->cert.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's length, so 0 is the failure value.
    if (X509_sign(m_keys->cert.get(), m_keys->key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("TestAuthority: OpenSSL could not sign the CA certificate");
    m_caFile = pattern + "/ca.pem";
    writePem(m_caFile, [&](FILE* out) { return PEM_write_X509(out, m_keys->cert.get()); });
}

TestCertificate TestAuthority::issue(const std::string& name) const
{
    // Counts across all authorities, so that files in a shared folder keep distinct names:
    // server0-cert.pem, then server1-cert.pem.
    static std::atomic<int> issued{0};
    const std::string stem = m_keys->directory + "/server" + std::to_string(issued++);
    TestCertificate certificate;
    // Shares the authority's folder, which therefore stays until the authority and its last
    // certificate are both gone.
    certificate.directory = m_directory;
    certificate.certFile = stem + "-cert.pem";
    certificate.keyFile = stem + "-key.pem";

    const KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("TestAuthority: OpenSSL could not make a key");
    const CertPtr cert = newCertificate(key.get(), name);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(m_keys->cert.get()));
    addExtension(cert.get(), m_keys->cert.get(), NID_subject_alt_name,
                 (isIpAddress(name) ? "IP:" : "DNS:") + name);
    addExtension(cert.get(), m_keys->cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), m_keys->cert.get(), NID_authority_key_identifier, "keyid:always");
    if (X509_sign(cert.get(), m_keys->key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("TestAuthority: OpenSSL could not sign the certificate");
    writeKeyAndCertificate(certificate, key.get(), cert.get());
    return certificate;
}

TestCertificate TestCertificate::make(std::string commonName)
{
    TestCertificate certificate;
    const std::string pattern = temporaryFolder("velto-cert-XXXXXX", certificate.directory);
    certificate.certFile = pattern + "/cert.pem";
    certificate.keyFile = pattern + "/key.pem";

    const KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("TestCertificate: OpenSSL could not make a key");
    const CertPtr cert = newCertificate(key.get(), commonName);
    // The certificate is its own issuer, so a client has to trust this very file.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    std::string altNames = "DNS:localhost,IP:127.0.0.1";
    if (commonName != "localhost" && commonName != "127.0.0.1" && !commonName.empty())
        altNames += (isIpAddress(commonName) ? ",IP:" : ",DNS:") + commonName;
    addExtension(cert.get(), cert.get(), NID_subject_alt_name, altNames);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("TestCertificate: OpenSSL could not sign the certificate");

    writeKeyAndCertificate(certificate, key.get(), cert.get());
    return certificate;
}
} // namespace testsupport
