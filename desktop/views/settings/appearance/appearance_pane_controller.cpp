/*
 * Mirrors two stored choices, the file-name flag and the theme, in members and pushes a change
 * outward from there: the flag to the preferences store, the theme to its manager and then to the
 * ping dialogs' configuration. A pick runs from selectTheme through select_theme to apply_theme,
 * which ends by setting or emptying the error text. Setters return early on an equal value, so a
 * binding that writes back what it has just read ends there without a second signal.
 */
#include "desktop/views/settings/appearance/appearance_pane_controller.hpp"

#include <QColor>

#include <string>
#include <utility>

#include "desktop/services/ping/mcp_config_writer.hpp"
#include "desktop/state/local_preferences.hpp"

namespace mw::views::settings {

// selected_ and show_file_name_ are read through the reference members, so those must stay
// declared before them. A flag that was not stored counts as false.
AppearancePaneController::AppearancePaneController(AppearancePaneParts parts, QObject* parent)
    : QObject(parent),
      themes_(parts.themes),
      preferences_(parts.preferences),
      home_directory_(std::move(parts.home_directory)),
      selected_(themes_.current_theme_id()),
      show_file_name_(preferences_.show_file_name().value_or(false)) {}

AppearancePaneController::~AppearancePaneController() = default;

QString AppearancePaneController::selected_theme() const {
  const std::string_view raw = kit::raw_value(selected_);
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

void AppearancePaneController::set_show_file_name(bool show) {
  if (show == show_file_name_) return;
  show_file_name_ = show;
  // Stored before anyone hears of it, so that a listener reads the new value.
  preferences_.set_show_file_name(show);
  emit showFileNameChanged();
  emit noteDisplayPreferenceDidChange();
}

void AppearancePaneController::appear() {
  const bool stored = preferences_.show_file_name().value_or(false);
  if (stored == show_file_name_) return;
  show_file_name_ = stored;
  // noteDisplayPreferenceDidChange is not sent here: the value came out of the store and nothing
  // was written to it.
  emit showFileNameChanged();
}

void AppearancePaneController::selectTheme(const QString& raw) {
  if (const auto id = kit::theme_id_from_raw(raw.toStdString())) select_theme(*id);
}

void AppearancePaneController::select_theme(kit::ThemeId id) {
  if (id == selected_) return;
  selected_ = id;
  // Sent before apply_theme, so a directly connected listener sees the new selection while
  // set_theme has not run yet.
  emit selectedThemeChanged();
  apply_theme(id);
}

QString AppearancePaneController::accent_color_of(kit::ThemeId id) {
  const QColor primary = kit::ThemeColorSet::for_theme(id).primary;
  // HexRgb leaves out alpha and name() gives lower-case digits: "#1a2b3c" becomes "#1A2B3C".
  return primary.name(QColor::HexRgb).toUpper();
}

void AppearancePaneController::apply_theme(kit::ThemeId id) {
  // The theme stays changed whatever becomes of the dialogs' copy.
  themes_.set_theme(id);
  // Never a path taken from the working directory.
  if (!home_directory_ || home_directory_->empty() || !home_directory_->is_absolute()) {
    set_accent_color_error(QStringLiteral("The ping dialogs' accent color was not saved: no home directory is known."));
    return;
  }
  const services::ping::McpConfigWriter writer(*home_directory_);
  const std::string accent = accent_color_of(id).toStdString();
  auto written = writer.set_value(accent_color_key, accent);
  if (!written) {
    set_accent_color_error(QStringLiteral("The ping dialogs' accent color was not saved: %1")
                               .arg(QString::fromStdString(written.error().display())));
    return;
  }
  set_accent_color_error(QString());
}

void AppearancePaneController::set_accent_color_error(QString text) {
  // The same failure twice in a row is signalled once.
  if (text == accent_color_error_) return;
  accent_color_error_ = std::move(text);
  emit accentColorErrorChanged();
}

}  // namespace mw::views::settings
