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
// check to its last reply, so two refreshes never overlap; any thread may
// call. Tokens stay in SecretStrings, out of every log line, error and
// debug text.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/auth/auth_tokens.hpp"
#include "core/net/form_encoding.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/supabase/pending_operations.hpp"
#include "core/supabase/retry.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/session.hpp"

namespace mw::supabase {

// What the client runs on; tests give fakes.
struct ClientSeams {
  std::shared_ptr<net::HttpClient> http;   // null: a libcurl client of its own
  const platform::Clock* clock = nullptr;  // null: the boot-time clock
  platform::Sleeper* sleeper = nullptr;    // null: the machine's
  RetryConfig retry;
};

class SupabaseClient final : public PendingCloudOperations {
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
  // left; a failed refresh sends nothing more and keeps the session.
  [[nodiscard]] Result<void> ensure_valid_token();
  // Called with each new access token after a refresh (the realtime
  // connection's hook); its failures are its own.
  void set_token_listener(std::function<void(const SecretString&)> listener);

  // Signs out: with an access token, POST "/auth/v1/logout" (its answer
  // unread; a transport failure only WARN "Logout API call failed —
  // clearing local auth state anyway"); then the session is emptied,
  // whatever happened. Never fails.
  void logout();

  [[nodiscard]] std::optional<std::string> user_id() const;
  [[nodiscard]] std::optional<std::uint64_t> session_expires_at_unix() const;
  [[nodiscard]] const std::string& base_url() const noexcept { return base_url_; }
  [[nodiscard]] const RetryConfig& retry_config() const noexcept { return seams_.retry; }

  // ---- the request helpers, for the client's operations ----------------
  // Each runs the token check, sends through execute_with_retry and turns a
  // 401 into "authentication rejected"; the reply comes back whatever its
  // status otherwise. Bodies are JSON texts.
  [[nodiscard]] Result<net::HttpResponse> get_with_query(std::string_view table, const net::FormPairs& query);
  // Prefer "return=representation".
  [[nodiscard]] Result<net::HttpResponse> post(std::string_view table, std::string body);
  // Prefer "return=representation," and `preference`.
  [[nodiscard]] Result<net::HttpResponse> post_with_prefer(std::string_view table, std::string body,
                                                           std::string_view preference);
  [[nodiscard]] Result<net::HttpResponse> patch(std::string_view table, const net::FormPairs& query, std::string body);
  [[nodiscard]] Result<net::HttpResponse> remove(std::string_view table, const net::FormPairs& query);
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
    auto rows = json::read<std::vector<Row>>(text->expose());
    if (!rows) return std::unexpected(patch_decode_failure(rows.error().to_string(), text->expose()));
    return std::move(*rows);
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
  // Deletes the note's rows in the six dependent tables (a failed one is a
  // WARN and the next follows), then leaves a tombstone.
  [[nodiscard]] Result<void> remove_note(const ops::RemoveNote& request) override;
  [[nodiscard]] Result<void> rename_note(const ops::RenameNote& request) override;
  // Sends the content with its SHA-256; neither reads nor raises the version.
  [[nodiscard]] Result<void> update_note_content(const ops::UpdateNoteContent& request) override;
  [[nodiscard]] Result<void> move_note(const ops::MoveNote& request) override;
  [[nodiscard]] Result<void> reorder_note(const ops::ReorderNote& request) override;
  // Stamps "deleted_at" with the current time, tombstoned before or not.
  [[nodiscard]] Result<void> soft_delete_note(std::string_view note_id);
  // True for a removed note; false for a live one and for an unknown id.
  [[nodiscard]] Result<bool> is_note_tombstoned(std::string_view note_id);

  // ---- Note flags and the activity log (note_flags.cpp) ----
  // An absent alias or encryption version is sent as null: it clears the
  // column.
  [[nodiscard]] Result<void> update_note_alias(const ops::UpdateNoteAlias& request) override;
  [[nodiscard]] Result<void> set_note_encryption_status(const ops::SetNoteEncryptionStatus& request) override;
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
  // The live children, in the server's order.
  [[nodiscard]] Result<std::vector<Directory>> fetch_directories(const ops::FetchDirectories& request) override;
  [[nodiscard]] Result<Directory> add_directory(const ops::AddDirectory& request) override;
  // Deletes for good: each directory's notes (a failure is a WARN), then
  // its children, then the directory. The first failure stops the walk and
  // what was deleted stays deleted. The link rows of the deleted notes are
  // left to the server.
  [[nodiscard]] Result<void> remove_directory(const ops::RemoveDirectory& request) override;
  // The new value is sent unchecked; nothing prevents a cycle here.
  [[nodiscard]] Result<void> move_directory(const ops::MoveDirectory& request) override;
  [[nodiscard]] Result<void> rename_directory(const ops::RenameDirectory& request) override;
  [[nodiscard]] Result<void> reorder_directory(const ops::ReorderDirectory& request) override;
  // Keeps every row and stamps "deleted_at", one time per directory: the
  // links of each live note first (best effort), then every note of the
  // directory, then its children, then the directory.
  [[nodiscard]] Result<void> soft_delete_directory_cascade(std::string_view directory_id);

 private:
  // The "deleted_at" text of a soft delete: now, UTC, "+00:00".
  [[nodiscard]] std::string soft_delete_time() const;

  SupabaseClient(std::string base_url, SecretString anon_key, ClientSeams seams);

  [[nodiscard]] AuthClient auth_client() const;
  [[nodiscard]] Result<void> refresh_access_token();
  [[nodiscard]] Result<net::HttpResponse> send_rest(std::string method, std::string_view table,
                                                    const net::FormPairs& query, std::optional<std::string> body,
                                                    std::optional<std::string> prefer);
  [[nodiscard]] Result<SecretString> patch_returning_body(std::string_view table, const net::FormPairs& query,
                                                          std::string body);
  [[nodiscard]] static Error patch_decode_failure(const std::string& reason, std::string_view body);

  mutable std::recursive_mutex mutex_;
  std::string base_url_;
  SecretString anon_key_;
  ClientSeams seams_;
  std::string root_directory_id_;
  SupabaseAuth auth_;
  std::optional<std::string> current_device_id_;
  std::optional<std::string> last_sync_at_;
  std::function<void(const SecretString&)> token_listener_;
};

// One ERROR "<message> error_type=<code> status_code=<status>" and
// Supabase `message`: how an operation reports a refused request.
[[nodiscard]] Error report_failure(std::string_view message, std::string_view error_type, long status);

}  // namespace mw::supabase
