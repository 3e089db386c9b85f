// Tags and workspaces, and the notes' links to them, pulled from the cloud
// through the C entries, against the hosted-backend emulator: labels
// paired by id, links found by note id then by exact name, a name that
// several local notes bear linking none, and nothing local removed. Every
// case runs for both kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;
using ffi::FfiSyncAllResult;

using Text = std::optional<std::string>;

// One of two interchangeable kinds handed to the fixture and cases as a template parameter. The
// cases reach the C entries, table names and texts only through these static members, so a member
// used by a case must exist under the same name and with the same meaning in the workspace struct
// too.
struct TagPullEntries {
  using Record = ffi::FfiTag;
  static constexpr const char* table = "tags";
  static constexpr const char* link_table = "note_tags";
  static constexpr const char* link_column = "tag_id";
  // Goes into the expected error and log texts, with a plain "s" added for the plural, and is also
  // how the last case tells the two kinds apart.
  static constexpr const char* noun = "tag";
  // A tag keeps its local spelling when only the letter case differs.
  static constexpr bool renames_case_only = false;
  static MwFuture* create(MwCore* core, MwBuffer name, MwBuffer description, MwBuffer color, MwBuffer icon) {
    return mw_core_create_tag(core, name, description, color, icon);
  }
  static MwFuture* pull(MwCore* core) { return mw_core_pull_all_tags_from_cloud(core); }
  static MwFuture* pull_links(MwCore* core) { return mw_core_pull_all_note_tags_from_cloud(core); }
  static MwFuture* link(MwCore* core, MwBuffer note_id, MwBuffer id) { return mw_core_add_note_tag(core, note_id, id); }
  // Hands back the Result itself, so a case can check that a label is absent as well as read its
  // fields.
  static Result<TagData> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_tag({.tag_id = id});
  }
  // Ids of the labels on one note, in the order the notebook gives them. A fetch that fails yields
  // an empty list, just as a note without labels does.
  static std::vector<std::string> linked(local::LocalBackend& notebook, const std::string& note_id) {
    std::vector<std::string> ids;
    if (auto labels = notebook.fetch_note_tags({.note_id = note_id})) {
      for (const auto& label : *labels) ids.push_back(label.id);
    }
    return ids;
  }
};

struct WorkspacePullEntries {
  using Record = ffi::FfiWorkspace;
  static constexpr const char* table = "workspaces";
  static constexpr const char* link_table = "note_workspaces";
  static constexpr const char* link_column = "workspace_id";
  static constexpr const char* noun = "workspace";
  // The pull takes the cloud's spelling here: a local "work" becomes "WORK", after which the two
  // sides are identical.
  static constexpr bool renames_case_only = true;
  static MwFuture* create(MwCore* core, MwBuffer name, MwBuffer description, MwBuffer color, MwBuffer icon) {
    return mw_core_create_workspace(core, name, description, color, icon);
  }
  static MwFuture* pull(MwCore* core) { return mw_core_pull_all_workspaces_from_cloud(core); }
  static MwFuture* pull_links(MwCore* core) { return mw_core_pull_all_note_workspaces_from_cloud(core); }
  static MwFuture* link(MwCore* core, MwBuffer note_id, MwBuffer id) {
    return mw_core_add_note_workspace(core, note_id, id);
  }
  static Result<WorkspaceData> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_workspace({.workspace_id = id});
  }
  static std::vector<std::string> linked(local::LocalBackend& notebook, const std::string& note_id) {
    std::vector<std::string> ids;
    if (auto labels = notebook.fetch_note_workspaces({.note_id = note_id})) {
      for (const auto& label : *labels) ids.push_back(label.id);
    }
    return ids;
  }
};

// Holds the local and the cloud side of each case: local_label and named_note go through the C
// entries, while the seed helpers put rows straight into the emulator. Call connect_as_user before
// seeding, since each seeded row carries the user id read there.
template <class Entries>
class FfiCloudLabelPull : public CloudTreeTest {
 protected:
  void connect_as_user() {
    auto client = signed_in_client();
    ASSERT_TRUE(client);
    // Read while the client is still at hand, because the next line moves it into the core. The
    // fallback is an empty id.
    user_id_ = client->user_id().value_or("");
    core_->core->connect_cloud(std::move(client), std::string(cloud_email));
  }

  // A local label made through the entry; its id.
  std::string local_label(std::string_view name, Text description = std::nullopt, Text color = std::nullopt,
                          Text icon = std::nullopt) {
    // Goes through the same create entry the application calls, so the label's id is the core's
    // own choice. A case that wants a pair on the cloud side seeds a row under the returned id.
    const Finished made =
        finish_buffer(Entries::create(core(), text(name), value(description), value(color), value(icon)));
    EXPECT_EQ(made.code, 0) << made.error().display();
    // A failed call carries an error instead of a record, so nothing is decoded then; the failure
    // is already reported and the case goes on with an empty id.
    return made.code == 0 ? made.template value<typename Entries::Record>().id : std::string();
  }

  // A field left at nullopt is left out of the row altogether instead of being set to null. That
  // is how a case describes a cloud label lacking, say, a description. json::array keeps the
  // single row wrapped in a list.
  void seed_label(const std::string& id, std::string_view name, Text description = std::nullopt,
                  Text color = std::nullopt, Text icon = std::nullopt) {
    nlohmann::json row = {{"id", id}, {"user_id", user_id_}, {"name", name}};
    if (description) row["description"] = *description;
    if (color) row["color"] = *color;
    if (icon) row["icon"] = *icon;
    emulator_.seed(Entries::table, nlohmann::json::array({row}));
  }
  // The directory_id is a fresh uuid that belongs to no local folder, so a local note can be
  // matched to this row only by its id or its name.
  void seed_cloud_note(const std::string& id, std::string_view name) {
    emulator_.seed("notes", nlohmann::json::array({{{"id", id},
                                                    {"user_id", user_id_},
                                                    {"directory_id", security::generate_uuid_v7()},
                                                    {"name", name}}}));
  }
  // The label's column name differs by kind, so it comes from the entries struct. Neither end
  // needs to exist: a case may link a note id that no side holds.
  void seed_link(const std::string& note_id, const std::string& label_id) {
    emulator_.seed(Entries::link_table, nlohmann::json::array({{{"note_id", note_id},
                                                                 {Entries::link_column, label_id},
                                                                 {"user_id", user_id_}}}));
  }

  // A note of `name` in `directory`, its file in a folder of its own so
  // that two notes may share a name.
  std::string named_note(const std::string& directory, std::string_view name) {
    const auto folder = notes_ / security::generate_uuid_v7();
    std::filesystem::create_directories(folder);
    const auto path = folder / (std::string(name) + ".md");
    const Finished made = finish_buffer(mw_core_create_note(core(), text(directory), text(name), text(path.string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.code == 0 ? made.template value<ffi::FfiNote>().id : std::string();
  }

  Finished pull() { return finish_buffer(Entries::pull(core())); }
  Finished pull_links() { return finish_buffer(Entries::pull_links(core())); }

  // Checks a whole answer, not just the three counts: a label pull must report no conflicts, no
  // directories and no stale snapshot. The code is asserted first because a failed call has no
  // result to decode. Error texts must be absent when nothing failed; when something did, the case
  // checks the texts itself.
  static void expect_counts(const Finished& finished, std::uint64_t synced, std::uint64_t skipped,
                            std::uint64_t failed) {
    ASSERT_EQ(finished.code, 0) << finished.error().display();
    const auto result = finished.value<FfiSyncAllResult>();
    EXPECT_EQ(result.synced, synced);
    EXPECT_EQ(result.skipped, skipped);
    EXPECT_EQ(result.failed, failed);
    EXPECT_EQ(result.conflicts_created, 0u);
    EXPECT_EQ(result.directories_synced, 0u);
    EXPECT_FALSE(result.snapshot_stale);
    if (failed == 0) {
      EXPECT_TRUE(result.errors.empty());
    }
  }

  // Counts the listings sent since the journal began. The path is matched by prefix: "notes"
  // counts a GET to "/rest/v1/notes" but not one to "/rest/v1/note_tags", so the link listing does
  // not disturb the count of note listings.
  std::size_t requests_to(std::string_view table) {
    const std::string path = "/rest/v1/" + std::string(table);
    std::size_t count = 0;
    for (const auto& entry : emulator_.journal().requests()) {
      if (entry.method == "GET" && entry.path.starts_with(path)) ++count;
    }
    return count;
  }

  // Empty until connect_as_user has run.
  std::string user_id_;
};

using LabelPullKinds = ::testing::Types<TagPullEntries, WorkspacePullEntries>;
// Each case below is compiled and run once per kind, with TypeParam naming the entries struct.
// Fixture members are reached through this-> because the base class depends on that parameter.
TYPED_TEST_SUITE(FfiCloudLabelPull, LabelPullKinds);

TYPED_TEST(FfiCloudLabelPull, CreatesMissingUpdatesChangedSkipsIdenticalAndKeepsLocalOnlyLabels) {
  this->connect_as_user();
  // All four fields are given the same values on both sides; one difference would turn the skip
  // into an update.
  const std::string same = this->local_label("same", "d", "#fff", "star");
  const std::string changed = this->local_label("before", "old text");
  const std::string local_only = this->local_label("mine");
  const std::string fresh = security::generate_uuid_v7();
  this->seed_label(same, "same", "d", "#fff", "star");
  // Absent cloud fields leave the local ones; present ones replace them.
  this->seed_label(changed, "after", std::nullopt, "#000");
  this->seed_label(fresh, "fresh", "made here", "#123", "leaf");

  // The label changed and the label fresh make 2 synced, and same makes 1 skipped. The label
  // local_only has no cloud row, so it is counted nowhere and only has to survive. The second pull
  // gives 1 and 2, because fresh is identical by then.
  this->expect_counts(this->pull(), 2, 1, 0);
  this->on_notebook([&](local::LocalBackend& notebook) {
    auto updated = TypeParam::read(notebook, changed);
    ASSERT_TRUE(updated) << updated.error().display();
    EXPECT_EQ(updated->name, "after");
    EXPECT_EQ(updated->description, Text("old text"));
    EXPECT_EQ(updated->color, Text("#000"));
    auto created = TypeParam::read(notebook, fresh);
    ASSERT_TRUE(created) << created.error().display();
    EXPECT_EQ(created->name, "fresh");
    EXPECT_EQ(created->description, Text("made here"));
    EXPECT_EQ(created->color, Text("#123"));
    EXPECT_EQ(created->icon, Text("leaf"));
    EXPECT_TRUE(TypeParam::read(notebook, local_only));
  });

  // The field the cloud lacks still differs, so that label counts again.
  this->expect_counts(this->pull(), 1, 2, 0);
}

// A tag keeps its local spelling, so every pull finds it different again; a
// workspace takes the cloud's, so the second pull finds it identical.
TYPED_TEST(FfiCloudLabelPull, ANameDifferingOnlyInLetterCaseIsAnUpdateUntilItIsTaken) {
  this->connect_as_user();
  const std::string id = this->local_label("work");
  this->seed_label(id, "WORK");
  this->expect_counts(this->pull(), 1, 0, 0);
  // A plain if on a constant: both branches compile for both kinds, and the kind decides which
  // count the second pull must give.
  if (TypeParam::renames_case_only) {
    this->expect_counts(this->pull(), 0, 1, 0);
  } else {
    this->expect_counts(this->pull(), 1, 0, 0);
  }
  this->on_notebook([&](local::LocalBackend& notebook) {
    auto label = TypeParam::read(notebook, id);
    ASSERT_TRUE(label) << label.error().display();
    EXPECT_EQ(label->name, TypeParam::renames_case_only ? "WORK" : "work");
  });
}

// Label names clash without regard to letter case, so "TAKEN" collides with the local "taken" just
// as an exact copy does. The call as a whole still succeeds: each clash becomes one failed count
// and one error text, and the label "fine" is made all the same.
TYPED_TEST(FfiCloudLabelPull, ANameAnotherLocalLabelBearsFailsThatLabelOnly) {
  this->connect_as_user();
  const std::string taken = this->local_label("taken");
  const std::string other = this->local_label("other");
  const std::string fresh = security::generate_uuid_v7();
  this->seed_label(fresh, "taken");   // cannot be made
  this->seed_label(other, "TAKEN");   // cannot be renamed
  this->seed_label(security::generate_uuid_v7(), "fine");

  const Finished pulled = this->pull();
  this->expect_counts(pulled, 1, 0, 2);
  const auto errors = pulled.template value<FfiSyncAllResult>().errors;
  ASSERT_EQ(errors.size(), 2u);
  const std::string noun = TypeParam::noun;
  // The two failures may come in either order. The first text decides which is taken for the add,
  // then both prefixes are checked, so two errors of the same sort would still fail the case. The
  // update's text quotes the cloud's name, 'TAKEN', not the local 'other'.
  const bool add_first = errors[0].starts_with("Failed to add " + noun + " 'taken': ");
  const std::string& add = add_first ? errors[0] : errors[1];
  const std::string& update = add_first ? errors[1] : errors[0];
  EXPECT_TRUE(add.starts_with("Failed to add " + noun + " 'taken': ")) << add;
  EXPECT_TRUE(update.starts_with("Failed to update " + noun + " 'TAKEN': ")) << update;
  this->on_notebook([&](local::LocalBackend& notebook) {
    EXPECT_FALSE(TypeParam::read(notebook, fresh));
    EXPECT_EQ(TypeParam::read(notebook, taken)->name, "taken");
    EXPECT_EQ(TypeParam::read(notebook, other)->name, "other");
  });
}

// Unlike a clash on one label, which leaves the code at 0, having no connection or no listing
// fails the entire call with code 1. The fault answers the listing of this kind's table with
// status 500.
TYPED_TEST(FfiCloudLabelPull, NotConnectedOrAFailedListingIsANetworkError) {
  this->expect_failure(this->pull(), FfiErrorKind::NetworkError, "Supabase not connected");
  this->connect_as_user();
  this->emulator_.add_fault({.method = "GET", .path = std::string("/rest/v1/") + TypeParam::table, .status = 500});
  const Finished failed = this->pull();
  ASSERT_EQ(failed.code, 1);
  EXPECT_EQ(failed.error().kind, FfiErrorKind::NetworkError);
  EXPECT_TRUE(failed.error().message.starts_with(std::string("Failed to fetch ") + TypeParam::noun +
                                                 "s from Supabase: "))
      << failed.error().message;
}

// By id, by exact name, unknown notes counted as skipped, an existing
// label kept as it is, and a second pull writing nothing more.
TYPED_TEST(FfiCloudLabelPull, LinksFindNotesByIdThenByNameAndRepeatsLeaveOneLink) {
  this->connect_as_user();
  // The note alpha has the same id on both sides. The note beta gets a cloud row under a different
  // id, so only its exact name can lead to the local one.
  const std::string by_id = this->named_note(this->root_, "alpha");
  const std::string by_name = this->named_note(this->root_, "beta");
  const std::string kept = this->local_label("kept");
  const std::string fresh = security::generate_uuid_v7();
  const std::string cloud_beta = security::generate_uuid_v7();
  const std::string gone = security::generate_uuid_v7();
  // The cloud name differs on purpose: a link pull may create a label it lacks, but it must not
  // update one that is already here.
  this->seed_label(kept, "renamed-in-cloud");
  this->seed_label(fresh, "fresh", "made here");
  this->seed_cloud_note(by_id, "alpha");
  this->seed_cloud_note(cloud_beta, "beta");
  this->seed_link(by_id, fresh);
  this->seed_link(cloud_beta, kept);
  this->seed_link(gone, fresh);  // a note neither side has

  // The links of by_id and by_name are made, and the one of gone is skipped. On the second pull
  // those two links already exist and are skipped as well, which gives 0 and 3. No label pull ran
  // before, so the link pull itself has to make fresh.
  this->expect_counts(this->pull_links(), 2, 1, 0);
  this->expect_counts(this->pull_links(), 0, 3, 0);
  this->on_notebook([&](local::LocalBackend& notebook) {
    EXPECT_EQ(TypeParam::linked(notebook, by_id), std::vector<std::string>{fresh});
    EXPECT_EQ(TypeParam::linked(notebook, by_name), std::vector<std::string>{kept});
    EXPECT_EQ(TypeParam::read(notebook, kept)->name, "kept");
    auto created = TypeParam::read(notebook, fresh);
    ASSERT_TRUE(created) << created.error().display();
    EXPECT_EQ(created->description, Text("made here"));
  });
}

TYPED_TEST(FfiCloudLabelPull, ANameSeveralLocalNotesBearLinksNeitherAndWarnsWithTheirIds) {
  this->connect_as_user();
  const std::string first = this->named_note(this->root_, "twin");
  // The second twin lies in another folder. The cloud row's id belongs to neither note, so the
  // search falls through to the name and finds two.
  const std::string second = this->named_note(this->folder(this->root_, "inner"), "twin");
  const std::string label = security::generate_uuid_v7();
  const std::string cloud_twin = security::generate_uuid_v7();
  this->seed_label(label, "shared");
  this->seed_cloud_note(cloud_twin, "twin");
  this->seed_link(cloud_twin, label);

  // Started before the pull, so that the warning is caught.
  LogCapture logs;
  this->expect_counts(this->pull_links(), 0, 1, 0);
  this->on_notebook([&](local::LocalBackend& notebook) {
    EXPECT_TRUE(TypeParam::linked(notebook, first).empty());
    EXPECT_TRUE(TypeParam::linked(notebook, second).empty());
  });
  const std::string text = logs.text();
  const auto warning = text.find("warning Skipping note " + std::string(TypeParam::noun) +
                                 "s - note name matches several local notes");
  ASSERT_NE(warning, std::string::npos) << text;
  // Cuts out the one line, so both ids must stand in the same warning and not just somewhere in
  // the log.
  const std::string line = text.substr(warning, text.find('\n', warning) - warning);
  EXPECT_NE(line.find(first), std::string::npos) << line;
  EXPECT_NE(line.find(second), std::string::npos) << line;
  // Note names stay out of every warning.
  std::size_t at = 0;
  while ((at = text.find("warning ", at)) != std::string::npos) {
    const std::string warned = text.substr(at, text.find('\n', at) - at);
    EXPECT_EQ(warned.find("twin"), std::string::npos) << warned;
    // Moves past the hit just examined; without it the search would find the same position again
    // and never end.
    ++at;
  }
}

TYPED_TEST(FfiCloudLabelPull, ALabelThatCannotBeMadeIsFailedAndNotLinked) {
  this->connect_as_user();
  // The note has the same id in the cloud, so finding it is no obstacle: only the label, whose
  // name is taken here, can stop the link.
  const std::string note = this->named_note(this->root_, "n");
  this->local_label("taken");
  const std::string cloud_label = security::generate_uuid_v7();
  this->seed_label(cloud_label, "taken");
  this->seed_cloud_note(note, "n");
  this->seed_link(note, cloud_label);

  const Finished pulled = this->pull_links();
  this->expect_counts(pulled, 0, 0, 1);
  const auto errors = pulled.template value<FfiSyncAllResult>().errors;
  ASSERT_EQ(errors.size(), 1u);
  // The link pull says "Failed to create", where the label pull says "Failed to add" for the same
  // clash.
  EXPECT_TRUE(errors[0].starts_with("Failed to create " + std::string(TypeParam::noun) + " 'taken'")) << errors[0];
  this->on_notebook([&](local::LocalBackend& notebook) { EXPECT_TRUE(TypeParam::linked(notebook, note).empty()); });
}

// Not connected: the tag link pull fails, the workspace one answers all
// zeros. No links: zeros too, and only the workspace pull spares itself
// the notes listing.
TYPED_TEST(FfiCloudLabelPull, NotConnectedAndNoLinksAnswerAsEachKindDoes) {
  const bool tags = std::string(TypeParam::noun) == "tag";
  const Finished offline = this->pull_links();
  if (tags) {
    this->expect_failure(offline, FfiErrorKind::NetworkError, "Supabase not connected");
  } else {
    this->expect_counts(offline, 0, 0, 0);
  }
  this->connect_as_user();
  this->expect_counts(this->pull_links(), 0, 0, 0);
  // The count covers the whole case, the attempt without a connection included: one notes listing
  // for tags, none for workspaces.
  EXPECT_EQ(this->requests_to("notes"), tags ? 1u : 0u);
}

}  // namespace
}  // namespace mw::test
