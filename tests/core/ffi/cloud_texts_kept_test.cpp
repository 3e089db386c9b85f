// The cloud's writes into a note's file beside another program: a pull, a
// realtime change and a conflict's resolution, each after another program
// did nothing, appended to the file, saved it by rename, or holds it open
// and writes after. Then the application pushes the note, as it does next,
// and every text anyone wrote is in the note's file, its history here, a
// copy beside it, a conflict the user is shown, or the cloud's text of the
// note.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "core/data/conflict.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/other_program.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

enum class Write { Pull, RealtimeChange, Resolution };

struct Row {
  Write write;
  OtherProgram other;
};

std::string name_of(const Row& row) {
  static const char* writes[] = {"a pull", "a realtime change", "a resolution"};
  return std::string(writes[static_cast<int>(row.write)]) + " after " + test::name_of(row.other);
}

// The cloud's texts of one row, each a line no other row writes.
struct Texts {
  std::string synced, theirs, mine;
  explicit Texts(int row)
      : synced(row_line(row, "synced from here")),
        theirs(row_line(row, "device B's edit")),
        mine(row_line(row, "this device's edit that met B's")) {}
};

constexpr const char* device_b = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6c11";

class FfiCloudTextsKept : public CloudWritesTest {
 protected:
  void SetUp() override {
    CloudWritesTest::SetUp();
    connect();
    b_ = signed_in_client();
    ASSERT_TRUE(b_);
  }
  // The application started again over the same notebook and account.
  void reopen() {
    adopt_notebook(dir_ / "data");
    on_notebook([](local::LocalBackend& notebook) { notebook.set_current_device_id(std::string(other_unknown_id)); });
    connect();
  }

  ffi::FfiSyncResult push(const std::string& id) {
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<ffi::FfiSyncResult>() : ffi::FfiSyncResult{};
  }

  // Every text a user can reach: the non-hidden *.md files below the test's
  // folder (notes, copies beside them, snapshots), the sides of the note's
  // conflicts here and in the cloud, and the cloud's text of the note (not
  // the cloud's history: this device's is the one asked of).
  std::string reachable(const std::string& id) {
    std::string all;
    on_notebook([&](local::LocalBackend& notebook) {
      auto conflicts = notebook.fetch_note_conflicts({.note_id = id});
      ASSERT_TRUE(conflicts) << conflicts.error().display();
      for (const ConflictInfo& c : *conflicts) all += c.base_content + c.local_content + c.remote_content;
    });
    for (const char* table : {"notes", "conflicts"}) {
      for (auto& row : emulator_.rows(table)) {
        for (const auto& field : row) {
          if (field.is_string()) all += field.get<std::string>();
        }
      }
    }
    // The notebook closed, as the application ends: its keeper's last
    // look makes a copy of a text written into a file it displaced.
    MwCallStatus status{};
    mw_core_free(core_, &status);
    core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
    reopen();
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || path.extension() != ".md" || path.filename().string().starts_with(".")) continue;
      all += read_file(path);
    }
    return all;
  }

  void run_row(int number, const Row& row) {
    SCOPED_TRACE(name_of(row));
    const Texts texts(number);
    const std::string name = "Plan " + std::to_string(number);
    const std::string id = note_in(root_, name, texts.synced);
    const fs::path file = notes_ / (name + ".md");
    ASSERT_TRUE(std::holds_alternative<ffi::FfiSyncResult::Success>(push(id).value));
    edit_cloud_text(*b_, id, texts.theirs);
    std::vector<std::string> written = {texts.synced, texts.theirs};

    std::string conflict_id;
    if (row.write == Write::Resolution) {
      write_file(file, cloud_tree_note_file(id, texts.mine));
      written.push_back(texts.mine);
      const ffi::FfiSyncResult met = push(id);
      const auto* conflict = std::get_if<ffi::FfiSyncResult::Conflict>(&met.value);
      ASSERT_NE(conflict, nullptr) << "this device's push over B's edit conflicts";
      conflict_id = conflict->conflict.id;
    }

    // ---- what another program does first ----
    OtherProgramAt other(row.other, number);
    other.before(file, written);

    // ---- the cloud's write ----
    switch (row.write) {
      case Write::Pull: {
        const Finished pulled = finish_buffer(mw_core_pull_all_notes_from_cloud(core()));
        ASSERT_EQ(pulled.code, 0) << pulled.error().display();
        break;
      }
      case Write::RealtimeChange: {
        const nlohmann::json change = {
            {"id", id}, {"content", texts.theirs}, {"version_number", cloud_version(id)}, {"last_device_id", device_b}};
        const Finished applied =
            finish_void(mw_core_process_realtime_event(core(), text("UPDATE"), text("notes"), text(change.dump())));
        ASSERT_EQ(applied.code, 0) << applied.error().display();
        break;
      }
      case Write::Resolution: {
        const Finished resolved = finish_void(
            mw_core_resolve_conflict(core(), text(conflict_id), value(ffi::FfiConflictResolution::keepRemote)));
        ASSERT_EQ(resolved.code, 0) << resolved.error().display();
        break;
      }
    }
    if (row.other == OtherProgram::Nothing) {
      EXPECT_NE(read_file(file).find(texts.theirs), std::string::npos) << "the cloud's text is the file's";
    }

    // ---- the held descriptor's write, then the application's next push ----
    other.after();
    (void)push(id);

    const std::string all = reachable(id);
    for (const std::string& text : written) EXPECT_NE(all.find(text), std::string::npos) << "lost: " << text;
  }

  std::unique_ptr<supabase::SupabaseClient> b_;
};

TEST_F(FfiCloudTextsKept, NoCloudWriteLeavesAnyonesTextInNoFileNoVersionNoCopyAndNoConflict) {
  int number = 0;
  for (const Write write : {Write::Pull, Write::RealtimeChange, Write::Resolution}) {
    for (const OtherProgram other : every_other_program) {
      run_row(++number, {write, other});
    }
  }
}

}  // namespace
}  // namespace mw::test
