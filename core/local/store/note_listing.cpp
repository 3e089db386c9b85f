#include "core/local/store/note_listing.hpp"

#include <optional>
#include <unordered_map>
#include <utility>

#include "core/data/json/writer.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::local {

namespace {

struct DirectoryLinkRow {
  std::string id;
  std::optional<std::string> parent_id;
  std::string name;
};
MW_RECORD(DirectoryLinkRow, MW_FIELD(id), MW_FIELD(parent_id), MW_FIELD(name));

struct PositionRow {
  std::int64_t position = 0;
};
MW_RECORD(PositionRow, MW_FIELD(position));

// Every directory's children, each list in table order: the order in which
// the parent_id index answers one parent's children.
using Children = std::unordered_map<std::string, std::vector<std::size_t>>;

struct Walk {
  const std::vector<DirectoryLinkRow>& rows;
  const Children& children;
  bool recursive;
  unsigned max_depth;
  std::vector<std::string> ids;
  std::vector<std::string> paths;

  void enter(const std::string& id, const std::string& path, unsigned depth) {
    if (depth > max_depth) return;
    ids.push_back(id);
    paths.push_back(path);
    if (!recursive) return;
    const auto found = children.find(id);
    if (found == children.end()) return;
    for (const std::size_t child : found->second) {
      enter(rows[child].id, path + rows[child].name + "/", depth + 1);
    }
  }
};

std::string note_columns_of(std::string_view table) {
  std::string out;
  for (const std::string& column : note_row_columns()) {
    if (!out.empty()) out += ", ";
    out += std::string(table) + "." + sql::quote_identifier(column) + " AS " + sql::quote_identifier(column);
  }
  return out;
}

}  // namespace

Result<NoteListing> list_notes_below(Db& db, std::string_view start_id, bool recursive, unsigned max_depth,
                                     std::size_t limit) {
  NoteListing listing;
  std::vector<DirectoryLinkRow> rows;
  Children children;
  if (recursive) {
    auto result = db.storage().execute(sql::select({"id", "parent_id", "name"}).from("Directory").build());
    if (!result) return std::unexpected(std::move(result.error()));
    auto decoded = sql::rows_of<DirectoryLinkRow>(*result);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    rows = std::move(*decoded);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].parent_id) children[*rows[i].parent_id].push_back(i);
    }
  }
  Walk walk{rows, children, recursive, max_depth, {}, {}};
  walk.enter(std::string(start_id), "/", 0);
  listing.directory_paths = std::move(walk.paths);
  if (limit == 0) return listing;

  // The directories go in as one JSON array in walk order; the cross join
  // keeps that order as the outer loop, and each directory's notes come
  // through the directory_id index as `fetch_notes` reads them.
  std::string directories = "[";
  for (const std::string& id : walk.ids) {
    if (directories.size() > 1) directories += ',';
    json::write_string(directories, id);
  }
  directories += ']';
  static const std::string text = "SELECT d.key AS position, " + note_columns_of("n") +
                                  " FROM json_each(?) AS d CROSS JOIN Note AS n ON n.directory_id = d.value LIMIT ?";
  auto result = db.storage().execute(
      sql::Statement{text, {std::move(directories), static_cast<std::int64_t>(limit)}});
  if (!result) return std::unexpected(std::move(result.error()));
  auto notes = sql::rows_of<NoteRow>(*result);
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto positions = sql::rows_of<PositionRow>(*result);
  if (!positions) return std::unexpected(std::move(positions.error()));
  listing.notes.reserve(notes->size());
  for (std::size_t i = 0; i < notes->size(); ++i) {
    listing.notes.push_back({to_note(std::move((*notes)[i])), static_cast<std::size_t>((*positions)[i].position)});
  }
  return listing;
}

}  // namespace mw::local
