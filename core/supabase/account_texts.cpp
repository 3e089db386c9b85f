// The user's own texts sealed in place: a note row marked plain given its
// sealed text and the mark in one write, a version snapshot's text and a
// conflict's sides replaced. None of them snapshots the text it replaces.

#include <string>
#include <string_view>
#include <utility>

#include "core/notefiles/sealed_notes.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"

namespace mw::supabase {
namespace {

// One PATCH by id; NotFound "<what> <id>" when it matched no row.
Result<void> patch_one(SupabaseClient& client, std::string_view table, std::string_view what, std::string_view id,
                       net::FormPairs filters, std::string body, std::string_view message,
                       std::string_view error_type) {
  auto filter = id_equals(id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // The id joins the caller's own conditions, which PostgREST combines with "and": they can narrow
  // the match to nothing but never widen it to a second row.
  filters.insert(filters.begin(), {"id", *filter});
  // With "return=representation" the changed rows come back; selecting the id alone keeps the text
  // just written out of the reply.
  filters.emplace_back("select", "id");
  auto reply = client.patch_preferring(table, filters, std::move(body), "return=representation");
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) {
    log_refusal(message, error_type, reply->status, {{"id", id}});
    return std::unexpected(refusal_with_code(message, reply->status));
  }
  auto rows = decode_rows<IdOnly>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A PATCH whose filters match nothing still answers with a success status, so the empty list is
  // what tells that nothing was written.
  if (rows->empty()) return std::unexpected(Error::not_found(std::string(what) + " " + std::string(id)));
  return {};
}

}  // namespace

// Compare and set: the row is written only while it is still at `version` and still plain. Called
// with version 7, a row that has moved on to 8, or that is sealed by now, matches nothing; the
// caller gets NotFound and the newer text stays as it is.
Result<void> SupabaseClient::seal_plain_note_row(std::string_view note_id, std::int64_t version, std::string sealed,
                                                 std::string content_hash) {
  // Held over request and reply, since patch_one takes no lock itself.
  std::lock_guard lock(mutex_);
  // Text, mark, encryption version and hash share one body, so no reader can meet a sealed text
  // still marked plain.
  return patch_one(*this, "notes", "note", note_id,
                   {{"version_number", "eq." + std::to_string(version)}, {"is_encrypted", "eq.false"}},
                   with_writer(JsonBody()
                                   .with("content", sealed)
                                   .with("is_encrypted", true)
                                   .with("encryption_version", sealed_notes::sealed_encryption_version)
                                   .with("content_hash", content_hash),
                               current_device_id()),
                   "Failed to seal note content", "seal_note_content_failed");
}

// Matched by id alone, with no condition on what the row holds, so the new text replaces whatever
// is there.
Result<void> SupabaseClient::replace_version_text(std::string_view version_id, std::string text) {
  std::lock_guard lock(mutex_);
  return patch_one(*this, "note_versions", "note version", version_id, {}, JsonBody().with("content", text).done(),
                   "Failed to seal version content", "seal_version_content_failed");
}

// One PATCH carries the three sides, so a failure cannot leave some of them sealed and the others
// as they were.
Result<void> SupabaseClient::replace_conflict_texts(const ConflictTexts& texts) {
  std::lock_guard lock(mutex_);
  return patch_one(*this, "conflicts", "conflict", texts.id, {},
                   JsonBody()
                       .with("base_content", texts.base_content)
                       .with("local_content", texts.local_content)
                       .with("remote_content", texts.remote_content)
                       .done(),
                   "Failed to seal conflict content", "seal_conflict_content_failed");
}

}  // namespace mw::supabase
