#pragma once

// A questions ping's questions, given to `Pings.sheetFor` as a list of maps
// with the fields of the wire: id, label, type, options and multiSelect
// (options and multiSelect left out when absent).

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/agent_notifications.hpp"

namespace mw::test::ping_qml {

inline std::optional<std::vector<models::NotificationQuestion>> questions_field(const QVariantMap& fields) {
  if (!fields.contains(QStringLiteral("questions"))) return std::nullopt;
  std::vector<models::NotificationQuestion> questions;
  for (const QVariant& entry : fields.value(QStringLiteral("questions")).toList()) {
    const QVariantMap map = entry.toMap();
    models::NotificationQuestion question;
    question.id = map.value(QStringLiteral("id")).toString().toStdString();
    question.label = map.value(QStringLiteral("label")).toString().toStdString();
    question.type = map.value(QStringLiteral("type")).toString().toStdString();
    if (map.contains(QStringLiteral("options"))) {
      std::vector<std::string> options;
      for (const QVariant& option : map.value(QStringLiteral("options")).toList()) {
        options.push_back(option.toString().toStdString());
      }
      question.options = std::move(options);
    }
    if (map.contains(QStringLiteral("multiSelect")))
      question.multi_select = map.value(QStringLiteral("multiSelect")).toBool();
    questions.push_back(std::move(question));
  }
  return questions;
}

}  // namespace mw::test::ping_qml
