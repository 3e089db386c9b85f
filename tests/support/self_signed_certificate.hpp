#pragma once

// A self-signed certificate for the test servers that speak TLS: made at
// test time, never stored, valid for a day, for `host_name`, "localhost"
// and 127.0.0.1, and marked as its own authority so a client can trust it
// alone with verification left on.

#include <string>

namespace mw::test {

struct SelfSignedCertificate {
  std::string certificate_pem;
  std::string private_key_pem;
};

[[nodiscard]] SelfSignedCertificate make_self_signed_certificate(const std::string& host_name);

// Writes `text` to `path`; throws std::runtime_error when it cannot.
void write_pem(const std::string& path, const std::string& text);

}  // namespace mw::test
