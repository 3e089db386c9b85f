// A cloud text arriving where the core holds the notebook (the realtime
// feed, the application's row of a note, the full pull, a note made from
// the cloud over a file of it already there) over a file that holds the
// text last synced there: the file takes the cloud's body, and the text it
// held is in the note's history here, whatever the cloud's keeps. Where the
// history cannot take it, the file keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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
  // `theirs` from another device. Answers its id; `file` is its file;
  // `named_` the versions the notebook answered for it here.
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
    named_.push_back(local_version(id));
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    named_.push_back(local_version(id));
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

  std::int64_t local_version(const std::string& id) {
    std::int64_t version = 0;
    on_notebook([&](local::LocalBackend& notebook) {
      auto note = local::fetch_note(notebook, id);
      ASSERT_TRUE(note) << note.error().display();
      version = note->version_number;
    });
    return version;
  }

  // Version `n` of the note as a tool reads it by number.
  std::string read_version(const std::string& id, std::int64_t n) {
    std::string content;
    on_notebook([&](local::LocalBackend& notebook) {
      auto version = notebook.fetch_note_version({.note_id = id, .version_number = n});
      ASSERT_TRUE(version) << "version " << n << ": " << version.error().display();
      content = version->content;
    });
    return content;
  }

  std::vector<std::int64_t> named_;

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
  // Kept at most by the push, as the text of the number it left.
  ASSERT_LE(std::ranges::count(snapshot_texts(id), replaced), 1);

  const Finished done = arrive(GetParam(), id, "theirs\n");
  ASSERT_EQ(done.code, 0) << done.error().display();
  EXPECT_EQ(read_file(file), cloud_tree_note_file(id, "theirs\n"));
  // Kept, at most once for each number that names it (the one the push
  // left and the cloud's it took), and each of them reads it still.
  const std::set<std::int64_t> numbers(named_.begin(), named_.end());
  const auto copies = static_cast<std::size_t>(std::ranges::count(snapshot_texts(id), replaced));
  EXPECT_GE(copies, 1U) << "the replaced text is kept";
  EXPECT_LE(copies, std::max<std::size_t>(1, numbers.size())) << "no copy past the numbers naming it";
  for (const std::int64_t n : numbers) EXPECT_EQ(read_version(id, n), replaced) << "version " << n;
  // The same text again replaces nothing.
  const std::size_t kept = snapshot_texts(id).size();
  EXPECT_EQ(arrive(GetParam(), id, "theirs\n").code, 0);
  EXPECT_EQ(snapshot_texts(id).size(), kept);
}

TEST_P(FfiCloudReplacedText, ATextTheHistoryCannotTakeStaysInTheFile) {
  fs::path file;
  const std::string id = note_behind(GetParam(), "synced here\n", "theirs\n", file);
  const std::string replaced = read_file(file);
  // A file where the note's snapshot folder would go, the folder gone with
  // what the push kept in it, so that no snapshot holds the text.
  const auto folder = versions_folder(id);
  ASSERT_TRUE(folder);
  fs::remove_all(*folder);
  fs::create_directories(folder->parent_path());
  write_file(*folder, "not a folder\n");
  ASSERT_TRUE(fs::is_regular_file(*folder));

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
