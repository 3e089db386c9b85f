/*
 * Decides by a per-note mark in the notebook's meta values which account a note belongs to.
 * claim_note reads the mark and writes it when there is none; belongs_elsewhere turns the answer
 * into a yes or no for a sync pass. count_other_account_notes goes the other way, from the stored
 * marks to the notes still present.
 */
#include "core/sync/note_accounts.hpp"

#include <spdlog/spdlog.h>

#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "core/local/local_notebook.hpp"

namespace mw::sync {
namespace {

// Both the key of a single mark and the prefix scan rest on this text; changing it would leave
// existing marks unfound and their notes open to a new claim.
constexpr std::string_view note_account_prefix = "note_account:";

std::string note_account_key(const std::string& note_id) { return std::string(note_account_prefix) + note_id; }

}  // namespace

Result<bool> claim_note(local::LocalBackend& notebook, const std::string& note_id, const std::string& user_id) {
  auto mark = local::fetch_meta_value(notebook, note_account_key(note_id));
  if (!mark) return std::unexpected(std::move(mark.error()));
  // The outer result tells whether the read worked, the inner optional whether a mark exists. An
  // existing mark is compared and left unchanged.
  if (*mark) return **mark == user_id;
  if (auto marked = local::set_meta_value(notebook, note_account_key(note_id), user_id); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  return true;
}

// Asking has an effect: an unmarked note is claimed on the way. A failed claim answers true, since
// sending the note could put it under the wrong account.
bool belongs_elsewhere(local::LocalBackend& notebook, std::string_view note_id, const std::string& user_id) {
  auto ours = claim_note(notebook, std::string(note_id), user_id);
  if (!ours) {
    spdlog::warn("Leaving note {} alone: whose it is cannot be read: {}", note_id, ours.error().display());
    return true;
  }
  if (!*ours) spdlog::debug("Leaving note {} alone: it belongs to another account", note_id);
  return !*ours;
}

Result<std::size_t> count_other_account_notes(local::LocalBackend& notebook, const std::string& user_id) {
  auto marks = local::fetch_meta_entries_with_prefix(notebook, note_account_prefix);
  if (!marks) return std::unexpected(std::move(marks.error()));
  // Asked for without limits: a note cut from the listing would reach fetch_note below, be found
  // there, and go uncounted.
  auto listing = local::list_notes_below(notebook, notebook.root_id(), true, std::numeric_limits<unsigned>::max(),
                                         std::numeric_limits<std::size_t>::max());
  if (!listing) return std::unexpected(std::move(listing.error()));
  std::set<std::string> live;
  for (const auto& entry : listing->notes) live.insert(entry.note.id);
  std::size_t others = 0;
  for (const auto& mark : *marks) {
    if (mark.value == user_id) continue;
    // The scan matched on the prefix, so "note_account:n1" leaves "n1".
    const std::string note_id = mark.key.substr(note_account_prefix.size());
    // A note the notebook lists, or one it has no row of (a file only the
    // daemon follows); a removed note no longer stays.
    if (live.contains(note_id)) {
      ++others;
    } else if (auto known = local::fetch_note(notebook, note_id); !known && local::is_missing_row(known.error())) {
      ++others;
    }
  }
  return others;
}

std::string other_account_notes_text(std::size_t count) {
  // Zero takes the plural: "0 notes of another account stay on this device".
  if (count == 1) return "1 note of another account stays on this device";
  return std::to_string(count) + " notes of another account stay on this device";
}

}  // namespace mw::sync
