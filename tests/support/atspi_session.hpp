#pragma once

// An accessibility session of a test's own on an X server the test already
// has (tests/support/xvfb.hpp): a private session bus with
// at-spi-bus-launcher on it, which makes the accessibility bus and has the
// registry (at-spi2-registryd) started there, and Qt windows on that bus
// (marblewick-atspi-target) whose fields report their text.
//
// The test process finds the bus as the application does, through
// DBUS_SESSION_BUS_ADDRESS: set it to session_bus_address() (and DISPLAY)
// before the first accessibility call. libatspi keeps the first bus it
// found for the rest of the process, so one process has one session.
//
// The launcher gets no DISPLAY, so it leaves no bus address on the X
// server's root window for a later session on the same server to find.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_spawn.hpp"
#include "tests/support/private_dbus.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::test {

inline const std::filesystem::path at_spi_bus_launcher = "/usr/libexec/at-spi-bus-launcher";

class AtspiSession {
 public:
  // Everything the session runs.
  [[nodiscard]] static bool installed() {
    return program_on_path("dbus-daemon") && program_on_path("dbus-send") &&
           std::filesystem::exists(at_spi_bus_launcher);
  }

  // The session bus, and with `accessibility` the accessibility bus on it;
  // ok() tells whether everything came up.
  explicit AtspiSession(bool accessibility = true)
      : bus_(DbusMockPrograms{.dbus_daemon = program_on_path("dbus-daemon").value_or("dbus-daemon"), .python = {}}) {
    ::chmod(runtime_dir().c_str(), 0700);
    if (bus_.address().empty() || !accessibility) return;
    launcher_ = spawn_child({at_spi_bus_launcher.string(), "--launch-immediately"},
                            {{"PATH", path_variable()},
                             {"HOME", home().string()},
                             {"XDG_RUNTIME_DIR", runtime_dir().string()},
                             // The settings it reads, in memory, never the user's.
                             {"GSETTINGS_BACKEND", "memory"},
                             {"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
    const auto until = std::chrono::steady_clock::now() + x11_report_deadline;
    while (std::chrono::steady_clock::now() < until && ::waitpid(launcher_.pid, nullptr, WNOHANG) == 0) {
      const ChildOutcome address = run_child(program_on_path("dbus-send")->string(),
                                             {"--bus=" + bus_.address(), "--print-reply=literal", "--dest=org.a11y.Bus",
                                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
      if (address.status == 0) {
        std::string found = address.out;
        found.erase(0, found.find_first_not_of(" \n"));
        found.erase(found.find_last_not_of(" \n") + 1);
        // The registry starts on the bus's first call to it.
        if (!found.empty() && run_child(program_on_path("dbus-send")->string(),
                                        {"--bus=" + found, "--print-reply", "--dest=org.a11y.atspi.Registry",
                                         "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Peer.Ping"})
                                      .status == 0) {
          accessibility_address_ = found;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The launcher's process group holds the accessibility bus and the
  // registry it started.
  ~AtspiSession() {
    if (launcher_.pid <= 0) return;
    ::kill(-launcher_.pid, SIGTERM);
    ::waitpid(launcher_.pid, nullptr, 0);
    for (int fd : {launcher_.out, launcher_.err}) ::close(fd);
  }
  AtspiSession(const AtspiSession&) = delete;
  AtspiSession& operator=(const AtspiSession&) = delete;

  [[nodiscard]] bool ok() const {
    return !bus_.address().empty() && (launcher_.pid <= 0 || !accessibility_address_.empty());
  }
  [[nodiscard]] const std::string& session_bus_address() const { return bus_.address(); }
  // Empty without the accessibility bus.
  [[nodiscard]] const std::string& accessibility_bus_address() const { return accessibility_address_; }
  // A home and a runtime directory of the session's own, for the test
  // process too.
  [[nodiscard]] std::filesystem::path home() const { return dir_.path(); }
  [[nodiscard]] std::filesystem::path runtime_dir() const { return dir_.path(); }

  // Whether the registry lists an application of process `pid`. A Qt
  // program joins the bus a moment after its window shows.
  [[nodiscard]] bool lists_application(std::int32_t pid) const {
    if (accessibility_address_.empty()) return false;
    const auto dbus_send = program_on_path("dbus-send")->string();
    const ChildOutcome children =
        run_child(dbus_send, {"--bus=" + accessibility_address_, "--print-reply", "--dest=org.a11y.atspi.Registry",
                              "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren"});
    if (children.status != 0) return false;
    // Each child is a (bus name, object path) pair.
    for (auto at = children.out.find("string \""); at != std::string::npos;
         at = children.out.find("string \"", at + 1)) {
      const auto begin = at + 8;
      const auto end = children.out.find('"', begin);
      if (end == std::string::npos) break;
      const ChildOutcome owner =
          run_child(dbus_send, {"--bus=" + accessibility_address_, "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                "string:" + children.out.substr(begin, end - begin)});
      if (owner.status == 0 && owner.out.find("uint32 " + std::to_string(pid) + "\n") != std::string::npos) return true;
    }
    return false;
  }

  // Waits until the application of `window` (by its _NET_WM_PID) is on the
  // bus.
  [[nodiscard]] bool wait_for_window_on_bus(const std::string& display, dictation::X11WindowId window) const {
    auto connection = dictation::X11Connection::open(display);
    const auto pid = connection ? connection->window_pid(window) : std::nullopt;
    if (!pid) return false;
    const auto until = std::chrono::steady_clock::now() + x11_report_deadline;
    while (!lists_application(*pid)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // What a Qt program on `display` needs to be on the accessibility bus.
  [[nodiscard]] std::map<std::string, std::string> qt_environment(const std::string& display) const {
    return {{"PATH", path_variable()},
            {"HOME", home().string()},
            {"XDG_RUNTIME_DIR", runtime_dir().string()},
            {"DISPLAY", display},
            {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QT_ACCESSIBILITY", "1"},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
  }

 private:
  static std::string path_variable() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }

  TempDir dir_;
  PrivateDbus bus_;
  SpawnedChild launcher_;
  std::string accessibility_address_;
};

// One marblewick-atspi-target window (tests/support/atspi_target) and what
// its fields reported.
class AtspiTarget {
 public:
  struct Field {
    std::string text;
    int caret = 0;  // in code points
    friend bool operator==(const Field&, const Field&) = default;
  };

  // `program`: the target's path; `options` as its main.cpp lists them.
  AtspiTarget(const std::string& program, const std::map<std::string, std::string>& env,
              const std::vector<std::string>& options)
      : child_(words(program, options), env) {
    child_.wait_until([](const auto& lines) { return !lines.empty() && lines[0].starts_with("window "); });
    const auto lines = child_.lines();
    if (!lines.empty() && lines[0].starts_with("window ")) window_ = std::stoull(lines[0].substr(7));
  }

  // The window's id once it had the focus; 0 when it never did.
  [[nodiscard]] dictation::X11WindowId window() const { return window_; }
  // Field `index` as last reported.
  [[nodiscard]] std::optional<Field> field(int index = 0) { return field_of(child_.lines(), index); }
  // Waits until field `index` reports `wanted`.
  bool wait_for_field(const Field& wanted, int index = 0) {
    return child_.wait_until([&](const auto& lines) { return field_of(lines, index) == wanted; });
  }
  bool wait_for_text(const std::string& wanted, int index = 0) {
    return wait_for_text_where([&](const std::string& text) { return text == wanted; }, index);
  }
  // Waits until field `index` reports a text that `holds`: a change written
  // through the bus reaches the target's report a moment after the writer
  // says it is done.
  bool wait_for_text_where(const std::function<bool(const std::string&)>& holds, int index = 0) {
    return child_.wait_until([&](const auto& lines) {
      const auto now = field_of(lines, index);
      return now && holds(now->text);
    });
  }

  // The field's UTF-8 text as the target's --text option takes it.
  static std::string hex(const std::string& bytes) { return hex_probe_report(bytes); }

 private:
  static std::vector<std::string> words(const std::string& program, const std::vector<std::string>& options) {
    std::vector<std::string> out{program};
    out.insert(out.end(), options.begin(), options.end());
    return out;
  }
  static std::optional<Field> field_of(const std::vector<std::string>& lines, int index) {
    const std::string prefix = "field " + std::to_string(index) + " ";
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (!line->starts_with(prefix)) continue;
      const std::string rest = line->substr(prefix.size());
      const auto space = rest.find(' ');
      if (space == std::string::npos) return std::nullopt;
      return Field{.text = unhex_probe_report(rest.substr(0, space)), .caret = std::stoi(rest.substr(space + 1))};
    }
    return std::nullopt;
  }

  ReportingChild child_;
  dictation::X11WindowId window_ = 0;
};

}  // namespace mw::test
