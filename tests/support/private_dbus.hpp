#pragma once

// A D-Bus bus of a test's own, with mock services on it from
// python-dbusmock's templates. The bus activates nothing: its
// configuration names no service directory, so no program of the machine
// starts on it, and a name without a mock has no owner.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_spawn.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

struct DbusMockPrograms {
  std::filesystem::path dbus_daemon;
  // A python3 that has the dbusmock package.
  std::filesystem::path python;
};

// PATH alone, for the bus and its mocks.
inline std::map<std::string, std::string> dbus_child_env() {
  const char* path = std::getenv("PATH");
  return {{"PATH", path ? path : "/usr/bin:/bin"}};
}

// Both programs, or none when one is missing (the test then skips). Debian's
// python3 has the package; another python3 first on PATH may not.
inline std::optional<DbusMockPrograms> dbus_mock_programs() {
  const auto dbus_daemon = program_on_path("dbus-daemon");
  if (!dbus_daemon) return std::nullopt;
  std::vector<std::filesystem::path> candidates;
  if (auto on_path = program_on_path("python3")) candidates.push_back(*on_path);
  candidates.emplace_back("/usr/bin/python3");
  for (const auto& python : candidates) {
    if (run_child(python.string(), {"-c", "import dbusmock"}, {.env = dbus_child_env()}).status == 0) {
      return DbusMockPrograms{.dbus_daemon = *dbus_daemon, .python = python};
    }
  }
  return std::nullopt;
}

class PrivateDbus {
 public:
  // Starts the bus; `address()` is empty when it did not come up.
  explicit PrivateDbus(DbusMockPrograms programs) : programs_(std::move(programs)) {
    const auto config = dir_.path() / "bus.conf";
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=" +
                   (dir_.path() / "bus").string() +
                   "</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
    bus_ =
        spawn_child({programs_.dbus_daemon.string(), "--config-file=" + config.string(), "--nofork", "--print-address"},
                    dbus_child_env());
    char c = 0;
    while (::read(bus_.out, &c, 1) == 1 && c != '\n') address_ += c;
  }
  ~PrivateDbus() {
    stop_mock();
    end_child(bus_);
  }
  PrivateDbus(const PrivateDbus&) = delete;
  PrivateDbus& operator=(const PrivateDbus&) = delete;

  [[nodiscard]] const std::string& address() const { return address_; }

  // The mock of `template_name` with its JSON `parameters` (empty: the
  // template's defaults), in place of the one running. It is on the bus
  // once its name has an owner.
  void start_mock(const std::string& template_name, const std::string& parameters = {}) {
    stop_mock();
    std::vector<std::string> words = {programs_.python.string(), "-m", "dbusmock", "--template", template_name,
                                      // Its record of calls, off the pipes nobody reads.
                                      "--logfile", (dir_.path() / (template_name + ".log")).string()};
    if (!parameters.empty()) {
      words.emplace_back("--parameters");
      words.push_back(parameters);
    }
    auto env = dbus_child_env();
    // The template decides which bus it wants; both are this one.
    env["DBUS_SESSION_BUS_ADDRESS"] = address_;
    env["DBUS_SYSTEM_BUS_ADDRESS"] = address_;
    mock_ = spawn_child(std::move(words), env);
  }

  void stop_mock() { end_child(mock_); }

 private:
  DbusMockPrograms programs_;
  TempDir dir_;
  SpawnedChild bus_;
  SpawnedChild mock_;
  std::string address_;
};

}  // namespace mw::test
