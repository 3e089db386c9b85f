#pragma once

// The user's keychain: secrets kept by the system under a service name and
// an account name. On Linux the implementation talks to the freedesktop
// secret service over D-Bus (libsecret).

#include <memory>
#include <optional>
#include <string_view>

#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"

namespace mw::platform {

// Every operation is synchronous and fails with `Keychain`-style core
// errors whose text never holds a secret. Implementations say whether they
// may be used from several threads.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // The secret stored for (service, account); none when nothing is.
  [[nodiscard]] virtual Result<std::optional<SecretString>> get(std::string_view service, std::string_view account) = 0;
  // Stores `secret`, replacing what was stored.
  [[nodiscard]] virtual Result<void> set(std::string_view service, std::string_view account,
                                         const SecretString& secret) = 0;
  // Removes the entry; removing a missing entry succeeds.
  [[nodiscard]] virtual Result<void> remove(std::string_view service, std::string_view account) = 0;

 protected:
  Keychain() = default;
};

// The secret service of this session, when one answers. Without a D-Bus
// session bus (no DBUS_SESSION_BUS_ADDRESS and no bus socket in
// XDG_RUNTIME_DIR) none is asked for and the answer is an error at once, so
// a headless machine never waits here. Each call to the service, this one
// included, is cancelled after secret_service_timeout (an unlock prompt
// nobody answers fails it instead of blocking). Thread-safe.
[[nodiscard]] Result<std::unique_ptr<Keychain>> open_secret_service();

}  // namespace mw::platform
