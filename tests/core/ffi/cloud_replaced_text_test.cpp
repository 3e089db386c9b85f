// A cloud text arriving where the core holds the notebook (the realtime
// feed, the application's row of a note, the full pull, a note made from
// the cloud over a file of it already there) over a file that holds the
// text last synced there: the file takes the cloud's body, and the text it
// held is in the note's history here, whatever the cloud's keeps. Where the
// history cannot take it, the file keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* replaced_remote_device = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6c01";
constexpr const char* materialized_id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6c02";

// The ways a cloud text reaches a note's file: the feed's update, its
// insert of a note held here, the application's row of a note not open
// (the open one's follow takes the same call), the full pull, and a note
// made from the cloud over a file of it already there.
enum class Arrival { RealtimeUpdate, RealtimeInsert, NoteRow, Pull, Materialize };

class FfiCloudReplacedText : public CloudWritesTest, public ::testing::WithParamInterface<Arrival> {
 protected:
  // A note whose file holds `synced`, the text last synced here (written by
  // hand, so no save put it in the history), while the cloud holds
  // `theirs` from another device. Answers its id; `file` is its file.
  std::string note_behind(Arrival arrival, const std::string& synced, const std::string& theirs, fs::path& file) {
    if (arrival == Arrival::Materialize) {
      // A file the daemon wrote: no record here yet, its base the daemon's.
      file = notes_ / "Plan.md";
      write_file(file, cloud_tree_note_file(materialized_id, synced));
      auto bases = core_->core->sync_bases();
      EXPECT_TRUE(bases);
      if (bases) {
        EXPECT_TRUE((*bases)->record(materialized_id,
                                     {.cloud_version = 3, .body_hash = security::compute_content_hash(synced)}));
      }
      return materialized_id;
    }
    connect();
    const std::string id = note_in(root_, "Plan", synced);
    file = notes_ / "Plan.md";
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    auto other = signed_in_client();
    edit_cloud_text(*other, id, theirs);
    return id;
  }

  Finished arrive(Arrival arrival, const std::string& id, const std::string& theirs) {
    const nlohmann::json row = {{"id", id},
                                {"content", theirs},
                                {"version_number", arrival == Arrival::Materialize ? 5 : cloud_version(id)},
                                {"last_device_id", replaced_remote_device}};
    Finished done;
    switch (arrival) {
      case Arrival::RealtimeUpdate:
      case Arrival::RealtimeInsert:
        done = finish_void(mw_core_process_realtime_event(
            core(), text(arrival == Arrival::RealtimeUpdate ? "UPDATE" : "INSERT"), text("notes"), text(row.dump())));
        break;
      case Arrival::NoteRow:
        done = finish_buffer(mw_core_apply_cloud_note_row(core(), text("UPDATE"), text(row.dump())));
        break;
      case Arrival::Pull:
        done = finish_buffer(mw_core_pull_all_notes_from_cloud(core()));
        break;
      case Arrival::Materialize:
        done = finish_i8(mw_core_materialize_cloud_note(core(), text(id), text("Plan"), text(root_), text(theirs), 5));
        break;
    }
    return done;
  }

  std::optional<fs::path> versions_folder(const std::string& id) {
    std::optional<fs::path> folder;
    on_notebook([&](local::LocalBackend& notebook) { folder = notebook.db().versions_dir(id); });
    return folder;
  }
};

TEST_P(FfiCloudReplacedText, TheTextLastSyncedThereIsInTheNotesHistoryOnceTheCloudsTextTakesItsPlace) {
  fs::path file;
  const std::string id = note_behind(GetParam(), "synced here\n", "theirs\n", file);
  const std::string replaced = read_file(file);
  ASSERT_EQ(std::ranges::count(snapshot_texts(id), replaced), 0) << "nothing kept it before";

  const Finished done = arrive(GetParam(), id, "theirs\n");
  ASSERT_EQ(done.code, 0) << done.error().display();
  EXPECT_EQ(read_file(file), cloud_tree_note_file(id, "theirs\n"));
  EXPECT_EQ(std::ranges::count(snapshot_texts(id), replaced), 1) << "the replaced text, once";
  // The same text again replaces nothing.
  const std::size_t kept = snapshot_texts(id).size();
  EXPECT_EQ(arrive(GetParam(), id, "theirs\n").code, 0);
  EXPECT_EQ(snapshot_texts(id).size(), kept);
}

TEST_P(FfiCloudReplacedText, ATextTheHistoryCannotTakeStaysInTheFile) {
  fs::path file;
  const std::string id = note_behind(GetParam(), "synced here\n", "theirs\n", file);
  const std::string replaced = read_file(file);
  // A file where the note's snapshot folder would go.
  const auto folder = versions_folder(id);
  ASSERT_TRUE(folder);
  fs::create_directories(folder->parent_path());
  write_file(*folder, "not a folder\n");

  (void)arrive(GetParam(), id, "theirs\n");
  EXPECT_EQ(read_file(file), replaced) << "written over without a version of what it held";
}

std::string arrival_name(const ::testing::TestParamInfo<Arrival>& info) {
  static const char* const names[] = {"RealtimeUpdate", "RealtimeInsert", "NoteRow", "Pull", "Materialize"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryArrival, FfiCloudReplacedText,
                         ::testing::Values(Arrival::RealtimeUpdate, Arrival::RealtimeInsert, Arrival::NoteRow,
                                           Arrival::Pull, Arrival::Materialize),
                         arrival_name);

}  // namespace
}  // namespace mw::test
