// The keychain over libsecret. Entries use the generic schema with the
// attributes "service" and "account", the form other programs on the
// desktop use for per-account secrets.

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/platform/cancel_timer.hpp"
#include "core/platform/keychain.hpp"

namespace mw::platform {
namespace {

// The function's static lives until the program ends, so the pointer stays valid for each
// libsecret call. DONT_MATCH_NAME makes lookups compare the attributes alone, so an entry stored
// under another schema name is found too. The null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema value = {"org.freedesktop.Secret.Generic",
                                     SECRET_SCHEMA_DONT_MATCH_NAME,
                                     {
                                         {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// GLib's messages describe the bus failure, never the secret.
Error keychain_error(std::string_view what, GError* error) {
  // Takes over `error` and frees it, so callers must not touch it afterwards. A null one is
  // accepted and leaves just `what` as the text.
  std::string text(what);
  if (error != nullptr) {
    text += ": ";
    text += error->message;
    g_error_free(error);
  }
  return Error::keychain(std::move(text));
}

bool has_session_bus() {
  // A non-empty address is enough; whether a bus answers there shows only when the service is
  // opened.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && address[0] != '\0') {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  std::error_code ignored;
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ignored);
}

// Owns one reference to the service proxy and gives it up on destruction. The operations never
// pass `service_` on: the libsecret password calls take no service and use the library's shared
// default one.
class SecretServiceKeychain final : public Keychain {
 public:
  explicit SecretServiceKeychain(SecretService* service) : service_(service) {}
  ~SecretServiceKeychain() override { g_object_unref(service_); }
  SecretServiceKeychain(const SecretServiceKeychain&) = delete;
  SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

  Result<std::optional<SecretString>> get(std::string_view service, std::string_view account) override {
    // A string_view need not end in NUL, while libsecret reads C strings, so both names are copied
    // first.
    const std::string s(service);
    const std::string a(account);
    GError* error = nullptr;
    const CancelTimer timer(secret_service_timeout);
    gchar* found =
        secret_password_lookup_sync(schema(), timer.cancellable(), &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    // A null result can mean a failure as well as a missing entry, so the error has to be checked
    // before the pointer.
    if (error != nullptr) return std::unexpected(keychain_error("secret service lookup failed", error));
    if (found == nullptr) return std::optional<SecretString>();
    SecretString secret{std::string(found)};
    secret_password_free(found);  // wipes before freeing
    return std::optional<SecretString>(std::move(secret));
  }

  Result<void> set(std::string_view service, std::string_view account, const SecretString& secret) override {
    const std::string s(service);
    const std::string a(account);
    // The label is what keyring programs show to the user, such as "mail ann" for service "mail"
    // and account "ann". Lookups go by the two attributes and ignore it.
    const std::string label = s + " " + a;
    const SecretString value = secret;  // NUL-terminated copy, wiped on release
    GError* error = nullptr;
    const CancelTimer timer(secret_service_timeout);
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.expose().data(),
                                   timer.cancellable(),
                                   &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    // A refusal without a GError still counts as a failure, which is why keychain_error must cope
    // with null.
    if (!stored || error != nullptr) return std::unexpected(keychain_error("secret service store failed", error));
    return {};
  }

  Result<void> remove(std::string_view service, std::string_view account) override {
    const std::string s(service);
    const std::string a(account);
    GError* error = nullptr;
    const CancelTimer timer(secret_service_timeout);
    // The call returns FALSE without an error when nothing matched. That result is left unread, so
    // only a real error makes the removal fail.
    secret_password_clear_sync(schema(), timer.cancellable(), &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(keychain_error("secret service removal failed", error));
    return {};
  }

 private:
  SecretService* service_;
};

}  // namespace

Result<std::unique_ptr<Keychain>> open_secret_service() {
  if (!has_session_bus()) return std::unexpected(Error::keychain("no D-Bus session bus"));
  GError* error = nullptr;
  const CancelTimer timer(secret_service_timeout);
  // OPEN_SESSION has the session for passing secrets set up now, so a service that cannot provide
  // one fails here and not at the first lookup. The reference returned belongs to the caller and
  // passes to the keychain object below.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, timer.cancellable(), &error);
  if (service == nullptr) return std::unexpected(keychain_error("no secret service answers", error));
  if (error != nullptr) g_error_free(error);
  return std::unique_ptr<Keychain>(std::make_unique<SecretServiceKeychain>(service));
}

}  // namespace mw::platform
