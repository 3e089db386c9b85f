// What a Quick Test of a shared workspace's page stands on: the real page
// controller over the in-memory workspace backend, signed in as the owner
// of a team with one workspace, "Field Notes". The test puts notes into
// it, opens pages, and reads and steers the backend's calls.

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

#include "core/security/uuid.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::team_qml {

class WorkspaceDetailHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString workspaceName READ workspace_name CONSTANT)
  Q_PROPERTY(QString workspaceId READ workspace_id CONSTANT)

 public:
  explicit WorkspaceDetailHost(QObject* parent = nullptr) : QObject(parent) {
    workspaces_.sign_in(owner_id, "owner@example.com");
    const auto team = teams_.add_team("Design", owner_id);
    workspace_ = workspaces_.add_workspace(team.id, "Field Notes", "#6EE7B7", "folder.fill", owner_id);
  }

  ~WorkspaceDetailHost() override {
    // The pages go first, so that answers let go below find them gone.
    for (const auto& page : pages_) delete page.data();
    for (const auto& operation : held_) workspaces_.release(operation);
  }

  [[nodiscard]] QString workspace_name() const { return kit::qt_text(workspace_.name); }
  [[nodiscard]] QString workspace_id() const { return kit::qt_text(workspace_.id); }

  // A note the cloud holds with sync on, shared into the workspace unless
  // `shared` is false; answers its id.
  Q_INVOKABLE QString addNote(const QString& name, const QString& alias = QString(), bool shared = true) {
    models::Note note;
    note.id = security::generate_uuid_v4();
    note.directory_id = "root";
    note.name = name.toStdString();
    if (!alias.isEmpty()) note.alias = alias.toStdString();
    note.sync = true;
    workspaces_.add_hosted_note(note);
    if (shared) workspaces_.add_link(workspace_.id, note.id);
    return kit::qt_text(note.id);
  }
  // Puts a note added earlier into the workspace.
  Q_INVOKABLE void share(const QString& noteId) { workspaces_.add_link(workspace_.id, noteId.toStdString()); }

  // A new page's controller over the workspace; it lives as long as the host.
  Q_INVOKABLE QObject* newPage() {
    auto* page = new views::teams::SharedWorkspaceDetailController(workspaces_, workspace_, this);
    QJSEngine::setObjectOwnership(page, QJSEngine::CppOwnership);
    pages_.emplace_back(page);
    return page;
  }

  // The backend's side.
  Q_INVOKABLE QStringList calls() const {
    QStringList names;
    for (const auto& call : workspaces_.calls) names.append(kit::qt_text(call));
    return names;
  }
  Q_INVOKABLE void clearCalls() { workspaces_.calls.clear(); }
  Q_INVOKABLE QStringList storedNoteIds() const {
    QStringList ids;
    for (const auto& id : workspaces_.stored_note_ids(workspace_.id)) ids.append(kit::qt_text(id));
    return ids;
  }
  // The next call of `operation` fails as the network would.
  Q_INVOKABLE void failNext(const QString& operation, const QString& message) {
    workspaces_.fail_next(operation.toStdString(),
                          models::MarblewickError{models::MarblewickErrorKind::network, message.toStdString()});
  }
  Q_INVOKABLE void hold(const QString& operation) {
    held_.insert(operation.toStdString());
    workspaces_.hold(operation.toStdString());
  }
  Q_INVOKABLE void release(const QString& operation) {
    held_.erase(operation.toStdString());
    workspaces_.release(operation.toStdString());
  }
  Q_INVOKABLE int waiting(const QString& operation) const {
    return static_cast<int>(workspaces_.waiting(operation.toStdString()));
  }

 private:
  static constexpr const char* owner_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";

  ManualClock clock_;
  FakeTeamDataProvider teams_{clock_};
  FakeSharedWorkspaceProvider workspaces_{teams_, clock_};
  models::SharedWorkspace workspace_;
  std::vector<QPointer<views::teams::SharedWorkspaceDetailController>> pages_;
  std::set<std::string> held_;
};

void register_workspace_detail_host() {
  qmlRegisterType<WorkspaceDetailHost>("Marblewick.TeamsTest", 1, 0, "WorkspaceDetailHost");
}

Q_COREAPP_STARTUP_FUNCTION(register_workspace_detail_host)

}  // namespace mw::test::team_qml

#include "workspace_detail_host.moc"
