/*
 * Keeps row-change feeds running over one Supabase realtime connection, on a thread of its own.
 * RealtimeService turns its callers' requests into jobs for Core, whose loop runs them, settles
 * joins, notes traffic, runs timers and drains events. Opening a feed pairs a Recipe (how to key,
 * read and convert a row) with the caller's handlers, and the feed turns live once check_joins
 * sees its join confirmed. From then on handle passes a change to route, and the feed's pipeline
 * drops repeats, converts the row and delivers it. Feeds, pending joins and the client are used on
 * Core's thread; jobs_ and waiting_client_ are shared under jobs_mutex_.
 */
#include "desktop/services/realtime/realtime_service.hpp"

#include <QCoro/QCoroFuture>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "core/platform/thread_handoff.hpp"
#include "core/security/canonical_uuid.hpp"
#include "desktop/services/realtime/realtime_core.hpp"

namespace mw::services {

namespace rt = supabase::realtime;

namespace realtime::feed {

// Matches the event word exactly, case included. Other text gives nullopt, and route then drops
// the change without a log line.
std::optional<ChangeKind> change_kind(std::string_view type) {
  if (type == "INSERT") return ChangeKind::insert;
  if (type == "UPDATE") return ChangeKind::update;
  if (type == "DELETE") return ChangeKind::remove;
  return std::nullopt;
}

// The word becomes part of the duplicate keys, which keeps the changes of one row apart: row 42 of
// tags gives "tags:insert:42" when made and "tags:delete:42" when removed.
std::string_view kind_word(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::insert:
      return "insert";
    case ChangeKind::update:
      return "update";
    case ChangeKind::remove:
      return "delete";
  }
  // Reached only when kind holds a value outside the three enumerators, as each case above
  // returns.
  return "";
}

}  // namespace realtime::feed

namespace {

using realtime::feed::ChangeKind;
using realtime::feed::Converted;
using realtime::feed::Deliveries;
using realtime::feed::kind_word;
using realtime::feed::Liveness;
using realtime::feed::Recipe;
using realtime::feed::RowChange;

// The text takes its seconds from the constant that also sets a join's deadline, so message and
// wait stay in step.
CloudFailure join_timed_out() {
  return CloudFailure::of(models::MarblewickError{
      .kind = models::MarblewickErrorKind::timeout,
      .payload =
          "Subscription timed out after " + std::to_string(RealtimeService::subscription_join_timeout.count()) + "s"});
}

// The answer of an open when the manager has no realtime config to give.
CloudFailure not_configured() {
  return CloudFailure::of(models::MarblewickError{.kind = models::MarblewickErrorKind::notInitialized});
}

// How long the service's thread waits for the connection's next event
// before it looks at its own work again, while it has something to watch
// that comes without an event (a join's answer, a test's clock moved by
// hand).
constexpr std::chrono::milliseconds poll_interval{25};
// Its longest wait otherwise: how soon it notices a closed connection, the
// last traffic or the machine's wake.
constexpr std::chrono::seconds idle_look{1};

// Table and kind lead the key because the feeds share one bookkeeping_: "tags:insert:7" and
// "teams:insert:7" must not pass for the same change.
std::string key_text(std::string_view table, ChangeKind kind, std::string_view rest) {
  std::string key(table);
  key += ':';
  key += kind_word(kind);
  key += ':';
  key += rest;
  return key;
}

// Inserts and deletes by id alone (a row is inserted once), updates by id
// and update time.
std::string row_key(std::string_view table, ChangeKind kind, const std::string& id, const std::string& updated_at) {
  // Row 7 of tags updated at T1 and again at T2 gives "tags:update:7:T1" and "tags:update:7:T2",
  // so both get through, while the T1 update arriving twice gives one key and is dropped the
  // second time.
  if (kind == ChangeKind::update) return key_text(table, kind, id + ":" + updated_at);
  return key_text(table, kind, id);
}

// A text column of the old row, or none.
std::optional<std::string> old_text(const nlohmann::json& old_row, std::string_view column) {
  // A change without an old row arrives here as a null JSON value, which is no object. A missing
  // column or one that holds no text also gives none, where a plain get would throw.
  if (!old_row.is_object()) return std::nullopt;
  const auto found = old_row.find(column);
  if (found == old_row.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The delete of a feed that hands on one column's text.
template <class Record, class Model>
void delete_by(Recipe<Record, Model, std::string>& recipe, std::string column) {
  // The pair is the row's part of the duplicate key and the value for on_delete, here the same
  // text twice: an old row with id 42 gives {"42", "42"}, and pipeline puts the table and kind in
  // front of the key.
  recipe.deleted = [column = std::move(column)](
                       const nlohmann::json& old_row,
                       const std::string&) -> std::optional<std::pair<std::string, std::string>> {
    auto id = old_text(old_row, column);
    if (!id) return std::nullopt;
    return std::pair{*id, *id};
  };
}

// Empties the handlers it is given, so a copy kept for reopening has to be taken before this call.
template <class Model>
Deliveries<Model, std::string> deliveries_of(ChangeHandlers<Model> handlers) {
  return Deliveries<Model, std::string>{.on_insert = std::move(handlers.on_insert),
                                        .on_update = std::move(handlers.on_update),
                                        .on_delete = std::move(handlers.on_delete)};
}

// on_update stays empty. That fits link_recipe, which turns updates off so that open does not ask
// the server for them.
template <class Change>
Deliveries<Change, Change> deliveries_of(LinkHandlers<Change> handlers) {
  Deliveries<Change, Change> out;
  out.on_insert = std::move(handlers.on_insert);
  out.on_delete = std::move(handlers.on_delete);
  return out;
}

// A feed of rows with an id and an update time: inserts and deletes keyed
// by the id, updates by the id and the time; the log texts name the row
// as `noun`.
template <class Record, class Model>
Recipe<Record, Model, std::string> row_recipe(std::string table, const std::string& noun,
                                              std::function<Converted<Model>(Record)> convert) {
  Recipe<Record, Model, std::string> recipe;
  recipe.insert_failure = "Failed to decode " + noun + " insert: ";
  recipe.update_failure = "Failed to decode " + noun + " update: ";
  recipe.delete_failure = "Failed to extract ID from " + noun + " delete";
  // The lambda takes its own copy of table. The move of table into the recipe has to stay below
  // this line, or the keys would be built with an emptied name.
  recipe.key_of = [table](ChangeKind kind, const Record& row, const std::string&) {
    return row_key(table, kind, row.id, row.updated_at);
  };
  delete_by(recipe, "id");
  recipe.convert = std::move(convert);
  recipe.table = std::move(table);
  return recipe;
}

// A conversion that cannot fail, as a feed's.
template <class Record, class Model>
std::function<Converted<Model>(Record)> always(std::function<Model(Record)> convert) {
  // Wraps a plain model as a successful Converted, so pipeline can test the outcome of each
  // conversion in the same way.
  return [convert = std::move(convert)](Record row) -> Converted<Model> { return convert(std::move(row)); };
}

// A link table's feed: keyed by its two ids and the commit time, so a link
// made, removed and made again within the minute is three changes.
template <class Record, class Change>
Recipe<Record, Change, Change> link_recipe(std::string table, const std::string& noun, std::string first_column,
                                           std::string second_column) {
  Recipe<Record, Change, Change> recipe;
  recipe.updates = false;
  recipe.insert_failure = "Failed to decode " + noun + " insert: ";
  recipe.delete_failure = "Failed to extract IDs from " + noun + " delete";
  // A link of n1 and t1 committed at T1 gives "note_tags:insert:n1:t1:T1". Made again at T2 it has
  // a new key and is delivered, while a second arrival of the T1 change is dropped.
  recipe.key_of = [table](ChangeKind kind, const Record& row, const std::string& commit) {
    const Change change = realtime::to_change(row);
    const auto& [first, second] = change;
    return key_text(table, kind, first + ":" + second + ":" + commit);
  };
  recipe.deleted = [first_column, second_column](
                       const nlohmann::json& old_row,
                       const std::string& commit) -> std::optional<std::pair<std::string, Change>> {
    // Both ids are needed to name a link. With either one missing the result is nullopt, and
    // pipeline logs delete_failure and hands nothing on.
    auto first = old_text(old_row, first_column);
    auto second = old_text(old_row, second_column);
    if (!first || !second) return std::nullopt;
    // Built before the two strings are moved into the change on the next line; the other way round
    // the key would be made of moved-from text.
    std::string key = *first + ":" + *second + ":" + commit;
    // The change is filled by position, so first_column has to name the column that belongs to its
    // first member. Both are strings, and swapped columns would still compile.
    return std::pair{std::move(key), Change{std::move(*first), std::move(*second)}};
  };
  recipe.convert = [](Record row) -> Converted<Change> { return realtime::to_change(std::move(row)); };
  recipe.table = std::move(table);
  return recipe;
}

}  // namespace

// ---- the service's thread ----------------------------------------------------

RealtimeService::Core::Core(SupabaseClientManager& manager, RealtimeServiceSeams seams, QObject& gui)
    : manager_(manager),
      seams_(std::move(seams)),
      clock_(seams_.clock != nullptr ? *seams_.clock : platform::boot_time_clock()),
      awake_clock_(seams_.awake_clock != nullptr ? seams_.awake_clock
                   : seams_.clock == nullptr     ? &platform::machine_clock()
                                                 : nullptr),
      gui_(gui),
      bookkeeping_(clock_) {}

// Joins the thread before the members it works on are destroyed. After an earlier stop this does
// nothing.
RealtimeService::Core::~Core() { stop(); }

// self_ is set before the thread exists, so nothing run on the thread can find it unset.
void RealtimeService::Core::start(std::weak_ptr<Core> self) {
  self_ = std::move(self);
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// May be called twice, as ~RealtimeService and then ~Core do: once joined, the thread is no longer
// joinable and the second call returns. It must not run on the core's own thread, which cannot
// join itself.
void RealtimeService::Core::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // Comes after the stop request. wake_thread takes jobs_mutex_, so a thread without a client
  // either sees the stop in its check under that mutex or is already waiting and gets the
  // notification.
  wake_thread();
  thread_.join();
}

// Queues a job for the core's thread; jobs run in the order they were posted. The inner block ends
// the lock before wake_thread, which takes the same mutex.
void RealtimeService::Core::post(std::function<void()> job) {
  {
    std::lock_guard lock(jobs_mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_thread();
}

// The thread waits in one of two places: on jobs_ready_ when it has no client, inside the client's
// wait_event when it has one. Both are woken here. The copied shared_ptr keeps the client alive
// for interrupt_wait even if the core's thread drops it meanwhile, and the call is made outside
// the lock.
void RealtimeService::Core::wake_thread() {
  std::shared_ptr<rt::RealtimeClient> waiting;
  {
    std::lock_guard lock(jobs_mutex_);
    waiting = waiting_client_;
  }
  jobs_ready_.notify_all();
  if (waiting) waiting->interrupt_wait();
}

std::chrono::nanoseconds RealtimeService::Core::next_look() const {
  // Three cases need the short 25 ms look: a clock supplied through the seams, which can move
  // without waking anyone, a join that waits for its answer, and a reconnection cycle whose
  // attempt has no due time.
  if (seams_.clock != nullptr || !pending_.empty() || (cycle_ && !cycle_->attempt_due)) return poll_interval;
  std::chrono::nanoseconds wait = idle_look;
  const auto now = clock_.monotonic_now();
  // Narrows the wait to the nearest due time. With timers due in 700 ms and 300 ms, the wait goes
  // from 1 s to 700 ms to 300 ms; one that is 50 ms overdue clamps to zero, so the loop comes
  // round at once.
  for (const auto& due : {cycle_ ? cycle_->attempt_due : std::nullopt, failed_retry_due_, heartbeat_due_, token_due_}) {
    if (due) wait = std::clamp<std::chrono::nanoseconds>(*due - now, std::chrono::nanoseconds::zero(), wait);
  }
  return wait;
}

// One turn of the loop is a look: jobs first, then joins, traffic, the connection, the wake check
// and the timers, and only then a wait for the next event or job. Jobs going first means that a
// request posted before a look is carried out before that look's timers run.
void RealtimeService::Core::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    run_jobs();
    check_joins();
    observe_traffic();
    watch_connection();
    watch_for_wake();
    run_timers();
    const auto wait = next_look();
    if (client_) {
      {
        // A job posted from here on interrupts the wait.
        std::lock_guard lock(jobs_mutex_);
        // Checked under the mutex post uses. A job queued earlier is seen here and the wait is
        // skipped; one queued later finds waiting_client_ set and interrupts the wait.
        if (!jobs_.empty() || stop.stop_requested()) continue;
        waiting_client_ = client_;
      }
      auto event = client_->wait_event(wait);
      {
        std::lock_guard lock(jobs_mutex_);
        // Cleared as soon as the wait is over. A reference left here would keep the connection
        // open after drop_client lets go of client_.
        waiting_client_.reset();
      }
      // The traffic behind an event is noted before the event is acted on,
      // so nothing it settles can run ahead of it.
      if (event) {
        observe_traffic();
        handle(std::move(*event));
        // Drains the events that are already there without another wait. A posted job or a stop
        // ends the draining, so a steady stream of changes cannot hold up requests; the remaining
        // events are taken on later turns.
        while (client_ && !stop.stop_requested() && !jobs_waiting()) {
          auto more = client_->poll_event();
          if (!more) break;
          observe_traffic();
          handle(std::move(*more));
        }
      }
    } else {
      std::unique_lock lock(jobs_mutex_);
      // Without a client there are no events to wait for, only jobs, a stop or the next due time.
      // The predicate is tested under the lock, so a job queued just before the wait is not slept
      // through.
      jobs_ready_.wait_for(lock, wait, [&] { return !jobs_.empty() || stop.stop_requested(); });
    }
  }
  // Whatever still waits for an answer gets one.
  stopping_ = true;
  // stopping_ is already set, so an open still in the queue is answered with a cancellation
  // instead of starting a join that nobody would settle.
  run_jobs();
  // The list is taken out of pending_ before the first answer, so the loop runs over joins that
  // nothing else can change.
  for (auto& join : std::exchange(pending_, {})) join.done(std::unexpected(CloudFailure::cancellation()));
}

bool RealtimeService::Core::jobs_waiting() {
  std::lock_guard lock(jobs_mutex_);
  return !jobs_.empty();
}

// Takes the whole queue in one swap and runs it without the lock, so a job may itself call post.
// What it posts lands in the fresh queue and runs in a later call, not in this batch.
void RealtimeService::Core::run_jobs() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(jobs_mutex_);
    batch.swap(jobs_);
  }
  for (auto& job : batch) job();
}

// ---- the feeds ----------------------------------------------------------------

void RealtimeService::Core::open_notes(ChangeHandlers<realtime::NoteRowChange> handlers, Completion done) {
  // Built by hand rather than with row_recipe, because notes need the update time in their insert
  // keys too, a conversion that also sees the raw row, and version tracking.
  Recipe<realtime::NoteRealtimeRecord, realtime::NoteRowChange, std::string> recipe;
  recipe.table = "notes";
  recipe.insert_failure = "Failed to decode note insert: ";
  recipe.update_failure = "Failed to decode note update: ";
  recipe.delete_failure = "Failed to extract ID from note delete event";
  // Keyed by the update time: a rename, pin, move or removal keeps the
  // version, and must not read as a repeat of the last change.
  recipe.key_of = [](ChangeKind kind, const realtime::NoteRealtimeRecord& row, const std::string&) {
    return key_text("notes", kind, row.id + ":" + row.updated_at);
  };
  delete_by(recipe, "id");
  // Gets the raw JSON beside the decoded record. pipeline prefers convert_with_row over convert
  // when it is set, so convert stays empty here.
  recipe.convert_with_row = [this](realtime::NoteRealtimeRecord record,
                                   const nlohmann::json& row) -> Converted<realtime::NoteRowChange> {
    return realtime::to_note_row_change(std::move(record), row, clock_);
  };
  // Lets pipeline compare the version numbers of successive updates and report a note whose
  // numbers show a gap.
  recipe.track_versions = true;
  // Takes its copy of the handlers before they are moved into the deliveries below. Built after
  // that move, it would subscribe again with empty handlers.
  auto reopen = [this, handlers](Completion again) { open_notes(handlers, std::move(again)); };
  open(std::string(feed_key::notes), std::move(recipe), deliveries_of(std::move(handlers)), std::nullopt,
       std::move(reopen), std::move(done));
}

void RealtimeService::Core::open_directories(ChangeHandlers<models::Directory> handlers, Completion done) {
  Recipe<realtime::DirectoryRealtimeRecord, models::Directory, std::string> recipe;
  recipe.table = "directories";
  recipe.insert_failure = "Failed to decode directory insert: ";
  recipe.update_failure = "Failed to decode directory update: ";
  recipe.delete_failure = "Failed to extract ID from directory delete";
  // The update time goes into insert keys as well, unlike in row_recipe: a directory d1 inserted
  // with time T1 has the key "directories:insert:d1:T1".
  recipe.key_of = [](ChangeKind kind, const realtime::DirectoryRealtimeRecord& row, const std::string&) {
    return key_text("directories", kind, row.id + ":" + row.updated_at);
  };
  delete_by(recipe, "id");
  recipe.convert = [this](realtime::DirectoryRealtimeRecord row) -> Converted<models::Directory> {
    return notes::to_directory(std::move(row), clock_);
  };
  auto reopen = [this, handlers](Completion again) { open_directories(handlers, std::move(again)); };
  open(std::string(feed_key::directories), std::move(recipe), deliveries_of(std::move(handlers)), std::nullopt,
       std::move(reopen), std::move(done));
}

void RealtimeService::Core::open_team_membership(std::string user_id,
                                                 ChangeHandlers<realtime::TeamMembershipChange> handlers,
                                                 Completion done) {
  // Keeps the id as the caller gave it, so a reopening goes through the same validation again.
  auto reopen = [this, user_id, handlers](Completion again) {
    open_team_membership(user_id, handlers, std::move(again));
  };
  // The filter travels as "user_id=eq.<id>": only a canonical id goes in.
  auto id = security::validate_uuid(user_id);
  if (!id) {
    // A bad id still replaces the stored handlers and ends the previous subscription, just as open
    // does before its own checks. The old user's feed therefore does not run on after a failed
    // call.
    const std::string key(feed_key::team_membership);
    store_handlers(key, std::move(reopen));
    remove(key);
    done(std::unexpected(CloudFailure::of(id.error())));
    return;
  }
  Recipe<realtime::TeamMembershipRealtimeRecord, realtime::TeamMembershipChange, std::string> recipe;
  recipe.table = "team_members";
  recipe.insert_failure = "Failed to decode team membership insert: ";
  recipe.update_failure = "Failed to decode team membership update: ";
  recipe.delete_failure = "Failed to extract team_id from membership delete";
  // No key: the same membership change arriving twice is delivered twice.
  recipe.deleted = [](const nlohmann::json& old_row,
                      const std::string&) -> std::optional<std::pair<std::string, std::string>> {
    auto team = old_text(old_row, "team_id");
    if (!team) return std::nullopt;
    return std::pair{*team, *team};
  };
  // Membership rows need clock_ for their conversion, so the lambda captures the core. The core's
  // thread is joined before the core goes away, and the conversion runs on that thread.
  recipe.convert = [this](realtime::TeamMembershipRealtimeRecord row) -> Converted<realtime::TeamMembershipChange> {
    return realtime::to_membership_change(std::move(row), clock_);
  };
  // The only feed here that passes a filter: for a validated id the text is "user_id=eq." followed
  // by the id's canonical form, and it goes into each of the feed's change configs.
  open(std::string(feed_key::team_membership), std::move(recipe), deliveries_of(std::move(handlers)),
       "user_id=eq." + id->text(), std::move(reopen), std::move(done));
}

// Tags take the common path: row_recipe supplies keys, log texts and the delete, and always adapts
// to_tag, which has no failure to report.
void RealtimeService::Core::open_tags(ChangeHandlers<models::Tag> handlers, Completion done) {
  auto reopen = [this, handlers](Completion again) { open_tags(handlers, std::move(again)); };
  open(std::string(feed_key::tags),
       row_recipe<realtime::LabelRealtimeRecord, models::Tag>(
           "tags", "tag", always<realtime::LabelRealtimeRecord, models::Tag>(&realtime::to_tag)),
       deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

void RealtimeService::Core::open_workspaces(ChangeHandlers<models::Workspace> handlers, Completion done) {
  auto reopen = [this, handlers](Completion again) { open_workspaces(handlers, std::move(again)); };
  open(
      std::string(feed_key::workspaces),
      row_recipe<realtime::LabelRealtimeRecord, models::Workspace>(
          "workspaces", "workspace", always<realtime::LabelRealtimeRecord, models::Workspace>(&realtime::to_workspace)),
      deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

// As for tags, except that the conversion needs clock_ and is therefore a lambda over the core
// instead of a plain function.
void RealtimeService::Core::open_shared_workspaces(ChangeHandlers<models::SharedWorkspace> handlers, Completion done) {
  auto reopen = [this, handlers](Completion again) { open_shared_workspaces(handlers, std::move(again)); };
  open(std::string(feed_key::shared_workspaces),
       row_recipe<realtime::SharedWorkspaceRealtimeRecord, models::SharedWorkspace>(
           "shared_workspaces", "shared workspace",
           always<realtime::SharedWorkspaceRealtimeRecord, models::SharedWorkspace>(
               [this](realtime::SharedWorkspaceRealtimeRecord row) {
                 return realtime::to_shared_workspace(std::move(row), clock_);
               })),
       deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

void RealtimeService::Core::open_teams(ChangeHandlers<models::Team> handlers, Completion done) {
  auto reopen = [this, handlers](Completion again) { open_teams(handlers, std::move(again)); };
  open(
      std::string(feed_key::teams),
      row_recipe<realtime::TeamRealtimeRecord, models::Team>(
          "teams", "team", always<realtime::TeamRealtimeRecord, models::Team>([this](realtime::TeamRealtimeRecord row) {
            return realtime::to_team(std::move(row), clock_);
          })),
      deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

void RealtimeService::Core::open_team_invitations(ChangeHandlers<models::TeamInvitation> handlers, Completion done) {
  // An unknown role or status is logged as a row that does not read.
  auto convert = [this](realtime::TeamInvitationRealtimeRecord row) -> Converted<models::TeamInvitation> {
    auto invitation = realtime::to_team_invitation(std::move(row), clock_);
    return invitation;
  };
  auto reopen = [this, handlers](Completion again) { open_team_invitations(handlers, std::move(again)); };
  open(std::string(feed_key::team_invitations),
       row_recipe<realtime::TeamInvitationRealtimeRecord, models::TeamInvitation>("team_invitations", "team invitation",
                                                                                  convert),
       deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

// Link feeds hand on the same change type for a link made and a link removed, so link_recipe needs
// only the table, the log noun and the two id columns.
void RealtimeService::Core::open_note_tags(LinkHandlers<realtime::NoteTagChange> handlers, Completion done) {
  auto reopen = [this, handlers](Completion again) { open_note_tags(handlers, std::move(again)); };
  open(std::string(feed_key::note_tags),
       link_recipe<realtime::NoteTagRealtimeRecord, realtime::NoteTagChange>("note_tags", "note-tag", "note_id",
                                                                             "tag_id"),
       deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

void RealtimeService::Core::open_note_workspaces(LinkHandlers<realtime::NoteWorkspaceChange> handlers,
                                                 Completion done) {
  auto reopen = [this, handlers](Completion again) { open_note_workspaces(handlers, std::move(again)); };
  open(std::string(feed_key::note_workspaces),
       link_recipe<realtime::NoteWorkspaceRealtimeRecord, realtime::NoteWorkspaceChange>(
           "note_workspaces", "note-workspace", "note_id", "workspace_id"),
       deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

void RealtimeService::Core::open_shared_workspace_notes(LinkHandlers<realtime::SharedWorkspaceNoteChange> handlers,
                                                        Completion done) {
  auto reopen = [this, handlers](Completion again) { open_shared_workspace_notes(handlers, std::move(again)); };
  // The workspace column comes first here, the reverse of the note_workspaces feed. The order
  // follows the members of the change type, which is filled by position.
  open(std::string(feed_key::shared_workspace_notes),
       link_recipe<realtime::SharedWorkspaceNoteRealtimeRecord, realtime::SharedWorkspaceNoteChange>(
           "shared_workspace_notes", "shared workspace note", "workspace_id", "note_id"),
       deliveries_of(std::move(handlers)), std::nullopt, std::move(reopen), std::move(done));
}

// Makes the entry if the key is new. An entry alone is not a live feed, as it has no handle until
// a join succeeds. The assignment destroys the reopen stored before, so a reopening that leads
// back here has to run from a copy, not from the feed's own member.
void RealtimeService::Core::store_handlers(const std::string& key, std::function<void(Completion)> reopen) {
  Feed& feed = feeds_[key];
  feed.stored = true;
  feed.reopen = std::move(reopen);
}

// Sends the subscription for a feed and leaves a PendingJoin behind; done is called at once on
// failure and otherwise when check_joins settles the join or remove cancels it. The feed gets its
// handle and on_change only at that point, so route passes it no changes before then.
template <class Record, class Model, class Deleted>
void RealtimeService::Core::open(std::string key, Recipe<Record, Model, Deleted> recipe,
                                 Deliveries<Model, Deleted> deliveries, std::optional<std::string> filter,
                                 std::function<void(Completion)> reopen, Completion done) {
  // Comes before the checks that can fail, so the feed keeps its handlers and can be reopened even
  // when this attempt ends in an error. remove then ends an earlier subscription or join under the
  // same key, whose caller gets a cancellation.
  store_handlers(key, std::move(reopen));
  remove(key);
  if (stopping_) return done(std::unexpected(CloudFailure::cancellation()));
  auto config = manager_.realtime_config();
  if (!config) return done(std::unexpected(not_configured()));
  // The notes feed alone moves the state to connecting here, and its join alone moves it to
  // connected in check_joins.
  if (key == feed_key::notes) update_state(ConnectionState{.kind = ConnectionState::Kind::connecting});
  if (auto ready = ensure_client(std::move(*config)); !ready) return done(std::unexpected(std::move(ready.error())));

  std::vector<rt::PostgresChangeConfig> configs;
  for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
    // A link feed asks for inserts and deletes, two configs; a feed with updates asks for three.
    // They go out in one subscribe call and share one handle.
    if (!recipe.updates && std::string_view(event) == "UPDATE") continue;
    configs.push_back(
        rt::PostgresChangeConfig{.event = event, .schema = "public", .table = recipe.table, .filter = filter});
  }
  // The join's time starts before it is sent: read after, a clock that moves
  // as the reply arrives would leave it no end.
  const auto deadline = clock_.monotonic_now() + subscription_join_timeout;
  auto handle = client_->subscribe(std::move(configs));
  if (!handle) return done(std::unexpected(CloudFailure::of(handle.error())));

  // The table name is copied out because the recipe is moved into the pipeline two lines below.
  std::string table = recipe.table;
  // One flag shared by the pipeline and, through the pending join, the feed. remove and
  // drop_client set it to false, which marks as outdated whatever was handed to deliver under it.
  auto live = std::make_shared<std::atomic<bool>>(true);
  RowChange on_change = pipeline(std::move(recipe), std::move(deliveries), live);
  pending_.push_back(PendingJoin{.key = std::move(key),
                                 .table = std::move(table),
                                 .handle = *handle,
                                 .deadline = deadline,
                                 .live = std::move(live),
                                 .on_change = std::move(on_change),
                                 .done = std::move(done)});
}

// Reuses the client while the URL is unchanged, so the feeds share one connection. For a new URL,
// or with no client, the old one is dropped first, which ends the feeds on it. When connect fails,
// client_ stays empty and the next open tries again.
CloudResult<void> RealtimeService::Core::ensure_client(rt::RealtimeConfig config) {
  if (client_ && client_url_ == config.url) return {};
  drop_client();
  const std::string url = config.url;
  // Leaves the rows undecoded: changes come in as Unknown events with their JSON payload, the form
  // that handle and route work on.
  config.decode_changes = false;
  // The service reconnects by itself, with a fresh connection.
  config.auto_reconnect = false;
  auto fresh = std::make_shared<rt::RealtimeClient>(std::move(config), seams_.connection);
  // client_ is set only after connect has succeeded, so a client held here is one whose connect
  // was accepted.
  if (auto connected = fresh->connect(); !connected) return std::unexpected(CloudFailure::of(connected.error()));
  client_ = std::move(fresh);
  client_url_ = url;
  // These marks describe the traffic of the previous connection and mean nothing for the new one.
  seen_message_at_.reset();
  seen_heartbeat_ack_.reset();
  return {};
}

// Ends the connection and everything bound to it. Handles belong to the client that gave them out,
// so they go with it. A hosted channel that was joined has its on_lost queued for gui_'s thread,
// where it runs after this call and not within it.
void RealtimeService::Core::drop_client() {
  for (auto& [key, feed] : feeds_) {
    if (feed.hosted && feed.handle && feed.on_lost)
      QMetaObject::invokeMethod(&gui_, platform::handed_over(feed.on_lost), Qt::QueuedConnection);
    if (feed.live) feed.live->store(false);
    feed.live.reset();
    feed.on_change = nullptr;
    feed.handle.reset();
  }
  // Hosted channels are forgotten, since they have no reopen and their owner has to open them
  // again. The service's own feeds keep their entries with the stored handlers.
  std::erase_if(feeds_, [](const auto& entry) { return entry.second.hosted; });
  // Its destructor closes the socket without waiting.
  client_.reset();
  client_url_.clear();
}

// Builds the function that takes one raw change of a feed through to its handler: count it, read
// the row, drop a repeat, check the version, convert, deliver. An unreadable row or a failed
// conversion is logged and ends the change there; the feed goes on.
template <class Record, class Model, class Deleted>
RowChange RealtimeService::Core::pipeline(Recipe<Record, Model, Deleted> recipe, Deliveries<Model, Deleted> deliveries,
                                          Liveness live) {
  return [this, recipe = std::move(recipe), deliveries = std::move(deliveries), live = std::move(live)](
             ChangeKind kind, const nlohmann::json& new_row, const nlohmann::json& old_row,
             const std::string& commit_timestamp) {
    // Counts a change before it is read or checked, so repeats and unreadable rows count as load
    // too. The warning is passed without a live flag because it concerns the whole service, not
    // this feed.
    if (auto warnings = bookkeeping_.record_message_received(); warnings && on_backpressure_) {
      deliver(nullptr, on_backpressure_, *warnings);
    }
    if (kind == ChangeKind::remove) {
      auto deleted = recipe.deleted(old_row, commit_timestamp);
      if (!deleted) {
        spdlog::error("{}", recipe.delete_failure);
        return;
      }
      // For deletes key_of only tells whether the feed checks for repeats at all; the key itself
      // is made from the text that deleted returned. The membership feed sets no key_of, so its
      // deletes skip the check.
      if (recipe.key_of && !accept(key_text(recipe.table, kind, deleted->first))) return;
      deliver(live, deliveries.on_delete, std::move(deleted->second));
      return;
    }
    const std::string& failure = kind == ChangeKind::insert ? recipe.insert_failure : recipe.update_failure;
    auto row = realtime::read_row<Record>(new_row);
    if (!row) {
      spdlog::error("{}{}", failure, row.error().payload);
      return;
    }
    // Placed after read_row, so a row that cannot be read is not marked as processed, and before
    // the version check, so a repeated update does not reach the tracking.
    if (recipe.key_of && !accept(recipe.key_of(kind, *row, commit_timestamp))) return;
    std::optional<std::string> gap;
    if constexpr (requires { row->version_number; }) {
      // Compiled in only for records that have a version_number. A gap also sets missed_events_,
      // so the loss is remembered even when no on_gap_ callback is set.
      if (recipe.track_versions && kind == ChangeKind::update &&
          bookkeeping_.track_note_version(row->id, row->version_number)) {
        gap = row->id;
        missed_events_ = true;
      }
    }
    auto model = recipe.convert_with_row ? recipe.convert_with_row(std::move(*row), new_row)
                                         : recipe.convert(std::move(*row));
    if (!model) {
      spdlog::error("{}{}", failure, model.error().description());
      return;
    }
    // The gap is handed over ahead of the update that revealed it. The id was saved in gap earlier
    // because the row has been moved into the conversion by now.
    if (gap && on_gap_) deliver(live, on_gap_, std::vector<std::string>{std::move(*gap)});
    deliver(live, kind == ChangeKind::insert ? deliveries.on_insert : deliveries.on_update, std::move(*model));
  };
}

// The duplicate check and the marking: false for a key accepted in the last
// minute.
bool RealtimeService::Core::accept(std::string key) {
  // A repeat returns before the marking, so only the first arrival of a key is recorded by this
  // call.
  if (bookkeeping_.is_duplicate(key)) return false;
  bookkeeping_.mark_processed(std::move(key));
  return true;
}

// Ends what runs under the key but keeps its entry in feeds_, with the stored handlers, so the
// feed can be opened again. A join still pending is left and its caller answered with a
// cancellation. For an unknown key nothing happens.
void RealtimeService::Core::remove(const std::string& key) {
  std::erase_if(pending_, [&](PendingJoin& join) {
    if (join.key != key) return false;
    if (client_) client_->unsubscribe(join.handle);
    join.done(std::unexpected(CloudFailure::cancellation()));
    return true;
  });
  const auto found = feeds_.find(key);
  if (found == feeds_.end()) return;
  Feed& feed = found->second;
  // The flag goes down before the feed lets go of it: the pipeline and the changes already handed
  // to deliver share it, and it is their only sign that the feed has ended.
  if (feed.live) feed.live->store(false);
  feed.live.reset();
  feed.on_change = nullptr;
  if (feed.handle && client_) client_->unsubscribe(*feed.handle);
  feed.handle.reset();
}

// Goes further than remove: when no joined feed or hosted channel is left, the state returns to
// its default. It is assigned directly here, not passed through update_state. Pending joins do not
// count as live.
void RealtimeService::Core::unsubscribe(const std::string& key) {
  remove(key);
  if (live_keys().empty()) state_ = ConnectionState{};
}

// Opens a channel for an owner outside the service on the same connection. It follows the steps of
// open but stores no handlers for reopening; the owner learns of a dropped connection through
// on_lost. A key that belongs to one of the service's own feeds is refused, so a channel cannot
// take a feed's place.
void RealtimeService::Core::open_hosted(std::string key, HostedChannel channel, Completion done) {
  if (const auto found = feeds_.find(key); found != feeds_.end() && !found->second.hosted) {
    return done(std::unexpected(CloudFailure::of(
        models::MarblewickError{.kind = models::MarblewickErrorKind::invalidState, .payload = "A feed's key"})));
  }
  close_hosted(key);
  if (stopping_) return done(std::unexpected(CloudFailure::cancellation()));
  auto config = manager_.realtime_config();
  if (!config) return done(std::unexpected(not_configured()));
  if (auto ready = ensure_client(std::move(*config)); !ready) return done(std::unexpected(std::move(ready.error())));

  std::vector<rt::PostgresChangeConfig> configs;
  // Asks only for the kinds the owner listed. A kind other than insert is requested as UPDATE, and
  // deletes are not on offer.
  for (const auto kind : channel.kinds) {
    configs.push_back(rt::PostgresChangeConfig{
        .event = kind == HostedChange::Kind::insert ? "INSERT" : "UPDATE", .schema = "public", .table = channel.table});
  }
  const auto deadline = clock_.monotonic_now() + subscription_join_timeout;
  auto handle = client_->subscribe(std::move(configs));
  if (!handle) return done(std::unexpected(CloudFailure::of(handle.error())));

  auto live = std::make_shared<std::atomic<bool>>(true);
  // Hands the raw new row on as JSON, with no reading, conversion or duplicate check. The same
  // change arriving twice reaches the owner twice.
  RowChange on_change = [this, live, handler = std::move(channel.on_change)](
                            ChangeKind kind, const nlohmann::json& new_row, const nlohmann::json&, const std::string&) {
    if (auto warnings = bookkeeping_.record_message_received(); warnings && on_backpressure_) {
      deliver(nullptr, on_backpressure_, *warnings);
    }
    if (kind == ChangeKind::remove) return;
    deliver(live, handler,
            HostedChange{.kind = kind == ChangeKind::insert ? HostedChange::Kind::insert : HostedChange::Kind::update,
                         .new_row = new_row});
  };
  // The channel has no entry in feeds_ yet. check_joins makes one on success, so a refused or
  // timed-out channel leaves nothing behind.
  pending_.push_back(PendingJoin{.key = std::move(key),
                                 .table = std::move(channel.table),
                                 .handle = *handle,
                                 .deadline = deadline,
                                 .live = std::move(live),
                                 .on_change = std::move(on_change),
                                 .done = std::move(done),
                                 .hosted = true,
                                 .on_lost = std::move(channel.on_lost)});
}

// A key of one of the service's own feeds is left alone. For a channel still joining there is no
// entry, but remove cancels its pending join all the same.
void RealtimeService::Core::close_hosted(const std::string& key) {
  const auto found = feeds_.find(key);
  if (found != feeds_.end() && !found->second.hosted) return;
  remove(key);
  // found was looked up before remove and is still valid, because remove clears the entry's fields
  // and neither adds nor erases entries.
  if (found != feeds_.end()) feeds_.erase(found);
}

// A feed counts as live while it holds a handle. One that is still joining, or has only its
// handlers stored, is not listed.
std::vector<std::string> RealtimeService::Core::live_keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, feed] : feeds_) {
    if (feed.handle) keys.push_back(key);
  }
  return keys;
}

// Settles each pending join that has an answer or has run out of time. Called once per look, and
// by handle when a confirmation arrives, so that changes queued right behind the confirmation find
// their feed ready.
void RealtimeService::Core::check_joins() {
  if (pending_.empty()) return;
  using Join = rt::JoinStatus::Kind;
  const auto now = clock_.monotonic_now();
  // Settled joins are moved out of pending_ before any caller is answered, so the answers are
  // given from a list of their own.
  std::vector<std::pair<PendingJoin, rt::JoinStatus>> settled;
  std::erase_if(pending_, [&](PendingJoin& join) {
    auto status = client_ ? client_->join_status(join.handle) : rt::JoinStatus{};
    // The status is weighed before the clock: a join confirmed by the time of this look counts as
    // joined even if its deadline has passed. Only one still waiting at or after the deadline is
    // given up.
    if (status.kind == Join::waiting && now < join.deadline) return false;
    settled.emplace_back(std::move(join), std::move(status));
    return true;
  });
  // A join can be seen settled before its reply is drained. The reply's
  // traffic is stamped before the join is marked, so it is noted here, after
  // the statuses are read (a look before them can miss it), and nothing the
  // caller does next runs ahead of it.
  observe_traffic();
  for (auto& [join, status] : settled) {
    switch (status.kind) {
      case Join::joined: {
        // For a hosted channel this makes the entry. A feed of the service has had its entry since
        // store_handlers, and its stored handlers are left as they are.
        Feed& feed = feeds_[join.key];
        feed.table = join.table;
        feed.handle = join.handle;
        feed.live = std::move(join.live);
        feed.on_change = std::move(join.on_change);
        feed.hosted = join.hosted;
        feed.on_lost = std::move(join.on_lost);
        if (join.key == feed_key::notes) update_state(ConnectionState{.kind = ConnectionState::Kind::connected});
        last_subscription_ = clock_.wall_now();
        join.done({});
        break;
      }
      case Join::refused:
        if (client_) client_->unsubscribe(join.handle);
        join.done(std::unexpected(CloudFailure::of(Error::realtime_subscription(status.reason))));
        break;
      case Join::gone:
        join.done(std::unexpected(CloudFailure::of(Error::realtime_subscription("subscription failed"))));
        break;
      case Join::waiting:
        // Left, so a confirmation still on its way joins nothing.
        if (client_) client_->unsubscribe(join.handle);
        join.done(std::unexpected(join_timed_out()));
        break;
    }
  }
}

// Acts on three kinds of event and lets others pass: a change that names its table, a confirmed
// subscription and a request for a full sync. The table test matters because route reads it
// without checking.
void RealtimeService::Core::handle(rt::RealtimeEvent event) {
  auto& variant = event.variant();
  if (auto* change = std::get_if<rt::events::Unknown>(&variant); change != nullptr && change->table) {
    route(*change);
  } else if (std::holds_alternative<rt::events::SubscriptionConfirmed>(variant)) {
    // Settled here, in arrival order, so the changes after it find the feed live.
    check_joins();
  } else if (std::holds_alternative<rt::events::FullSyncRequired>(variant)) {
    missed_events_ = true;
    // A dropped change (one too large for a frame, say) names no note: the
    // consumer catches up now rather than at the next reconnection.
    if (on_dropped_) QMetaObject::invokeMethod(&gui_, platform::handed_over(on_dropped_), Qt::QueuedConnection);
  }
}

// Does nothing while there is no client or the client is not disconnected. Otherwise the dead
// client is dropped, and a reconnection is scheduled only if a watched feed was live and the state
// was connected.
void RealtimeService::Core::watch_connection() {
  if (!client_ || client_->state().kind != rt::ConnectionState::Kind::Disconnected) return;
  // The feeds' streams have ended with the connection: with the notes or
  // folders feed live, that is a lost connection to rebuild at once; the
  // heartbeat check finds any other.
  const bool watched = std::ranges::any_of(feeds_, [](const auto& entry) {
    return entry.second.handle && (entry.first == feed_key::notes || entry.first == feed_key::directories);
  });
  // Runs after watched has been worked out, because it clears the handles that the test looks at.
  drop_client();
  if (watched && state_.kind == ConnectionState::Kind::connected) {
    update_state(ConnectionState{});
    schedule_reconnect();
  }
}

// Finds the feed for a change by its table and calls that feed's pipeline or hosted handler. A
// change of unknown kind is dropped, as is one whose table has no live feed.
void RealtimeService::Core::route(const rt::events::Unknown& change) {
  const auto kind = change.event_type ? realtime::feed::change_kind(*change.event_type) : std::nullopt;
  if (!kind) return;
  for (auto& [key, feed] : feeds_) {
    if (feed.table != *change.table || !feed.on_change) continue;
    // part returns references, so its fallback must outlive the call; this shared null value does.
    // An insert that carries no "old" part thus passes a null JSON value, which old_text reads as
    // no columns.
    static const nlohmann::json none;
    const auto& payload = change.payload;
    const auto part = [&](const char* name) -> const nlohmann::json& {
      if (!payload.is_object()) return none;
      const auto found = payload.find(name);
      return found == payload.end() ? none : *found;
    };
    const auto& commit = part("commit_timestamp");
    // A missing commit time becomes empty text. For the link feeds, whose keys end in that time,
    // two such changes of one link and kind then share a key.
    feed.on_change(*kind, part("new"), part("old"), commit.is_string() ? commit.get<std::string>() : std::string());
    // A change goes to a single feed: the first in the order of feeds_ that is on this table and
    // has a handler.
    return;
  }
}

// ---- the service ------------------------------------------------------------

namespace {

// Takes the future by value, so the coroutine's frame owns it for as long as the caller waits.
template <class R>
QCoro::Task<R> awaited(QFuture<R> future) {
  co_return co_await future;
}

// Drops the bool, which only signals that the work has run, so the caller gets a task without a
// result.
QCoro::Task<void> awaited_done(QFuture<bool> future) { (void)co_await future; }

// Opens a feed through one of the core's open operations.
template <class Handlers>
QCoro::Task<CloudResult<void>> feed_opening(RealtimeService::Core* core,
                                            void (RealtimeService::Core::*open)(Handlers,
                                                                                RealtimeService::Core::Completion),
                                            Handlers handlers) {
  // This function is no coroutine itself, so the request goes to the core when it is called, even
  // if the returned task is awaited later. The lambda is mutable because it moves the handlers on.
  return awaited(core->ask<CloudResult<void>>([core, open, handlers = std::move(handlers)](auto done) mutable {
    (core->*open)(std::move(handlers), std::move(done));
  }));
}

// Runs `work` on the core's thread and resumes when it has.
QCoro::Task<void> core_step(RealtimeService::Core* core, std::function<void(RealtimeService::Core&)> work) {
  // done follows work, so whoever awaits the task resumes only after the core's state has changed.
  return awaited_done(core->ask<bool>([core, work = std::move(work)](auto done) {
    work(*core);
    done(true);
  }));
}

}  // namespace

// The core is started in the body and not in its own constructor, because the weak pointer it is
// given needs the finished shared_ptr. Jobs hold the core by raw pointer; they run on its own
// thread, which is joined before core_ is released.
RealtimeService::RealtimeService(SupabaseClientManager& manager, RealtimeServiceSeams seams, QObject* parent)
    : QObject(parent), core_(std::make_shared<Core>(manager, std::move(seams), *this)) {
  core_->start(core_);
  // Every open channel carries the session's newest token.
  connect(&manager, &SupabaseClientManager::authSessionRefreshed, this,
          [core = core_.get()] { core->post([core] { core->hand_on_token(); }); });
}

// Joins the core's thread while this object, which the core uses as its gui_, still exists. Opens
// still waiting are answered with a cancellation on the way.
RealtimeService::~RealtimeService() { core_->stop(); }

// Like the other subscribe calls, finishes when the join is settled, not when it is sent. A later
// call for the same feed replaces the handlers and cancels a join still pending.
QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_notes(ChangeHandlers<realtime::NoteRowChange> handlers) {
  return feed_opening(core_.get(), &Core::open_notes, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_directories(ChangeHandlers<models::Directory> handlers) {
  return feed_opening(core_.get(), &Core::open_directories, std::move(handlers));
}

// Spelled out because feed_opening fits only opens that take handlers alone, and this one also
// takes the user's id.
QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_team_membership(
    std::string user_id, ChangeHandlers<realtime::TeamMembershipChange> handlers) {
  return awaited(core_->ask<CloudResult<void>>(
      [core = core_.get(), user_id = std::move(user_id), handlers = std::move(handlers)](auto done) mutable {
        core->open_team_membership(std::move(user_id), std::move(handlers), std::move(done));
      }));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_tags(ChangeHandlers<models::Tag> handlers) {
  return feed_opening(core_.get(), &Core::open_tags, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_workspaces(ChangeHandlers<models::Workspace> handlers) {
  return feed_opening(core_.get(), &Core::open_workspaces, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_shared_workspaces(
    ChangeHandlers<models::SharedWorkspace> handlers) {
  return feed_opening(core_.get(), &Core::open_shared_workspaces, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_teams(ChangeHandlers<models::Team> handlers) {
  return feed_opening(core_.get(), &Core::open_teams, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_team_invitations(
    ChangeHandlers<models::TeamInvitation> handlers) {
  return feed_opening(core_.get(), &Core::open_team_invitations, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_note_tags(LinkHandlers<realtime::NoteTagChange> handlers) {
  return feed_opening(core_.get(), &Core::open_note_tags, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_note_workspaces(
    LinkHandlers<realtime::NoteWorkspaceChange> handlers) {
  return feed_opening(core_.get(), &Core::open_note_workspaces, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_shared_workspace_notes(
    LinkHandlers<realtime::SharedWorkspaceNoteChange> handlers) {
  return feed_opening(core_.get(), &Core::open_shared_workspace_notes, std::move(handlers));
}

// Ends the feed but leaves the connection state and the stored handlers as they are; unsubscribe
// also resets the state once nothing is live.
QCoro::Task<void> RealtimeService::remove_subscription(std::string key) {
  return core_step(core_.get(), [key = std::move(key)](Core& core) { core.remove(key); });
}

QCoro::Task<void> RealtimeService::unsubscribe(std::string key) {
  return core_step(core_.get(), [key = std::move(key)](Core& core) { core.unsubscribe(key); });
}

// The task's result is that of the join. A connection lost later is reported through the channel's
// on_lost instead.
QCoro::Task<CloudResult<void>> RealtimeService::open_hosted_channel(std::string key, HostedChannel channel) {
  return awaited(core_->ask<CloudResult<void>>(
      [core = core_.get(), key = std::move(key), channel = std::move(channel)](auto done) mutable {
        core->open_hosted(std::move(key), std::move(channel), std::move(done));
      }));
}

QCoro::Task<void> RealtimeService::close_hosted_channel(std::string key) {
  return core_step(core_.get(), [key = std::move(key)](Core& core) { core.close_hosted(key); });
}

QCoro::Task<void> RealtimeService::disconnect_all() {
  return core_step(core_.get(), [](Core& core) { core.disconnect_all(); });
}

// Posted without an answer: the call returns at once and takes effect at a later look, after the
// jobs posted before it.
void RealtimeService::pause_reconnection() {
  core_->post([core = core_.get()] { core->pause_reconnection(); });
}

void RealtimeService::resume_reconnection() {
  core_->post([core = core_.get()] { core->resume_reconnection(); });
}

void RealtimeService::force_reconnect() {
  core_->post([core = core_.get()] { core->force_reconnect(); });
}

// Computed on the core's thread, so it reads the core's state without a lock; the caller gets the
// result once that job has run.
QCoro::Task<bool> RealtimeService::check_connection_health() {
  return awaited(core_->ask<bool>([core = core_.get()](auto done) { done(core->check_connection_health()); }));
}

QCoro::Task<RealtimeHealthMetrics> RealtimeService::health_metrics() {
  return awaited(core_->ask<RealtimeHealthMetrics>([core = core_.get()](auto done) { done(core->health_metrics()); }));
}

void RealtimeService::reset_metrics() {
  core_->post([core = core_.get()] { core->reset_metrics(); });
}

void RealtimeService::stop_token_refresh_monitor() {
  core_->post([core = core_.get()] { core->stop_token_refresh_monitor(); });
}

void RealtimeService::forget_missed_events() {
  core_->post([core = core_.get()] { core->forget_missed_events(); });
}

// Callbacks are stored by a job, so the core's thread is the only one to touch them. One set
// before a subscribe call is in place before that feed opens, since jobs keep their order.
void RealtimeService::set_on_connection_state_change(std::function<void(ConnectionState)> callback) {
  core_->post([core = core_.get(), callback = std::move(callback)]() mutable {
    core->set_on_connection_state_change(std::move(callback));
  });
}

void RealtimeService::set_on_reconnected(std::function<void()> callback) {
  core_->post([core = core_.get(), callback = std::move(callback)]() mutable {
    core->set_on_reconnected(std::move(callback));
  });
}

void RealtimeService::set_on_changes_dropped(std::function<void()> callback) {
  core_->post([core = core_.get(), callback = std::move(callback)]() mutable {
    core->set_on_changes_dropped(std::move(callback));
  });
}

void RealtimeService::set_on_gap_detected(std::function<void(std::vector<std::string>)> callback) {
  core_->post([core = core_.get(), callback = std::move(callback)]() mutable {
    core->set_on_gap_detected(std::move(callback));
  });
}

void RealtimeService::set_on_backpressure_detected(std::function<void(std::uint64_t)> callback) {
  core_->post([core = core_.get(), callback = std::move(callback)]() mutable {
    core->set_on_backpressure_detected(std::move(callback));
  });
}

void RealtimeService::set_on_zombie_detected(std::function<void(double)> callback) {
  core_->post([core = core_.get(), callback = std::move(callback)]() mutable {
    core->set_on_zombie_detected(std::move(callback));
  });
}

// A snapshot taken on the core's thread between two steps of its loop; by the time the caller
// resumes, the core may have moved on.
QCoro::Task<RealtimeStatus> RealtimeService::status() {
  return awaited(core_->ask<RealtimeStatus>([core = core_.get()](auto done) { done(core->status()); }));
}

QCoro::Task<void> RealtimeService::next_look() {
  // A job runs at the start of a look, before the clock is read: the one
  // it posts runs at the start of the next look, after this one's timers.
  return awaited_done(core_->ask<bool>([core = core_.get()](auto done) { core->post([done] { done(true); }); }));
}

}  // namespace mw::services
