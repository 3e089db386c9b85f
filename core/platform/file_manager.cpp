// The file manager through GDBus: GLib stays inside core/platform, as it
// does for the keychain.

#include "core/platform/file_manager.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "core/platform/url_opener.hpp"

namespace mw::platform {
namespace {

constexpr const char* file_manager_name = "org.freedesktop.FileManager1";
constexpr const char* file_manager_path = "/org/freedesktop/FileManager1";
// A file manager that is started for the call needs a moment; one that
// never answers must not hold the caller much longer.
constexpr int show_items_timeout_ms = 10000;

std::string launch_error_text(const Error& error) { return error.text() ? *error.text() : error.display(); }

bool session_bus_reachable() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && address[0] != '\0') {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  std::error_code ignored;
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ignored);
}

// The bus to ask, or none when there is none to reach.
GDBusConnection* connect_to_bus(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = nullptr;
  if (address.empty()) {
    if (!session_bus_reachable()) return nullptr;
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // The shared connection would otherwise end the program when the bus
    // goes away.
    if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
  } else {
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (error != nullptr) g_error_free(error);
  return connection;
}

// True once a file manager has answered ShowItems.
bool show_in_file_manager(const std::string& bus_address, const std::filesystem::path& file) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  if (uri == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  GDBusConnection* connection = connect_to_bus(bus_address);
  if (connection == nullptr) {
    g_free(uri);
    return false;
  }
  const gchar* uris[] = {uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(connection, file_manager_name, file_manager_path, file_manager_name,
                                                "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms, nullptr, &error);
  g_free(uri);
  const bool answered = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) g_error_free(error);
  if (!bus_address.empty()) g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return answered;
}

}  // namespace

bool is_plain_regular_file(const std::filesystem::path& file) {
  // A NUL would cut the name short of what the caller meant.
  if (file.native().find('\0') != std::string::npos) return false;
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Result<void> FreedesktopFileManagerReveal::reveal(const std::filesystem::path& file) {
  if (!is_plain_regular_file(file)) return std::unexpected(Error::io("Not a regular file: " + file.string()));
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
  if (absolute.empty()) return std::unexpected(Error::io("Not a regular file: " + file.string()));
  if (show_in_file_manager(bus_address_, absolute)) return {};
  // An absolute folder begins with "/", so the opener never reads it as an
  // option.
  const std::string folder = absolute.parent_path().string();
  const Command command{
      .program = "xdg-open",
      .arguments = {folder},
      .discard_output = true,
      .timeout = std::chrono::milliseconds::max(),
  };
  auto completed = runner_->run(command);
  if (!completed) return std::unexpected(Error::io(launch_error_text(completed.error())));
  if (completed->success()) return {};
  return std::unexpected(
      Error::io("Launcher " + command.program + " " + folder + " failed with " + describe_end(*completed)));
}

}  // namespace mw::platform
