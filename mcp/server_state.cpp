/*
 * Opens the notebook for a server session and turns each way that can fail into an McpError. The
 * directory comes first, as the database file lives in it; the opened database is then moved into
 * a new ServerState, whose owner holds it from there on.
 */
#include "mcp/server_state.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace mw::mcp {

namespace fs = std::filesystem;

namespace {

// Creates `dir` and its missing parents; the ones made here get 0700, an
// existing path is left as it is.
McpResult<void> ensure_data_dir(const fs::path& dir) {
  std::error_code ec;
  // symlink_status does not follow links, so even a link to nowhere counts as existing and is not
  // replaced.
  if (fs::exists(fs::symlink_status(dir, ec))) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    fs::create_directories(dir.parent_path(), ec);
    if (ec)
      return std::unexpected(McpError::initialization("Cannot create directory " + dir.string() + ": " + ec.message()));
  }
  // EEXIST is no failure: another process may have made the directory since the check above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    // Taken before the message is built, as later calls may change errno.
    const std::string reason = std::generic_category().message(errno);
    return std::unexpected(McpError::initialization("Cannot create directory " + dir.string() + ": " + reason));
  }
  return {};
}

}  // namespace

McpResult<std::unique_ptr<ServerState>> ServerState::open(const platform::UserPaths& paths,
                                                          const platform::Clock& clock) {
  // The notebook every front end opens: the configuration directory's.
  const auto& data_dir = paths.config_dir;
  if (!data_dir) return std::unexpected(McpError::initialization("Cannot determine home directory"));
  if (auto made = ensure_data_dir(*data_dir); !made) return std::unexpected(std::move(made.error()));
  const std::string db_path = (*data_dir / local::default_database_file).string();
  auto db = local::Db::single_file(db_path, {.paths = paths, .clock = &clock});
  if (!db) {
    // Only a held lock gets the text that tells the user what to do; without details the holder
    // part stays empty.
    if (db.error().kind() == ErrorKind::DatabaseLocked) {
      const auto* locked = db.error().fields<error_fields::DatabaseLocked>();
      return std::unexpected(McpError::initialization(database_locked_text(locked ? locked->message : "")));
    }
    return std::unexpected(McpError::core(std::move(db.error())));
  }
  return std::make_unique<ServerState>(std::move(*db));
}

}  // namespace mw::mcp
