#include "desktop/state/note_gone.hpp"

#include <string_view>

#include "core/ffi/ffi_error.hpp"

namespace mw::state {
namespace {

// The core reads a note by its row and reports a missing row as the row
// reader's failure, a database error of this exact text.
constexpr std::string_view missing_note_row_message = "row conversion: not found";

}  // namespace

bool is_note_gone(const bridge::CallError& error) noexcept {
  const ffi::FfiError* core_error = error.core_error();
  if (core_error == nullptr) return false;
  if (core_error->kind == ffi::FfiErrorKind::NotFound) return true;
  return core_error->kind == ffi::FfiErrorKind::DatabaseError && core_error->message == missing_note_row_message;
}

}  // namespace mw::state
