/*
 * Builds each kind of storage around one SQLite connection and answers questions about the
 * database behind it. The factories open the connection first, and the git and CSV kinds then open
 * their store on it, so a failure at either step returns its error before a Storage exists.
 * Statements run straight on the connection from the header. What lies here is construction, the
 * git-only queries, which answer null, false or nothing for the other kinds, and the stamp that
 * tells whether the database has changed.
 */
#include "core/local/store/storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cerrno>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/csv_store.hpp"
#include "core/local/store/git_store.hpp"

namespace mw::local {

Storage::Storage(Kind kind, sql::Connection connection, std::unique_ptr<GitStore> git,
                 std::unique_ptr<CsvStore> csv) noexcept
    : kind_(kind), git_(std::move(git)), csv_(std::move(csv)), connection_(std::move(connection)) {}
// Defaulted here rather than in the header, because destroying a unique_ptr needs the complete
// GitStore and CsvStore types, which the header only declares.
Storage::Storage(Storage&&) noexcept = default;
Storage& Storage::operator=(Storage&&) noexcept = default;
Storage::~Storage() = default;

const GitLocation* Storage::git_location() const noexcept { return git_ ? &git_->location() : nullptr; }

bool Storage::git_branch_checked_out() const { return git_ && git_->branch_checked_out(); }

void Storage::recover_interrupted_git_write() {
  if (git_) git_->recover_interrupted_write();
}

namespace {

// The one integer a version pragma answers.
class PragmaValue final : public sql::RowSink {
 public:
  bool row(const sql::RowView& row) override {
    if (row.columns() > 0) value = row.integer(0);
    return false;
  }
  std::int64_t value = 0;
};

}  // namespace

// The parts cover one another's gaps. data_version moves when another connection commits but not
// for this connection's own commits, which own_changes counts by row: inserting 3 rows here adds 3
// to it and leaves data_version alone. Schema changes show in schema_version. The handle belongs
// to the stamp because data_version values compare only within one connection.
Result<ChangeStamp> Storage::change_stamp() {
  static const sql::KeptText data_version("PRAGMA data_version");
  static const sql::KeptText schema_version("PRAGMA schema_version");
  ChangeStamp stamp{.connection = connection_.native_handle(),
                    .own_changes = sqlite3_total_changes64(connection_.native_handle())};
  for (auto [text, into] :
       {std::pair{&data_version, &stamp.data_version}, std::pair{&schema_version, &stamp.schema_version}}) {
    PragmaValue value;
    if (auto read = connection_.execute_each(*text, {}, value); !read) return std::unexpected(std::move(read.error()));
    *into = value.value;
  }
  return stamp;
}

Result<Storage> Storage::memory(const platform::Clock& clock) {
  auto connection = sql::Connection::open_shared_memory(clock);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return Storage(Kind::Memory, std::move(*connection));
}

Result<Storage> Storage::single_file(const std::filesystem::path& path, const platform::Clock& clock) {
  // Create the file owner-only before the engine sees it, so it never exists
  // with wider permissions.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved at once, since building the message below may overwrite errno.
    const int error = errno;
    return std::unexpected(Error::database(
        SqlError{14, 14, "unable to open database file " + display_path(path) + ": " + os_error_message(error)}));
  }
  ::close(fd);
  auto connection = sql::Connection::open_file(path, clock);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return Storage(Kind::SingleFile, std::move(*connection));
}

Result<Storage> Storage::open_reader() const {
  if (kind_ != Kind::Memory && kind_ != Kind::SingleFile) {
    return std::unexpected(Error::backend_error("this storage has no reader"));
  }
  auto connection = connection_.open_reader();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return Storage(kind_, std::move(*connection));
}

Result<Storage> Storage::git(GitLocation location, const platform::Clock& clock) {
  auto connection = sql::Connection::open_memory(clock);
  if (!connection) return std::unexpected(std::move(connection.error()));
  // The store opens on a local connection that is moved into the Storage afterwards, so it must
  // not keep this variable's address.
  auto store = GitStore::open(std::move(location), *connection);
  if (!store) return std::unexpected(std::move(store.error()));
  return Storage(Kind::Git, std::move(*connection), std::move(*store));
}

Result<Storage> Storage::csv(std::filesystem::path directory, const platform::Clock& clock) {
  auto connection = sql::Connection::open_memory(clock);
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto store = CsvStore::open(std::move(directory), *connection);
  if (!store) return std::unexpected(std::move(store.error()));
  return Storage(Kind::Csv, std::move(*connection), nullptr, std::move(*store));
}

}  // namespace mw::local
