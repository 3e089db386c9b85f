// Tags and workspaces: the two label tables of the hosted backend, one
// shape and one set of steps, told once over what differs between them.

#include "core/data/json/json.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/label_rows.hpp"

namespace mw::supabase {
namespace {

// Declared without a body, so a record type with no specialization does not compile. The
// specializations hold the wording that differs between the labels; table and column names come
// from `LabelKind`.
template <class Record>
struct LabelTable;

template <>
struct LabelTable<TagData> {
  // Ends in a space because `fetch_one` appends the id directly.
  static constexpr std::string_view not_found = "tag ";
  static constexpr std::string_view none_returned = "no tag returned";
  static constexpr Refusal fetch_all{"Failed to fetch tags", "fetch_tags_failed", "Failed to fetch tags"};
  static constexpr Refusal fetch_one{"Failed to fetch tag", "fetch_tag_failed", "Failed to fetch tag"};
  static constexpr Refusal add{"Failed to add tag", "add_tag_failed", "Failed to add tag"};
  static constexpr Refusal add_with_id{"Failed to add tag with ID", "add_tag_with_id_failed",
                                       "Failed to add tag with ID"};
  static constexpr Refusal update{"Failed to update tag in Supabase", "update_tag_failed", "Failed to update tag"};
  static constexpr Refusal remove{"Failed to remove tag", "remove_tag_failed", "Failed to remove tag"};
};

template <>
struct LabelTable<WorkspaceData> {
  static constexpr std::string_view not_found = "workspace ";
  static constexpr std::string_view none_returned = "no workspace returned";
  static constexpr Refusal fetch_all{"Failed to fetch workspaces", "fetch_workspaces_failed",
                                     "Failed to fetch workspaces"};
  static constexpr Refusal fetch_one{"Failed to fetch workspace", "fetch_workspace_failed",
                                     "Failed to fetch workspace"};
  static constexpr Refusal add{"Failed to add workspace", "add_workspace_failed", "Failed to add workspace"};
  static constexpr Refusal add_with_id{"Failed to add workspace with ID", "add_workspace_with_id_failed",
                                       "Failed to add workspace with ID"};
  static constexpr Refusal update{"Failed to update workspace in Supabase", "update_workspace_failed",
                                  "Failed to update workspace"};
  static constexpr Refusal remove{"Failed to remove workspace", "remove_workspace_failed",
                                  "Failed to remove workspace"};
};

}  // namespace

// The steps themselves, as static functions that work on the client handed in and keep nothing of
// their own. `Table` supplies the refusals, `Kind` the tables and the id column. The writing
// functions hold the client's lock across all their requests, so two label writes on one client do
// not interleave.
template <class Record>
class LabelOperations {
  using Table = LabelTable<Record>;
  using Kind = LabelKind<Record>;
  // Used twice: as the key of the id among a refusal's log fields, and as the column of the links
  // table that `remove` filters on.
  static constexpr std::string_view id_field = Kind::id_column;

 public:
  static Result<std::vector<Record>> fetch_all(SupabaseClient& client) {
    auto reply = checked(client.get_with_query(Kind::table, {{"select", "*"}}), Table::fetch_all, {});
    if (!reply) return std::unexpected(std::move(reply.error()));
    return decode_labels<Record>(reply->body.expose());
  }

  static Result<Record> fetch_one(SupabaseClient& client, const std::string& id) {
    auto filter = id_equals(id);
    if (!filter) return std::unexpected(std::move(filter.error()));
    auto reply = checked(client.get_with_query(Kind::table, {{"id", *filter}}), Table::fetch_one, {{id_field, id}});
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto labels = decode_labels<Record>(reply->body.expose());
    if (!labels) return std::unexpected(std::move(labels.error()));
    // A filter that matches nothing still gets a success status from PostgREST, with an empty
    // array. The empty list is therefore what tells a missing label.
    if (labels->empty()) return std::unexpected(Error::not_found(std::string(Table::not_found) + id));
    return std::move(labels->front());
  }

  // The caller holds the client's lock.
  static Result<Record> insert(SupabaseClient& client, const InsertLabelRequest& body, const Refusal& refusal,
                               std::initializer_list<LogField> fields) {
    // Shared by `add` and `add_with_id`, which differ in the refusal they report and its log
    // fields. The label returned is decoded from the reply, not copied from the body sent.
    auto reply = checked(client.post(Kind::table, json::to_string(body)), refusal, fields);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto labels = decode_labels<Record>(reply->body.expose());
    if (!labels) return std::unexpected(std::move(labels.error()));
    if (labels->empty()) return std::unexpected(Error::supabase(std::string(Table::none_returned)));
    return std::move(labels->front());
  }

  template <class Request>
  static Result<Record> add(SupabaseClient& client, const Request& request) {
    std::lock_guard lock(client.mutex_);
    // Each call makes a new id and does no look-up by name, so repeating the call asks for a
    // second label.
    const InsertLabelRequest body{.id = security::generate_uuid_v7(client.seams_.clock->wall_now()),
                                  .name = request.name,
                                  .description = request.description,
                                  .color = request.color,
                                  .icon = request.icon,
                                  .user_id = client.auth_.user_id};
    return insert(client, body, Table::add, {});
  }

  // Pushes a label that already has an id. It may insert nothing and return a hosted label
  // instead, so the caller must look at the returned id: for a twin it is not `label.id`.
  static Result<Record> add_with_id(SupabaseClient& client, const Record& label) {
    std::lock_guard lock(client.mutex_);
    // A failed fetch ends the push: without the hosted list a twin could not be ruled out.
    auto hosted = fetch_all(client);
    if (!hosted) return std::unexpected(std::move(hosted.error()));
    // The label itself, renamed since its last push: the caller's update
    // then writes the new name. Otherwise a twin of the same name.
    const std::string own_id = security::lower_case_full(label.id);
    // Ids are tried over the whole list before names. With hosted A "Work" and B "Home", pushing B
    // renamed to "WORK" must return B; a single mixed pass would stop at A. Pushing an unknown C
    // named "work" returns A.
    for (Record& candidate : *hosted) {
      if (security::lower_case_full(candidate.id) == own_id) return std::move(candidate);
    }
    const std::string folded = security::lower_case_full(label.name);
    for (Record& candidate : *hosted) {
      if (security::lower_case_full(candidate.name) == folded) return std::move(candidate);
    }
    // Reached when neither the id nor the name is hosted. The label keeps its own id, so the next
    // push finds it in the first loop.
    const InsertLabelRequest body{.id = label.id,
                                  .name = label.name,
                                  .description = label.description,
                                  .color = label.color,
                                  .icon = label.icon,
                                  .user_id = client.auth_.user_id};
    return insert(client, body, Table::add_with_id, {{id_field, label.id}});
  }

  template <class Request>
  static Result<Record> update(SupabaseClient& client, const std::string& id, const Request& request) {
    std::lock_guard lock(client.mutex_);
    const UpdateLabelRequest body{
        .name = request.name, .description = request.description, .color = request.color, .icon = request.icon};
    auto filter = id_equals(id);
    if (!filter) return std::unexpected(std::move(filter.error()));
    // The row is changed by one request and read back by another. If the read fails, its error is
    // returned although the change stands. An id with no row passes the patch, which then changes
    // nothing, and fails in `fetch_one` as not found.
    auto reply =
        checked(client.patch(Kind::table, {{"id", *filter}}, json::to_string(body)), Table::update, {{id_field, id}});
    if (!reply) return std::unexpected(std::move(reply.error()));
    // The stored label, as the server holds it now.
    return fetch_one(client, id);
  }

  static Result<void> remove(SupabaseClient& client, const std::string& id) {
    std::lock_guard lock(client.mutex_);
    auto filter = id_equals(id);
    if (!filter) return std::unexpected(std::move(filter.error()));
    // The links go first, whatever the server answers them; only the
    // label's own row decides.
    auto unlinked = client.remove(Kind::links, {{std::string(id_field), *filter}});
    // A request that fails outright stops here with the label's row still in place, so the removal
    // can be repeated. A refusal status such as 403 passes.
    if (!unlinked) return std::unexpected(std::move(unlinked.error()));
    // If the links answer 403 and this request 204, the removal succeeds; if the links answer 204
    // and this one 403, it fails with the links already gone.
    auto reply = checked(client.remove(Kind::table, {{"id", *filter}}), Table::remove, {{id_field, id}});
    if (!reply) return std::unexpected(std::move(reply.error()));
    return {};
  }
};

using Tags = LabelOperations<TagData>;
using Workspaces = LabelOperations<WorkspaceData>;

Result<std::vector<TagData>> SupabaseClient::fetch_tags(const ops::FetchTags&) { return Tags::fetch_all(*this); }
Result<TagData> SupabaseClient::fetch_tag(const ops::FetchTag& request) {
  return Tags::fetch_one(*this, request.tag_id);
}
Result<TagData> SupabaseClient::add_tag(const ops::AddTag& request) { return Tags::add(*this, request); }
// The request goes in twice: its id picks the row, its other fields fill the patch body.
Result<TagData> SupabaseClient::update_tag(const ops::UpdateTag& request) {
  return Tags::update(*this, request.tag_id, request);
}
Result<void> SupabaseClient::remove_tag(const ops::RemoveTag& request) { return Tags::remove(*this, request.tag_id); }

Result<TagData> SupabaseClient::add_tag_with_id(const TagData& label) { return Tags::add_with_id(*this, label); }

Result<std::vector<WorkspaceData>> SupabaseClient::fetch_workspaces(const ops::FetchWorkspaces&) {
  return Workspaces::fetch_all(*this);
}
Result<WorkspaceData> SupabaseClient::fetch_workspace(const ops::FetchWorkspace& request) {
  return Workspaces::fetch_one(*this, request.workspace_id);
}
Result<WorkspaceData> SupabaseClient::add_workspace(const ops::AddWorkspace& request) {
  return Workspaces::add(*this, request);
}
Result<WorkspaceData> SupabaseClient::update_workspace(const ops::UpdateWorkspace& request) {
  return Workspaces::update(*this, request.workspace_id, request);
}
Result<void> SupabaseClient::remove_workspace(const ops::RemoveWorkspace& request) {
  return Workspaces::remove(*this, request.workspace_id);
}
// Pushing "home" under a new id while "Home" is hosted returns the hosted workspace, with its own
// id and spelling.
Result<WorkspaceData> SupabaseClient::add_workspace_with_id(const WorkspaceData& label) {
  return Workspaces::add_with_id(*this, label);
}

}  // namespace mw::supabase
