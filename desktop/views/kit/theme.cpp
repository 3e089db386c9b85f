/*
 * Holds the built-in themes, their texts and colours, and the manager that tracks the current one.
 * Theme ids index both tables, and raw strings from settings or QML are turned into ids first. A
 * choice made through set_theme is written to the settings file when there is one, while
 * set_current_theme_id changes it in memory only. The shared manager is built on first use, from a
 * store path that has to be set before then.
 */
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/kit/qt_text.hpp"

#include <QSettings>
#include <QVariantMap>

#include <mutex>
#include <utility>

namespace mw::kit {
namespace {

struct ThemeText {
  std::string_view raw;
  std::string_view label;
  std::string_view icon;
};

// Indexed by the numeric value of ThemeId, so the order must match the enum and the colour sets
// below.
constexpr std::array<ThemeText, 3> theme_texts{{
    {"dark", "Dark", "moon.fill"},
    {"midnight", "Midnight", "moon.stars.fill"},
    {"forest", "Forest", "leaf.fill"},
}};


// fromRgb ignores the alpha byte, so a six-digit value such as 0xEBD255 comes out fully opaque and
// not transparent.
QColor opaque(QRgb rgb) { return QColor::fromRgb(rgb); }

QColor with_opacity(QRgb rgb, float opacity) {
  QColor color = QColor::fromRgb(rgb);
  color.setAlphaF(opacity);
  return color;
}

// The sets follow fixed rules: the button text is the background, the
// markdown accents are the primary colour, and so on.
ThemeColorSet make_set(QRgb primary, QRgb secondary, QRgb background, QRgb background_secondary,
                       QRgb background_tertiary, QColor text, QRgb text_secondary, QRgb text_tertiary, QRgb success,
                       QRgb warning, QRgb error, QRgb border, QRgb separator, QRgb list_marker) {
  ThemeColorSet set;
  set.primary = opaque(primary);
  set.secondary = opaque(secondary);
  set.background = opaque(background);
  set.background_secondary = opaque(background_secondary);
  set.background_tertiary = opaque(background_tertiary);
  set.text = text;
  set.text_secondary = opaque(text_secondary);
  set.text_tertiary = opaque(text_tertiary);
  set.success = opaque(success);
  set.warning = opaque(warning);
  set.error = opaque(error);
  set.border = opaque(border);
  set.separator = opaque(separator);
  set.highlight = with_opacity(primary, 0.2F);
  // The copies from here on read fields set above, so those assignments have to come first.
  set.button_text = set.background;
  set.text_on_primary = QColor(Qt::white);
  set.md_heading = set.primary;
  set.md_bold = set.text;
  set.md_italic = set.text_secondary;
  set.md_code = set.primary;
  set.md_code_background = set.background_tertiary;
  set.md_link = set.primary;
  set.md_blockquote = set.primary;
  set.md_list_marker = opaque(list_marker);
  set.md_checkbox_done = set.success;
  set.md_checkbox_todo = set.text_tertiary;
  return set;
}

const std::array<ThemeColorSet, 3>& built_in_sets() {
  // Built once, on the first call, in ThemeId order: dark, midnight, forest.
  static const std::array<ThemeColorSet, 3> sets{
      make_set(0xEBD255, 0x5E5CE6, 0x1B1B1B, 0x2B2B2B, 0x3B3B3B, QColor(Qt::white), 0xB0B0B0, 0x666666, 0x50B464,
               0xF0B432, 0xD24646, 0x3A3A3A, 0x3A3A3A, 0xF0DC70),
      make_set(0x7B9FFF, 0xB794F6, 0x0D1117, 0x161B22, 0x21262D, opaque(0xE6EDF3), 0x8B949E, 0x6E7681, 0x3FB950,
               0xD29922, 0xF85149, 0x30363D, 0x21262D, 0x9BB8FF),
      make_set(0x5AB464, 0x88C9A1, 0x1A2420, 0x222D28, 0x2D3A34, opaque(0xE8F0EC), 0xA8B8B0, 0x6A7A72, 0x5AB464,
               0xC9A227, 0xC75450, 0x3A4A42, 0x2D3A34, 0x78D282),
  };
  return sets;
}

std::mutex shared_store_mutex;
std::optional<QString> shared_store;

}  // namespace

std::string_view raw_value(ThemeId id) noexcept { return theme_texts[static_cast<std::size_t>(id)].raw; }
std::string_view label(ThemeId id) noexcept { return theme_texts[static_cast<std::size_t>(id)].label; }
std::string_view icon(ThemeId id) noexcept { return theme_texts[static_cast<std::size_t>(id)].icon; }

std::optional<ThemeId> theme_id_from_raw(std::string_view text) noexcept {
  for (const ThemeId id : all_theme_ids) {
    // The match is exact and case-sensitive: "dark" is found, "Dark" is not.
    if (raw_value(id) == text) return id;
  }
  return std::nullopt;
}

const ThemeColorSet& ThemeColorSet::for_theme(ThemeId id) { return built_in_sets()[static_cast<std::size_t>(id)]; }

ThemeManager::ThemeManager(std::optional<QString> store, QObject* parent) : QObject(parent) {
  // With no store nothing is read, and set_theme later changes the theme without saving it.
  if (store) {
    store_ = std::make_unique<QSettings>(*store, QSettings::IniFormat);
    // Anything but a raw value exactly is Dark, and is left as stored.
    const QString stored = store_->value(qt_text(storage_key)).toString();
    current_ = theme_id_from_raw(stored.toStdString()).value_or(ThemeId::dark);
  }
}

ThemeManager::~ThemeManager() = default;

ThemeManager& ThemeManager::shared() {
  // The initializer runs once, even with several threads calling, so the store path is read at
  // that moment and not again.
  static ThemeManager* const manager = [] {
    std::lock_guard lock(shared_store_mutex);
    // Kept for the whole process: QML holds it as a singleton.
    return new ThemeManager(shared_store);
  }();
  return *manager;
}

void ThemeManager::use_store_for_shared(QString store) {
  std::lock_guard lock(shared_store_mutex);
  // Has no effect on a manager that shared has already built.
  shared_store = std::move(store);
}

void ThemeManager::set_current_theme_id(ThemeId id) {
  if (id == current_) return;
  current_ = id;
  emit currentThemeIdChanged();
}

void ThemeManager::set_theme(ThemeId id) {
  // A repeated id emits nothing but is still saved below, so choosing Dark replaces an unknown
  // stored value that was being shown as Dark.
  set_current_theme_id(id);
  if (!store_) return;
  store_->setValue(qt_text(storage_key), qt_text(raw_value(id)));
  // Writes to disk now instead of leaving it to Qt's later flush.
  store_->sync();
}

QString ThemeManager::current_theme_raw() const { return qt_text(raw_value(current_)); }

void ThemeManager::set_current_theme_raw(const QString& raw) {
  // Unknown text leaves the current theme as it is, and nothing is saved in either case.
  if (const auto id = theme_id_from_raw(raw.toStdString())) set_current_theme_id(*id);
}

QVariantList ThemeManager::themes() {
  QVariantList list;
  for (const ThemeId id : all_theme_ids) {
    list.append(QVariantMap{{QStringLiteral("id"), qt_text(raw_value(id))},
                            {QStringLiteral("label"), qt_text(label(id))},
                            {QStringLiteral("icon"), qt_text(icon(id))}});
  }
  return list;
}

void ThemeManager::setTheme(const QString& raw) {
  // Unlike set_current_theme_raw, this also saves a recognised choice; unknown text does nothing.
  if (const auto id = theme_id_from_raw(raw.toStdString())) set_theme(*id);
}

ThemeColorSet ThemeManager::colorsFor(const QString& raw) const {
  // Unknown text gets the current theme's colours, not Dark's as at load.
  return ThemeColorSet::for_theme(theme_id_from_raw(raw.toStdString()).value_or(current_));
}

}  // namespace mw::kit
