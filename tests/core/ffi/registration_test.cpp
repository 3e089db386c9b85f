// Files on disk registered as notes through the C entries: by an id written
// into them, or tracked through a configuration file and left as they are.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/metadata/frontmatter_injector.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiInjectionMethod;
using ffi::FfiRegistrationError;
using ffi::FfiRegistrationResult;
using ffi::FfiTomlConfigType;

// Written into two files by the per-file test: the first is tracked under it, and the second then
// finds it taken.
constexpr std::string_view carried_id = "01890a5d-ac96-774b-bcce-b302099a8057";

// Runs the two registration entries on files below dir_ / "work". Tests that need a notebook call
// open() first, or adopt one themselves and set root_; the others rely on the calls being answered
// before a notebook is needed.
class RegistrationTest : public BoundaryTest {
 protected:
  // Returns the raw Finished instead of a decoded result, so that the same helper serves tests
  // that expect a failure code. The directory is whatever root_ holds at the time of the call.
  Finished inject(const std::vector<std::string>& paths, std::string_view device,
                  FfiInjectionMethod method = FfiInjectionMethod::Frontmatter) {
    return finish_buffer(mw_core_inject_and_register(core(), value(paths), value(method), text(root_), text(device)));
  }
  // With the defaults this is user tracking. Passing Project and leaving project_root out gives
  // the refused combination that ProjectTrackingNeedsItsRoot checks.
  Finished track(const std::vector<std::string>& paths, std::string_view device,
                 FfiTomlConfigType type = FfiTomlConfigType::User,
                 std::optional<std::string> project_root = std::nullopt) {
    return finish_buffer(mw_core_track_via_toml(core(), value(paths), value(type), text(root_), text(device),
                                                value(project_root)));
  }
  // Replaces the preset root_ with the notebook's own root and picks up its device id. A notebook
  // without a device id leaves device_ empty, which the entries treat as no device: no path is
  // mapped.
  void open() {
    adopt_notebook(dir_ / "data");
    on_notebook([this](local::LocalBackend& notebook) {
      root_ = notebook.root_id();
      device_ = notebook.current_device_id().value_or("");
    });
  }
  // The ASSERT inside the lambda leaves only the lambda. After a failed fetch the test is marked
  // as failed and this returns an empty list.
  std::vector<Note> notes() {
    std::vector<Note> found;
    on_notebook([&](local::LocalBackend& notebook) {
      auto listed = notebook.fetch_notes({.directory_id = root_});
      ASSERT_TRUE(listed) << listed.error().display();
      found = std::move(*listed);
    });
    return found;
  }
  // A failed lookup gives nullopt without failing the test, so callers compare the answer with the
  // path they expect. It looks under device_, so open() has to come first.
  std::optional<std::string> mapped(const std::string& note_id) {
    std::optional<std::string> path;
    on_notebook([&](local::LocalBackend& notebook) {
      auto fetched = notebook.fetch_note_path({.device_id = device_, .note_id = note_id});
      if (fetched) path = *fetched;
    });
    return path;
  }
  // Creates the parent folders too, so the first file of a test needs no setup of its own.
  fs::path file(const std::string& name, std::string_view content) {
    const fs::path path = dir_ / "work" / name;
    fs::create_directories(path.parent_path());
    write_file(path, content);
    return path;
  }
  // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. On a nonzero
  // code the raw bytes are printed and decoding is still tried.
  static FfiRegistrationResult result_of(const Finished& finished) {
    EXPECT_EQ(finished.code, 0) << finished.bytes;
    return finished.value<FfiRegistrationResult>();
  }

  // A well-formed id for calls made while no notebook is open. open() overwrites it.
  std::string root_ = "01890f3c-0000-7000-8000-0000000000d1";
  std::string device_;
};

// An empty list is answered before both the notebook guard and the project root check: the third
// call names no root and still succeeds.
TEST_F(RegistrationTest, AnEmptyListAnswersZerosWithoutANotebook) {
  for (const auto& [method, finished] : std::vector<std::pair<std::string, Finished>>{
           {"inject_and_register", inject({}, "device")},
           {"track_via_toml user", track({}, "device")},
           {"track_via_toml project without root", track({}, "device", FfiTomlConfigType::Project)},
       }) {
    EXPECT_EQ(result_of(finished), FfiRegistrationResult{}) << method;
  }
}

// The three calls finish while the vector is being built, and the loop only looks at their
// results. The project folder exists beforehand, so a missing marblewick.toml in it cannot be put
// down to a missing folder.
TEST_F(RegistrationTest, WithoutANotebookNothingIsWritten) {
  const fs::path plain = file("plain.md", "# Plain\n");
  const fs::path project = dir_ / "project";
  fs::create_directories(project);
  for (const auto& [method, finished] : std::vector<std::pair<std::string, Finished>>{
           {"inject_and_register", inject({plain.string()}, "device")},
           {"track_via_toml user", track({plain.string()}, "device")},
           {"track_via_toml project", track({plain.string()}, "device", FfiTomlConfigType::Project, project.string())},
       }) {
    ASSERT_EQ(finished.code, 1) << method;
    EXPECT_EQ(finished.error(), ffi::FfiError::not_initialized()) << method;
  }
  EXPECT_EQ(read_file(plain), "# Plain\n");
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".marblewick")) << "no data directory";
  EXPECT_FALSE(fs::exists(project / "marblewick.toml"));
}

// No notebook is open here either, yet the error is InvalidInput and not NotInitialized, so the
// root check comes before the notebook guard.
TEST_F(RegistrationTest, ProjectTrackingNeedsItsRoot) {
  const Finished finished = track({file("a.md", "# A\n").string()}, "device", FfiTomlConfigType::Project);
  ASSERT_EQ(finished.code, 1);
  EXPECT_EQ(finished.error(),
            (ffi::FfiError{FfiErrorKind::InvalidInput, "project_root is required for project TOML tracking"}));
}

// One table for both methods: what each makes of a missing file, a taken
// id, a name with two dots and a missing device.
TEST_F(RegistrationTest, InjectionAndTrackingPerFile) {
  open();
  const std::string with_id = "---\nmarblewick:\n  id: " + std::string(carried_id) + "\n---\n# Carried\n";
  const fs::path missing = dir_ / "work" / "missing.md";
  const fs::path travel = file("travel.notes.md", "# Travel\n");

  // A missing path: tracking skips it, injection lists it.
  auto tracked = result_of(track({missing.string()}, device_));
  EXPECT_EQ(tracked.skipped_count, 1U);
  EXPECT_TRUE(tracked.errors.empty());
  auto injected = result_of(inject({missing.string()}, device_));
  ASSERT_EQ(injected.errors.size(), 1U);
  EXPECT_EQ(injected.errors[0].path, missing.string());
  EXPECT_TRUE(injected.errors[0].message.starts_with("Failed to read file: ")) << injected.errors[0].message;

  // Tracked under the id the file carries, named by its stem, mapped, and
  // the file never written.
  const fs::path first = file("first.md", with_id);
  // Two files in one call, one with an id and one without: both count as successes, and neither is
  // changed on disk.
  tracked = result_of(track({first.string(), travel.string()}, device_));
  EXPECT_EQ(tracked.success_count, 2U);
  EXPECT_EQ(mapped(std::string(carried_id)), first.string());
  EXPECT_EQ(read_file(first), with_id);
  EXPECT_EQ(read_file(travel), "# Travel\n");

  // The same id in a second file: a fresh id for the note, the old one in
  // the file.
  const fs::path second = file("second.md", with_id);
  // first.md already holds carried_id in the notebook, so this note is counted as regenerated as
  // well as successful. The empty device shows that tracking still succeeds without a mapping.
  tracked = result_of(track({second.string()}, ""));
  EXPECT_EQ(tracked.regenerated_count, 1U);
  EXPECT_EQ(tracked.success_count, 1U) << "no device: counted, not mapped";
  EXPECT_EQ(read_file(second), with_id);

  // Injection without a device registers the note but says the path is not
  // recorded.
  const fs::path plain = file("plain.md", "# Plain\n");
  injected = result_of(inject({plain.string()}, ""));
  // Not counted as a success, although the id was written to the file and the note "plain" turns
  // up in the list below. The error entry reports only the missing mapping.
  EXPECT_EQ(injected.success_count, 0U);
  EXPECT_EQ(injected.errors, (std::vector<FfiRegistrationError>{{plain.string(), "No device_id - path mapping skipped"}}));
  EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(read_file(plain)));

  // Sorted so that the check does not depend on the order of fetch_notes. The missing path left no
  // note, and travel.notes.md loses only its last extension, giving "travel.notes".
  std::vector<std::string> names;
  for (const Note& note : notes()) names.push_back(note.name);
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "plain", "second", "travel.notes"}));
}

TEST_F(RegistrationTest, TrackingListsTheFilesAndMakesAMissingDataDirectoryOwnerOnly) {
  // A notebook whose data path does not exist yet.
  const fs::path data = dir_ / "fresh" / "data";
  // The database lives in its own folder beside the data path, so opening it does not create the
  // data folder whose permissions are checked below.
  auto db = local::Db::single_file((dir_ / "db" / local::default_database_file).string());
  ASSERT_TRUE(db) << db.error().display();
  ASSERT_EQ(run_to_end(*core_->core->adopt_notebook(std::make_unique<local::LocalBackend>(std::move(*db)), data)).code,
            ffi::CallCode::success);
  // Only the root is needed: the calls below pass an empty device, so device_ can stay unset.
  on_notebook([this](local::LocalBackend& notebook) { root_ = notebook.root_id(); });

  const fs::path note = file("n.md", "# N\n");
  ASSERT_EQ(result_of(track({note.string()}, "")).success_count, 1U);
  struct stat status {};
  ASSERT_EQ(::stat(data.c_str(), &status), 0);
  // The mask drops the file type bits from st_mode and keeps the nine permission bits. 0700 leaves
  // read, write and search to the owner and nothing to group or others.
  EXPECT_EQ(status.st_mode & 0777, 0700U);
  EXPECT_NE(read_file(data / "marblewick.toml").find(note.string()), std::string::npos);

  // A project's file, made in its root.
  const fs::path project = dir_ / "project";
  // Unlike the data folder above, the project root is made by the test before tracking.
  fs::create_directories(project);
  const fs::path other = file("o.md", "# O\n");
  ASSERT_EQ(result_of(track({other.string()}, "", FfiTomlConfigType::Project, project.string())).success_count, 1U);
  EXPECT_NE(read_file(project / "marblewick.toml").find(other.string()), std::string::npos);
}

// The link is a parent folder and inside.md itself is a regular file, so looking at the last path
// component alone would miss it. The expected message names the linked folder, not the file.
TEST_F(RegistrationTest, AFileBelowALinkedFolderIsNeverWritten) {
  open();
  const fs::path real = dir_ / "real";
  fs::create_directories(real);
  write_file(real / "inside.md", "# Inside\n");
  fs::create_directory_symlink(real, dir_ / "work-link");
  const fs::path through = dir_ / "work-link" / "inside.md";
  // A real root and device are passed, so the link is the only thing left to refuse.
  const auto injected = result_of(inject({through.string()}, device_));
  ASSERT_EQ(injected.errors.size(), 1U);
  EXPECT_EQ(injected.errors[0].message,
            "Failed to read file: security: path is a symbolic link: " + (dir_ / "work-link").string());
  EXPECT_EQ(read_file(real / "inside.md"), "# Inside\n");
  // The refusal comes before registration: neither the file nor the notebook has changed.
  EXPECT_TRUE(notes().empty());
}

}  // namespace
}  // namespace mw::test
