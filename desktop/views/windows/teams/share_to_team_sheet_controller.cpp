/*
 * Runs the share sheet as a set of coroutines over one shared state. Loading asks for the teams,
 * the note's sync flag and its sealed state side by side; a team pick fetches workspaces; a share
 * checks or turns on sync and then adds the note. The public task methods check and change state
 * at once, then hand copies to a static coroutine that reaches the sheet through a QPointer.
 * Teams, workspaces and the sync flag each have a counter, raised when a newer request starts, so
 * that a late answer can be recognised and dropped.
 */
#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"

#include <QVariantMap>

#include <algorithm>
#include <expected>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::teams {

using state::bound;

namespace share_sheet {

using kit::qt_text;

template <class Record>
QVariantList rows(const std::vector<Record>& records) {
  QVariantList found;
  found.reserve(static_cast<qsizetype>(records.size()));
  for (const Record& record : records) {
    found.append(
        QVariantMap{{QStringLiteral("id"), qt_text(record.id)}, {QStringLiteral("name"), qt_text(record.name)}});
  }
  return found;
}

// Gives a pointer into the vector itself, good only until the vector changes, so callers copy the
// record they pick. Null means the id is not listed.
template <class Record>
const Record* listed(const std::vector<Record>& records, const QString& id) {
  const std::string wanted = id.toStdString();
  const auto found = std::ranges::find_if(records, [&](const Record& record) { return record.id == wanted; });
  return found == records.end() ? nullptr : &*found;
}

// A host that gave no way to the note's sync: nothing can be known of it.
models::MarblewickError no_sync_switch() {
  return {models::MarblewickErrorKind::invalidState, "Note sync is not available"};
}

}  // namespace share_sheet

using share_sheet::qt_text;

ShareToTeamSheetController::ShareToTeamSheetController(state::SharedWorkspaceDataProvider& provider,
                                                       NoteSyncSwitch sync, models::Note note, Action on_share,
                                                       Action on_dismiss, QObject* parent)
    : QObject(parent),
      provider_(provider),
      sync_(std::move(sync)),
      note_(std::move(note)),
      on_share_(std::move(on_share)),
      on_dismiss_(std::move(on_dismiss)) {
  // Goes before standing_error(), which reads it. The error is assigned directly, without a
  // signal, as nothing can be connected yet.
  sealed_ = note_.is_encrypted;
  action_error_ = standing_error();
}

std::optional<QString> ShareToTeamSheetController::standing_error() const {
  // No value, not an empty text: hasActionError tests whether a value is present.
  if (!sealed_) return std::nullopt;
  return QString::fromUtf8(state::sealed_note_not_shared);
}

// A task that is already finished, for the methods that must return one when there is nothing to
// do.
QCoro::Task<void> ShareToTeamSheetController::nothing() { co_return; }

template <class Change>
void ShareToTeamSheetController::updating_can_share(Change change) {
  // Everything that moves can_share() belongs inside `change`: picking another team clears the
  // workspace and sets the loading flag in one go, so at most one canShareChanged follows. It is
  // emitted before whatever signal the caller sends afterwards.
  const bool could = can_share();
  change();
  if (can_share() != could) emit canShareChanged();
}

// ---- What the sheet shows --------------------------------------------------

QString ShareToTeamSheetController::note_display_name() const { return qt_text(note_.display_name()); }

QString ShareToTeamSheetController::subtitle() const {
  return QStringLiteral("Share \"") + note_display_name() + QStringLiteral("\" to a team workspace");
}

QVariantList ShareToTeamSheetController::team_rows() const { return share_sheet::rows(teams_); }

QString ShareToTeamSheetController::selected_team_id() const {
  // Read from a copy of the team, so a reload that replaces teams_ leaves the pick as it was, even
  // when the new list lacks that team.
  return selected_team_ ? qt_text(selected_team_->id) : QString();
}

QString ShareToTeamSheetController::team_menu_title() const {
  return selected_team_ ? qt_text(selected_team_->name) : QStringLiteral("Select a team");
}

QVariantList ShareToTeamSheetController::workspace_rows() const { return share_sheet::rows(workspaces_); }

QString ShareToTeamSheetController::selected_workspace_id() const {
  return selected_workspace_ ? qt_text(selected_workspace_->id) : QString();
}

QString ShareToTeamSheetController::workspace_menu_title() const {
  return selected_workspace_ ? qt_text(selected_workspace_->name) : QStringLiteral("Select a workspace");
}

QString ShareToTeamSheetController::share_title() const {
  return saving_ ? QStringLiteral("Sharing...") : QStringLiteral("Share");
}

// ---- Load ------------------------------------------------------------------

void ShareToTeamSheetController::load() { (void)load_task(); }

QCoro::Task<void> ShareToTeamSheetController::load_task() {
  // The old failure stays on the error view until the new answer.
  set_loading(true);
  // The coroutines are static and get this pointer instead of `this`; it turns null when the sheet
  // is destroyed, so it is tested after a wait before the sheet is used.
  const QPointer<ShareToTeamSheetController> self(this);
  // Asked beside the teams; each applies its own answer.
  QCoro::Task<void> sync_read = read_sync_run(self, sync_, note_.id, ++sync_generation_);
  (void)read_sealed_run(self, &provider_, note_.id);
  // The sync read is handed on so that the returned task covers it too. The sealed read is not
  // awaited by anyone and may finish later.
  return load_run(self, &provider_, ++load_generation_, std::move(sync_read));
}

QCoro::Task<void> ShareToTeamSheetController::read_sealed_run(QPointer<ShareToTeamSheetController> self,
                                                              state::SharedWorkspaceDataProvider* provider,
                                                              std::string note_id) {
  auto sealed = co_await provider->is_note_sealed_in_cloud(std::move(note_id));
  // Unread, the share's own refusal says it.
  if (!self || !sealed || !*sealed || self->sealed_) co_return;
  // Only ever set to true here: an answer of false leaves the note's own flag standing. That is
  // why this read needs no counter, as answers from overlapping loads can come in any order.
  self->updating_can_share([&] { self->sealed_ = true; });
  self->set_action_error(self->standing_error());
}

QCoro::Task<void> ShareToTeamSheetController::load_run(QPointer<ShareToTeamSheetController> self,
                                                       state::SharedWorkspaceDataProvider* provider, int generation,
                                                       QCoro::Task<void> sync_read) {
  auto teams = co_await provider->fetch_teams();
  // If load 2 starts while load 1 waits, load 1's answer fails this test and changes nothing, the
  // loading flag included; load 2 clears that itself.
  if (self && generation == self->load_generation_) {
    // Recomputed on each answer, so a successful load after signing in clears it and canRetry
    // comes back.
    self->needs_sign_in_ = !teams && teams.error().kind == models::MarblewickErrorKind::authentication;
    if (teams) {
      self->teams_ = std::move(*teams);
      self->error_.reset();
      emit self->teamsChanged();
    } else if (self->needs_sign_in_) {
      self->error_ = QStringLiteral(
          "Sharing to a team needs a Marblewick Cloud account. Sign in with Sign In in the main window's toolbar, "
          "then share the note again.");
    } else {
      // The teams shown stay.
      self->error_ = qt_text(teams.error().description());
    }
    // Set after a failure as well: the error view needs has_loaded_, an error and an empty team
    // list together. All three are in place before the signal.
    self->has_loaded_ = true;
    self->is_loading_ = false;
    emit self->loadStateChanged();
  }
  // Outside the test above, so even an overtaken load ends only after its sync read has.
  co_await std::move(sync_read);
}

QCoro::Task<void> ShareToTeamSheetController::read_sync_run(QPointer<ShareToTeamSheetController> self,
                                                            NoteSyncSwitch sync, std::string note_id, int generation) {
  // Without a way to ask, note_synced_ stays empty, meaning unknown, and share_run deals with it.
  if (!sync.is_enabled) co_return;
  auto enabled = co_await sync.is_enabled(std::move(note_id));
  if (!self || generation != self->sync_generation_) co_return;
  // Unread, it is asked again when Share is pressed.
  self->set_note_synced(enabled ? std::optional<bool>(*enabled) : std::nullopt);
}

void ShareToTeamSheetController::set_loading(bool loading) {
  // The flag starts out true, so the first load emits nothing here. load_run clears it directly,
  // to announce it together with the result.
  if (loading == is_loading_) return;
  is_loading_ = loading;
  emit loadStateChanged();
}

// ---- Picks -----------------------------------------------------------------

void ShareToTeamSheetController::selectTeam(const QString& id) { (void)select_team_task(id); }

// A plain function that returns a coroutine's task: `id` is a reference and is used only before
// that task starts, while the coroutine owns its copy of the team's id.
QCoro::Task<void> ShareToTeamSheetController::select_team_task(const QString& id) {
  const models::Team* team = nullptr;
  if (!id.isEmpty()) {
    team = share_sheet::listed(teams_, id);
    // Returns before the counter moves, so an unknown id neither disturbs the pick nor drops a
    // load under way.
    if (team == nullptr) return nothing();
  }
  // Whatever an earlier pick still waits for is no longer wanted.
  const int generation = ++team_generation_;
  // The old list goes at once, so workspaces of the former team are never offered under the new
  // one. Picking the same team again takes this path too and reloads.
  updating_can_share([&] {
    selected_team_ = team != nullptr ? std::optional<models::Team>(*team) : std::nullopt;
    workspaces_.clear();
    selected_workspace_.reset();
    loading_workspaces_ = team != nullptr;
  });
  emit picksChanged();
  if (team == nullptr) return nothing();
  // Clears the failure of an earlier load or share, but puts the refusal back for a sealed note.
  set_action_error(standing_error());
  return workspaces_run(QPointer<ShareToTeamSheetController>(this), &provider_, team->id, generation);
}

QCoro::Task<void> ShareToTeamSheetController::workspaces_run(QPointer<ShareToTeamSheetController> self,
                                                             state::SharedWorkspaceDataProvider* provider,
                                                             std::string team_id, int generation) {
  auto workspaces = co_await provider->fetch_shared_workspaces(std::move(team_id));
  // Pick team A (counter 1), then B (counter 2): A's late answer finds 1 against 2 and stops,
  // leaving the loading flag on for B.
  if (!self || generation != self->team_generation_) co_return;
  if (workspaces) {
    self->workspaces_ = std::move(*workspaces);
  } else {
    // The list stays empty after a failure, since the pick cleared it.
    self->set_action_error(qt_text(workspaces.error().description()));
  }
  self->loading_workspaces_ = false;
  emit self->picksChanged();
}

void ShareToTeamSheetController::selectWorkspace(const QString& id) {
  const models::SharedWorkspace* workspace = nullptr;
  if (!id.isEmpty()) {
    workspace = share_sheet::listed(workspaces_, id);
    if (workspace == nullptr) return;
  }
  updating_can_share([&] {
    selected_workspace_ = workspace != nullptr ? std::optional<models::SharedWorkspace>(*workspace) : std::nullopt;
  });
  emit picksChanged();
}

// ---- Share -----------------------------------------------------------------

void ShareToTeamSheetController::share() { (void)share_task(); }

QCoro::Task<void> ShareToTeamSheetController::share_task() {
  if (!selected_workspace_ || saving_ || sealed_) return nothing();
  // Set before the coroutine starts, so a second press meets saving_ and does nothing.
  set_saving(true);
  set_action_error(std::nullopt);
  // The workspace is passed by value: changing the pick during the share does not redirect it.
  return share_run(QPointer<ShareToTeamSheetController>(this), *selected_workspace_, false);
}

void ShareToTeamSheetController::acceptSyncOffer() { (void)accept_sync_offer_task(); }

QCoro::Task<void> ShareToTeamSheetController::accept_sync_offer_task() {
  if (!offer_workspace_ || saving_ || sealed_) return nothing();
  // Copied before set_offer clears it. This is the workspace the offer was made for, whatever is
  // picked now.
  models::SharedWorkspace workspace = *offer_workspace_;
  set_offer(std::nullopt);
  set_saving(true);
  set_action_error(std::nullopt);
  return share_run(QPointer<ShareToTeamSheetController>(this), std::move(workspace), true);
}

void ShareToTeamSheetController::declineSyncOffer() { set_offer(std::nullopt); }

QCoro::Task<void> ShareToTeamSheetController::share_run(QPointer<ShareToTeamSheetController> self,
                                                        models::SharedWorkspace workspace, bool turn_sync_on) {
  if (!self) co_return;
  const std::string note_id = self->note_.id;
  // Copied: the sheet may go while the notebook answers.
  const NoteSyncSwitch sync = self->sync_;

  if (turn_sync_on) {
    // Whatever a read still on its way says, this answer is the newer.
    ++self->sync_generation_;
    state::ProviderResult<bool> set = std::unexpected(share_sheet::no_sync_switch());
    // With no setter given, `set` keeps the "not available" error and the share fails with that
    // text.
    if (sync.set) set = co_await bound(self, sync.set(note_id, true));
    if (!set) co_return self->share_failed(set.error());
    self->set_note_synced(*set);
    if (!*set) {
      // The note would still not show in the workspace.
      self->set_action_error(QStringLiteral("Sync could not be turned on for this note."));
      self->set_saving(false);
      co_return;
    }
  } else if (self->note_synced_ != true) {
    bool synced = false;
    if (self->note_synced_) {
      synced = *self->note_synced_;
    } else {
      // Not read when the sheet loaded: asked now.
      const int generation = ++self->sync_generation_;
      state::ProviderResult<bool> read = std::unexpected(share_sheet::no_sync_switch());
      if (sync.is_enabled) read = co_await bound(self, sync.is_enabled(note_id));
      if (!read) co_return self->share_failed(read.error());
      // The flag shown is updated only if nothing newer has touched it, but this share goes by its
      // own answer in either case.
      if (generation == self->sync_generation_) self->set_note_synced(*read);
      synced = *read;
    }
    if (!synced) {
      // Off before the offer appears, because accept_sync_offer_task refuses while saving_ is set.
      self->set_saving(false);
      self->set_offer(std::move(workspace));
      co_return;
    }
  }

  auto added = co_await bound(self, self->provider_.add_note_to_shared_workspace(workspace.id, note_id));
  if (!added) co_return self->share_failed(added.error());
  // Stays saving: the sheet is on its way out. The presenter may delete the
  // sheet from either action, so both are copied first.
  const Action on_share = self->on_share_;
  const Action on_dismiss = self->on_dismiss_;
  // From here on only the local copies are used, as `self` may be gone after the first call.
  if (on_share) on_share();
  if (on_dismiss) on_dismiss();
}

void ShareToTeamSheetController::share_failed(const models::MarblewickError& error) {
  // The error is in place before saving ends, so Share comes back on with the reason already
  // showing. The picks are untouched.
  set_action_error(qt_text(error.description()));
  set_saving(false);
}

void ShareToTeamSheetController::cancel() {
  if (saving_) return;
  if (on_dismiss_) on_dismiss_();
}

void ShareToTeamSheetController::set_saving(bool saving) {
  if (saving == saving_) return;
  updating_can_share([&] { saving_ = saving; });
  emit savingChanged();
}

void ShareToTeamSheetController::set_action_error(std::optional<QString> error) {
  // No value and an empty text count as different here, as hasActionError tells them apart.
  if (error == action_error_) return;
  action_error_ = std::move(error);
  emit actionErrorChanged();
}

void ShareToTeamSheetController::set_note_synced(std::optional<bool> synced) {
  if (synced == note_synced_) return;
  note_synced_ = synced;
  emit syncChanged();
}

void ShareToTeamSheetController::set_offer(std::optional<models::SharedWorkspace> workspace) {
  // Only clearing an offer that is not there is silent; a new offer is signalled even for the same
  // workspace.
  if (!workspace && !offer_workspace_) return;
  offer_workspace_ = std::move(workspace);
  emit syncOfferChanged();
}

// ---- New Workspace ---------------------------------------------------------

void ShareToTeamSheetController::openCreateWorkspace() {
  // This also guarantees a picked team, whose id is read below. As the workspaces have finished
  // loading, no answer on its way can overwrite one added by workspace_created.
  if (!offers_new_workspace()) return;
  if (create_sheet_) create_sheet_->deleteLater();
  // The callbacks below remember this number, so a replaced sheet that still asks to be dismissed
  // does not close its successor.
  const int generation = ++create_generation_;
  const int team_generation = team_generation_;
  const QPointer<ShareToTeamSheetController> self(this);
  create_sheet_ = new CreateSharedWorkspaceSheetController(
      provider_, selected_team_->id,
      [self, team_generation](models::SharedWorkspace workspace) {
        // Made for a team that is no longer picked: not this menu's.
        if (self && self->team_generation_ == team_generation) self->workspace_created(std::move(workspace));
      },
      [self, generation] {
        if (self && self->create_generation_ == generation) self->dismissCreateWorkspace();
      },
      this);
  emit createWorkspaceChanged();
}

void ShareToTeamSheetController::dismissCreateWorkspace() {
  if (!create_sheet_) return;
  // The sheet may be inside its own create or cancel: it goes once that
  // ends.
  CreateSharedWorkspaceSheetController* sheet = std::exchange(create_sheet_, nullptr);
  ++create_generation_;
  emit createWorkspaceChanged();
  sheet->deleteLater();
}

void ShareToTeamSheetController::workspace_created(models::SharedWorkspace workspace) {
  updating_can_share([&] {
    workspaces_.push_back(std::move(workspace));
    // Copied from the list, as the argument has been moved from by now. Listing and picking happen
    // in one update, so Share can turn on with a single signal.
    selected_workspace_ = workspaces_.back();
  });
  emit picksChanged();
}

}  // namespace mw::views::teams
