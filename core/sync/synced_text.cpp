/*
 * Decides whether a pull may replace a note file's text, by comparing body hashes.
 * judge_pulled_text derives the hashes and looks up the base, then judge_file_text applies the
 * rule.
 */
#include "core/sync/synced_text.hpp"

#include "core/sync/local_writes.hpp"

namespace mw::sync {

FileText judge_file_text(std::string_view file_hash, std::string_view cloud_hash, const std::optional<SyncBase>& base,
                         const std::optional<std::string>& previous_hash) {
  if (file_hash == cloud_hash) return FileText::cloud_body;
  // A base outranks the replaced body: with base A, file B and previous B the answer is still
  // local_edit.
  if (base) return base->body_hash == file_hash ? FileText::last_synced : FileText::local_edit;
  return previous_hash && *previous_hash == file_hash ? FileText::last_synced : FileText::local_edit;
}

Result<FileText> judge_pulled_text(std::string_view current, std::string_view note_id, std::string_view cloud_content,
                                   SyncBaseStore& bases, std::optional<std::string_view> previous) {
  auto cloud_text = text_with_cloud_body(current, cloud_content);
  if (!cloud_text) return std::unexpected(std::move(cloud_text.error()));
  const auto file_hash = body_hash_of(current);
  const auto cloud_hash = body_hash_of(*cloud_text);
  if (!file_hash || !cloud_hash)
    return std::unexpected(Error::daemon("failed to parse document: unreadable note text"));
  auto base = bases.base_of(note_id);
  if (!base) return std::unexpected(std::move(base.error()));
  std::optional<std::string> previous_hash;
  if (previous) {
    // If the replaced body cannot be fitted in or hashed, previous_hash stays empty, and a file
    // without a base counts as local_edit.
    if (auto replaced = text_with_cloud_body(current, *previous)) previous_hash = body_hash_of(*replaced);
  }
  return judge_file_text(*file_hash, *cloud_hash, *base, previous_hash);
}

}  // namespace mw::sync
