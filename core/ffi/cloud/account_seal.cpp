/*
 * Seals the plain texts of the account's cloud rows under the key held here, driven by a mark in
 * the notebook that outlives a stopped pass. finish_account_seal reads the mark, checks the
 * account's key and runs the pass during its turn of the client, then returns to the notebook to
 * store the team notice and drop the mark. The pass goes through notes, then versions, then
 * conflicts, writing row by row and skipping what is sealed already, so a rerun carries on where
 * the last one ended. A second mark carries the count of team-readable notes to whoever next takes
 * the notice.
 */
#include "core/ffi/cloud/account_seal.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/encryption/account_key.hpp"
#include "core/encryption/content_encryption.hpp"
#include "core/ffi/cloud/account_key.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/local/local_notebook.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/sealed_note.hpp"

namespace mw::ffi::cloud {
namespace {

// Holds "1" after a set-up and history_only after a push that sealed a row in place; no value
// means that no pass is due.
constexpr std::string_view seal_pending_key = "cloud_seal_pending";
// The mark's value for a pass that only seals what a note left behind once
// it was sealed in place: no set-up, so nothing to tell the user.
constexpr std::string_view history_only = "history";
// How many notes a seal left readable to a team, until a sync has said so.
constexpr std::string_view team_readable_key = "cloud_team_readable_untold";

// The first three count the rows this pass handed to the cloud for sealing, so a rerun counts only
// what was left over. team_readable is counted afresh by each pass, since those notes are still
// plain.
struct SealCounts {
  std::size_t notes = 0;
  std::size_t versions = 0;
  std::size_t conflicts = 0;
  std::size_t team_readable = 0;
};

// Both tests must hold: the text decrypts under the key, and the result is well-formed UTF-8. This
// is how a sealed text is told from a plain one where the row's flag does not settle it.
bool opens_under(const encryption::EncryptionKey& key, std::string_view text) {
  auto opened = encryption::decrypt_from_text(key, text);
  return opened && security::is_well_formed_utf8({reinterpret_cast<const char*>(opened->data()), opened->size()});
}

FfiError cloud_failure(const Error& error) { return {FfiErrorKind::NetworkError, error.display()}; }

// `text` sealed under the held key; none when it is sealed under it already.
std::expected<std::optional<std::string>, FfiError> sealed_form(const MarblewickCore& core, std::string_view text) {
  return core.with_key(
      [&](const encryption::EncryptionKey* key) -> std::expected<std::optional<std::string>, FfiError> {
        // The vault may lock between two rows. The error then ends the pass, what was sealed so
        // far stays sealed, and the pending mark brings the rest back later.
        if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
        if (!text.empty() && opens_under(*key, text)) return std::nullopt;
        auto sealed = sealed_notes::seal_text(*key, text);
        if (!sealed) return std::unexpected(FfiError::from(sealed.error()));
        return std::optional<std::string>(std::move(*sealed));
      });
}

// A note row's text sealed under the held key, with the key's hash of its
// plain text; a text sealed under it already keeps its form.
struct SealedRowText {
  std::string text;
  std::string content_hash;
};

// The hash is taken over the plain text in both branches, never over the ciphertext, so a row
// found sealed already and one sealed now are hashed alike. An empty text is sealed too, unlike a
// version's or a conflict's side.
std::expected<SealedRowText, FfiError> sealed_row_text(const MarblewickCore& core, std::string_view text) {
  return core.with_key([&](const encryption::EncryptionKey* key) -> std::expected<SealedRowText, FfiError> {
    if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
    if (!text.empty()) {
      if (auto opened = encryption::decrypt_from_text(*key, text);
          opened && security::is_well_formed_utf8({reinterpret_cast<const char*>(opened->data()), opened->size()})) {
        const std::string plain(opened->begin(), opened->end());
        return SealedRowText{.text = std::string(text), .content_hash = encryption::keyed_content_hash(*key, plain)};
      }
    }
    auto sealed = sealed_notes::seal_text(*key, text);
    if (!sealed) return std::unexpected(FfiError::from(sealed.error()));
    return SealedRowText{.text = std::move(*sealed), .content_hash = encryption::keyed_content_hash(*key, text)};
  });
}

// A side of a conflict or a snapshot: an empty text says nothing and stays.
std::expected<bool, FfiError> seal_side(const MarblewickCore& core, std::string& text) {
  if (text.empty()) return false;
  auto sealed = sealed_form(core, text);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  if (!*sealed) return false;
  // The caller's text is replaced only when true is returned; on false or an error it is as it
  // was, which lets callers skip the write.
  text = std::move(**sealed);
  return true;
}

// A note marked sealed whose text the held key does not open: sealed under
// another key.
std::expected<bool, FfiError> sealed_elsewhere(const MarblewickCore& core, const supabase::AccountNoteText& row) {
  // A plain row, or one without text, says nothing about which key sealed it, so it does not count
  // as another key's.
  if (!row.is_encrypted || !row.content || row.content->empty()) return false;
  return core.with_key([&](const encryption::EncryptionKey* key) -> std::expected<bool, FfiError> {
    if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
    return !opens_under(*key, *row.content);
  });
}

// An error returns at once and undoes nothing: each row is written on its own, and the counts of a
// stopped pass are dropped.
std::expected<SealCounts, FfiError> seal_account_texts(MarblewickCore& core, supabase::SupabaseClient& client) {
  SealCounts counts;
  auto notes = client.list_own_note_texts();
  if (!notes) return std::unexpected(cloud_failure(notes.error()));
  // Nothing is sealed under this key while another one holds the account.
  for (const auto& row : *notes) {
    // This loop runs to its end before anything is written. Were the check made while sealing, a
    // foreign row in third place would be found only after the first two had been sealed under the
    // wrong key.
    auto other = sealed_elsewhere(core, row);
    if (!other) return std::unexpected(std::move(other.error()));
    if (*other) {
      spdlog::warn("The cloud holds a note sealed under another key; nothing is sealed under this one note_id={}",
                   row.id);
      return std::unexpected(another_key_refusal());
    }
  }
  // A note a team reads stays readable: the user takes it out to seal it.
  auto shared = client.list_own_shared_note_ids();
  if (!shared) return std::unexpected(cloud_failure(shared.error()));
  std::vector<std::string> left_readable;
  for (const auto& row : *notes) {
    if (row.is_encrypted) continue;
    // The binary search needs the shared ids in ascending order. A removed note is sealed even
    // when its id is among them.
    if (!row.deleted_at && std::ranges::binary_search(*shared, row.id)) {
      left_readable.push_back(row.id);
      continue;
    }
    auto sealed = sealed_row_text(core, row.content.value_or(""));
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    if (auto done = client.seal_plain_note_row(row.id, row.version_number, std::move(sealed->text),
                                               std::move(sealed->content_hash));
        !done) {
      return std::unexpected(cloud_failure(done.error()));
    }
    ++counts.notes;
  }
  counts.team_readable = left_readable.size();
  // The conflicts below look their notes up here by binary search, and the rows came in the
  // cloud's order.
  std::ranges::sort(left_readable);
  auto versions = client.list_own_version_texts();
  if (!versions) return std::unexpected(cloud_failure(versions.error()));
  for (auto& version : *versions) {
    // Versions are not checked against left_readable: the history of a note left to a team is
    // sealed although the note itself stays plain.
    auto changed = seal_side(core, version.content);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (!*changed) continue;
    if (auto done = client.replace_version_text(version.id, std::move(version.content)); !done) {
      return std::unexpected(cloud_failure(done.error()));
    }
    ++counts.versions;
  }
  auto conflicts = client.list_own_conflict_texts();
  if (!conflicts) return std::unexpected(cloud_failure(conflicts.error()));
  for (auto& conflict : *conflicts) {
    // A resolution writes a side as the note's text, which stays plain.
    if (std::ranges::binary_search(left_readable, conflict.note_id)) continue;
    bool any = false;
    for (std::string* side : {&conflict.base_content, &conflict.local_content, &conflict.remote_content}) {
      // Sealed before the flag is combined, so a side changed earlier never makes a later one be
      // passed over. With a sealed base, a plain local and an empty remote side, only the local
      // one changes and the row is written once.
      auto changed = seal_side(core, *side);
      if (!changed) return std::unexpected(std::move(changed.error()));
      any = any || *changed;
    }
    if (!any) continue;
    if (auto done = client.replace_conflict_texts(conflict); !done) return std::unexpected(cloud_failure(done.error()));
    ++counts.conflicts;
  }
  return counts;
}

}  // namespace

FfiError another_key_refusal() {
  return {FfiErrorKind::EncryptionError, std::string(another_key_refusal_text)};
}

std::expected<void, FfiError> refuse_while_shared(supabase::SupabaseClient& client) {
  auto shared = client.count_own_shared_notes();
  if (!shared) return std::unexpected(cloud_failure(shared.error()));
  if (*shared == 0) return {};
  spdlog::info("Encryption not set up: notes of the account are shared with a team count={}", *shared);
  // A count of 1 gives "1 note is shared" and "Remove it"; 3 gives "3 notes are shared" and
  // "Remove them".
  const bool one = *shared == 1;
  const std::string count = one ? "1 note is" : std::to_string(*shared) + " notes are";
  const std::string them = one ? "it" : "them";
  return std::unexpected(FfiError{FfiErrorKind::EncryptionError,
                                  count + " shared with a team, and encryption would lock the team out of " + them +
                                      ". Remove " + them +
                                      " from the team's shared workspaces, then set up encryption again. Nothing "
                                      "was changed."});
}

// Overwrites a history_only mark, so the coming pass counts as one after a set-up and tells of
// team notes.
Result<void> mark_account_seal_pending(local::LocalBackend& notebook) {
  return local::set_meta_value(notebook, seal_pending_key, "1");
}

// Either value counts as pending. A mark that cannot be read answers false, as an absent one does.
bool account_seal_pending(local::LocalBackend& notebook) {
  auto mark = local::fetch_meta_value(notebook, seal_pending_key);
  return mark && mark->has_value();
}

Result<void> mark_history_seal_pending(local::LocalBackend& notebook) {
  // Replacing a set-up's "1" with history_only would silence the notice about notes left readable
  // to a team.
  if (account_seal_pending(notebook)) return {};
  return local::set_meta_value(notebook, seal_pending_key, history_only);
}

std::expected<void, FfiError> finish_account_seal(MarblewickCore& core) {
  auto pending = on_notebook(core, [](local::LocalBackend& notebook) -> std::optional<bool> {
    auto mark = local::fetch_meta_value(notebook, seal_pending_key);
    if (!mark || !*mark) return std::nullopt;
    // "1" gives true and history_only false, while no mark gives none: the caller needs all three
    // apart.
    return **mark != history_only;
  });
  // A notebook that cannot be reached, no mark and no key held all end as success; a mark that is
  // set stays for a later call.
  if (!pending || !*pending || !holds_key(core)) return {};
  const bool after_set_up = **pending;
  // Declared outside the block so that the client's turn ends before the notebook is asked again
  // below.
  std::expected<SealCounts, FfiError> sealed;
  {
    const ClientTurn client(core);
    if (!client) return {};
    // Only under the account's own key.
    auto state = account_key_state(core, *client);
    if (!state) return std::unexpected(std::move(state.error()));
    // Returning here leaves the mark set and no row touched.
    if (*state != AccountKey::held) return std::unexpected(another_key_refusal());
    sealed = seal_account_texts(core, *client);
  }
  if (!sealed) {
    spdlog::warn("Sealing the account's texts in the cloud stopped; the next sync goes on error={}",
                 sealed.error().display());
    return std::unexpected(std::move(sealed.error()));
  }
  // A set-up made signed out could not ask first: what it left for the team
  // is said by the next sync, whichever call finished the seal.
  const std::size_t team_readable = after_set_up ? sealed->team_readable : 0;
  auto cleared = on_notebook(core, [team_readable](local::LocalBackend& notebook) -> Result<void> {
    if (team_readable > 0) {
      // Stored before the pending mark goes: if this fails, the mark stays and the next pass
      // counts the same notes again. The other way round, the notice could be lost.
      if (auto kept = local::set_meta_value(notebook, team_readable_key, std::to_string(team_readable)); !kept) {
        return kept;
      }
    }
    return local::remove_meta_value(notebook, seal_pending_key);
  });
  // Only logged, since the texts are sealed by now; a mark left behind costs one more pass, which
  // skips sealed rows.
  if (cleared && !*cleared) {
    spdlog::warn("Failed to clear the mark of the account's seal error={}", cleared->error().display());
  }
  spdlog::info("Sealed the account's texts in the cloud notes={} versions={} conflicts={} team_readable={}",
               sealed->notes, sealed->versions, sealed->conflicts, team_readable);
  return {};
}

std::optional<std::string> take_team_readable_notice(MarblewickCore& core) {
  auto told = on_notebook(core, [](local::LocalBackend& notebook) -> std::optional<std::string> {
    auto mark = local::fetch_meta_value(notebook, team_readable_key);
    if (!mark || !*mark) return std::nullopt;
    std::size_t count = 0;
    const std::string& value = **mark;
    const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), count);
    // Removed before the value is judged, so a malformed one is dropped as well. If the removal
    // fails the notice is still given, and may be given again.
    if (auto removed = local::remove_meta_value(notebook, team_readable_key); !removed) {
      spdlog::warn("Failed to clear the mark of notes left readable to a team error={}",
                   removed.error().display());
    }
    // The whole value must be a number above zero: "3" passes, while "3x", "0" and an empty value
    // give no notice.
    if (failed != std::errc() || end != value.data() + value.size() || count == 0) return std::nullopt;
    return team_readable_text(count);
  });
  return told ? std::move(*told) : std::nullopt;
}

std::expected<bool, FfiError> stays_readable_to_team(supabase::SupabaseClient& client, const std::string& note_id) {
  auto team = supabase::readable_to_team(client, note_id);
  if (!team) return std::unexpected(cloud_failure(team.error()));
  return *team;
}

std::expected<void, FfiError> seal_note_row_in_place(MarblewickCore& core, supabase::SupabaseClient& client,
                                                     const std::string& note_id) {
  // The version is read before the text, and the order matters. If version 7 is read and an edit
  // then makes it 8, the newer text goes out with 7 and is not written. Read the other way round,
  // the old text could be written over the edit under version 8.
  auto state = client.fetch_note_upload_state(note_id);
  if (!state) return std::unexpected(cloud_failure(state.error()));
  // Sealed already, under whichever key: success without a write.
  if (state->is_encrypted) return {};
  auto content = client.fetch_note_content({.note_id = note_id});
  if (!content) return std::unexpected(cloud_failure(content.error()));
  auto sealed = sealed_row_text(core, *content);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // A row edited between the reads has moved on: the write matches nothing.
  if (auto done = client.seal_plain_note_row(note_id, state->version_number, std::move(sealed->text),
                                             std::move(sealed->content_hash));
      !done) {
    return std::unexpected(cloud_failure(done.error()));
  }
  return {};
}

}  // namespace mw::ffi::cloud
