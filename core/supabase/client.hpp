#pragma once

// SupabaseClient: the back end that keeps the notebook in the hosted
// backend. It holds the endpoint, the public key, one HTTP client whose
// connections every request reuses (connect time-out 10 s, total 30 s), the
// session, the user's root directory and the retry settings; and sends
// every table request through one set of helpers: the token check, the
// REST URL with its form-encoded query, the JSON body and `Prefer`, the
// `apikey` and bearer headers (the public key as bearer while signed out),
// the retrying send, and a 401 turned into Supabase "authentication
// rejected" (never a refresh: the session is renewed by time alone).
//
// Construction:
//   - `connect` signs in when given both an e-mail and a password, then finds
//     or creates the user's root directory. Without credentials it runs that
//     step anonymously, which the backend's access rules refuse
//     ("authentication rejected"): a caller with a stored session uses
//     `create`, `restore_auth`, then `ensure_root_directory` and
//     `set_root_directory_id`.
//   - `create` builds the client without a session or a root directory.
//
// A POST that timed out may have been committed: the retry sends it again
// and can insert the row twice (the root directory's creation included).
//
// Thread safety: every operation holds the client's lock from its token
// check to its last reply, so two refreshes never overlap, but lets go of
// it while it waits between two tries of a request; any thread may call.
// What only reads the session (user, tokens, device, root directory) takes
// a lock of its own that no network exchange holds, so it never waits on
// one. Tokens stay in SecretStrings, out of every log line, error and
// debug text.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/auth/auth_tokens.hpp"
#include "core/net/form_encoding.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/platform/user_paths.hpp"
#include "core/backend/core_backend.hpp"
#include "core/supabase/client_lock.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/realtime/connection.hpp"
#include "core/supabase/retry.hpp"
#include "core/supabase/rows/account_text_rows.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/label_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/sync_rows.hpp"
#include "core/supabase/rows/team_rows.hpp"
#include "core/supabase/session.hpp"

namespace mw::supabase {

// Where a session shared with other programs is kept (their token store),
// which is the one record of who is signed in. Before each request the
// client reads it: the same user under another refresh token (renewed
// elsewhere, or signed in again) is taken; no session there, or another
// user's, ends this client's session (told once through `left`), and its
// requests are refused until a session is installed again. A renewal is
// kept through `keep`, which stores it only over the session it renewed;
// when the store holds another session instead, that one is followed as
// above and the renewal dropped. A refresh token the service refused is
// taken as spent: the client offers it no more (the service may end the
// whole session when a spent token comes back), takes what another program
// kept meanwhile, and else tells `refused` once, with the refused session.
// All are called with the operation lock held; any may be empty.
struct SessionKeeper {
  std::function<Result<std::optional<AuthTokens>>()> read;
  std::function<Result<RenewalKept>(const SecretString& spent, const AuthTokens& renewed)> keep;
  std::function<void(const AuthTokens&)> refused;
  std::function<void(const std::optional<AuthTokens>& stored)> left;
};

// What the client runs on; tests give fakes.
struct ClientSeams {
  std::shared_ptr<net::HttpClient> http;   // null: a libcurl client of its own
  const platform::Clock* clock = nullptr;  // null: the boot-time clock
  platform::Sleeper* sleeper = nullptr;    // null: the machine's
  RetryConfig retry;
  // The user's directories: a mirror copy never lands among this system's
  // own files there (the home data directory, the configuration directory).
  platform::UserPaths user_paths;
  // What the realtime connection runs on (null transport: the real one).
  realtime::RealtimeSeams realtime;
  // Every refused reply comes back as it came, with its body (the server's
  // message and code) and a 401 as a 401, for callers that judge a refusal
  // themselves.
  bool answer_refusals = false;
  // Empty: the session is this client's alone.
  SessionKeeper session_keeper;
};

// While one lives, the REST requests this thread sends through any client
// go once, without the retries: for a caller that runs again soon anyway
// and whose thread must not sit out the waits between tries (the daemon's
// fallback poll, whose loop would notice the network's return meanwhile).
// They nest.
class SingleAttempts {
 public:
  SingleAttempts() noexcept;
  ~SingleAttempts();
  SingleAttempts(const SingleAttempts&) = delete;
  SingleAttempts& operator=(const SingleAttempts&) = delete;
};

// A directory to insert under an id of its own (`add_directory_with_id`).
struct DirectoryWithId {
  std::string directory_id;
  std::string parent_id;
  std::string name;
  std::int64_t sort_order = 0;
};

class SupabaseClient final : public CoreBackend {
 public:
  // The endpoint loses every trailing "/"; nothing else is checked here
  // (a URL that does not parse fails each request without sending it).
  [[nodiscard]] static std::unique_ptr<SupabaseClient> create(std::string_view base_url, std::string_view anon_key,
                                                              ClientSeams seams = {});
  [[nodiscard]] static Result<std::unique_ptr<SupabaseClient>> connect(std::string_view base_url,
                                                                       std::string_view anon_key,
                                                                       std::optional<std::string> email,
                                                                       std::optional<SecretString> password,
                                                                       ClientSeams seams = {});

  // The id of the user's root directory (the "directories" row whose
  // parent is "root"): the first such row, else one created now (a new
  // version-7 id, named "Root", with the session's user id when there is
  // one). Does not store it.
  [[nodiscard]] Result<std::string> ensure_root_directory();
  void set_root_directory_id(std::string id);

  // Installs a stored session (expiring at its stored time, an empty e-mail
  // none) and refreshes it at once when it is due; the session stays even
  // when that refresh fails.
  [[nodiscard]] Result<void> restore_auth(const AuthTokens& tokens);
  // Refreshes the session when less than 300 s of its access token are
  // left; a failed refresh sends nothing more and keeps the session. Once
  // the service refused its refresh token, fails at once without sending
  // it again, until another session is installed.
  [[nodiscard]] Result<void> ensure_valid_token();
  // Called with each new access token after a refresh (the realtime
  // connection's hook); its failures are its own.
  void set_token_listener(std::function<void(const SecretString&)> listener);
  // From now on the session follows `keeper` (see SessionKeeper): for a
  // client whose session was made before it was the store's.
  void set_session_keeper(SessionKeeper keeper);

  // The operation lock, for a caller that makes several operations one
  // turn (the desktop core's client slot): each operation takes it again
  // on the holder's thread, and every wait between a request's tries lets
  // it go, the turn's hold with it.
  [[nodiscard]] ClientLock& operation_lock() const noexcept { return mutex_; }

  // Signs out: with an access token, POST "/auth/v1/logout" (its answer
  // unread; a transport failure only WARN "Logout API call failed —
  // clearing local auth state anyway"); then the session is emptied,
  // whatever happened. Never fails.
  void logout();

  [[nodiscard]] std::optional<std::string> user_id() const;
  [[nodiscard]] std::optional<std::uint64_t> session_expires_at_unix() const;
  // The session as a token store keeps it, read now: after a refresh its
  // rotated tokens, which are what the next run must resume from. No
  // e-mail reads as empty, no expiry as 0; none without both tokens and a
  // user id.
  [[nodiscard]] std::optional<AuthTokens> session_tokens() const;
  [[nodiscard]] const std::string& base_url() const noexcept { return base_url_; }

  // ---- the request helpers, for the client's operations ----------------
  // Each runs the token check, sends through execute_with_retry and turns a
  // 401 into "authentication rejected" (not with `answer_refusals`); the
  // reply comes back whatever its status otherwise. Bodies are JSON texts.
  [[nodiscard]] Result<net::HttpResponse> get_with_query(std::string_view table, const net::FormPairs& query);
  // Prefer "return=representation".
  [[nodiscard]] Result<net::HttpResponse> post(std::string_view table, std::string body);
  // The same for a body that holds a secret, kept in wiped memory.
  [[nodiscard]] Result<net::HttpResponse> post(std::string_view table, SecretString body);
  // Prefer "return=representation," and `preference`.
  [[nodiscard]] Result<net::HttpResponse> post_with_prefer(std::string_view table, std::string body,
                                                           std::string_view preference);
  [[nodiscard]] Result<net::HttpResponse> patch(std::string_view table, const net::FormPairs& query, std::string body);
  // As `patch`, with the body of a refused reply read too (for the
  // operations whose failure quotes it).
  [[nodiscard]] Result<net::HttpResponse> patch_keeping_refusal(std::string_view table, const net::FormPairs& query,
                                                                std::string body);
  [[nodiscard]] Result<net::HttpResponse> remove(std::string_view table, const net::FormPairs& query);
  // POST with Prefer exactly `prefer`.
  [[nodiscard]] Result<net::HttpResponse> post_preferring(std::string_view table, std::string body,
                                                          std::string_view prefer);
  // PATCH with Prefer exactly `prefer`; the reply whatever its status.
  [[nodiscard]] Result<net::HttpResponse> patch_preferring(std::string_view table, const net::FormPairs& query,
                                                           std::string body, std::string_view prefer);
  // POST "/rest/v1/rpc/<name>" with a JSON body. The reply comes back
  // whatever its status, a 401 included: a procedure's caller judges it.
  [[nodiscard]] Result<net::HttpResponse> post_rpc(std::string_view name, std::string body);
  // Any request of `table` ("GET", "HEAD", "POST", "PATCH" or "DELETE") with
  // PostgREST's row range, Prefer and single-object Accept beside the query.
  // The reply comes back whatever its status, a refusal's body and a 401
  // included: the caller judges it.
  [[nodiscard]] Result<net::HttpResponse> send_postgrest(std::string method, std::string_view table,
                                                         const net::FormPairs& query, const PostgrestHeaders& headers,
                                                         std::optional<std::string> body = std::nullopt);
  // PATCH with Prefer "return=representation", the changed rows decoded.
  // Non-2xx: ERROR "PATCH request with returning failed" and Supabase
  // "Update operation failed"; rows that do not decode: ERROR "PATCH
  // response deserialization failed: ..." with a body_preview of 500
  // characters and Supabase "PATCH response decode error: ... (body: <200
  // characters>)".
  template <class Row>
  [[nodiscard]] Result<std::vector<Row>> patch_returning(std::string_view table, const net::FormPairs& query,
                                                         std::string body) {
    std::lock_guard lock(mutex_);
    auto text = patch_returning_body(table, query, std::move(body));
    if (!text) return std::unexpected(std::move(text.error()));
    return rows_of_text<Row>(text->expose(), "PATCH response", "patch_returning_decode_failed", "PATCH response");
  }

  // ---- CoreBackend ------------------------------------------------------
  [[nodiscard]] std::string root_id() const override;
  [[nodiscard]] std::optional<SyncJob> sync_job() const override { return std::nullopt; }
  [[nodiscard]] bool supports_version_history() const override { return true; }
  [[nodiscard]] bool supports_realtime() const override { return true; }
  [[nodiscard]] bool supports_cloud_encryption() const override { return true; }
  [[nodiscard]] std::optional<std::string> current_device_id() const override;
  void set_current_device_id(std::optional<std::string> device_id) override;
  // The hosted client keeps no file index: the handle is dropped.
  void set_file_index(FileIndexHandle index) override;
  // The last sync time lives in this object only: never written anywhere,
  // never checked, untouched by sync_since.
  [[nodiscard]] Result<std::optional<std::string>> last_sync_at(const ops::LastSyncAt&) override;
  [[nodiscard]] Result<void> set_last_sync_at(const ops::SetLastSyncAt& request) override;

  // ---- Notes: listing, content, creation, removal and edits (notes.cpp) ----
  // Reads ask for live rows only ("deleted_at" null); ids go out in lower
  // case and come back in messages and log fields as the caller gave them.
  // An edit succeeds on any 2xx, whether or not a live row matched.
  [[nodiscard]] Result<std::vector<Note>> fetch_notes(const ops::FetchNotes& request) override;
  // NotFound "note <id>" without a live row; null content reads as "".
  [[nodiscard]] Result<std::string> fetch_note_content(const ops::FetchNoteContent& request) override;
  // Neither the directory nor the name is checked: the server decides.
  [[nodiscard]] Result<Note> add_note(const ops::AddNote& request) override;
  // Idempotent: the id is sent as given; an id already stored answers the
  // stored row (read back live, so a tombstoned id fails "Note not found
  // after insert"). A refusal says its status: "Failed to add note with ID:
  // HTTP 409".
  [[nodiscard]] Result<Note> add_note_with_id(const ops::AddNoteWithId& request) override;
  // The same, the row marked sealed (with `encryption_version`) from the
  // insert on, so that no device ever sees its text as plain.
  [[nodiscard]] Result<Note> add_sealed_note_with_id(const ops::AddNoteWithId& request,
                                                     std::int64_t encryption_version);
  // Deletes the note's rows in the six dependent tables (a failed one is a
  // WARN and the next follows), then leaves a tombstone.
  [[nodiscard]] Result<void> remove_note(const ops::RemoveNote& request) override;
  [[nodiscard]] Result<void> rename_note(const ops::RenameNote& request) override;
  // Sends the content with its SHA-256; neither reads nor raises the version.
  [[nodiscard]] Result<void> update_note_content(const ops::UpdateNoteContent& request) override;
  [[nodiscard]] Result<void> move_note(const ops::MoveNote& request) override;
  [[nodiscard]] Result<void> reorder_note(const ops::ReorderNote& request) override;
  // The live row's sealed "content" replaced by the same text sealed again
  // (under a new key), with `content_hash` (the new key's hash of the same
  // text), only while the row is still at `version`: its version stays,
  // since the text did not change. NotFound "note <id>" when no live row
  // holds that version (removed, or edited since).
  [[nodiscard]] Result<void> replace_sealed_content(std::string_view note_id, std::int64_t version, std::string sealed,
                                                    std::string content_hash);
  [[nodiscard]] Result<void> soft_delete_note(std::string_view note_id);
  // True for a removed note; false for a live one and for an unknown id.
  [[nodiscard]] Result<bool> is_note_tombstoned(std::string_view note_id);
  // Clears the tombstone of a removed note: it is live again, without the
  // links and history its removal took. A live or unknown note is left as
  // it is.
  [[nodiscard]] Result<void> revive_note(std::string_view note_id);

  // ---- the sync daemon's reads (daemon_reads.cpp) ----
  // Every live note of the user, without content, in the server's order.
  // Refused: ERROR "Failed to fetch all notes from Supabase" with
  // error_type=fetch_all_notes_failed and status_code=, and Supabase
  // "Failed to fetch all notes".
  [[nodiscard]] Result<std::vector<Note>> fetch_all_notes();

  // ---- Note flags and the activity log (note_flags.cpp) ----
  // An absent alias or encryption version is sent as null: it clears the
  // column.
  [[nodiscard]] Result<void> update_note_alias(const ops::UpdateNoteAlias& request) override;
  [[nodiscard]] Result<void> set_note_encryption_status(const ops::SetNoteEncryptionStatus& request) override;
  // Writes the live row's pin as given; a refusal is Supabase "Failed to set
  // note pin state", with its ERROR line.
  [[nodiscard]] Result<void> set_note_pin(std::string_view note_id, bool pinned);
  // Reads the live row's pin, writes the opposite (by id alone) and answers
  // it; NotFound "Note not found: <id>" without a live row.
  [[nodiscard]] Result<bool> toggle_note_pin(const ops::ToggleNotePin& request) override;
  // True without a live row; refused: "get note sync failed: <status>",
  // with no log line.
  [[nodiscard]] Result<bool> get_note_sync(const ops::GetNoteSync& request) override;
  [[nodiscard]] Result<void> set_note_sync(const ops::SetNoteSync& request) override;
  // One "logs" row for the session's user (signed out: without the key).
  [[nodiscard]] Result<void> log(const ops::Log& request) override;

  // ---- Directories (directories.cpp) ----
  // Both deletions walk the subtree depth first with a stack of their own
  // (a deep tree needs no call stack) and keep the directories they met:
  // a tree that `move_directory` bent into a cycle ends with Supabase
  // "directory cycle detected at <id>" instead of running on.
  [[nodiscard]] Result<Directory> fetch_directory(const ops::FetchDirectory& request) override;
  // True for a removed directory; false for a live one and for an unknown id.
  [[nodiscard]] Result<bool> is_directory_tombstoned(std::string_view directory_id);
  // The live children, in the server's order.
  [[nodiscard]] Result<std::vector<Directory>> fetch_directories(const ops::FetchDirectories& request) override;
  // Every live directory below `directory_id` (itself not among them),
  // depth first: each right before the directories below it, siblings in
  // the server's order. Walked as the deletions walk, so a cycle ends it.
  [[nodiscard]] Result<std::vector<Directory>> fetch_directory_subtree(std::string_view directory_id);
  [[nodiscard]] Result<Directory> add_directory(const ops::AddDirectory& request) override;
  // Under the id the caller gives, so that the local directory and its
  // hosted row are one; an id already stored is refused like any conflict,
  // "Failed to add directory with ID: HTTP 409".
  [[nodiscard]] Result<Directory> add_directory_with_id(const DirectoryWithId& request);
  // Removes by tombstones (`soft_delete_directory_cascade`), so that other
  // devices see the directory and its notes deleted.
  [[nodiscard]] Result<void> remove_directory(const ops::RemoveDirectory& request) override;
  // Deletes for good, for clearing away tombstones: each directory's notes
  // (a failure is a WARN), then its children, then the directory. The first
  // failure stops the walk and what was deleted stays deleted. The link rows
  // of the deleted notes are left to the server.
  [[nodiscard]] Result<void> delete_directory_for_good(std::string_view directory_id);
  // The new value is sent unchecked; nothing prevents a cycle here.
  [[nodiscard]] Result<void> move_directory(const ops::MoveDirectory& request) override;
  [[nodiscard]] Result<void> rename_directory(const ops::RenameDirectory& request) override;
  [[nodiscard]] Result<void> reorder_directory(const ops::ReorderDirectory& request) override;
  // Keeps every row and stamps "deleted_at", one time per directory: the
  // links of each live note first (best effort), then every note of the
  // directory, then its children, then the directory.
  [[nodiscard]] Result<void> soft_delete_directory_cascade(std::string_view directory_id);

  // ---- devices and their note paths (devices.cpp) ------------------------
  // Registration is keyed by name and platform: a listed match is touched
  // and returned as listed (its old `last_seen`), else a row is inserted; an
  // insert refused with 409 lists again, once at once and once 200 ms later.
  // Whatever row it settles on becomes the current device. The device check
  // of the other operations trusts the id a client declares.
  [[nodiscard]] Result<DeviceData> register_device(const ops::RegisterDevice& request) override;
  [[nodiscard]] Result<std::vector<DeviceData>> fetch_devices(const ops::FetchDevices&) override;
  [[nodiscard]] Result<void> touch_device(const ops::TouchDevice& request) override;
  [[nodiscard]] Result<DeviceData> fetch_device(const ops::FetchDevice& request) override;
  // Deletes the device's paths, then the device; when the device delete is
  // refused the paths are written back (new rows without their old
  // `last_synced`). Removing the current device (the same text) forgets it.
  [[nodiscard]] Result<void> remove_device(const ops::RemoveDevice& request) override;
  [[nodiscard]] Result<std::vector<NoteMapping>> fetch_device_mappings(
      const ops::FetchDeviceMappings& request) override;
  [[nodiscard]] Result<std::optional<std::string>> fetch_note_path(const ops::FetchNotePath& request) override;
  // A delete and an insert; a refused insert writes the previous path back.
  [[nodiscard]] Result<void> set_note_path(const ops::SetNotePath& request) override;
  [[nodiscard]] Result<void> remove_note_path(const ops::RemoveNotePath& request) override;
  // In the order of the device's paths; a note answered with a refused
  // status, deleted or missing is left out.
  [[nodiscard]] Result<std::vector<Note>> fetch_notes_on_device(const ops::FetchNotesOnDevice& request) override;

  // ---- versioned content updates (versioned_update.cpp) ------------------
  // Writes the text only while the cloud still holds `expected_version`
  // (the next version saturates at the largest number), and keeps the
  // replaced text as a snapshot (a failing snapshot is only a warning).
  // When the version moved on, the cloud's state decides: equivalent
  // contents answer Success with the cloud's version and write nothing;
  // others record a conflict. Equivalence compares the two hashes when both
  // are known, else never holds for an encrypted note, else compares the
  // trimmed bodies only: an edit of the front matter alone is then answered
  // Success without being uploaded.
  [[nodiscard]] Result<UpdateResult> update_note_content_versioned(
      const ops::UpdateNoteContentVersioned& request) override;
  [[nodiscard]] Result<std::int64_t> fetch_note_version_number(const ops::FetchNoteVersionNumber& request) override;

  // ---- conflicts (conflicts.cpp) ------------------------------------------
  [[nodiscard]] Result<std::vector<ConflictInfo>> fetch_unresolved_conflicts(
      const ops::FetchUnresolvedConflicts&) override;
  [[nodiscard]] Result<std::vector<ConflictInfo>> fetch_note_conflicts(const ops::FetchNoteConflicts& request) override;
  [[nodiscard]] Result<ConflictInfo> fetch_conflict(const ops::FetchConflict& request) override;
  [[nodiscard]] Result<bool> has_unresolved_conflicts(const ops::HasUnresolvedConflicts& request) override;
  // Records that `local_content`, based on `local_version`, met the cloud at
  // `remote_version`. This device's open conflict on the note is brought up
  // to date in place (its id and creation time stay); without a current
  // device a row is always added. The base is the note version the writer
  // expected (0 when that is not below the remote version), its text that of
  // a snapshot recorded as holding exactly that version, empty when none
  // does: an automatic merge then fails for want of a common ancestor.
  // Only the conflict's local or remote device may resolve it (ids compared
  // as declared by the client: two absent ids are equal, and nothing checks
  // that a client is the device it names). The note must still be at the
  // conflict's remote version, at the check and at the write; the resolved
  // text becomes the next version (the replaced text a snapshot), then the
  // conflict is marked resolved. A failure of that last step leaves the note
  // written and the conflict open.
  [[nodiscard]] Result<void> resolve_conflict(const ops::ResolveConflict& request) override;
  // The same with the resolved text made by the caller: a sealed note's,
  // which only a holder of its key can open, merge and seal again, with the
  // key's hash of it.
  [[nodiscard]] Result<void> resolve_conflict_with_text(const ops::ResolveConflict& request, std::string resolved,
                                                        std::string content_hash);
  // Marks the conflict resolved with `resolution`, now: a conflict resolved
  // elsewhere (the local notebook) told to the cloud. No row matching the
  // id is no failure.
  [[nodiscard]] Result<void> sync_conflict_resolution(std::string_view conflict_id, ConflictResolution resolution);
  [[nodiscard]] Result<ConflictInfo> create_conflict(std::string_view note_id, std::int64_t local_version,
                                                     std::int64_t remote_version, std::string_view local_content,
                                                     std::string_view remote_content,
                                                     std::optional<std::string> remote_device_id);

  // ---- version snapshots and history (versions.cpp) ----------------------
  // Stores `content` as the note's next numbered snapshot (one above the
  // highest; 1 for the first), recording `held_version` as the note version
  // whose text it is (absent: unknown), and answers its number. An insert
  // refused with 400 or 409 lost the number to another writer: the number is
  // chosen again, never below one past the number tried, at most 3 more
  // times. After a stored snapshot the note keeps its newest 51 and every one
  // holding the lowest version an open conflict of the note names or a later
  // one; when the open conflicts cannot be read, nothing is pruned. Snapshot
  // numbers are not note versions.
  [[nodiscard]] Result<std::int64_t> create_note_version_snapshot(
      std::string_view note_id, std::string_view content, std::optional<std::int64_t> held_version = std::nullopt);
  [[nodiscard]] Result<std::vector<NoteVersionInfo>> fetch_note_versions(
      const ops::FetchNoteVersions& request) override;
  [[nodiscard]] Result<NoteVersion> fetch_note_version(const ops::FetchNoteVersion& request) override;
  // Writes the snapshot's text through the versioned update and answers the
  // newest snapshot then (normally that of the replaced text); a note that
  // moved on meanwhile fails with MergeConflict.
  [[nodiscard]] Result<NoteVersion> restore_note_version(const ops::RestoreNoteVersion& request) override;
  [[nodiscard]] Result<VersionDiff> diff_note_versions(const ops::DiffNoteVersions& request) override;
  // The snapshot records the client's current device, not the one asked.
  [[nodiscard]] Result<NoteVersion> create_note_version(const ops::CreateNoteVersion& request) override;
  [[nodiscard]] Result<std::vector<NoteIdVersion>> fetch_all_note_id_versions(
      const ops::FetchAllNoteIdVersions&) override;

  // ---- teams, membership, ownership and invitations ---------------------
  // The role rules of `remove_team_member`, `leave_team`,
  // `update_member_role` and `transfer_team_ownership` are checks of this
  // client only, made on what it read a moment before; `update_team`,
  // `delete_team`, `invite_to_team` and `cancel_invitation` check no role,
  // and `accept_invitation` does not compare the session's e-mail with the
  // invited address. Only the server's access rules protect the data.
  //
  // Writes of several rows undo an earlier write only when a later one is
  // refused with a status (never after a transport failure); the undo goes
  // out once, and its failure is at most logged: a team whose owner
  // membership is refused is deleted again.
  [[nodiscard]] Result<TeamData> create_team(const ops::CreateTeam& request) override;
  [[nodiscard]] Result<TeamData> fetch_team(const ops::FetchTeam& request) override;
  [[nodiscard]] Result<TeamWithMembers> fetch_team_with_members(const ops::FetchTeamWithMembers& request) override;
  [[nodiscard]] Result<std::vector<TeamData>> fetch_user_teams(const ops::FetchUserTeams& request) override;
  [[nodiscard]] Result<TeamData> update_team(const ops::UpdateTeam& request) override;
  [[nodiscard]] Result<void> delete_team(const ops::DeleteTeam& request) override;
  [[nodiscard]] Result<std::vector<TeamMember>> fetch_team_members(const ops::FetchTeamMembers& request) override;
  [[nodiscard]] Result<void> remove_team_member(const ops::RemoveTeamMember& request) override;
  [[nodiscard]] Result<void> leave_team(const ops::LeaveTeam& request) override;
  [[nodiscard]] Result<TeamMember> update_member_role(const ops::UpdateMemberRole& request) override;
  // The team's owner_id, the new owner's role, the old owner's role
  // ("admin"), in that order; a refused promotion puts the owner_id back, a
  // refused demotion is only logged (the transfer has happened).
  [[nodiscard]] Result<void> transfer_team_ownership(const ops::TransferTeamOwnership& request) override;
  // The address trimmed and lower-cased; a new version-7 token, seven days.
  [[nodiscard]] Result<TeamInvitation> invite_to_team(const ops::InviteToTeam& request) override;
  [[nodiscard]] Result<std::vector<TeamInvitation>> fetch_team_invitations(
      const ops::FetchTeamInvitations& request) override;
  [[nodiscard]] Result<std::vector<TeamInvitation>> fetch_user_invitations(
      const ops::FetchUserInvitations& request) override;
  // Accepted first, then the membership; a refused membership puts the
  // invitation back to pending.
  [[nodiscard]] Result<InvitationAcceptResult> accept_invitation(const ops::AcceptInvitation& request) override;
  [[nodiscard]] Result<void> decline_invitation(const ops::DeclineInvitation& request) override;
  [[nodiscard]] Result<void> decline_invitation_by_id(const ops::DeclineInvitationById& request) override;
  [[nodiscard]] Result<void> cancel_invitation(const ops::CancelInvitation& request) override;

  // ---- Tags and workspaces (labels.cpp): one template over both tables ----
  [[nodiscard]] Result<std::vector<TagData>> fetch_tags(const ops::FetchTags& request) override;
  // NotFound "tag <id>" without a row; of several rows the first.
  [[nodiscard]] Result<TagData> fetch_tag(const ops::FetchTag& request) override;
  [[nodiscard]] Result<TagData> add_tag(const ops::AddTag& request) override;
  // Sends only the values given, then answers the tag as re-read.
  [[nodiscard]] Result<TagData> update_tag(const ops::UpdateTag& request) override;
  // Deletes the tag's links (their answer unread), then the tag.
  [[nodiscard]] Result<void> remove_tag(const ops::RemoveTag& request) override;
  [[nodiscard]] Result<std::vector<WorkspaceData>> fetch_workspaces(const ops::FetchWorkspaces& request) override;
  [[nodiscard]] Result<WorkspaceData> fetch_workspace(const ops::FetchWorkspace& request) override;
  [[nodiscard]] Result<WorkspaceData> add_workspace(const ops::AddWorkspace& request) override;
  [[nodiscard]] Result<WorkspaceData> update_workspace(const ops::UpdateWorkspace& request) override;
  [[nodiscard]] Result<void> remove_workspace(const ops::RemoveWorkspace& request) override;
  // The local label paired by name: the first hosted one (in the server's
  // order) whose name equals `label.name` once both are lower-cased with
  // the full Unicode mapping, unchanged; else the label inserted under its
  // own id (description, colour, icon and the user's id only when present;
  // its times are the server's). An id stored already under another name is
  // refused: "Failed to add tag with ID" ("... workspace with ID").
  [[nodiscard]] Result<TagData> add_tag_with_id(const TagData& label);
  [[nodiscard]] Result<WorkspaceData> add_workspace_with_id(const WorkspaceData& label);

  // ---- Note-tag and note-workspace assignments (assignments.cpp) ----
  // A lookup reads the links, then every record they name in one request
  // whose "in.(...)" list holds all the ids: one request when there are no
  // links, two otherwise. Lists are never split, so an account with
  // thousands of labels may meet a 414 (reported as the lookup's refusal).
  // A stored id that is no UUID fails the lookup after the first request.
  // The ids of `add_note_tag` and `add_note_workspace` go out unvalidated,
  // as given.
  [[nodiscard]] Result<std::vector<TagData>> fetch_note_tags(const ops::FetchNoteTags& request) override;
  [[nodiscard]] Result<void> add_note_tag(const ops::AddNoteTag& request) override;
  [[nodiscard]] Result<void> remove_note_tag(const ops::RemoveNoteTag& request) override;
  [[nodiscard]] Result<std::vector<WorkspaceData>> fetch_note_workspaces(
      const ops::FetchNoteWorkspaces& request) override;
  [[nodiscard]] Result<void> add_note_workspace(const ops::AddNoteWorkspace& request) override;
  [[nodiscard]] Result<void> remove_note_workspace(const ops::RemoveNoteWorkspace& request) override;
  // Each note's labels in the order of its links (a label linked twice
  // appears twice); a note none of whose labels was found is absent.
  [[nodiscard]] Result<std::map<std::string, std::vector<TagData>>> fetch_all_note_tags(
      const ops::FetchAllNoteTags& request) override;
  [[nodiscard]] Result<std::map<std::string, std::vector<WorkspaceData>>> fetch_all_note_workspaces(
      const ops::FetchAllNoteWorkspaces& request) override;
  // Live notes only, whatever links remain of removed ones.
  [[nodiscard]] Result<std::vector<Note>> fetch_notes_by_tag(const ops::FetchNotesByTag& request) override;
  [[nodiscard]] Result<std::vector<Note>> fetch_notes_by_workspace(const ops::FetchNotesByWorkspace& request) override;

  // ---- shared workspaces and their notes (shared_workspaces.cpp) ---------
  // No membership or role is checked by the client: what a user may see or
  // change is the server's access rules alone. Bodies leave absent values
  // out, so a column is set, never cleared; the team of a new workspace and
  // the ids of a new link go unchecked, as given.
  [[nodiscard]] Result<SharedWorkspaceData> create_shared_workspace(const ops::CreateSharedWorkspace& request) override;
  [[nodiscard]] Result<SharedWorkspaceData> fetch_shared_workspace(const ops::FetchSharedWorkspace& request) override;
  [[nodiscard]] Result<std::vector<SharedWorkspaceData>> fetch_team_shared_workspaces(
      const ops::FetchTeamSharedWorkspaces& request) override;
  // Ordered by name.
  [[nodiscard]] Result<std::vector<SharedWorkspaceData>> fetch_user_shared_workspaces(
      const ops::FetchUserSharedWorkspaces& request) override;
  [[nodiscard]] Result<SharedWorkspaceData> update_shared_workspace(const ops::UpdateSharedWorkspace& request) override;
  [[nodiscard]] Result<void> delete_shared_workspace(const ops::DeleteSharedWorkspace& request) override;
  [[nodiscard]] Result<void> add_note_to_shared_workspace(const ops::AddNoteToSharedWorkspace& request) override;
  [[nodiscard]] Result<void> remove_note_from_shared_workspace(
      const ops::RemoveNoteFromSharedWorkspace& request) override;
  // The links, then every linked live note in one request (none: one
  // request); a link whose id is no UUID fails the call.
  [[nodiscard]] Result<std::vector<Note>> fetch_shared_workspace_notes(
      const ops::FetchSharedWorkspaceNotes& request) override;
  [[nodiscard]] Result<std::vector<SharedWorkspaceData>> fetch_note_shared_workspaces(
      const ops::FetchNoteSharedWorkspaces& request) override;

  // ---- Delta sync (delta.cpp) ----
  // Every note, directory, tag and workspace changed after `since` and
  // live, the ids of those soft-deleted after it, and every tag and
  // workspace link changed after it: ten GETs, one after the other, with
  // `since` sent verbatim after "gt.". The delta's timestamp is taken from
  // this machine's clock before the first read, so the next call sees again
  // what changed meanwhile; with this clock ahead of the server's, a change
  // made in between can be missed. No read is paged: a server that caps its
  // rows per reply loses the rest while the timestamp moves on. The first
  // failure discards everything read.
  [[nodiscard]] Result<SyncDelta> sync_since(const ops::SyncSince& request) override;

  // ---- Releases and device versions (releases.cpp) ----
  // Nothing here filters yanked releases: what the backend answers is the
  // answer.
  [[nodiscard]] Result<std::optional<AppRelease>> fetch_latest_release(const ops::FetchLatestRelease& request) override;
  [[nodiscard]] Result<std::optional<AppRelease>> fetch_release(const ops::FetchRelease& request) override;
  [[nodiscard]] Result<std::optional<DeviceVersion>> fetch_device_version(
      const ops::FetchDeviceVersion& request) override;
  [[nodiscard]] Result<void> update_device_version(const ops::UpdateDeviceVersion& request) override;
  [[nodiscard]] Result<void> record_update_check(const ops::RecordUpdateCheck& request) override;

  // ---- File mirrors (mirrors.cpp) ----
  // The rows live in the cloud, the copying
  // happens on this disk. "file_mirrors" has no device column: every
  // device of the user syncs every mirror, another device's included, so a
  // row's paths are untrusted here. Before a copy writes a target or a
  // removal deletes one, both paths pass validate_path again and the
  // target must lie outside this system's own files (ClientSeams::
  // user_paths); a refusal is stored as the mirror's last_error ("failed to
  // write target file: <reason>", "failed to read source file: <reason>"
  // for the source). A removal so refused keeps the file and the row and
  // answers the refusal. get_mirror_status_for_path answers NotMirrored for
  // every path, without a request.
  [[nodiscard]] Result<FileMirror> create_mirror(const ops::CreateMirror& request) override;
  [[nodiscard]] Result<std::vector<FileMirror>> fetch_mirrors(const ops::FetchMirrors& request) override;
  [[nodiscard]] Result<std::vector<FileMirror>> fetch_source_mirrors(const ops::FetchSourceMirrors& request) override;
  [[nodiscard]] Result<FileMirror> fetch_mirror(const ops::FetchMirror& request) override;
  [[nodiscard]] Result<FileMirror> update_mirror(const ops::UpdateMirror& request) override;
  [[nodiscard]] Result<void> remove_mirror(const ops::RemoveMirror& request) override;
  [[nodiscard]] Result<MirrorSyncResult> sync_mirror(const ops::SyncMirror& request) override;
  [[nodiscard]] Result<std::vector<MirrorSyncResult>> sync_source_mirrors(
      const ops::SyncSourceMirrors& request) override;
  [[nodiscard]] Result<std::vector<MirrorSyncResult>> sync_all_mirrors(const ops::SyncAllMirrors& request) override;
  [[nodiscard]] Result<MirrorPathStatus> get_mirror_status_for_path(
      const ops::GetMirrorStatusForPath& request) override;

  // ---- User settings (settings.cpp) ----
  // The first "user_settings" row the
  // backend lets the user read, or none; a save sends every preference key
  // and the switch to the "upsert_user_settings" procedure.
  [[nodiscard]] Result<std::optional<UserSettingsRecord>> fetch_user_settings(
      const ops::FetchUserSettings& request) override;
  [[nodiscard]] Result<void> save_user_settings(const ops::SaveUserSettings& request) override;

  // ---- what the daemon's uploads and removals read (sync_reads.cpp) ------
  // The live row's "content_hash" (select "content_hash" alone), none when
  // the row has no hash or there is no live row. An id that is no UUID fails
  // with its Validation error, unsent; a refusal is Supabase "fetch note
  // content hash failed: <status>"; a body that does not decode is the
  // decoding Network error.
  [[nodiscard]] Result<std::optional<std::string>> fetch_note_content_hash(std::string_view note_id);
  // The removed row's "deleted_at" as stored, none for a live note and for
  // an unknown id; a refusal is Supabase "fetch note tombstone failed:
  // <status>".
  [[nodiscard]] Result<std::optional<std::string>> fetch_note_deleted_at(std::string_view note_id);
  // The live row's version and encryption flag; NotFound "note <id>"
  // without one, Supabase "fetch note version number failed: <status>".
  [[nodiscard]] Result<NoteUploadState> fetch_note_upload_state(std::string_view note_id);
  // Every note row the session may read, live or tombstoned, and every link
  // of a note to a tag or a workspace: read in pages of up to `page_size`
  // rows ordered by key until one comes back empty, so a server that caps
  // its replies loses nothing.
  [[nodiscard]] Result<std::vector<NoteSyncState>> list_note_sync_states(std::size_t page_size = 1000);

  // ---- the user's own texts, sealed in place (read in sync_reads.cpp,
  // written in account_texts.cpp) ----
  // The session user's own rows only, never a team member's shared note,
  // each read in pages ordered by id: every note row, live or removed,
  // with its text; every version snapshot's text; every conflict's three
  // sides. Supabase "not authenticated" without a user.
  [[nodiscard]] Result<std::vector<AccountNoteText>> list_own_note_texts(std::size_t page_size = 200);
  [[nodiscard]] Result<std::vector<VersionText>> list_own_version_texts(std::size_t page_size = 200);
  [[nodiscard]] Result<std::vector<ConflictTexts>> list_own_conflict_texts(std::size_t page_size = 200);
  // Whether any note row of the user's, live or removed, is marked sealed:
  // the account has a key.
  [[nodiscard]] Result<bool> has_own_sealed_note();
  // How many of the user's live notes a team's shared workspace holds, and
  // their ids, sorted.
  [[nodiscard]] Result<std::size_t> count_own_shared_notes();
  [[nodiscard]] Result<std::vector<std::string>> list_own_shared_note_ids();
  // ---- the account's key (account_key_rows.cpp) ----
  // The check value of the account's key from the user's row of
  // "account_keys"; none when the account has no key recorded, or when the
  // hosted project has no such table yet (404): its sealed notes alone tell
  // its key then, as before keys were recorded.
  [[nodiscard]] Result<std::optional<std::string>> fetch_account_key_check();
  // The user's row made with `check`: true; false when the account has a
  // key recorded already (nothing written). True, with nothing written,
  // where the project has no such table.
  [[nodiscard]] Result<bool> record_account_key_check(std::string check);
  // The row's check value replaced, only while it is `old_check`; NotFound
  // when it is another.
  [[nodiscard]] Result<void> replace_account_key_check(std::string_view old_check, std::string new_check);
  // The text of a sealed note of the user's, live or removed, one holding a
  // text where any does (empty where none does); none when no note of the
  // user's is sealed.
  [[nodiscard]] Result<std::optional<std::string>> fetch_one_sealed_note_text();
  // The note row marked plain, at `version`, given its text sealed, the
  // mark and `content_hash` (the key's hash of its text, so that no plain
  // hash of it stays), live or removed; its version stays. NotFound "note
  // <id>" when no such row is there any more (edited or sealed since).
  [[nodiscard]] Result<void> seal_plain_note_row(std::string_view note_id, std::int64_t version, std::string sealed,
                                                 std::string content_hash);
  // A version snapshot's text, and a conflict's three sides, replaced.
  [[nodiscard]] Result<void> replace_version_text(std::string_view version_id, std::string text);
  [[nodiscard]] Result<void> replace_conflict_texts(const ConflictTexts& texts);
  // The ids of every removed directory the session may read, paged alike.
  [[nodiscard]] Result<std::vector<std::string>> list_deleted_directory_ids(std::size_t page_size = 1000);
  template <class Record>
  [[nodiscard]] Result<std::vector<NoteLabelLink<Record>>> list_note_label_links(std::size_t page_size = 1000);

  // ---- realtime (realtime_operations.cpp) -------------------------------
  // The realtime slot has a lock of its own, held only to read or swap the
  // slot: polling, emitting and the health check never wait for another
  // operation, and a connect holds neither lock while it opens the socket.
  // A new client replaces (tears down) the one in the slot only once it
  // connected; a failed connect leaves the slot as it was. Made again, the
  // connection joins every change list subscribed through this client
  // before it takes the old one's place, and then tells its reader with a
  // Reconnected event, so that the reader catches up on what the gap hid.
  // A session that is due is renewed first: the service refuses a join
  // that offers an expired token.
  [[nodiscard]] Result<void> enable_realtime(const ops::EnableRealtime&) override;
  // One channel for the user's sixteen tables, the user's own rows where a
  // table has an owner. Supabase "not authenticated" without a user; the
  // validation error of a user id that is no UUID; RealtimeDisconnected
  // before enable_realtime.
  [[nodiscard]] Result<void> subscribe_all_user_tables(const ops::SubscribeAllUserTables&) override;
  // One channel per change list: a list subscribed through this client
  // before answers its channel while the connection holds it (joined or
  // joining), and is joined anew once the connection gave it up or the
  // service refused it. Not meant to run beside enable_realtime.
  [[nodiscard]] Result<realtime::SubscriptionHandle> subscribe(std::vector<realtime::PostgresChangeConfig> configs);
  // Joins again every list subscribed through this client whose channel
  // the connection gave up or the service refused, with the session renewed
  // first when it is due; answers how many. RealtimeDisconnected before
  // enable_realtime.
  [[nodiscard]] Result<std::size_t> restore_subscriptions();
  // The same for the channels the service refused alone.
  [[nodiscard]] Result<std::size_t> rejoin_refused_subscriptions();
  // Whether the connection is up and every list subscribed through this
  // client is joined on it, read without waiting on the realtime thread;
  // false before enable_realtime.
  [[nodiscard]] bool realtime_subscriptions_joined() const;
  // The next event without waiting; none before enable_realtime.
  [[nodiscard]] std::optional<realtime::RealtimeEvent> poll_realtime_event();
  // Dropped silently before enable_realtime, with a warning when full.
  void emit_realtime_event(realtime::RealtimeEvent event);
  // None before enable_realtime.
  [[nodiscard]] std::optional<realtime::RealtimeHealth> realtime_health();
  // The connection itself, for a caller that must not wait on it with the
  // client at hand (the daemon's bounded health check); none before
  // enable_realtime.
  [[nodiscard]] std::shared_ptr<realtime::RealtimeClient> realtime_connection() const { return realtime_client(); }

 private:
  template <class Record>
  friend class LabelOperations;
  template <class Record>
  friend class AssignmentOperations;
  [[nodiscard]] std::shared_ptr<realtime::RealtimeClient> realtime_client() const;

  SupabaseClient(std::string base_url, SecretString anon_key, ClientSeams seams);

  // add_note_with_id's insert, sealed when `sealed_version` is given.
  [[nodiscard]] Result<Note> insert_note_with_id(const ops::AddNoteWithId& request,
                                                 std::optional<std::int64_t> sealed_version);

  [[nodiscard]] AuthClient auth_client() const;
  // The renewal of the session, not yet installed.
  [[nodiscard]] Result<SupabaseAuth> renew(bool* refused);
  // `renewed` as the session: the token listener and the open channels learn it.
  void take_renewal(SupabaseAuth renewed);
  // Under the operation lock.
  void install_session(const AuthTokens& tokens);
  // Follows the keeper's store (see SessionKeeper); an error when this
  // client's session is over. Under the operation lock.
  [[nodiscard]] Result<void> follow_store();
  [[nodiscard]] Result<void> follow(const std::optional<AuthTokens>& stored);
  [[nodiscard]] Result<std::size_t> rejoin(bool refused_only);
  enum class Unauthorized : bool { Rejected, Answered };
  [[nodiscard]] Result<net::HttpResponse> send_rest(std::string method, std::string_view table,
                                                    const net::FormPairs& query, std::optional<SecretString> body,
                                                    std::optional<std::string> prefer, bool read_refused_body = false,
                                                    Unauthorized on_401 = Unauthorized::Rejected,
                                                    std::span<const HeaderPair> extra_headers = {});
  [[nodiscard]] Result<SecretString> patch_returning_body(std::string_view table, const net::FormPairs& query,
                                                          std::string body);
  // Conflicts: a resolution's checks and write, its text given or made of
  // the conflict's sides (none).
  [[nodiscard]] Result<void> write_conflict_resolution(const ops::ResolveConflict& request,
                                                       std::optional<std::string> resolved,
                                                       std::optional<std::string> content_hash);
  // Conflicts: the steps of a conflict's creation.
  [[nodiscard]] Result<std::optional<ConflictInfo>> fetch_unresolved_conflict_for_note(
      std::string_view note_id, const std::optional<std::string>& local_device_id);
  [[nodiscard]] Result<ConflictInfo> update_conflict_versions(std::string_view conflict_id, std::int64_t local_version,
                                                              std::int64_t remote_version,
                                                              std::string_view local_content,
                                                              std::string_view remote_content,
                                                              std::optional<std::string> remote_device_id);
  // The text of the newest snapshot holding note version `version_number`,
  // or VersionNotFound.
  [[nodiscard]] Result<std::string> fetch_note_version_content(std::string_view note_id, std::int64_t version_number);
  // A live note's text and version in one read: none when the read is
  // refused, unreadable or finds no row; an error only when it cannot be sent.
  [[nodiscard]] Result<std::optional<VersionedContentRow>> fetch_live_content(const std::string& id_filter);
  // Versions: snapshot retention.
  [[nodiscard]] Result<void> prune_note_versions(std::string_view note_id, std::int64_t max_versions);
  [[nodiscard]] Result<std::int64_t> min_protected_version(std::string_view note_id);
  // Devices: one row of "device_note_mappings" written.
  [[nodiscard]] Result<net::HttpResponse> insert_mapping(const std::string& device_id, const std::string& note_id,
                                                         const std::string& local_path);

  // The signed-in user's id and e-mail, or NotAuthenticated.
  [[nodiscard]] Result<std::string> session_user_id() const;
  [[nodiscard]] Result<std::string> session_email() const;
  // The invitation holding `token`, or InvitationNotFound.
  [[nodiscard]] Result<TeamInvitationRow> invitation_by_token(const std::string& token);
  // Declines a pending invitation; false when none was pending.
  [[nodiscard]] Result<bool> decline_pending(const std::string& invitation_id);
  // A mirror's outcome in its row: PATCH "file_mirrors" by id.
  [[nodiscard]] Result<void> update_mirror_synced(std::string_view mirror_id);
  [[nodiscard]] Result<void> update_mirror_error(std::string_view mirror_id, std::string_view error);
  [[nodiscard]] Result<MirrorSyncResult> record_mirror_failure(std::string_view mirror_id, std::string message);
  // Refuses a stored mirror's target among this system's own files.
  [[nodiscard]] Result<void> validate_mirror_target(std::string_view target_path) const;
  // Both paths of a mirror whose target is to be deleted, checked again.
  [[nodiscard]] Result<void> guard_removal(const FileMirror& mirror) const;
  // sync_mirror for each of `mirrors`, in order; the first error ends it.
  [[nodiscard]] Result<std::vector<MirrorSyncResult>> sync_each(const std::vector<FileMirror>& mirrors,
                                                                bool skip_disabled);

  // The current time as the backend's rows write it ("...+00:00"): a soft
  // delete's "deleted_at", a mirror's stamps, an update check.
  [[nodiscard]] std::string now_text() const;

  mutable ClientLock mutex_;
  // Guards the session fields below for the reads that take no operation
  // lock; whoever changes them holds both, so an operation's reads under
  // `mutex_` alone stay safe. Never held across a call.
  mutable std::mutex session_mutex_;
  std::string base_url_;
  SecretString anon_key_;
  ClientSeams seams_;
  std::string root_directory_id_;
  SupabaseAuth auth_;
  bool renewal_refused_ = false;  // auth_'s refresh token was refused
  bool session_left_ = false;     // the shared store named no one, or someone else
  std::optional<std::string> current_device_id_;
  std::optional<std::string> last_sync_at_;
  std::function<void(const SecretString&)> token_listener_;
  mutable std::mutex realtime_mutex_;
  std::shared_ptr<realtime::RealtimeClient> realtime_;
  // What `subscribe` joined, under realtime_mutex_: a connection made again
  // joins them all.
  struct Subscription {
    std::vector<realtime::PostgresChangeConfig> configs;
    realtime::SubscriptionHandle handle;
  };
  std::vector<Subscription> subscriptions_;
};

// One ERROR "<message> error_type=<code> status_code=<status>" and
// Supabase `message`: how an operation reports a refused request.
[[nodiscard]] Error report_failure(std::string_view message, std::string_view error_type, long status);

}  // namespace mw::supabase
