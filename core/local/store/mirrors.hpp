#pragma once

// The rows of FileMirror, one per one-way file mirror, and the plain storage
// operations on them. The copy itself is in mirror_copy.hpp, the checks made
// before a mirror is stored in mirror_validation.hpp.
//
// Paths stored and looked up here are canonical texts (canonical_path_text):
// lookups compare them byte for byte. Like every operation on a `Db`, these
// need it exclusively from their first statement to their last; no two
// statements run as one transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/mirrors.hpp"
#include "core/data/json/describe.hpp"
#include "core/data/mirror.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

namespace mirror_rows {

// Result rows of the mirror queries, each read from one row by column label.
struct MirrorRow {
  std::string id;
  std::string user_id;
  std::string source_path;
  std::string target_path;
  bool enabled = true;
  std::optional<std::string> last_synced;
  std::optional<std::string> last_error;
  std::string created_at;
  std::string updated_at;
};
MW_RECORD(MirrorRow, MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(source_path), MW_FIELD(target_path), MW_FIELD(enabled),
          MW_FIELD(last_synced), MW_FIELD(last_error), MW_FIELD(created_at), MW_FIELD(updated_at));

struct IdRow {
  std::string id;
};
MW_RECORD(IdRow, MW_FIELD(id));

struct CountRow {
  std::int64_t count = 0;
};
MW_RECORD(CountRow, MW_FIELD(count));

struct SourcePathRow {
  std::string source_path;
};
MW_RECORD(SourcePathRow, MW_FIELD(source_path));

}  // namespace mirror_rows

// The owner of every mirror on the local back end.
inline constexpr std::string_view local_user_id = "local";

// Each field moved into the field of the same name.
[[nodiscard]] FileMirror to_file_mirror(mirror_rows::MirrorRow row);

// The form in which mirror paths are stored and compared: the result of
// security::validate_file_path, made absolute against the working directory
// when it is a bare relative name, as text with undecodable bytes replaced
// by U+FFFD. Fails with that validation's Security errors.
[[nodiscard]] Result<std::string> canonical_path_text(std::string_view path);

// The mirror with this id, whatever its owner.
// Fails with: Validation from validate_uuid (the operation only; no query is
// made); MirrorNotFound "mirror not found: {id}" with the id as the caller
// wrote it (`given`); the statement's error; RowConversion naming the field
// of an undecodable row.
[[nodiscard]] Result<FileMirror> fetch_mirror(Db& db, const ops::FetchMirror& request);
[[nodiscard]] Result<FileMirror> fetch_mirror(Db& db, const Uuid& mirror_id, std::string_view given);

// Every mirror of the local user, enabled or not, in the store's order.
// Fails with the statement's error or RowConversion (no partial list).
[[nodiscard]] Result<std::vector<FileMirror>> fetch_mirrors(Db& db, const ops::FetchMirrors& request);

// Every mirror whose source is `source_path` once made canonical, of any
// owner, enabled or not. Fails with the path's Security error, the
// statement's error or RowConversion.
[[nodiscard]] Result<std::vector<FileMirror>> fetch_source_mirrors(Db& db, const ops::FetchSourceMirrors& request);

// How many mirrors, of any owner and enabled or not, have `source_text` (a
// canonical text, taken as it is) as their source. Fails with the
// statement's error or RowConversion.
[[nodiscard]] Result<std::uint64_t> count_source_mirrors(Db& db, std::string_view source_text);

// How many rows of `table` (a name from this code) meet `where`, or the
// whole table's without one; the condition's values bound. Fails with the
// statement's error or RowConversion.
[[nodiscard]] Result<std::uint64_t> count_rows(Db& db, std::string_view table,
                                               std::optional<sql::Condition> where = std::nullopt);

// "local".
[[nodiscard]] std::string get_local_user_id(Db& db);

// Re-points every mirror whose source is `old_path` to `new_path` (both made
// canonical, the new one first) and answers how many there were, counted
// before the change; with none, no UPDATE is issued. The count and the
// UPDATE are two statements. Fails with a path's Security error (nothing
// changed), the statement's error or RowConversion.
[[nodiscard]] Result<std::uint64_t> update_mirror_source_path(Db& db, std::string_view old_path,
                                                              std::string_view new_path);

// update_mirror_source_path for a source that has just been moved away
// (a file or directory rename): only the new path is validated. The old one
// is made canonical when it still resolves, and otherwise taken as written,
// made absolute and lexically normal, since its folder may be gone.
[[nodiscard]] Result<std::uint64_t> update_moved_mirror_source_path(Db& db, std::string_view old_path,
                                                                    std::string_view new_path);

// Stores `message` as the mirror's last error and refreshes its updated_at;
// an id without a row changes nothing and succeeds. Fails with the
// statement's error.
[[nodiscard]] Result<void> update_mirror_error(Db& db, const Uuid& mirror_id, std::string_view message);

}  // namespace mw::local
