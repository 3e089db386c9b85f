// File mirrors as the application calls them: through the C entries, on a
// single-file notebook, with sources and targets in real temporary folders.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiFileMirror;
using ffi::FfiMirrorPathStatus;
using ffi::FfiMirrorSyncResult;

// Exercises the whole life of a file mirror: creation and its refusals, lookup, update, copying,
// removal and path status. Wrappers in a base fixture turn each C call into a Finished, whose code
// is 0 on success and 1 on refusal, and a derived fixture adds an open notebook, three sibling
// folders and one source file. Most tests create rows with made(), act through a wrapper, then
// read the row back or look at the disk. Creating a mirror stores a row and writes no file, so a
// test that needs target files must sync first.
constexpr std::string_view unknown_mirror_id = "01890f3c-0000-7000-8000-0000000000e1";

// The file, with the folders above it.
void write_file_in_folders(const fs::path& path, std::string_view content) {
  // Folders that already exist are no error, so this also serves to rewrite a file. The parent is
  // made as a folder whatever its name: y/a.md/inside.md turns a.md into a folder, which the
  // failed-deletion test relies on.
  fs::create_directories(path.parent_path());
  test::write_file(path, content);
}

// Has no SetUp of its own, so tests on this fixture run without a notebook. The derived fixture
// inherits the wrappers and opens one.
class MirrorsUnopened : public BoundaryTest {
 protected:
  Finished create(const std::string& source, const std::string& target) {
    return finish_buffer(mw_core_create_mirror(core(), text(source), text(target)));
  }
  Finished all() { return finish_buffer(mw_core_get_mirrors(core())); }
  Finished of_source(const std::string& source) {
    return finish_buffer(mw_core_get_source_mirrors(core(), text(source)));
  }
  Finished get(std::string_view id) { return finish_buffer(mw_core_get_mirror(core(), text(id))); }
  // An absent optional means the stored value is kept, which differs from passing false or an
  // empty path.
  Finished update(std::string_view id, std::optional<bool> enabled, std::optional<std::string> target) {
    return finish_buffer(mw_core_update_mirror(core(), text(id), value(enabled), value(target)));
  }
  // The C entry takes the flag as a number, 1 to delete the target file too and 0 to leave it.
  // Success carries no value, hence finish_void.
  Finished remove(std::string_view id, bool delete_target) {
    return finish_void(mw_core_remove_mirror(core(), text(id), delete_target ? 1 : 0));
  }
  Finished sync(std::string_view id) { return finish_buffer(mw_core_sync_mirror(core(), text(id))); }
  Finished sync_source(const std::string& source) {
    return finish_buffer(mw_core_sync_source_mirrors(core(), text(source)));
  }
  Finished sync_all() { return finish_buffer(mw_core_sync_all_mirrors(core())); }
  Finished status(const std::string& path) {
    return finish_buffer(mw_core_get_mirror_status_for_path(core(), text(path)));
  }
};

// Fixes the order of the checks: a missing required field is reported before the missing notebook,
// and everything else meets the missing notebook first.
TEST_F(MirrorsUnopened, WithoutANotebookOnlyAnEmptyPathIsJudged) {
  const std::string path = (dir_ / "a.md").string();
  const std::string id(unknown_mirror_id);
  // The braces run all ten calls, in the order written, before the loop looks at the first result.
  for (const auto& [method, finished] : std::vector<std::pair<std::string, Finished>>{
           {"create_mirror", create(path, path + ".copy")},
           {"get_mirrors", all()},
           {"get_source_mirrors", of_source(path)},
           {"get_mirror", get(id)},
           {"update_mirror", update(id, true, std::nullopt)},
           {"remove_mirror", remove(id, true)},
           {"sync_mirror", sync(id)},
           {"sync_source_mirrors", sync_source(path)},
           {"sync_all_mirrors", sync_all()},
           {"get_mirror_status_for_path", status(path)},
       }) {
    // Fatal, so that error() is not read from a call that succeeded.
    ASSERT_EQ(finished.code, 1) << method;
    EXPECT_EQ(finished.error(), ffi::FfiError::not_initialized()) << method;
  }
  // The other path is well formed here, so the empty one alone decides the error. Had the notebook
  // been checked first, this would be the not-initialized error of the loop above.
  expect_failure(create("", path), FfiErrorKind::InvalidInput, "missing required field", "empty source");
  expect_failure(create(path, ""), FfiErrorKind::InvalidInput, "missing required field", "empty target");
}

// Lays out x/notes/sub, y and z under the temporary folder. y and z are on other branches than the
// source, so a target there breaks no nesting rule, while x and x/notes/sub provide the folders
// above and below the source.
class Mirrors : public MirrorsUnopened {
 protected:
  // The folders must exist before they are made canonical, because fs::canonical throws for a path
  // that is not there.
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    fs::create_directories(dir_ / "x" / "notes" / "sub");
    fs::create_directories(dir_ / "y");
    fs::create_directories(dir_ / "z");
    // The stored paths are canonical: the temporary folder may be reached
    // through a link.
    x_ = fs::canonical(dir_ / "x");
    y_ = fs::canonical(dir_ / "y");
    z_ = fs::canonical(dir_ / "z");
    source_ = (x_ / "notes" / "a.md").string();
    // This text has no metadata block, so a copy of it is expected to match byte for byte.
    write_file_in_folders(source_, "# Plan\n\nSteps.\n");
  }

  // Creates a mirror that the test expects to be accepted. It returns a value, so it cannot use
  // the fatal ASSERT macros, which need a void function; a refusal is recorded as a failure and
  // the code goes on to read the value.
  FfiFileMirror made(const std::string& source, const std::string& target) {
    const Finished finished = create(source, target);
    EXPECT_EQ(finished.code, 0) << source << " → " << target << ": " << finished.error().display();
    return finished.value<FfiFileMirror>();
  }
  // T stands only in the return type, so each caller has to name the type it expects in the
  // answer.
  template <class T>
  T answer(const Finished& finished) {
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<T>();
  }

  fs::path x_;
  fs::path y_;
  fs::path z_;
  std::string source_;
};

TEST_F(Mirrors, CreatedMirrorIsStoredEnabledAndReadBackButNothingIsCopied) {
  const std::string target = (y_ / "a.md").string();
  const FfiFileMirror mirror = made(source_, target);

  EXPECT_EQ(mirror.user_id, "local");
  EXPECT_EQ(mirror.source_path, source_);
  EXPECT_EQ(mirror.target_path, target);
  EXPECT_TRUE(mirror.enabled);
  // Both sync fields start empty; a row that was never copied is told from a copied one by
  // last_synced.
  EXPECT_EQ(mirror.last_synced, std::nullopt);
  EXPECT_EQ(mirror.last_error, std::nullopt);
  EXPECT_FALSE(mirror.created_at.empty());
  EXPECT_FALSE(fs::exists(target));

  // Compares the whole record, so a field that creation answers differently from what it stored
  // would show here.
  EXPECT_EQ(answer<FfiFileMirror>(get(mirror.id)), mirror);
  EXPECT_EQ(answer<std::vector<FfiFileMirror>>(all()), std::vector{mirror});
  // The source is looked up by its canonical form, whatever spelling is given.
  EXPECT_EQ(answer<std::vector<FfiFileMirror>>(of_source((x_ / "notes" / "sub" / ".." / "a.md").string())),
            std::vector{mirror});
  // No file other.md exists, but its folder does. That is enough for a lookup, which answers an
  // empty list and no error.
  EXPECT_EQ(answer<std::vector<FfiFileMirror>>(of_source((x_ / "notes" / "other.md").string())),
            std::vector<FfiFileMirror>{});
}

// Each case is arranged to break one rule, so the error it gets names that rule. The two mirrors
// made first are the state that the reverse and duplicate cases collide with.
TEST_F(Mirrors, CreationRefusalsReachTheApplicationAsTheirErrors) {
  // A tracked note's folder: a note made through the entry maps its file on
  // this device.
  const fs::path tracked = dir_ / "tracked";
  fs::create_directories(tracked);
  std::string root;
  // The C entry for creating a note needs a directory id, and the root's id is read from the
  // notebook directly.
  on_notebook([&](local::LocalBackend& notebook) { root = notebook.root_id(); });
  const Finished note =
      finish_buffer(mw_core_create_note(core(), text(root), text("Tracked"), text((tracked / "Tracked.md").string())));
  ASSERT_EQ(note.code, 0) << note.error().display();
  // The refusal names the folder in canonical form, although the target in that case is spelled
  // through dir_.
  const std::string tracked_dir = fs::canonical(tracked).string();

  const std::string b = (y_ / "b.md").string();
  // b has to be a real file because the reverse case uses it as a source; otherwise that case
  // would end in the missing-source error.
  write_file_in_folders(b, "b\n");
  made(source_, b);
  const std::string taken = (y_ / "taken.md").string();
  // The target is not written, only claimed by the row. The duplicate case is therefore refused on
  // the strength of the stored row alone.
  made(source_, taken);

  const std::string other = (x_ / "other.md").string();
  write_file_in_folders(other, "other\n");
  struct Case {
    std::string what;
    std::string source;
    std::string target;
    FfiErrorKind kind;
    std::string message;
  };
  // The nesting rules compare folders: x/notes/sub lies below the source's folder x/notes, and
  // x/a.md has x as its folder, which lies above it. The tests name both the kind and the message,
  // since several rules share InvalidInput and a duplicate comes back as DatabaseError.
  for (const Case& c : std::vector<Case>{
           {"missing source", (x_ / "gone.md").string(), (y_ / "c.md").string(), FfiErrorKind::NotFound,
            "not found: source file not found: " + (x_ / "gone.md").string()},
           {"target's folder missing", source_, (y_ / "none" / "c.md").string(), FfiErrorKind::DatabaseError,
            "security: "},
           {"source and target at once", source_, source_, FfiErrorKind::InvalidInput,
            "validation error: source and target paths cannot be the same"},
           {"reverse of a mirror", b, source_, FfiErrorKind::InvalidInput,
            "validation error: circular mirror chain detected: " + source_ + " is already mirroring to " + b},
           {"target below the source's folder", source_, (x_ / "notes" / "sub" / "a.md").string(),
            FfiErrorKind::InvalidInput,
            "validation error: target path is inside source directory: " + source_ + " → " +
                (x_ / "notes" / "sub" / "a.md").string()},
           {"source below the target's folder", source_, (x_ / "a.md").string(), FfiErrorKind::InvalidInput,
            "validation error: source path is inside target directory: " + source_ + " → " + (x_ / "a.md").string()},
           {"target another mirror writes", other, taken, FfiErrorKind::DatabaseError,
            "duplicate mirror target for note " + other + ": " + taken},
           {"target in a tracked note's folder", source_, (tracked / "copy.md").string(), FfiErrorKind::InvalidInput,
            "validation error: mirror target would be inside a tracked notes directory: " + tracked_dir +
                " (contains tracked notes, which would create duplicate content)"},
       }) {
    const Finished finished = create(c.source, c.target);
    ASSERT_EQ(finished.code, 1) << c.what;
    const ffi::FfiError error = finished.error();
    EXPECT_EQ(error.kind, c.kind) << c.what << ": " << error.display();
    // Only the beginning is fixed for this case; the other cases compare the full text.
    if (c.message == "security: ") {
      EXPECT_TRUE(error.message.starts_with(c.message)) << c.what << ": " << error.message;
    } else {
      EXPECT_EQ(error.message, c.message) << c.what;
    }
  }
  // The two mirrors made before the loop and nothing more: no refused creation left a row behind.
  EXPECT_EQ(answer<std::vector<FfiFileMirror>>(all()).size(), 2U);
}

TEST_F(Mirrors, TargetsBesideTheSourceOrOnAnotherBranchAreAcceptedAndALongerLoopIsRefused) {
  // The same folder as the source is neither above nor below it, so the nesting rules let it
  // through.
  made(source_, (x_ / "notes" / "a-copy.md").string());
  const std::string b = (y_ / "b.md").string();
  const std::string c = (z_ / "c.md").string();
  // b and c are written first because each is later given as a source, and a source must exist.
  write_file_in_folders(b, "b\n");
  write_file_in_folders(c, "c\n");
  made(source_, b);
  // A target may itself be a source as long as the chain stays open: a → b → c is accepted.
  made(b, c);
  // c → a would close a → b → c into a loop the copies feed round.
  const Finished looped = create(c, source_);
  ASSERT_EQ(looped.code, 1);
  EXPECT_EQ(looped.error().kind, FfiErrorKind::InvalidInput);
  EXPECT_TRUE(looped.error().message.starts_with("validation error: circular mirror chain detected: "))
      << looped.error().message;
  // The copy beside the source, b and c; the refused loop is not stored.
  EXPECT_EQ(answer<std::vector<FfiFileMirror>>(all()).size(), 3U);
}

// The limit counts stored rows, not files: none of these targets is ever written. The twentieth
// creation passes and the twenty-first is refused.
TEST_F(Mirrors, OneSourceHasAtMostTwentyMirrors) {
  for (int n = 1; n <= 20; ++n) made(source_, (y_ / ("copy-" + std::to_string(n) + ".md")).string());
  expect_failure(create(source_, (y_ / "copy-21.md").string()), FfiErrorKind::DatabaseError,
                 "mirror limit exceeded for note " + source_ + ": maximum 20 mirrors per note");
  EXPECT_EQ(answer<std::vector<FfiFileMirror>>(of_source(source_)).size(), 20U);
}

TEST_F(Mirrors, SyncWritesTheSourceWithoutItsMetadataAndRecordsTheCopy) {
  write_file_in_folders(
      source_, "---\nmarblewick:\n  enabled: true\n  id: \"01890f3c-0000-7000-8000-0000000000aa\"\n---\n# Plan\n");
  const std::string target = (y_ / "deeper" / "a.md").string();
  // The target's folder has to exist when the mirror is created. It is taken away again
  // afterwards, so the sync must make it anew.
  fs::create_directories(y_ / "deeper");
  const FfiFileMirror mirror = made(source_, target);
  // fs::remove deletes a folder only when it is empty, which holds because creating the mirror
  // copied nothing into it.
  fs::remove(y_ / "deeper");

  const auto result = answer<FfiMirrorSyncResult>(sync(mirror.id));
  EXPECT_EQ(result.mirror_id, mirror.id);
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.error, std::nullopt);
  const std::string copied = read_file(target);
  EXPECT_EQ(copied.find("marblewick"), std::string::npos) << copied;
  EXPECT_NE(copied.find("# Plan"), std::string::npos) << copied;
  // The count is that of the copy, which is shorter than the source because the metadata was left
  // out.
  EXPECT_EQ(result.bytes_written, copied.size());

  const auto stored = answer<FfiFileMirror>(get(mirror.id));
  EXPECT_NE(stored.last_synced, std::nullopt);
  EXPECT_EQ(stored.last_error, std::nullopt);
}

TEST_F(Mirrors, DisabledMirrorIsNotCopied) {
  const std::string target = (y_ / "a.md").string();
  const FfiFileMirror mirror = made(source_, target);
  const auto disabled = answer<FfiFileMirror>(update(mirror.id, false, std::nullopt));
  EXPECT_FALSE(disabled.enabled);
  // Giving only the enabled flag leaves the stored target alone.
  EXPECT_EQ(disabled.target_path, target);

  const auto result = answer<FfiMirrorSyncResult>(sync(mirror.id));
  // The call itself answers code 0, and the refusal is told inside the result. A caller who checks
  // the code alone would miss it.
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "mirror is disabled");
  EXPECT_EQ(result.bytes_written, std::nullopt);
  EXPECT_FALSE(fs::exists(target));
  // The syncs of several mirrors leave a disabled one out altogether, where the sync by id reports
  // it as failed.
  EXPECT_EQ(answer<std::vector<FfiMirrorSyncResult>>(sync_all()), std::vector<FfiMirrorSyncResult>{});
  EXPECT_EQ(answer<std::vector<FfiMirrorSyncResult>>(sync_source(source_)), std::vector<FfiMirrorSyncResult>{});
  // Being disabled is not recorded as an error on the row, unlike a source that cannot be read.
  EXPECT_EQ(answer<FfiFileMirror>(get(mirror.id)).last_error, std::nullopt);
}

TEST_F(Mirrors, AMissingSourceIsAFailedResultAmongTheOthersAndIsKeptAsTheLastError) {
  const std::string second = (x_ / "notes" / "b.md").string();
  write_file_in_folders(second, "second\n");
  const FfiFileMirror first = made(source_, (y_ / "a1.md").string());
  const FfiFileMirror also = made(source_, (y_ / "a2.md").string());
  const FfiFileMirror lost = made(second, (y_ / "b.md").string());
  // Removed only after the mirror exists, since creation refuses a missing source.
  fs::remove(second);

  // One unreadable source does not fail the whole call: the answer holds a result for each of the
  // three mirrors.
  const auto results = answer<std::vector<FfiMirrorSyncResult>>(sync_all());
  ASSERT_EQ(results.size(), 3U);
  for (const FfiMirrorSyncResult& result : results) {
    // Matched by id, so this part does not depend on the order of the results.
    if (result.mirror_id == lost.id) {
      EXPECT_FALSE(result.success);
      // Fatal, because the lines below dereference the optional.
      ASSERT_TRUE(result.error);
      EXPECT_TRUE(result.error->starts_with("failed to read source file: ")) << *result.error;
      EXPECT_EQ(answer<FfiFileMirror>(get(lost.id)).last_error, result.error);
    } else {
      EXPECT_TRUE(result.success) << result.mirror_id << ": " << result.error.value_or("");
    }
  }
  EXPECT_EQ(read_file(y_ / "a1.md"), "# Plan\n\nSteps.\n");

  const auto of_first = answer<std::vector<FfiMirrorSyncResult>>(sync_source(source_));
  ASSERT_EQ(of_first.size(), 2U);
  // For a single source the results come in the order the mirrors were created. The inner
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector{of_first[0].mirror_id, of_first[1].mirror_id}), (std::vector{first.id, also.id}));
}

// An update goes through the target rules that creation uses, with the mirror's own row left out
// of the duplicate check.
TEST_F(Mirrors, UpdateChecksTheTargetItKeepsOrTakes) {
  const FfiFileMirror mirror = made(source_, (y_ / "a.md").string());
  const FfiFileMirror other = made(source_, (y_ / "other.md").string());

  // Nothing given: rewritten as it is, its own target no duplicate.
  const auto same = answer<FfiFileMirror>(update(mirror.id, std::nullopt, std::nullopt));
  EXPECT_EQ(same.target_path, mirror.target_path);
  EXPECT_TRUE(same.enabled);

  const std::string moved = (y_ / "moved.md").string();
  EXPECT_EQ(answer<FfiFileMirror>(update(mirror.id, std::nullopt, moved)).target_path, moved);
  // Changing the target only rewrites the row; a file appears there at the next sync.
  EXPECT_FALSE(fs::exists(moved));
  expect_failure(update(mirror.id, std::nullopt, other.target_path), FfiErrorKind::DatabaseError,
                 "duplicate mirror target for note " + source_ + ": " + other.target_path);
  expect_failure(update(mirror.id, std::nullopt, source_), FfiErrorKind::InvalidInput,
                 "validation error: source and target paths cannot be the same");
  // The id is a well-formed UUID that names no row, so this is a lookup failure and not the
  // InvalidInput of a malformed id.
  expect_failure(update(unknown_mirror_id, true, std::nullopt), FfiErrorKind::DatabaseError,
                 "mirror not found: " + std::string(unknown_mirror_id));
}

TEST_F(Mirrors, RemovalDeletesTheTargetOnlyWhenAskedAndAMissingOneIsNoError) {
  const FfiFileMirror kept = made(source_, (y_ / "kept.md").string());
  const FfiFileMirror deleted = made(source_, (y_ / "deleted.md").string());
  const FfiFileMirror never_copied = made(source_, (y_ / "never.md").string());
  // Copies all three, so that the removals below have real files to keep or delete.
  ASSERT_EQ(answer<std::vector<FfiMirrorSyncResult>>(sync_all()).size(), 3U);
  // The sync above wrote this target. Taking it away here makes the later removal meet a file that
  // no longer exists.
  fs::remove(never_copied.target_path);

  ASSERT_EQ(remove(kept.id, false).code, 0);
  EXPECT_TRUE(fs::exists(kept.target_path));
  ASSERT_EQ(remove(deleted.id, true).code, 0);
  EXPECT_FALSE(fs::exists(deleted.target_path));
  EXPECT_TRUE(fs::exists(source_));
  ASSERT_EQ(remove(never_copied.id, true).code, 0);

  EXPECT_EQ(answer<std::vector<FfiFileMirror>>(all()), std::vector<FfiFileMirror>{});
  expect_failure(get(kept.id), FfiErrorKind::DatabaseError, "mirror not found: " + kept.id);
}

TEST_F(Mirrors, ATargetThatCannotBeDeletedFailsTheRemovalAfterTheRowIsGone) {
  const FfiFileMirror mirror = made(source_, (y_ / "a.md").string());
  // Nothing was copied yet, so the target path is free to become a folder. With a file inside it
  // cannot be removed as a single file would be, which forces the deletion to fail.
  write_file_in_folders(y_ / "a.md" / "inside.md", "a folder now\n");

  const Finished removed = remove(mirror.id, true);
  ASSERT_EQ(removed.code, 1);
  const ffi::FfiError error = removed.error();
  EXPECT_EQ(error.kind, FfiErrorKind::DatabaseError);
  EXPECT_TRUE(error.message.starts_with("backend: failed to delete mirror target file " + mirror.target_path + ": "))
      << error.message;
  // The failure does not bring the row back. A caller who gets this error cannot repeat the
  // removal by id and is left with whatever lies at the target path.
  expect_failure(get(mirror.id), FfiErrorKind::DatabaseError, "mirror not found: " + mirror.id);
}

// The notebook is open here, so the error comes from the id itself and not from a missing backend.
TEST_F(Mirrors, AnIdThatIsNoUuidIsInvalidInputForEveryCallThatTakesOne) {
  const std::string id = "not-a-uuid";
  for (const auto& [method, finished] : std::vector<std::pair<std::string, Finished>>{
           {"get_mirror", get(id)},
           {"update_mirror", update(id, true, std::nullopt)},
           {"remove_mirror", remove(id, false)},
           {"sync_mirror", sync(id)},
       }) {
    expect_failure(finished, FfiErrorKind::InvalidInput, invalid_uuid_text(id), method);
  }
}

TEST_F(Mirrors, PathStatusTellsSourcesFromTargets) {
  const std::string b = (y_ / "b.md").string();
  write_file_in_folders(b, "b\n");
  // Two mirrors from the source and one from b make every kind of path: source only, both, target
  // only and neither.
  made(source_, b);
  made(source_, (y_ / "a2.md").string());
  const std::string c = (z_ / "c.md").string();
  made(b, c);

  using Status = FfiMirrorPathStatus;
  EXPECT_EQ(answer<Status>(status(source_)), (Status{Status::IsSource{.mirror_count = 2}}));
  // Both a target and a source: told as a source.
  EXPECT_EQ(answer<Status>(status(b)), (Status{Status::IsSource{.mirror_count = 1}}));
  // A target is told together with the path that feeds it, here b and not the first file of the
  // chain.
  EXPECT_EQ(answer<Status>(status(c)), (Status{Status::IsTarget{.source_path = b}}));
  // The file need not exist, only its folder. The last case below, whose folder is missing, is an
  // error instead of NotMirrored.
  EXPECT_EQ(answer<Status>(status((y_ / "unrelated.md").string())), (Status{Status::NotMirrored{}}));

  const Finished nowhere = status((y_ / "none" / "a.md").string());
  ASSERT_EQ(nowhere.code, 1);
  EXPECT_EQ(nowhere.error().kind, FfiErrorKind::DatabaseError);
  EXPECT_TRUE(nowhere.error().message.starts_with("security: ")) << nowhere.error().message;
}

}  // namespace
}  // namespace mw::test
