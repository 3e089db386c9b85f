#include "desktop/services/realtime/realtime_service.hpp"

#include <QFuture>
#include <QMetaObject>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/security/canonical_uuid.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/realtime/feed_bookkeeping.hpp"

namespace mw::services {

namespace rt = supabase::realtime;
using realtime::FeedBookkeeping;

// The feeds' shared pieces; named (not file-local) since the service's
// state holds them.
namespace realtime::feed {

enum class ChangeKind : std::uint8_t { insert, update, remove };

inline std::optional<ChangeKind> change_kind(std::string_view type) {
  if (type == "INSERT") return ChangeKind::insert;
  if (type == "UPDATE") return ChangeKind::update;
  if (type == "DELETE") return ChangeKind::remove;
  return std::nullopt;
}

inline std::string_view kind_word(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::insert:
      return "insert";
    case ChangeKind::update:
      return "update";
    case ChangeKind::remove:
      return "delete";
  }
  return "";
}

// Set while a feed is live; a delivery queued for the GUI thread checks it,
// so a removed feed's handlers are never called again.
using Liveness = std::shared_ptr<std::atomic<bool>>;

using RowChange = std::function<void(ChangeKind, const nlohmann::json& new_row, const nlohmann::json& old_row)>;

// What a feed does with its rows, beside the pipeline every feed shares.
template <class Record, class Model>
struct Recipe {
  std::string table;
  // The log texts, followed by the failure's description (the delete text
  // stands alone).
  std::string insert_failure;
  std::string update_failure;
  std::string delete_failure;
  std::string delete_column = "id";
  // The de-duplication key of an insert or update; none: the feed keeps
  // no recent changes at all.
  std::function<std::string(ChangeKind, const Record&)> key_of;
  std::function<std::expected<Model, std::string>(Record)> convert;
  bool track_versions = false;
};

}  // namespace realtime::feed

namespace {

using realtime::feed::change_kind;
using realtime::feed::ChangeKind;
using realtime::feed::kind_word;

CloudFailure join_timed_out() {
  return CloudFailure::of(models::MarblewickError{
      .kind = models::MarblewickErrorKind::timeout,
      .payload =
          "Subscription timed out after " + std::to_string(RealtimeService::subscription_join_timeout.count()) + "s"});
}

CloudFailure not_configured() {
  return CloudFailure::of(models::MarblewickError{.kind = models::MarblewickErrorKind::notInitialized});
}

// How long the service's thread waits for the connection's next event
// before it looks at its own work again.
constexpr std::chrono::milliseconds poll_interval{25};

}  // namespace

using realtime::feed::Liveness;
using realtime::feed::Recipe;
using realtime::feed::RowChange;

class RealtimeService::Core {
 public:
  using Completion = std::function<void(CloudResult<void>)>;

  Core(SupabaseClientManager& manager, RealtimeServiceSeams seams, QObject& gui)
      : manager_(manager),
        seams_(std::move(seams)),
        clock_(seams_.clock != nullptr ? *seams_.clock : platform::machine_clock()),
        gui_(gui),
        bookkeeping_(clock_),
        thread_([this](std::stop_token stop) { run(stop); }) {}

  ~Core() { stop(); }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    jobs_ready_.notify_all();
    thread_.join();
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(jobs_mutex_);
      jobs_.push_back(std::move(job));
    }
    jobs_ready_.notify_one();
  }

  // Runs `work` on the service's thread; its answer settles the future.
  template <class R>
  QFuture<R> ask(std::function<void(std::function<void(R)>)> work) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    post([work = std::move(work), promise] {
      work([promise](R value) {
        promise->addResult(std::move(value));
        promise->finish();
      });
    });
    return future;
  }

  // ---- the feeds (on the service's thread) --------------------------------

  void open_notes(ChangeHandlers<models::Note> handlers, Completion done) {
    Recipe<realtime::NoteRealtimeRecord, models::Note> recipe{
        .table = "notes",
        .insert_failure = "Failed to decode note insert: ",
        .update_failure = "Failed to decode note update: ",
        .delete_failure = "Failed to extract ID from note delete event",
        // Keyed by the update time: a rename, pin, move or removal keeps
        // the version, and must not read as a repeat of the last change.
        .key_of = [](ChangeKind kind,
                     const realtime::NoteRealtimeRecord& row) { return keyed("notes", kind, row.id, row.updated_at); },
        .convert = [this](realtime::NoteRealtimeRecord row) -> std::expected<models::Note, std::string> {
          return notes::to_note(std::move(row), clock_);
        },
        .track_versions = true,
    };
    open(std::string(feed_key::notes), std::move(recipe), std::move(handlers), std::nullopt, std::move(done));
  }

  void open_directories(ChangeHandlers<models::Directory> handlers, Completion done) {
    Recipe<realtime::DirectoryRealtimeRecord, models::Directory> recipe{
        .table = "directories",
        .insert_failure = "Failed to decode directory insert: ",
        .update_failure = "Failed to decode directory update: ",
        .delete_failure = "Failed to extract ID from directory delete",
        .key_of =
            [](ChangeKind kind, const realtime::DirectoryRealtimeRecord& row) {
              return keyed("directories", kind, row.id, row.updated_at);
            },
        .convert = [this](realtime::DirectoryRealtimeRecord row) -> std::expected<models::Directory, std::string> {
          return notes::to_directory(std::move(row), clock_);
        },
    };
    open(std::string(feed_key::directories), std::move(recipe), std::move(handlers), std::nullopt, std::move(done));
  }

  void open_team_membership(std::string user_id, ChangeHandlers<realtime::TeamMembershipChange> handlers,
                            Completion done) {
    // The filter travels as "user_id=eq.<id>": only a canonical id goes in.
    auto id = security::validate_uuid(user_id);
    Recipe<realtime::TeamMembershipRealtimeRecord, realtime::TeamMembershipChange> recipe{
        .table = "team_members",
        .insert_failure = "Failed to decode team membership insert: ",
        .update_failure = "Failed to decode team membership update: ",
        .delete_failure = "Failed to extract team_id from membership delete",
        .delete_column = "team_id",
        .key_of = nullptr,
        .convert = [this](realtime::TeamMembershipRealtimeRecord row)
            -> std::expected<realtime::TeamMembershipChange, std::string> {
          return realtime::to_membership_change(std::move(row), clock_);
        },
    };
    if (!id) {
      store_handlers(std::string(feed_key::team_membership));
      remove(std::string(feed_key::team_membership));
      done(std::unexpected(CloudFailure::of(id.error())));
      return;
    }
    open(std::string(feed_key::team_membership), std::move(recipe), std::move(handlers), "user_id=eq." + id->text(),
         std::move(done));
  }

  void open_tags(ChangeHandlers<models::Tag> handlers, Completion done) {
    open(std::string(feed_key::tags), label_recipe<models::Tag>("tags", "tag", &realtime::to_tag), std::move(handlers),
         std::nullopt, std::move(done));
  }

  void open_workspaces(ChangeHandlers<models::Workspace> handlers, Completion done) {
    open(std::string(feed_key::workspaces),
         label_recipe<models::Workspace>("workspaces", "workspace", &realtime::to_workspace), std::move(handlers),
         std::nullopt, std::move(done));
  }

  void open_shared_workspaces(ChangeHandlers<models::SharedWorkspace> handlers, Completion done) {
    Recipe<realtime::SharedWorkspaceRealtimeRecord, models::SharedWorkspace> recipe{
        .table = "shared_workspaces",
        .insert_failure = "Failed to decode shared workspace insert: ",
        .update_failure = "Failed to decode shared workspace update: ",
        .delete_failure = "Failed to extract ID from shared workspace delete",
        .key_of =
            [](ChangeKind kind, const realtime::SharedWorkspaceRealtimeRecord& row) {
              return labelled_key("shared_workspaces", kind, row.id, row.updated_at);
            },
        .convert =
            [this](realtime::SharedWorkspaceRealtimeRecord row) -> std::expected<models::SharedWorkspace, std::string> {
          return realtime::to_shared_workspace(std::move(row), clock_);
        },
    };
    open(std::string(feed_key::shared_workspaces), std::move(recipe), std::move(handlers), std::nullopt,
         std::move(done));
  }

  void open_teams(ChangeHandlers<models::Team> handlers, Completion done) {
    Recipe<realtime::TeamRealtimeRecord, models::Team> recipe{
        .table = "teams",
        .insert_failure = "Failed to decode team insert: ",
        .update_failure = "Failed to decode team update: ",
        .delete_failure = "Failed to extract ID from team delete",
        .key_of =
            [](ChangeKind kind, const realtime::TeamRealtimeRecord& row) {
              return labelled_key("teams", kind, row.id, row.updated_at);
            },
        .convert = [this](realtime::TeamRealtimeRecord row) -> std::expected<models::Team, std::string> {
          return realtime::to_team(std::move(row), clock_);
        },
    };
    open(std::string(feed_key::teams), std::move(recipe), std::move(handlers), std::nullopt, std::move(done));
  }

  void open_team_invitations(ChangeHandlers<models::TeamInvitation> handlers, Completion done) {
    Recipe<realtime::TeamInvitationRealtimeRecord, models::TeamInvitation> recipe{
        .table = "team_invitations",
        .insert_failure = "Failed to decode team invitation insert: ",
        .update_failure = "Failed to decode team invitation update: ",
        .delete_failure = "Failed to extract ID from team invitation delete",
        .key_of =
            [](ChangeKind kind, const realtime::TeamInvitationRealtimeRecord& row) {
              return labelled_key("team_invitations", kind, row.id, row.updated_at);
            },
        .convert =
            [this](realtime::TeamInvitationRealtimeRecord row) -> std::expected<models::TeamInvitation, std::string> {
          auto invitation = realtime::to_team_invitation(std::move(row), clock_);
          if (!invitation) return std::unexpected(invitation.error().description());
          return std::move(*invitation);
        },
    };
    open(std::string(feed_key::team_invitations), std::move(recipe), std::move(handlers), std::nullopt,
         std::move(done));
  }

  // Closes the feed under `key`: its channel left, its deliveries void, a
  // join still waiting for it given up. Its stored handlers stay.
  void remove(const std::string& key) {
    std::erase_if(pending_, [&](PendingJoin& join) {
      if (join.key != key) return false;
      if (client_) client_->unsubscribe(join.handle);
      join.done(std::unexpected(CloudFailure::cancellation()));
      return true;
    });
    const auto found = feeds_.find(key);
    if (found == feeds_.end()) return;
    Feed& feed = found->second;
    if (feed.live) feed.live->store(false);
    feed.live.reset();
    feed.on_change = nullptr;
    if (feed.handle && client_) client_->unsubscribe(*feed.handle);
    feed.handle.reset();
  }

  void unsubscribe(const std::string& key) {
    remove(key);
    if (live_keys().empty()) state_ = ConnectionState{};
  }

  void set_on_connection_state_change(std::function<void(ConnectionState)> callback) {
    on_state_change_ = std::move(callback);
  }
  void set_on_reconnected(std::function<void()> callback) { on_reconnected_ = std::move(callback); }
  void set_on_gap_detected(std::function<void(std::vector<std::string>)> callback) { on_gap_ = std::move(callback); }
  void set_on_backpressure_detected(std::function<void(std::uint64_t)> callback) {
    on_backpressure_ = std::move(callback);
  }

  RealtimeStatus status() {
    RealtimeStatus out;
    out.connection_state = state_;
    out.last_subscription_time = last_subscription_;
    out.total_messages_received = bookkeeping_.total_messages_received();
    out.backpressure_warnings = bookkeeping_.backpressure_warnings();
    out.detected_gaps = bookkeeping_.detected_gaps();
    out.channels = live_keys();
    out.last_message_time = bookkeeping_.last_message_time();
    if (client_) {
      const auto health = client_->health();
      out.last_traffic = std::max(health.last_message_at, health.last_heartbeat_ack);
    }
    out.has_stored_handlers = std::ranges::any_of(feeds_, [](const auto& entry) { return entry.second.stored; });
    out.recent_changes = bookkeeping_.processed_count();
    out.tracked_versions = bookkeeping_.tracked_versions();
    return out;
  }

  void refresh_token() {
    if (!client_) return;
    const auto config = manager_.realtime_config();
    if (config && config->access_token) client_->set_access_token(config->access_token->expose());
  }

 private:
  struct Feed {
    std::string table;
    bool stored = false;
    std::optional<rt::SubscriptionHandle> handle;
    Liveness live;
    RowChange on_change;
  };

  struct PendingJoin {
    std::string key;
    std::string table;
    rt::SubscriptionHandle handle;
    platform::Clock::Instant deadline;
    Liveness live;
    RowChange on_change;
    Completion done;
  };

  static std::string keyed(std::string_view table, ChangeKind kind, const std::string& id,
                           const std::string& updated_at) {
    std::string key = std::string(table) + ":" + std::string(kind_word(kind)) + ":" + id;
    if (kind != ChangeKind::remove) key += ":" + updated_at;
    return key;
  }

  // Inserts by id alone (a row is inserted once), updates by id and time.
  static std::string labelled_key(std::string_view table, ChangeKind kind, const std::string& id,
                                  const std::string& updated_at) {
    if (kind == ChangeKind::update) return keyed(table, kind, id, updated_at);
    return std::string(table) + ":" + std::string(kind_word(kind)) + ":" + id;
  }

  template <class Model>
  static Recipe<realtime::LabelRealtimeRecord, Model> label_recipe(std::string table, const std::string& noun,
                                                                   Model (*convert)(realtime::LabelRealtimeRecord)) {
    Recipe<realtime::LabelRealtimeRecord, Model> recipe;
    recipe.insert_failure = "Failed to decode " + noun + " insert: ";
    recipe.update_failure = "Failed to decode " + noun + " update: ";
    recipe.delete_failure = "Failed to extract ID from " + noun + " delete";
    recipe.key_of = [table](ChangeKind kind, const realtime::LabelRealtimeRecord& row) {
      return labelled_key(table, kind, row.id, row.updated_at);
    };
    recipe.convert = [convert](realtime::LabelRealtimeRecord row) -> std::expected<Model, std::string> {
      return convert(std::move(row));
    };
    recipe.table = std::move(table);
    return recipe;
  }

  void store_handlers(const std::string& key) { feeds_[key].stored = true; }

  template <class Record, class Model>
  void open(std::string key, Recipe<Record, Model> recipe, ChangeHandlers<Model> handlers,
            std::optional<std::string> filter, Completion done) {
    store_handlers(key);
    remove(key);
    if (stopping_) return done(std::unexpected(CloudFailure::cancellation()));
    auto config = manager_.realtime_config();
    if (!config) return done(std::unexpected(not_configured()));
    const bool moves_state = key == feed_key::notes;
    if (moves_state) update_state(ConnectionState{.kind = ConnectionState::Kind::connecting});
    if (auto ready = ensure_client(std::move(*config)); !ready) return done(std::unexpected(std::move(ready.error())));

    std::vector<rt::PostgresChangeConfig> configs;
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
      configs.push_back(
          rt::PostgresChangeConfig{.event = event, .schema = "public", .table = recipe.table, .filter = filter});
    }
    auto handle = client_->subscribe(std::move(configs));
    if (!handle) return done(std::unexpected(CloudFailure::of(handle.error())));

    std::string table = recipe.table;
    auto live = std::make_shared<std::atomic<bool>>(true);
    RowChange on_change = pipeline(std::move(recipe), std::move(handlers), live);
    pending_.push_back(PendingJoin{.key = std::move(key),
                                   .table = std::move(table),
                                   .handle = *handle,
                                   .deadline = clock_.monotonic_now() + subscription_join_timeout,
                                   .live = std::move(live),
                                   .on_change = std::move(on_change),
                                   .done = std::move(done)});
  }

  CloudResult<void> ensure_client(rt::RealtimeConfig config) {
    if (client_ && client_url_ == config.url) return {};
    client_.reset();
    const std::string url = config.url;
    config.decode_changes = false;
    auto fresh = std::make_shared<rt::RealtimeClient>(std::move(config), seams_.connection);
    if (auto connected = fresh->connect(); !connected) return std::unexpected(CloudFailure::of(connected.error()));
    client_ = std::move(fresh);
    client_url_ = url;
    return {};
  }

  template <class Record, class Model>
  RowChange pipeline(Recipe<Record, Model> recipe, ChangeHandlers<Model> handlers, Liveness live) {
    return [this, recipe = std::move(recipe), handlers = std::move(handlers), live = std::move(live)](
               ChangeKind kind, const nlohmann::json& new_row, const nlohmann::json& old_row) {
      if (auto warnings = bookkeeping_.record_message_received(); warnings && on_backpressure_) {
        deliver(nullptr, on_backpressure_, *warnings);
      }
      if (kind == ChangeKind::remove) {
        const auto id = old_row.is_object() ? old_row.find(recipe.delete_column) : old_row.end();
        if (!old_row.is_object() || id == old_row.end() || !id->is_string()) {
          spdlog::error("{}", recipe.delete_failure);
          return;
        }
        std::string deleted = id->template get<std::string>();
        if (recipe.key_of && !accept(keyed(recipe.table, kind, deleted, {}))) return;
        deliver(live, handlers.on_delete, std::move(deleted));
        return;
      }
      auto row = realtime::read_row<Record>(new_row);
      if (!row) {
        spdlog::error("{}{}", kind == ChangeKind::insert ? recipe.insert_failure : recipe.update_failure, row.error());
        return;
      }
      if (recipe.key_of && !accept(recipe.key_of(kind, *row))) return;
      bool gap = false;
      if constexpr (requires { row->version_number; }) {
        if (recipe.track_versions && kind == ChangeKind::update) {
          gap = bookkeeping_.track_note_version(row->id, row->version_number);
        }
      }
      const std::string id = row_id(*row);
      auto model = recipe.convert(std::move(*row));
      if (!model) {
        spdlog::error("{}{}", kind == ChangeKind::insert ? recipe.insert_failure : recipe.update_failure,
                      model.error());
        return;
      }
      if (gap && on_gap_) deliver(live, on_gap_, std::vector<std::string>{id});
      deliver(live, kind == ChangeKind::insert ? handlers.on_insert : handlers.on_update, std::move(*model));
    };
  }

  template <class Record>
  static std::string row_id(const Record& row) {
    if constexpr (requires { row.id; }) {
      return row.id;
    } else {
      return row.team_id;
    }
  }

  // The duplicate check and the marking: false for a key accepted in the
  // last minute.
  bool accept(std::string key) {
    if (bookkeeping_.is_duplicate(key)) return false;
    bookkeeping_.mark_processed(std::move(key));
    return true;
  }

  // Queues `handler(value)` on the GUI thread, in arrival order; with a
  // liveness flag, only while that feed is still live when it runs.
  template <class A>
  void deliver(const Liveness& live, const std::function<void(A)>& handler, A value) {
    if (!handler) return;
    QMetaObject::invokeMethod(
        &gui_,
        [live, handler, value = std::move(value)]() mutable {
          if (!live || live->load()) handler(std::move(value));
        },
        Qt::QueuedConnection);
  }

  void update_state(ConnectionState state) {
    state_ = state;
    if (on_state_change_) deliver(nullptr, on_state_change_, std::move(state));
  }

  std::vector<std::string> live_keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, feed] : feeds_) {
      if (feed.handle) keys.push_back(key);
    }
    return keys;
  }

  // ---- the thread -----------------------------------------------------------

  void run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      run_jobs();
      check_joins();
      if (client_) {
        if (auto event = client_->wait_event(poll_interval)) {
          handle(std::move(*event));
          while (!stop.stop_requested() && !jobs_waiting()) {
            auto more = client_->poll_event();
            if (!more) break;
            handle(std::move(*more));
          }
        }
      } else {
        std::unique_lock lock(jobs_mutex_);
        jobs_ready_.wait_for(lock, poll_interval, [&] { return !jobs_.empty() || stop.stop_requested(); });
      }
    }
    // Whatever still waits for an answer gets one.
    stopping_ = true;
    run_jobs();
    for (auto& join : std::exchange(pending_, {})) join.done(std::unexpected(CloudFailure::cancellation()));
  }

  bool jobs_waiting() {
    std::lock_guard lock(jobs_mutex_);
    return !jobs_.empty();
  }

  void run_jobs() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(jobs_mutex_);
      batch.swap(jobs_);
    }
    for (auto& job : batch) job();
  }

  void check_joins() {
    if (pending_.empty()) return;
    using Join = rt::JoinStatus::Kind;
    const auto now = clock_.monotonic_now();
    std::vector<std::pair<PendingJoin, rt::JoinStatus>> settled;
    std::erase_if(pending_, [&](PendingJoin& join) {
      auto status = client_ ? client_->join_status(join.handle) : rt::JoinStatus{};
      if (status.kind == Join::waiting && now < join.deadline) return false;
      settled.emplace_back(std::move(join), std::move(status));
      return true;
    });
    for (auto& [join, status] : settled) {
      switch (status.kind) {
        case Join::joined: {
          Feed& feed = feeds_[join.key];
          feed.table = join.table;
          feed.handle = join.handle;
          feed.live = std::move(join.live);
          feed.on_change = std::move(join.on_change);
          if (join.key == feed_key::notes) update_state(ConnectionState{.kind = ConnectionState::Kind::connected});
          last_subscription_ = clock_.wall_now();
          join.done({});
          break;
        }
        case Join::refused:
          client_->unsubscribe(join.handle);
          join.done(std::unexpected(CloudFailure::of(Error::realtime_subscription(status.reason))));
          break;
        case Join::gone:
          join.done(std::unexpected(CloudFailure::of(Error::realtime_subscription("subscription failed"))));
          break;
        case Join::waiting:
          // Left, so a confirmation still on its way joins nothing.
          client_->unsubscribe(join.handle);
          join.done(std::unexpected(join_timed_out()));
          break;
      }
    }
  }

  void handle(rt::RealtimeEvent event) {
    auto& variant = event.variant();
    if (auto* change = std::get_if<rt::events::Unknown>(&variant); change != nullptr && change->table) {
      route(*change);
    } else if (std::holds_alternative<rt::events::SubscriptionConfirmed>(variant)) {
      // Settled here, in arrival order, so the changes after it find the feed live.
      check_joins();
    } else if (std::holds_alternative<rt::events::Disconnected>(variant)) {
      if (state_.kind == ConnectionState::Kind::connected) update_state(ConnectionState{});
    } else if (std::holds_alternative<rt::events::Reconnected>(variant)) {
      bookkeeping_.forget_changes();
      if (!live_keys().empty() && state_.kind != ConnectionState::Kind::connected) {
        update_state(ConnectionState{.kind = ConnectionState::Kind::connected});
      }
      if (on_reconnected_) {
        QMetaObject::invokeMethod(&gui_, on_reconnected_, Qt::QueuedConnection);
      }
    }
  }

  void route(const rt::events::Unknown& change) {
    const auto kind = change.event_type ? change_kind(*change.event_type) : std::nullopt;
    if (!kind) return;
    for (auto& [key, feed] : feeds_) {
      if (feed.table != *change.table || !feed.on_change) continue;
      static const nlohmann::json none;
      const auto& payload = change.payload;
      const auto new_row = payload.is_object() && payload.contains("new") ? payload["new"] : none;
      const auto old_row = payload.is_object() && payload.contains("old") ? payload["old"] : none;
      feed.on_change(*kind, new_row, old_row);
      return;
    }
  }

  SupabaseClientManager& manager_;
  RealtimeServiceSeams seams_;
  const platform::Clock& clock_;
  QObject& gui_;

  std::mutex jobs_mutex_;
  std::condition_variable jobs_ready_;
  std::deque<std::function<void()>> jobs_;

  // Everything below lives on the service's thread.
  std::shared_ptr<rt::RealtimeClient> client_;
  std::string client_url_;
  std::map<std::string, Feed, std::less<>> feeds_;
  std::vector<PendingJoin> pending_;
  FeedBookkeeping bookkeeping_;
  ConnectionState state_;
  std::optional<platform::Clock::Time> last_subscription_;
  std::function<void(ConnectionState)> on_state_change_;
  std::function<void()> on_reconnected_;
  std::function<void(std::vector<std::string>)> on_gap_;
  std::function<void(std::uint64_t)> on_backpressure_;
  bool stopping_ = false;

  // Last: it starts running at once and is joined first.
  std::jthread thread_;
};

namespace {

template <class R>
QCoro::Task<R> awaited(QFuture<R> future) {
  co_return co_await future;
}

QCoro::Task<void> awaited_done(QFuture<bool> future) { (void)co_await future; }

}  // namespace

RealtimeService::RealtimeService(SupabaseClientManager& manager, RealtimeServiceSeams seams, QObject* parent)
    : QObject(parent), core_(std::make_shared<Core>(manager, std::move(seams), *this)) {
  // Every open channel carries the session's newest token.
  connect(&manager, &SupabaseClientManager::authSessionRefreshed, this,
          [core = core_.get()] { core->post([core] { core->refresh_token(); }); });
}

RealtimeService::~RealtimeService() { core_->stop(); }

// Opens a feed through one of the core's open operations.
template <class Handlers>
QCoro::Task<CloudResult<void>> feed_opening(RealtimeService::Core* core,
                                            void (RealtimeService::Core::*open)(Handlers,
                                                                                RealtimeService::Core::Completion),
                                            Handlers handlers) {
  return awaited(core->ask<CloudResult<void>>([core, open, handlers = std::move(handlers)](auto done) mutable {
    (core->*open)(std::move(handlers), std::move(done));
  }));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_notes(ChangeHandlers<models::Note> handlers) {
  return feed_opening(core_.get(), &Core::open_notes, std::move(handlers));
}

QCoro::Task<CloudResult<void>> RealtimeService::subscribe_to_directories(ChangeHandlers<models::Directory> handlers) {
  return feed_opening(core_.get(), &Core::open_directories, std::move(handlers));
}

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

QCoro::Task<void> RealtimeService::remove_subscription(std::string key) {
  return awaited_done(core_->ask<bool>([core = core_.get(), key = std::move(key)](auto done) {
    core->remove(key);
    done(true);
  }));
}

QCoro::Task<void> RealtimeService::unsubscribe(std::string key) {
  return awaited_done(core_->ask<bool>([core = core_.get(), key = std::move(key)](auto done) {
    core->unsubscribe(key);
    done(true);
  }));
}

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

QCoro::Task<RealtimeStatus> RealtimeService::status() {
  return awaited(core_->ask<RealtimeStatus>([core = core_.get()](auto done) { done(core->status()); }));
}

}  // namespace mw::services
