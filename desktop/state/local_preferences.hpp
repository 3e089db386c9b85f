#pragma once

// The desktop application's preferences of this machine alone, in an INI
// file under the user's configuration home ("marblewick/desktop.ini"),
// apart from the terminal UI's store on purpose: neither reads the other's
// keys. Every write reaches the file at once, so that a later process (or
// another state object) reads it.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/user_paths.hpp"
#include "desktop/models/user_settings.hpp"

class QSettings;

namespace mw::state {

class LocalPreferences {
 public:
  // Without a configuration home the preferences last as long as the
  // object and are written nowhere.
  explicit LocalPreferences(const platform::UserPaths& paths);
  ~LocalPreferences();

  LocalPreferences(const LocalPreferences&) = delete;
  LocalPreferences& operator=(const LocalPreferences&) = delete;

  // The file; none without a configuration home.
  [[nodiscard]] static std::optional<std::filesystem::path> file_in(const platform::UserPaths& paths);

  // "daemonLifecycleLastError": the last failed hand-over of the notebook
  // between the daemon and the application; none removes it.
  [[nodiscard]] std::optional<std::string> daemon_lifecycle_last_error() const;
  void set_daemon_lifecycle_last_error(const std::optional<std::string>& text);

  // "showFileName": notes are listed by file name rather than alias; none
  // when nothing, or no boolean, is stored.
  [[nodiscard]] std::optional<bool> show_file_name() const;
  void set_show_file_name(bool show);
  // "userSettings": the user's settings row as last stored or read, as
  // JSON; none when nothing (readable) is stored.
  [[nodiscard]] std::optional<models::UserSettings> user_settings() const;
  void set_user_settings(const std::optional<models::UserSettings>& settings);
  // Takes a synced display mode: true when the stored choice had to change.
  [[nodiscard]] bool apply_note_display_mode(const std::optional<std::string>& mode);

 private:
  std::optional<std::string> text_at(const char* key) const;
  void set_text_at(const char* key, const std::optional<std::string>& text);

  // None without a configuration home: then in_memory_ holds them.
  std::unique_ptr<QSettings> settings_;
  std::map<std::string, std::string> in_memory_;
};

}  // namespace mw::state
