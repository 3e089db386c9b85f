// Conflicts settled through the C entry: a real conflict made by two devices
// on the emulator (B's edit reaches the cloud first, A's push then meets
// it), resolved in the cloud with A's file and version brought along; the
// notebook's own resolution when there is no cloud or it refuses; and the
// local follow-ups that may fail without failing the call.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiConflictResolution;
using ffi::FfiErrorKind;
using ffi::FfiSyncResult;

struct MadeConflict {
  std::string note_id;
  std::string conflict_id;
  std::int64_t remote_version = 0;
};

class FfiConflictResolve : public CloudTreeTest {
 protected:
  void SetUp() override {
    CloudTreeTest::SetUp();
    const Finished device = finish_buffer(mw_core_register_device(core(), text("Laptop A"), text("linux")));
    ASSERT_EQ(device.code, 0) << device.error().display();
  }

  Finished resolve_call(const std::string& conflict_id, FfiConflictResolution resolution) {
    return finish_void(mw_core_resolve_conflict(core(), text(conflict_id), value(resolution)));
  }
  FfiSyncResult push(const std::string& id) {
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<FfiSyncResult>() : FfiSyncResult{};
  }
  std::int64_t cloud_version(const std::string& id) { return cloud_row("notes", id)["version_number"].get<std::int64_t>(); }
  std::int64_t local_version(const std::string& id) { return local_note(id).version_number; }

  // A note pushed by A, then edited by device B in the cloud (`theirs`) and
  // by A in its file (`mine`); A's push meets B's version as a conflict.
  MadeConflict conflicted(std::string_view name, std::string_view base, std::string_view mine,
                          std::string_view theirs) {
    const std::string id = note_in(root_, name, base, "  tags: [kept]\n");
    connect();
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(id).value));
    if (!b_) b_ = signed_in_client();
    auto written = b_->update_note_content_versioned({.note_id = id,
                                                      .content = std::string(theirs),
                                                      .expected_version = cloud_version(id),
                                                      .content_hash = security::compute_content_hash(theirs)});
    EXPECT_TRUE(written) << written.error().display();
    write_file(notes_ / (std::string(name) + ".md"), cloud_tree_note_file(id, mine, "  tags: [kept]\n"));
    const FfiSyncResult met = push(id);
    const auto* conflict = std::get_if<FfiSyncResult::Conflict>(&met.value);
    EXPECT_NE(conflict, nullptr) << "A's push over B's edit conflicts";
    if (conflict == nullptr) return {id, "", 0};
    return {id, conflict->conflict.id, conflict->conflict.remote_version};
  }

  // A conflict of the notebook: a save against a version it no longer holds.
  std::string local_conflict_of(const std::string& note_id) {
    const Finished updated =
        finish_buffer(mw_core_update_note_content_versioned(core(), text(note_id), text("stale edit\n"), 0));
    EXPECT_EQ(updated.code, 0) << updated.error().display();
    const auto result = updated.value<ffi::FfiUpdateResult>();
    const auto* conflict = std::get_if<ffi::FfiUpdateResult::Conflict>(&result.value);
    EXPECT_NE(conflict, nullptr);
    return conflict != nullptr ? conflict->conflict.id : std::string();
  }

  std::unique_ptr<supabase::SupabaseClient> b_;
};

TEST_F(FfiConflictResolve, TheCloudDecidesAndTheFileAndVersionFollowWithTheirBase) {
  struct Case {
    FfiConflictResolution resolution;
    std::string body;
  };
  for (const Case& c : {Case{FfiConflictResolution::keepLocal, "mine\n"},
                        Case{FfiConflictResolution::keepRemote, "theirs\n"},
                        Case{FfiConflictResolution::autoMerge, "mine\nmiddle\ntheirs\n"}}) {
    SCOPED_TRACE(c.body);
    const std::string name = "note " + std::to_string(static_cast<int>(c.resolution));
    const MadeConflict made = c.resolution == FfiConflictResolution::autoMerge
                                  ? conflicted(name, "first\nmiddle\nlast\n", "mine\nmiddle\nlast\n",
                                               "first\nmiddle\ntheirs\n")
                                  : conflicted(name, "base\n", "mine\n", "theirs\n");
    ASSERT_FALSE(made.conflict_id.empty());

    const Finished resolved = resolve_call(made.conflict_id, c.resolution);
    ASSERT_EQ(resolved.code, 0) << resolved.error().display();
    EXPECT_EQ(cloud_row("conflicts", made.conflict_id)["resolved"], true);
    EXPECT_EQ(cloud_version(made.note_id), made.remote_version + 1);
    EXPECT_EQ(local_version(made.note_id), made.remote_version + 1);
    EXPECT_EQ(read_file(notes_ / (name + ".md")), cloud_tree_note_file(made.note_id, c.body, "  tags: [kept]\n"))
        << "the resolved text under the file's own front matter";

    // The file is in step with the cloud: the next push finds the hash
    // and moves nothing.
    emulator_.journal().clear();
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(made.note_id).value));
    EXPECT_EQ(cloud_version(made.note_id), made.remote_version + 1);
    for (const auto& request : emulator_.journal().requests()) {
      EXPECT_EQ(request.body.find("\"content\""), std::string::npos) << request.method << " " << request.path;
    }
  }
}

TEST_F(FfiConflictResolve, SavesMadeAfterTheConflictOutliveItsResolution) {
  struct Case {
    FfiConflictResolution resolution;
    std::string base, mine, theirs, later;
    std::string file_body;                 // what the file holds after the resolution
    std::optional<std::string> copy_body;  // a conflict copy beside it
    std::string cloud_body;                // what the cloud holds once the note was pushed again
  };
  const Case cases[] = {
      {FfiConflictResolution::keepLocal, "base\n", "mine\n", "theirs\n", "mine\nand later\n", "mine\nand later\n",
       std::nullopt, "mine\nand later\n"},
      {FfiConflictResolution::keepRemote, "base\n", "mine\n", "theirs\n", "mine\nand later\n", "theirs\n",
       "mine\nand later\n", "theirs\n"},
      // The later save joins the merge where it changed other lines...
      {FfiConflictResolution::autoMerge, "first\nmiddle\nlast\n", "mine\nmiddle\nlast\n", "first\nmiddle\ntheirs\n",
       "mine, later\nmiddle\nlast\n", "mine, later\nmiddle\ntheirs\n", std::nullopt, "mine, later\nmiddle\ntheirs\n"},
      // ...and stays beside the note where it cannot.
      {FfiConflictResolution::autoMerge, "first\nmiddle\nlast\n", "mine\nmiddle\nlast\n", "first\nmiddle\ntheirs\n",
       "mine\nmiddle\nmine too\n", "mine\nmiddle\ntheirs\n", "mine\nmiddle\nmine too\n", "mine\nmiddle\ntheirs\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "later " + std::to_string(n++);
    SCOPED_TRACE(name);
    const MadeConflict made = conflicted(name, c.base, c.mine, c.theirs);
    ASSERT_FALSE(made.conflict_id.empty());
    const fs::path file = notes_ / (name + ".md");
    const std::string saved = cloud_tree_note_file(made.note_id, c.later, "  tags: [kept]\n");
    const Finished saved_again = finish_void(mw_core_update_note_content(core(), text(made.note_id), text(saved)));
    ASSERT_EQ(saved_again.code, 0) << saved_again.error().display();
    ASSERT_EQ(read_file(file), saved);

    const Finished resolved = resolve_call(made.conflict_id, c.resolution);
    ASSERT_EQ(resolved.code, 0) << resolved.error().display();
    EXPECT_EQ(cloud_row("conflicts", made.conflict_id)["resolved"], true);
    EXPECT_EQ(read_file(file), cloud_tree_note_file(made.note_id, c.file_body, "  tags: [kept]\n"));
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(notes_)) {
      if (entry.path().filename().string().starts_with(name + ".conflict")) copies.push_back(entry.path());
    }
    if (c.copy_body) {
      ASSERT_EQ(copies.size(), 1U);
      EXPECT_NE(read_file(copies.front()).find(*c.copy_body), std::string::npos) << read_file(copies.front());
      EXPECT_EQ(read_file(copies.front()).find(made.note_id), std::string::npos) << "the copy is no second note";
      fs::remove(copies.front());
    } else {
      EXPECT_TRUE(copies.empty()) << copies.front();
    }
    if (c.file_body != c.later) {
      // The text the resolution replaced is in the note's history.
      bool kept = false;
      on_notebook([&](local::LocalBackend& notebook) {
        auto versions = notebook.fetch_note_versions({.note_id = made.note_id});
        ASSERT_TRUE(versions) << versions.error().display();
        for (const auto& listed : *versions) {
          auto version = notebook.fetch_note_version({.note_id = made.note_id, .version_number = listed.version_number});
          kept = kept || (version && version->content == saved);
        }
      });
      EXPECT_TRUE(kept) << "a snapshot holds the replaced text";
    }

    // What the file kept goes up at the resolved version, no new conflict.
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(made.note_id).value));
    EXPECT_EQ(cloud_row("notes", made.note_id)["content"], c.cloud_body);
  }
}

// The side a resolution sets aside is kept as a version also where it
// lived in the conflict alone: the file already held the side kept.
TEST_F(FfiConflictResolve, TheSideSetAsideIsKeptAsAVersionWhereverItLived) {
  struct Case {
    FfiConflictResolution resolution;
    std::string file_body;  // what the file holds when the user chooses
    std::string set_aside;
  };
  int n = 0;
  for (const Case& c : {Case{FfiConflictResolution::keepRemote, "theirs\n", "mine\n"},
                        Case{FfiConflictResolution::keepLocal, "mine\n", "theirs\n"}}) {
    const std::string name = "aside " + std::to_string(n++);
    SCOPED_TRACE(name);
    const MadeConflict made = conflicted(name, "base\n", "mine\n", "theirs\n");
    ASSERT_FALSE(made.conflict_id.empty());
    const fs::path file = notes_ / (name + ".md");
    write_file(file, cloud_tree_note_file(made.note_id, c.file_body, "  tags: [kept]\n"));

    const Finished resolved = resolve_call(made.conflict_id, c.resolution);
    ASSERT_EQ(resolved.code, 0) << resolved.error().display();
    EXPECT_EQ(read_file(file), cloud_tree_note_file(made.note_id, c.file_body, "  tags: [kept]\n"));
    bool kept = false;
    on_notebook([&](local::LocalBackend& notebook) {
      auto versions = notebook.fetch_note_versions({.note_id = made.note_id});
      ASSERT_TRUE(versions) << versions.error().display();
      for (const auto& listed : *versions) {
        auto version = notebook.fetch_note_version({.note_id = made.note_id, .version_number = listed.version_number});
        kept = kept || (version && version->content.find(c.set_aside) != std::string::npos);
      }
    });
    EXPECT_TRUE(kept) << "the text set aside is in no version";
  }
}

// The file's text goes into the history before the resolved text goes over
// it; where the history cannot take it, the file keeps it.
TEST_F(FfiConflictResolve, AFileTextTheHistoryCannotTakeIsNotWrittenOver) {
  const MadeConflict made = conflicted("unkept", "base\n", "mine\n", "theirs\n");
  ASSERT_FALSE(made.conflict_id.empty());
  const fs::path file = notes_ / "unkept.md";
  const std::string before = read_file(file);
  std::optional<fs::path> folder;
  on_notebook([&](local::LocalBackend& notebook) { folder = notebook.db().versions_dir(made.note_id); });
  ASSERT_TRUE(folder);
  fs::create_directories(folder->parent_path());
  fs::remove_all(*folder);
  write_file(*folder, "not a folder\n");

  (void)resolve_call(made.conflict_id, FfiConflictResolution::keepRemote);
  EXPECT_EQ(read_file(file), before) << "written over without a version of what it held";
}

// What a resolution replaces here (the side it sets aside, wherever it
// lived, and the file's text) goes into the history before the cloud hears
// of it: where the history cannot take it, the resolution is refused and
// said, the cloud's conflict stays open and the file keeps its text; once
// the history takes texts again, the same resolution goes through.
TEST_F(FfiConflictResolve, AResolutionWhoseReplacedTextCannotBeKeptIsRefusedAndNothingIsSent) {
  struct Case {
    FfiConflictResolution resolution;
    std::string file_body;
    std::string replaced;  // kept once the resolution goes through
  };
  int n = 0;
  for (const Case& c : {Case{FfiConflictResolution::keepRemote, "theirs\n", "mine\n"},   // aside in the conflict alone
                        Case{FfiConflictResolution::keepLocal, "mine\n", "theirs\n"},    // aside in the conflict alone
                        Case{FfiConflictResolution::keepRemote, "mine\n", "mine\n"}}) {  // the file written over
    const std::string name = "refused " + std::to_string(n++);
    SCOPED_TRACE(name);
    const MadeConflict made = conflicted(name, "base\n", "mine\n", "theirs\n");
    ASSERT_FALSE(made.conflict_id.empty());
    const fs::path file = notes_ / (name + ".md");
    const std::string before = cloud_tree_note_file(made.note_id, c.file_body, "  tags: [kept]\n");
    write_file(file, before);
    std::optional<fs::path> folder;
    on_notebook([&](local::LocalBackend& notebook) { folder = notebook.db().versions_dir(made.note_id); });
    ASSERT_TRUE(folder);
    fs::create_directories(folder->parent_path());
    const fs::path aside = folder->parent_path() / "aside";
    if (fs::exists(*folder)) fs::rename(*folder, aside);
    write_file(*folder, "not a folder\n");

    const Finished refused = resolve_call(made.conflict_id, c.resolution);
    ASSERT_NE(refused.code, 0) << "resolved without keeping what it replaced";
    EXPECT_NE(refused.error().display().find("could not be kept in its history"), std::string::npos)
        << refused.error().display();
    EXPECT_EQ(cloud_row("conflicts", made.conflict_id)["resolved"], false) << "sent although refused";
    EXPECT_EQ(read_file(file), before);

    fs::remove(*folder);
    if (fs::exists(aside)) fs::rename(aside, *folder);
    const Finished resolved = resolve_call(made.conflict_id, c.resolution);
    ASSERT_EQ(resolved.code, 0) << resolved.error().display();
    EXPECT_EQ(cloud_row("conflicts", made.conflict_id)["resolved"], true);
    bool kept = false;
    on_notebook([&](local::LocalBackend& notebook) {
      auto versions = notebook.fetch_note_versions({.note_id = made.note_id});
      ASSERT_TRUE(versions) << versions.error().display();
      for (const auto& listed : *versions) {
        auto version = notebook.fetch_note_version({.note_id = made.note_id, .version_number = listed.version_number});
        kept = kept || (version && version->content.find(c.replaced) != std::string::npos);
      }
    });
    EXPECT_TRUE(kept) << "the replaced text is in no version";
  }
}

TEST_F(FfiConflictResolve, ASealedRemoteTextIsOpenedWithTheHeldKeyBeforeItReachesTheFile) {
  const auto key = encryption::EncryptionKey::generate();
  const std::string sealed = encryption::encrypt_to_text(key, "theirs, sealed\n").value();
  const MadeConflict made = conflicted("sealed", "base\n", "mine\n", sealed);
  ASSERT_FALSE(made.conflict_id.empty());
  ASSERT_TRUE(b_->set_note_encryption_status({.note_id = made.note_id, .is_encrypted = true, .encryption_version = 1}));
  core_->core->hold_key(encryption::EncryptionKey(SecretBytes::copy_of(key.bytes())));

  const Finished resolved = resolve_call(made.conflict_id, FfiConflictResolution::keepRemote);
  ASSERT_EQ(resolved.code, 0) << resolved.error().display();
  EXPECT_EQ(read_file(notes_ / "sealed.md"),
            cloud_tree_note_file(made.note_id, "theirs, sealed\n", "  tags: [kept]\n"));
  EXPECT_EQ(local_version(made.note_id), made.remote_version + 1);
}

// A sealed note's sides cannot be opened with the vault locked: the
// resolution waits for the unlock, and says so, changing nothing here or in
// the cloud, rather than take ciphertext as the note's text.
TEST_F(FfiConflictResolve, WithTheVaultLockedASealedNotesConflictWaitsForTheUnlockAndChangesNothing) {
  const auto key = encryption::EncryptionKey::generate();
  const std::string sealed = encryption::encrypt_to_text(key, "theirs, sealed\n").value();
  const MadeConflict made = conflicted("locked", "base\n", "mine\n", sealed);
  ASSERT_FALSE(made.conflict_id.empty());
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(
        notebook.set_note_encryption_status({.note_id = made.note_id, .is_encrypted = true, .encryption_version = 1}));
  });
  const std::string before = read_file(notes_ / "locked.md");
  LogCapture log;

  const auto cloud_before = emulator_.rows("notes");
  const std::int64_t version_before = local_version(made.note_id);
  const Finished resolved = resolve_call(made.conflict_id, FfiConflictResolution::keepRemote);
  ASSERT_NE(resolved.code, 0) << "resolved without opening its sides";
  EXPECT_EQ(resolved.error().kind, FfiErrorKind::VaultLocked) << resolved.error().display();
  EXPECT_EQ(read_file(notes_ / "locked.md"), before);
  EXPECT_EQ(log.lines_starting("warning A sealed note's conflict waits for its key").size(), 1U);
  EXPECT_EQ(local_version(made.note_id), version_before);
  EXPECT_EQ(emulator_.rows("notes"), cloud_before);
  for (const auto& row : emulator_.rows("conflicts")) EXPECT_EQ(row["resolved"], false) << row.dump();
}

TEST_F(FfiConflictResolve, AFileOfAnotherNoteIsNotWrittenButTheVersionIsStillSet) {
  const MadeConflict made = conflicted("shared", "base\n", "mine\n", "theirs\n");
  ASSERT_FALSE(made.conflict_id.empty());
  const fs::path file = notes_ / "shared.md";
  const std::string foreign = cloud_tree_note_file(std::string(other_unknown_id), "someone else's\n");
  write_file(file, foreign);
  LogCapture log;
  const Finished resolved = resolve_call(made.conflict_id, FfiConflictResolution::keepRemote);
  ASSERT_EQ(resolved.code, 0) << resolved.error().display();
  EXPECT_EQ(read_file(file), foreign);
  EXPECT_EQ(local_version(made.note_id), made.remote_version + 1);
}

TEST_F(FfiConflictResolve, ARecordTheCloudCannotGiveFirstLeavesTheNotebookAlone) {
  const MadeConflict made = conflicted("unread", "base\n", "mine\n", "theirs\n");
  ASSERT_FALSE(made.conflict_id.empty());
  const std::string before = read_file(notes_ / "unread.md");
  const std::int64_t version_before = local_version(made.note_id);
  // Our own read of the record fails; the client's read inside the
  // resolution succeeds.
  emulator_.add_fault({.method = "GET", .path = "/rest/v1/conflicts", .nth = 1, .status = 500});
  LogCapture log;
  const Finished resolved = resolve_call(made.conflict_id, FfiConflictResolution::keepRemote);
  ASSERT_EQ(resolved.code, 0) << resolved.error().display();
  EXPECT_EQ(log.lines_starting("warning Failed to fetch conflict info before resolution error=").size(), 1U);
  EXPECT_EQ(cloud_row("conflicts", made.conflict_id)["resolved"], true);
  EXPECT_EQ(read_file(notes_ / "unread.md"), before);
  EXPECT_EQ(local_version(made.note_id), version_before);
}

TEST_F(FfiConflictResolve, WithoutACloudOrWhenItRefusesTheNotebookResolves) {
  const std::string id = note_in(root_, "offline", "kept text\n");
  const std::string conflict_id = local_conflict_of(id);
  ASSERT_FALSE(conflict_id.empty());
  ASSERT_EQ(resolve_call(conflict_id, FfiConflictResolution::keepLocal).code, 0);
  on_notebook([&](local::LocalBackend& notebook) {
    auto stored = notebook.fetch_conflict({.conflict_id = conflict_id});
    ASSERT_TRUE(stored) << stored.error().display();
    EXPECT_TRUE(stored->resolved);
  });

  // Connected, the notebook's own conflict is still resolved here, without
  // asking the cloud.
  const std::string second = local_conflict_of(id);
  ASSERT_FALSE(second.empty());
  connect();
  LogCapture log;
  ASSERT_EQ(resolve_call(second, FfiConflictResolution::keepLocal).code, 0);
  EXPECT_TRUE(log.lines_starting("warning ").empty()) << log.text();
  on_notebook([&](local::LocalBackend& notebook) {
    auto stored = notebook.fetch_conflict({.conflict_id = second});
    ASSERT_TRUE(stored) << stored.error().display();
    EXPECT_TRUE(stored->resolved);
  });

  // Neither knows it: the notebook's refusal is the answer.
  const Finished unknown = resolve_call(std::string(other_unknown_id), FfiConflictResolution::keepLocal);
  EXPECT_EQ(unknown.code, 1);
}

// The notebook's own resolution keeps the side it sets aside before it
// resolves anything: where the history cannot take it, the conflict stays
// open and the file as it was.
TEST_F(FfiConflictResolve, TheNotebooksResolutionIsRefusedWhereTheSideSetAsideCannotBeKept) {
  const std::string id = note_in(root_, "offline", "kept text\n");
  const fs::path file = notes_ / "offline.md";
  std::optional<fs::path> folder;
  on_notebook([&](local::LocalBackend& notebook) { folder = notebook.db().versions_dir(id); });
  ASSERT_TRUE(folder);
  for (const FfiConflictResolution resolution : {FfiConflictResolution::keepRemote, FfiConflictResolution::keepLocal}) {
    SCOPED_TRACE(resolution == FfiConflictResolution::keepLocal ? "keep local" : "keep remote");
    const std::string conflict_id = local_conflict_of(id);
    ASSERT_FALSE(conflict_id.empty());
    const std::string before = read_file(file);
    fs::create_directories(folder->parent_path());
    const fs::path aside = folder->parent_path() / "aside";
    if (fs::exists(*folder)) fs::rename(*folder, aside);
    write_file(*folder, "not a folder\n");

    const Finished refused = resolve_call(conflict_id, resolution);
    EXPECT_NE(refused.code, 0) << "resolved without keeping the side it set aside";
    on_notebook([&](local::LocalBackend& notebook) {
      auto stored = notebook.fetch_conflict({.conflict_id = conflict_id});
      ASSERT_TRUE(stored) << stored.error().display();
      EXPECT_FALSE(stored->resolved);
    });
    EXPECT_EQ(read_file(file), before);

    fs::remove(*folder);
    if (fs::exists(aside)) fs::rename(aside, *folder);
    ASSERT_EQ(resolve_call(conflict_id, resolution).code, 0);
  }
}

class FfiConflictResolutionUnopened : public BoundaryTest {};

TEST_F(FfiConflictResolutionUnopened, WithoutANotebookOrCloudItIsNotInitialized) {
  const Finished resolved = finish_void(mw_core_resolve_conflict(core(), text(std::string(other_unknown_id)),
                                                                 value(FfiConflictResolution::keepLocal)));
  ASSERT_EQ(resolved.code, 1);
  EXPECT_EQ(resolved.error().kind, FfiErrorKind::NotInitialized);
}

}  // namespace
}  // namespace mw::test
