// The periodic mirror pass: when it is due, the failure counts and their
// file, and switching off mirrors that keep failing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/sync/mirror_sync.hpp"
#include "core/security/safe_read.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/recording_backend.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The two ids differ in their last digit alone, so kA sorts before kB. The expected text of a file
// holding both relies on that order.
constexpr const char* kA = "0190a5e0-0000-7000-8000-00000000000a";
constexpr const char* kB = "0190a5e0-0000-7000-8000-00000000000b";

// Answers the pass's results as scripted and records the switch-offs.
class MirrorBackend : public test::RecordingBackend {
 public:
  std::vector<MirrorSyncResult> results;
  std::vector<FileMirror> mirrors;
  // Each flag makes its call fail until the test clears it again, which lets one coordinator be
  // tried first against a refusal and then against a success.
  bool fail_sync = false;
  bool fail_update = false;
  std::vector<ops::UpdateMirror> updates;

  Result<std::vector<MirrorSyncResult>> sync_all_mirrors(const ops::SyncAllMirrors&) override {
    if (fail_sync) return std::unexpected(Error::backend_error("sync refused"));
    return results;
  }
  Result<std::vector<FileMirror>> fetch_mirrors(const ops::FetchMirrors&) override { return mirrors; }
  Result<FileMirror> update_mirror(const ops::UpdateMirror& request) override {
    // The request is recorded before the refusal is returned, so the list counts attempts and not
    // successes.
    updates.push_back(request);
    if (fail_update) return std::unexpected(Error::backend_error("update refused"));
    return FileMirror{};
  }
};

MirrorSyncResult failed(const std::string& id) {
  return {.mirror_id = id, .success = false, .error = "failed to read source file: x", .bytes_written = {}};
}
MirrorSyncResult succeeded(const std::string& id) {
  return {.mirror_id = id, .success = true, .error = {}, .bytes_written = 3};
}

class MirrorSyncCoordinatorTest : public ::testing::Test {
 protected:
  fs::path counts_file() const { return dir_ / "home" / ".marblewick" / "mirror_failures.json"; }
  std::string counts_text() const {
    auto text = security::read_to_string_no_follow(counts_file());
    return text ? *text : "<none>";
  }
  void write_counts(const std::string& text) const {
    fs::create_directories(counts_file().parent_path());
    std::ofstream(counts_file(), std::ios::binary) << text;
  }
  // Every coordinator made here works on the same home folder and the same clock, so a new one
  // stands for a restart of the program. Counts a test wants to find must be in the file before it
  // is made.
  MirrorSyncCoordinator coordinator() {
    return MirrorSyncCoordinator(paths_, clock_);
  }

  // Members are initialised in the order they are declared, so the folder has to come first: the
  // two environment values and the paths below are built from it.
  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  test::ManualClock clock_;
  platform::UserPaths paths_{.home = dir_ / "home", .config_dir = dir_ / "config"};
  MirrorBackend backend_;
};

TEST_F(MirrorSyncCoordinatorTest, APassIsDueAtOnceThenEveryFiveMinutes) {
  MirrorSyncCoordinator sync = coordinator();
  struct Step {
    std::chrono::seconds advance;  // since the previous step
    bool due;
  };
  // Counted from the start, passes fall at 0 s and 300 s. The clock then goes back to 290 s, and
  // 309 s later it shows 599 s, still one second short of 600. The last pass must therefore stay
  // at 300 s: moving it to 290 s would make the check at 599 s due. After the hour's jump one pass
  // is due, not one for each interval missed.
  const std::vector<Step> steps = {
      {0s, true},   {0s, false}, {299s, false}, {1s, true},     // 300 s after the first pass
      {-10s, false},                                           // the clock went back
      {309s, false}, {1s, true}, {1h, true}, {299s, false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    clock_.advance(steps[i].advance);
    EXPECT_EQ(sync.check_periodic_sync(), steps[i].due) << "step " << i;
  }
}

TEST_F(MirrorSyncCoordinatorTest, SwitchedOffItForgetsTheLastPass) {
  MirrorSyncCoordinator sync = coordinator();
  ASSERT_TRUE(sync.check_periodic_sync());
  sync.set_enabled(false);
  EXPECT_FALSE(sync.enabled());
  EXPECT_FALSE(sync.check_periodic_sync());
  sync.set_enabled(true);
  // The clock has not moved since the first pass, so this is due only because switching off
  // cleared its time. The check after it shows that the interval runs again from here.
  EXPECT_TRUE(sync.check_periodic_sync());
  EXPECT_FALSE(sync.check_periodic_sync());
}

TEST_F(MirrorSyncCoordinatorTest, ReadsOnlyWellFormedCountFiles) {
  test::LogCapture quiet;
  struct Case {
    std::optional<std::string> file;  // none: no file
    FailureCounts counts;
  };
  // A file is taken as a whole or not at all: one negative, fractional or quoted count, or text
  // after the object, leaves no counts. Zero is a valid count, and for a repeated key the last
  // value stands, so 1 and then 4 gives 4.
  const std::vector<Case> cases = {
      {std::nullopt, {}},
      {"{}", {}},
      {" {\"a\": 3, \"b\": 0} \n", {{"a", 3}, {"b", 0}}},
      {"{\"a\": 1, \"a\": 4}", {{"a", 4}}},
      {"{\"a\": -1}", {}},
      {"{\"a\": 1.5}", {}},
      {"{\"a\": \"2\"}", {}},
      {"{\"a\": 2} x", {}},
      {"[1]", {}},
      {"{\"a\": 2", {}},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    // The old file goes first, so a case without a file cannot read what an earlier case left
    // behind.
    fs::remove(counts_file(), ignored);
    if (c.file) write_counts(*c.file);
    EXPECT_EQ(coordinator().failure_counts(), c.counts) << c.file.value_or("<no file>");
  }
}

TEST_F(MirrorSyncCoordinatorTest, ACorruptFileIsLoggedAndALinkIsNotFollowed) {
  test::LogCapture log;
  write_counts("not json");
  EXPECT_TRUE(coordinator().failure_counts().empty());
  EXPECT_NE(log.text().find("warning Mirror failure counts malformed"), std::string::npos) << log.text();

  const fs::path elsewhere = dir_ / "elsewhere.json";
  std::ofstream(elsewhere) << "{\"a\": 5}";
  fs::remove(counts_file());
  // The link leads to a well-formed file with a count of 5, so empty counts can only come from
  // refusing the link and not from bad content.
  fs::create_symlink(elsewhere, counts_file());
  EXPECT_TRUE(coordinator().failure_counts().empty());
}

TEST_F(MirrorSyncCoordinatorTest, TheTenthFailureInARowSwitchesTheMirrorOff) {
  test::LogCapture log;
  MirrorSyncCoordinator sync = coordinator();
  backend_.results = {failed(kA), succeeded(kB)};
  // The mirrors are listed in the opposite order to the results, so the paths in the log and in
  // the record are right only if they are looked up by id.
  backend_.mirrors = {FileMirror{.id = kB, .source_path = "/n/b.md", .target_path = "/t/b.md"},
                      FileMirror{.id = kA, .source_path = "/n/a.md", .target_path = "/t/a.md"}};

  for (int pass = 1; pass <= 9; ++pass) ASSERT_TRUE(sync.sync_all(backend_));
  // Nine failures leave the mirror on, one short of the limit. kB succeeded each time and has no
  // entry at all, not an entry of 0.
  EXPECT_EQ(sync.failure_counts(), (FailureCounts{{kA, 9}}));
  EXPECT_TRUE(backend_.updates.empty());
  EXPECT_EQ(counts_text(), std::string("{\n  \"") + kA + "\": 9\n}");

  auto tenth = sync.sync_all(backend_);
  ASSERT_TRUE(tenth) << tenth.error();
  EXPECT_EQ(*tenth, backend_.results);
  ASSERT_EQ(backend_.updates.size(), 1u);
  // The request changes the switch alone and leaves the target path unset.
  EXPECT_EQ(backend_.updates[0], (ops::UpdateMirror{.mirror_id = kA, .enabled = false, .target_path = std::nullopt}));
  // The count goes once the mirror is off, so if it is switched on again it has ten failures ahead
  // of it and not one.
  EXPECT_TRUE(sync.failure_counts().empty());
  EXPECT_EQ(counts_text(), "{}");
  EXPECT_NE(log.text().find(std::string("warning Auto-disabled mirror ") + kA +
                            " (/n/a.md → /t/a.md) after 10 consecutive failures"),
            std::string::npos)
      << log.text();

  const std::vector<AutoDisabledMirror> expected = {{.mirror_id = kA,
                                                     .source_path = "/n/a.md",
                                                     .target_path = "/t/a.md",
                                                     .reason = "auto-disabled after 10 consecutive sync failures"}};
  EXPECT_EQ(sync.take_auto_disabled(), expected);
  // Taking the list empties it, so each switch-off is reported to a caller once.
  EXPECT_TRUE(sync.take_auto_disabled().empty());
}

TEST_F(MirrorSyncCoordinatorTest, ASuccessResetsTheCount) {
  write_counts(std::string("{\"") + kA + "\": 7}");
  MirrorSyncCoordinator sync = coordinator();
  ASSERT_EQ(sync.failure_counts(), (FailureCounts{{kA, 7}}));

  backend_.results = {succeeded(kA)};
  ASSERT_TRUE(sync.sync_all(backend_));
  EXPECT_TRUE(sync.failure_counts().empty());
  // The success removes the entry from the file as well as from memory. Had the 7 survived in
  // either, the failure below would give 8 and not 1.
  EXPECT_EQ(counts_text(), "{}");

  backend_.results = {failed(kA)};
  ASSERT_TRUE(sync.sync_all(backend_));
  EXPECT_EQ(sync.failure_counts(), (FailureCounts{{kA, 1}}));
}

TEST_F(MirrorSyncCoordinatorTest, CountsSurviveANewCoordinator) {
  backend_.results = {failed(kA), failed(kB)};
  {
    MirrorSyncCoordinator first = coordinator();
    ASSERT_TRUE(first.sync_all(backend_));
    ASSERT_TRUE(first.sync_all(backend_));
  }
  // The first coordinator is gone by now, so the two failures of each mirror can only have come
  // from the file. The new one is also due for a pass at once.
  MirrorSyncCoordinator second = coordinator();
  EXPECT_EQ(second.failure_counts(), (FailureCounts{{kA, 2}, {kB, 2}}));
  EXPECT_TRUE(second.check_periodic_sync());
}

TEST_F(MirrorSyncCoordinatorTest, AFailedPassLeavesCountsAndFileAlone) {
  // Counts are saved with line breaks and indentation, so finding this compact text unchanged
  // proves that the file was not written again, even with equal counts.
  const std::string compact = std::string("{\"") + kA + "\":3}";
  write_counts(compact);
  MirrorSyncCoordinator sync = coordinator();
  backend_.fail_sync = true;
  auto pass = sync.sync_all(backend_);
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().display(), "backend: sync refused");
  EXPECT_EQ(sync.failure_counts(), (FailureCounts{{kA, 3}}));
  EXPECT_EQ(counts_text(), compact);
}

TEST_F(MirrorSyncCoordinatorTest, AFailedSwitchOffIsRetriedAtTheNextFailure) {
  test::LogCapture quiet;
  write_counts(std::string("{\"") + kA + "\": 9}");
  MirrorSyncCoordinator sync = coordinator();
  backend_.results = {failed(kA)};
  backend_.mirrors = {FileMirror{.id = kA, .source_path = "/n/a.md", .target_path = "/t/a.md"}};
  backend_.fail_update = true;

  auto pass = sync.sync_all(backend_);
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().display(), "backend: update refused");
  // The count is kept at 9 + 1 = 10 although the pass returned an error, and nothing is reported
  // as switched off. The next failure goes past ten, so the limit has to be a "ten or more" and
  // not an exact match.
  EXPECT_EQ(sync.failure_counts(), (FailureCounts{{kA, 10}}));
  EXPECT_TRUE(sync.take_auto_disabled().empty());

  backend_.fail_update = false;
  ASSERT_TRUE(sync.sync_all(backend_));
  // One refused and one accepted request make two.
  EXPECT_EQ(backend_.updates.size(), 2u);
  EXPECT_TRUE(sync.failure_counts().empty());
  EXPECT_EQ(sync.take_auto_disabled().size(), 1u);
}

TEST_F(MirrorSyncCoordinatorTest, AnUnlistedMirrorIsSwitchedOffWithoutARecord) {
  write_counts(std::string("{\"") + kA + "\": 9}");
  MirrorSyncCoordinator sync = coordinator();
  // The list of mirrors stays empty here, so there are no paths to build a record from. The
  // switch-off needs just the id and goes ahead without them.
  backend_.results = {failed(kA)};
  ASSERT_TRUE(sync.sync_all(backend_));
  EXPECT_EQ(backend_.updates.size(), 1u);
  EXPECT_TRUE(sync.take_auto_disabled().empty());
}

TEST_F(MirrorSyncCoordinatorTest, TheFileLivesUnderHomeWhateverTheDataDirectory) {
  EXPECT_EQ(failure_counts_path(paths_), counts_file());
  // Nothing has created the folder under home yet, so saving has to make it. The configured data
  // folder must not appear as a side effect, which the last check confirms.
  save_failure_counts(failure_counts_path(paths_), {{kA, 2}, {kB, 12}});
  EXPECT_EQ(counts_text(), std::string("{\n  \"") + kA + "\": 2,\n  \"" + kB + "\": 12\n}");
  EXPECT_FALSE(fs::exists(dir_ / "config"));
}

}  // namespace
}  // namespace mw
