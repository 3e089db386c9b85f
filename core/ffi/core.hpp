#pragma once

// The one object the desktop application holds: the state every method of
// the boundary shares. The open notebook belongs to the object's store
// thread, so notebook calls run one at a time in the order of their first
// polls; the other slots sit behind short locks, taken in the order cloud
// client, notebook, key when more than one is needed. A cloud call's turn
// on the client is the client's own operation lock, which no wait between
// a request's tries holds.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/encryption/content_encryption.hpp"
#include "core/error/error.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/ffi/futures.hpp"
#include "core/local/local_backend.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "core/sync/mirror_sync.hpp"
#include "core/update/update_source.hpp"

namespace mw::supabase {
class SupabaseClient;
}
namespace mw::sync {
class SyncBaseStore;
}

namespace mw::ffi {

class MarblewickCore : public std::enable_shared_from_this<MarblewickCore> {
  struct Made {};

 public:
  // Opens nothing: the notebook stays closed until one is adopted. `paths`
  // are the only place the object learns the user's directories from. It
  // is always shared: every call's body holds it, so a call may outlive the
  // application's own reference. `clock` (null: the boot-time clock) is
  // what the cloud session's expiry is measured on.
  [[nodiscard]] static std::shared_ptr<MarblewickCore> make(platform::UserPaths paths,
                                                            std::shared_ptr<const platform::Clock> clock = nullptr);
  MarblewickCore(Made, platform::UserPaths paths, std::shared_ptr<const platform::Clock> clock);
  ~MarblewickCore();
  MarblewickCore(const MarblewickCore&) = delete;
  MarblewickCore& operator=(const MarblewickCore&) = delete;

  using NotebookBody = std::move_only_function<CallOutcome(local::LocalBackend& notebook)>;

  // A future whose body runs on the open notebook, holding it to the end;
  // `NotInitialized` when none is open by the time it runs.
  [[nodiscard]] std::shared_ptr<CoreFuture> notebook_call(NotebookBody body);

  // What is done on a notebook just put in the slot, while the slot still
  // holds it; a failure keeps it there but records no data path.
  using InstallStep = std::move_only_function<std::expected<void, FfiError>(local::LocalBackend& notebook)>;

  // Puts `notebook` in the slot (the one open before is let go after the
  // slot), runs `then` on it and records the data path it came from, on
  // the store thread after every earlier call.
  [[nodiscard]] std::shared_ptr<CoreFuture> adopt_notebook(std::unique_ptr<local::LocalBackend> notebook,
                                                           std::filesystem::path data_path, InstallStep then = {});
  // The same from a thread other than the store thread, which it waits for;
  // never from a call on the notebook (it would wait for itself).
  [[nodiscard]] std::expected<void, FfiError> install_notebook(std::unique_ptr<local::LocalBackend> notebook,
                                                               std::filesystem::path data_path, InstallStep then);

  // Whether a notebook is open; false while a call holds it, without waiting.
  [[nodiscard]] bool is_initialized();
  [[nodiscard]] std::uint64_t get_pending_sync_count() const noexcept { return 0; }

  // The data path of the open notebook, else the home's ".marblewick".
  [[nodiscard]] std::expected<std::filesystem::path, FfiError> data_dir() const;
  // Meant to tell a file watcher of the core's own writes; no watcher here
  // keeps such a registry, so it does nothing.
  void record_written_path(std::string_view) const noexcept {}

  [[nodiscard]] const platform::UserPaths& paths() const noexcept { return paths_; }
  // Outlives every client the object holds.
  [[nodiscard]] const platform::Clock& clock() const noexcept { return *clock_; }

  // The version numbers of notes whose last push the cloud has not
  // confirmed yet, by note id.
  // Each is kept in the notebook's Meta rows too, under this prefix and the
  // note's id, and read back when the notebook opens.
  static constexpr std::string_view pending_version_sync_prefix = "pending_vsync:";
  using PendingVersionSyncs = std::map<std::string, std::int64_t, std::less<>>;
  [[nodiscard]] PendingVersionSyncs pending_version_syncs() const;
  // Replaces the note's entry, if it has one.
  void set_pending_version_sync(std::string note_id, std::int64_t version);
  void remove_pending_version_sync(std::string_view note_id);
  // Removes the note's entry and answers its version; none without one.
  [[nodiscard]] std::optional<std::int64_t> take_pending_version_sync(std::string_view note_id);
  void clear_pending_version_syncs();

  using CloudBody = std::move_only_function<CallOutcome(supabase::SupabaseClient& client)>;

  // A future whose body runs on the connected cloud client, on the worker
  // pool, with a turn on it (hold_cloud) to the end; `NotInitialized` when
  // none is connected by the time it runs. In the order of the slots, a
  // body may wait for a notebook call and take the key; a notebook call
  // never takes this slot.
  [[nodiscard]] std::shared_ptr<CoreFuture> cloud_call(CloudBody body);

  // Puts a signed-in client and its user's e-mail in the slot; a client
  // connected before is let go once no call holds it.
  void connect_cloud(std::unique_ptr<supabase::SupabaseClient> client, std::optional<std::string> user_email);
  // Empties the client slot, the e-mail, the vault key and the pending
  // version syncs, in that order, with a turn on the client held
  // throughout so that no cloud call sees half of it. `farewell` runs
  // first on the client being let go, if there is one (a sign-out's
  // logout), in that turn.
  using CloudFarewell = std::move_only_function<void(supabase::SupabaseClient& client)>;
  void disconnect_cloud(CloudFarewell farewell);
  void disconnect_cloud();
  [[nodiscard]] std::optional<std::string> user_email() const;
  // The connected client (null when none) and the signed-in e-mail, read
  // without a turn: for reading the session, which has a lock of its own,
  // while a call waits on the network.
  struct CloudSession {
    std::shared_ptr<supabase::SupabaseClient> client;
    std::optional<std::string> user_email;
  };
  [[nodiscard]] CloudSession cloud_session() const;
  // Whether a client is connected, without waiting: false while a call
  // has its turn on it (not while that call waits between tries).
  [[nodiscard]] bool try_cloud_connected() const;
  // Whether the open notebook takes realtime changes, without waiting:
  // false while none is open or a call holds it.
  [[nodiscard]] bool try_notebook_supports_realtime();

  // The periodic mirror pass's schedule, on the object's clock.
  template <class Body>
  decltype(auto) with_mirror_sync(Body&& body) {
    const std::scoped_lock lock(mirror_mutex_);
    return std::forward<Body>(body)(mirror_sync_);
  }

  // What self-update trusts and reaches; none set: this build's own.
  using UpdateSource = update::UpdateSource;
  void set_update_source(UpdateSource source);
  [[nodiscard]] std::optional<UpdateSource> update_source() const;
  // `body` gets the connected client (null when none), with a turn on it,
  // and the signed-in e-mail (null when none).
  template <class Body>
  decltype(auto) with_cloud(Body&& body) {
    const CloudHold hold = hold_cloud();
    const std::optional<std::string> email = hold.client != nullptr ? user_email() : std::nullopt;
    return std::forward<Body>(body)(hold.client, email ? &*email : nullptr);
  }

  // ---- for bodies on the worker pool that take one slot at a time
  // (core/ffi/cloud/frame.hpp) ----
  // A turn on the connected client, as long as `turn` lives; `client` null
  // when none is connected. The turn is the client's operation lock: held
  // from one request to the next, let go for every wait between a
  // request's tries, so that a call in an outage holds up no other for
  // its back-off. The client lives while a turn on it does, even once
  // disconnected.
  struct CloudHold {
    std::shared_ptr<void> turn;
    supabase::SupabaseClient* client = nullptr;
  };
  [[nodiscard]] CloudHold hold_cloud();
  // Runs `step` on the open notebook (null while none is), on the store
  // thread after every call posted before, and waits for it; what `step`
  // throws is thrown here. Never from a call on the notebook (it would wait
  // for itself), and never while holding the client slot or the key.
  using NotebookStep = std::move_only_function<void(local::LocalBackend* notebook)>;
  void run_on_notebook(NotebookStep step);
  // The daemon's sync bases ("sync_state.db" in the configuration
  // directory), opened at the first call that asks; the store outlives
  // every caller, as the object does.
  [[nodiscard]] Result<sync::SyncBaseStore*> sync_bases();
  // The lock that orders the pushes of one note; the same object for one
  // id while anyone holds it.
  [[nodiscard]] std::shared_ptr<std::mutex> note_push_lock(const std::string& note_id);
  // Where the cloud's note changes are applied: one at a time, in the order
  // of their first polls, so that a note's older change never lands after
  // a newer one.
  [[nodiscard]] const std::shared_ptr<SerialLane>& note_changes_lane() const noexcept { return note_changes_; }

  // The vault key. Calls that encrypt or decrypt share it; `body` gets the
  // key, or null while the vault is locked, and the vault's own calls wait
  // until it returns.
  template <class Body>
  decltype(auto) with_key(Body&& body) const {
    std::shared_lock lock(key_mutex_);
    return std::forward<Body>(body)(master_key_ ? &*master_key_ : nullptr);
  }
  // The same without waiting, for callers on the application's thread:
  // none while the key is being replaced.
  template <class Body>
  auto try_with_key(Body&& body) const -> std::optional<decltype(body(nullptr))> {
    std::shared_lock lock(key_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return std::forward<Body>(body)(master_key_ ? &*master_key_ : nullptr);
  }
  // Puts `key` in the slot; the key held before is wiped.
  void hold_key(encryption::EncryptionKey key);
  // Empties the slot, wiping the key.
  void drop_key();

  // What the cloud said of the account's key against this device's
  // (core/ffi/cloud/account_key.hpp): unknown until asked, and again
  // whenever the client or the key changes. `epoch` counts those changes,
  // so that an answer read before one is not kept after it.
  enum class AccountKey : std::uint8_t { unknown, plain, held, locked, missing, other };
  struct AccountKeyNote {
    AccountKey state = AccountKey::unknown;
    std::uint64_t epoch = 0;
  };
  [[nodiscard]] AccountKeyNote account_key() const;
  // Kept only while `epoch` is still the current one.
  void note_account_key(AccountKey state, std::uint64_t epoch);

 private:
  // The client in the slot now, read under the slot's short lock.
  [[nodiscard]] std::shared_ptr<supabase::SupabaseClient> connected_client() const;
  // Puts `client` and `user_email` in the slot in a turn on the client
  // being replaced, after `farewell` has run on it, and when
  // `disconnecting` empties the key and the pending version syncs too;
  // answers the client replaced.
  std::shared_ptr<supabase::SupabaseClient> replace_cloud(std::unique_ptr<supabase::SupabaseClient> client,
                                                          std::optional<std::string> user_email,
                                                          CloudFarewell farewell, bool disconnecting);
  // Posts `task` to the store thread and waits for it to end.
  void wait_on_store(std::move_only_function<void()> task);
  [[nodiscard]] std::expected<void, FfiError> install(std::unique_ptr<local::LocalBackend> notebook,
                                                      std::filesystem::path data_path, InstallStep& then);

  const platform::UserPaths paths_;
  const std::shared_ptr<const platform::Clock> clock_;
  std::shared_ptr<StoreLane> store_ = std::make_shared<StoreLane>();
  const std::shared_ptr<SerialLane> note_changes_ = std::make_shared<SerialLane>(worker_pool());

  // Held by whichever body runs on the notebook; is_initialized only tries it.
  std::mutex notebook_mutex_;
  std::unique_ptr<local::LocalBackend> notebook_;  // guarded by notebook_mutex_, written on the store thread

  // A connect or disconnect holds slot_change_mutex_ while it waits for its
  // turn, and every turn passes it first: a long run of short turns (a bulk
  // pull's notes) cannot keep a disconnect waiting for the whole run, which
  // an unfair lock alone allows.
  mutable std::mutex slot_change_mutex_;
  // Held only to read or replace the two below, never across a request.
  mutable std::mutex cloud_mutex_;
  std::shared_ptr<supabase::SupabaseClient> cloud_client_;  // guarded by cloud_mutex_
  std::optional<std::string> user_email_;                   // guarded by cloud_mutex_

  mutable std::shared_mutex key_mutex_;
  std::optional<encryption::EncryptionKey> master_key_;  // guarded by key_mutex_; present while the vault is open

  // Changed with the key or the client, never while holding their locks.
  mutable std::mutex account_key_mutex_;
  AccountKeyNote account_key_;  // guarded by account_key_mutex_
  void forget_account_key();

  std::mutex mirror_mutex_;
  MirrorSyncCoordinator mirror_sync_;  // guarded by mirror_mutex_

  mutable std::mutex update_source_mutex_;
  std::optional<UpdateSource> update_source_;  // guarded by update_source_mutex_

  mutable std::mutex data_path_mutex_;
  std::optional<std::filesystem::path> data_path_;  // guarded by data_path_mutex_

  mutable std::mutex pending_version_syncs_mutex_;
  PendingVersionSyncs pending_version_syncs_;  // guarded by pending_version_syncs_mutex_

  std::mutex sync_bases_mutex_;
  std::unique_ptr<sync::SyncBaseStore> sync_bases_;  // guarded by sync_bases_mutex_ until made, then thread-safe

  std::mutex note_push_locks_mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> note_push_locks_;  // guarded by note_push_locks_mutex_
};

}  // namespace mw::ffi
