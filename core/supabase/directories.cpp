// The directory tree of the hosted "directories" table, and its two
// deletions: for good, and by tombstones.

#include <map>
#include <set>

#include "core/data/json/json.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/directory_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {
namespace {

// The tables that link a note to others, cleaned before a cascade stamps it.
constexpr std::string_view link_tables[] = {"note_tags", "note_workspaces", "device_note_mappings",
                                            "shared_workspace_notes"};

// One directory of a subtree walk: its children, and how far through them
// the walk is.
struct Level {
  std::string id;      // as the caller or the server wrote it
  std::string filter;  // "eq.<id>"
  // Set only by the soft-deleting walk, which needs the same time again on the way up; the other
  // walks leave it empty.
  std::string deleted_at;
  std::vector<Directory> children;
  // Index of the next child to enter; once it equals the number of children, the directory is
  // ready to be left.
  std::size_t next = 0;
};

// Walks the subtree of `top` depth first on a stack of its own, deepest
// last: `enter(id, filter)` on the way down answers the directory's level
// with its children, `leave(level)` on the way up, after all of them. The
// first failure ends the walk. Directories are kept by canonical id: one
// met twice means the tree has a cycle, and a walk that went on would not
// end.
template <class Enter, class Leave>
Result<void> walk_subtree(const std::string& top, Enter enter, Leave leave) {
  // Ids stay in the set after their directory is left, so a directory is entered at most once in
  // the whole walk, not just once per branch.
  std::set<std::string, std::less<>> met;
  std::vector<Level> stack;
  // One step down: validate the id, note it as met, call `enter`, push its level. The check for a
  // repeat comes before `enter`, so a directory met again causes no further requests or changes.
  auto down = [&](const std::string& id) -> Result<void> {
    auto canonical = security::validate_uuid(id);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    // If A lists B and B lists A, the walk enters A, then B, and the second insert of A fails here
    // with A's id in the error.
    if (!met.insert(canonical->text()).second) {
      return std::unexpected(Error::supabase("directory cycle detected at " + id));
    }
    auto level = enter(id, "eq." + canonical->text());
    if (!level) return std::unexpected(std::move(level.error()));
    stack.push_back(std::move(*level));
    return {};
  };

  if (auto entered = down(top); !entered) return entered;
  // For T with children A and B, and C below A, the calls are: enter T, A, C; leave C, A; enter B;
  // leave B, T.
  while (!stack.empty()) {
    if (Level& level = stack.back(); level.next < level.children.size()) {
      // `next` moves on before the child is entered, so when the walk returns to this level it
      // continues with the following sibling.
      const std::string child = level.children[level.next++].id;  // `down` may move the stack
      if (auto entered = down(child); !entered) return entered;
      continue;
    }
    // The level is popped only after `leave` has read it. A failure here ends the walk, and the
    // directories above are never left.
    if (auto left = leave(stack.back()); !left) return left;
    stack.pop_back();
  }
  return {};
}

// Shared by move, rename and reorder: patches the one field in `body` on the row with this id. The
// reply's content is not looked at, only whether it was accepted.
Result<void> one_change(SupabaseClient& client, std::string_view id, std::string body, std::string_view message,
                        std::string_view error_type) {
  auto filter = id_equals(id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = accepted(client.patch("directories", {{"id", *filter}}, std::move(body)), message, error_type,
                        {{"directory_id", id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

}  // namespace

Result<Directory> SupabaseClient::fetch_directory(const ops::FetchDirectory& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.directory_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply =
      accepted(get_with_query("directories", {{"id", *filter}, {"deleted_at", "is.null"}}), "Failed to fetch directory",
               "fetch_directory_failed", {{"directory_id", request.directory_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<DirectoryRow>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A soft-deleted directory is filtered out by the query, so it ends here just like an id that
  // never existed; is_directory_tombstoned tells the two apart.
  if (rows->empty()) return std::unexpected(Error::not_found("directory " + request.directory_id));
  return to_directory(std::move(rows->front()));
}

Result<bool> SupabaseClient::is_directory_tombstoned(std::string_view directory_id) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(directory_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = accepted_quietly(
      get_with_query("directories", {{"select", "id"}, {"id", *filter}, {"deleted_at", "not.is.null"}}),
      "check directory tombstone failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<IdOnly>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // True only for a row that exists and has a `deleted_at`. A live directory and an unknown id
  // both give false.
  return !rows->empty();
}

// Lists the live direct children only, one level deep. The subtree walks call it once for each
// directory they enter.
Result<std::vector<Directory>> SupabaseClient::fetch_directories(const ops::FetchDirectories& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.parent_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = accepted(get_with_query("directories", {{"parent_id", *filter}, {"deleted_at", "is.null"}}),
                        "Failed to fetch directories", "fetch_directories_failed", {{"parent_id", request.parent_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<DirectoryRow>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Directory> directories;
  directories.reserve(rows->size());
  for (DirectoryRow& row : *rows) directories.push_back(to_directory(std::move(row)));
  return directories;
}

// Returns the live directories below the given one, parents before their children. The given
// directory itself is not in the result.
Result<std::vector<Directory>> SupabaseClient::fetch_directory_subtree(std::string_view directory_id) {
  // Held for the whole walk, while fetch_directories locks `mutex_` again on the same thread. The
  // mutex therefore has to be recursive, or the first listing would block on itself.
  std::lock_guard lock(mutex_);
  const std::string top(directory_id);
  std::vector<Directory> below;
  // A child is listed by its parent and entered later; it joins the list
  // when it is entered, so the list keeps the walk's order.
  std::map<std::string, Directory, std::less<>> listed;
  auto enter = [&](const std::string& id, std::string filter) -> Result<Level> {
    // The top directory was not listed by any parent, so nothing is found for it and it stays out
    // of `below`.
    if (auto found = listed.find(id); found != listed.end()) {
      below.push_back(std::move(found->second));
      // Taken out once entered, so the map holds only directories that are listed and still
      // waiting.
      listed.erase(found);
    }
    auto children = fetch_directories({.parent_id = id});
    if (!children) return std::unexpected(std::move(children.error()));
    // Copied, not moved: the walk still needs the ids in `children` to enter each child later.
    for (const Directory& child : *children) listed.insert_or_assign(child.id, child);
    return Level{.id = id, .filter = std::move(filter), .children = std::move(*children)};
  };
  auto leave = [](const Level&) -> Result<void> { return {}; };
  if (auto walked = walk_subtree(top, enter, leave); !walked) return std::unexpected(std::move(walked.error()));
  return below;
}

Result<Directory> SupabaseClient::add_directory(const ops::AddDirectory& request) {
  std::lock_guard lock(mutex_);
  // The id is made here from the clock's time, and a new directory starts with `sort_order` 0.
  const InsertDirectoryRequest body{.id = security::generate_uuid_v7(seams_.clock->wall_now()),
                                    .parent_id = request.parent_id,
                                    .name = request.name,
                                    .sort_order = 0,
                                    .user_id = auth_.user_id};
  auto reply = accepted(post("directories", json::to_string(body)), "Failed to add directory", "add_directory_failed",
                        {{"parent_id", request.parent_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<DirectoryRow>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // An accepted insert whose reply has no row is an error, as there would be no directory to
  // return.
  if (rows->empty()) return std::unexpected(Error::supabase("no directory returned"));
  return to_directory(std::move(rows->front()));
}

// Like add_directory, but the id and `sort_order` come from the caller, and a refusal is logged
// and turned into an error here with its status instead of through `accepted`.
Result<Directory> SupabaseClient::add_directory_with_id(const DirectoryWithId& request) {
  std::lock_guard lock(mutex_);
  const InsertDirectoryRequest body{.id = request.directory_id,
                                    .parent_id = request.parent_id,
                                    .name = request.name,
                                    .sort_order = request.sort_order,
                                    .user_id = auth_.user_id};
  auto inserted = post("directories", json::to_string(body));
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (!is_success(inserted->status)) {
    log_refusal("Failed to add directory with ID", "add_directory_with_id_failed", inserted->status,
                {{"directory_id", request.directory_id}});
    return std::unexpected(refusal_with_code("Failed to add directory with ID", inserted->status));
  }
  auto rows = decode_rows<DirectoryRow>(inserted->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::supabase("no directory returned"));
  return to_directory(std::move(rows->front()));
}

Result<void> SupabaseClient::move_directory(const ops::MoveDirectory& request) {
  // Only `parent_id` is sent, so the name and sort order of the row stay as they are. The
  // directories below need no change, since each names just its own parent.
  return one_change(*this, request.directory_id, JsonBody().with("parent_id", request.parent_id).done(),
                    "Failed to move directory", "move_directory_failed");
}

Result<void> SupabaseClient::rename_directory(const ops::RenameDirectory& request) {
  return one_change(*this, request.directory_id, JsonBody().with("name", request.name).done(),
                    "Failed to rename directory", "rename_directory_failed");
}

Result<void> SupabaseClient::reorder_directory(const ops::ReorderDirectory& request) {
  return one_change(*this, request.directory_id, JsonBody().with("sort_order", request.sort_order).done(),
                    "Failed to reorder directory", "reorder_directory_failed");
}

Result<void> SupabaseClient::remove_directory(const ops::RemoveDirectory& request) {
  // Other devices learn of a removal only from tombstones; rows deleted for
  // good would leave them nothing to see, and their next upload would bring
  // the notes back.
  return soft_delete_directory_cascade(request.directory_id);
}

Result<void> SupabaseClient::delete_directory_for_good(std::string_view directory_id) {
  std::lock_guard lock(mutex_);
  // A directory's notes go on the way down; the rows of the directories on
  // the way up, deepest first.
  auto enter = [&](const std::string& id, std::string filter) -> Result<Level> {
    // This clean-up is best effort: when the request fails, a warning is logged and the walk goes
    // on. `filter` is still needed for the level, so it is copied here and moved only at the end.
    if (auto notes = remove("notes", {{"directory_id", filter}}); !notes) {
      log_warning("Failed to delete notes during directory removal",
                  {{"error_type", "remove_directory_notes_cleanup_failed"},
                   {"directory_id", id},
                   {"error", notes.error().display()}});
    }
    auto children = fetch_directories({.parent_id = id});
    if (!children) return std::unexpected(std::move(children.error()));
    return Level{.id = id, .filter = std::move(filter), .children = std::move(*children)};
  };
  // By now all listed children have been removed, so no directory row goes before those the walk
  // found below it. A refusal stops the walk with the rows above still in place.
  auto leave = [&](const Level& level) -> Result<void> {
    auto removed = accepted(remove("directories", {{"id", level.filter}}), "Failed to remove directory",
                            "remove_directory_failed", {{"directory_id", level.id}});
    if (!removed) return std::unexpected(std::move(removed.error()));
    return {};
  };
  return walk_subtree(std::string(directory_id), enter, leave);
}

// Stamps `deleted_at` on the notes and directories of a subtree instead of deleting their rows;
// only the link rows of the notes are deleted. No transaction spans the requests, so after a
// failure the directories already left stay stamped.
Result<void> SupabaseClient::soft_delete_directory_cascade(std::string_view directory_id) {
  std::lock_guard lock(mutex_);
  // Each directory takes its own time on entering: its notes are stamped
  // with it on the way down, its own row on the way up.
  auto enter = [&](const std::string& id, std::string filter) -> Result<Level> {
    std::string deleted_at = now_text();
    // Has to run before the notes are stamped: the query asks for live notes only and would find
    // none of them afterwards, leaving their links behind.
    auto ids = get_with_query("notes", {{"directory_id", filter}, {"deleted_at", "is.null"}, {"select", "id"}});
    if (!ids) {
      log_error(
          "Failed to fetch child note IDs for junction cleanup",
          {{"error_type", "fetch_child_note_ids_failed"}, {"directory_id", id}, {"error", ids.error().display()}});
      // Getting no reply ends the walk before any note of this directory is stamped.
      return std::unexpected(
          Error::supabase("Failed to fetch child note IDs in directory " + id + ": " + ids.error().display()));
    }
    // A refused or unreadable list only costs the links their clean-up.
    auto notes = is_success(ids->status) ? decode_rows<IdOnly>(ids->body.expose())
                                         : Result<std::vector<IdOnly>>(std::vector<IdOnly>{});
    // An unreadable list is an error value, which `value_or` turns into an empty one, so the loop
    // simply does nothing.
    for (const IdOnly& note : notes.value_or(std::vector<IdOnly>{})) {
      auto note_filter = id_equals(note.id);
      if (!note_filter) {
        log_warning("Failed to encode note ID for junction cleanup",
                    {{"note_id", note.id}, {"error", note_filter.error().display()}});
        // A note whose id does not validate keeps its links, but it is still stamped below,
        // because that filter goes by directory.
        continue;
      }
      // One request per note and table: three notes cost twelve deletions. A failed one is logged
      // and the next table is still tried.
      for (const std::string_view table : link_tables) {
        if (auto cleaned = remove(table, {{"note_id", *note_filter}}); !cleaned) {
          log_warning("Failed to clean up " + std::string(table) + " during directory deletion",
                      {{"note_id", note.id}, {"error", cleaned.error().display()}});
        }
      }
    }

    // One patch stamps all notes of the directory with the time taken on entering it.
    auto stamped = patch("notes", {{"directory_id", filter}}, JsonBody().with("deleted_at", deleted_at).done());
    const std::string failed = "Failed to soft-delete child notes in directory " + id + ": ";
    // Unlike the link clean-up, a failure here ends the walk, so no directory gets its own
    // tombstone after its notes could not be stamped.
    if (!stamped) {
      log_error("Failed to soft-delete child notes", {{"error_type", "soft_delete_child_notes_failed"},
                                                      {"directory_id", id},
                                                      {"error", stamped.error().display()}});
      return std::unexpected(Error::supabase(failed + stamped.error().display()));
    }
    if (!is_success(stamped->status)) {
      log_refusal("Failed to soft-delete child notes", "soft_delete_child_notes_failed", stamped->status,
                  {{"directory_id", id}});
      return std::unexpected(Error::supabase(failed + net::status_text(stamped->status)));
    }

    auto children = fetch_directories({.parent_id = id});
    if (!children) return std::unexpected(std::move(children.error()));
    // `deleted_at` is moved into the level only now, since the notes' patch above still needed it.
    return Level{
        .id = id, .filter = std::move(filter), .deleted_at = std::move(deleted_at), .children = std::move(*children)};
  };
  // The directory's own row comes last, after everything below it. If T has children A and B and
  // the walk fails in B, A is stamped but T is still live; a second run from T lists only B and
  // carries on there.
  auto leave = [&](const Level& level) -> Result<void> {
    auto stamped =
        accepted(patch("directories", {{"id", level.filter}}, JsonBody().with("deleted_at", level.deleted_at).done()),
                 "Failed to soft-delete directory", "soft_delete_directory_failed", {{"directory_id", level.id}});
    if (!stamped) return std::unexpected(std::move(stamped.error()));
    return {};
  };
  return walk_subtree(std::string(directory_id), enter, leave);
}

}  // namespace mw::supabase
