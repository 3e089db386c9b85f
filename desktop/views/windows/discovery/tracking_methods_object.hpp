#pragma once

// The tracking methods as the QML reads them (`TrackingMethods`, one for
// the process): each method's texts by its case number, the sheet's
// question for a count and its footer hint for a method.

#include <QObject>
#include <QString>
#include <QVariantList>

namespace mw::views::discovery {

class TrackingMethodsObject final : public QObject {
  Q_OBJECT
  // In the sheet's order, each {"method" (the case number), "rawValue",
  // "displayName", "badge", "icon", "description", "isPathBased", "hint"}.
  Q_PROPERTY(QVariantList all READ all CONSTANT)

 public:
  using QObject::QObject;

  [[nodiscard]] QVariantList all() const;

  Q_INVOKABLE QString question(int file_count) const;
  // "" for a number that names no method.
  Q_INVOKABLE QString hint(int method) const;
  Q_INVOKABLE bool isPathBased(int method) const;
};

}  // namespace mw::views::discovery
