// File mirrors, the session's state queries and the diagnostics through the
// application's bindings, and the notebook another process holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "core/daemon/error_log.hpp"
#include "tests/desktop/bridge_local/local_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/holder_process.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;
using ffi::FfiMirrorPathStatus;
using test::wait;

class BridgeLocalMirrors : public test::LocalNotebookHome {};

TEST_F(BridgeLocalMirrors, AMirrorFollowsItsSourceWhenSynced) {
  const ffi::FfiNote note = made_note("Source");
  const std::string source = note_file("Source");
  fs::create_directories(home() / "mirrors");
  const fs::path target = home() / "mirrors" / "copy.md";
  // A mirror is made from two paths, not from a note id. Making it only records the pair; the copy
  // appears with the first sync.
  auto mirror = wait(core_.create_mirror(source, target.string()));
  ASSERT_TRUE(mirror) << mirror.error().description();
  EXPECT_EQ(mirror->source_path, source);
  EXPECT_EQ(mirror->target_path, target.string());
  EXPECT_FALSE(fs::exists(target)) << "made, not yet copied";

  // The body goes through restore_content first, so the text saved into the source carries its id
  // block. That is what gives the later check of the copy its meaning: the source has a block and
  // the copy must not.
  auto full = wait(core_.restore_content(note.id, "# Source\n\nmirrored line\n"));
  ASSERT_TRUE(full);
  ASSERT_TRUE(wait(core_.update_note_content(note.id, *full)));
  auto synced = wait(core_.sync_mirror(mirror->id));
  ASSERT_TRUE(synced) << synced.error().description();
  // There are two levels of failure: the call itself, asserted above, and the sync it reports on,
  // whose flag and error text are inside the answer.
  EXPECT_TRUE(synced->success) << synced->error.value_or("");
  EXPECT_EQ(synced->mirror_id, mirror->id);
  EXPECT_EQ(test::read_file(target), "# Source\n\nmirrored line\n") << "the copy carries no id block";
  // The count is that of the copy, 24 bytes for this text, and not that of the longer source with
  // its block.
  EXPECT_EQ(synced->bytes_written, std::optional<std::uint64_t>(test::read_file(target).size()));
  EXPECT_TRUE(wait(core_.get_mirror(mirror->id))->last_synced.has_value());

  // An edit made through the source reaches the copy by the source's pass.
  auto again = wait(core_.restore_content(note.id, "# Source\n\nedited\n"));
  ASSERT_TRUE(again);
  ASSERT_TRUE(wait(core_.update_note_content(note.id, *again)));
  // Takes the source's path and answers with one result per mirror of it, here a single one. The
  // size is asserted before front() is used.
  auto by_source = wait(core_.sync_source_mirrors(source));
  ASSERT_TRUE(by_source) << by_source.error().description();
  ASSERT_EQ(by_source->size(), 1U);
  EXPECT_TRUE(by_source->front().success);
  EXPECT_EQ(test::read_file(target), "# Source\n\nedited\n");

  struct Case {
    std::string path;
    FfiMirrorPathStatus status;
  };
  // The same query is asked from each side of the pair and from outside it. A source answers with
  // a number, a target with the path it copies, and a path in no mirror with NotMirrored, although
  // no such file was made.
  for (const Case& c : {Case{source, {FfiMirrorPathStatus::IsSource{1}}},
                        Case{target.string(), {FfiMirrorPathStatus::IsTarget{source}}},
                        Case{note_file("elsewhere"), {FfiMirrorPathStatus::NotMirrored{}}}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(wait(core_.get_mirror_status_for_path(c.path)), c.status);
  }
}

// The three queries of the periodic pass cannot fail: plain answers.
TEST_F(BridgeLocalMirrors, ThePeriodicPassIsDueOnceAndFollowsItsSwitch) {
  EXPECT_TRUE(wait(core_.is_mirror_auto_sync_enabled_in_worker()));
  // Asking is what uses the pass up: the first check answers true and the second, made straight
  // after, false. A caller that gets true therefore has to act on it.
  EXPECT_TRUE(wait(core_.check_periodic_mirror_sync_in_worker()));
  EXPECT_FALSE(wait(core_.check_periodic_mirror_sync_in_worker())) << "just run";

  wait(core_.set_mirror_auto_sync_enabled_in_worker(false));
  EXPECT_FALSE(wait(core_.is_mirror_auto_sync_enabled_in_worker()));
  // Switched off, the check is false whatever the time since the last pass.
  EXPECT_FALSE(wait(core_.check_periodic_mirror_sync_in_worker()));

  wait(core_.set_mirror_auto_sync_enabled_in_worker(true));
  EXPECT_TRUE(wait(core_.is_mirror_auto_sync_enabled_in_worker()));
  // The pass used up above no longer counts after the switch has gone off and on, so the answer is
  // true without any waiting.
  EXPECT_TRUE(wait(core_.check_periodic_mirror_sync_in_worker())) << "due again at once once switched back on";
}

class BridgeLocalSession : public test::LocalNotebookHome {};

TEST_F(BridgeLocalSession, TheErrorLogIsReadAndClearedWhereTheDaemonKeepsIt) {
  const auto log = daemon::error_log_path(paths());
  ASSERT_TRUE(log);
  EXPECT_EQ(*log, home() / ".marblewick" / "errors.log") << "not in the configuration directory";
  fs::create_directories(log->parent_path());
  // The first line has a context and the second has none, which must come back as an absent value
  // and not as an empty text.
  test::write_file(*log, R"({"timestamp":"t1","error_type":"sync","message":"first","context":"push"})"
                         "\n"
                         R"({"timestamp":"t2","error_type":"discovery","message":"second"})"
                         "\n");
  auto entries = wait(core_.get_recent_errors_in_worker(10));
  ASSERT_TRUE(entries) << entries.error().description();
  // Entries come back in the order of the file, oldest first.
  EXPECT_EQ(*entries, (std::vector<ffi::FfiErrorLogEntry>{{"t1", "sync", "first", "push"},
                                                           {"t2", "discovery", "second", std::nullopt}}));

  auto cleared = wait(core_.clear_error_log_in_worker());
  ASSERT_TRUE(cleared) << cleared.error().description();
  // Clearing empties the log but leaves the file in place; file_size throws when the file is
  // missing.
  EXPECT_EQ(fs::file_size(*log), 0U);
  EXPECT_TRUE(wait(core_.get_recent_errors_in_worker(10))->empty());
}

// The fixture has opened a local notebook and nothing else, so the core counts as initialized
// while nothing waits to be synced and no remote is connected. These calls give bare values, with
// no result to unwrap.
TEST_F(BridgeLocalSession, TheStateQueriesAnswerPlainly) {
  EXPECT_EQ(wait(core_.get_current_version_in_worker()), MW_VERSION);
  EXPECT_EQ(wait(core_.get_pending_sync_count_in_worker()), 0U);
  EXPECT_TRUE(wait(core_.is_initialized_in_worker()));
  EXPECT_FALSE(wait(core_.is_supabase_connected_in_worker()));
  EXPECT_FALSE(wait(core_.supports_realtime_in_worker()));
}

// Built on the plain home, because the local fixture would open the notebook in SetUp and the
// holder has to get to it first.
class BridgeLocalLocked : public test::CoreHome {};

TEST_F(BridgeLocalLocked, ANotebookAnotherProcessHoldsIsDatabaseLocked) {
  // The holder is given this directory as its argument, so the directory is made before the
  // process starts.
  fs::create_directories(config_dir());
  test::HolderProcess holder({MW_LOCK_HOLDER, config_dir().string()});
  // The process id is needed below as well, where the refusal must name it.
  ASSERT_GT(holder.pid(), 0);

  auto opened = wait(core_.open_local_backend(config_dir().string()));
  ASSERT_TRUE(test::core_error_of(opened)) << (opened ? "opened" : opened.error().description());
  const ffi::FfiError refused = *test::core_error_of(opened);
  EXPECT_EQ(refused.kind, ffi::FfiErrorKind::DatabaseLocked);
  // The message names the process that holds the notebook: a holder with id 4242 gives "database
  // locked by process 4242: " and then the rest.
  EXPECT_TRUE(refused.message.starts_with("database locked by process " + std::to_string(holder.pid()) + ": "))
      << refused.message;
  EXPECT_NE(refused.message.find("the terminal"), std::string::npos) << refused.message;
  // A refused open must leave the core uninitialized, so that the same core can try again below.
  EXPECT_FALSE(wait(core_.is_initialized_in_worker()));

  // Once the holder lets go the same call opens it.
  ASSERT_TRUE(holder.release());
  auto reopened = wait(core_.open_local_backend(config_dir().string()));
  ASSERT_TRUE(reopened) << reopened.error().description();
  EXPECT_TRUE(wait(core_.is_initialized_in_worker()));
}

}  // namespace
}  // namespace mw::bridge
