/*
 * Runs the application's calls on shared state: notebook work is posted to the store thread and
 * cloud work to the worker pool, with each body capturing a shared reference so that the state
 * outlives the caller. Cloud work first takes a turn on the client, then checks that the slot
 * still holds that client. Connecting and disconnecting go through one routine that swaps the
 * client in such a turn. Those changes, and changes of the key, advance an epoch by which late
 * answers about the account's key are recognised and dropped.
 */
#include "core/ffi/core.hpp"

#include <exception>
#include <future>
#include <stdexcept>
#include <utility>

#include "core/ffi/outcome.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi {

std::shared_ptr<MarblewickCore> MarblewickCore::make(platform::UserPaths paths,
                                                     std::shared_ptr<const platform::Clock> clock) {
  // The boot-time clock lives as long as the program: nothing owns it.
  if (!clock) clock = std::shared_ptr<const platform::Clock>(std::shared_ptr<void>(), &platform::boot_time_clock());
  // The object has to be shared from the start, because the call bodies use shared_from_this,
  // which throws on an object no shared_ptr owns.
  return std::make_shared<MarblewickCore>(Made{}, std::move(paths), std::move(clock));
}

// mirror_sync_ is built from paths_ and *clock_, and members are initialised in the order they are
// declared, so both must stay declared before it.
MarblewickCore::MarblewickCore(Made, platform::UserPaths paths, std::shared_ptr<const platform::Clock> clock)
    : paths_(std::move(paths)), clock_(std::move(clock)), mirror_sync_(paths_, *clock_) {}

// Defined here because the header only forward-declares SyncBaseStore, and a unique_ptr cannot
// delete an incomplete type.
MarblewickCore::~MarblewickCore() = default;

std::shared_ptr<CoreFuture> MarblewickCore::notebook_call(NotebookBody body) {
  return CoreFuture::make(store_, [self = shared_from_this(), body = std::move(body)]() mutable {
    const std::scoped_lock lock(self->notebook_mutex_);
    const auto& notebook = self->notebook_;
    if (!notebook) return CallOutcome::failed(FfiError::not_initialized());
    return body(*notebook);
  });
}

std::shared_ptr<CoreFuture> MarblewickCore::adopt_notebook(std::unique_ptr<local::LocalBackend> notebook,
                                                           std::filesystem::path data_path, InstallStep then) {
  return CoreFuture::make(store_, [self = shared_from_this(), notebook = std::move(notebook),
                                   data_path = std::move(data_path), then = std::move(then)]() mutable {
    return outcome_of(self->install(std::move(notebook), std::move(data_path), then));
  });
}

std::expected<void, FfiError> MarblewickCore::install_notebook(std::unique_ptr<local::LocalBackend> notebook,
                                                               std::filesystem::path data_path, InstallStep then) {
  // Starts out as success and is overwritten by the task. The captures by reference hold because
  // this frame stays until the task has run or been dropped, and a dropped task throws from the
  // wait, so the initial success is not returned for it.
  std::expected<void, FfiError> installed;
  wait_on_store([&] { installed = install(std::move(notebook), std::move(data_path), then); });
  return installed;
}

void MarblewickCore::wait_on_store(std::move_only_function<void()> task) {
  std::promise<void> done;
  auto answer = done.get_future();
  // The promise travels with the task: a task dropped unrun breaks it, and
  // the wait below ends with that.
  auto posted = store_->post([done = std::move(done), task = std::move(task)]() mutable {
    // Carries an exception over to the waiting thread, where get throws it again, instead of
    // letting it escape on the store thread.
    try {
      task();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  // A refused post throws before the wait; a task accepted but dropped later shows up in get as a
  // std::future_error.
  if (!posted) throw std::runtime_error("the core is shutting down");
  answer.get();
}

void MarblewickCore::run_on_notebook(NotebookStep step) {
  wait_on_store([this, &step] {
    const std::scoped_lock lock(notebook_mutex_);
    step(notebook_.get());
  });
}

namespace {

// A turn on a client: the client kept, and its operation lock held.
struct ClientTurnHeld {
  // Blocks until the operation lock is had. The client is declared first because the lock comes
  // from it, and destruction in reverse order unlocks before the reference is let go.
  explicit ClientTurnHeld(std::shared_ptr<supabase::SupabaseClient> held)
      : client(std::move(held)), operations(client->operation_lock()) {}
  std::shared_ptr<supabase::SupabaseClient> client;
  std::unique_lock<supabase::ClientLock> operations;
};

}  // namespace

std::shared_ptr<supabase::SupabaseClient> MarblewickCore::connected_client() const {
  const std::scoped_lock lock(cloud_mutex_);
  return cloud_client_;
}

MarblewickCore::CloudHold MarblewickCore::hold_cloud() {
  { const std::scoped_lock change_waiting(slot_change_mutex_); }
  // The slot may change while the turn is waited for: the turn is on the
  // client the slot holds once it is had.
  for (auto client = connected_client(); client; client = connected_client()) {
    // Waits with neither slot mutex held, so the slot can be swapped meanwhile. If it was, this
    // turn on the old client is dropped at the end of the pass and the loop waits for the new one;
    // an emptied slot ends the loop with a null client.
    auto held = std::make_shared<ClientTurnHeld>(client);
    if (connected_client() == client) return {std::move(held), client.get()};
  }
  return {};
}

Result<sync::SyncBaseStore*> MarblewickCore::sync_bases() {
  const std::scoped_lock lock(sync_bases_mutex_);
  // A failure leaves the slot empty, so the next call tries to open again. Once made, the store is
  // not replaced, which keeps the plain pointer valid after the lock is released.
  if (!sync_bases_) {
    if (!paths_.config_dir) return std::unexpected(Error::config("cannot determine the configuration directory"));
    auto opened = sync::SyncBaseStore::open(*paths_.config_dir);
    if (!opened) return std::unexpected(std::move(opened.error()));
    sync_bases_ = std::move(*opened);
  }
  return sync_bases_.get();
}

std::shared_ptr<std::mutex> MarblewickCore::note_push_lock(const std::string& note_id) {
  const std::scoped_lock lock(note_push_locks_mutex_);
  // Drops the entries whose mutex nobody holds any more; without this the map would grow by one
  // entry for each note id ever asked for.
  std::erase_if(note_push_locks_, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = note_push_locks_[note_id];
  // A new entry is an empty weak_ptr, so this answers null and a mutex is made. Two overlapping
  // pushes of note "n1" get the same mutex, which comes back unlocked: the caller locks it and
  // must keep the pointer for as long as it does.
  auto held = slot.lock();
  if (!held) {
    held = std::make_shared<std::mutex>();
    slot = held;
  }
  return held;
}

std::expected<void, FfiError> MarblewickCore::install(std::unique_ptr<local::LocalBackend> notebook,
                                                      std::filesystem::path data_path, InstallStep& then) {
  // A notebook opened before goes once the slot is let go.
  std::unique_ptr<local::LocalBackend> replaced;
  {
    const std::scoped_lock lock(notebook_mutex_);
    replaced = std::exchange(notebook_, std::move(notebook));
    // With a step given, the notebook must not be null, since it is dereferenced here. A failing
    // step returns before data_path_ is touched, so the path of the previous install stays
    // recorded.
    if (then) {
      if (auto done = then(*notebook_); !done) return done;
    }
  }
  const std::scoped_lock lock(data_path_mutex_);
  data_path_ = std::move(data_path);
  return {};
}

std::shared_ptr<CoreFuture> MarblewickCore::cloud_call(CloudBody body) {
  return CoreFuture::make(worker_pool(), [self = shared_from_this(), body = std::move(body)]() mutable {
    const CloudHold hold = self->hold_cloud();
    if (hold.client == nullptr) return CallOutcome::failed(FfiError::not_initialized());
    return body(*hold.client);
  });
}

std::shared_ptr<supabase::SupabaseClient> MarblewickCore::replace_cloud(
    std::unique_ptr<supabase::SupabaseClient> client, std::optional<std::string> user_email, CloudFarewell farewell,
    bool disconnecting) {
  // The change holds its place in line before it waits for its turn.
  const std::scoped_lock change(slot_change_mutex_);
  std::shared_ptr<supabase::SupabaseClient> current = connected_client();
  std::optional<ClientTurnHeld> turn;
  if (current) turn.emplace(current);
  // Runs with slot_change_mutex_ and the turn both held, so the farewell must not call hold_cloud,
  // connect_cloud or disconnect_cloud on this object: it would wait for itself.
  if (farewell && current) farewell(*current);
  {
    const std::scoped_lock lock(cloud_mutex_);
    cloud_client_ = std::move(client);
    user_email_ = std::move(user_email);
  }
  // What was noted about the account's key came through the old client, so a connect forgets it
  // too. A disconnect advances the epoch twice, since drop_key also forgets: 4 becomes 6.
  forget_account_key();
  if (disconnecting) {
    drop_key();
    clear_pending_version_syncs();
  }
  return current;
}

void MarblewickCore::connect_cloud(std::unique_ptr<supabase::SupabaseClient> client,
                                   std::optional<std::string> user_email) {
  // Let go here, after the turn, unless a call still holds it.
  const auto replaced = replace_cloud(std::move(client), std::move(user_email), CloudFarewell(), false);
}

void MarblewickCore::disconnect_cloud(CloudFarewell farewell) {
  const auto dropped = replace_cloud(nullptr, std::nullopt, std::move(farewell), true);
}

void MarblewickCore::disconnect_cloud() { disconnect_cloud(CloudFarewell()); }

std::optional<std::string> MarblewickCore::user_email() const {
  const std::scoped_lock lock(cloud_mutex_);
  return user_email_;
}

// Reads both under one lock, so that a client is not paired with the e-mail of another session, as
// two separate reads could do.
MarblewickCore::CloudSession MarblewickCore::cloud_session() const {
  const std::scoped_lock lock(cloud_mutex_);
  return {cloud_client_, user_email_};
}

// The key's bytes are wiped as the key held before is destroyed.
void MarblewickCore::hold_key(encryption::EncryptionKey key) {
  {
    // Waits for the with_key bodies already running to return; such a body must therefore not call
    // this or drop_key.
    std::unique_lock lock(key_mutex_);
    master_key_.reset();
    master_key_.emplace(std::move(key));
  }
  forget_account_key();
}

void MarblewickCore::drop_key() {
  {
    std::unique_lock lock(key_mutex_);
    master_key_.reset();
  }
  forget_account_key();
}

MarblewickCore::AccountKeyNote MarblewickCore::account_key() const {
  const std::scoped_lock lock(account_key_mutex_);
  return account_key_;
}

void MarblewickCore::note_account_key(AccountKey state, std::uint64_t epoch) {
  const std::scoped_lock lock(account_key_mutex_);
  // An answer asked for at epoch 4 is dropped if the key or client changed meanwhile and the epoch
  // is now 5.
  if (account_key_.epoch == epoch) account_key_.state = state;
}

void MarblewickCore::forget_account_key() {
  const std::scoped_lock lock(account_key_mutex_);
  account_key_ = {.state = AccountKey::unknown, .epoch = account_key_.epoch + 1};
}

bool MarblewickCore::is_initialized() {
  std::unique_lock lock(notebook_mutex_, std::try_to_lock);
  return lock.owns_lock() && notebook_ != nullptr;
}

bool MarblewickCore::try_cloud_connected() const {
  std::shared_ptr<supabase::SupabaseClient> client;
  {
    std::unique_lock lock(cloud_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    client = cloud_client_;
  }
  if (!client) return false;
  // The turn is only tested and let go on return, so the answer may be out of date by the time the
  // caller acts on it.
  std::unique_lock turn(client->operation_lock(), std::try_to_lock);
  return turn.owns_lock();
}

bool MarblewickCore::try_notebook_supports_realtime() {
  std::unique_lock lock(notebook_mutex_, std::try_to_lock);
  return lock.owns_lock() && notebook_ != nullptr && notebook_->supports_realtime();
}

void MarblewickCore::set_update_source(UpdateSource source) {
  const std::scoped_lock lock(update_source_mutex_);
  update_source_ = std::move(source);
}

std::optional<MarblewickCore::UpdateSource> MarblewickCore::update_source() const {
  const std::scoped_lock lock(update_source_mutex_);
  return update_source_;
}

std::expected<std::filesystem::path, FfiError> MarblewickCore::data_dir() const {
  {
    const std::scoped_lock lock(data_path_mutex_);
    if (data_path_) return *data_path_;
  }
  if (auto home = paths_.home_data_dir()) return *home;
  return std::unexpected(FfiError{FfiErrorKind::IoError, "cannot determine home directory and no data path configured"});
}

MarblewickCore::PendingVersionSyncs MarblewickCore::pending_version_syncs() const {
  const std::scoped_lock lock(pending_version_syncs_mutex_);
  // Answers a copy, so the caller can walk it without the lock and does not see later changes.
  return pending_version_syncs_;
}

void MarblewickCore::set_pending_version_sync(std::string note_id, std::int64_t version) {
  const std::scoped_lock lock(pending_version_syncs_mutex_);
  pending_version_syncs_.insert_or_assign(std::move(note_id), version);
}

void MarblewickCore::remove_pending_version_sync(std::string_view note_id) {
  const std::scoped_lock lock(pending_version_syncs_mutex_);
  if (auto found = pending_version_syncs_.find(note_id); found != pending_version_syncs_.end()) {
    pending_version_syncs_.erase(found);
  }
}

std::optional<std::int64_t> MarblewickCore::take_pending_version_sync(std::string_view note_id) {
  // Lookup and removal share one lock, so two callers cannot both take an entry: with "n1" at 7,
  // the first gets 7 and the second none.
  const std::scoped_lock lock(pending_version_syncs_mutex_);
  auto found = pending_version_syncs_.find(note_id);
  if (found == pending_version_syncs_.end()) return std::nullopt;
  // Read before the erase, which invalidates the iterator.
  const std::int64_t version = found->second;
  pending_version_syncs_.erase(found);
  return version;
}

void MarblewickCore::clear_pending_version_syncs() {
  const std::scoped_lock lock(pending_version_syncs_mutex_);
  pending_version_syncs_.clear();
}

}  // namespace mw::ffi
