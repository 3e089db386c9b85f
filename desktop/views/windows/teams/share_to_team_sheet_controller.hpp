#pragma once

// The Share to Team sheet: one note put into a shared workspace of one of
// the user's teams, picked from two menus.
//
// The teams load when the sheet shows; nothing is picked for the user, not
// even a single team. Each team pick loads that team's workspaces afresh,
// and only the newest pick's answer is kept: an earlier pick's, or one that
// comes after "Select a team", is dropped. "Select a team" leaves nothing
// picked, the workspace included, so Share has nothing to share into.
//
// A workspace lists only notes that sync, so a note with sync off is never
// shared as it is: Share offers to turn sync on first, and shares only once
// the notebook says it is on. Sharing turns the sheet off until the
// provider answers: done, the presenter is told and asked to dismiss the
// sheet, which stays off; failed, the sheet shows why and keeps its picks.
// Cancel does nothing while a share runs.
//
// A sealed note is not shared: teammates could not read it. The sheet says
// so from the start, and Share stays off.
//
// "New Workspace…" opens the create sheet for the picked team; the
// workspace it makes is listed and picked, unless the team was changed
// meanwhile.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/provider_result.hpp"
#include "desktop/state/providers/team_providers.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"

namespace mw::views::teams {

// What the sheet asks of the notebook about the note's cloud sync.
struct NoteSyncSwitch {
  std::function<state::ProviderTask<bool>(std::string note_id)> is_enabled;
  // Sets it and answers the flag as set.
  std::function<state::ProviderTask<bool>(std::string note_id, bool enabled)> set;
};

class ShareToTeamSheetController : public QObject {
  Q_OBJECT
  // The alias whenever there is one, even an empty one, else the name.
  Q_PROPERTY(QString noteDisplayName READ note_display_name CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)

  // Each {id, name}, in the provider's order.
  Q_PROPERTY(QVariantList teams READ team_rows NOTIFY teamsChanged)
  Q_PROPERTY(bool hasSelectedTeam READ has_selected_team NOTIFY picksChanged)
  // "" while none is picked.
  Q_PROPERTY(QString selectedTeamId READ selected_team_id NOTIFY picksChanged)
  Q_PROPERTY(QString teamMenuTitle READ team_menu_title NOTIFY picksChanged)
  // Each {id, name}: the picked team's, in the provider's order.
  Q_PROPERTY(QVariantList workspaces READ workspace_rows NOTIFY picksChanged)
  Q_PROPERTY(bool hasSelectedWorkspace READ has_selected_workspace NOTIFY picksChanged)
  Q_PROPERTY(QString selectedWorkspaceId READ selected_workspace_id NOTIFY picksChanged)
  Q_PROPERTY(QString workspaceMenuTitle READ workspace_menu_title NOTIFY picksChanged)
  Q_PROPERTY(bool isLoadingWorkspaces READ is_loading_workspaces NOTIFY picksChanged)
  // Whether the workspace menu ends with "New Workspace…".
  Q_PROPERTY(bool offersNewWorkspace READ offers_new_workspace NOTIFY picksChanged)

  Q_PROPERTY(bool isLoading READ is_loading NOTIFY loadStateChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY loadStateChanged)
  // The last teams load's failure; "" when none.
  Q_PROPERTY(QString error READ error NOTIFY loadStateChanged)
  Q_PROPERTY(bool showErrorView READ show_error_view NOTIFY loadStateChanged)
  // A new load could change what the error view says: not while signed
  // out, which only signing in mends.
  Q_PROPERTY(bool canRetry READ can_retry NOTIFY loadStateChanged)
  // The error view's heading where it is not the generic one; "" for that.
  Q_PROPERTY(QString errorTitle READ error_title NOTIFY loadStateChanged)

  Q_PROPERTY(bool isSaving READ is_saving NOTIFY savingChanged)
  // "Share", or "Sharing..." while a share runs.
  Q_PROPERTY(QString shareTitle READ share_title NOTIFY savingChanged)
  Q_PROPERTY(bool canShare READ can_share NOTIFY canShareChanged)
  // The last workspace load's or share's failure; "" when none.
  Q_PROPERTY(QString actionError READ action_error NOTIFY actionErrorChanged)
  Q_PROPERTY(bool hasActionError READ has_action_error NOTIFY actionErrorChanged)

  // The note is known to have sync off.
  Q_PROPERTY(bool showNotSynced READ show_not_synced NOTIFY syncChanged)
  // The offer to turn sync on before sharing.
  Q_PROPERTY(bool showSyncOffer READ show_sync_offer NOTIFY syncOfferChanged)

  Q_PROPERTY(bool showCreateWorkspace READ show_create_workspace NOTIFY createWorkspaceChanged)
  Q_PROPERTY(QObject* createSheet READ create_sheet NOTIFY createWorkspaceChanged)

 public:
  using Action = std::function<void()>;

  // `provider` outlives the sheet; so does whatever `sync` reaches. Either
  // action may be empty.
  ShareToTeamSheetController(state::SharedWorkspaceDataProvider& provider, NoteSyncSwitch sync, models::Note note,
                             Action on_share, Action on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] const models::Note& note() const noexcept { return note_; }
  [[nodiscard]] const std::vector<models::Team>& teams() const noexcept { return teams_; }
  [[nodiscard]] const std::optional<models::Team>& selected_team() const noexcept { return selected_team_; }
  [[nodiscard]] const std::vector<models::SharedWorkspace>& workspaces() const noexcept { return workspaces_; }
  [[nodiscard]] const std::optional<models::SharedWorkspace>& selected_workspace() const noexcept {
    return selected_workspace_;
  }
  // None until read, or when the read failed.
  [[nodiscard]] std::optional<bool> note_synced() const noexcept { return note_synced_; }

  [[nodiscard]] QString note_display_name() const;
  [[nodiscard]] QString subtitle() const;

  [[nodiscard]] QVariantList team_rows() const;
  [[nodiscard]] bool has_selected_team() const noexcept { return selected_team_.has_value(); }
  [[nodiscard]] QString selected_team_id() const;
  [[nodiscard]] QString team_menu_title() const;
  [[nodiscard]] QVariantList workspace_rows() const;
  [[nodiscard]] bool has_selected_workspace() const noexcept { return selected_workspace_.has_value(); }
  [[nodiscard]] QString selected_workspace_id() const;
  [[nodiscard]] QString workspace_menu_title() const;
  [[nodiscard]] bool is_loading_workspaces() const noexcept { return loading_workspaces_; }
  [[nodiscard]] bool offers_new_workspace() const noexcept { return selected_team_ && !loading_workspaces_; }

  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] QString error() const { return error_.value_or(QString()); }
  [[nodiscard]] bool show_error_view() const noexcept { return has_loaded_ && error_ && teams_.empty(); }
  [[nodiscard]] bool can_retry() const noexcept { return !needs_sign_in_; }
  [[nodiscard]] QString error_title() const {
    return needs_sign_in_ ? QStringLiteral("Sign In Required") : QString();
  }

  [[nodiscard]] bool is_saving() const noexcept { return saving_; }
  [[nodiscard]] QString share_title() const;
  [[nodiscard]] bool can_share() const noexcept { return selected_workspace_ && !saving_ && !sealed_; }
  [[nodiscard]] QString action_error() const { return action_error_.value_or(QString()); }
  [[nodiscard]] bool has_action_error() const noexcept { return action_error_.has_value(); }

  [[nodiscard]] bool show_not_synced() const noexcept { return note_synced_ == false; }
  [[nodiscard]] bool show_sync_offer() const noexcept { return offer_workspace_.has_value(); }

  [[nodiscard]] bool show_create_workspace() const noexcept { return create_sheet_ != nullptr; }
  [[nodiscard]] QObject* create_sheet() const { return create_sheet_.data(); }
  [[nodiscard]] CreateSharedWorkspaceSheetController* create_sheet_controller() const { return create_sheet_.data(); }

  // When the sheet shows, and the error view's retry: the teams, and the
  // note's sync flag.
  Q_INVOKABLE void load();
  // The same, ending once both have answered (or were overtaken).
  [[nodiscard]] QCoro::Task<void> load_task();

  // A listed team's id, or "" for "Select a team"; any other does nothing.
  Q_INVOKABLE void selectTeam(const QString& id);
  // The same, ending once the team's workspaces have answered; for "" at
  // once.
  [[nodiscard]] QCoro::Task<void> select_team_task(const QString& id);
  // A listed workspace's id, or "" for "Select a workspace"; any other does
  // nothing.
  Q_INVOKABLE void selectWorkspace(const QString& id);

  // Nothing without a picked workspace or while a share runs.
  Q_INVOKABLE void share();
  // The same, ending once the share has been answered, or the offer shown.
  [[nodiscard]] QCoro::Task<void> share_task();
  // Turns sync on, then shares; nothing while the offer is not shown.
  Q_INVOKABLE void acceptSyncOffer();
  [[nodiscard]] QCoro::Task<void> accept_sync_offer_task();
  // Shares nothing; the sheet stays.
  Q_INVOKABLE void declineSyncOffer();
  // Nothing while a share runs.
  Q_INVOKABLE void cancel();

  // Nothing unless a team is picked and its workspaces are not loading.
  Q_INVOKABLE void openCreateWorkspace();
  Q_INVOKABLE void dismissCreateWorkspace();

 signals:
  void teamsChanged();
  void picksChanged();
  void loadStateChanged();
  void savingChanged();
  void canShareChanged();
  void actionErrorChanged();
  void syncChanged();
  void syncOfferChanged();
  void createWorkspaceChanged();

 private:
  static QCoro::Task<void> load_run(QPointer<ShareToTeamSheetController> self,
                                    state::SharedWorkspaceDataProvider* provider, int generation,
                                    QCoro::Task<void> sync_read);
  static QCoro::Task<void> read_sync_run(QPointer<ShareToTeamSheetController> self, NoteSyncSwitch sync,
                                         std::string note_id, int generation);
  static QCoro::Task<void> read_sealed_run(QPointer<ShareToTeamSheetController> self,
                                           state::SharedWorkspaceDataProvider* provider, std::string note_id);
  static QCoro::Task<void> workspaces_run(QPointer<ShareToTeamSheetController> self,
                                          state::SharedWorkspaceDataProvider* provider, std::string team_id,
                                          int generation);
  static QCoro::Task<void> share_run(QPointer<ShareToTeamSheetController> self, models::SharedWorkspace workspace,
                                     bool turn_sync_on);
  static QCoro::Task<void> nothing();

  // What the sheet says whatever is picked: the refusal of a sealed note.
  [[nodiscard]] std::optional<QString> standing_error() const;
  void workspace_created(models::SharedWorkspace workspace);
  void share_failed(const models::MarblewickError& error);
  void set_loading(bool loading);
  void set_saving(bool saving);
  void set_action_error(std::optional<QString> error);
  void set_note_synced(std::optional<bool> synced);
  void set_offer(std::optional<models::SharedWorkspace> workspace);
  // Emits canShareChanged when what `change` does moves it.
  template <class Change>
  void updating_can_share(Change change);

  state::SharedWorkspaceDataProvider& provider_;
  bool needs_sign_in_ = false;
  NoteSyncSwitch sync_;
  models::Note note_;
  // Sealed in the cloud, as the core answers (the note's own flag until it
  // has): no teammate could read it.
  bool sealed_ = false;
  Action on_share_;
  Action on_dismiss_;

  std::vector<models::Team> teams_;
  std::optional<models::Team> selected_team_;
  std::vector<models::SharedWorkspace> workspaces_;
  std::optional<models::SharedWorkspace> selected_workspace_;
  bool loading_workspaces_ = false;
  // Taken by each team pick, "Select a team" too.
  int team_generation_ = 0;

  bool is_loading_ = true;
  bool has_loaded_ = false;
  std::optional<QString> error_;
  int load_generation_ = 0;

  bool saving_ = false;
  std::optional<QString> action_error_;

  std::optional<bool> note_synced_;
  // Taken by each read and each change of the flag.
  int sync_generation_ = 0;
  // The workspace the offer would share into.
  std::optional<models::SharedWorkspace> offer_workspace_;

  QPointer<CreateSharedWorkspaceSheetController> create_sheet_;
  int create_generation_ = 0;
};

}  // namespace mw::views::teams
