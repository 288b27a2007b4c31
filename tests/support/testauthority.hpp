// A certificate authority made at test time: its certificate as a PEM file (what a user gives
// as "SSLCAFile"), and server certificates it signs for exactly one name each.
#pragma once

#include "loopbackserver.hpp"

#include <memory>
#include <string>

namespace testsupport
{
class TestAuthority
{
public:
    // A fresh key and self-signed CA certificate in a new temporary folder, removed with the
    // last copy of the authority and of the certificates it issued.
    TestAuthority();

    const std::string& caFile() const { return m_caFile; }
    // A server certificate for the name alone (an IP address or a DNS name), signed by this
    // authority.
    TestCertificate issue(const std::string& name) const;

    struct Keys;

private:
    std::shared_ptr<void> m_directory;
    std::shared_ptr<Keys> m_keys;
    std::string m_caFile;
};
} // namespace testsupport
