#include "desktop/models/editor_outside_change.hpp"

namespace mw::models::outside_change {

FileWritten file_written(bool saving, bool cloud_writing, bool unsaved) noexcept {
  // The one save replaces the file only while it holds what the editor was
  // shown, and a failed one says what it met.
  if (saving) return FileWritten::own_save;
  if (cloud_writing) return FileWritten::during_cloud;
  // Their save finds the file changed and keeps them beside it.
  if (unsaved) return FileWritten::edits_stay;
  return FileWritten::reload;
}

NewVersion new_version(std::int64_t previous, std::int64_t version, std::int64_t shown, bool unsaved,
                       bool asked) noexcept {
  if (version == previous || version <= shown) return NewVersion::none;
  // Their save still names the version they started from, so it meets the
  // other text as a conflict instead of either replacing the other; a
  // restore shows as that conflict at once.
  if (unsaved) return asked ? NewVersion::save_edits : NewVersion::edits_stay;
  return NewVersion::reload;
}

CloudWritten cloud_written(std::int64_t version, std::int64_t shown, bool unsaved) noexcept {
  if (version < shown) return CloudWritten::older;
  if (unsaved) return CloudWritten::edits_stay;
  return version > shown ? CloudWritten::show_newer : CloudWritten::show;
}

bool CloudWrites::ended(bool known) noexcept {
  if (running_ > 0) --running_;
  // A file deleted since is still told.
  if (known) {
    told_ = false;
    return false;
  }
  if (running_ > 0 || !told_) return false;
  told_ = false;
  return true;
}

TextRead text_read(bool read, bool again, bool typed_meanwhile) noexcept {
  // An error view in place of the text would take the keys typed with it.
  if (!read) return again ? TextRead::keep_view : TextRead::tell_error;
  if (again && typed_meanwhile) return TextRead::keys_stay;
  return TextRead::show;
}

}  // namespace mw::models::outside_change
