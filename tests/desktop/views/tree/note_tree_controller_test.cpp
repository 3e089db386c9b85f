// The sidebar tree's loading over providers the test answers: what a full
// load shows and keeps when a call fails, the sync flags filled in after
// the rows, the filter's labels and note ids, answers that come too late,
// and pins shown at once and confirmed one after another.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "desktop/views/tree/tree_row_model.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

namespace mw::test::tree_controller_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::TreeItem;
using views::tree::IdSet;
using views::tree::NoteFilter;
using views::tree::NoteTreeController;
using views::tree::NoteTreeProviders;
using views::tree::TreeRowModel;
using Ids = std::vector<std::string>;

// Exercises the sidebar tree's controller over one fake that plays all three providers, records
// calls in order and, unless set to answer at once, holds each answer until the test gives it. A
// load makes the five calls named here; in a plain load the rows then appear, and the sync lookups
// follow one by one. Filter tests add a workspace's note ids to this, and pin tests change rows
// first and let the notebook confirm later. Answers given by hand let a test stop halfway, swap
// their order or fail one, and see what the controller keeps.
constexpr std::array<std::string_view, 5> load_calls = {"fetch_root_directory", "load_full_tree", "all_note_tags",
                                                        "fetch_all_tags", "fetch_all_workspaces"};

// The id can be changed so that a second load can bring another root. Items belong to the tree
// through their parent ids, so they have to name the same root.
models::Directory root_folder(const std::string& id = "root") {
  models::Directory root;
  root.id = id;
  root.name = "Notes";
  return root;
}

TreeItem folder(const std::string& id, const std::string& name, const std::string& parent = "root") {
  return folder_item(id, name, parent);
}

// The sort order places the note among the notes of its folder. No alias and an empty alias are
// different inputs, and the filename preference test uses both.
TreeItem note(const std::string& id, std::int64_t sort_order, const std::string& folder_id = "root",
              std::optional<std::string> alias = std::nullopt) {
  models::Note made = note_named(id, folder_id);
  made.sort_order = sort_order;
  made.alias = std::move(alias);
  return TreeItem::note(made);
}

TreeItem pinned(TreeItem item) {
  std::get<TreeItem::NoteRow>(item.value).note.is_pinned = true;
  return item;
}

// The third and fifth fields stay empty here; full_tag() fills them for the cases that need a
// complete tag.
models::Tag tag(const std::string& id, const std::string& name, std::optional<std::string> color = std::nullopt) {
  return models::Tag{id, name, std::nullopt, std::move(color), std::nullopt};
}

models::Workspace workspace(const std::string& id, const std::string& name,
                            std::optional<std::string> color = std::nullopt) {
  return models::Workspace{id, name, std::nullopt, std::move(color), std::nullopt};
}

// The raw text is the same for every kind. Tests compare the shown error with message_for(), so
// they do not depend on the wording of the friendly sentence.
MarblewickError failure(MarblewickErrorKind kind = MarblewickErrorKind::database) { return {kind, "it broke"}; }

QString message_for(const MarblewickError& error) {
  const auto text = kit::UserFriendlyError::message(error);
  // Passes the length along with the data, so the conversion does not depend on a terminating
  // zero.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One fake stands behind all three providers, so the calls of a load, a filter and a pin land in a
// single record and their order can be compared.
class NoteTreeControllerTest : public ::testing::Test {
 protected:
  NoteTreeControllerTest()
      : controller_(NoteTreeProviders{fake_, fake_, fake_}, [this](const std::string& note_id) {
          // A note without a stored choice shows its filename: an empty map gives true for every
          // id, and only a stored false gives false.
          const auto stored = stored_show_filename_.find(note_id);
          return stored == stored_show_filename_.end() || stored->second;
        }) {
    // The tree most tests start from. The folder f1 is closed and holds x, so a plain load lists
    // f1, a, b and c.
    fake_.root = root_folder();
    // Folders first, then the notes by their sort position.
    fake_.items = {note("a", 0), note("b", 1), folder("f1", "Projects"), note("x", 0, "f1"), note("c", 2)};
  }
  // Whatever still waits ends before the controller goes.
  ~NoteTreeControllerTest() override { fake_.answer_all(); }
  // The callback holds this and the controller works on this fixture's fake, so a copy would still
  // act on the first object's members.
  NoteTreeControllerTest(const NoteTreeControllerTest&) = delete;
  NoteTreeControllerTest& operator=(const NoteTreeControllerTest&) = delete;

  // A load with every call answered, the sync lookups too.
  void load_all() {
    controller_.reload();
    // Answering one call can lead to the next, and the sync lookups begin only after the load's
    // own calls, so they are answered in this same step.
    fake_.answer_all();
  }
  // The load's five calls answered, the sync lookups left waiting.
  void answer_main_calls() {
    // Uses EXPECT and the call's name, so a load that asks for something else reports which call
    // was not waiting.
    for (const auto name : load_calls) EXPECT_TRUE(fake_.answer_oldest(name)) << name;
  }

  [[nodiscard]] Ids row_ids() const {
    // Holds folders and notes alike, as far as they are listed; the content of a closed folder is
    // missing.
    Ids ids;
    for (const auto& row : controller_.flattened_rows()) ids.push_back(row.id());
    return ids;
  }
  [[nodiscard]] Ids node_ids() const {
    Ids ids;
    for (const auto& node : controller_.tree_nodes()) ids.push_back(node.id);
    return ids;
  }
  // The note as its row shows it.
  [[nodiscard]] std::optional<models::Note> shown_note(const std::string& id) const {
    // Looks at listed rows only, so a note in a closed folder gives nullopt, just like an unknown
    // id. Tests that dereference the result need the note on screen.
    for (const auto& row : controller_.flattened_rows()) {
      if (const auto* node = row.as_node(); node != nullptr && node->id == id) return node->item.as_note();
    }
    return std::nullopt;
  }
  // Lists the calls of one name in the order made, whether answered or not. Repeated arguments
  // stay in, so a lookup made twice is noticed.
  [[nodiscard]] Ids arguments_of(std::string_view name) const {
    Ids arguments;
    for (const auto& call : fake_.calls()) {
      if (call.name == name) arguments.push_back(call.argument);
    }
    return arguments;
  }

  // The controller is declared after the fake and the stored choices because it uses both, and so
  // it is destroyed before them.
  FakeTreeProviders fake_;
  std::unordered_map<std::string, bool> stored_show_filename_;
  NoteTreeController controller_;
};

TEST_F(NoteTreeControllerTest, AFullLoadShowsTheTopLevelInOrderAndEndsTheInitialLoading) {
  EXPECT_TRUE(controller_.is_initial_loading());
  controller_.reload();
  for (const auto name : load_calls) {
    EXPECT_TRUE(controller_.is_initial_loading()) << "still loading before " << name << " answered";
    ASSERT_TRUE(fake_.answer_oldest(name)) << name;
  }

  EXPECT_FALSE(controller_.is_initial_loading());
  EXPECT_FALSE(controller_.has_error());
  EXPECT_TRUE(controller_.has_root_directory());
  EXPECT_EQ(controller_.root_directory()->id, "root");
  EXPECT_EQ(row_ids(), (Ids{"f1", "a", "b", "c"}));
  // The cache holds every item in the provider's order, x in its closed folder included, while the
  // rows put f1 first and leave x out.
  EXPECT_EQ(controller_.all_cached_tree_items(), fake_.items);
  Ids made;
  for (const auto& call : fake_.calls()) made.push_back(call.name);
  // The record goes on with the sync lookup that follows the load, so it is cut to the five calls.
  // Had fewer been made, resize() would add empty names and the comparison would fail.
  made.resize(load_calls.size());
  EXPECT_EQ(made, Ids(load_calls.begin(), load_calls.end()));
}

TEST_F(NoteTreeControllerTest, ProvidersThatAnswerAtOnceFinishTheLoadAndItsLookupsInsideTheCall) {
  // Each answer now arrives inside the call that asked for it, so the whole load runs nested in
  // reload(). State that an answer needs must be in place before its request is made.
  fake_.mode = FakeTreeProviders::Mode::immediate;
  fake_.sync_flags = {{"a", true}};
  fake_.fail("is_note_sync_enabled", "b", failure());

  controller_.reload();

  EXPECT_EQ(fake_.waiting(), 0u);
  EXPECT_FALSE(controller_.is_initial_loading());
  EXPECT_EQ(row_ids(), (Ids{"f1", "a", "b", "c"}));
  EXPECT_EQ(controller_.note_sync_state("a"), std::optional<bool>(true));
  EXPECT_FALSE(controller_.note_sync_state("b").has_value());
  // c has no entry among the flags and is answered with false. That is a known value, unlike b,
  // whose lookup failed and which stays unknown.
  EXPECT_EQ(controller_.note_sync_state("c"), std::optional<bool>(false));
  EXPECT_FALSE(controller_.has_error());
}

TEST_F(NoteTreeControllerTest, ARootWithoutChildrenLoadsAsAnEmptyTree) {
  // Neither item hangs under "root": the folder names a parent that is not there, and the note
  // lies in that folder. An empty tree is a good result and not an error.
  fake_.items = {folder("elsewhere", "Other", "another-root"), note("far", 0, "elsewhere")};

  load_all();

  EXPECT_TRUE(controller_.has_root_directory());
  EXPECT_TRUE(controller_.tree_nodes().empty());
  EXPECT_TRUE(controller_.flattened_rows().empty());
  EXPECT_FALSE(controller_.has_error());
  EXPECT_FALSE(controller_.is_initial_loading());
}

TEST_F(NoteTreeControllerTest, ExpandedFoldersAreOpenedAgainWithTheNewChildren) {
  load_all();
  controller_.set_expanded_directories(IdSet{"f1"});
  EXPECT_EQ(row_ids(), (Ids{"f1", "x", "a", "b", "c"}));
  // y joins f1 after the folder was opened. The next load has to keep the folder open and also
  // build its children from the new items.
  fake_.items.push_back(note("y", 1, "f1"));

  load_all();

  EXPECT_EQ(row_ids(), (Ids{"f1", "x", "y", "a", "b", "c"}));
}

// A failure at any of the five calls.
struct LoadFailure {
  // Names the call that fails and also serves as the test's name, for which GoogleTest accepts
  // letters, digits and underscores.
  const char* call;
  MarblewickErrorKind kind;

  // GoogleTest finds this function by argument type. Without it, a parameter would be printed as
  // raw bytes.
  friend void PrintTo(const LoadFailure& failure, std::ostream* out) { *out << failure.call; }
};

class NoteTreeLoadFailureTest : public NoteTreeControllerTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(NoteTreeLoadFailureTest, KeepsEverythingTheLastLoadShowedAndShowsTheMessage) {
  fake_.note_tags = {{"a", {tag("t1", "urgent")}}};
  fake_.tags = {tag("t1", "urgent")};
  fake_.workspaces = {workspace("w1", "Work")};
  load_all();
  // These are copies on purpose of the comparison below: a reference into the controller would
  // follow its changes and match whatever happened.
  const auto rows = controller_.flattened_rows();
  const auto nodes = controller_.tree_nodes();
  const auto items = controller_.all_cached_tree_items();
  const auto tags = controller_.all_tags();
  const auto workspaces = controller_.all_workspaces();

  // Everything differs in the second notebook, so any part taken over too early shows. If
  // fetch_all_workspaces fails, four good answers are already in and all of them have to be thrown
  // away; the five results are shown together or not at all.
  fake_.root = root_folder("root2");
  fake_.items = {note("new", 0, "root2")};
  fake_.note_tags = {{"new", {tag("t2", "later")}}};
  fake_.tags = {tag("t2", "later")};
  fake_.workspaces = {workspace("w2", "Home")};
  const MarblewickError error = failure(GetParam().kind);
  fake_.fail(GetParam().call, error);
  load_all();

  EXPECT_EQ(controller_.error(), message_for(error));
  EXPECT_TRUE(controller_.has_error());
  EXPECT_EQ(controller_.root_directory()->id, "root");
  EXPECT_EQ(controller_.flattened_rows(), rows);
  EXPECT_EQ(controller_.tree_nodes(), nodes);
  EXPECT_EQ(controller_.all_cached_tree_items(), items);
  EXPECT_EQ(controller_.note_tags("a"), (std::vector<models::Tag>{tag("t1", "urgent")}));
  // The new note's tags came with a good answer in most of the cases, yet they must not be mixed
  // into the old tree.
  EXPECT_TRUE(controller_.note_tags("new").empty());
  EXPECT_EQ(controller_.all_tags(), tags);
  EXPECT_EQ(controller_.all_workspaces(), workspaces);

  // The retry clears the message and shows the new notebook.
  fake_.stop_failing();
  load_all();
  EXPECT_FALSE(controller_.has_error());
  EXPECT_EQ(row_ids(), Ids{"new"});
}

TEST_P(NoteTreeLoadFailureTest, AFailedFirstLoadEndsTheInitialLoadingWithoutARoot) {
  const MarblewickError error = failure(GetParam().kind);
  fake_.fail(GetParam().call, error);
  QSignalSpy ended(&controller_, &NoteTreeController::isInitialLoadingChanged);

  load_all();

  EXPECT_EQ(controller_.error(), message_for(error));
  EXPECT_FALSE(controller_.is_initial_loading());
  // Even without a tree the first loading has to end, and it ends once; otherwise the sidebar
  // would go on showing that it loads.
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(controller_.has_root_directory());
  EXPECT_TRUE(controller_.tree_nodes().empty());
  EXPECT_TRUE(controller_.flattened_rows().empty());
  // No notes were taken over, so there is nothing to look up.
  EXPECT_EQ(fake_.count("is_note_sync_enabled"), 0u);
}

// Each call is paired with another kind of error, so the cases vary both the step at which the
// load stops and the message to be shown.
INSTANTIATE_TEST_SUITE_P(EachCall, NoteTreeLoadFailureTest,
                         ::testing::Values(LoadFailure{"fetch_root_directory", MarblewickErrorKind::database},
                                           LoadFailure{"load_full_tree", MarblewickErrorKind::network},
                                           LoadFailure{"all_note_tags", MarblewickErrorKind::permissionDenied},
                                           LoadFailure{"fetch_all_tags", MarblewickErrorKind::timeout},
                                           LoadFailure{"fetch_all_workspaces", MarblewickErrorKind::notFound}),
                         [](const ::testing::TestParamInfo<LoadFailure>& info) {
                           return std::string(info.param.call);
                         });

TEST_F(NoteTreeControllerTest, SyncLookupsStartOnlyAfterTheRowsAreShownAndRunOneAtATime) {
  fake_.sync_flags = {{"a", true}, {"x", true}};
  // Writes a line into the fake's own record when the signal comes, so its place among the
  // provider calls can be checked, and also whether the rows were already there.
  QObject::connect(&controller_, &NoteTreeController::treeLoaded,
                   [this] { fake_.note(controller_.flattened_rows().empty() ? "loaded without rows" : "rows shown"); });

  controller_.reload();
  answer_main_calls();

  EXPECT_FALSE(controller_.is_initial_loading()) << "the load ends before the lookups";
  EXPECT_EQ(fake_.record_texts(),
            (Ids{"fetch_root_directory()", "load_full_tree()", "all_note_tags()", "fetch_all_tags()",
                 "fetch_all_workspaces()", "rows shown", "is_note_sync_enabled(a)"}));
  // Each flag is unknown before its answer and known after it. b has no entry in the fake and
  // becomes a known false. x is looked up although its folder is closed, so the lookups do not
  // depend on what is listed.
  for (const auto& [id, expected] : std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", false}, {"x", true}}) {
    EXPECT_EQ(fake_.waiting(), 1u) << "one lookup at a time, at " << id;
    EXPECT_FALSE(controller_.note_sync_state(id).has_value()) << id;
    ASSERT_TRUE(fake_.answer_oldest("is_note_sync_enabled"));
    EXPECT_EQ(controller_.note_sync_state(id), std::optional<bool>(expected)) << id;
  }
  fake_.answer_all();
  // This is the order of the items with the folder left out, not the order of the rows.
  EXPECT_EQ(arguments_of("is_note_sync_enabled"), (Ids{"a", "b", "x", "c"}));
}

TEST_F(NoteTreeControllerTest, AFailedSyncLookupLeavesTheNoteUnknownUntilItsMenuAsksAgain) {
  fake_.sync_flags = {{"a", true}, {"b", true}, {"c", true}};
  fake_.fail("is_note_sync_enabled", "b", failure());

  load_all();

  EXPECT_FALSE(controller_.has_error());
  EXPECT_EQ(controller_.note_sync_state("a"), std::optional<bool>(true));
  EXPECT_FALSE(controller_.note_sync_state("b").has_value());
  EXPECT_EQ(controller_.note_sync_state("c"), std::optional<bool>(true)) << "the lookups go on past a failure";

  fake_.stop_failing();
  // The first request starts a lookup, as b is still unknown. The second finds it running and must
  // not start another.
  controller_.look_up_sync_state("b");
  controller_.look_up_sync_state("b");
  EXPECT_EQ(arguments_of("is_note_sync_enabled"), (Ids{"a", "b", "x", "c", "b"})) << "one retry while it runs";
  ASSERT_TRUE(fake_.answer_oldest("is_note_sync_enabled"));
  EXPECT_EQ(controller_.note_sync_state("b"), std::optional<bool>(true));

  controller_.look_up_sync_state("a");
  // Four lookups from the load and one retry for b make five; asking for a adds none, because its
  // flag is known.
  EXPECT_EQ(fake_.count("is_note_sync_enabled"), 5u) << "a known flag is not asked again";
}

TEST_F(NoteTreeControllerTest, AMenuOpeningDuringTheLoadsLookupAsksNoSecondTime) {
  controller_.reload();
  answer_main_calls();
  ASSERT_EQ(fake_.waiting_texts(), Ids{"is_note_sync_enabled(a)"});

  // The load's own lookup for a is still waiting, so its answer serves the menu too.
  controller_.look_up_sync_state("a");

  EXPECT_EQ(fake_.waiting_texts(), Ids{"is_note_sync_enabled(a)"});
  fake_.answer_all();
  EXPECT_EQ(arguments_of("is_note_sync_enabled"), (Ids{"a", "b", "x", "c"}));
}

TEST_F(NoteTreeControllerTest, FilenamePreferencesAreKeptForAliasedNotesOnly) {
  // The first two notes have no alias and must be missing from the result, although plain-stored
  // has a stored choice. The unstored alias gets the default of true. An empty alias still counts
  // as an alias, so its note is kept as well.
  fake_.items = {note("plain", 0), note("plain-stored", 1), note("aliased-stored", 2, "root", "Nice"),
                 note("aliased-unstored", 3, "root", "Also nice"), note("empty-alias", 4, "root", "")};
  stored_show_filename_ = {{"plain-stored", false}, {"aliased-stored", false}};

  load_all();

  EXPECT_EQ(controller_.filename_preferences(),
            (std::unordered_map<std::string, bool>{
                {"aliased-stored", false}, {"aliased-unstored", true}, {"empty-alias", true}}));
}

// The active filter's labels after a load that brought fresher ones.
struct FilterRefresh {
  const char* name;
  NoteFilter before;
  std::vector<models::Workspace> workspaces;
  std::vector<models::Tag> tags;
  NoteFilter after;
  // How many times the load may report a changed filter: 0 if the old label stays, 1 if it is
  // refreshed, even when workspace and tag change together.
  int changes;

  friend void PrintTo(const FilterRefresh& refresh, std::ostream* out) { *out << refresh.name; }
};

class NoteTreeFilterRefreshTest : public NoteTreeControllerTest, public ::testing::WithParamInterface<FilterRefresh> {};

TEST_P(NoteTreeFilterRefreshTest, FollowsRenamesOfPersonalWorkspacesAndTags) {
  fake_.workspaces = GetParam().workspaces;
  fake_.tags = GetParam().tags;
  controller_.set_active_filter(GetParam().before);
  // Ends the lookup that setting the filter may have started. The spy comes after this, so it
  // counts only what the load itself changes.
  fake_.answer_all();
  QSignalSpy changed(&controller_, &NoteTreeController::activeFilterChanged);

  load_all();

  EXPECT_EQ(controller_.active_filter(), GetParam().after);
  EXPECT_EQ(changed.count(), GetParam().changes);
}

// Marked as shared by the true flag and the team id at the end; a personal workspace has false and
// no id there, as in the first case below.
models::WorkspaceDisplayItem shared_item() {
  return models::WorkspaceDisplayItem{"w1", "Team", std::nullopt, "#00ff00", std::nullopt, true, "team-1"};
}

// All five fields are filled, so a refreshed label has to take over more than the name and the
// colour.
models::Workspace full_workspace() { return {"w1", "Office", "Where work is", "#112233", "briefcase"}; }
models::Tag full_tag() { return {"t1", "Urgent!", "Do first", "#ff0000", "flame"}; }

// A label is refreshed when the load brings the same id with a new name or, for a workspace, a new
// colour. A new description and star alone change nothing. A shared workspace stays as it is even
// if a personal one has its id w1, and a workspace or tag missing from the fresh lists keeps its
// filter.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteTreeFilterRefreshTest,
    ::testing::Values(FilterRefresh{"RenamedPersonalWorkspace",
                                    NoteFilter::for_workspace(workspace("w1", "Work", "#112233")),
                                    {workspace("w0", "Other"), full_workspace()},
                                    {},
                                    NoteFilter::for_workspace_item({"w1", "Office", "Where work is", "#112233",
                                                                    "briefcase", false, std::nullopt}),
                                    1},
                      FilterRefresh{"RecolouredPersonalWorkspace",
                                    NoteFilter::for_workspace(workspace("w1", "Work")),
                                    {workspace("w1", "Work", "#abcdef")},
                                    {},
                                    NoteFilter::for_workspace(workspace("w1", "Work", "#abcdef")),
                                    1},
                      FilterRefresh{"SameNameAndColourKeepsTheOldLabel",
                                    NoteFilter::for_workspace(workspace("w1", "Work")),
                                    {models::Workspace{"w1", "Work", "A new description", std::nullopt, "star"}},
                                    {},
                                    NoteFilter::for_workspace(workspace("w1", "Work")),
                                    0},
                      FilterRefresh{"SharedWorkspaceLeftAlone",
                                    NoteFilter::for_workspace_item(shared_item()),
                                    {workspace("w1", "Renamed", "#000000")},
                                    {},
                                    NoteFilter::for_workspace_item(shared_item()),
                                    0},
                      FilterRefresh{"DeletedWorkspaceKept",
                                    NoteFilter::for_workspace(workspace("w1", "Work")),
                                    {workspace("w2", "Home")},
                                    {},
                                    NoteFilter::for_workspace(workspace("w1", "Work")),
                                    0},
                      FilterRefresh{"NoWorkspacesKeepsTheFilter",
                                    NoteFilter::for_workspace(workspace("w1", "Work")),
                                    {},
                                    {},
                                    NoteFilter::for_workspace(workspace("w1", "Work")),
                                    0},
                      FilterRefresh{"RenamedTag",
                                    NoteFilter::for_tag(tag("t1", "urgent", "#ff0000")),
                                    {},
                                    {tag("t0", "other"), full_tag()},
                                    NoteFilter::for_tag(full_tag()),
                                    1},
                      FilterRefresh{"DeletedTagKept",
                                    NoteFilter::for_tag(tag("t1", "urgent")),
                                    {},
                                    {tag("t2", "later")},
                                    NoteFilter::for_tag(tag("t1", "urgent")),
                                    0},
                      FilterRefresh{
                          "WorkspaceAndTagRenamedAtOnce",
                          NoteFilter::for_workspace(workspace("w1", "Work", "#112233"), tag("t1", "urgent", "#ff0000")),
                          {full_workspace()},
                          {full_tag()},
                          NoteFilter::for_workspace(full_workspace(), full_tag()),
                          1}),
    [](const ::testing::TestParamInfo<FilterRefresh>& info) { return std::string(info.param.name); });

TEST_F(NoteTreeControllerTest, ARefreshedWorkspaceFilterIsAppliedWithTheNewLabel) {
  fake_.workspaces = {workspace("w1", "Office")};
  fake_.workspace_note_ids = {{"w1", {"b"}}};
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "Work")));
  fake_.answer_all();

  load_all();

  EXPECT_EQ(controller_.active_filter().workspace->name, "Office");
  // b is the one note in w1. The folder f1 stays although its note x is not in the workspace: the
  // filter hides notes, not folders.
  EXPECT_EQ(row_ids(), (Ids{"f1", "b"}));
  EXPECT_FALSE(controller_.is_loading_filter());
}

// Whether the older of two answers brings data or a failure, the newer
// answer stays.
class NoteTreeStaleAnswerTest : public NoteTreeControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoteTreeStaleAnswerTest, AnOlderLoadAnsweredLastIsDropped) {
  const bool older_fails = GetParam();
  // Puts the older notebook into the fake. It is used twice because the older load is answered in
  // two parts, with the newer notebook in between.
  const auto older_data = [this] {
    fake_.items = {note("older", 0)};
    fake_.tags = {tag("t-old", "old")};
  };

  // The older load is halfway when the newer one starts and answers in full.
  older_data();
  controller_.reload();
  ASSERT_TRUE(fake_.answer_oldest("fetch_root_directory"));
  ASSERT_TRUE(fake_.answer_oldest("load_full_tree"));
  controller_.reload();
  fake_.items = {note("newer", 0)};
  fake_.tags = {tag("t-new", "new")};
  // Picks the newer load's call where both loads may have one of the same name open.
  for (const auto name : load_calls) ASSERT_TRUE(fake_.answer(*fake_.newest_waiting(name))) << name;
  ASSERT_EQ(row_ids(), Ids{"newer"});

  older_data();
  // The older load has had its first two answers, so this failure hits the next one it still
  // needs. Neither its data nor its error may reach the tree.
  if (older_fails) fake_.fail("all_note_tags", failure());
  // Finishes the rest of the older load and the newer load's sync lookups together.
  fake_.answer_all();

  EXPECT_EQ(row_ids(), Ids{"newer"});
  EXPECT_EQ(controller_.all_tags(), (std::vector<models::Tag>{tag("t-new", "new")}));
  EXPECT_FALSE(controller_.has_error());
  EXPECT_FALSE(controller_.is_initial_loading());
}

TEST_P(NoteTreeStaleAnswerTest, AnOlderFilterAnsweredLastIsDropped) {
  const bool older_fails = GetParam();
  fake_.workspace_note_ids = {{"w1", {"a"}}, {"w2", {"c"}}};
  load_all();
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "One")));
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w2", "Two")));

  // Answers w2, the filter set last, before w1. What still waits under this name is then the
  // outdated lookup.
  ASSERT_TRUE(fake_.answer(*fake_.newest_waiting("fetch_note_ids_in_workspace")));
  const auto index = fake_.oldest_waiting("fetch_note_ids_in_workspace");
  ASSERT_TRUE(index.has_value());
  if (older_fails) {
    fake_.answer(*index, failure());
  } else {
    fake_.answer(*index);
  }

  // The ids have to belong to the active filter. Taking w1's late answer would list a under the
  // filter for w2.
  EXPECT_EQ(controller_.filtered_workspace_note_ids(), IdSet{"c"});
  EXPECT_EQ(row_ids(), (Ids{"f1", "c"}));
  EXPECT_FALSE(controller_.is_loading_filter());
  EXPECT_FALSE(controller_.has_error());
}

INSTANTIATE_TEST_SUITE_P(OlderAnswer, NoteTreeStaleAnswerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Fails" : "BringsData");
                         });

TEST_F(NoteTreeControllerTest, ANoteThatGainsATagPassesTheTagFilterAfterTheNextLoad) {
  fake_.note_tags = {{"a", {tag("t1", "urgent")}}};
  fake_.tags = {tag("t1", "urgent")};
  load_all();
  controller_.set_active_filter(NoteFilter::for_tag(tag("t1", "urgent")));
  ASSERT_EQ(row_ids(), (Ids{"f1", "a"}));
  const std::string key_before = controller_.current_filter_cache_key();

  // Same filter, same (zero) workspace id count: only the note's tags differ.
  fake_.note_tags = {{"a", {tag("t1", "urgent")}}, {"c", {tag("t1", "urgent")}}};
  load_all();

  EXPECT_EQ(row_ids(), (Ids{"f1", "a", "c"}));
  // A key made of the filter and the number of workspace ids would be equal before and after, and
  // rows cached under it would hide c. The notes' tags have to be part of it.
  EXPECT_NE(controller_.current_filter_cache_key(), key_before);
}

TEST_F(NoteTreeControllerTest, OtherWorkspaceIdsAtAnEqualCountAreShown) {
  fake_.workspace_note_ids = {{"w1", {"a"}}};
  load_all();
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "Work")));
  fake_.answer_all();
  ASSERT_EQ(row_ids(), (Ids{"f1", "a"}));

  // One id before and one after, so a check by count would go on showing a. The ids themselves
  // have to be compared.
  fake_.workspace_note_ids = {{"w1", {"b"}}};
  load_all();

  EXPECT_EQ(row_ids(), (Ids{"f1", "b"}));
}

TEST_F(NoteTreeControllerTest, AWorkspaceFilterShowsEveryNoteWhileItsIdsLoadThenOnlyItsOwn) {
  // "not-here" is in the workspace but not in the tree, and it must be passed over without a row
  // or an error.
  fake_.workspace_note_ids = {{"w1", {"b", "x", "not-here"}}};
  load_all();
  controller_.set_expanded_directories(IdSet{"f1"});

  // No note carries the tag t1. If the tag were applied while the ids are loading, the folder
  // alone would be left.
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "Work"), tag("t1", "urgent")));
  EXPECT_TRUE(controller_.is_loading_filter());
  EXPECT_EQ(row_ids(), (Ids{"f1", "x", "a", "b", "c"})) << "the tag is not looked at while loading";

  // The workspace filter alone now.
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "Work")));
  fake_.answer_all();
  EXPECT_FALSE(controller_.is_loading_filter());
  // f1 is open, so its note x is tested as well and passes with b; a and c are not in the
  // workspace.
  EXPECT_EQ(row_ids(), (Ids{"f1", "x", "b"}));
}

TEST_F(NoteTreeControllerTest, TheFirstLoadEndsOnlyWhenItsWorkspaceFilterHasItsIds) {
  fake_.workspace_note_ids = {{"w1", {"a"}}};
  // Set before there is any tree. The ids answered here do not spare the coming load its own
  // lookup.
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "Work")));
  fake_.answer_all();

  controller_.reload();
  answer_main_calls();
  // All five calls are answered, but with a workspace filter the load also waits for fresh ids.
  // Ending here would show every note for a moment and then hide most of them.
  EXPECT_TRUE(controller_.is_initial_loading());
  EXPECT_TRUE(controller_.is_loading_filter());
  ASSERT_TRUE(fake_.answer_oldest("fetch_note_ids_in_workspace"));

  EXPECT_FALSE(controller_.is_initial_loading());
  EXPECT_EQ(row_ids(), (Ids{"f1", "a"}));
}

TEST_F(NoteTreeControllerTest, AFailedWorkspaceLookupEmptiesTheIdsAndShowsTheMessage) {
  fake_.workspace_note_ids = {{"w1", {"a"}}, {"w2", {"b"}}};
  load_all();
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "Work")));
  fake_.answer_all();
  // The ids of w1 are in place first, so the empty set below is the result of the failure and not
  // just the starting state.
  ASSERT_EQ(controller_.filtered_workspace_note_ids(), IdSet{"a"});

  const MarblewickError error = failure(MarblewickErrorKind::network);
  fake_.fail("fetch_note_ids_in_workspace", error);
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w2", "Home")));
  fake_.answer_all();

  // Keeping the ids of w1 would list its notes under the filter for w2, so the set is emptied and
  // no note passes.
  EXPECT_TRUE(controller_.filtered_workspace_note_ids().empty());
  EXPECT_FALSE(controller_.is_loading_filter());
  EXPECT_EQ(controller_.error(), message_for(error));
  EXPECT_EQ(row_ids(), Ids{"f1"}) << "folders only";
}

TEST_F(NoteTreeControllerTest, AFilterWithoutWorkspaceClearsTheLastError) {
  load_all();
  fake_.fail("fetch_note_ids_in_workspace", failure());
  controller_.set_active_filter(NoteFilter::for_workspace(workspace("w1", "Work")));
  fake_.answer_all();
  ASSERT_TRUE(controller_.has_error());

  // A filter by tag alone needs no answer from a provider, so the checks follow without answering
  // anything: the old error and the loading state end inside this call.
  controller_.set_active_filter(NoteFilter::for_tag(tag("t1", "urgent")));

  EXPECT_FALSE(controller_.has_error());
  EXPECT_TRUE(controller_.filtered_workspace_note_ids().empty());
  EXPECT_FALSE(controller_.is_loading_filter());
}

TEST_F(NoteTreeControllerTest, TwoPinsShowAtOnceAndAreConfirmedOneAfterTheOther) {
  load_all();

  // c is pinned before b, yet b is listed first below: among pinned notes the sort order decides,
  // not the order of the clicks.
  controller_.toggle_pin(*shown_note("c"));
  controller_.toggle_pin(*shown_note("b"));

  EXPECT_EQ(row_ids(), (Ids{"f1", "b", "c", "a"}));
  EXPECT_TRUE(shown_note("b")->is_pinned);
  EXPECT_TRUE(shown_note("c")->is_pinned);
  EXPECT_EQ(fake_.waiting_texts(), Ids{"toggle_note_pin(c)"}) << "the second waits for the first";
  EXPECT_TRUE(controller_.mutations_pending());

  ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin"));
  // The answer for c is what sends the request for b, so the notebook never has two pins open at
  // once here.
  EXPECT_EQ(fake_.waiting_texts(), Ids{"toggle_note_pin(b)"});
  ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin"));

  EXPECT_FALSE(controller_.mutations_pending());
  // The rows already showed both pins, so the confirmations must not move anything.
  EXPECT_EQ(row_ids(), (Ids{"f1", "b", "c", "a"}));
  EXPECT_EQ(fake_.count("fetch_root_directory"), 1u) << "a confirmed pin needs no reload";
}

// What the notebook answers to a pin: the state asked for, or the other.
class NoteTreePinAnswerTest : public NoteTreeControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoteTreePinAnswerTest, TheTreeKeepsWhatTheNotebookAnswers) {
  const bool answer = GetParam();
  load_all();
  // The tree shows c as pinned before this answer comes. If the notebook says false, c goes back
  // to its old place without an error, because the answer itself was a good one.
  fake_.pinned_answers = {{"c", answer}};

  controller_.toggle_pin(*shown_note("c"));
  ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin"));

  EXPECT_EQ(shown_note("c")->is_pinned, answer);
  EXPECT_EQ(row_ids(), answer ? (Ids{"f1", "c", "a", "b"}) : (Ids{"f1", "a", "b", "c"}));
  EXPECT_FALSE(controller_.has_error());
}

INSTANTIATE_TEST_SUITE_P(Answers, NoteTreePinAnswerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Pinned" : "NotPinned");
                         });

TEST_F(NoteTreeControllerTest, AFailedPinAloneIsUndoneAndShowsTheMessage) {
  load_all();
  const MarblewickError error = failure(MarblewickErrorKind::permissionDenied);

  controller_.toggle_pin(*shown_note("c"));
  // The error is given to this one call, so the fake keeps no standing failure that could also hit
  // other calls.
  ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin", error));

  EXPECT_EQ(row_ids(), (Ids{"f1", "a", "b", "c"}));
  EXPECT_FALSE(shown_note("c")->is_pinned);
  EXPECT_EQ(controller_.error(), message_for(error));
  EXPECT_EQ(fake_.count("fetch_root_directory"), 1u) << "undone by hand, not by a reload";
}

TEST_F(NoteTreeControllerTest, AFailedPinAfterAnotherPinEndsInOneReloadThenTheMessage) {
  load_all();
  const MarblewickError error = failure(MarblewickErrorKind::network);

  // Two pins are open when the first fails. Putting back the rows from before c's pin would also
  // lose b's, so here the tree is loaded again instead.
  controller_.toggle_pin(*shown_note("c"));
  controller_.toggle_pin(*shown_note("b"));
  ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin", error));
  EXPECT_EQ(fake_.count("fetch_root_directory"), 1u) << "no reload while a pin is still queued";
  EXPECT_EQ(fake_.waiting_texts(), Ids{"toggle_note_pin(b)"});
  ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin"));
  // Answers the reload that began when the queue ran empty, with its sync lookups.
  fake_.answer_all();

  EXPECT_EQ(fake_.count("fetch_root_directory"), 2u) << "one full reload once the queue is empty";
  EXPECT_EQ(row_ids(), (Ids{"f1", "b", "a", "c"})) << "what the notebook holds";
  // A good load clears the last error, so the message has to be set after the reload or it would
  // vanish with it.
  EXPECT_EQ(controller_.error(), message_for(error));
  EXPECT_FALSE(controller_.mutations_pending());
}

TEST_F(NoteTreeControllerTest, APinMovesATopLevelNoteWithOneMove) {
  load_all();
  auto& model = const_cast<TreeRowModel&>(controller_.model());
  // The spies start after the load, so they see the pin's changes alone. A single move lets a view
  // keep its row items, while a reset or a removal with an insertion would build them again.
  QSignalSpy moved(&model, &TreeRowModel::rowsMoved);
  QSignalSpy reset(&model, &TreeRowModel::modelReset);
  QSignalSpy inserted(&model, &TreeRowModel::rowsInserted);
  QSignalSpy removed(&model, &TreeRowModel::rowsRemoved);

  controller_.toggle_pin(*shown_note("c"));

  // c goes from the last place to the first place after the folder, which one move can express.
  EXPECT_EQ(row_ids(), (Ids{"f1", "c", "a", "b"}));
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(removed.count(), 0);
}

TEST_F(NoteTreeControllerTest, APinInsideAFolderChangesTheFlagButNotThePlace) {
  fake_.items.push_back(note("y", 1, "f1"));
  load_all();
  controller_.set_expanded_directories(IdSet{"f1"});
  ASSERT_EQ(row_ids(), (Ids{"f1", "x", "y", "a", "b", "c"}));

  controller_.toggle_pin(*shown_note("y"));

  // The new flag is shown, but y stays behind x. Pinned notes come first at the top level only;
  // inside f1 the sort order alone decides.
  EXPECT_TRUE(shown_note("y")->is_pinned);
  EXPECT_EQ(row_ids(), (Ids{"f1", "x", "y", "a", "b", "c"}));
}

}  // namespace mw::test::tree_controller_tests
