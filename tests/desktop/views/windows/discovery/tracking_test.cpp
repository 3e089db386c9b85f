// Tracking the ticked files through the application state over the real
// core in a temporary home: what each method leaves on disk, one
// registration per project, the refusals, and when the window closes (only
// when nothing failed).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/views/windows/discovery/discovery_scan.hpp"
#include "desktop/views/windows/discovery/discovery_tracking.hpp"
#include "desktop/views/windows/discovery/project_roots.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::views::discovery {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::wait;
using test::write_file;

// Makes the parent folders first; create_directories accepts folders that already exist, so
// several files can be planted side by side. The path is handed back so that a test can create a
// file and name it in one statement.
fs::path plant(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  write_file(path, text);
  return path;
}

// Whether the configuration text lists `entry` among its roots, quoted
// either way TOML allows.
bool lists_root(const std::string& toml, const std::string& entry) {
  // Only the first "roots = [" is looked at, and only up to the end of its line, so an entry on a
  // later line of the array is not found. When no newline follows, find yields npos and the
  // resulting huge length is clamped by substr to the rest of the text.
  const auto roots = toml.find("roots = [");
  if (roots == std::string::npos) return false;
  const std::string line = toml.substr(roots, toml.find('\n', roots) - roots);
  // The quotes are part of the search, so an entry has to match as a whole: asking for b.md does
  // not match a listed './b.md'. The text is compared as it stands, with no TOML escapes undone.
  return line.find("'" + entry + "'") != std::string::npos || line.find('"' + entry + '"') != std::string::npos;
}

// EXPECT is used because ASSERT cannot return from a function that has a result. When no record
// can be made the test is marked failed and a blank record is returned, so the empty optional is
// not dereferenced.
DiscoveredFile listed_record(const fs::path& path) {
  auto file = make_discovered_file(path);
  EXPECT_TRUE(file) << path;
  return file ? *file : DiscoveredFile{};
}

// The planning step alone: records go straight into plan_tracking, with no state or core. Files
// under app have two markers above them, package.json in app and .git in w, while lib has only the
// one in w.
TEST(TrackingPlans, TheTickedFilesGoInOneCallOrOneCallPerProject) {
  test::TempDir temp;
  const fs::path w = temp.path() / "w";
  const fs::path a = plant(w / "app" / "src" / "a.md", "a");
  const fs::path b = plant(w / "lib" / "b.md", "b");
  const fs::path c = plant(w / "app" / "c.md", "c");
  const fs::path d = plant(w / "app" / "d.md", "d");
  plant(w / "app" / "package.json", "{}");
  fs::create_directory(w / ".git");
  // The link lies in app and points at c.md, so it has a project of its own and would join app's
  // call if links were not left out.
  fs::create_symlink(c, w / "app" / "x.md");

  std::vector<DiscoveredFile> files = {listed_record(a), listed_record(b), listed_record(c), listed_record(d),
                                       listed_record(w / "app/x.md")};
  // Records of regular files start out ticked, which is why a, b and c need no setting here; d is
  // the unticked one that must be missing from each plan.
  files[3].is_selected = false;
  // Even ticked somehow, a link is never tracked.
  files[4].is_selected = true;

  for (const TrackingMethod method :
       {TrackingMethod::frontmatter, TrackingMethod::htmlComment, TrackingMethod::userToml}) {
    SCOPED_TRACE(raw_value(method));
    const auto plan = plan_tracking(files, method);
    ASSERT_TRUE(plan) << plan.error().description();
    // These methods give one call without a project folder, and the files keep the order of the
    // list: b from lib stays between a and c from app.
    EXPECT_EQ(*plan, (std::vector<TrackingCall>{{method, {a.string(), b.string(), c.string()}, std::nullopt}}));
  }

  const auto by_project = plan_tracking(files, TrackingMethod::projectToml);
  ASSERT_TRUE(by_project) << by_project.error().description();
  // The nearest marker decides. a.md climbs from app/src to app and stops at package.json,
  // although w above it has .git; b.md finds nothing in lib and climbs on to w. The app call comes
  // first, as a.md heads the list; sorted by path, w would lead.
  EXPECT_EQ(*by_project, (std::vector<TrackingCall>{
                             {TrackingMethod::projectToml, {a.string(), c.string()}, (w / "app").string()},
                             {TrackingMethod::projectToml, {b.string()}, w.string()},
                         }));

  for (DiscoveredFile& file : files) file.is_selected = false;
  // Nothing ticked is a successful, empty plan, not an error, even for the method that needs a
  // project for its files.
  const auto nothing = plan_tracking(files, TrackingMethod::projectToml);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
}

TEST(TrackingPlans, AnyTickedFileWithoutAProjectRefusesTheProjectToml) {
  test::TempDir temp;
  const fs::path inside = plant(temp.path() / "app" / "a.md", "a");
  plant(temp.path() / "app" / "go.mod", "");
  const fs::path loose = plant(temp.path() / "loose" / "b.md", "b");
  // The search for a marker climbs through the parent folders, so one above the temporary folder
  // would give loose/b.md a project and the refusal could not be provoked.
  if (detect_project_root(loose))
    GTEST_SKIP() << "a folder above the test's is a project: " << *detect_project_root(loose);
  const std::vector<DiscoveredFile> files = {listed_record(inside), listed_record(loose)};

  // The first file does have a project, marked by an empty go.mod, yet no partial plan is
  // returned: one file without a project refuses the whole list.
  const auto plan = plan_tracking(files, TrackingMethod::projectToml);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().kind, models::MarblewickErrorKind::validation);
  EXPECT_EQ(plan.error().payload,
            "Could not detect project root. No project markers (.git, Cargo.toml, package.json, etc.) found.");
  EXPECT_TRUE(plan_tracking(files, TrackingMethod::userToml)) << "the other methods need no project";
}

class DiscoveryTrackingTest : public test::StartedStateHome {
 protected:
  TrackingOutcome track(std::vector<DiscoveredFile> files, TrackingMethod method) {
    // The target gets a plain pointer to the fixture's state, so the state must outlive the work;
    // wait ends only with the outcome in hand. The files are taken by value, which lets a test
    // pass the same listing to a second call.
    return wait(track_selected_files(std::make_shared<AppStateTrackingTarget>(state_.get()), std::move(files), method));
  }
  // Each note's file on this device, with the note's id.
  std::map<fs::path, std::string> notes_by_path() {
    // A failed listing marks the test failed and gives an empty map, so a caller comparing maps
    // does not go on to read a missing result.
    auto listed = wait(state_->core().list_notes(root_id()));
    EXPECT_TRUE(listed) << listed.error().description();
    std::map<fs::path, std::string> notes;
    if (!listed) return notes;
    for (const auto& note : *listed) {
      // The device id is dereferenced unchecked, so this helper and note_of need a state that
      // still has one. They cannot be used after forget_device_id.
      auto path = wait(state_->core().get_note_path(*state_->settings_cache().device_id(), note.id));
      EXPECT_TRUE(path) << path.error().description();
      // Two layers are tested, whether the call worked and whether the note has a path on this
      // device. A note without a path is left out of the map and does not fail the test.
      if (path && *path) notes.emplace(fs::path(**path), note.id);
    }
    return notes;
  }
  // The id of the note recorded for `file`, or empty.
  std::string note_of(const fs::path& file) {
    // The map is built afresh at each call, so the answer reflects what the core holds now. Paths
    // are compared as written, without following links.
    const auto notes = notes_by_path();
    const auto found = notes.find(file);
    return found == notes.end() ? std::string() : found->second;
  }
  [[nodiscard]] fs::path projects() const { return home() / "projects"; }
};

TEST_F(DiscoveryTrackingTest, EachMethodLeavesItsMarkAndTheWindowCloses) {
  struct Case {
    TrackingMethod method;
    std::string file_name;
  };
  // The cases share one project folder and run in this order. projectToml has to stay last: it
  // writes app/marblewick.toml, and the userToml case checks that this file does not exist.
  const std::vector<Case> cases = {
      {TrackingMethod::frontmatter, "front.md"},
      {TrackingMethod::htmlComment, "README.md"},
      {TrackingMethod::userToml, "user.md"},
      {TrackingMethod::projectToml, "project.md"},
  };
  const fs::path app = projects() / "app";
  plant(app / "package.json", "{}");
  for (const Case& c : cases) {
    SCOPED_TRACE(raw_value(c.method));
    // The docs folder puts the file one level below the marker, so the project's entry must come
    // out relative, as ./docs/project.md. The same known text in each case shows exactly what a
    // method added.
    const fs::path file = plant(app / "docs" / c.file_name, "# Heading\n\nBody text.\n");

    const TrackingOutcome outcome = track({listed_record(file)}, c.method);
    EXPECT_EQ(
        outcome,
        (TrackingOutcome{
            .registered = 1, .tracked_paths = {file.string()}, .error_message = std::nullopt, .close_window = true}));
    const std::string id = note_of(file);
    // The test must stop here on an empty id: searching a text for an empty string succeeds at
    // position 0, so the checks for the id below would pass without proving anything.
    ASSERT_FALSE(id.empty()) << "the file is a note of the notebook";

    const std::string text = read_file(file);
    switch (c.method) {
      case TrackingMethod::frontmatter:
        EXPECT_TRUE(text.starts_with("---\n")) << text;
        EXPECT_NE(text.find("marblewick:"), std::string::npos) << text;
        EXPECT_NE(text.find(id), std::string::npos) << "the id is in the front matter: " << text;
        // The original text must follow unchanged, so the mark may only be put in front of it.
        EXPECT_TRUE(text.ends_with("# Heading\n\nBody text.\n")) << text;
        break;
      case TrackingMethod::htmlComment:
        EXPECT_TRUE(text.starts_with("<!-- marblewick: ")) << text;
        // This also proves that the id is there: a missing id gives npos, the largest value, which
        // is not less than any position.
        EXPECT_LT(text.find(id), text.find("-->")) << "the id is in the comment: " << text;
        EXPECT_TRUE(text.ends_with("# Heading\n\nBody text.\n")) << text;
        break;
      case TrackingMethod::userToml:
        EXPECT_EQ(text, "# Heading\n\nBody text.\n") << "the file is left as it was";
        // The user's configuration lists the file by its absolute path, unlike the project's own
        // file, which lists it relative to the project folder.
        EXPECT_TRUE(lists_root(read_file(config_dir() / "marblewick.toml"), file.string()))
            << read_file(config_dir() / "marblewick.toml");
        EXPECT_FALSE(fs::exists(app / "marblewick.toml"));
        break;
      case TrackingMethod::projectToml:
        EXPECT_EQ(text, "# Heading\n\nBody text.\n") << "the file is left as it was";
        EXPECT_TRUE(lists_root(read_file(app / "marblewick.toml"), "./docs/project.md"))
            << read_file(app / "marblewick.toml");
        break;
    }
  }
}

TEST_F(DiscoveryTrackingTest, FilesOfTwoProjectsLandInEachProjectsOwnToml) {
  const fs::path w = projects() / "w";
  // A marker above both projects: were the outermost one to win, both files would land in
  // w/marblewick.toml, which is checked below to be absent.
  fs::create_directories(w / ".git");
  const fs::path a = plant(w / "app" / "src" / "a.md", "a\n");
  plant(w / "app" / "package.json", "{}");
  const fs::path b = plant(w / "lib" / "b.md", "b\n");
  plant(w / "lib" / "Cargo.toml", "");

  const TrackingOutcome outcome = track({listed_record(a), listed_record(b)}, TrackingMethod::projectToml);
  // Two calls are made, one for each project, but they come back as a single outcome: 1 + 1
  // registered, with the paths joined in the order of the list.
  EXPECT_EQ(outcome, (TrackingOutcome{.registered = 2,
                                      .tracked_paths = {a.string(), b.string()},
                                      .error_message = std::nullopt,
                                      .close_window = true}));
  const std::string app_toml = read_file(w / "app" / "marblewick.toml");
  const std::string lib_toml = read_file(w / "lib" / "marblewick.toml");
  EXPECT_TRUE(lists_root(app_toml, "./src/a.md")) << app_toml;
  // The whole text is searched here, not just the roots line, so the other project's file may not
  // be mentioned anywhere in it.
  EXPECT_EQ(app_toml.find("b.md"), std::string::npos) << app_toml;
  EXPECT_TRUE(lists_root(lib_toml, "./b.md")) << lib_toml;
  EXPECT_EQ(lib_toml.find("a.md"), std::string::npos) << lib_toml;
  EXPECT_FALSE(fs::exists(w / "marblewick.toml"));
  EXPECT_FALSE(note_of(a).empty());
  EXPECT_FALSE(note_of(b).empty());
}

TEST_F(DiscoveryTrackingTest, AFileOutsideAnyProjectRefusesTheProjectTomlAndNothingIsTracked) {
  const fs::path inside = plant(projects() / "app" / "a.md", "a\n");
  plant(projects() / "app" / "pyproject.toml", "");
  const fs::path loose = plant(home() / "loose" / "b.md", "b\n");
  if (detect_project_root(loose))
    GTEST_SKIP() << "a folder above the home is a project: " << *detect_project_root(loose);
  // The notes are compared with a snapshot, so the check holds whatever the home contains before
  // tracking starts.
  const auto before = notes_by_path();

  const TrackingOutcome outcome = track({listed_record(inside), listed_record(loose)}, TrackingMethod::projectToml);
  // A refusal from planning reaches the user word for word, without the "Failed to track files: "
  // prefix that a failing call gets.
  EXPECT_EQ(outcome.error_message,
            "Could not detect project root. No project markers (.git, Cargo.toml, package.json, etc.) found.");
  EXPECT_FALSE(outcome.close_window);
  EXPECT_EQ(outcome.registered, 0U);
  // a.md comes first and has a project, yet its file is not written: the refusal is made before
  // anything is registered.
  EXPECT_FALSE(fs::exists(projects() / "app" / "marblewick.toml"));
  EXPECT_EQ(notes_by_path(), before);
}

TEST_F(DiscoveryTrackingTest, PerFileErrorsAreListedOneALineAndKeepTheWindowOpen) {
  const fs::path gone = plant(notes_dir() / "gone.md", "x\n");
  const fs::path also_gone = plant(notes_dir() / "also-gone.md", "y\n");
  const fs::path kept = plant(notes_dir() / "kept.md", "z\n");
  // The records are taken while all three files exist and two are then deleted, so tracking meets
  // listed files that are gone from the disk.
  const std::vector<DiscoveredFile> listed = {listed_record(gone), listed_record(also_gone), listed_record(kept)};
  fs::remove(gone);
  fs::remove(also_gone);

  const TrackingOutcome failed = track({listed[0], listed[1]}, TrackingMethod::frontmatter);
  EXPECT_EQ(failed.registered, 0U);
  EXPECT_FALSE(failed.close_window) << "nothing registered: the window stays";
  ASSERT_TRUE(failed.error_message);
  // One line for each failed file, in the order of the list. Each begins with the path and ": ",
  // the two characters added to the length below.
  const auto lines = test::lines_of(*failed.error_message);
  ASSERT_EQ(lines.size(), 2U) << *failed.error_message;
  EXPECT_TRUE(lines[0].starts_with(gone.string() + ": ")) << lines[0];
  EXPECT_GT(lines[0].size(), gone.string().size() + 2) << "the message follows the path";
  EXPECT_TRUE(lines[1].starts_with(also_gone.string() + ": ")) << lines[1];

  // kept.md comes last, after both files that fail, so a failure must not stop the files behind
  // it. Three files give one registration and two lines.
  const TrackingOutcome partly = track(listed, TrackingMethod::htmlComment);
  EXPECT_EQ(partly.registered, 1U);
  EXPECT_FALSE(partly.close_window) << "one registered, two failed: the window stays to list them";
  ASSERT_TRUE(partly.error_message);
  EXPECT_EQ(test::lines_of(*partly.error_message).size(), 2U) << *partly.error_message;
  EXPECT_FALSE(note_of(kept).empty());
  EXPECT_EQ(partly.tracked_paths, std::vector<std::string>{kept.string()}) << "only what was registered";
  EXPECT_TRUE(failed.tracked_paths.empty());
}

TEST_F(DiscoveryTrackingTest, AFailingStateIsReportedAndTheWindowStays) {
  const fs::path file = plant(notes_dir() / "loose.md", "found on disk\n");
  // A device whose registration failed has no id.
  state_->settings_cache().forget_device_id();

  const TrackingOutcome outcome = track({listed_record(file)}, TrackingMethod::frontmatter);
  ASSERT_TRUE(outcome.error_message);
  // Here the call fails as a whole, so the message is the prefix with the reason and has no line
  // for each file.
  EXPECT_TRUE(outcome.error_message->starts_with("Failed to track files: ")) << *outcome.error_message;
  EXPECT_NE(outcome.error_message->find("No device ID available"), std::string::npos) << *outcome.error_message;
  EXPECT_FALSE(outcome.close_window);
  // The file itself is checked for a mark, since note_of needs the device id that was just
  // forgotten.
  EXPECT_EQ(read_file(file), "found on disk\n");
}

TEST_F(DiscoveryTrackingTest, ALinkIsNeverTrackedNorItsTargetWritten) {
  const fs::path target = plant(home() / "elsewhere" / "target.md", "not mine\n");
  fs::create_symlink(target, notes_dir() / "x.md");
  const fs::path file = plant(notes_dir() / "real.md", "mine\n");
  DiscoveredFile link = listed_record(notes_dir() / "x.md");
  ASSERT_TRUE(link.is_symbolic_link);
  // The tick is set by hand on the record, so it is tracking itself that has to leave the link
  // out, not the listing.
  link.is_selected = true;

  const TrackingOutcome only_link = track({link}, TrackingMethod::frontmatter);
  // The outcome equals a default one, so a list holding only links brings neither an error nor a
  // registration.
  EXPECT_EQ(only_link, TrackingOutcome{}) << "nothing to track, nothing said";
  const TrackingOutcome both = track({link, listed_record(file)}, TrackingMethod::frontmatter);
  EXPECT_EQ(both.registered, 1U);
  // Front matter written through the link would end up in the target, so its text is checked as
  // well as its absence from the notes.
  EXPECT_EQ(read_file(target), "not mine\n");
  EXPECT_TRUE(note_of(target).empty());
  EXPECT_FALSE(note_of(file).empty());
}

class UnloadedTrackingTest : public test::StateHome {};

TEST_F(UnloadedTrackingTest, WithoutARootFolderNothingIsTracked) {
  const fs::path file = plant(notes_dir() / "a.md", "a\n");
  // This fixture's state has no root folder yet; the check makes sure that the refusal below comes
  // from that.
  ASSERT_FALSE(state_->root_directory());
  const TrackingOutcome outcome = wait(track_selected_files(std::make_shared<AppStateTrackingTarget>(state_.get()),
                                                            {listed_record(file)}, TrackingMethod::frontmatter));
  EXPECT_EQ(outcome, (TrackingOutcome{.error_message = "No root directory found"}));
  EXPECT_EQ(read_file(file), "a\n");

  // A target without any state is answered the same way as a state without a root folder.
  const TrackingOutcome gone = wait(track_selected_files(std::make_shared<AppStateTrackingTarget>(nullptr),
                                                         {listed_record(file)}, TrackingMethod::frontmatter));
  EXPECT_EQ(gone.error_message, "No root directory found");
}

}  // namespace
}  // namespace mw::views::discovery
