#pragma once

// What every Quick Test host of the shared-workspace views stands on: the
// in-memory team and workspace backends on one manual clock, and the test's
// hand on the workspace backend's calls. What a host makes for the test it
// keeps here; those go before any held call is let go, so that the answers
// find them gone. `SheetHost` adds a presenter of one sheet.

#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/windows/teams/recording_shared_workspace_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::team_qml {

class WorkspaceBackendHost : public QObject {
  Q_OBJECT

 public:
  explicit WorkspaceBackendHost(QObject* parent = nullptr);
  ~WorkspaceBackendHost() override;

  // The backend's calls, by operation, in call order.
  Q_INVOKABLE QStringList calls() const;
  // The next call of `operation` fails as the network would; answers the
  // text a view shows for it.
  Q_INVOKABLE QString failNext(const QString& operation, const QString& message);
  // Calls of `operation` wait until `release`, or until the host goes.
  Q_INVOKABLE void hold(const QString& operation);
  Q_INVOKABLE void release(const QString& operation);
  // Lets only the waiting call of `operation` at `position` (0: the oldest)
  // go.
  Q_INVOKABLE void releaseOne(const QString& operation, int position);
  Q_INVOKABLE int waiting(const QString& operation) const;

 protected:
  static constexpr const char* owner_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
  static constexpr const char* member_id = "9e107d9d-3333-7444-8555-666677778888";

  // Where `failNext` sets its failure: the workspace backend, unless a host
  // steers another for some operations.
  virtual void fail_next(const std::string& operation, const models::MarblewickError& error);

  // Lives as long as the host, unless deleted sooner; never the script's.
  template <class Made>
  Made* keep(Made* made) {
    QJSEngine::setObjectOwnership(made, QJSEngine::CppOwnership);
    made_.emplace_back(made);
    return made;
  }
  // Deletes what was kept, then lets every held call go. A host whose
  // kept objects reach its own members runs this in its destructor, before
  // those members go; this host's destructor runs it for the rest.
  void let_go();

  // The team `name`, made by the owner, with the user signed in as a plain
  // member of it.
  models::Team sign_in_as_member_of(const std::string& name);

  static QStringList qt_texts(const std::vector<std::string>& texts);
  [[nodiscard]] QStringList stored_workspace_names() const;

  ManualClock clock_;
  FakeTeamDataProvider teams_{clock_};
  FakeSharedWorkspaceProvider workspaces_{teams_, clock_};
  // The workspace backend as a view may reach it instead: every creation
  // and deletion noted as the view sent it.
  RecordingSharedWorkspaceProvider recorder_{workspaces_};

 private:
  std::vector<QPointer<QObject>> made_;
  std::set<std::string> held_;
};

// A sheet as a presenter holds it: shown from `present` until the sheet
// asks to be dismissed, noting what the sheet told it.
class SheetHost : public WorkspaceBackendHost {
  Q_OBJECT
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY sheetChanged)
  // What the sheet told, in order.
  Q_PROPERTY(QStringList events READ events NOTIFY eventsChanged)

 public:
  using WorkspaceBackendHost::WorkspaceBackendHost;

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] bool shown() const { return shown_; }
  [[nodiscard]] QStringList events() const { return events_; }

 signals:
  void sheetChanged();
  void eventsChanged();

 protected:
  // Shows `sheet`, kept as long as the host.
  void present(QObject* sheet);
  // What the sheet calls to be dismissed: noted as "dismiss".
  [[nodiscard]] std::function<void()> dismissal();
  void tell(const QString& event);

 private:
  QPointer<QObject> sheet_;
  bool shown_ = false;
  QStringList events_;
};

}  // namespace mw::test::team_qml
