/*
 * Helpers that stand between the local notebook and the cloud client: they carry the device id
 * over and build the device's cloud name, merge incoming note text with local metadata, list notes
 * and directories for a sync, and make conflicts readable. Those that return expected pass a
 * failed read on as an FfiError. The text helpers fall back to the text they were given, so a
 * failed parse, merge or decryption does not lose it.
 */
#include "core/ffi/cloud_support.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

#include "core/daemon/device_identity.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/local_writes.hpp"

namespace mw::ffi {
namespace {

// Twelve is the length of a UUID's last group, so for a well-formed UUID the suffix is exactly
// that group.
constexpr std::size_t cloud_device_suffix_digits = 12;

bool is_hex_digit_for_device_name(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The last 12 hexadecimal digits of `device_id`, in the order they stand,
// whatever else lies between them; none when it holds fewer.
std::optional<std::string> device_id_suffix(std::string_view device_id) {
  // Digits are gathered from the end and turned round afterwards: "12-3456-789abc-def0" is read as
  // 0, f, e, d and so on, and gives "56789abcdef0". Hyphens and other characters are skipped
  // without counting towards the twelve.
  std::string digits;
  for (auto c = device_id.rbegin(); c != device_id.rend() && digits.size() < cloud_device_suffix_digits; ++c) {
    if (is_hex_digit_for_device_name(*c)) digits.push_back(*c);
  }
  if (digits.size() < cloud_device_suffix_digits) return std::nullopt;
  std::ranges::reverse(digits);
  return digits;
}

}  // namespace

void propagate_device_id(const local::LocalBackend& notebook, supabase::SupabaseClient& client) {
  propagate_device_id(notebook.db().current_device_id(), client);
}

// An id the client already has is never replaced, so repeated calls are harmless. The id is logged
// before it is moved into the client.
void propagate_device_id(std::optional<std::string> device_id, supabase::SupabaseClient& client) {
  if (!device_id || client.current_device_id()) return;
  spdlog::info("Propagating local device ID to Supabase client device_id={}", *device_id);
  client.set_current_device_id(std::move(device_id));
}

std::string content_with_local_metadata(local::LocalBackend& notebook, std::string_view note_id,
                                        std::string_view incoming) {
  // The incoming metadata comment is taken off first, so that the local block is the one kept.
  // Without a removed comment the incoming text is used whole, and every early return below hands
  // back this same text.
  std::string raw = html_comment_injector::remove_marblewick_comment(incoming).value_or(std::string(incoming));
  // Only a file that is this system's note keeps its block; any other
  // local text has nothing of ours to keep.
  auto current = notebook.fetch_note_content({.note_id = std::string(note_id)});
  if (!current) return raw;
  auto local = ParsedDocument::parse(*current);
  if (!local || !local->marblewick_id()) return raw;
  auto merged = sync::text_with_cloud_body(*current, raw);
  if (!merged) return raw;
  return std::move(*merged);
}

std::expected<std::vector<Note>, FfiError> bulk_sync_directory_step(local::LocalBackend& notebook,
                                                                    std::string_view directory_id) {
  auto tree = local::read_directory_tree(notebook, directory_id);
  if (!tree) return std::unexpected(FfiError::from(tree.error()));
  std::vector<Note> notes = std::move(tree->notes);
  // The directory's own notes come first, followed by those of each folder in the order the tree
  // lists them. The notes are moved out, which is fine because the tree is dropped on return.
  for (auto& folder : tree->folders) std::ranges::move(folder.notes, std::back_inserter(notes));
  return notes;
}

// A failure here is reported as a network error with the client's message, while the push
// counterpart converts the notebook's own error.
std::expected<std::vector<Directory>, FfiError> map_cloud_directories_for_pull(supabase::SupabaseClient& client,
                                                                               std::string_view parent_id) {
  auto below = client.fetch_directory_subtree(parent_id);
  if (!below) {
    return std::unexpected(
        FfiError{FfiErrorKind::NetworkError, "Failed to fetch directories from Supabase: " + below.error().display()});
  }
  return std::move(*below);
}

std::expected<std::vector<Directory>, FfiError> map_cloud_directories_for_push(local::LocalBackend& notebook,
                                                                               std::string_view parent_id) {
  auto tree = local::read_directory_tree(notebook, parent_id);
  if (!tree) return std::unexpected(FfiError::from(tree.error()));
  std::vector<Directory> below;
  below.reserve(tree->folders.size());
  // Only the directory rows are kept; the notes read along with them are discarded with the tree.
  for (auto& folder : tree->folders) below.push_back(std::move(folder.directory));
  return below;
}

std::string decrypt_text_if_encrypted(const encryption::EncryptionKey& key, std::string_view text) {
  if (text.empty()) return {};
  // A text that is not base64 of a sealed form is plain text, kept as it is.
  auto opened = encryption::decrypt_from_text(key, text);
  // Decryption that fails for whatever reason, a key that does not fit included, returns the text
  // unchanged.
  if (!opened) return std::string(text);
  std::string plain(opened->begin(), opened->end());
  // Opened bytes that are not well-formed UTF-8 are not handed on as text; the caller gets the
  // original back instead.
  if (!security::is_well_formed_utf8(plain)) return std::string(text);
  return plain;
}

void decrypt_conflict_contents(const MarblewickCore& core, std::vector<FfiConflictInfo>& conflicts) {
  core.with_key([&conflicts](const encryption::EncryptionKey* key) {
    // With no key loaded the conflicts stay as they came, so sealed contents remain sealed and no
    // error is raised.
    if (key == nullptr) return;
    for (FfiConflictInfo& conflict : conflicts) {
      for (std::string* content : {&conflict.local_content, &conflict.remote_content, &conflict.base_content}) {
        *content = decrypt_text_if_encrypted(*key, *content);
      }
    }
  });
}

void fill_conflict_note_names(local::LocalBackend& notebook, std::vector<FfiConflictInfo>& conflicts) {
  for (FfiConflictInfo& conflict : conflicts) {
    // A note that cannot be fetched leaves the conflict's name as it was, and the rest are still
    // filled in.
    if (auto note = local::fetch_note(notebook, conflict.note_id)) conflict.note_name = std::move(note->name);
  }
}

std::string cloud_device_name(std::string_view base, std::string_view local_device_id) {
  const std::string host = daemon::daemon_host_part(std::string(base), "device");
  // The suffix tells apart devices that share a base name. An id with fewer than twelve
  // hexadecimal digits gives none, which is logged, and the name is then built without it.
  auto suffix = device_id_suffix(local_device_id);
  if (!suffix) {
    spdlog::warn(
        "Local device ID is not in expected UUID format; cloud registration name is using unsuffixed fallback "
        "device_id={}",
        local_device_id);
  }
  return daemon::daemon_cloud_device_name(host, suffix);
}

}  // namespace mw::ffi
