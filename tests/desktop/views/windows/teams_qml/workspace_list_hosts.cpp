// What the Quick Tests of the New Workspace sheet and of a team's list of
// shared workspaces stand on: the real controllers over the in-memory
// workspace backend, signed in as a plain member of the team "Design",
// with every creation and deletion noted as the controllers sent it. The
// tests add workspaces, open sheets and lists, and read and steer the
// backend's calls.

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"
#include "desktop/views/windows/teams/shared_workspace_list_controller.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/windows/teams/recording_shared_workspace_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::workspace_list_qml {

using kit::qt_text;

// The backend both hosts share, and the test's hand on it.
class WorkspaceBackendHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString teamId READ team_id CONSTANT)

 public:
  explicit WorkspaceBackendHost(QObject* parent = nullptr) : QObject(parent) {
    team_ = teams_.add_team("Design", owner_id);
    teams_.add_member(team_.id, member_id, models::TeamRole::member);
    workspaces_.sign_in(member_id, "member@example.com");
  }
  ~WorkspaceBackendHost() override {
    // What the test made goes first, so that answers let go below find it gone.
    for (const auto& made : made_) delete made.data();
    for (const auto& operation : held_) workspaces_.release(operation);
  }

  [[nodiscard]] QString team_id() const { return qt_text(team_.id); }

  // A workspace of the team, the member's own (which they may delete)
  // unless `mine` is false; answers its id.
  Q_INVOKABLE QString addWorkspace(const QString& name, bool mine = true) {
    const auto workspace = workspaces_.add_workspace(team_.id, name.toStdString(), std::nullopt, std::nullopt,
                                                     mine ? member_id : owner_id);
    return qt_text(workspace.id);
  }
  Q_INVOKABLE QStringList storedNames() const {
    QStringList names;
    for (const auto& workspace : workspaces_.stored_workspaces()) names.append(qt_text(workspace.name));
    return names;
  }
  // Each creation as sent: {teamId, name, hasDescription, color, icon}.
  Q_INVOKABLE QVariantList creations() const {
    QVariantList sent;
    for (const auto& creation : recorder_.creations) {
      sent.append(QVariantMap{{QStringLiteral("teamId"), qt_text(creation.team_id)},
                              {QStringLiteral("name"), qt_text(creation.name)},
                              {QStringLiteral("hasDescription"), creation.description.has_value()},
                              {QStringLiteral("color"), qt_text(creation.color.value_or("(none)"))},
                              {QStringLiteral("icon"), qt_text(creation.icon.value_or("(none)"))}});
    }
    return sent;
  }
  // The ids of the deletions asked, in order.
  Q_INVOKABLE QStringList deletions() const {
    QStringList ids;
    for (const auto& id : recorder_.deletions) ids.append(qt_text(id));
    return ids;
  }
  Q_INVOKABLE QStringList calls() const {
    QStringList names;
    for (const auto& call : workspaces_.calls) names.append(qt_text(call));
    return names;
  }
  // The next call of `operation` fails as the network would; answers the
  // text a view shows for it.
  Q_INVOKABLE QString failNext(const QString& operation, const QString& message) {
    const models::MarblewickError error{models::MarblewickErrorKind::network, message.toStdString()};
    workspaces_.fail_next(operation.toStdString(), error);
    return qt_text(error.description());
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

 protected:
  // Lives as long as the host, unless deleted sooner.
  template <class Made>
  Made* keep(Made* made) {
    QJSEngine::setObjectOwnership(made, QJSEngine::CppOwnership);
    made_.emplace_back(made);
    return made;
  }

  static constexpr const char* owner_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
  static constexpr const char* member_id = "9e107d9d-3333-7444-8555-666677778888";

  ManualClock clock_;
  FakeTeamDataProvider teams_{clock_};
  FakeSharedWorkspaceProvider workspaces_{teams_, clock_};
  RecordingSharedWorkspaceProvider recorder_{workspaces_};
  models::Team team_;

 private:
  std::vector<QPointer<QObject>> made_;
  std::set<std::string> held_;
};

// A New Workspace sheet as a presenter holds it: shown from `open` until
// the sheet asks to be dismissed, noting what it was told.
class CreateWorkspaceSheetHost : public WorkspaceBackendHost {
  Q_OBJECT
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY sheetChanged)
  // "save:<name>" and "dismiss", in the order told.
  Q_PROPERTY(QStringList events READ events NOTIFY eventsChanged)

 public:
  using WorkspaceBackendHost::WorkspaceBackendHost;

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] bool shown() const { return shown_; }
  [[nodiscard]] QStringList events() const { return events_; }

  Q_INVOKABLE void open() {
    const QPointer<CreateWorkspaceSheetHost> self(this);
    sheet_ = keep(new views::teams::CreateSharedWorkspaceSheetController(
        recorder_, team_.id,
        [self](models::SharedWorkspace workspace) {
          if (self) self->tell(QStringLiteral("save:") + qt_text(workspace.name));
        },
        [self] {
          if (!self) return;
          self->tell(QStringLiteral("dismiss"));
          self->shown_ = false;
          emit self->sheetChanged();
        },
        this));
    shown_ = true;
    emit sheetChanged();
  }

 signals:
  void sheetChanged();
  void eventsChanged();

 private:
  void tell(const QString& event) {
    events_.append(event);
    emit eventsChanged();
  }

  QPointer<views::teams::CreateSharedWorkspaceSheetController> sheet_;
  bool shown_ = false;
  QStringList events_;
};

// Lists of the team's workspaces, made when the test asks.
class WorkspaceListHost : public WorkspaceBackendHost {
  Q_OBJECT

 public:
  using WorkspaceBackendHost::WorkspaceBackendHost;

  Q_INVOKABLE QObject* newList() {
    return keep(new views::teams::SharedWorkspaceListController(recorder_, team_, this));
  }
};

}  // namespace mw::test::workspace_list_qml

// At namespace scope: the macro names its helpers after the function.
static void register_workspace_list_hosts() {
  using namespace mw::test::workspace_list_qml;
  qmlRegisterType<CreateWorkspaceSheetHost>("Marblewick.TeamsTest", 1, 0, "CreateWorkspaceSheetHost");
  qmlRegisterType<WorkspaceListHost>("Marblewick.TeamsTest", 1, 0, "WorkspaceListHost");
}
Q_COREAPP_STARTUP_FUNCTION(register_workspace_list_hosts)

#include "workspace_list_hosts.moc"
