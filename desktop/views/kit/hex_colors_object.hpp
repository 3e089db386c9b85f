#pragma once

// Hex colours for QML (`HexColors`): tag colours arrive as texts.

#include <QColor>
#include <QObject>
#include <QString>

namespace mw::kit {

class HexColors final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Through the process's cache; an unusable text is opaque black.
  Q_INVOKABLE QColor fromHex(const QString& hex) const;
  Q_INVOKABLE QString toHex(const QColor& color) const;
  // Black or white, whichever reads on `background`.
  Q_INVOKABLE QColor contrastingText(const QColor& background) const;
};

}  // namespace mw::kit
