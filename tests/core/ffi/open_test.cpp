// Opening the local notebook through the C entry: the file it opens, the
// pending version syncs it restores from the notebook's rows, and what a
// failed opening leaves (a notebook already open stays, and stays usable).

#include <fmt/format.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::ffi {
namespace {

namespace fs = std::filesystem;

using test::Finished;

class OpenLocalBackend : public test::BoundaryTest {
 protected:
  // Takes the text and not a path, since the data path is recorded exactly as passed, down to a
  // slash at its end.
  Finished open(const std::string& data_path) {
    return finish_void(mw_core_open_local_backend(core(), text(data_path)));
  }

  bool initialized() {
    MwCallStatus status{};
    const std::int8_t answer = mw_core_is_initialized(core(), &status);
    EXPECT_EQ(status.code, 0);
    return answer != 0;
  }

  // Writes `rows` into the Meta table of the notebook in `data`, then
  // closes it again.
  static void write_meta(const fs::path& data, const std::vector<local::MetaEntry>& rows) {
    // The notebook lives only as long as this function. Its end gives back the lock on the
    // directory; without that, the opening under test would be refused as DatabaseLocked.
    auto db = local::Db::single_file((data / local::default_database_file).string());
    ASSERT_TRUE(db) << db.error().display();
    local::LocalBackend notebook(std::move(*db));
    for (const local::MetaEntry& row : rows) {
      auto set = local::set_meta_value(notebook, row.key, row.value);
      ASSERT_TRUE(set) << set.error().display();
    }
  }

  // Reads the value under `key` in a call on the notebook in the slot.
  Finished read_meta_in_slot(const std::string& key) {
    // The call gets its own copy of the key. When no notebook is open, it ends with the
    // NotInitialized error and the lambda's result is not what comes back.
    auto call = core_->core->notebook_call([key](local::LocalBackend& notebook) {
      auto value = local::fetch_meta_value(notebook, key);
      if (!value) return CallOutcome::failed(FfiError::from(value.error()));
      // The number tells a key without a value (0) from one with an empty value (1), since the
      // bytes are empty for both. meta_in_slot turns the 0 into none.
      return CallOutcome{CallCode::success, value->value_or(""), value->has_value() ? 1 : 0};
    });
    const CallOutcome outcome = test::run_to_end(*call);
    return {static_cast<std::int8_t>(outcome.code), outcome.bytes, outcome.number};
  }

  // The same where the call must work: the value, or none for a key without one.
  std::optional<std::string> meta_in_slot(const std::string& key) {
    const Finished read = read_meta_in_slot(key);
    EXPECT_EQ(read.code, 0) << read.error().debug();
    if (read.code != 0 || read.number == 0) return std::nullopt;
    return read.bytes;
  }

  fs::path data_dir() {
    // A failure is recorded and an empty path returned, which equals none of the paths the tests
    // expect.
    auto dir = core_->core->data_dir();
    EXPECT_TRUE(dir) << dir.error().display();
    return dir ? *dir : fs::path();
  }

  // The message must name the process that holds the lock. What follows the colon is left
  // uncompared. The ASSERT ends only this helper, so the calling test goes on.
  static void expect_locked(const Finished& finished, std::int32_t pid) {
    ASSERT_EQ(finished.code, 1);
    const FfiError error = finished.error();
    EXPECT_EQ(error.kind, FfiErrorKind::DatabaseLocked) << error.debug();
    EXPECT_TRUE(error.message.starts_with(fmt::format("database locked by process {}: ", pid))) << error.message;
  }
};

TEST_F(OpenLocalBackend, RestoresThePendingVersionSyncsOfTheNotebooksRows) {
  struct Row {
    std::string key;
    std::string value;
    std::optional<std::int64_t> restored;  // none: the row is passed over
  };
  // A value counts only if all of it is a decimal number with at most one sign that fits a signed
  // 64-bit integer. 9223372036854775807 is restored, and one more is passed over. Such a row does
  // not make the opening fail.
  const std::vector<Row> rows = {
      {"pending_vsync:n-plain", "42", 42},
      {"pending_vsync:n-negative", "-3", -3},
      {"pending_vsync:n-plus", "+5", 5},
      {"pending_vsync:n-zero", "0", 0},
      {"pending_vsync:n-max", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"pending_vsync:n-min", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"pending_vsync:", "8", 8},  // the empty note id
      {"pending_vsync:n-empty", "", std::nullopt},
      {"pending_vsync:n-sign", "+", std::nullopt},
      {"pending_vsync:n-minus", "-", std::nullopt},
      {"pending_vsync:n-two-signs", "+-3", std::nullopt},
      {"pending_vsync:n-leading-space", " 4", std::nullopt},
      {"pending_vsync:n-trailing-space", "4 ", std::nullopt},
      {"pending_vsync:n-letter", "4a", std::nullopt},
      {"pending_vsync:n-above", "9223372036854775808", std::nullopt},
      {"pending_vsync:n-below", "-9223372036854775809", std::nullopt},
      {"pending_vsync:n-fraction", "4.0", std::nullopt},
  };
  const fs::path data = dir_ / "data";
  std::vector<local::MetaEntry> written;
  for (const Row& row : rows) written.push_back({row.key, row.value});
  // Keys that only a pattern, or a near match, would take for the prefix.
  written.push_back({"pendingXvsync:n-under", "11"});
  // In an SQL LIKE pattern the underscore stands for any one character, and ASCII letters match in
  // either case. A plain LIKE on the prefix would therefore take this key and the one before it.
  // The two keys that follow lack the colon.
  written.push_back({"Pending_vsync:n-case", "12"});
  written.push_back({"pending_vsyncX", "13"});
  written.push_back({"pending_vsync", "14"});
  write_meta(data, written);

  // Entries the object holds already stay, unless a row names their note.
  core_->core->set_pending_version_sync("n-held", 7);
  // This note has a row with 42, so the 1 must be replaced. The other entry has no row and must
  // keep its 7.
  core_->core->set_pending_version_sync("n-plain", 1);

  // Has to exist before the opening, as the lines counted below are logged during it.
  test::LogCapture log;
  const Finished opened = open(data.string());
  ASSERT_EQ(opened.code, 0) << opened.error().debug();

  // Starts from the entry that no row names, then takes each row that can be restored. Comparing
  // the whole map also shows that no skipped or near-match key got in.
  MarblewickCore::PendingVersionSyncs expected{{"n-held", 7}};
  std::size_t restored = 0;
  for (const Row& row : rows) {
    if (!row.restored) continue;
    // The prefix is 14 characters long. For the key that consists of the prefix alone, substr(14)
    // starts right at the end, which is allowed and gives the empty note id.
    const std::string note_id = row.key.substr(std::string_view("pending_vsync:").size());
    expected.insert_or_assign(note_id, *row.restored);
    EXPECT_EQ(log.count(fmt::format("info Restored pending version sync from database note_id={} version={}", note_id,
                                    *row.restored)),
              1U)
        << note_id;
    ++restored;
  }
  EXPECT_EQ(core_->core->pending_version_syncs(), expected);
  // Seven rows can be restored. Each has its exact line counted once above, so an equal total
  // means that nothing was logged as restored for the others.
  EXPECT_EQ(log.lines_containing("Restored pending version sync").size(), restored);
  EXPECT_TRUE(initialized());
  EXPECT_EQ(data_dir(), data);
}

TEST_F(OpenLocalBackend, WithoutPendingRowsOpensAndRecordsTheDataPathAsPassed) {
  EXPECT_FALSE(initialized());
  // Before the first successful opening the data path is the default below the home directory.
  EXPECT_EQ(data_dir(), dir_ / "home" / ".marblewick");

  const fs::path data = dir_ / "fresh" / "data";  // nothing of it exists yet
  const Finished opened = open(data.string());
  ASSERT_EQ(opened.code, 0) << opened.error().debug();
  EXPECT_TRUE(initialized());
  EXPECT_EQ(data_dir(), data);
  EXPECT_TRUE(fs::is_regular_file(data / local::default_database_file));
  EXPECT_TRUE(core_->core->pending_version_syncs().empty());
  EXPECT_EQ(meta_in_slot("schema_version"), std::optional<std::string>("1")) << "calls run on it";
}

TEST_F(OpenLocalBackend, ADataPathEndingInASlashOpensTheFileInThatDirectory) {
  // Joined as text, because the slash at the end is what this test is about. It must neither lead
  // to another file nor be dropped from the recorded path.
  const std::string data = (dir_ / "data").string() + "/";
  write_meta(dir_ / "data", {{"pending_vsync:n1", "3"}});

  const Finished opened = open(data);
  ASSERT_EQ(opened.code, 0) << opened.error().debug();
  EXPECT_EQ(core_->core->pending_version_syncs(), (MarblewickCore::PendingVersionSyncs{{"n1", 3}}))
      << "the notebook written before, not a new one";
  EXPECT_EQ(data_dir().string(), data) << "the text as passed";
}

TEST_F(OpenLocalBackend, ALaterOpeningReplacesTheNotebookAndLetsTheEarlierOneGo) {
  const fs::path first = dir_ / "first";
  const fs::path second = dir_ / "second";
  // The "which" row marks each notebook, so a read through the slot shows which of the two is in
  // it.
  write_meta(first, {{"which", "first"}});
  write_meta(second, {{"which", "second"}});

  ASSERT_EQ(open(first.string()).code, 0);
  const Finished reopened = open(second.string());
  ASSERT_EQ(reopened.code, 0) << reopened.error().debug();
  EXPECT_EQ(meta_in_slot("which"), std::optional<std::string>("second"));
  EXPECT_EQ(data_dir(), second);

  // Its lock is given back: another owner may open it now.
  auto again = local::Db::single_file((first / local::default_database_file).string());
  // single_file takes the directory's lock, so this succeeds only if the replaced notebook has
  // been closed.
  EXPECT_TRUE(again) << again.error().display();
}

TEST_F(OpenLocalBackend, AFailedRestoreKeepsTheNewNotebookButRecordsNoDataPath) {
  const fs::path first = dir_ / "first";
  write_meta(first, {{"which", "first"}});
  ASSERT_EQ(open(first.string()).code, 0);
  // An entry from before the failure. It must still be there, and alone, after each failed
  // restore.
  core_->core->set_pending_version_sync("n-held", 7);

  struct Case {
    std::string name;
    std::string pending_value;  // the SQL of the pending row's value
    std::string message_start;
  };
  // The first value makes the query itself fail, because SQLite raises an error for malformed
  // JSON. The second is an integer where a text is expected, so the query works and the conversion
  // of its rows fails. The start of the message tells the two steps apart.
  const std::vector<Case> cases = {
      {"query", "json('{')", "Failed to load pending version syncs: sqlite: "},
      {"rows", "5", "Failed to parse pending version sync rows: row conversion: "},
  };
  for (const Case& failing : cases) {
    SCOPED_TRACE(failing.name);
    // A notebook whose Meta answers the schema's own question but not the
    // pending rows'.
    const fs::path broken = dir_ / failing.name;
    {
      // The inner block closes this notebook again before the entry opens the same directory; a
      // lock still held would hide the failure the case is about.
      auto db = local::Db::single_file((broken / local::default_database_file).string());
      ASSERT_TRUE(db) << db.error().display();
      auto dropped = db->storage().execute_sql("DROP TABLE Meta");
      ASSERT_TRUE(dropped) << dropped.error().display();
      // The view takes the table's name and still answers for the schema version, so the opening
      // gets as far as the pending rows. A view's query runs when it is read, so creating it
      // succeeds even with the failing value.
      auto replaced = db->storage().execute_sql(
          "CREATE VIEW Meta AS SELECT 'schema_version' AS key, '1' AS value UNION ALL SELECT 'pending_vsync:n1', " +
          failing.pending_value);
      ASSERT_TRUE(replaced) << replaced.error().display();
    }

    const Finished opened = open(broken.string());
    ASSERT_EQ(opened.code, 1);
    const FfiError error = opened.error();
    EXPECT_EQ(error.kind, FfiErrorKind::DatabaseError) << error.debug();
    EXPECT_TRUE(error.message.starts_with(failing.message_start)) << error.message;

    EXPECT_TRUE(initialized());
    EXPECT_EQ(meta_in_slot("schema_version"), std::optional<std::string>("1"));
    EXPECT_EQ(meta_in_slot("which"), std::optional<std::string>()) << "the new notebook is in the slot";
    // The notebook in the slot and the recorded path part ways here. In the second round the
    // notebook being replaced is the broken one from the first round, and the path still names the
    // opening before both.
    EXPECT_EQ(data_dir(), first) << "the data path of the last opening that succeeded";
    EXPECT_EQ(core_->core->pending_version_syncs(), (MarblewickCore::PendingVersionSyncs{{"n-held", 7}}));
  }
  auto again = local::Db::single_file((first / local::default_database_file).string());
  EXPECT_TRUE(again) << "the notebook it replaced is let go: " << again.error().display();
}

TEST_F(OpenLocalBackend, ADirectoryAnotherProcessHoldsIsRefusedAndTheOpenNotebookStays) {
  const fs::path open_before = dir_ / "open";
  const fs::path held = dir_ / "held";
  write_meta(open_before, {{"which", "open"}});
  write_meta(held, {{"pending_vsync:n1", "5"}});
  ASSERT_EQ(open(open_before.string()).code, 0);

  // The other process is tied to this object, which lives to the end of the test, so the directory
  // is still held during all the checks below.
  test::HolderProcess holder({MW_LOCK_HOLDER, held.string()});
  expect_locked(open(held.string()), holder.pid());

  EXPECT_TRUE(initialized());
  EXPECT_EQ(meta_in_slot("which"), std::optional<std::string>("open")) << "calls still run on it";
  EXPECT_EQ(data_dir(), open_before);
  // The held notebook has a pending row for n1, so a restore that ran before the lock was refused
  // would show up here.
  EXPECT_TRUE(core_->core->pending_version_syncs().empty()) << "nothing of the refused notebook was read";
}

TEST_F(OpenLocalBackend, ARefusedFirstOpeningLeavesTheObjectWithoutANotebook) {
  const fs::path held = dir_ / "held";
  // The directory is made but gets no notebook file, so the refusal rests on the lock alone.
  fs::create_directories(held);
  test::HolderProcess holder({MW_LOCK_HOLDER, held.string()});

  expect_locked(open(held.string()), holder.pid());
  EXPECT_FALSE(initialized());
  EXPECT_EQ(data_dir(), dir_ / "home" / ".marblewick");
  // With nothing in the slot, a call still comes to an end and reports the missing notebook as its
  // error.
  const Finished call = read_meta_in_slot("schema_version");
  ASSERT_EQ(call.code, 1);
  EXPECT_EQ(call.error(), FfiError::not_initialized());
}

TEST_F(OpenLocalBackend, OpeningTheDirectoryTheObjectHasOpenIsRefusedAndKeepsIt) {
  const fs::path data = dir_ / "data";
  write_meta(data, {{"which", "open"}});
  // This first opening keeps the lock, so the second is refused with the test's own process id.
  // The lock works within one process too, and the refused attempt must not disturb the notebook
  // that holds it.
  ASSERT_EQ(open(data.string()).code, 0);

  // The open notebook holds the directory's lock itself.
  expect_locked(open(data.string()), static_cast<std::int32_t>(::getpid()));
  EXPECT_TRUE(initialized());
  EXPECT_EQ(meta_in_slot("which"), std::optional<std::string>("open"));
  EXPECT_EQ(data_dir(), data);
}

}  // namespace
}  // namespace mw::ffi
