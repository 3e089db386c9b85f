#pragma once

// The symbols the views name, drawn from the freedesktop icon theme
// (Adwaita), or from the application's own SVGs where the theme has none
// that fits.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string_view>

namespace mw::kit {

// The theme icon, or the own icon (a "qrc:" path), a symbol is drawn with;
// none for a symbol no view uses.
[[nodiscard]] std::optional<std::string_view> icon_for_symbol(std::string_view symbol);

class IconMap final : public QObject {
  Q_OBJECT

 public:
  // `theme_dirs`: the icon theme directories searched, in order (the
  // "icons/Adwaita" folders of the XDG data directories by default).
  explicit IconMap(QStringList theme_dirs, QObject* parent = nullptr);
  [[nodiscard]] static QStringList default_theme_dirs();
  // The process's map over the default theme folders; QML's `Icons`.
  [[nodiscard]] static IconMap& shared();

  // The image of `symbol`; the neutral fallback for a symbol not in the map
  // or an icon the theme lacks.
  Q_INVOKABLE QUrl url(const QString& symbol) const;
  // Whether `symbol` has an image of its own rather than the fallback.
  Q_INVOKABLE bool has(const QString& symbol) const { return url(symbol) != fallback_url(); }
  [[nodiscard]] static QUrl fallback_url();

 private:
  QStringList theme_dirs_;
};

}  // namespace mw::kit
