/*
 * Adapts the application state to ContentViewState and runs the main window's view model over it.
 * A start-up takes up the cloud session, opens the notebook, does the first loads and checks for
 * updates; run_ numbers it, and a newer number makes an older start-up stop at its next test. The
 * long work lies in static coroutines that hold the model in a QPointer, since it may be destroyed
 * while they are suspended: after a plain co_await they test the pointer again before touching a
 * member. retry_initializing_ and device_registration_pending_ carry word from a retry or a
 * sign-in to a start-up.
 */
#include "desktop/views/windows/main/content_view_model.hpp"

#include <spdlog/spdlog.h>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cctype>
#include <utility>

#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/windows/ping/sheet_presenter.hpp"

namespace mw::views::main_window {

using state::bound;

namespace {

// Cloned from the default logger at the first call and kept from then on, so a default logger set
// later is not picked up here.
spdlog::logger& frame_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("MainWindow");
  return *logger;
}

// A task that has already ended, for the methods below that return a task without being coroutines
// themselves: a caller can await it as usual when the state is gone.
QCoro::Task<void> frame_nothing() { co_return; }

}  // namespace

// ---- AppStateContent ----

AppStateContent::AppStateContent(state::AppState& state, QObject* parent)
    : ContentViewState(parent), state_(&state), preferences_(state.paths()) {
  using State = state::AppState;
  // Signals are passed on as signals; the state's note display preference arrives as
  // showFileNameChanged, the one name the view model listens to.
  connect(&state, &State::isInitializedChanged, this, &ContentViewState::initializedChanged);
  connect(&state, &State::isLoadingChanged, this, &ContentViewState::loadingChanged);
  connect(&state, &State::databaseLockedMessageChanged, this, &ContentViewState::databaseLockedMessageChanged);
  connect(&state, &State::noteDisplayPreferenceChanged, this, &ContentViewState::showFileNameChanged);
}

QCoro::Task<void> AppStateContent::initialize() { return state_ ? state_->initialize() : frame_nothing(); }

QCoro::Task<void> AppStateContent::preload_settings_cache() {
  return state_ ? state_->preload_settings_cache() : frame_nothing();
}

QCoro::Task<bool> AppStateContent::load_tags() { return loaded_tags(state_); }

// Static, with the pointer as a parameter: the coroutine keeps its own copy and does not reach
// through `this` after the wait, so it does not depend on the adapter still being there. A state
// already gone counts as a failed load.
QCoro::Task<bool> AppStateContent::loaded_tags(QPointer<state::AppState> state) {
  if (!state) co_return false;
  auto loaded = co_await state->load_tags();
  co_return loaded.has_value();
}

bool AppStateContent::is_initialized() const { return state_ && state_->is_initialized(); }

bool AppStateContent::is_loading() const { return state_ && state_->is_loading(); }

std::optional<std::string> AppStateContent::database_locked_message() const {
  return state_ ? state_->database_locked_message() : std::nullopt;
}

void AppStateContent::clear_database_locked_message() {
  if (state_) state_->set_database_locked_message(std::nullopt);
}

void AppStateContent::set_is_supabase_connected(bool connected) {
  if (state_) state_->set_is_supabase_connected(connected);
}

// Falls back to the stored preference when the state is gone. An empty answer means that no choice
// was made, which is not the same as false; the view model turns it into false.
std::optional<bool> AppStateContent::show_file_name() const {
  return state_ ? state_->show_file_name() : preferences_.show_file_name();
}

void AppStateContent::store_show_file_name(bool show) { preferences_.set_show_file_name(show); }

QCoro::Task<void> AppStateContent::save_note_display_mode(bool show_file_name) {
  return state_ ? state_->save_note_display_mode(show_file_name) : frame_nothing();
}

QCoro::Task<bool> AppStateContent::reset_after_sign_out() { return signed_out(state_); }

// The error's text is logged here because the caller gets only a bool. A state that is gone gives
// false without a log line.
QCoro::Task<bool> AppStateContent::signed_out(QPointer<state::AppState> state) {
  if (!state) co_return false;
  auto reset = co_await state->reset_after_sign_out();
  if (!reset) frame_log().warn("Sign-out failed: {}", reset.error().description());
  co_return reset.has_value();
}

// ---- ContentViewModel ----

ContentViewModel::ContentViewModel(state::AppState& state, bridge::MarblewickCoreProtocol& core,
                                   AccountSessions* sessions, ContentViewOptions options, QObject* parent)
    : ContentViewModel(std::make_unique<AppStateContent>(state), nullptr, core, sessions, std::move(options), parent) {}

ContentViewModel::ContentViewModel(ContentViewState& state, bridge::MarblewickCoreProtocol& core,
                                   AccountSessions* sessions, ContentViewOptions options, QObject* parent)
    : ContentViewModel(nullptr, &state, core, sessions, std::move(options), parent) {}

// The initialisers lean on the order of the fields in the class: owned_state_ before state_,
// options_ before timers_ and pings_, and state_ before show_file_name_. Moving a field above one
// it reads from would make it read something not yet constructed. Exactly one of `owned` and
// `external` has to be set, as `external` is dereferenced when nothing is owned.
ContentViewModel::ContentViewModel(std::unique_ptr<ContentViewState> owned, ContentViewState* external,
                                   bridge::MarblewickCoreProtocol& core, AccountSessions* sessions,
                                   ContentViewOptions options, QObject* parent)
    : QObject(parent),
      owned_state_(std::move(owned)),
      state_(owned_state_ ? *owned_state_ : *external),
      core_(core),
      sessions_(sessions),
      options_(std::move(options)),
      timers_(options_.timers != nullptr ? *options_.timers : kit::QtViewTimers::shared()),
      pings_(options_.pings),
      show_file_name_(state_.show_file_name().value_or(false)) {
  connect(&state_, &ContentViewState::initializedChanged, this, &ContentViewModel::initializedChanged);
  connect(&state_, &ContentViewState::loadingChanged, this, &ContentViewModel::loadingChanged);
  connect(&state_, &ContentViewState::databaseLockedMessageChanged, this,
          &ContentViewModel::databaseLockedMessageChanged);
  // Goes through a method instead of straight to the signal, because the model keeps its own copy
  // of this value and has to bring that up to date first.
  connect(&state_, &ContentViewState::showFileNameChanged, this, &ContentViewModel::read_show_file_name);
  if (sessions_) {
    connect(sessions_, &AccountSessions::sessionRefreshed, this,
            [this] { (void)reconnect(QPointer<ContentViewModel>(this)); });
    // An expired session only takes the shown address away; no reconnection is tried from here.
    connect(sessions_, &AccountSessions::sessionExpired, this, [this] { set_user_email({}); });
  }
  if (pings_) {
    connect(pings_, &views::ping::PingSheetPresenter::pendingCountChanged, this,
            &ContentViewModel::pendingPingCountChanged);
  }
}

// The timers can be the shared ones, which live on after the model, so the update check still
// waiting there has to be cancelled.
ContentViewModel::~ContentViewModel() {
  ++run_;
  timers_.cancel(update_timer_);
}

// ---- view state ----

void ContentViewModel::set_search_text(const QString& text) {
  // An unchanged text emits nothing, so a two-way binding settles instead of going round.
  if (text == search_text_) return;
  search_text_ = text;
  emit searchTextChanged();
}

void ContentViewModel::set_user_email(const QString& email) {
  if (email == user_email_) return;
  user_email_ = email;
  emit userEmailChanged();
}

void ContentViewModel::set_show_settings(bool show) {
  if (show == show_settings_) return;
  show_settings_ = show;
  emit showSettingsChanged();
}

void ContentViewModel::set_selected_settings_tab(int tab) {
  const auto chosen = settings::settings_tab_from_index(tab);
  if (!chosen || *chosen == selected_settings_tab_) return;
  selected_settings_tab_ = *chosen;
  emit selectedSettingsTabChanged();
}

QString ContentViewModel::settings_title() const {
  const std::string_view title = settings::settings_tab_title(selected_settings_tab_);
  // A string_view need not end in a null character, so the length is passed along with the
  // pointer.
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

void ContentViewModel::set_show_file_name(bool show) {
  if (show == show_file_name_) return;
  // The field changes before the store and the save. If the state answers either with
  // showFileNameChanged, read_show_file_name finds the same value once the state reports it, and
  // the round ends there.
  show_file_name_ = show;
  state_.store_show_file_name(show);
  emit showFileNameChanged();
  (void)save_display_mode(QPointer<ContentViewModel>(this), show);
}

// Takes over a value the state already holds, so unlike set_show_file_name it does not store it
// again. No choice made counts as false.
void ContentViewModel::read_show_file_name() {
  const bool show = state_.show_file_name().value_or(false);
  if (show == show_file_name_) return;
  show_file_name_ = show;
  emit showFileNameChanged();
  // The state skips the save of a change it made itself.
  (void)save_display_mode(QPointer<ContentViewModel>(this), show);
}

QCoro::Task<void> ContentViewModel::save_display_mode(QPointer<ContentViewModel> self, bool show) {
  if (!self) co_return;
  co_await self->state_.save_note_display_mode(show);
}

void ContentViewModel::set_show_conflict_resolution(bool show) {
  if (show == show_conflict_resolution_) return;
  show_conflict_resolution_ = show;
  emit showConflictResolutionChanged();
}

bool ContentViewModel::initialized() const { return state_.is_initialized(); }

bool ContentViewModel::loading() const { return state_.is_loading(); }

QString ContentViewModel::database_locked_message() const {
  const auto message = state_.database_locked_message();
  return message ? QString::fromStdString(*message) : QString();
}

int ContentViewModel::pending_ping_count() const { return pings_ ? pings_->pending_count() : 0; }

QString ContentViewModel::update_version() const {
  return update_ ? QString::fromStdString(update_->version) : QString();
}

QString ContentViewModel::update_text() const { return update_ ? QString::fromStdString(update_->text) : QString(); }

void ContentViewModel::set_update(std::optional<Update> update) {
  // Compared before the move below overwrites the old notice. Two empty notices are the same, and
  // one empty against one set is not; the fields are read only when both are set. A periodic check
  // that brings the same answer therefore emits nothing.
  const bool same = update_.has_value() == update.has_value() &&
                    (!update_ || (update_->version == update->version && update_->text == update->text &&
                                  update_->recalled == update->recalled));
  update_ = std::move(update);
  if (!same) emit updateChanged();
}

// ---- actions ----

void ContentViewModel::contentShown() { (void)start_up(); }

// Cancels nothing by itself. With start-up 3 running, run_ becomes 4, and still_running(3) is
// false the next time the coroutine asks.
void ContentViewModel::contentHidden() { ++run_; }

void ContentViewModel::retryAfterLock() {
  // The message has to go before the retry, since run_start_up ends as soon as it finds one set.
  state_.clear_database_locked_message();
  (void)retry_initialize(QPointer<ContentViewModel>(this));
}

QCoro::Task<void> ContentViewModel::retry_initialize(QPointer<ContentViewModel> self) {
  if (!self) co_return;
  // A QCoro task begins running when it is called, so the flag is already up when retryAfterLock
  // returns, and a start-up that comes to its second step meanwhile waits for the signal below.
  self->retry_initializing_ = true;
  co_await bound(self, self->state_.initialize());
  // Lowered before the signal: a start-up that gets there later must call initialize() itself, not
  // wait for a signal that has already passed.
  self->retry_initializing_ = false;
  emit self->retryInitializeEnded();
}

// Settings open even when `tab` names no tab; they then show the tab chosen last.
void ContentViewModel::openSettings(int tab) {
  set_show_settings(true);
  set_selected_settings_tab(tab);
}

void ContentViewModel::backToNotes() { set_show_settings(false); }

void ContentViewModel::openDownloadPage() {
  if (options_.url_opener == nullptr || options_.product_site.empty()) {
    frame_log().warn("No download page to open");
    return;
  }
  std::string site = options_.product_site;
  while (!site.empty() && site.back() == '/') site.pop_back();
  const auto opened = options_.url_opener->open_url(site + "/download");
  if (!opened) {
    // The notice stays, so that the user can try again.
    frame_log().warn("Could not open the download page: {}", *opened.error().text());
    return;
  }
  // Only an opened page takes the notice away. A later check that still finds a newer version
  // brings it back.
  set_update(std::nullopt);
}

// Dropping the task does not stop the work: a QCoro coroutine runs on to its end without it.
void ContentViewModel::signOut() { (void)sign_out(); }

QCoro::Task<void> ContentViewModel::sign_out() { return signing_out(QPointer<ContentViewModel>(this)); }

QCoro::Task<void> ContentViewModel::signing_out(QPointer<ContentViewModel> self) {
  if (!self) co_return;
  bool signed_out = false;
  // A sign_out given in the options takes the place of the state's reset, which is not called from
  // here in that case.
  if (self->options_.sign_out) {
    QCoro::Task<bool> running = self->options_.sign_out();
    signed_out = co_await bound(self, std::move(running));
  } else {
    signed_out = co_await bound(self, self->state_.reset_after_sign_out());
  }
  if (!signed_out) frame_log().warn("Sign-out did not complete; the account is shown as signed out");
  // Done whatever the outcome, so the window shows nobody signed in even after a failure, which is
  // only logged.
  self->set_user_email({});
}

QCoro::Task<void> ContentViewModel::sign_in_ended(QString typed_email) {
  return signing_in(QPointer<ContentViewModel>(this), std::move(typed_email));
}

QCoro::Task<void> ContentViewModel::signing_in(QPointer<ContentViewModel> self, QString typed_email) {
  if (!self || !self->sessions_) co_return;
  QPointer<AccountSessions> sessions = self->sessions_;
  auto session = co_await bound(self, sessions->current_session());
  if (!session) {
    frame_log().warn("Signed in, yet no session is held; the account is shown as signed out");
    co_return;
  }
  // Worked out before the session is moved away in the next step. The session's own address wins;
  // the typed one serves only when that is empty.
  const QString email = session->email.empty() ? typed_email : QString::fromStdString(session->email);
  // Reports no result: the address is shown even when the core refused the connection or the
  // device could not be registered.
  co_await bound(self, take_up_session(self, std::move(*session)));
  self->set_user_email(email);
}

QCoro::Task<void> ContentViewModel::take_up_session(QPointer<ContentViewModel> self, CloudSession session) {
  const bool connected = co_await connect_core(self, std::move(session));
  if (!self || !connected) co_return;
  // Set only once the core has accepted the session, so the flag does not run ahead of the
  // connection.
  self->state_.set_is_supabase_connected(true);
  // Before the notebook opens there is no local device to register yet:
  // the start-up registers it once it is open.
  if (!self->state_.is_initialized()) {
    self->device_registration_pending_ = true;
    co_return;
  }
  const bool registered = co_await register_device_in_cloud(self);
  // A failed registration stays pending, and the next start-up that gets the notebook open tries
  // it again.
  if (self) self->device_registration_pending_ = !registered;
}

QCoro::Task<bool> ContentViewModel::register_device_in_cloud(QPointer<ContentViewModel> self) {
  auto device = co_await bound(self, self->core_.sync_device_to_cloud(), false);
  if (!device) {
    frame_log().info("Could not register this device: {}", device.error().description());
    co_return false;
  }
  if (self->options_.device_registered) self->options_.device_registered(device->id);
  co_return true;
}

void ContentViewModel::conflictResolved() { bump_tree_refresh(); }

void ContentViewModel::bump_tree_refresh() {
  // The number itself means nothing; it only has to differ from the last one for the views bound
  // to it to notice.
  ++tree_refresh_id_;
  emit treeRefreshIdChanged();
}

void ContentViewModel::show_settings_requested() {
  set_show_settings(true);
  // The setter takes a tab's index, as the views pass it, so the enum value is cast to one and
  // looked up again there.
  set_selected_settings_tab(static_cast<int>(settings::SettingsTab::account));
}

void ContentViewModel::note_display_preference_changed() {
  // Read first, so that the tree is built with the new preference. The rebuild follows even when
  // the value turns out unchanged.
  read_show_file_name();
  bump_tree_refresh();
}

void ContentViewModel::note_tags_changed() { bump_tree_refresh(); }

void ContentViewModel::note_workspaces_changed() { bump_tree_refresh(); }

// ---- cloud session ----

QCoro::Task<bool> ContentViewModel::connect_core(QPointer<ContentViewModel> self, CloudSession session) {
  if (!self || !self->sessions_) co_return false;
  auto url = self->sessions_->project_url();
  auto key = self->sessions_->anon_key();
  // Address and key are needed together; without either the core is not called, and the caller
  // sees the same false as for a refusal.
  if (!url || !key) co_return false;
  const bool connected =
      co_await connect_core_to_session(self->core_, std::move(*url), std::move(*key), std::move(session));
  co_return connected;
}

// Hands a refreshed session to the core. Unlike take_up_session it registers no device, and it
// leaves the shown address alone.
QCoro::Task<void> ContentViewModel::reconnect(QPointer<ContentViewModel> self) {
  if (!self || !self->sessions_) co_return;
  QPointer<AccountSessions> sessions = self->sessions_;
  auto session = co_await sessions->current_session();
  if (!self || !session) co_return;
  const bool connected = co_await connect_core(self, std::move(*session));
  if (self && connected) self->state_.set_is_supabase_connected(true);
}

// ---- start-up ----

QCoro::Task<void> ContentViewModel::start_up() {
  // Showing the content twice makes runs 1 and 2; run 1 then finds run_ at 2 and stops, so two
  // start-ups do not both go on to the later steps.
  const std::uint64_t run = ++run_;
  return run_start_up(QPointer<ContentViewModel>(this), run);
}

QCoro::Task<void> ContentViewModel::run_start_up(QPointer<ContentViewModel> self, std::uint64_t run) {
  if (!self) co_return;
  // 1. The cloud session, and who is signed in. Runs whole once begun, so
  // that the connection and its flag agree.
  QPointer<AccountSessions> sessions = self->sessions_;
  std::optional<CloudSession> session;
  if (sessions) {
    session = co_await bound(self, sessions->current_session());
  }
  if (session) {
    co_await bound(self, take_up_session(self, *session));
  }
  auto user = co_await bound(self, self->core_.get_current_user());
  // Two things can be missing: the call may fail, or it may succeed with no user. Both lead to the
  // session's address instead.
  if (user && *user) {
    self->set_user_email(QString::fromStdString((*user)->email));
  } else {
    // Asked for afresh instead of using the session from above: several waits have passed since,
    // and the account may have signed out in the meantime.
    std::optional<CloudSession> again;
    sessions = self->sessions_;
    if (sessions) {
      again = co_await bound(self, sessions->current_session());
    }
    self->set_user_email(again ? QString::fromStdString(again->email) : QString());
  }
  // The first test of the run number. Content hidden during the first step does not cut that step
  // short; the start-up ends here instead.
  if (!self->still_running(run)) co_return;

  // 2. The notebook; a lock another program holds ends the start-up here.
  // The state lets one initialisation run at a time and returns at once
  // from a second call: the start-up that follows a retry waits for the
  // retry's instead, so that the loads find the notebook open.
  if (self->retry_initializing_) {
    co_await qCoro(self.data(), &ContentViewModel::retryInitializeEnded);
  } else {
    co_await self->state_.initialize();
  }
  if (!self || !self->still_running(run)) co_return;
  if (self->state_.database_locked_message()) co_return;
  // A session taken up before the notebook opened could not register this
  // machine, whose local device the opening makes: once more now.
  if (self->device_registration_pending_) {
    // Lowered before the attempt and not raised again if it fails. The next start-up takes up the
    // session anew and, with the notebook open by then, registers from there.
    self->device_registration_pending_ = false;
    (void)co_await register_device_in_cloud(self);
    if (!self || !self->still_running(run)) co_return;
  }

  // 3. First loads.
  (void)self->state_.preload_settings_cache();
  const bool tags = co_await self->state_.load_tags();
  if (!self || !self->still_running(run)) co_return;
  // Missing tags do not end the start-up; the update check still follows.
  if (!tags) frame_log().info("Could not load the tags at start-up");

  // 4. Updates: one check now, then the one periodic check.
  co_await run_update_check(self);
  if (!self || !self->still_running(run)) co_return;
  // Has to come after the check above, because the timer's first interval depends on whether that
  // check left a notice.
  self->start_periodic_check();
}

// ---- updates ----

QCoro::Task<void> ContentViewModel::check_for_update() { return run_update_check(QPointer<ContentViewModel>(this)); }

QCoro::Task<void> ContentViewModel::run_update_check(QPointer<ContentViewModel> self) {
  if (!self || !self->sessions_) co_return;
  // Without a cloud there is no release server to ask.
  auto url = self->sessions_->project_url();
  if (!url) co_return;
  bridge::MarblewickCoreProtocol& core = self->core_;
  auto checked = co_await bound(self, core.check_for_updates(std::move(*url), "stable"));
  if (!checked) {
    // A failed check leaves the notice as it was, so losing the network does not hide an update
    // already found.
    frame_log().info("Update check failed: {}", checked.error().description());
    co_return;
  }
  using Result = ffi::FfiUpdateCheckResult;
  const Result& result = *checked;
  if (std::holds_alternative<Result::UpToDate>(result.value)) {
    // Also clears a notice left by an earlier check.
    self->set_update(std::nullopt);
    co_return;
  }
  Update update{.version = {}, .text = state::update_check_message(result), .recalled = false};
  // The last branch takes whatever remains to be VersionYanked, and std::get throws on anything
  // else. A new kind of result therefore needs its own branch before it.
  if (const auto* available = std::get_if<Result::UpdateAvailable>(&result.value)) {
    update.version = available->release.version;
  } else if (const auto* critical = std::get_if<Result::CriticalUpdate>(&result.value)) {
    update.version = critical->release.version;
  } else {
    // This version was withdrawn: the notice says so, not "a new version".
    const auto& yanked = std::get<Result::VersionYanked>(result.value);
    update.recalled = true;
    // A withdrawn version may come without a release to move to; the version then stays empty and
    // the text alone carries the notice.
    if (yanked.release) update.version = yanked.release->version;
  }
  self->set_update(std::move(update));
}

void ContentViewModel::start_periodic_check() {
  // Once for the model's life: start-ups after a retry find it running.
  if (update_timer_) return;
  // Without a cloud there is nothing to check, now or later.
  if (!sessions_ || !sessions_->project_url()) return;
  // The callbacks hold a QPointer, not `this`, so one that fires after the model is gone does
  // nothing.
  QPointer<ContentViewModel> self(this);
  const auto every = std::chrono::duration_cast<std::chrono::milliseconds>(recheck_every);
  const auto repeat = [self] {
    if (self) (void)run_update_check(self);
  };
  // With a notice already up, the checks go straight to the 4-hour pace (14,400,000 ms). With
  // none, one extra check comes after 60 seconds and the 4-hour pace starts from there.
  if (update_) {
    update_timer_ = timers_.start_repeating(every, repeat);
    return;
  }
  update_timer_ =
      timers_.start_once(std::chrono::duration_cast<std::chrono::milliseconds>(first_recheck), [self, every, repeat] {
        if (!self) return;
        // The repeating timer's handle replaces that of the single one, so update_timer_ stays set
        // throughout: the destructor cancels whichever is waiting, and a later start-up does not
        // add a second timer.
        self->update_timer_ = self->timers_.start_repeating(every, repeat);
        (void)run_update_check(self);
      });
}

}  // namespace mw::views::main_window
