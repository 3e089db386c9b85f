#pragma once

// What the core object's cloud push, pull and realtime calls share. None of
// these takes a slot of the object except the key: each works on the
// notebook or the client its caller holds, so a caller on the notebook and
// one on the cloud client can both use them without waiting for a slot
// they would deadlock on.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/note.hpp"
#include "core/encryption/content_encryption.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/ffi/records.hpp"
#include "core/local/local_backend.hpp"

namespace mw::supabase {
class SupabaseClient;
}

namespace mw::ffi {

class MarblewickCore;

// Hands the notebook's current device id to `client`, so that its requests
// name this device; a client that has an id already keeps it. Nothing
// happens while the notebook has none.
void propagate_device_id(const local::LocalBackend& notebook, supabase::SupabaseClient& client);
// The same with the notebook's device id read before, for a caller that
// holds only the client.
void propagate_device_id(std::optional<std::string> device_id, supabase::SupabaseClient& client);

// The text the note's local file takes when `incoming` arrives from the
// cloud: the cloud's body under the file's own metadata block, so that the
// local id, workspaces, alias and sync flag stay. A product comment of
// `incoming` never comes along; without a readable local file that carries
// a product id, `incoming` without that comment is the answer.
[[nodiscard]] std::string content_with_local_metadata(local::LocalBackend& notebook, std::string_view note_id,
                                                      std::string_view incoming);

// Every note in the directory and below it: a directory's own notes before
// those of its children, depth first.
[[nodiscard]] std::expected<std::vector<Note>, FfiError> bulk_sync_directory_step(local::LocalBackend& notebook,
                                                                                  std::string_view directory_id);

// Every directory below `parent_id` (itself not among them), each right
// before the directories below it: in the cloud, and in the notebook. A
// failed cloud read is NetworkError "Failed to fetch directories from
// Supabase: <error>", a cyclic cloud tree among them.
[[nodiscard]] std::expected<std::vector<Directory>, FfiError> map_cloud_directories_for_pull(
    supabase::SupabaseClient& client, std::string_view parent_id);
[[nodiscard]] std::expected<std::vector<Directory>, FfiError> map_cloud_directories_for_push(
    local::LocalBackend& notebook, std::string_view parent_id);

// `text` opened under `key` when it is a sealed text (base64 of a sealed
// form whose plaintext is UTF-8); anything else comes back as it is.
[[nodiscard]] std::string decrypt_text_if_encrypted(const encryption::EncryptionKey& key, std::string_view text);

// Opens the three contents of each conflict that are sealed texts, while
// the vault is open; a locked vault leaves them as they are.
void decrypt_conflict_contents(const MarblewickCore& core, std::vector<FfiConflictInfo>& conflicts);

// Names each conflict after its note, where the notebook has that note.
void fill_conflict_note_names(local::LocalBackend& notebook, std::vector<FfiConflictInfo>& conflicts);

// The name this device registers under in the cloud: `base` trimmed (or
// "device"), then "-" and the last 12 hexadecimal digits of
// `local_device_id`, at most 100 characters; without 12 such digits the
// base alone, with a warning.
[[nodiscard]] std::string cloud_device_name(std::string_view base, std::string_view local_device_id);

}  // namespace mw::ffi
