#pragma once

// QML's `Errors`: the one sentence a view shows for an error, by
// UserFriendlyError's rules.

#include <QObject>
#include <QString>

#include <optional>
#include <string_view>

#include "desktop/models/error.hpp"

namespace mw::kit {

// The application's error case named `name` ("notFound", "network", …).
[[nodiscard]] std::optional<models::MarblewickErrorKind> error_kind_named(std::string_view name) noexcept;

class ErrorSentences final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // For an error known only by its text.
  Q_INVOKABLE QString sentence(const QString& description) const;
  // For the application's error of case `caseName` with its payload; the
  // case decides, and an unknown case leaves the payload's text to decide.
  Q_INVOKABLE QString sentenceFor(const QString& caseName, const QString& payload) const;
};

}  // namespace mw::kit
