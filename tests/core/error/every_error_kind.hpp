/*
 * Builds a table that pairs sample errors with the exact texts expected of them, so a test can
 * loop over the kinds instead of spelling them out. Each call to all_kinds() makes the errors anew
 * in a local array and moves them into the vector it returns, so the caller owns the rows and no
 * state is shared between tests. A row's position counts as data, because error_test.cpp compares
 * it with the numeric value of the error's kind. The expected texts are literals rather than
 * computed values, so a changed wording in the error code shows up as a mismatch.
 */
#pragma once

// One error of every kind, in declaration order, with the name, display text
// and user message it must have: what the error tests check, and what every
// conversion of errors for another side is checked over.

#include <iterator>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::test {

// Holds an Error by value and is therefore move-only like it: a loop over the rows has to bind
// them by reference, as a copy would not compile. The three views own nothing. They outlive
// all_kinds() because they point at string literals, so a row must not be given a view of a string
// built at run time inside that function.
struct KindCase {
  // The sample under test. Kinds that carry one text mostly use "x", which keeps the fixed prefix
  // easy to tell from the payload in the expected display text. Kinds with fields get telling
  // values instead, such as size 12 and max 10 for FileTooLarge, where swapped numbers would
  // change the text.
  Error error;
  // Expected result of Error::kind_name() for the error's kind. It also labels the row in failure
  // traces, and the source test in error_test.cpp picks out the kinds that wrap another error by
  // comparing this text with "Database", "Network" and "RowConversion", so a renamed kind has to
  // be followed there too.
  std::string_view name;
  // Full expected text of display(), payload included, which fmt::format must produce as well. For
  // example, mirror_limit_exceeded("n1", 10) has to read "mirror limit exceeded for note n1:
  // maximum 10 mirrors per note". Kinds that wrap another error show a short prefix and the
  // wrapped message, without its codes: the network row gives "http: couldn't connect" and no 7.
  std::string_view display;
  // Expected general wording, which repeats nothing of the payload: the database row hides the
  // table name and says "Database operation failed". The text need not be unique. WrongPassword
  // and DecryptionWrongKey both read "Incorrect password", and error_test.cpp counts the distinct
  // texts, so giving two more kinds the same message changes that count.
  std::string_view user_message;
};

// One row per kind, in declaration order.
inline std::vector<KindCase> all_kinds() {
  // A plain array lets each move-only Error be built in place; listing the rows in a vector
  // initializer would need copies, because an initializer list hands out const elements. The array
  // takes its length from the rows, so nothing here notices a forgotten kind; error_test.cpp does,
  // by comparing the size with error_kind_count. A new kind needs its row at the same position as
  // in the enum: Database is row 0, Network row 1 and Timeout row 86. The literal total in that
  // test has to grow with it.
  KindCase rows[] = {
      {Error::database({.code = 1, .extended_code = 1, .message = "no such table: notes"}),
       "Database", "sqlite: no such table: notes", "Database operation failed"},
      {Error::network({.code = 7, .status = std::nullopt, .message = "couldn't connect"}),
       "Network", "http: couldn't connect", "Network request failed"},
      {Error::invalid_response("x"), "InvalidResponse", "invalid response: x",
       "Invalid server response"},
      {Error::invalid_state("x"), "InvalidState", "invalid state: x", "Invalid application state"},
      {Error::not_found("x"), "NotFound", "not found: x", "Resource not found"},
      {Error::todo("x"), "Todo", "todo: x", "Feature not yet implemented"},
      {Error::not_implemented("x"), "NotImplemented", "not implemented: x",
       "Operation not supported"},
      {Error::proxy("x"), "Proxy", "proxy: x", "Service unavailable"},
      {Error::supabase("x"), "Supabase", "supabase: x", "Service operation failed"},
      {Error::backend_error("x"), "BackendError", "backend: x", "Backend operation failed"},
      {Error::row_conversion({.message = "invalid column type"}), "RowConversion",
       "row conversion: invalid column type", "Data conversion failed"},

      {Error::security("x"), "Security", "security: x", "Security check failed"},
      {Error::config("x"), "Config", "config: x", "Configuration error"},
      {Error::frontmatter("x"), "Frontmatter", "frontmatter: x", "Invalid file format"},
      {Error::file_read("x"), "FileRead", "file read failed: x", "File read failed"},
      {Error::file_write("x"), "FileWrite", "file write failed: x", "File write failed"},
      {Error::io("x"), "Io", "io error: x", "File operation failed"},
      {Error::watcher("x"), "Watcher", "watcher: x", "File watcher error"},
      {Error::index("x"), "Index", "index: x", "Index operation failed"},
      {Error::binary_file("a.bin", "is not valid UTF-8 at byte 2"), "BinaryFile",
       "binary file detected: a.bin (is not valid UTF-8 at byte 2)",
       "Binary file cannot be indexed"},
      {Error::file_too_large("a.md", 12, 10), "FileTooLarge",
       "file too large: a.md (12 bytes, max 10 bytes)", "File exceeds size limit"},
      {Error::content_too_large("write", 5000000, 1048576), "ContentTooLarge",
       "content too large for operation: write (5000000 bytes, max 1048576 bytes)",
       "File exceeds size limit"},

      {Error::version_not_found("x"), "VersionNotFound", "version not found: x",
       "Version not found"},
      {Error::device_not_found("x"), "DeviceNotFound", "device not found: x", "Device not found"},
      {Error::conflict_not_found("x"), "ConflictNotFound", "conflict not found: x",
       "Conflict not found"},
      {Error::mirror_not_found("x"), "MirrorNotFound", "mirror not found: x", "Mirror not found"},
      {Error::mirror_limit_exceeded("n1", 10), "MirrorLimitExceeded",
       "mirror limit exceeded for note n1: maximum 10 mirrors per note", "Mirror limit exceeded"},
      {Error::duplicate_mirror_target("n1", "/t/a.md"), "DuplicateMirrorTarget",
       "duplicate mirror target for note n1: /t/a.md", "Duplicate mirror target"},
      {Error::merge_conflict("x"), "MergeConflict", "auto-merge failed: x",
       "Merge conflict detected"},

      {Error::encryption("x"), "Encryption", "encryption error: x", "Encryption error"},
      {Error::decryption_wrong_key(), "DecryptionWrongKey",
       "decryption failed: wrong key or authentication failed", "Incorrect password"},
      {Error::decryption_corrupted(), "DecryptionCorrupted",
       "decryption failed: data corrupted or invalid format", "Corrupted encrypted data"},
      {Error::key_file_not_found("x"), "KeyFileNotFound", "key file not found: x",
       "Encryption key not found"},
      {Error::key_file_corrupted(), "KeyFileCorrupted", "key file corrupted or invalid format",
       "Encryption key corrupted"},
      {Error::encryption_not_initialized(), "EncryptionNotInitialized",
       "encryption not initialized - call unlock() first", "Encryption not initialized"},
      {Error::vault_locked(), "VaultLocked",
       "vault is locked - unlock required to access encrypted content", "Vault is locked"},
      {Error::wrong_password(), "WrongPassword", "wrong password", "Incorrect password"},
      {Error::key_usage_limit_exceeded(), "KeyUsageLimitExceeded",
       "key usage limit exceeded - rotation required", "Encryption key needs rotation"},

      {Error::validation("x"), "Validation", "validation error: x", "Invalid input"},
      {Error::already_exists("x"), "AlreadyExists", "file already exists: x",
       "Resource already exists"},
      {Error::invalid_path("x"), "InvalidPath", "invalid path: x", "Invalid path"},
      {Error::team_not_found("x"), "TeamNotFound", "team not found: x", "Team not found"},
      {Error::not_team_member("x"), "NotTeamMember", "not a team member: x", "Not a team member"},
      {Error::permission_denied("x"), "PermissionDenied", "permission denied: x",
       "Permission denied"},
      {Error::invitation_not_found("x"), "InvitationNotFound", "invitation not found: x",
       "Invitation not found"},
      {Error::invitation_expired(), "InvitationExpired", "invitation expired",
       "Invitation expired"},
      {Error::already_team_member(), "AlreadyTeamMember", "already a team member",
       "Already a team member"},
      {Error::cannot_remove_owner(), "CannotRemoveOwner", "cannot remove team owner",
       "Cannot remove team owner"},
      {Error::shared_workspace_not_found("x"), "SharedWorkspaceNotFound",
       "shared workspace not found: x", "Shared workspace not found"},
      {Error::workspace_name_exists("x"), "WorkspaceNameExists", "workspace name already exists: x",
       "A workspace with this name already exists"},
      {Error::file_locked("x"), "FileLocked", "file is locked by another process: x",
       "File is locked by another process"},
      {Error::email("x"), "Email", "email sending failed: x", "Email delivery failed"},

      {Error::realtime_connection("x"), "RealtimeConnection", "realtime connection failed: x",
       "Connection error"},
      {Error::realtime_subscription("x"), "RealtimeSubscription", "realtime subscription failed: x",
       "Subscription error"},
      {Error::realtime_disconnected(), "RealtimeDisconnected", "realtime disconnected",
       "Connection lost"},
      {Error::subscription_limit_exceeded(100, 100), "SubscriptionLimitExceeded",
       "subscription limit exceeded: 100 active subscriptions (max 100)",
       "Subscription limit exceeded"},

      {Error::checksum_mismatch("ab12", "cd34"), "ChecksumMismatch",
       "checksum mismatch: expected ab12, got cd34", "File verification failed"},
      {Error::download_failed("x"), "DownloadFailed", "download failed: x", "Download failed"},
      {Error::invalid_signature("x"), "InvalidSignature", "invalid signature: x",
       "Signature verification failed"},
      {Error::invalid_version("x"), "InvalidVersion", "invalid version: x", "Invalid version"},
      {Error::no_backup_available(), "NoBackupAvailable", "no backup available for rollback",
       "No backup available"},
      {Error::unsupported("x"), "Unsupported", "unsupported operation: x",
       "Operation not supported"},
      {Error::update_install("x"), "UpdateInstall", "update installation failed: x",
       "Update installation failed"},

      {Error::auth_failed("x"), "AuthFailed", "authentication failed: x", "Authentication failed"},
      {Error::invalid_credentials(), "InvalidCredentials", "invalid credentials",
       "Invalid credentials"},
      {Error::email_not_verified(), "EmailNotVerified", "email not verified", "Email not verified"},
      {Error::verification_failed("x"), "VerificationFailed", "email verification failed: x",
       "Verification failed"},
      {Error::registration_failed("x"), "RegistrationFailed", "registration failed: x",
       "Registration failed"},
      {Error::user_already_exists(), "UserAlreadyExists", "user already exists",
       "User already exists"},
      {Error::session_expired(), "SessionExpired", "session expired", "Session expired"},
      {Error::not_authenticated(), "NotAuthenticated", "not authenticated", "Not authenticated"},
      {Error::otp_expired(), "OtpExpired", "OTP expired", "Code expired"},
      {Error::otp_invalid(), "OtpInvalid", "OTP invalid", "Invalid code"},
      {Error::otp_max_attempts(), "OtpMaxAttempts", "too many OTP attempts", "Too many attempts"},
      {Error::no_pending_verification(), "NoPendingVerification", "no pending verification found",
       "No verification pending"},

      {Error::keychain("x"), "Keychain", "keychain error: x", "Secure storage error"},
      {Error::daemon("x"), "Daemon", "daemon error: x", "Background service error"},
      {Error::daemon_already_running(), "DaemonAlreadyRunning", "daemon already running",
       "Service already running"},
      {Error::database_locked(77, "lock held"), "DatabaseLocked",
       "database locked by process 77: lock held", "Another instance is already running"},
      {Error::git("x"), "Git", "git error: x", "Git operation failed"},
      {Error::wasm("x"), "Wasm", "wasm error: x", "Browser operation failed"},
      {Error::dictation("x"), "Dictation", "dictation error: x", "Dictation error"},
      {Error::audio_capture("x"), "AudioCapture", "audio capture failed: x",
       "Audio capture failed"},
      {Error::transcription("x"), "Transcription", "transcription failed: x",
       "Transcription failed"},
      {Error::model_not_found("x"), "ModelNotFound", "model not found: x", "Model not found"},
      {Error::model_download("x"), "ModelDownload", "model download failed: x",
       "Model download failed"},
      {Error::timeout("x"), "Timeout", "operation timed out: x", "Operation timed out"},
  };
  // Plain iterators would try to copy the rows and fail to compile, so the range is wrapped to
  // move each one out. The braces pick the vector's range constructor, since a move iterator does
  // not convert to a KindCase. The array is left with moved-from errors, which is harmless because
  // it is destroyed on return.
  return {std::make_move_iterator(std::begin(rows)), std::make_move_iterator(std::end(rows))};
}

}  // namespace mw::test
