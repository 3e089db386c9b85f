#pragma once

// The settings tabs for QML (`SettingsTabs`): the list a search text leaves,
// each entry {index, title, symbol}, index being the tab's number.

#include <QObject>
#include <QString>
#include <QVariantList>

namespace mw::views::settings {

class SettingsTabsObject final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QVariantList filtered(const QString& searchText) const;
  Q_INVOKABLE QString title(int index) const;
};

}  // namespace mw::views::settings
