/*
 * Gives QML the filtered settings tabs as a list of maps, and the title that belongs to a tab's
 * number.
 */
#include "desktop/views/settings/settings_tabs_object.hpp"

#include <QVariantMap>

#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/settings/settings_tab.hpp"

namespace mw::views::settings {

QVariantList SettingsTabsObject::filtered(const QString& searchText) const {
  QVariantList entries;
  for (const SettingsTab tab : filtered_settings_tabs(searchText)) {
    // The index is the enum's value, not the row's place in the filtered list, so it can be passed
    // straight to title().
    entries.append(QVariantMap{{QStringLiteral("index"), static_cast<int>(tab)},
                               {QStringLiteral("title"), kit::qt_text(settings_tab_title(tab))},
                               {QStringLiteral("symbol"), kit::qt_text(settings_tab_symbol(tab))}});
  }
  return entries;
}

QString SettingsTabsObject::title(int index) const {
  const auto tab = settings_tab_from_index(index);
  return tab ? kit::qt_text(settings_tab_title(*tab)) : QString();
}

}  // namespace mw::views::settings
