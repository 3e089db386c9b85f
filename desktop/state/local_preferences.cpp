/*
 * Keeps a few values as text under fixed keys, in an INI file or, without a configuration home, in
 * a map. The typed accessors convert to and from text, a boolean as a word and the settings row as
 * JSON, and go through text_at and set_text_at. Those two pick the store by whether settings_ is
 * null, which the constructor decides once.
 */
#include "desktop/state/local_preferences.hpp"

#include <QSettings>
#include <QString>
#include <QVariant>

#include "core/data/json/json.hpp"
#include "desktop/models/note_display_mode.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

constexpr const char* daemon_lifecycle_last_error_key = "daemonLifecycleLastError";
constexpr const char* user_settings_key = "userSettings";
// Used as a C string from here on, so the constant behind it must end in a null character.
constexpr const char* show_file_name_key = models::note_display_mode::show_file_name_key.data();

}  // namespace

std::optional<std::filesystem::path> LocalPreferences::file_in(const platform::UserPaths& paths) {
  auto config_home = paths.user_config_home();
  if (!config_home) return std::nullopt;
  return *config_home / "marblewick" / "desktop.ini";
}

LocalPreferences::LocalPreferences(const platform::UserPaths& paths) {
  if (auto file = file_in(paths)) {
    settings_ = std::make_unique<QSettings>(QString::fromStdString(file->string()), QSettings::IniFormat);
  } else {
    app_state_log().info("No configuration home; local preferences are kept for this run only");
  }
}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
LocalPreferences::~LocalPreferences() = default;

std::optional<std::string> LocalPreferences::daemon_lifecycle_last_error() const {
  return text_at(daemon_lifecycle_last_error_key);
}

void LocalPreferences::set_daemon_lifecycle_last_error(const std::optional<std::string>& text) {
  set_text_at(daemon_lifecycle_last_error_key, text);
}

std::optional<bool> LocalPreferences::show_file_name() const {
  // An absent value equals neither word, so it also ends as no choice.
  const auto text = text_at(show_file_name_key);
  // The INI file keeps booleans as these two words; anything else is no choice.
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

void LocalPreferences::set_show_file_name(bool show) { set_text_at(show_file_name_key, show ? "true" : "false"); }

std::optional<models::UserSettings> LocalPreferences::user_settings() const {
  const auto text = text_at(user_settings_key);
  if (!text) return std::nullopt;
  // Unreadable text stays in the store and is warned about at each read, until set_user_settings
  // replaces or removes it.
  auto read = json::read<models::UserSettings>(*text);
  if (!read) {
    app_state_log().warn("Stored user settings could not be read; they are ignored");
    return std::nullopt;
  }
  return std::move(*read);
}

void LocalPreferences::set_user_settings(const std::optional<models::UserSettings>& settings) {
  set_text_at(user_settings_key, settings ? std::optional<std::string>(json::to_string(*settings)) : std::nullopt);
}

bool LocalPreferences::apply_note_display_mode(const std::optional<std::string>& mode) {
  const bool desired = models::note_display_mode::show_file_name_from(mode);
  // With nothing stored, the comparison is unequal to both true and false. A first mode that means
  // false is therefore written and returns true; the same mode again returns false.
  if (show_file_name() == desired) return false;
  set_show_file_name(desired);
  return true;
}

std::optional<std::string> LocalPreferences::text_at(const char* key) const {
  if (!settings_) {
    auto found = in_memory_.find(key);
    if (found == in_memory_.end()) return std::nullopt;
    return found->second;
  }
  const QVariant value = settings_->value(QLatin1String(key));
  // An invalid value means that the key is absent, which differs from a stored empty text.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void LocalPreferences::set_text_at(const char* key, const std::optional<std::string>& text) {
  if (!settings_) {
    if (text) {
      in_memory_[key] = *text;
    } else {
      in_memory_.erase(key);
    }
    return;
  }
  if (text) {
    settings_->setValue(QLatin1String(key), QString::fromStdString(*text));
  } else {
    settings_->remove(QLatin1String(key));
  }
  // Writes now instead of when the event loop gets to it, and takes in changes other processes
  // made to the file. A failure is logged but not returned, so callers cannot tell.
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    app_state_log().warn("Could not write the local preferences to {}", settings_->fileName().toStdString());
  }
}

}  // namespace mw::state
