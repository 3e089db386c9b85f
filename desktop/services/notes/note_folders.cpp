/*
 * Reads, creates, renames and moves folders, and searches and lists notes. The free functions
 * build requests whose rows are converted to models as part of the request; the members run them
 * on the manager's client and put failures into the caller's terms. Writes to existing folders go
 * through retry and filter on folders that are not deleted. A move first loads the folders and
 * walks up from the target, so that no folder ends up below itself. A search asks the database
 * with a pattern and, where that pattern is looser than the query, sifts the answer again.
 */
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "core/text/utf8.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/notes/note_support.hpp"

namespace mw::services {
namespace {

using FolderErrorKind = models::MarblewickErrorKind;
using supabase::Condition;
using supabase::Is;
using supabase::Nulls;
using supabase::Order;
using supabase::PostgrestQuery;

constexpr std::string_view folder_entity = "directory";
constexpr std::string_view root_name = "My Notes";
// What `parent_id` holds for a folder at the top of the tree.
constexpr std::string_view top_level_parent = "root";

// ---- requests -----------------------------------------------------------------

// The rows `query` reads from `table`, each converted.
template <class Row, class Model>
Request<std::vector<Model>> converted_rows(std::string_view table, PostgrestQuery query, std::string what,
                                           Model (*convert)(Row, const platform::Clock&),
                                           const platform::Clock& clock) {
  // The read is prepared once and the lambda below leaves it intact, so the finished request can
  // run again. The lambda keeps `clock` by reference, which ties the request to the clock's
  // lifetime.
  auto read = notes::read_rows<Row>(table, std::move(query), std::move(what));
  return
      [read = std::move(read), convert, &clock](supabase::SupabaseClient& client) -> CloudResult<std::vector<Model>> {
        auto rows = read(client);
        if (!rows) return std::unexpected(std::move(rows.error()));
        std::vector<Model> converted;
        converted.reserve(rows->size());
        for (auto& row : *rows) converted.push_back(convert(std::move(row), clock));
        return converted;
      };
}

Request<std::vector<models::Directory>> folder_list(PostgrestQuery query, const platform::Clock& clock) {
  // `Row` and `Model` are deduced from the signature of the converter, so the function passed here
  // also decides how the rows are decoded.
  return converted_rows(notes::directories_table, std::move(query), "directory rows", &notes::to_directory, clock);
}

Request<std::vector<models::Note>> note_list(PostgrestQuery query, const platform::Clock& clock) {
  return converted_rows(notes::notes_table, std::move(query), "note rows", &notes::to_note, clock);
}

// Takes any read that yields a single folder row, so a GET, the POST of a new root and the PATCH
// of a rename share this conversion.
Request<models::Directory> one_folder(Request<notes::DirectoryRecord> read, const platform::Clock& clock) {
  return [read = std::move(read), &clock](supabase::SupabaseClient& client) -> CloudResult<models::Directory> {
    auto row = read(client);
    if (!row) return std::unexpected(std::move(row.error()));
    return notes::to_directory(std::move(*row), clock);
  };
}

// The oldest live top-level folder marked as the root, if any.
Request<std::optional<models::Directory>> root_candidate(const platform::Clock& clock) {
  // Ascending order with a limit of one makes the choice stable: should several top-level folders
  // exist, the oldest is taken each time.
  auto query = PostgrestQuery()
                   .select("*")
                   .eq("parent_id", top_level_parent)
                   .is("deleted_at", Is::null)
                   .order("created_at", Order::ascending, Nulls::last)
                   .limit(1);
  auto list = folder_list(std::move(query), clock);
  return [list = std::move(list)](supabase::SupabaseClient& client) -> CloudResult<std::optional<models::Directory>> {
    auto folders = list(client);
    if (!folders) return std::unexpected(std::move(folders.error()));
    // No root yet is a success without a value. It has to stay distinct from an error, because
    // `find_or_make_root` creates a folder only in this case.
    if (folders->empty()) return std::nullopt;
    return std::move(folders->front());
  };
}

Request<models::Directory> new_root(const platform::Clock& clock) {
  notes::CreateDirectoryBody body;
  body.parent_id = top_level_parent;
  body.name = root_name;
  return one_folder(
      notes::read_object<notes::DirectoryRecord>("POST", notes::directories_table, PostgrestQuery().select("*"),
                                                 notes::rows_back(), json::to_string(body), "root directory"),
      clock);
}

QCoro::Task<CloudResult<models::Directory>> find_or_make_root(SupabaseClientManager& manager) {
  auto found = co_await manager.on_client(root_candidate(manager.clock()));
  // A failed lookup must end here: going on would create a second root whenever the first one
  // merely could not be read.
  if (!found) co_return std::unexpected(std::move(found.error()));
  // The first star opens the result, the second the optional folder inside it.
  if (*found) co_return std::move(**found);
  auto made = co_await manager.on_client(new_root(manager.clock()));
  if (!made) co_return std::unexpected(notes::write_failure(std::move(made.error()), "root directory", "create"));
  co_return std::move(*made);
}

std::function<QCoro::Task<CloudResult<models::Directory>>()> root_finder(SupabaseClientManager& manager) {
  return [&manager]() { return find_or_make_root(manager); };
}

Request<models::Directory> live_folder(const std::string& id, const platform::Clock& clock) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  if (!query) return refused<models::Directory>(query.error());
  // A deleted folder is filtered out, so to the caller it is the same as one that does not exist.
  query->is("deleted_at", Is::null);
  return one_folder(notes::read_one<notes::DirectoryRecord>(notes::directories_table, std::move(*query), "directory"),
                    clock);
}

Request<bool> folder_found(const std::string& id) {
  auto query = PostgrestQuery().select("id").id_eq("id", id);
  if (!query) return refused<bool>(query.error());
  // The existence check needs no more than one id. A missing or deleted folder gives false; an
  // error means the question could not be answered.
  query->is("deleted_at", Is::null).limit(1);
  auto read = notes::read_rows<notes::IdRecord>(notes::directories_table, std::move(*query), "directory ids");
  return [read = std::move(read)](supabase::SupabaseClient& client) -> CloudResult<bool> {
    auto rows = read(client);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return !rows->empty();
  };
}

// The live folder `id`, as a PATCH filters it.
Result<PostgrestQuery> live_folder_filter(const std::string& id) {
  auto query = PostgrestQuery().id_eq("id", id);
  // Adds the filter only to a valid query and otherwise returns the id's error untouched. With it,
  // a PATCH cannot change a folder that was deleted in the meantime.
  if (query) query->is("deleted_at", Is::null);
  return query;
}

SupabaseClientManager::Operation<models::Directory> folder_rename(SupabaseClientManager& manager, std::string id,
                                                                  std::string name) {
  // The request is built anew on each run, so a retry carries the time of its own attempt in
  // `updated_at`. `id` and `name` must therefore survive a run: they are captured by value and
  // copied, not moved, into the body.
  return [&manager, id = std::move(id), name = std::move(name)]() {
    auto filter = live_folder_filter(id);
    // The rejected id also goes through `on_client`, because the lambda's return type is deduced
    // and both returns must have the same type.
    if (!filter) return manager.on_client(refused<models::Directory>(filter.error()));
    notes::RenameDirectoryBody body;
    body.name = name;
    body.updated_at = notes::now_text(manager);
    auto read = notes::read_object<notes::DirectoryRecord>("PATCH", notes::directories_table, std::move(*filter),
                                                           notes::rows_back(), json::to_string(body), "directory");
    return manager.on_client(one_folder(std::move(read), manager.clock()));
  };
}

SupabaseClientManager::Operation<void> folder_move(SupabaseClientManager& manager, std::string id,
                                                   std::string parent_id) {
  return [&manager, id = std::move(id), parent_id = std::move(parent_id)]() {
    auto filter = live_folder_filter(id);
    if (!filter) return manager.on_client(refused<void>(filter.error()));
    notes::MoveDirectoryBody body;
    body.parent_id = parent_id;
    body.updated_at = notes::now_text(manager);
    auto send = notes::postgrest("PATCH", notes::directories_table, std::move(*filter), notes::rows_back(),
                                 json::to_string(body));
    Request<void> request = [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<void> {
      // Only a failed send counts as an error. The rows that come back are not read, whereas a
      // rename decodes the folder from them.
      auto reply = send(client);
      if (!reply) return std::unexpected(std::move(reply.error()));
      return {};
    };
    return manager.on_client(std::move(request));
  };
}

// ---- the walk up the tree -----------------------------------------------------

// Whether `ancestor` is the parent of `candidate` or of a folder above it.
// The walk ends at the top level or where a parent is no live folder. A
// folder met twice is a cycle, which counts as yes: nothing is moved into
// a broken chain. No cap: a deep tree is walked to its top.
bool folder_has_ancestor(const std::vector<models::Directory>& folders, const std::string& candidate,
                         const std::string& ancestor) {
  // Keys and `current` are views into the ids of `folders` and into `candidate`, so nothing is
  // copied on the way up; both must stay unchanged during the walk.
  std::unordered_map<std::string_view, const models::Directory*> by_id;
  by_id.reserve(folders.size());
  for (const auto& folder : folders) by_id.emplace(folder.id, &folder);
  std::unordered_set<std::string_view> visited;
  std::string_view current = candidate;
  for (;;) {
    // Example with A under B and B under A, asked about C: the walk visits A, then B, then comes
    // back to A, the insert fails and the answer is true. Without this test the loop would not
    // end.
    if (!visited.insert(current).second) return true;
    const auto found = by_id.find(current);
    if (found == by_id.end()) return false;
    const models::Directory& folder = *found->second;
    // With folder 3 in 2, 2 in 1 and 1 at the top, candidate 3 and ancestor 1: the parent of 3 is
    // 2, so the walk goes on to 2, whose parent is 1, and the answer is true. The other way round,
    // 1 has no folder above it and the answer is false. The candidate itself is not compared, so a
    // folder is not its own ancestor.
    if (folder.parent_id == ancestor) return true;
    if (folder.is_root()) return false;
    current = folder.parent_id;
  }
}

// ---- search -------------------------------------------------------------------

// `query` as an ILIKE pattern that holds it anywhere: `\`, `%` and `_`
// escaped. PostgREST reads every `*` of a pattern as `%`, escaped or not,
// so a `*` goes as `_` (any one character) and the rows are checked again
// by `holds_literally`.
std::string search_pattern(std::string_view query) {
  // The query `50%_a*` becomes `%50\%\_a_%`: the outer signs let it stand anywhere, the inner
  // percent and underscore are literal, and the star matches any one character. An empty query
  // becomes `%%`, which matches every text.
  std::string pattern = "%";
  for (const char c : query) {
    switch (c) {
      case '\\':
        // A backslash is ILIKE's escape sign; left single, it would take away the meaning of the
        // character after it.
        pattern += "\\\\";
        break;
      case '%':
        pattern += "\\%";
        break;
      case '_':
        pattern += "\\_";
        break;
      case '*':
        pattern += '_';
        break;
      default:
        pattern += c;
    }
  }
  pattern += '%';
  return pattern;
}

// Case ignored by full lower-casing, close to the database's ILIKE.
bool holds_literally(const models::Note& note, const std::string& folded_query) {
  // `folded_query` must already be in lower case, since only the note's side is folded here. A hit
  // in the name or in the alias is enough, and a note without an alias can match by name alone.
  if (utf8::lower_case(note.name).find(folded_query) != std::string::npos) return true;
  return note.alias && utf8::lower_case(*note.alias).find(folded_query) != std::string::npos;
}

Request<std::vector<models::Note>> note_search(const std::string& query, const platform::Clock& clock) {
  const std::string pattern = search_pattern(query);
  // The two patterns are alternatives to each other only. The filters that follow are joined with
  // "and", so a hit in the alias still has to be a synced note that is not deleted.
  const std::vector<Condition> either = {Condition::ilike("name", pattern), Condition::ilike("alias", pattern)};
  auto filter = PostgrestQuery()
                    .select("*")
                    .or_(either)
                    .is("deleted_at", Is::null)
                    .eq("sync", "true")
                    .order("updated_at", Order::descending, Nulls::last);
  auto list = note_list(std::move(filter), clock);
  // Without a `*` the pattern is exact and the answer needs no second look.
  if (query.find('*') == std::string::npos) return list;
  // The query is folded once here and reused for every note.
  return [list = std::move(list), folded = utf8::lower_case(query)](
             supabase::SupabaseClient& client) -> CloudResult<std::vector<models::Note>> {
    auto found = list(client);
    if (!found) return std::unexpected(std::move(found.error()));
    // The query `a*b` is sent as `%a_b%`, which also finds "axb"; this removes it and keeps a note
    // named "a*b". The order by update time is not disturbed.
    std::erase_if(*found, [&folded](const models::Note& note) { return !holds_literally(note, folded); });
    return found;
  };
}

Request<std::vector<models::Directory>> child_folders(const std::string& parent_id, const platform::Clock& clock) {
  // Compared as plain text and not with `id_eq`, because this column holds "root" as well as
  // folder ids.
  return folder_list(PostgrestQuery().select("*").eq("parent_id", parent_id).is("deleted_at", Is::null), clock);
}

Request<std::vector<models::Directory>> all_folders(const platform::Clock& clock) {
  return folder_list(
      PostgrestQuery().select("*").is("deleted_at", Is::null).order("name", Order::ascending, Nulls::last), clock);
}

void drop_folder(std::vector<models::Directory>& folders, const std::string& id) {
  // Removes just the folder itself; the folders below it remain in the list.
  std::erase_if(folders, [&id](const models::Directory& folder) { return folder.id == id; });
}

Request<std::vector<models::Note>> recent_notes(std::int64_t limit, const platform::Clock& clock) {
  // Checked before the cast below, where -1 would turn into 18446744073709551615 and in effect
  // lift the limit. Zero is let through.
  if (limit < 0) {
    return refused<std::vector<models::Note>>(
        notes::failure_of(FolderErrorKind::validation, "Limit cannot be negative"));
  }
  auto query = PostgrestQuery()
                   .select("*")
                   .is("deleted_at", Is::null)
                   .eq("sync", "true")
                   .order("updated_at", Order::descending, Nulls::last)
                   .limit(static_cast<std::uint64_t>(limit));
  return note_list(std::move(query), clock);
}

}  // namespace

QCoro::Task<CloudResult<models::Directory>> NoteService::fetch_root_directory() {
  co_return co_await root_lookup_.run(root_finder(manager_));
}

QCoro::Task<CloudResult<models::Directory>> NoteService::fetch_directory(std::string id) {
  auto folder = co_await manager_.on_client(live_folder(id, manager_.clock()));
  // `id` was only lent to the request, so it is still there to name the folder in the error.
  if (!folder) co_return std::unexpected(notes::fetch_failure(std::move(folder.error()), folder_entity, id));
  co_return std::move(*folder);
}

QCoro::Task<CloudResult<bool>> NoteService::directory_exists(std::string id) {
  co_return co_await manager_.on_client(folder_found(id));
}

QCoro::Task<CloudResult<std::vector<models::Directory>>> NoteService::fetch_child_directories(std::string parent_id) {
  co_return co_await manager_.on_client(child_folders(parent_id, manager_.clock()));
}

QCoro::Task<CloudResult<models::Directory>> NoteService::rename_directory(std::string id, std::string name) {
  // The name is checked before any request is made, so an invalid one costs no round trip and is
  // not retried.
  if (auto valid = validate_name(name); !valid) co_return std::unexpected(CloudFailure::of(std::move(valid.error())));
  auto renamed = co_await manager_.with_retry(3, folder_rename(manager_, std::move(id), std::move(name)));
  if (!renamed) co_return std::unexpected(notes::write_failure(std::move(renamed.error()), folder_entity, "rename"));
  co_return std::move(*renamed);
}

QCoro::Task<CloudResult<void>> NoteService::move_directory(std::string id, std::optional<std::string> to_parent) {
  if (to_parent) {
    // Needs its own test: the walk in `folder_has_ancestor` starts with the parent of the target
    // and would not notice that the target is the moved folder.
    if (*to_parent == id) {
      co_return std::unexpected(notes::failure_of(FolderErrorKind::validation, "Cannot move directory into itself"));
    }
    // Asks whether the target lies below the folder being moved. With 3 in 2 and 2 in 1, moving 1
    // into 3 gives true and is refused, as it would cut all three off from the top in a ring. A
    // move to the top level skips both checks, because it cannot form one.
    auto below = co_await is_directory_descendant_of(*to_parent, id);
    if (!below) co_return std::unexpected(std::move(below.error()));
    if (*below) {
      co_return std::unexpected(
          notes::failure_of(FolderErrorKind::validation, "Cannot move directory into its own descendant"));
    }
  }
  // No target means the top level, which is stored as a word in `parent_id` and not as null.
  std::string parent_id = to_parent ? std::move(*to_parent) : std::string(top_level_parent);
  // The retry repeats only the write; the check of the tree above is made once.
  co_return co_await manager_.with_retry(3, folder_move(manager_, std::move(id), std::move(parent_id)));
}

QCoro::Task<CloudResult<std::vector<models::Note>>> NoteService::search_notes(std::string query) {
  co_return co_await manager_.on_client(note_search(query, manager_.clock()));
}

QCoro::Task<CloudResult<std::vector<models::Note>>> NoteService::fetch_recent_notes(std::int64_t limit) {
  co_return co_await manager_.on_client(recent_notes(limit, manager_.clock()));
}

QCoro::Task<CloudResult<std::vector<models::Directory>>> NoteService::fetch_all_directories(
    std::optional<std::string> excluding) {
  auto folders = co_await manager_.on_client(all_folders(manager_.clock()));
  // The exclusion applies only to a successful read; an error passes through unchanged.
  if (folders && excluding) drop_folder(*folders, *excluding);
  co_return folders;
}

QCoro::Task<CloudResult<bool>> NoteService::is_directory_descendant_of(std::string candidate, std::string ancestor) {
  // Nothing is excluded here: leaving a folder out would break the chain of parents that runs
  // through it, and the walk would end too early with a false answer.
  auto folders = co_await fetch_all_directories(std::nullopt);
  if (!folders) co_return std::unexpected(std::move(folders.error()));
  co_return folder_has_ancestor(*folders, candidate, ancestor);
}

}  // namespace mw::services
