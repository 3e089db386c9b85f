#pragma once

// A shared workspace as its row shows it, the same on every screen that
// lists a team's workspaces.

#include <QString>
#include <QVariantMap>

#include <string>

#include "desktop/models/teams.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::teams {

// {id, name, description, hasDescription, icon, color, hasColor}.
[[nodiscard]] inline QVariantMap workspace_row(const models::SharedWorkspace& workspace) {
  using kit::qt_text;
  return {
      {QStringLiteral("id"), qt_text(workspace.id)},
      {QStringLiteral("name"), qt_text(workspace.name)},
      {QStringLiteral("description"), qt_text(workspace.description.value_or(std::string()))},
      {QStringLiteral("hasDescription"), workspace.description.has_value()},
      // A present icon is used even when empty.
      {QStringLiteral("icon"), workspace.icon ? qt_text(*workspace.icon) : QStringLiteral("folder.fill")},
      {QStringLiteral("color"), qt_text(workspace.color.value_or(std::string()))},
      {QStringLiteral("hasColor"), workspace.color.has_value()},
  };
}

}  // namespace mw::views::teams
