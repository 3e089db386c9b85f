#include "desktop/state/core_error_kinds.hpp"

#include <string_view>

#include "core/error/not_found.hpp"
#include "core/ffi/ffi_error.hpp"

namespace mw::state {
namespace {

// The core reads a note by its row and reports a missing row as the row
// reader's failure, a database error of this exact text.
constexpr std::string_view missing_note_row_message = "row conversion: not found";
// The core's AlreadyExists reaches the boundary as a database error whose
// text starts so, the path following.
constexpr std::string_view file_already_exists_prefix = "file already exists: ";
// The hosted backend's client turns a refused session (status 401) into
// this error, which the cloud calls hand on as their failure's text or its
// end.
constexpr std::string_view session_refused_message = "authentication rejected";
// The update calls' refusal when no update server is named anywhere.
constexpr std::string_view no_update_server_message = "no update server: this build names none";

[[nodiscard]] const ffi::FfiError* database_error_of(const bridge::CallError& error) noexcept {
  const ffi::FfiError* core_error = error.core_error();
  return core_error != nullptr && core_error->kind == ffi::FfiErrorKind::DatabaseError ? core_error : nullptr;
}

}  // namespace

bool is_note_gone(const bridge::CallError& error) noexcept {
  const ffi::FfiError* core_error = error.core_error();
  if (core_error != nullptr && core_error->kind == ffi::FfiErrorKind::NotFound) return true;
  const ffi::FfiError* database = database_error_of(error);
  return database != nullptr && database->message == missing_note_row_message;
}

std::vector<std::pair<std::string, std::string>> files_sharing_note_id(const bridge::CallError& error,
                                                                       const std::string& note_id) {
  const ffi::FfiError* core_error = error.core_error();
  if (core_error == nullptr || core_error->kind != ffi::FfiErrorKind::NotFound) return {};
  return files_named_sharing_note_id(core_error->message, note_id);
}

bool is_vault_locked(const bridge::CallError& error) noexcept {
  const ffi::FfiError* core_error = error.core_error();
  return core_error != nullptr && core_error->kind == ffi::FfiErrorKind::VaultLocked;
}

bool is_session_refused(const bridge::CallError& error) noexcept {
  const ffi::FfiError* core_error = error.core_error();
  return core_error != nullptr && core_error->kind == ffi::FfiErrorKind::NetworkError &&
         core_error->message.ends_with(session_refused_message);
}

bool is_file_already_there(const bridge::CallError& error) noexcept {
  const ffi::FfiError* database = database_error_of(error);
  return database != nullptr && database->message.starts_with(file_already_exists_prefix);
}

bool is_no_update_server(const bridge::CallError& error) noexcept {
  const ffi::FfiError* core_error = error.core_error();
  return core_error != nullptr && core_error->kind == ffi::FfiErrorKind::InvalidInput &&
         core_error->message == no_update_server_message;
}

}  // namespace mw::state
