#pragma once

// The Appearance pane: whether the note tree lists file names, and which of
// the three themes the application wears. The theme choice is the pane's
// own selection, taken from the theme manager once when the pane is made;
// later changes of the manager made elsewhere are not followed. A new
// choice sets the manager (which stores it) and then tells the agent-ping
// dialogs the theme's accent colour through their configuration file; the
// theme stays changed whatever that write did, and a refused write is said
// in the pane until the next pick.

#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>

#include "desktop/views/kit/theme.hpp"

namespace mw::state {
class LocalPreferences;
}

namespace mw::views::settings {

struct AppearancePaneParts {
  kit::ThemeManager& themes;
  // Where "showFileName" is kept: the same store the main window binds.
  state::LocalPreferences& preferences;
  // The home directory below which the ping dialogs' configuration lives;
  // none: the colour is not written, and the pane says why.
  std::optional<std::filesystem::path> home_directory;
};

class AppearancePaneController final : public QObject {
  Q_OBJECT
  // The raw id of the picked theme: "dark", "midnight" or "forest".
  Q_PROPERTY(QString selectedTheme READ selected_theme WRITE selectTheme NOTIFY selectedThemeChanged)
  Q_PROPERTY(bool showFileName READ show_file_name WRITE set_show_file_name NOTIFY showFileNameChanged)
  // Why the last pick's accent colour did not reach the ping dialogs; empty
  // when it did.
  Q_PROPERTY(QString accentColorError READ accent_color_error NOTIFY accentColorErrorChanged)

 public:
  static constexpr const char* accent_color_key = "dialog.accent_color";

  explicit AppearancePaneController(AppearancePaneParts parts, QObject* parent = nullptr);
  ~AppearancePaneController() override;

  [[nodiscard]] QString selected_theme() const;
  [[nodiscard]] kit::ThemeId selected_theme_id() const noexcept { return selected_; }
  [[nodiscard]] bool show_file_name() const noexcept { return show_file_name_; }
  [[nodiscard]] QString accent_color_error() const { return accent_color_error_; }
  // Stores the value, then announces it; the same value does nothing.
  void set_show_file_name(bool show);

  // Reads "showFileName" again; the theme selection stays as it is.
  Q_INVOKABLE void appear();
  // A raw id; an unknown one, or the theme already picked, does nothing.
  Q_INVOKABLE void selectTheme(const QString& raw);
  void select_theme(kit::ThemeId id);

  // "#RRGGBB" in upper case: the theme's primary colour.
  [[nodiscard]] static QString accent_color_of(kit::ThemeId id);

 signals:
  void selectedThemeChanged();
  void showFileNameChanged();
  void accentColorErrorChanged();
  // "showFileName" changed; the stored value is already the new one.
  void noteDisplayPreferenceDidChange();

 private:
  void apply_theme(kit::ThemeId id);
  void set_accent_color_error(QString text);

  kit::ThemeManager& themes_;
  state::LocalPreferences& preferences_;
  std::optional<std::filesystem::path> home_directory_;
  kit::ThemeId selected_;
  bool show_file_name_ = false;
  QString accent_color_error_;
};

}  // namespace mw::views::settings
