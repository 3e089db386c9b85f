// The walks over every directory of a back end: each directory read once
// even when the back end lists directories in a cycle, the last listed
// child first, the search stopping at its first match, a failure ending
// the walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/entry.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"
#include "tui/app/app.hpp"

namespace mw::tui::testing {
namespace {

// A local notebook in memory whose listings the test extends: children by
// name, then the directories `extra_children` adds (a cycle back up), and
// each directory's notes followed by `extra_notes`. Records which
// directories were read.
class ListingBackend : public test::ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;

  // Keyed by parent id and appended after the sorted children, in the order given. The last entry
  // therefore becomes the last listed child, the one the walk takes first.
  std::map<std::string, std::vector<Directory>> extra_children;
  std::map<std::string, std::vector<Note>> extra_notes;
  // While this is empty it compares unequal to every parent id, so no listing fails by default.
  std::optional<std::string> failing_listing;  // fetch_directories refuses this parent
  std::vector<std::string> notes_read;
  std::vector<std::string> children_read;

  Result<std::vector<Note>> fetch_notes(const ops::FetchNotes& request) override {
    // Recorded before the inner call, so a repeated or failing read leaves its entry too; a walk
    // that went round the cycle would show a directory twice.
    notes_read.push_back(request.directory_id);
    auto notes = inner_.fetch_notes(request);
    if (!notes) return notes;
    // Indexing the map gives an empty list for a directory without extras, so nothing is appended
    // for it.
    std::ranges::copy(extra_notes[request.directory_id], std::back_inserter(*notes));
    return notes;
  }
  Result<std::vector<Directory>> fetch_directories(const ops::FetchDirectories& request) override {
    children_read.push_back(request.parent_id);
    if (failing_listing == request.parent_id) return std::unexpected(Error::backend_error("listing failed"));
    auto children = inner_.fetch_directories(request);
    if (!children) return children;
    // A directory is never its own child here unless a test says so: the extras are appended after
    // this step and may still name the parent.
    std::erase_if(*children, [&](const Directory& d) { return d.id == request.parent_id; });
    // Sorting by name fixes the order the tests expect, whatever order the inner back end lists
    // in: A before B, so B is last and walked first.
    std::ranges::sort(*children, {}, &Directory::name);
    std::ranges::copy(extra_children[request.parent_id], std::back_inserter(*children));
    return children;
  }
};

class WalkersTest : public ::testing::Test {
 protected:
  WalkersTest() {
    auto opened = store::BackendOpeners::local(
                      local::DbContext{.paths = test::user_paths(temp_.path() / "home", temp_.path() / "config"),
                                       .clock = &clock_})
                      .memory();
    EXPECT_TRUE(opened);
    inner_ = std::move(*opened);
    backend.emplace(*inner_);
    root = inner_->root_id();
  }

  // Adds through `inner_`, not through the recording wrapper, so the setup leaves no entries in
  // `notes_read` or `children_read`.
  Directory add_directory(const std::string& parent, const std::string& name) {
    auto added = inner_->add_directory({.parent_id = parent, .name = name});
    EXPECT_TRUE(added) << (added ? "" : added.error().display());
    return *added;
  }
  Note add_note(const std::string& directory, const std::string& name) {
    auto added = inner_->add_note({.directory_id = directory, .name = name});
    EXPECT_TRUE(added) << (added ? "" : added.error().display());
    return *added;
  }
  static std::vector<std::string> names(const std::vector<Note>& notes) {
    std::vector<std::string> out;
    for (const Note& note : notes) out.push_back(note.name);
    return out;
  }

  test::TempDir temp_;
  test::ManualClock clock_;
  // Declared after the clock and before the wrapper built over it: members are destroyed in
  // reverse, so the wrapper goes first and the clock outlives the notebook that was given its
  // address.
  std::unique_ptr<CoreBackend> inner_;
  std::optional<ListingBackend> backend;
  std::string root;
};

TEST_F(WalkersTest, EveryDirectoryOnceDepthFirstWithTheLastChildFirstThroughACycle) {
  const Directory a = add_directory(root, "A");
  const Directory b = add_directory(root, "B");
  const Directory c = add_directory(a.id, "C");
  add_note(root, "in root");
  add_note(a.id, "in A");
  add_note(b.id, "in B");
  add_note(c.id, "in C");
  // C lists the root and A again: the walk must not go round.
  backend->extra_children[c.id] = {*inner_->fetch_directory({.directory_id = root}), a};

  auto notes = collect_all_directory_notes(*backend);
  ASSERT_TRUE(notes) << notes.error().display();
  // The root lists A, B. B is taken first and has no children, then A lists C, and C lists the
  // root and A, both already read, so the walk ends after four directories.
  EXPECT_EQ(names(*notes), (std::vector<std::string>{"in root", "in B", "in A", "in C"}));
  EXPECT_EQ(backend->notes_read, (std::vector<std::string>{root, b.id, a.id, c.id}));
  EXPECT_EQ(backend->children_read, backend->notes_read);
}

TEST_F(WalkersTest, TheSearchStopsAtTheFirstMatchInWalkOrder) {
  const Directory a = add_directory(root, "A");
  const Directory b = add_directory(root, "B");
  const Note wanted = add_note(a.id, "in A");
  // The copy keeps the id of the note in A, so two directories hold a match and only the name
  // tells which one was found.
  Note copy = wanted;
  copy.name = "copy in B";
  backend->extra_notes[b.id] = {copy};

  auto found = find_note_in_directory_tree(*backend, wanted.id);
  ASSERT_TRUE(found) << found.error().display();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->name, "copy in B") << "B, listed last, is walked first";
  EXPECT_EQ(backend->notes_read, (std::vector<std::string>{root, b.id}));
  EXPECT_EQ(backend->children_read, (std::vector<std::string>{root})) << "nothing is listed below the match";

  // A miss is a successful result holding no note, not an error. This second walk adds to the same
  // records, which is why they are compared before it.
  auto missing = find_note_in_directory_tree(*backend, "0190a000-0000-7000-8000-000000000000");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST_F(WalkersTest, AnEmptyNotebookHasNoNotesAndNoMatch) {
  auto notes = collect_all_directory_notes(*backend);
  ASSERT_TRUE(notes);
  EXPECT_TRUE(notes->empty());
  auto found = find_note_in_directory_tree(*backend, "0190a000-0000-7000-8000-000000000000");
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
}

TEST_F(WalkersTest, AFailedListingEndsTheWalkWithItsError) {
  const Directory a = add_directory(root, "A");
  const Note top = add_note(root, "in root");
  add_note(add_directory(a.id, "below").id, "deep");
  // Only the listing of A's children is refused; its notes can still be read.
  backend->failing_listing = a.id;

  auto notes = collect_all_directory_notes(*backend);
  // The root's note was read before the failure, yet the result carries the error alone and no
  // partial list.
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error().display(), Error::backend_error("listing failed").display());

  // A match found before the failing listing is still the answer.
  auto found = find_note_in_directory_tree(*backend, top.id);
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->name, "in root");
  // With nothing found in the root, the search goes on to A and meets the refused listing. It
  // reports a failure, not a miss, because part of the tree was never searched.
  auto lost = find_note_in_directory_tree(*backend, "0190a000-0000-7000-8000-000000000000");
  EXPECT_FALSE(lost);
}

}  // namespace
}  // namespace mw::tui::testing
