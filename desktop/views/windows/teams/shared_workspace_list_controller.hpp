#pragma once

// The list of one team's shared workspaces: opening one, making one through
// the New Workspace sheet, and deleting some.
//
// Only the newest load writes; a load that fails keeps the rows, and shows
// the error view only when there are none. A workspace made through the
// sheet is appended as it came, out of name order until the next load.
//
// Deleting a shared workspace takes it from every member of the team for
// good, so rows are never deleted at once: `askDelete` names them in a
// confirmation, and only `confirmDelete` sends the deletions, one after
// another in row order. The rows deleted go once the whole batch is done,
// from whatever the list holds by then; a failure keeps its row and raises
// the "Delete Failed" alert with the last failure's text. A workspace on
// its way out is not asked for again until its deletion has answered.
//
// The provider outlives the list.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/team_providers.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"

namespace mw::views::teams {

class SharedWorkspaceListController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString teamId READ team_id CONSTANT)
  // Each {id, name, description, hasDescription, icon, color, hasColor}.
  Q_PROPERTY(QVariantList workspaces READ workspace_rows NOTIFY workspacesChanged)

  Q_PROPERTY(bool isLoading READ is_loading NOTIFY loadStateChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY loadStateChanged)
  // The last failure's text; "" when none.
  Q_PROPERTY(QString error READ error NOTIFY loadStateChanged)
  Q_PROPERTY(bool showErrorView READ show_error_view NOTIFY loadStateChanged)
  Q_PROPERTY(bool showEmptyText READ show_empty_text NOTIFY loadStateChanged)
  Q_PROPERTY(QString emptyText READ empty_text CONSTANT)

  Q_PROPERTY(bool showCreateSheet READ show_create_sheet NOTIFY createSheetChanged)
  Q_PROPERTY(QObject* createSheet READ create_sheet NOTIFY createSheetChanged)

  Q_PROPERTY(bool showErrorAlert READ show_error_alert WRITE set_show_error_alert NOTIFY showErrorAlertChanged)
  Q_PROPERTY(QString errorAlertTitle READ error_alert_title CONSTANT)
  Q_PROPERTY(QString errorAlertMessage READ error_alert_message NOTIFY loadStateChanged)

  Q_PROPERTY(bool showDeleteAlert READ show_delete_alert NOTIFY deleteAlertChanged)
  Q_PROPERTY(QString deleteTitle READ delete_title CONSTANT)
  Q_PROPERTY(QString deleteMessage READ delete_message NOTIFY deleteAlertChanged)

 public:
  SharedWorkspaceListController(state::SharedWorkspaceDataProvider& provider, models::Team team,
                                QObject* parent = nullptr);

  [[nodiscard]] const models::Team& team() const noexcept { return team_; }
  [[nodiscard]] const std::vector<models::SharedWorkspace>& workspaces() const noexcept { return workspaces_; }

  [[nodiscard]] static QString title();
  [[nodiscard]] QString team_id() const;
  [[nodiscard]] QVariantList workspace_rows() const { return workspace_rows_; }

  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] QString error() const { return error_.value_or(QString()); }
  [[nodiscard]] bool show_error_view() const noexcept {
    return has_loaded_ && error_.has_value() && workspaces_.empty();
  }
  [[nodiscard]] bool show_empty_text() const noexcept {
    return has_loaded_ && workspaces_.empty() && !show_error_view();
  }
  [[nodiscard]] static QString empty_text();

  [[nodiscard]] bool show_create_sheet() const noexcept { return create_sheet_ != nullptr; }
  [[nodiscard]] QObject* create_sheet() const { return create_sheet_.data(); }
  [[nodiscard]] CreateSharedWorkspaceSheetController* create_sheet_controller() const { return create_sheet_.data(); }

  [[nodiscard]] bool show_error_alert() const noexcept { return show_error_alert_; }
  void set_show_error_alert(bool shown);
  [[nodiscard]] static QString error_alert_title();
  [[nodiscard]] QString error_alert_message() const;

  [[nodiscard]] bool show_delete_alert() const noexcept { return !to_delete_.empty(); }
  [[nodiscard]] static QString delete_title();
  [[nodiscard]] QString delete_message() const;

  // Each time the list shows, and its refresh and retry.
  Q_INVOKABLE void load();
  // The same, ending once this load has written what it found (or was
  // overtaken).
  [[nodiscard]] QCoro::Task<void> load_task();
  Q_INVOKABLE void dismissError();

  // A new sheet each time, for this team.
  Q_INVOKABLE void openCreateSheet();
  Q_INVOKABLE void dismissCreateSheet();

  // The workspaces at these row positions, asked about before anything is
  // deleted. Positions outside the list, and workspaces being deleted
  // already, are left out; with none left nothing is asked.
  Q_INVOKABLE void askDelete(const QVariantList& positions);
  Q_INVOKABLE void cancelDelete();
  Q_INVOKABLE void confirmDelete();
  // The same, ending once the whole batch has answered.
  [[nodiscard]] QCoro::Task<void> confirm_delete_task();

  // The page of the listed workspace `id`, owned by `owner` (else the list);
  // null for an id not listed.
  Q_INVOKABLE QObject* newWorkspaceDetail(const QString& id, QObject* owner);

 signals:
  void workspacesChanged();
  void loadStateChanged();
  void createSheetChanged();
  void showErrorAlertChanged();
  void deleteAlertChanged();

 private:
  struct Pending {
    std::string id;
    std::string name;
  };

  static QCoro::Task<void> load_run(QPointer<SharedWorkspaceListController> self,
                                    state::SharedWorkspaceDataProvider* provider, std::string team_id, int generation);
  static QCoro::Task<void> delete_run(QPointer<SharedWorkspaceListController> self,
                                      state::SharedWorkspaceDataProvider* provider, std::vector<std::string> ids);
  static QCoro::Task<void> nothing();

  void workspace_created(models::SharedWorkspace workspace);
  void batch_done(const std::vector<std::string>& ids, const std::set<std::string>& deleted,
                  const std::optional<models::MarblewickError>& failure);
  void set_workspaces(std::vector<models::SharedWorkspace> workspaces);
  void set_error(std::optional<QString> error);
  void set_flag(bool& flag, bool value, void (SharedWorkspaceListController::*changed)());
  void set_to_delete(std::vector<Pending> pending);

  state::SharedWorkspaceDataProvider& provider_;
  models::Team team_;

  std::vector<models::SharedWorkspace> workspaces_;
  QVariantList workspace_rows_;
  bool is_loading_ = true;
  bool has_loaded_ = false;
  int load_generation_ = 0;
  std::optional<QString> error_;
  bool show_error_alert_ = false;

  QPointer<CreateSharedWorkspaceSheetController> create_sheet_;
  int create_generation_ = 0;

  // What the confirmation names; empty when none is asked.
  std::vector<Pending> to_delete_;
  // Ids whose deletion has been sent and not answered yet.
  std::set<std::string> deleting_;
};

}  // namespace mw::views::teams
