// The sidebar tree over the application state and the real core in a
// temporary home: a notebook made through the state's own calls (nested
// folders, pins, aliases, sort positions, names differing only in case)
// loads into the outline on file; the sync flags fill in after the rows
// are shown; pins reach the notebook and show at once; a workspace filter
// and a tag filter narrow the notes.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QObject>
#include <QTest>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "tests/desktop/state/providers/provider_answers.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test::tree_loading_core_tests {

using views::tree::IdSet;
using views::tree::NoteFilter;
using views::tree::NoteTreeController;
using views::tree::TreeRow;

// What a person sees of each row: indented two spaces a level, folders
// ending in "/", pinned notes marked, an open empty folder's placeholder.
std::vector<std::string> outline_of(const std::vector<TreeRow>& rows) {
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    // Two spaces a level, the same indentation as the lines of the fixture, which are compared
    // with these as they stand.
    std::string line(static_cast<std::size_t>(row.depth()) * 2, ' ');
    if (const auto* node = row.as_node()) {
      line += node->item.display_name();
      if (node->item.as_directory()) line += "/";
      if (const auto note = node->item.as_note(); note && note->is_pinned) line += " [pinned]";
    } else {
      // A placeholder that is not loading reads as empty. The closing bracket also lets the filter
      // test tell placeholders from notes by a line's last character.
      line += row.is_loading_placeholder() ? "(loading)" : "(empty)";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The display names of the note rows, top to bottom.
std::vector<std::string> notes_listed(const std::vector<TreeRow>& rows) {
  // Leaves out indentation and pin marks, so the result tells which notes are listed and in what
  // order, but not where they are.
  std::vector<std::string> names;
  for (const auto& row : rows) {
    const auto* node = row.as_node();
    if (node != nullptr && node->item.as_note()) names.push_back(node->item.display_name());
  }
  return names;
}

// Reads an expected outline from the source tree, passing over blank lines and lines that begin
// with "#". Leading spaces are kept, since they carry the depth. If the file cannot be opened the
// expectation fails and the list comes back empty, so the caller checks for that before comparing.
std::vector<std::string> fixture_lines(const char* name) {
  const std::filesystem::path fixture = std::filesystem::path(MW_SOURCE_DIR) / "tests/fixtures/tree" / name;
  std::ifstream in(fixture);
  EXPECT_TRUE(in) << fixture;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() != '#') lines.push_back(line);
  }
  return lines;
}

// Builds a notebook through the application state, then lets a controller load it. Tests call
// make_notebook() first, then make_controller(), then load(), and set the open folders before or
// after the load.
class TreeLoadingCoreTest : public StartedStateHome {
 protected:
  // The controller was given references into the state, so it goes first, while the state still
  // exists.
  ~TreeLoadingCoreTest() override { controller_.reset(); }

  models::Directory folder(const std::string& parent_id, const std::string& name) {
    return provided(state_->create_directory(parent_id, name));
  }
  // Keeps the id of each note it makes, so the sync test can ask about all of them before the
  // controller has listed any.
  models::Note note_in(const std::string& directory_id, const std::string& name) {
    models::Note made = provided(state_->create_note(directory_id, name, "About " + name + ".\n"));
    made_note_ids_.push_back(made.id);
    return made;
  }
  // The toggle answers the new flag, so this holds only for a note that is not pinned yet; a
  // second call would unpin it and fail the expectation.
  void pin(const models::Note& note) { EXPECT_TRUE(provided(state_->toggle_note_pin(note.id))); }
  void alias(const models::Note& note, const std::string& alias) {
    EXPECT_TRUE(done(state_->set_note_alias(note.id, alias)));
  }
  void sort_position(const models::Note& note, std::int64_t position) {
    EXPECT_TRUE(done(state_->reorder_note(note.id, position)));
  }

  // The notebook of core_order.txt, made through the state as the views
  // make their changes.
  void make_notebook() {
    // The folder names mix upper and lower case on purpose: by plain character codes "Projects"
    // would come before "inbox", but the tree puts "inbox" first.
    const std::string root = root_id();
    inbox_ = folder(root, "inbox");
    projects_ = folder(root, "Projects");
    zeta_ = folder(root, "Zeta");
    archive_ = folder(projects_.id, "archive");
    drafts_ = folder(projects_.id, "Drafts");
    // Stays without notes, so opening it draws the placeholder for an empty folder.
    deep_ = folder(archive_.id, "Deep");

    old_plan_ = note_in(archive_.id, "Old plan");
    // Its folder is not among those in opened(), so this note is loaded but has no row.
    note_in(drafts_.id, "Hidden draft");
    const models::Note roadmap = note_in(projects_.id, "Roadmap");
    pin(roadmap);
    cashflow_ = note_in(projects_.id, "Cashflow");
    // Two names that differ only in case must remain two notes in one folder.
    budget_ = note_in(projects_.id, "budget");
    budget_upper_ = note_in(projects_.id, "Budget");
    apple_ = note_in(projects_.id, "apple");
    // Listed by its alias: "Aardvark" stands first among the unpinned notes of Projects, where
    // "zz" would be last.
    alias(note_in(projects_.id, "zz"), "Aardvark");

    monday_ = note_in(root, "Monday");
    sort_position(monday_, 2);
    const models::Note todo = note_in(root, "Todo");
    pin(todo);
    sort_position(todo, 100);
    welcome_ = note_in(root, "Welcome");
    pin(welcome_);
    friday_ = note_in(root, "friday");
    sort_position(friday_, 2);
    const models::Note bravo = note_in(root, "zz top");
    alias(bravo, "Bravo");
    sort_position(bravo, 2);
    const models::Note zebra = note_in(root, "Zebra");
    sort_position(zebra, -3);
  }

  // Can be called again within a test: the new controller replaces the old one and starts with no
  // folder open and nothing loaded. The notebook in the state stays as it is.
  void make_controller() {
    controller_ = std::make_unique<NoteTreeController>(views::tree::NoteTreeProviders{*state_, state_->labels(), state_->labels()},
                                                       [](const std::string&) { return true; });
  }

  // Waits for the load to finish. A failed assertion here leaves only this helper, and the test
  // that called it goes on.
  void load() {
    wait(controller_->load_tree());
    ASSERT_FALSE(controller_->has_error()) << controller_->error().toStdString();
    ASSERT_TRUE(controller_->has_root_directory());
  }

  // Leaves Drafts and Zeta shut, so a full outline holds open folders, closed ones and empty open
  // ones.
  IdSet opened() const { return {inbox_.id, projects_.id, archive_.id, deep_.id}; }

  // The note as the tree shows it now.
  std::optional<models::Note> shown_note(const std::string& id) const {
    // Looks only at rows on display, so a note in a closed folder gives nothing even when it is
    // loaded.
    for (const auto& row : controller_->flattened_rows()) {
      const auto* node = row.as_node();
      if (node != nullptr && node->id == id) return node->item.as_note();
    }
    return std::nullopt;
  }
  // The notebook's own pinned flag.
  bool stored_pin(const std::string& id) {
    // Asks the core directly, past the controller, so a pin that had changed only the rows would
    // be found out. The error text is read only if the expectation fails; in that case the answer
    // is false.
    auto note = wait(state_->core().get_note(id));
    EXPECT_TRUE(note) << note.error().description();
    return note && note->is_pinned;
  }

  models::Directory inbox_, projects_, zeta_, archive_, drafts_, deep_;
  models::Note old_plan_, cashflow_, budget_, budget_upper_, apple_, monday_, welcome_, friday_;
  std::vector<std::string> made_note_ids_;
  // Held by pointer because it is made after the notebook and replaced within a test.
  std::unique_ptr<NoteTreeController> controller_;
};

TEST_F(TreeLoadingCoreTest, TheNotebookLoadsIntoTheOutlineOnFile) {
  make_notebook();
  const auto expected = fixture_lines("core_order.txt");
  ASSERT_FALSE(expected.empty());

  make_controller();
  EXPECT_TRUE(controller_->is_initial_loading());
  // Set before there are any items: the ids are kept, and the load then draws these folders open.
  controller_->set_expanded_directories(opened());
  load();
  EXPECT_FALSE(controller_->is_initial_loading());
  EXPECT_EQ(controller_->root_directory()->id, root_id());
  EXPECT_EQ(outline_of(controller_->flattened_rows()), expected);

  // Opening the folders after the load draws the same rows from the items
  // already loaded.
  make_controller();
  load();
  EXPECT_EQ(outline_of(controller_->flattened_rows()),
            (std::vector<std::string>{"inbox/", "Projects/", "Zeta/", "Welcome [pinned]", "Todo [pinned]", "Zebra",
                                      "Bravo", "friday", "Monday"}));
  // No load follows, so the rows below the top level must come from what the controller already
  // holds.
  controller_->set_expanded_directories(opened());
  EXPECT_EQ(outline_of(controller_->flattened_rows()), expected);

  // The aliased notes alone keep a file-name preference.
  std::vector<std::string> aliased;
  for (const auto& item : controller_->all_cached_tree_items()) {
    if (const auto note = item.as_note(); note && note->alias) aliased.push_back(note->id);
  }
  // Two of the notes were given an alias, "zz" and "zz top".
  ASSERT_EQ(aliased.size(), 2U);
  EXPECT_EQ(controller_->filename_preferences().size(), 2U);
  for (const auto& id : aliased) EXPECT_TRUE(controller_->filename_preferences().contains(id)) << id;
}

TEST_F(TreeLoadingCoreTest, SyncFlagsFillInAfterTheRowsAreShown) {
  make_notebook();
  // The call answers the flag now in force: false for this note and true for the next. That gives
  // the test one known value of each kind.
  EXPECT_FALSE(provided(state_->set_note_sync(apple_.id, false)));
  EXPECT_TRUE(provided(state_->set_note_sync(budget_.id, true)));

  make_controller();
  controller_->set_expanded_directories(opened());
  // The rows appear before any flag is known: no lookup holds them up.
  std::vector<std::size_t> known_when_shown;
  const auto count_known = [&] {
    std::size_t known = 0;
    // Counts over the ids recorded when the notes were made, as the controller's own list may
    // still be empty when the signal comes.
    for (const auto& id : made_note_ids_) known += controller_->note_sync_state(id) ? 1 : 0;
    known_when_shown.push_back(known);
  };
  auto* rows = qobject_cast<QAbstractItemModel*>(controller_->rows());
  ASSERT_NE(rows, nullptr);
  // The connections last as long as this object. It is declared after the list that the lambda
  // writes to, so it is destroyed first and no later signal can reach a list that is gone.
  const QObject listening;
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, &listening, count_known);
  // Listens for both signals, so the count is taken whether the model inserts its rows or is
  // reset.
  QObject::connect(rows, &QAbstractItemModel::modelReset, &listening, count_known);
  load();
  ASSERT_FALSE(controller_->flattened_rows().empty());
  // One entry means the rows were put in place once during the load, and its value 0 that no flag
  // was known by then.
  EXPECT_EQ(known_when_shown, std::vector<std::size_t>{0});

  std::vector<std::string> note_ids;
  for (const auto& item : controller_->all_cached_tree_items()) {
    if (const auto note = item.as_note()) note_ids.push_back(note->id);
  }
  ASSERT_EQ(note_ids.size(), made_note_ids_.size());
  // Eight notes lie in folders and six at the top. The one in the closed Drafts folder counts too,
  // because these are the cached items and not the rows.
  ASSERT_EQ(note_ids.size(), 14U);
  const auto all_known = [&] {
    for (const auto& id : note_ids) {
      if (!controller_->note_sync_state(id)) return false;
    }
    return true;
  };
  // Keeps the event loop running while it waits, which lets the answers arrive, and gives up after
  // 30 seconds.
  ASSERT_TRUE(QTest::qWaitFor(all_known, 30000)) << "some notes' sync flags never arrived";
  EXPECT_EQ(controller_->note_sync_state(apple_.id), std::optional<bool>(false));
  EXPECT_EQ(controller_->note_sync_state(budget_.id), std::optional<bool>(true));
  // The notes whose flag was never set are compared with the state's own answer, so no default is
  // written into the test.
  for (const auto& id : note_ids) {
    EXPECT_EQ(controller_->note_sync_state(id), std::optional<bool>(provided(state_->is_note_sync_enabled(id)))) << id;
  }
}

TEST_F(TreeLoadingCoreTest, PinsReachTheNotebookAndTheRowsShowThemAtOnce) {
  make_notebook();
  make_controller();
  controller_->set_expanded_directories(opened());
  load();
  const auto top_level = [this] {
    std::vector<std::string> lines;
    for (const auto& line : outline_of(controller_->flattened_rows())) {
      // A row below the top level starts with a space, so this drops the contents of the open
      // folders.
      if (line.front() != ' ') lines.push_back(line);
    }
    return lines;
  };
  const std::vector<std::string> unpinned = {
      "inbox/", "Projects/", "Zeta/", "Welcome [pinned]", "Todo [pinned]", "Zebra", "Bravo", "friday", "Monday"};
  const std::vector<std::string> pinned = {"inbox/",          "Projects/",     "Zeta/", "Welcome [pinned]",
                                           "friday [pinned]", "Todo [pinned]", "Zebra", "Bravo",
                                           "Monday"};
  ASSERT_EQ(top_level(), unpinned);

  // Pinned, unpinned and pinned again: each shows before the notebook
  // answers and stays once it has.
  for (const bool pin : {true, false, true}) {
    SCOPED_TRACE(pin ? "pinned" : "unpinned");
    // Read afresh in each round, because the note handed to toggle_pin has to carry the flag as it
    // is now.
    const auto note = shown_note(friday_.id);
    ASSERT_TRUE(note);
    ASSERT_NE(note->is_pinned, pin);
    controller_->toggle_pin(*note);
    // Checked before the event loop runs again, so the change cannot have waited for the
    // notebook's answer.
    EXPECT_EQ(top_level(), pin ? pinned : unpinned) << "shown at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller_->mutations_pending(); }, 30000));
    EXPECT_FALSE(controller_->has_error()) << controller_->error().toStdString();
    EXPECT_EQ(top_level(), pin ? pinned : unpinned);
    EXPECT_EQ(stored_pin(friday_.id), pin);
  }

  // A note in a folder keeps its place, pinned, until its folder is built
  // again; a new load puts it into the pinned group.
  const auto apple = shown_note(apple_.id);
  ASSERT_TRUE(apple);
  const auto projects_before = outline_of(controller_->flattened_rows());
  controller_->toggle_pin(*apple);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller_->mutations_pending(); }, 30000));
  EXPECT_FALSE(controller_->has_error()) << controller_->error().toStdString();
  EXPECT_TRUE(stored_pin(apple_.id));
  // The expected rows are the earlier ones with a single line changed, so a note that moved would
  // fail as surely as a missing mark.
  auto in_place = projects_before;
  for (auto& line : in_place) {
    if (line == "  apple") line = "  apple [pinned]";
  }
  EXPECT_EQ(outline_of(controller_->flattened_rows()), in_place);
  load();
  const auto reloaded = outline_of(controller_->flattened_rows());
  // Rows 0 to 7 are inbox and its placeholder, Projects, archive, Deep and its placeholder, "Old
  // plan" and Drafts. The six notes directly in Projects follow as rows 8 to 13.
  const std::vector<std::string> projects(reloaded.begin() + 8, reloaded.begin() + 14);
  EXPECT_EQ(projects, (std::vector<std::string>{"  apple [pinned]", "  Roadmap [pinned]", "  Aardvark", "  budget",
                                                "  Budget", "  Cashflow"}));
}

TEST_F(TreeLoadingCoreTest, AWorkspaceOrATagFilterNarrowsTheNotesToItsOwn) {
  make_notebook();
  // "Welcome" gets both the workspace and the tag, "Old plan" only the workspace, "Budget" and
  // "Monday" only the tag. The combined filter must therefore leave "Welcome" alone, and the tag
  // must not let "budget" through with "Budget".
  const models::Workspace work = provided(state_->labels().create_workspace("Work", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(done(state_->labels().add_workspace(old_plan_.id, work.id)));
  ASSERT_TRUE(done(state_->labels().add_workspace(welcome_.id, work.id)));
  const models::Tag urgent = provided(state_->labels().create_tag("urgent", std::nullopt));
  ASSERT_TRUE(done(state_->labels().add_tag(budget_upper_.id, urgent.id)));
  ASSERT_TRUE(done(state_->labels().add_tag(monday_.id, urgent.id)));
  ASSERT_TRUE(done(state_->labels().add_tag(welcome_.id, urgent.id)));

  make_controller();
  controller_->set_expanded_directories(opened());
  load();
  const auto everything = notes_listed(controller_->flattened_rows());
  // Of the 14 notes, the one in Drafts has no row.
  ASSERT_EQ(everything.size(), 13U) << "the drafts folder is shut";
  const auto folder_rows = [](const std::vector<TreeRow>& rows) {
    std::vector<std::string> folders;
    for (const auto& line : outline_of(rows)) {
      if (line.back() == '/') folders.push_back(line);
    }
    return folders;
  };
  // Taken before filtering, as the list of folders that each filter has to leave unchanged.
  const auto all_folders = folder_rows(controller_->flattened_rows());

  const struct {
    const char* what;
    NoteFilter filter;
    std::vector<std::string> notes;
  } cases[] = {
      {"the workspace", NoteFilter::for_workspace(work), {"Old plan", "Welcome [pinned]"}},
      {"the tag", NoteFilter::for_tag(urgent), {"Budget", "Welcome [pinned]", "Monday"}},
      {"the workspace and the tag", NoteFilter::for_workspace(work, urgent), {"Welcome [pinned]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wait(controller_->apply_filter(c.filter));
    EXPECT_FALSE(controller_->has_error()) << controller_->error().toStdString();
    EXPECT_FALSE(controller_->is_loading_filter());
    EXPECT_EQ(controller_->active_filter(), c.filter);
    std::vector<std::string> shown;
    for (const auto& line : outline_of(controller_->flattened_rows())) {
      // Drops folders, which end in "/", and placeholders, which end in ")". The indentation is
      // cut off but a pin mark stays: "  Budget" becomes "Budget".
      if (line.back() != '/' && line.back() != ')') shown.push_back(line.substr(line.find_first_not_of(' ')));
    }
    EXPECT_EQ(shown, c.notes);
    // Folders are listed whatever the filter.
    EXPECT_EQ(folder_rows(controller_->flattened_rows()), all_folders);

    // Clearing the filter must bring all 13 rows back in their order, and the next case then
    // starts from the full list.
    wait(controller_->apply_filter(NoteFilter::none()));
    EXPECT_EQ(notes_listed(controller_->flattened_rows()), everything);
  }
}

}  // namespace mw::test::tree_loading_core_tests
