// The poll that stands in for realtime while it is down, against the
// emulator, with a local notebook in memory for the labels.

#include "core/sync/fallback_poll.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/local/local_notebook.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "core/sync/bounded_tasks.hpp"
#include "core/sync/local_changes.hpp"
#include "core/sync/syncing_notes.hpp"
#include "tests/core/sync/cloud_sync_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;

// Tasks report through counters under one mutex and then block, so the limit is observed while
// eight are held in place, not inferred from timing.
TEST(BoundedTasks, TheNinthTaskWaitsUntilOneOfTheFirstEightHasFinished) {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int started = 0;
  int released = 0;
  std::vector<std::function<int()>> tasks;
  for (int n = 0; n < 9; ++n) {
    tasks.emplace_back([&, n] {
      std::unique_lock lock(mutex);
      ++running;
      ++started;
      changed.notify_all();
      // The tasks numbered 0 to 7 wait for a permit in `released`; the ninth, n == 8, passes
      // straight through.
      changed.wait(lock, [&] { return released > 0 || n == 8; });
      // A task uses up the permit that let it go, so a release of 1 ends exactly one of the eight.
      if (n != 8) --released;
      --running;
      changed.notify_all();
      return n;
    });
  }
  std::vector<int> results;
  // run_at_most returns its results when the tasks are done, so it runs on a thread of its own
  // while the test steers them. `results` is read only after the join.
  std::jthread runner([&] { results = run_at_most(8, std::move(tasks)); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == 8; }));
    EXPECT_EQ(running, 8);
    EXPECT_EQ(started, 8) << "the ninth has not started while eight run";
    // One permit lets one task finish and frees its place for the ninth. Seven more then release
    // the rest: 1 + 7 = 8, one for each task that waits.
    released = 1;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == 9; }));
    released = 7;
    changed.notify_all();
  }
  runner.join();
  // The results stand in the order the tasks were given, whichever of them finished first.
  EXPECT_EQ(results, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Adds an in-memory notebook to the cloud fixture, and builders for rows that are seeded straight
// into the emulator, which lets a test set columns such as a missing hash or a version at will.
class FallbackPoll : public testing::CloudSync {
 protected:
  void SetUp() override {
    CloudSync::SetUp();
    auto opened = local::Db::memory();
    ASSERT_TRUE(opened) << opened.error().display();
    db = std::make_unique<local::LocalBackend>(std::move(*opened));
    // The remembered cloud label lists outlive a fixture, and a tag missing from the cloud is
    // judged by them, so they are cleared before and after each test.
    forget_cloud_label_lists();
  }
  void TearDown() override {
    reset_syncing_notes();
    forget_cloud_label_lists();
  }

  // Cloud rows of this user, written as the service would hold them.
  nlohmann::json note_row(const std::string& id, const std::string& name, const std::string& content) {
    // The hash is that of the given content, so a local file with the same body counts as in line
    // with the cloud.
    return {{"id", id}, {"directory_id", root()}, {"user_id", user_id()}, {"name", name}, {"content", content},
            {"content_hash", security::compute_content_hash(content)}};
  }
  // Ties a note to a path on this device alone; the path need not exist, nor lie inside the watch
  // roots.
  nlohmann::json mapping_row(const std::string& note_id, const fs::path& path) {
    return {{"device_id", device_id}, {"note_id", note_id}, {"user_id", user_id()}, {"local_path", path.string()}};
  }
  FallbackNoteCounts reconcile() { return reconcile_note_content_from_cloud(context()); }

  std::unique_ptr<local::LocalBackend> db;
};

// Notes in line with their files are passed over without counting; of the
// others at most 400 are examined and 100 given a file in one pass, and what
// is left is counted, so that passes one after another place every note.
TEST_F(FallbackPoll, PassesOneAfterAnotherPlaceEveryNoteAndCountWhatIsStillToCome) {
  nlohmann::json notes = nlohmann::json::array();
  nlohmann::json mappings = nlohmann::json::array();
  // These 500 are more than the 400 a pass may examine. If notes already in line used up that
  // limit, the arriving ones after them would be starved.
  for (int n = 0; n < 500; ++n) {
    const std::string id = security::generate_uuid_v7();
    const fs::path path = projects / ("n" + std::to_string(n) + ".md");
    test::write_file(path, note_file(id, "same\n"));
    notes.push_back(note_row(id, "n", "same\n"));
    mappings.push_back(mapping_row(id, path));
  }
  std::vector<std::string> arriving;
  for (int n = 0; n < 450; ++n) {
    arriving.push_back(security::generate_uuid_v7());
    notes.push_back(note_row(arriving.back(), "arriving " + std::to_string(n), "a\n"));
  }
  // The encrypted note is counted as skipped in each pass, while the one with sync turned off
  // shows up in no counter and gets no file.
  auto encrypted = note_row(security::generate_uuid_v7(), "secret", "x");
  encrypted["is_encrypted"] = true;
  auto unsynced = note_row(security::generate_uuid_v7(), "local only", "x");
  unsynced["sync"] = false;
  notes.push_back(encrypted);
  notes.push_back(unsynced);
  emulator.seed("notes", notes);
  emulator.seed("device_note_mappings", mappings);

  struct Pass {
    std::uint64_t materialized;
    std::uint64_t limited;
  };
  // 450 without a file: 400 examined and 100 placed, 350 left; then 350,
  // 150 and 50 left before the last.
  for (const Pass& pass : {Pass{100, 350}, Pass{100, 250}, Pass{100, 150}, Pass{100, 50}, Pass{50, 0}, Pass{0, 0}}) {
    EXPECT_EQ(reconcile(), (FallbackNoteCounts{.materialized = pass.materialized,
                                               .encrypted_skipped = 1,
                                               .limited = pass.limited}));
  }
  // The counters alone could hide a note placed twice and another left out, so each file is
  // checked for the id of its own note.
  for (std::size_t n = 0; n < arriving.size(); ++n) {
    EXPECT_TRUE(file_note::file_carries_note_id(config_dir / "notes" / ("arriving " + std::to_string(n) + ".md"),
                                                arriving[n]))
        << n;
  }
}

// What a pass tells while it runs counts down from all it has to place,
// what its limits leave included, as the notes get their files.
TEST_F(FallbackPoll, APassTellsHowManyNotesAreStillToComeAsItPlacesThem) {
  nlohmann::json notes = nlohmann::json::array();
  std::vector<std::string> arriving;
  // Four more than the 100 a pass may place, so the numbers told must include notes that this pass
  // will not reach.
  for (int n = 0; n < 104; ++n) {
    arriving.push_back(security::generate_uuid_v7());
    notes.push_back(note_row(arriving.back(), "told " + std::to_string(n), "t\n"));
  }
  emulator.seed("notes", notes);
  // Each note placed is one new file there.
  const auto placed = [&] {
    std::uint64_t files = 0;
    std::error_code error;
    // The error code overload yields an empty range when the folder cannot be opened, which counts
    // as no files.
    for (const auto& entry : fs::directory_iterator(config_dir / "notes", error)) {
      if (entry.path().extension() == ".md") ++files;
    }
    return files;
  };
  std::vector<std::uint64_t> told;
  std::vector<std::uint64_t> placed_when_told;
  // The callback also looks at the folder, so the test sees whether a number was told before or
  // after its file was written.
  const auto counts = reconcile_note_content_from_cloud(context(), [&](std::uint64_t still) {
    told.push_back(still);
    placed_when_told.push_back(placed());
  });
  EXPECT_EQ(counts.materialized, 100u);
  EXPECT_EQ(counts.limited, 4u);
  // One call before the first file and one after each of the 100 make 101. They run from 104 with
  // no files to 4 with 100, and that last 4 equals `limited`.
  ASSERT_EQ(told.size(), 101u);
  for (std::size_t n = 0; n < told.size(); ++n) {
    EXPECT_EQ(told[n], 104u - n) << n;
    EXPECT_EQ(placed_when_told[n], n) << n;
  }
}

TEST_F(FallbackPoll, AtMostTwoHundredAndFiftyFilesAreRewrittenInAPass) {
  nlohmann::json notes = nlohmann::json::array();
  nlohmann::json mappings = nlohmann::json::array();
  std::vector<fs::path> files;
  for (int n = 0; n < 260; ++n) {
    const std::string id = security::generate_uuid_v7();
    files.push_back(projects / ("n" + std::to_string(n) + ".md"));
    test::write_file(files.back(), note_file(id, "old\n"));
    // The recorded base matches the file as it stands, which marks it as unedited since the last
    // sync. The differing cloud text can therefore replace it without losing work made here.
    ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = *body_hash_of(note_file(id, "old\n"))}));
    notes.push_back(note_row(id, "n", "new\n"));
    mappings.push_back(mapping_row(id, files.back()));
  }
  emulator.seed("notes", notes);
  emulator.seed("device_note_mappings", mappings);
  // Of 260 files that differ, 250 are rewritten and the other 10 are reported as limited.
  EXPECT_EQ(reconcile(), (FallbackNoteCounts{.updated = 250, .limited = 10}));
  int rewritten = 0;
  // The closing line of the front matter is part of the match, so the body must be exactly the new
  // text and not merely end with it.
  for (const auto& file : files) rewritten += test::read_file(file).ends_with("---\nnew\n") ? 1 : 0;
  EXPECT_EQ(rewritten, 250);
}

// Without a hash from the cloud, whether its text is new here is told by
// the cloud version this device last took or gave, whatever number the
// notebook's own saves have reached.
TEST_F(FallbackPoll, ACloudTextWithoutAHashComesInOnceTheCloudMovedPastTheSyncBase) {
  // Both files differ from the cloud, and the base decides. For `moved` the base is version 4 and
  // the cloud has 3, so the numbers differ and the cloud text comes in. For `still` both are 3, so
  // the local edit stays.
  const std::string moved = security::generate_uuid_v7();
  const std::string still = security::generate_uuid_v7();
  const fs::path moved_file = projects / "moved.md";
  const fs::path still_file = projects / "still.md";
  test::write_file(moved_file, note_file(moved, "as synced\n"));
  test::write_file(still_file, note_file(still, "edited here\n"));
  ASSERT_TRUE(bases->record(moved, {.cloud_version = 4, .body_hash = *body_hash_of(note_file(moved, "as synced\n"))}));
  // The base holds the hash of the synced text, not of the edited file, as it would after an edit
  // that has not been uploaded.
  ASSERT_TRUE(bases->record(still, {.cloud_version = 3, .body_hash = *body_hash_of(note_file(still, "as synced\n"))}));
  auto unhashed = [&](const std::string& id, const std::string& content, std::int64_t version) {
    auto row = note_row(id, id == moved ? "moved" : "still", content);
    // Without the hash column a pass cannot tell by comparing hashes whether the cloud text is
    // new.
    row.erase("content_hash");
    row["version_number"] = version;
    return row;
  };
  // The cloud's number went below this device's last: another device's text.
  emulator.seed("notes", nlohmann::json::array({unhashed(moved, "theirs\n", 3), unhashed(still, "as synced\n", 3)}));
  emulator.seed("device_note_mappings",
                nlohmann::json::array({mapping_row(moved, moved_file), mapping_row(still, still_file)}));
  EXPECT_EQ(reconcile(), (FallbackNoteCounts{.updated = 1}));
  EXPECT_TRUE(test::read_file(moved_file).ends_with("---\ntheirs\n")) << test::read_file(moved_file);
  // A cloud still at the base has nothing new: the edit made here waits for its upload.
  EXPECT_EQ(test::read_file(still_file), note_file(still, "edited here\n"));
}

TEST_F(FallbackPoll, NotesWithoutAFileGetOneButNotWhenTheMappingsCannotBeRead) {
  // Three notes lack a file for different reasons: one has no mapping, one is mapped to a missing
  // file within a watch root, and one is mapped outside the allowed roots.
  const std::string unmapped = security::generate_uuid_v7();
  const std::string missing = security::generate_uuid_v7();
  const std::string outside = security::generate_uuid_v7();
  emulator.seed("notes", nlohmann::json::array({note_row(unmapped, "Unmapped", "u\n"), note_row(missing, "Gone", "g\n"),
                                                note_row(outside, "Outside", "o\n")}));
  emulator.seed("device_note_mappings",
                nlohmann::json::array({mapping_row(missing, projects / "gone.md"),
                                       mapping_row(outside, home / "elsewhere" / "outside.md")}));

  // The fault answers one request, so the first pass fails on the mappings and the second reads
  // them. Without them a note that has a file elsewhere would look unmapped and get a second one.
  answer_next("GET", "device_note_mappings", 500);
  test::LogCapture log;
  EXPECT_EQ(reconcile(), (FallbackNoteCounts{.failures = 1}));
  EXPECT_TRUE(test::entry_names(config_dir / "notes").empty()) << "no file is made without the mappings";

  // The unmapped and the missing note are both placed in the notes folder under their cloud names,
  // not at the old mapped path. The note mapped outside the roots is the one failure, and its
  // directory is not created.
  EXPECT_EQ(reconcile(), (FallbackNoteCounts{.materialized = 2, .failures = 1}));
  EXPECT_TRUE(file_note::file_carries_note_id(config_dir / "notes" / "Unmapped.md", unmapped));
  EXPECT_TRUE(file_note::file_carries_note_id(config_dir / "notes" / "Gone.md", missing));
  EXPECT_FALSE(fs::exists(home / "elsewhere"));
  EXPECT_NE(log.text().find("warning Fallback poll: rejected mapped path for note " + outside), std::string::npos);
}

TEST_F(FallbackPoll, AMissingFileThisDeviceHadIsARemovalMadeHereAndReachesTheCloudAfterTheGracePeriod) {
  // The two notes are alike in the cloud and in their mappings. They differ in the sync base
  // alone, which `had` has and `never` lacks.
  const std::string had = security::generate_uuid_v7();
  const std::string never = security::generate_uuid_v7();
  emulator.seed("notes", nlohmann::json::array({note_row(had, "Had", "h\n"), note_row(never, "Never", "n\n")}));
  emulator.seed("device_note_mappings", nlohmann::json::array({mapping_row(had, projects / "had.md"),
                                                               mapping_row(never, projects / "never.md")}));
  // A base is the proof that this device once held the file. A missing file then means it was
  // removed here, where without a base it means the file never arrived.
  ASSERT_TRUE(bases->record(had, {.cloud_version = 1, .body_hash = security::compute_content_hash("h\n")}));

  test::LogCapture log;
  EXPECT_EQ(reconcile(), (FallbackNoteCounts{.materialized = 1}));
  EXPECT_FALSE(fs::exists(config_dir / "notes" / "Had.md")) << "a note removed here is not brought back";
  EXPECT_TRUE(file_note::file_carries_note_id(config_dir / "notes" / "Never.md", never));
  // The pass itself puts the removal on hold; sending it is a separate step, taken by
  // send_quiet_removals further down.
  EXPECT_TRUE(removals.holds(had));
  EXPECT_NE(log.text().find("info Fallback poll: the file of note " + had + " is gone from " +
                            (projects / "had.md").string() + "; holding its removal"),
            std::string::npos)
      << log.text();
  EXPECT_TRUE(row_of("notes", had).value()["deleted_at"].is_null()) << "nothing is deleted before the wait";

  // The removals read the fixture's clock, so moving it by the full grace period ends the wait
  // without any sleeping.
  clock.advance(removal_grace_period);
  send_quiet_removals(context());
  // The deletion sets deleted_at and leaves the row in place, so the row can still be read here.
  EXPECT_FALSE(row_of("notes", had).value()["deleted_at"].is_null());
  EXPECT_TRUE(row_of("notes", never).value()["deleted_at"].is_null());
}

TEST_F(FallbackPoll, AFailedNoteListingEndsThePassAfterTheTombstones) {
  // The second GET on notes is the one that fails. The first, for the tombstones, is answered as
  // usual, so the fault hits the listing that follows it.
  emulator.add_fault({.method = "GET",
                      .path = "/rest/v1/notes",
                      .nth = 2,
                      .kind = test::cloud::Fault::Kind::status,
                      .status = 500,
                      .headers = {{"Content-Type", "application/json"}},
                      .body = "{}"});
  test::LogCapture log;
  // With no listing to work from, the pass ends with a single failure and leaves the other
  // counters at zero.
  EXPECT_EQ(reconcile(), (FallbackNoteCounts{.failures = 1}));
  EXPECT_NE(log.text().find("warning Fallback poll: failed to fetch cloud notes snapshot: supabase: Failed to fetch all notes"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("error Failed to fetch all notes from Supabase error_type=fetch_all_notes_failed status_code=500"),
            std::string::npos)
      << log.text();
}

TEST_F(FallbackPoll, CloudTagsAreCreatedAndALocalOneGoesOnlyOnceACloudListHeldIt) {
  // The tags cover three cases: A is in the cloud alone, B is on both sides under one id, and C is
  // in the local notebook alone.
  auto a = client->add_tag({.name = "A", .color = "red"});
  auto b = client->add_tag({.name = "B"});
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(local::add_tag_with_id(*db, b->id, "B", std::nullopt));
  auto c = db->add_tag({.name = "C"});
  ASSERT_TRUE(c);

  test::LogCapture log;
  // C is absent from the cloud list but no earlier list held it, so it is taken as not yet
  // uploaded and kept. That leaves A, B and C.
  EXPECT_EQ(sync_tags_from_cloud(*client, *db).value(), 1u) << "A created; C never reached the cloud";
  auto tags = db->fetch_tags({}).value();
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_NE(log.text().find("debug Created local tag from cloud: A (" + a->id + ")"), std::string::npos);

  // C reaches the cloud, under its id, and is deleted there again.
  ASSERT_TRUE(client->post("tags", nlohmann::json{{"id", c->id}, {"name", "C"}}.dump()));
  // Nothing changes here, yet the call matters: this list holds C, so its absence from the next
  // one can be read as a deletion.
  EXPECT_EQ(sync_tags_from_cloud(*client, *db).value(), 0u);
  ASSERT_TRUE(client->remove_tag({.tag_id = c->id}));
  // The returned number counts removals as well as creations; here it is the removal of C.
  EXPECT_EQ(sync_tags_from_cloud(*client, *db).value(), 1u);
  tags = db->fetch_tags({}).value();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_NE(log.text().find("debug Removed stale local tag: C (" + c->id + ")"), std::string::npos);
  EXPECT_EQ(std::ranges::count_if(tags, [&](const TagData& t) { return t.id == a->id && t.color == "red"; }), 1);
}

TEST_F(FallbackPoll, ARunLogsItsCountersWhateverFailed) {
  // The tags request fails first, and the run must still go on to the workspaces and end with its
  // summary line.
  answer_next("GET", "tags", 500);
  test::LogCapture log;
  fallback_poll_from_cloud(context(), *db);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  // The failed tag sync appears as tags=0 and in a debug line of its own; `failures` belongs to
  // the notes and stays 0.
  EXPECT_EQ(lines.back(),
            "info Fallback poll complete: notes(updated=0, materialized=0, deleted=0, encrypted_skipped=0, "
            "failures=0, limited=0), tags=0, workspaces=0");
  EXPECT_NE(log.text().find("debug Fallback poll: failed to sync tags: "), std::string::npos);
  EXPECT_NE(log.text().find("debug Fallback poll: synced 0 workspaces"), std::string::npos);
}

}  // namespace
}  // namespace mw::sync
