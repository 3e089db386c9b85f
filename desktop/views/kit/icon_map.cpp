#include "desktop/views/kit/icon_map.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace mw::kit {
namespace {

constexpr std::string_view own_icon_prefix = "qrc:";
constexpr std::string_view fallback_icon = "qrc:/views/icons/symbol.svg";

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> symbol_icons{{
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"tag", "qrc:/views/icons/tag.svg"},
    {"rectangle.stack", "emblem-documents-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
    {"macwindow", "window-new-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"bell.badge", "preferences-system-notifications-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"power", "system-shutdown-symbolic"},
    {"doc.text", "text-x-generic-symbolic"},
    {"folder", "folder-symbolic"},
    {"Logo", "qrc:/views/icons/marblewick.svg"},
    {"MenuBarIcon", "qrc:/views/icons/marblewick.svg"},
}};

// The theme's SVGs are sorted into these folders of "scalable".
constexpr std::array<std::string_view, 8> theme_contexts{"actions", "status",   "apps",   "categories",
                                                          "devices", "emblems", "places", "mimetypes"};

}  // namespace

std::optional<std::string_view> icon_for_symbol(std::string_view symbol) {
  for (const auto& [name, icon] : symbol_icons) {
    if (name == symbol) return icon;
  }
  return std::nullopt;
}

IconMap::IconMap(QStringList theme_dirs, QObject* parent) : QObject(parent), theme_dirs_(std::move(theme_dirs)) {}

QStringList IconMap::default_theme_dirs() {
  QStringList dirs;
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    dirs << QDir(data).filePath(QStringLiteral("icons/Adwaita"));
  }
  return dirs;
}

IconMap& IconMap::shared() {
  // Kept for the whole process: QML holds it as a singleton.
  static IconMap* const map = new IconMap(default_theme_dirs());
  return *map;
}

QUrl IconMap::url(const QString& symbol) const {
  const auto icon = icon_for_symbol(symbol.toStdString());
  if (!icon) return QUrl(QString::fromUtf8(fallback_icon.data(), static_cast<qsizetype>(fallback_icon.size())));
  const QString name = QString::fromUtf8(icon->data(), static_cast<qsizetype>(icon->size()));
  if (icon->starts_with(own_icon_prefix)) return QUrl(name);
  for (const QString& dir : theme_dirs_) {
    for (const auto context : theme_contexts) {
      const QString file = QStringLiteral("%1/scalable/%2/%3.svg")
                               .arg(dir, QString::fromUtf8(context.data(), static_cast<qsizetype>(context.size())), name);
      if (QFileInfo::exists(file)) return QUrl::fromLocalFile(file);
    }
  }
  return QUrl(QString::fromUtf8(fallback_icon.data(), static_cast<qsizetype>(fallback_icon.size())));
}

}  // namespace mw::kit
