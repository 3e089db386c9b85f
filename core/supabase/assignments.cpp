// The links of notes to tags ("note_tags") and to workspaces
// ("note_workspaces"): one set of steps over both sides. A lookup reads the
// links, then every record they name in one second request; nothing is
// joined on the server.

#include <unordered_map>
#include <unordered_set>

#include "core/data/json/json.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/label_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {
namespace {

// The refusal texts of each request, chosen at compile time by the record type. The general
// template is declared without a body, so a record other than the two below fails to compile
// instead of running without texts.
template <class Record>
struct LinkTable;

// The tag side logs most of its refusals; the workspace side answers most
// of them with the status alone.
template <>
struct LinkTable<TagData> {
  static constexpr Refusal note_links{"Failed to fetch note tags", "fetch_note_tags_failed",
                                      "Failed to fetch note tags"};
  static constexpr Refusal note_labels{"Failed to batch-fetch tags for note", "batch_fetch_tags_failed",
                                       "Failed to batch-fetch tags", true};
  static constexpr Refusal all_links{"Failed to fetch all note tags", "fetch_all_note_tags_failed",
                                     "Failed to fetch all note tags"};
  static constexpr Refusal all_labels{"Failed to batch-fetch tags", "batch_fetch_tags_failed",
                                      "Failed to batch-fetch tags"};
  static constexpr Refusal add{"Failed to add note tag", "add_note_tag_failed", "Failed to add note tag"};
  static constexpr Refusal remove{"Failed to remove note tag", "remove_note_tag_failed", "Failed to remove note tag"};
  // Only `returned` is named here; the fields before it keep their defaults.
  static constexpr Refusal label_links{.returned = "fetch notes by tag failed: "};
  static constexpr Refusal label_notes{.returned = "batch fetch notes by tag failed: "};
};

template <>
struct LinkTable<WorkspaceData> {
  static constexpr Refusal note_links{.returned = "fetch note workspaces failed: "};
  static constexpr Refusal note_labels{"Failed to batch-fetch workspaces for note", "batch_fetch_workspaces_failed",
                                       "Failed to batch-fetch workspaces", true};
  static constexpr Refusal all_links{"Failed to fetch all note workspaces", "fetch_all_note_workspaces_failed",
                                     "Failed to fetch all note workspaces"};
  static constexpr Refusal all_labels{"Failed to batch-fetch workspaces", "batch_fetch_workspaces_failed",
                                      "Failed to batch-fetch workspaces"};
  static constexpr Refusal add{.returned = "add note workspace failed: "};
  static constexpr Refusal remove{.returned = "remove note workspace failed: "};
  static constexpr Refusal label_links{.returned = "fetch notes by workspace failed: "};
  static constexpr Refusal label_notes{.returned = "batch fetch notes by workspace failed: "};
};

// Reads `Row`s of a reply.
template <class Row>
Result<std::vector<Row>> rows_of(Result<net::HttpResponse> reply) {
  // An error passes straight through, so a request can be nested in the call and the caller's
  // single test covers both the exchange and the decoding.
  if (!reply) return std::unexpected(std::move(reply.error()));
  return decode_rows<Row>(reply->body.expose());
}

// The "in.(...)" filter of the ids the rows name, in reply order, repeats
// kept.
template <class Row>
Result<std::string> in_list(std::vector<Row>& rows, std::string Row::*member) {
  // `member` picks the id to collect: the label's when going from a note to its labels, the note's
  // when going the other way.
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  // Moved out, not copied: after this call the rows no longer hold that id, so a caller that still
  // needs it must build its list another way, as `all` does.
  for (Row& row : rows) ids.push_back(std::move(row.*member));
  return ids_in(ids);
}

}  // namespace

// The steps both sides share; `Record` settles the tables, the column and the refusal texts. Each
// operation holds the client's mutex from its first request to its last, so no other locked call
// on this client comes between them. Other devices can still change the rows between the two
// requests, so a result is not a snapshot of one moment.
template <class Record>
class AssignmentOperations {
  using Side = LinkTable<Record>;
  using Kind = LabelKind<Record>;
  // The records call the id `label_id` on both sides, but a filter has to name the link table's
  // real column.
  static constexpr std::string_view label_column = Kind::id_column;

 public:
  // From a note to its labels. Links to labels a and b lead to one second request for both ids. No
  // order is asked for, so the labels come as the server lists them, not in link order, and a link
  // whose label is gone adds nothing.
  static Result<std::vector<Record>> labels_of_note(SupabaseClient& client, const std::string& note_id) {
    std::lock_guard lock(client.mutex_);
    auto filter = id_equals(note_id);
    if (!filter) return std::unexpected(std::move(filter.error()));
    auto links = rows_of<LinkedLabelId<Record>>(
        checked(client.get_with_query(Kind::links, {{"note_id", *filter}}), Side::note_links, {{"note_id", note_id}}));
    if (!links) return std::unexpected(std::move(links.error()));
    // A note without links is a normal, empty answer: it ends here, which saves the second request
    // and keeps an empty id list from reaching the filter.
    if (links->empty()) return std::vector<Record>{};
    auto in = in_list(*links, &LinkedLabelId<Record>::label_id);
    if (!in) return std::unexpected(std::move(in.error()));
    auto labels = checked(client.get_with_query(Kind::table, {{"id", *in}}), Side::note_labels);
    if (!labels) return std::unexpected(std::move(labels.error()));
    return decode_labels<Record>(labels->body.expose());
  }

  // The same two steps the other way round, from a label to its notes. The result can hold fewer
  // notes than there are links, even none, because the second request leaves out the deleted ones.
  static Result<std::vector<Note>> notes_of_label(SupabaseClient& client, const std::string& label_id) {
    std::lock_guard lock(client.mutex_);
    auto filter = id_equals(label_id);
    if (!filter) return std::unexpected(std::move(filter.error()));
    auto links = rows_of<LinkedNoteId>(
        checked(client.get_with_query(Kind::links, {{std::string(label_column), *filter}}), Side::label_links));
    if (!links) return std::unexpected(std::move(links.error()));
    // A label that no note carries ends here as an empty list, not as an error.
    if (links->empty()) return std::vector<Note>{};
    auto in = in_list(*links, &LinkedNoteId::note_id);
    if (!in) return std::unexpected(std::move(in.error()));
    // Live notes only: the links of a removed note outlive it.
    auto notes =
        checked(client.get_with_query(
                    "notes", {{"id", *in}, {"select", std::string(note_select_list)}, {"deleted_at", "is.null"}}),
                Side::label_notes);
    if (!notes) return std::unexpected(std::move(notes.error()));
    return decode_notes(notes->body.expose());
  }

  // Groups the labels of all linked notes with two requests in total, however many notes there
  // are. A note without labels has no entry in the map, so a caller must read a missing key as "no
  // labels".
  static Result<std::map<std::string, std::vector<Record>>> all(SupabaseClient& client) {
    std::lock_guard lock(client.mutex_);
    auto links =
        rows_of<NoteLabelLink<Record>>(checked(client.get_with_query(Kind::links, {{"select", "*"}}), Side::all_links));
    if (!links) return std::unexpected(std::move(links.error()));
    if (links->empty()) return std::map<std::string, std::vector<Record>>{};
    // Each label asked for once, however many notes carry it.
    std::unordered_set<std::string> distinct;
    // An upper bound, reached when no label repeats; it spares the set from rehashing while it
    // fills.
    distinct.reserve(links->size());
    // Copied, not moved: the grouping below still looks each label up by `link.label_id`.
    for (const auto& link : *links) distinct.insert(link.label_id);
    // The set yields the ids in no particular order, which does no harm, as the reply is searched
    // by id and not by position.
    const std::vector<std::string> ids(distinct.begin(), distinct.end());
    auto in = ids_in(ids);
    if (!in) return std::unexpected(std::move(in.error()));
    auto reply = checked(client.get_with_query(Kind::table, {{"id", *in}}), Side::all_labels);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto labels = decode_labels<Record>(reply->body.expose());
    if (!labels) return std::unexpected(std::move(labels.error()));

    // The keys view the id strings inside `labels` and the values point at its records, so
    // `labels` must stay alive and unchanged until the grouping is done.
    std::unordered_map<std::string_view, const Record*> by_id;
    by_id.reserve(labels->size());
    // Should an id come back twice, the later record wins.
    for (const Record& label : *labels) by_id.insert_or_assign(label.id, &label);
    // Each note's labels in the order of its links; a link whose label did
    // not come back is skipped.
    std::map<std::string, std::vector<Record>> grouped;
    for (auto& link : *links) {
      if (auto found = by_id.find(link.label_id); found != by_id.end()) {
        // Links (n1,a), (n2,a), (n1,b), (n3,c), with only a and b returned, give n1: a, b and n2:
        // a; n3 gets no entry, because a key is made only once a label is found. The record is
        // copied since several notes can share it, while the note id can be moved, being needed no
        // more.
        grouped[std::move(link.note_id)].push_back(*found->second);
      }
    }
    return grouped;
  }

  // No lookup for an existing link comes first; a repeated pair is left for the server's reply to
  // decide.
  static Result<void> link(SupabaseClient& client, const std::string& note_id, const std::string& label_id) {
    std::lock_guard lock(client.mutex_);
    // The ids travel as JSON values here, so they need no id_equals, which builds query filters.
    // The owner is taken from the client's session while the lock is held.
    const InsertNoteLabelRequest<Record> body{
        .note_id = note_id, .label_id = label_id, .user_id = client.auth_.user_id};
    auto reply = checked(client.post(Kind::links, json::to_string(body)), Side::add, {{"note_id", note_id}});
    if (!reply) return std::unexpected(std::move(reply.error()));
    return {};
  }

  // Both filters are built before anything is sent, and a failure of either ends the call.
  // Together they single out one link: with the note's alone the delete would take all labels off
  // the note, with the label's alone it would take the label off all its notes.
  static Result<void> unlink(SupabaseClient& client, const std::string& note_id, const std::string& label_id) {
    std::lock_guard lock(client.mutex_);
    auto note = id_equals(note_id);
    if (!note) return std::unexpected(std::move(note.error()));
    auto label = id_equals(label_id);
    if (!label) return std::unexpected(std::move(label.error()));
    auto reply = checked(client.remove(Kind::links, {{"note_id", *note}, {std::string(label_column), *label}}),
                         Side::remove, {{"note_id", note_id}});
    // Only the outcome of the request is tested, not how many links went, so success does not
    // prove that the pair was linked before.
    if (!reply) return std::unexpected(std::move(reply.error()));
    return {};
  }
};

using TagLinks = AssignmentOperations<TagData>;
using WorkspaceLinks = AssignmentOperations<WorkspaceData>;

// This member and those below only unpack the request and pick the side; locking, checks and
// decoding happen in the shared step.
Result<std::vector<TagData>> SupabaseClient::fetch_note_tags(const ops::FetchNoteTags& request) {
  return TagLinks::labels_of_note(*this, request.note_id);
}
Result<std::vector<WorkspaceData>> SupabaseClient::fetch_note_workspaces(const ops::FetchNoteWorkspaces& request) {
  return WorkspaceLinks::labels_of_note(*this, request.note_id);
}
Result<std::vector<Note>> SupabaseClient::fetch_notes_by_tag(const ops::FetchNotesByTag& request) {
  return TagLinks::notes_of_label(*this, request.tag_id);
}
Result<std::vector<Note>> SupabaseClient::fetch_notes_by_workspace(const ops::FetchNotesByWorkspace& request) {
  return WorkspaceLinks::notes_of_label(*this, request.workspace_id);
}
Result<std::map<std::string, std::vector<TagData>>> SupabaseClient::fetch_all_note_tags(const ops::FetchAllNoteTags&) {
  return TagLinks::all(*this);
}
Result<std::map<std::string, std::vector<WorkspaceData>>> SupabaseClient::fetch_all_note_workspaces(
    const ops::FetchAllNoteWorkspaces&) {
  return WorkspaceLinks::all(*this);
}
Result<void> SupabaseClient::add_note_tag(const ops::AddNoteTag& request) {
  return TagLinks::link(*this, request.note_id, request.tag_id);
}
Result<void> SupabaseClient::remove_note_tag(const ops::RemoveNoteTag& request) {
  return TagLinks::unlink(*this, request.note_id, request.tag_id);
}
Result<void> SupabaseClient::add_note_workspace(const ops::AddNoteWorkspace& request) {
  return WorkspaceLinks::link(*this, request.note_id, request.workspace_id);
}
Result<void> SupabaseClient::remove_note_workspace(const ops::RemoveNoteWorkspace& request) {
  return WorkspaceLinks::unlink(*this, request.note_id, request.workspace_id);
}

}  // namespace mw::supabase
