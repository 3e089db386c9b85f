/*
 * Requests are built in the unnamed namespace and run by the manager: a helper turns ids and names
 * into a Request, a callable taking the client, and the matching TagService method passes it to
 * `with_retry`, `with_valid_session` or `on_client`, which settles how often it may be sent. An id
 * the query refuses yields a `refused` request, so that error reaches the caller by the same path
 * as a failed reply. Rows become models inside the request. Where an operation needs two requests
 * (links then tags, count then write), both sit in one callable, so a repeated run starts again
 * from its first read.
 */
#include "desktop/services/notes/tag_service.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "core/text/utf8.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/notes/tag_records.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"

namespace mw::services {

const std::uint64_t TagService::max_tags_per_note = 50;

namespace tags {
namespace {

using Kind = models::MarblewickErrorKind;
using supabase::PostgrestHeaders;
using supabase::PostgrestQuery;

constexpr std::string_view tag_entity = "tag";
// Repeats after the first send, so one call may send its request up to four times.
constexpr int network_retries = 3;

// Takes the rows as an rvalue so that their strings are moved into the models; the order of the
// rows is kept.
std::vector<models::Tag> tags_of(std::vector<TagRecord>&& rows) {
  std::vector<models::Tag> found;
  found.reserve(rows.size());
  for (auto& row : rows) found.push_back(to_tag(std::move(row)));
  return found;
}

// Sets no order of its own: `fetch_tags` asks for one in its query, while `tags_of_note` leaves it
// to the backend.
Request<std::vector<models::Tag>> tag_list(PostgrestQuery query) {
  return converted<std::vector<TagRecord>, std::vector<models::Tag>>(
      notes::read_rows<TagRecord>(tags_table, std::move(query), "tag rows"), &tags_of);
}

Request<models::Tag> one_tag(const std::string& id) {
  // Building the filter checks the id, so a malformed one ends here as a refused request and no
  // query goes out for it.
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  if (!query) return refused<models::Tag>(query.error());
  return converted<TagRecord, models::Tag>(notes::read_one<TagRecord>(tags_table, std::move(*query), "tag row"),
                                           [](TagRecord&& row) { return to_tag(std::move(row)); });
}

// Asks for a list rather than one row, so that an absent tag is the answer false and not a failure
// as in `one_tag`. One id is enough to tell.
Request<bool> tag_row_exists(const std::string& id) {
  auto query = PostgrestQuery().select("id").id_eq("id", id);
  if (!query) return refused<bool>(query.error());
  query->limit(1);
  return converted<std::vector<notes::IdRecord>, bool>(
      notes::read_rows<notes::IdRecord>(tags_table, std::move(*query), "tag ids"),
      [](std::vector<notes::IdRecord>&& rows) { return !rows.empty(); });
}

// Full lower-casing on both sides, as ilike compares.
Request<std::optional<models::Tag>> tag_named(std::string name) {
  // The pattern only narrows the rows; the comparison in the conversion below decides which one is
  // the tag.
  auto query = PostgrestQuery().select("*").ilike("name", notes::literal_name_pattern(name));
  // With a stand-in for `*`, the first match may be another name.
  if (name.find('*') == std::string::npos) query.limit(1);
  // `wanted` is folded once, before the request is sent. For the name "a*b" the backend might
  // return "axb" ahead of "A*B"; both arrive because no limit was set, and the comparison skips
  // the first and takes the second.
  return converted<std::vector<TagRecord>, std::optional<models::Tag>>(
      notes::read_rows<TagRecord>(tags_table, std::move(query), "tag rows"),
      [wanted = utf8::lower_case(name)](std::vector<TagRecord>&& rows) -> std::optional<models::Tag> {
        const auto found = std::ranges::find_if(
            rows, [&wanted](const TagRecord& row) { return utf8::lower_case(row.name) == wanted; });
        // No match is a successful answer without a value, so callers can tell an unused name from
        // a failed read.
        if (found == rows.end()) return std::nullopt;
        return to_tag(std::move(*found));
      });
}

// An empty result means the name passed; a value is the validation failure to hand back.
std::optional<CloudFailure> refused_name(std::string name) {
  auto checked = security::validate_tag_name(std::move(name));
  if (checked) return std::nullopt;
  // Not every error carries a text of its own; `display()` stands in so that the failure has a
  // message.
  const std::string* text = checked.error().text();
  return notes::failure_of(Kind::validation, text != nullptr ? *text : checked.error().display());
}

// The bodies stay out of the coroutines' frames (GCC 12 refuses internal
// types there).
Request<models::Tag> inserted_tag(std::string name, std::optional<std::string> color, std::optional<std::string> icon) {
  const CreateTagBody body{.name = std::move(name), .color = std::move(color), .icon = std::move(icon)};
  // The body holds no id, so the stored row is asked back: the caller learns the new tag's id from
  // the reply.
  return converted<TagRecord, models::Tag>(
      notes::read_object<TagRecord>("POST", tags_table, PostgrestQuery().select("*"), notes::rows_back(),
                                    json::to_string(body), "tag row"),
      [](TagRecord&& row) { return to_tag(std::move(row)); });
}

// The reply's rows are not read, so a delete that matched no row ends like one that removed the
// tag.
Request<void> deleted_tag(const std::string& id) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<void>(query.error());
  return notes::reply_unread(notes::postgrest("DELETE", tags_table, std::move(*query), notes::rows_back()));
}

// The tag ids of the note's links, as the first request of a run.
Request<std::vector<TagIdRecord>> note_links(const std::string& note_id) {
  auto query = PostgrestQuery().select("tag_id").id_eq("note_id", note_id);
  if (!query) return refused<std::vector<TagIdRecord>>(query.error());
  return notes::read_rows<TagIdRecord>(note_tags_table, std::move(*query), "note tag rows");
}

// The links are read first and the tags fetched by their ids, both with the same client.
Request<std::vector<models::Tag>> tags_of_note(const std::string& note_id) {
  return [links = note_links(note_id)](supabase::SupabaseClient& client) -> CloudResult<std::vector<models::Tag>> {
    auto found = links(client);
    if (!found) return std::unexpected(std::move(found.error()));
    // A note without links is answered after one request, and no query with an empty id list is
    // built.
    if (found->empty()) return std::vector<models::Tag>();
    std::vector<std::string> ids;
    ids.reserve(found->size());
    for (auto& link : *found) ids.push_back(std::move(link.tag_id));
    auto query = PostgrestQuery().select("*").ids_in("id", ids);
    // The run has already begun here, so the refusal is returned directly as a failure instead of
    // as a refused request.
    if (!query) return std::unexpected(CloudFailure::of(query.error()));
    // `tag_list` only builds a request; calling it with the client sends it within this run.
    return tag_list(std::move(*query))(client);
  };
}

// Both ids are checked while the request is built, then a run reads the note's links, looks for
// the tag, counts, and writes last.
Request<void> attached_tag(const std::string& note_id, const std::string& tag_id) {
  // Canonical ids, so that the check below knows a tag however its id
  // was written.
  auto note = security::validate_uuid(note_id);
  if (!note) return refused<void>(note.error());
  auto tag = security::validate_uuid(tag_id);
  if (!tag) return refused<void>(tag.error());
  PostgrestHeaders headers = notes::rows_back();
  // No conflict column: the table's own key says what a duplicate is.
  headers.prefer.resolution = supabase::Resolution::merge_duplicates;
  const AssignmentBody body{.note_id = note->text(), .tag_id = tag->text()};
  // The body is serialised here, once; a run that gets as far as writing sends this prepared
  // request.
  auto write =
      notes::reply_unread(notes::postgrest("POST", note_tags_table, PostgrestQuery(), headers, json::to_string(body)));
  return [links = note_links(note->text()), write = std::move(write),
          tag = tag->text()](supabase::SupabaseClient& client) -> CloudResult<void> {
    // Read inside the run, so a repeat after a lost answer sees the link its predecessor may have
    // written and succeeds without writing again.
    auto attached = links(client);
    if (!attached) return std::unexpected(std::move(attached.error()));
    // Already attached comes first: it succeeds even on a full note.
    if (std::ranges::any_of(*attached, [&tag](const TagIdRecord& link) { return link.tag_id == tag; })) return {};
    // With 49 other tags the write goes ahead and makes 50; with 50 others it is refused before
    // anything is written.
    if (attached->size() >= TagService::max_tags_per_note) {
      return std::unexpected(notes::failure_of(
          Kind::validation,
          "Cannot add more than " + std::to_string(TagService::max_tags_per_note) + " tags to a note."));
    }
    return write(client);
  };
}

Request<void> detached_tag(const std::string& note_id, const std::string& tag_id) {
  auto query = PostgrestQuery().id_eq("note_id", note_id);
  if (!query) return refused<void>(query.error());
  // Both filters are needed: with the note's id alone the delete would cover the links to its
  // other tags too.
  auto both = std::move(*query).id_eq("tag_id", tag_id);
  if (!both) return refused<void>(both.error());
  return notes::reply_unread(notes::postgrest("DELETE", note_tags_table, std::move(*both), notes::rows_back()));
}

// Rows (n1, a), (n2, b), (n1, c) become n1 with [a, c] and n2 with [b]; rows of one note need not
// be adjacent.
std::vector<models::NoteTagAssociation> grouped_by_note(std::vector<NoteTagWithTag>&& rows) {
  std::vector<models::NoteTagAssociation> notes;
  // Maps a note id to its index in `notes`. Indexes stay valid when the vector grows, where
  // pointers or references to its elements would not.
  std::unordered_map<std::string, std::size_t> position;
  for (auto& row : rows) {
    // `notes.size()` is read before the push below, so it is the index the new entry is about to
    // take. For a note already seen nothing is inserted and `at` gives its earlier index.
    const auto [at, first] = position.try_emplace(row.note_id, notes.size());
    if (first) notes.push_back(models::NoteTagAssociation{row.note_id, {}});
    notes[at->second].tags.push_back(to_tag(std::move(row.tags)));
  }
  return notes;
}

Request<std::vector<models::NoteTagAssociation>> all_note_tags() {
  // The embedded object arrives under the key "tags", which is the field name in NoteTagWithTag,
  // and its columns are the keys of TagRecord: change the text and the records together. Notes
  // without links have no row here and so do not appear in the result.
  auto query = PostgrestQuery().select("note_id,tags(id,name,description,color,icon)");
  return converted<std::vector<NoteTagWithTag>, std::vector<models::NoteTagAssociation>>(
      notes::read_rows<NoteTagWithTag>(note_tags_table, std::move(query), "note tag rows"), &grouped_by_note);
}

}  // namespace
}  // namespace tags

TagService::TagService(SupabaseClientManager& manager) : manager_(manager) {}

QCoro::Task<CloudResult<std::vector<models::Tag>>> TagService::fetch_tags() {
  auto query = supabase::PostgrestQuery().select("*").order("name", supabase::Order::ascending, supabase::Nulls::last);
  auto operation = sent_each_run(manager_, tags::tag_list(std::move(query)));
  co_return co_await manager_.with_retry<std::vector<models::Tag>>(tags::network_retries, std::move(operation));
}

// `id` is taken by value because it is needed again after the suspension, to name the tag in the
// failure.
QCoro::Task<CloudResult<models::Tag>> TagService::fetch_tag(std::string id) {
  auto operation = sent_each_run(manager_, tags::one_tag(id));
  auto tag = co_await manager_.with_retry<models::Tag>(tags::network_retries, std::move(operation));
  if (!tag) co_return std::unexpected(notes::answered_fetch_failure(tag.error(), tags::tag_entity, id));
  co_return tag;
}

QCoro::Task<CloudResult<bool>> TagService::tag_exists(std::string id) {
  co_return co_await manager_.on_client<bool>(tags::tag_row_exists(id));
}

QCoro::Task<CloudResult<std::optional<models::Tag>>> TagService::fetch_tag_named(std::string name) {
  co_return co_await manager_.on_client<std::optional<models::Tag>>(tags::tag_named(std::move(name)));
}

QCoro::Task<CloudResult<models::Tag>> TagService::create_tag(std::string name, std::optional<std::string> color,
                                                             std::optional<std::string> icon) {
  // Checked before the manager is involved, so a bad name is reported even when there is no
  // client. A copy is checked, as `name` itself is still to be sent.
  if (auto refusal = tags::refused_name(name)) co_return std::unexpected(std::move(*refusal));
  auto operation = sent_each_run(manager_, tags::inserted_tag(std::move(name), std::move(color), std::move(icon)));
  // Never sent again after a network failure: the lost insert may have
  // landed, and a second would make a second tag.
  auto tag = co_await manager_.with_valid_session<models::Tag>(std::move(operation));
  if (!tag) co_return std::unexpected(notes::answered_write_failure(tag.error(), tags::tag_entity, "create"));
  co_return tag;
}

QCoro::Task<CloudResult<void>> TagService::delete_tag(std::string id) {
  auto operation = sent_each_run(manager_, tags::deleted_tag(id));
  // Sending it again is harmless: if the first delete landed, the second matches no row.
  co_return co_await manager_.with_retry<void>(tags::network_retries, std::move(operation));
}

QCoro::Task<CloudResult<std::vector<models::Tag>>> TagService::fetch_tags_for_note(std::string note_id) {
  auto operation = sent_each_run(manager_, tags::tags_of_note(note_id));
  co_return co_await manager_.with_retry<std::vector<models::Tag>>(tags::network_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> TagService::add_tag(std::string note_id, std::string tag_id) {
  auto operation = sent_each_run(manager_, tags::attached_tag(note_id, tag_id));
  co_return co_await manager_.with_retry<void>(tags::network_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> TagService::remove_tag(std::string note_id, std::string tag_id) {
  auto operation = sent_each_run(manager_, tags::detached_tag(note_id, tag_id));
  // May be repeated like `delete_tag`, since a link already removed matches nothing.
  co_return co_await manager_.with_retry<void>(tags::network_retries, std::move(operation));
}

QCoro::Task<CloudResult<std::vector<models::NoteTagAssociation>>> TagService::fetch_all_note_tags() {
  auto operation = sent_each_run(manager_, tags::all_note_tags());
  co_return co_await manager_.with_retry<std::vector<models::NoteTagAssociation>>(tags::network_retries,
                                                                                  std::move(operation));
}

}  // namespace mw::services
