/*
 * Passes a script's calls to the in-memory workspace backend as standard strings and tracks what
 * teardown must clear. Kept objects gather in made_ and held operations in held_, and let_go
 * empties both. On top of this, present shows a kept sheet, and the callback from dismissal hides
 * it.
 */
#include "tests/desktop/views/windows/teams_qml/workspace_backend_host.hpp"

#include <cstddef>
#include <utility>

#include "desktop/views/kit/qt_text.hpp"

namespace mw::test::team_qml {

using kit::qt_text;

WorkspaceBackendHost::WorkspaceBackendHost(QObject* parent) : QObject(parent) {}

WorkspaceBackendHost::~WorkspaceBackendHost() { let_go(); }

void WorkspaceBackendHost::let_go() {
  // The exchange empties the list first, so a second run, from the base destructor after a derived
  // one, does nothing. An object deleted earlier reads as null here, and deleting null is
  // harmless.
  for (const auto& made : std::exchange(made_, {})) delete made.data();
  for (const auto& operation : std::exchange(held_, {})) workspaces_.release(operation);
}

models::Team WorkspaceBackendHost::sign_in_as_member_of(const std::string& name) {
  models::Team team = teams_.add_team(name, owner_id);
  teams_.add_member(team.id, member_id, models::TeamRole::member);
  workspaces_.sign_in(member_id, "member@example.com");
  return team;
}

QStringList WorkspaceBackendHost::qt_texts(const std::vector<std::string>& texts) {
  QStringList found;
  for (const auto& text : texts) found.append(qt_text(text));
  return found;
}

QStringList WorkspaceBackendHost::stored_workspace_names() const {
  QStringList names;
  for (const auto& workspace : workspaces_.stored_workspaces()) names.append(qt_text(workspace.name));
  return names;
}

QStringList WorkspaceBackendHost::calls() const { return qt_texts(workspaces_.calls); }

QString WorkspaceBackendHost::failNext(const QString& operation, const QString& message) {
  const models::MarblewickError error{models::MarblewickErrorKind::network, message.toStdString()};
  // Virtual, so a derived host can send the failure elsewhere.
  fail_next(operation.toStdString(), error);
  return qt_text(error.description());
}

void WorkspaceBackendHost::fail_next(const std::string& operation, const models::MarblewickError& error) {
  workspaces_.fail_next(operation, error);
}

void WorkspaceBackendHost::hold(const QString& operation) {
  held_.insert(operation.toStdString());
  workspaces_.hold(operation.toStdString());
}

void WorkspaceBackendHost::release(const QString& operation) {
  held_.erase(operation.toStdString());
  workspaces_.release(operation.toStdString());
}

void WorkspaceBackendHost::releaseOne(const QString& operation, int position) {
  // held_ keeps the operation, so let_go still releases the rest. The position must not be
  // negative, as the cast would wrap it to a huge index.
  workspaces_.release_one(operation.toStdString(), static_cast<std::size_t>(position));
}

int WorkspaceBackendHost::waiting(const QString& operation) const {
  return static_cast<int>(workspaces_.waiting(operation.toStdString()));
}

// ---- SheetHost ------------------------------------------------------------

void SheetHost::present(QObject* sheet) {
  sheet_ = keep(sheet);
  // Set before the signal, which both sheet and shown share.
  shown_ = true;
  emit sheetChanged();
}

std::function<void()> SheetHost::dismissal() {
  // The guarded pointer makes a call after the host's end do nothing.
  return [self = QPointer<SheetHost>(this)] {
    if (!self) return;
    self->tell(QStringLiteral("dismiss"));
    // Only the flag falls; sheet_ still points to the sheet. Handlers of eventsChanged run before
    // this and still read shown as true.
    self->shown_ = false;
    emit self->sheetChanged();
  };
}

void SheetHost::tell(const QString& event) {
  events_.append(event);
  emit eventsChanged();
}

}  // namespace mw::test::team_qml
