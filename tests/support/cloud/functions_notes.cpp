// The procedures on notes and directories: a note's content or name stored
// over the version its writer last saw, its version read, and a directory's
// whole subtree soft-deleted, restored or removed. Each acts only on the
// caller's own rows and is one transaction: it changes all it should or
// nothing, and realtime sees its changes together.

#include "tests/support/cloud/rpc_support.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <set>

namespace mw::test::cloud {
namespace {

// REST statements of one procedure as one transaction: a refused one undoes
// what those before it changed. The emulator has no savepoints, so a change
// is undone by the row's primary key; a removed row comes back at the end of
// its table's order.
class ProcedureSteps {
 public:
  explicit ProcedureSteps(Database& db) : db_(db) {}
  ProcedureSteps(const ProcedureSteps&) = delete;
  ProcedureSteps& operator=(const ProcedureSteps&) = delete;
  ~ProcedureSteps() {
    if (!done_) undo();
  }

  // Takes in a statement's outcome; false when it was refused.
  [[nodiscard]] bool take(Statement statement) {
    if (statement.reply.status >= 300) {
      refusal_ = std::move(statement.reply);
      return false;
    }
    changes_.insert(changes_.end(), statement.changes.begin(), statement.changes.end());
    return true;
  }

  // The refusal that ended the steps, with every change before it undone.
  [[nodiscard]] Statement refused() {
    undo();
    return {std::move(refusal_), {}};
  }
  [[nodiscard]] Statement committed(Reply reply) {
    done_ = true;
    return {std::move(reply), std::move(changes_)};
  }

 private:
  void undo() {
    done_ = true;
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
      TableData& data = db_.data(*change->table);
      const Table::Key key = change->table->keys().front();
      switch (change->kind) {
        case Change::Kind::insert:
          if (const auto seq = data.find(key, change->new_row)) data.erase(*seq);
          break;
        case Change::Kind::update:
          if (const auto seq = data.find(key, change->new_row)) (void)data.replace(*seq, change->old_row);
          break;
        case Change::Kind::remove:
          (void)data.insert(change->old_row);
          break;
      }
    }
    changes_.clear();
  }

  Database& db_;
  std::vector<Change> changes_;
  Reply refusal_;
  bool done_ = false;
};

// The same words for a note that does not exist, is deleted or is another
// user's: the answer tells nothing of other users' rows.
Statement note_not_found() {
  return {db_error_reply(DbError{.status = 400, .code = "P0001", .message = "Note not found"}), {}};
}

// The row of `table` whose id is `id` (canonical), or none.
const Row* row_by_id(const Database& db, std::string_view table, const std::string& id) {
  const TableData& data = db.data(*find_table(table));
  const auto seq = data.lookup("id", Value(id));
  return seq && *seq ? &data.rows().at(**seq) : nullptr;
}

bool owned_by(const Row& row, const Call& call) { return row["user_id"] == Value(call.caller.user_id); }

// The caller's live note of that id, or none.
const Row* callers_live_note(const Call& call, const std::string& id) {
  const Row* note = row_by_id(call.db, "notes", id);
  return note != nullptr && owned_by(*note, call) && (*note)["deleted_at"].is_null() ? note : nullptr;
}

// A signed 64-bit integer parameter; JSON gives larger ones as unsigned.
std::optional<std::int64_t> int64_member(const nlohmann::json& body, const char* key) {
  const auto member = body.find(key);
  if (member == body.end() || !member->is_number_integer()) return std::nullopt;
  if (member->is_number_unsigned() &&
      member->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return member->get<std::int64_t>();
}

std::optional<std::string> text_parameter(const nlohmann::json& body, const char* key) {
  const auto member = body.find(key);
  if (member == body.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

nlohmann::ordered_json atomic_result(bool success, std::int64_t version) {
  nlohmann::ordered_json result;
  result["success"] = success;
  result["new_version"] = version;
  // No conflict record is made here: the clients keep their own conflicts.
  result["conflict_id"] = nullptr;
  return result;
}

// What an atomic update stores: the changed column and the text it gets.
struct AtomicChange {
  const char* procedure;
  const char* parameter;  // "p_content" or "p_name"
  const char* column;     // "content" or "name"
  bool snapshots;         // writes the note_versions row of the new version
};

constexpr AtomicChange content_change{"update_note_content_atomic", "p_content", "content", true};
constexpr AtomicChange name_change{"update_note_name_atomic", "p_name", "name", false};

Statement update_note_atomic(const AtomicChange& change, const Call& call) {
  if (!call.caller.is_user()) return rpc_denied(change.procedure);
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  auto note_id = uuid_member(*body, "p_note_id");
  if (!note_id) return std::move(note_id.error());
  const auto text = text_parameter(*body, change.parameter);
  const auto expected = int64_member(*body, "p_expected_version");
  if (!text || !expected) return bad_rpc_body();
  auto device_id = uuid_member(*body, "p_device_id");
  if (!device_id) return std::move(device_id.error());

  const Row* note = callers_live_note(call, *note_id);
  if (note == nullptr) return note_not_found();
  const std::int64_t current = (*note)["version_number"].get<std::int64_t>();
  if (current != *expected) return {Reply::json(200, atomic_result(false, current)), {}};
  if (current == std::numeric_limits<std::int64_t>::max()) {
    return {db_error_reply(DbError{.status = 400, .code = "22003", .message = "bigint out of range"}), {}};
  }
  const std::int64_t version = current + 1;

  nlohmann::json values;
  values[change.column] = *text;
  values["version_number"] = version;
  values["last_device_id"] = *device_id;
  // The stored hash was of the text being replaced, and the database cannot
  // make one the way the clients do.
  if (change.snapshots) values["content_hash"] = nullptr;
  ProcedureSteps steps(call.db);
  const std::string guard =
      "id=eq." + *note_id + "&version_number=eq." + std::to_string(current) + "&deleted_at=is.null";
  if (!steps.take(rest(call, "notes", "PATCH", guard, values.dump(), {{"Content-Type", "application/json"}}))) {
    return steps.refused();
  }
  if (change.snapshots) {
    // The snapshot holds exactly the text of the version it is numbered by.
    const nlohmann::json snapshot{{"note_id", *note_id},
                                  {"version_number", version},
                                  {"content", *text},
                                  {"device_id", *device_id},
                                  {"note_version", version}};
    if (!steps.take(rest(call, "note_versions", "POST", "", snapshot.dump(), {{"Content-Type", "application/json"}}))) {
      return steps.refused();
    }
  }
  return steps.committed(Reply::json(200, atomic_result(true, version)));
}

Statement get_note_version(const Call& call) {
  if (!call.caller.is_user()) return rpc_denied("get_note_version");
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  auto note_id = uuid_member(*body, "p_note_id");
  if (!note_id) return std::move(note_id.error());
  const Row* note = callers_live_note(call, *note_id);
  if (note == nullptr) return note_not_found();
  return {Reply::json(200, (*note)["version_number"]), {}};
}

// The caller's directory `top` and every one of the caller's directories
// below it, deleted or not; none when `top` is not the caller's. A tree with
// a cycle is walked once through.
std::vector<std::string> callers_subtree(const Call& call, const std::string& top) {
  const Row* root = row_by_id(call.db, "directories", top);
  if (root == nullptr || !owned_by(*root, call)) return {};
  std::map<std::string, std::vector<std::string>> children;
  for (const auto& [seq, row] : call.db.data(*find_table("directories")).rows()) {
    if (!owned_by(row, call)) continue;
    // The parent is text ("root" names the top); a uuid in any spelling counts.
    if (const auto parent = canonical_uuid(row["parent_id"].get<std::string>())) {
      children[*parent].push_back(row["id"].get<std::string>());
    }
  }
  std::vector<std::string> subtree;
  std::set<std::string> visited;
  std::vector<std::string> stack{top};
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(id).second) continue;
    if (const auto found = children.find(id); found != children.end()) {
      stack.insert(stack.end(), found->second.begin(), found->second.end());
    }
    subtree.push_back(std::move(id));
  }
  return subtree;
}

// Canonical ids as the operand of an "in" filter.
std::string in_list(const std::vector<std::string>& ids) {
  std::string list = "in.(";
  for (const auto& id : ids) {
    if (list.size() > 4) list.push_back(',');
    list += id;
  }
  return list + ")";
}

// The ids of the caller's notes in those directories.
std::vector<std::string> callers_notes_in(const Call& call, const std::vector<std::string>& directories) {
  const std::set<std::string> in(directories.begin(), directories.end());
  std::vector<std::string> notes;
  for (const auto& [seq, row] : call.db.data(*find_table("notes")).rows()) {
    if (owned_by(row, call) && in.contains(row["directory_id"].get<std::string>())) {
      notes.push_back(row["id"].get<std::string>());
    }
  }
  return notes;
}

// One statement of a directory procedure: a method, a table and its filter.
struct SubtreeStep {
  const char* method;
  const char* table;
  std::string filter;
  std::string body;
};

// Runs a directory procedure on the subtree of the body's "dir_id": the
// steps `plan` gives for its directories, all or none.
template <class Plan>
Statement on_subtree(const Call& call, std::string_view procedure, Plan plan) {
  if (!call.caller.is_user()) return rpc_denied(procedure);
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  auto top = uuid_member(*body, "dir_id");
  if (!top) return std::move(top.error());
  const auto directories = callers_subtree(call, *top);
  ProcedureSteps steps(call.db);
  if (!directories.empty()) {
    for (SubtreeStep& step : plan(directories)) {
      std::vector<Header> headers;
      if (!step.body.empty()) headers.push_back({"Content-Type", "application/json"});
      if (!steps.take(
              rest(call, step.table, step.method, std::move(step.filter), std::move(step.body), std::move(headers)))) {
        return steps.refused();
      }
    }
  }
  return steps.committed(Reply::empty(204));
}

// Stamps the live rows of the subtree with one time; rows deleted before
// keep the time they were deleted at.
Statement soft_delete_directory(const Call& call) {
  return on_subtree(call, "soft_delete_directory", [&](const std::vector<std::string>& directories) {
    const std::string stamp = nlohmann::json{{"deleted_at", format_timestamp(call.db.clock().now())}}.dump();
    const std::string ids = in_list(directories);
    return std::vector<SubtreeStep>{{"PATCH", "notes", "directory_id=" + ids + "&deleted_at=is.null", stamp},
                                    {"PATCH", "directories", "id=" + ids + "&deleted_at=is.null", stamp}};
  });
}

// Makes the whole subtree live again, its directories before their notes.
Statement restore_directory(const Call& call) {
  return on_subtree(call, "restore_directory", [](const std::vector<std::string>& directories) {
    const std::string live = R"({"deleted_at":null})";
    const std::string ids = in_list(directories);
    return std::vector<SubtreeStep>{{"PATCH", "directories", "id=" + ids + "&deleted_at=not.is.null", live},
                                    {"PATCH", "notes", "directory_id=" + ids + "&deleted_at=not.is.null", live}};
  });
}

// Removes the subtree's rows for good: the notes' versions, the notes, the
// directories.
Statement permanent_delete_directory(const Call& call) {
  return on_subtree(call, "permanent_delete_directory", [&](const std::vector<std::string>& directories) {
    const std::string ids = in_list(directories);
    std::vector<SubtreeStep> plan;
    if (const auto notes = callers_notes_in(call, directories); !notes.empty()) {
      plan.push_back({"DELETE", "note_versions", "note_id=" + in_list(notes), ""});
    }
    plan.push_back({"DELETE", "notes", "directory_id=" + ids, ""});
    plan.push_back({"DELETE", "directories", "id=" + ids, ""});
    return plan;
  });
}

}  // namespace

std::vector<std::pair<std::string, Handler>> note_rpcs() {
  return {{"update_note_content_atomic", [](const Call& call) { return update_note_atomic(content_change, call); }},
          {"update_note_name_atomic", [](const Call& call) { return update_note_atomic(name_change, call); }},
          {"get_note_version", get_note_version},
          {"soft_delete_directory", soft_delete_directory},
          {"restore_directory", restore_directory},
          {"permanent_delete_directory", permanent_delete_directory}};
}

}  // namespace mw::test::cloud
