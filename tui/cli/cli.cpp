#include "tui/cli/cli.hpp"

#include <charconv>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/error/os_error.hpp"
#include "core/platform/sleeper.hpp"
#include "tui/app/services.hpp"
#include "tui/logger/logger.hpp"
#include "tui/theme/theme.hpp"
#include "tui/toolkit/ansi.hpp"
#include "tui/toolkit/event_reader.hpp"
#include "tui/toolkit/terminal.hpp"
#include "tui/toolkit/tty_backend.hpp"
#include "tui/util/log_result.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui::cli {
namespace {

// ASCII digits with one optional leading "+", fitting in T.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A read that fails counts as a missing row.
class Reader {
 public:
  explicit Reader(const config::platform::Store& store) : store_(store) {}

  std::optional<std::string> text(std::string_view key) const {
    auto value = store_.get(key);
    return value ? std::move(*value) : std::nullopt;
  }
  bool flag(std::string_view key, bool fallback) const {
    const auto value = text(key);
    return value ? *value == "true" : fallback;
  }

 private:
  const config::platform::Store& store_;
};

}  // namespace

theme::ThemeId apply_stored_theme(const config::platform::Store& store) {
  const auto stored = Reader(store).text("last_theme");
  const auto id = stored ? theme::ThemeId::from_str(*stored) : std::nullopt;
  const theme::ThemeId chosen = id.value_or(theme::ThemeId::Dark);
  theme::set_current_theme(chosen);
  // A name written differently, or no theme at all, is replaced by the one in use.
  log_err(store.update("last_theme", chosen.stored_name()));
  return chosen;
}

namespace {

std::optional<daemon::KeychainTokenStorage> open_keychain(const platform::UserPaths& paths,
                                                            const std::filesystem::path& store_directory) {
  auto opened = daemon::KeychainTokenStorage::open(paths);
  if (opened) return std::move(*opened);
  // No configuration directory: the credentials stay beside the settings.
  return std::optional<daemon::KeychainTokenStorage>(std::in_place, nullptr, store_directory);
}

// The local notebook's openers, each taking the notebook back from a
// daemon that took it after the start (`marblewick --serve` run beside the
// terminal UI, as the README's order has it): the daemon is ended as at the
// start, once, and the notebook opened again. `ended_daemon` records it for
// the way out; `ended` is called then.
void take_back_from_daemon(store::BackendOpeners& openers, const platform::UserPaths& paths, bool& ended_daemon,
                           const std::function<void()>& ended) {
  const auto retried = [&paths, &ended_daemon, &ended](const store::OpenedBackend& opened) {
    if (opened) return false;
    const auto* locked = opened.error().fields<error_fields::DatabaseLocked>();
    const auto pid_file = daemon::pid_file_path(paths);
    if (locked == nullptr || !pid_file) return false;
    // Only the daemon's hold: another program's notebook is its own.
    const auto daemon_pid = daemon::status(*pid_file);
    if (!daemon_pid || *daemon_pid != locked->pid) return false;
    if (!daemon::stop(*pid_file, platform::machine_clock(), platform::machine_sleeper())) return false;
    ended_daemon = true;
    if (ended) ended();
    return true;
  };
  openers.single_file = [open = std::move(openers.single_file), retried](EntryEvent::OpenSingleFile event) {
    auto opened = open(event);
    return retried(opened) ? open(std::move(event)) : std::move(opened);
  };
  openers.git = [open = std::move(openers.git), retried](EntryEvent::OpenGit event) {
    auto opened = open(event);
    return retried(opened) ? open(std::move(event)) : std::move(opened);
  };
}

}  // namespace

AppSettings load_settings(const config::platform::Store& store, const std::optional<std::filesystem::path>& home) {
  const Reader read(store);
  AppSettings s;
  s.show_line_numbers = read.flag("show_line_numbers", true);
  s.show_editor_toolbar = read.flag("show_editor_toolbar", false);
  s.auto_sync = read.flag("auto_sync", true);
  s.settings_sync_enabled = read.flag("settings_sync_enabled", false);
  s.mirror_auto_sync = read.flag("mirror_auto_sync", true);
  s.last_git_remote = read.text("last_git_remote").value_or("origin");
  s.last_git_branch = read.text("last_git_branch").value_or("main");
  s.terminal_enabled = read.flag("terminal_enabled", false);
  if (const auto position = read.text("terminal_position")) {
    s.terminal_position = *position == "bottom" ? TerminalPosition::Bottom : TerminalPosition::Right;
  }
  if (const auto size = read.text("terminal_size")) {
    const auto parsed = parse_decimal<std::uint16_t>(*size);
    s.terminal_size = parsed ? std::clamp<std::uint16_t>(*parsed, 10, 90) : 50;
  }
  if (const auto mode = read.text("note_display_mode"))
    s.note_display_mode = config::normalize_note_display_mode(*mode);
  if (const auto path = read.text("discovery_default_path")) {
    s.discovery_default_path = path_utils::expand_user_home_path(*path, home);
  }
  s.discovery_show_all_files = read.flag("discovery_show_all_files", false);
  if (const auto path = read.text("notes_directory"))
    s.notes_directory = path_utils::expand_user_home_path(*path, home);
  s.show_workspaces_section = read.flag("show_workspaces_section", true);
  s.auto_start_daemon = read.flag("auto_start_daemon", false);
  s.autosave_enabled = read.flag("autosave_enabled", false);
  if (const auto duration = read.text("autosave_duration")) {
    s.autosave_duration = parse_decimal<std::uint64_t>(*duration).value_or(60);
  }
  s.ping_enabled = read.flag("ping_enabled", false);
  return s;
}

void ensure_notes_directory(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir) return;
  const auto folder = *data_dir / "notes";
  std::error_code error;
  if (std::filesystem::status(folder, error).type() != std::filesystem::file_type::not_found && !error) return;
  std::filesystem::create_directories(folder, error);
}

bool daemon_service_installed(const EntryServices& services) {
  if (services.service_manager == nullptr || services.daemon_sources == nullptr) return false;
  const daemon::DaemonService service{*services.service_manager, services.paths, *services.daemon_sources};
  return service.is_installed();
}

void restart_daemon_on_exit(bool auto_start_daemon, bool ended_daemon, const EntryServices& services,
                            std::ostream& err) {
  if (!daemon_service_installed(services)) {
    // A daemon started by hand while the terminal UI ran syncs again.
    const auto pid_file = daemon::pid_file_path(services.paths);
    const bool running = pid_file && daemon::is_running(*pid_file);
    if (ended_daemon && !running) err << "[warn] " << ended_daemon_text << "\n";
    return;
  }
  if (!auto_start_daemon && !ended_daemon) return;
  const daemon::DaemonService service{*services.service_manager, services.paths, *services.daemon_sources};
  if (auto started = service.start(); !started) {
    err << "[warn] Failed to restart daemon on TUI exit: " << started.error().display() << "\n";
  }
}

std::expected<void, std::string> run(const EntryServices& services) {
  std::ostream& err = services.err != nullptr ? *services.err : std::cerr;
  const platform::UserPaths& paths = services.paths;

  const auto store_directory = config::platform::store_directory_from_environment();
  auto secrets = open_keychain(paths, store_directory);
  const config::platform::Store store(store_directory, *secrets);

  const auto set_aside = log_err(store.init());
  // The terminal UI owns the notes while it runs; a daemon that will not
  // stop is left as it is.
  bool ended_daemon = false;
  if (const auto pid_file = daemon::pid_file_path(paths)) {
    ended_daemon = daemon::is_running(*pid_file);
    (void)daemon::stop(*pid_file, platform::machine_clock(), platform::machine_sleeper());
  }
  const bool sync_stays_stopped = ended_daemon && !daemon_service_installed(services);
  ensure_notes_directory(paths.config_dir);
  apply_stored_theme(store);
  AppSettings settings = load_settings(store, paths.home);
  const bool restart_daemon = settings.auto_start_daemon;
  log_err(logger::init(store));

  auto backend = TtyBackend::open();
  if (!backend) {
    return std::unexpected("failed to initialize terminal: " + backend.error().display());
  }

  Result<void> ran;
  // What the App is told when it ends a daemon that took the notebook.
  std::function<void()> ended_meanwhile;
  {
    AppServices app_services;
    app_services.paths = paths;
    app_services.settings_store = &store;
    app_services.keychain = &*secrets;
    app_services.openers = store::BackendOpeners::local(local::DbContext{.paths = paths});
    app_services.openers.proxy = store::open_proxy_client;
    take_back_from_daemon(app_services.openers, paths, ended_daemon, ended_meanwhile);
    auto app = App::with_settings(std::move(settings), std::move(app_services));
    ended_meanwhile = [&app, &services] {
      // With its service it starts again on the way out, as at the start.
      if (!daemon_service_installed(services)) app->set_status(std::string(ended_daemon_text));
    };
    app->update_source = services.updates;
    // The entry screen has no status line: an alert, which the first key
    // closes.
    if (set_aside && *set_aside) {
      Feedback::alert(app->context, "The settings file was damaged: it was kept as " +
                                        display_path((*set_aside)->filename()) + " and the defaults restored");
    }
    if (sync_stays_stopped) {
      const std::string told = app->context.alert_message ? *app->context.alert_message + "\n" : std::string();
      Feedback::alert(app->context, told + std::string(ended_daemon_text));
    }
    {
      Terminal terminal(std::move(*backend), color_mode_from_environment());
      EventReader events;
      ran = app->run(terminal, events);
      // The terminal goes back to the shell here, before the App: the
      // captured standard error is played back on the main screen.
    }
    // Joins the sync worker, after the terminal is back.
    ended_meanwhile = nullptr;
    app.reset();
  }

  restart_daemon_on_exit(restart_daemon, ended_daemon, services, err);
  if (!ran) return std::unexpected(ran.error().display());
  return {};
}

}  // namespace mw::tui::cli
