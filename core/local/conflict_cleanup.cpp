#include <spdlog/spdlog.h>

#include <system_error>

#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

Result<std::uint64_t> Db::cleanup_orphaned_conflict_files() {
  if (!data_dir_) return 0;
  const fs::path folder = *data_dir_ / "conflicts";
  std::error_code missing;
  [[maybe_unused]] const auto status = fs::symlink_status(folder, missing);
  if (missing) return 0;

  auto result = storage_.execute(sql::select({"id"}).from("Conflict").build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<IdRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::set<std::string, std::less<>> known;
  for (IdRow& row : *rows) known.insert(std::move(row.id));

  const std::uint64_t removed = remove_orphaned_conflict_dirs(folder, known);
  if (removed > 0) spdlog::info("Cleaned up orphaned conflict directories count={}", removed);
  return removed;
}

std::uint64_t Db::remove_orphaned_conflict_dirs(const fs::path& folder,
                                                const std::set<std::string, std::less<>>& known_ids) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    spdlog::warn("Failed to read conflicts directory: {}", error.message());
    return 0;
  }
  std::uint64_t removed = 0;
  for (const fs::directory_entry& entry : entries) {
    const fs::path path = folder / entry.path().filename();
    std::error_code status_error;
    if (!fs::is_directory(path, status_error)) continue;  // follows links, as a link to a folder counts
    const std::string name = path.filename().string();
    // Only folders this notebook could have made: the folder may sit in a
    // directory the user chose, and theirs are not ours to remove.
    auto canonical = security::validate_uuid(name);
    if (!canonical || *canonical != name) continue;
    if (known_ids.contains(name)) continue;
    spdlog::info("Removing orphaned conflict directory conflict_id={}", name);
    std::error_code remove_error;
    // remove_all removes a link itself rather than what it points to.
    fs::remove_all(path, remove_error);
    if (remove_error) {
      spdlog::warn("Failed to remove orphaned conflict directory conflict_id={} error={}", name,
                   remove_error.message());
      continue;
    }
    ++removed;
  }
  return removed;
}

}  // namespace mw::local
