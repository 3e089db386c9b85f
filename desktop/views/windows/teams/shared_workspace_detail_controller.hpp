#pragma once

// One shared workspace's page: the notes shared into it, and taking notes
// out of it again (which ends their sharing; the notes themselves stay).
//
// Every load writes only while it is the newest: an answer overtaken by a
// later load is dropped, so it neither replaces the newer list nor ends the
// newer load's wait. A load keeps the last error until it succeeds. A
// failure with notes held raises the Error alert over them; with none held
// the error view shows, also when removals later empty the list.
//
// A removal takes the notes at the given rows of the list as shown then and
// asks the provider for them one after another, in row order, by note id.
// When the whole batch has answered, the notes it removed leave whatever
// the list holds by then (rows another load brought stay, the others keep
// their order); the last failure of the batch raises the Error alert. A
// note already on its way out in a batch still running is not asked again.
// Batches stop asking once the page is gone.
//
// The host keeps the provider alive as long as the page.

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
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/team_providers.hpp"

namespace mw::views::teams {

class SharedWorkspaceDetailController : public QObject {
  Q_OBJECT
  // The workspace's name, verbatim.
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString workspaceId READ workspace_id CONSTANT)
  // In the provider's order, each as the note tree's row takes it: {id,
  // name, alias (left out when none), isPinned, isEncrypted}.
  Q_PROPERTY(QVariantList notes READ note_rows NOTIFY notesChanged)

  Q_PROPERTY(bool isLoading READ is_loading NOTIFY loadStateChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY loadStateChanged)
  // The last failure's text; "" when none.
  Q_PROPERTY(QString error READ error NOTIFY loadStateChanged)
  // Exactly one of the three, or none of them for the list of notes.
  Q_PROPERTY(bool showErrorView READ show_error_view NOTIFY loadStateChanged)
  Q_PROPERTY(bool showLoadingView READ show_loading_view NOTIFY loadStateChanged)
  Q_PROPERTY(bool showEmptyText READ show_empty_text NOTIFY loadStateChanged)
  Q_PROPERTY(QString emptyText READ empty_text CONSTANT)
  Q_PROPERTY(bool showErrorAlert READ show_error_alert WRITE set_show_error_alert NOTIFY showErrorAlertChanged)
  Q_PROPERTY(QString errorAlertTitle READ error_alert_title CONSTANT)
  Q_PROPERTY(QString errorAlertMessage READ error_alert_message NOTIFY loadStateChanged)
  // While any batch of removals runs.
  Q_PROPERTY(bool isRemoving READ is_removing NOTIFY removingChanged)

 public:
  // `provider` outlives the page.
  SharedWorkspaceDetailController(state::SharedWorkspaceDataProvider& provider, models::SharedWorkspace workspace,
                                  QObject* parent = nullptr);

  // The page of the workspace `id` among those a screen lists, owned by
  // `owner` (by `lister`, the listing screen, when null) and never by the
  // script that asked; null for an id not listed.
  [[nodiscard]] static SharedWorkspaceDetailController* for_listed(state::SharedWorkspaceDataProvider& provider,
                                                                   const std::vector<models::SharedWorkspace>& listed,
                                                                   const QString& id, QObject* owner, QObject* lister);

  [[nodiscard]] const models::SharedWorkspace& workspace() const noexcept { return workspace_; }
  [[nodiscard]] const std::vector<models::Note>& notes() const noexcept { return notes_; }

  [[nodiscard]] QString title() const;
  [[nodiscard]] QString workspace_id() const;
  [[nodiscard]] QVariantList note_rows() const { return note_rows_; }

  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] QString error() const { return error_.value_or(QString()); }
  [[nodiscard]] bool show_error_view() const noexcept { return error_.has_value() && notes_.empty() && !is_loading_; }
  [[nodiscard]] bool show_loading_view() const noexcept { return !show_error_view() && is_loading_; }
  [[nodiscard]] bool show_empty_text() const noexcept {
    return !show_error_view() && !is_loading_ && has_loaded_ && notes_.empty();
  }
  [[nodiscard]] static QString empty_text();
  [[nodiscard]] bool show_error_alert() const noexcept { return show_error_alert_; }
  void set_show_error_alert(bool shown);
  [[nodiscard]] static QString error_alert_title();
  [[nodiscard]] QString error_alert_message() const;
  [[nodiscard]] bool is_removing() const noexcept { return removing_batches_ > 0; }

  // Each time the page shows, and its refresh and retry.
  Q_INVOKABLE void load();
  // The same, ending once this load has written what it found (or was
  // overtaken).
  [[nodiscard]] QCoro::Task<void> load_task();

  // Takes the notes at these rows (numbers) out of the workspace; rows
  // outside the list are skipped, and no row left does nothing.
  Q_INVOKABLE void removeNotes(const QVariantList& positions);
  // The same, ending once the whole batch has answered.
  [[nodiscard]] QCoro::Task<void> remove_notes_task(const QVariantList& positions);

  Q_INVOKABLE void dismissErrorAlert();

 signals:
  void notesChanged();
  void loadStateChanged();
  void showErrorAlertChanged();
  void removingChanged();

 private:
  static QCoro::Task<void> load_run(QPointer<SharedWorkspaceDetailController> self,
                                    state::SharedWorkspaceDataProvider* provider, std::string workspace_id,
                                    int generation);
  static QCoro::Task<void> remove_run(QPointer<SharedWorkspaceDetailController> self,
                                      state::SharedWorkspaceDataProvider* provider, std::string workspace_id,
                                      std::vector<std::string> note_ids);
  static QCoro::Task<void> nothing();

  void set_notes(std::vector<models::Note> notes);
  void set_loading(bool loading);
  void set_has_loaded();
  void set_error(std::optional<QString> error);
  void set_removing_batches(int batches);

  state::SharedWorkspaceDataProvider& provider_;
  models::SharedWorkspace workspace_;

  std::vector<models::Note> notes_;
  QVariantList note_rows_;
  bool is_loading_ = true;
  bool has_loaded_ = false;
  int load_generation_ = 0;
  std::optional<QString> error_;
  bool show_error_alert_ = false;

  // The notes asked for by batches still running.
  std::set<std::string> leaving_;
  int removing_batches_ = 0;
};

}  // namespace mw::views::teams
