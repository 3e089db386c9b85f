// Tags and workspaces pushed to the cloud and their deletions told to it,
// through the C entries, against the hosted-backend emulator: pairing by
// name in full lower case, the local label re-keyed to the hosted id with
// its links in one transaction, and the texts of each failure. Every case
// runs for both kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiSyncResult;

// The tag side of the push cases. Both entries structs must offer the same static names, because
// the cases are written once against TypeParam.
struct TagEntries {
  static constexpr const char* table = "tags";
  static constexpr const char* link_table = "NoteTag";
  // The local database's own table, which the re-key case puts a trigger on; the hosted table is
  // the one in the member table.
  static constexpr const char* local_table = "Tag";
  static constexpr const char* noun = "tag";
  static MwFuture* create(MwCore* core, MwBuffer name, MwBuffer description, MwBuffer color, MwBuffer icon) {
    return mw_core_create_tag(core, name, description, color, icon);
  }
  static MwFuture* link(MwCore* core, MwBuffer note_id, MwBuffer id) { return mw_core_add_note_tag(core, note_id, id); }
  static MwFuture* push(MwCore* core, MwBuffer id) { return mw_core_sync_tag_to_cloud(core, id); }
  static MwFuture* remove(MwCore* core, MwBuffer id) { return mw_core_sync_tag_deletion_to_cloud(core, id); }
  // Ids of the notes that bear the label. A failed fetch is reported as a test failure and gives
  // an empty list. The order is the notebook's, so a caller expecting several ids sorts them
  // first.
  static std::vector<std::string> note_ids(local::LocalBackend& notebook, const std::string& id) {
    std::vector<std::string> ids;
    auto notes = notebook.fetch_notes_by_tag({.tag_id = id});
    EXPECT_TRUE(notes) << notes.error().display();
    if (notes) {
      for (const Note& note : *notes) ids.push_back(note.id);
    }
    return ids;
  }
  // An error of any sort counts as not there.
  static bool exists(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_tag({.tag_id = id}).has_value();
  }
};

struct WorkspaceEntries {
  static constexpr const char* table = "workspaces";
  static constexpr const char* link_table = "NoteWorkspace";
  static constexpr const char* local_table = "Workspace";
  static constexpr const char* noun = "workspace";
  static MwFuture* create(MwCore* core, MwBuffer name, MwBuffer description, MwBuffer color, MwBuffer icon) {
    return mw_core_create_workspace(core, name, description, color, icon);
  }
  static MwFuture* link(MwCore* core, MwBuffer note_id, MwBuffer id) {
    return mw_core_add_note_workspace(core, note_id, id);
  }
  static MwFuture* push(MwCore* core, MwBuffer id) { return mw_core_sync_workspace_to_cloud(core, id); }
  static MwFuture* remove(MwCore* core, MwBuffer id) { return mw_core_sync_workspace_deletion_to_cloud(core, id); }
  static std::vector<std::string> note_ids(local::LocalBackend& notebook, const std::string& id) {
    std::vector<std::string> ids;
    auto notes = notebook.fetch_notes_by_workspace({.workspace_id = id});
    EXPECT_TRUE(notes) << notes.error().display();
    if (notes) {
      for (const Note& note : *notes) ids.push_back(note.id);
    }
    return ids;
  }
  static bool exists(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_workspace({.workspace_id = id}).has_value();
  }
};

// Maps a kind to the record its create entry answers with. The general template has no body, so a
// kind without a specialisation does not compile.
template <class Entries>
struct LabelRecord;
template <>
struct LabelRecord<TagEntries> {
  using type = ffi::FfiTag;
};
template <>
struct LabelRecord<WorkspaceEntries> {
  using type = ffi::FfiWorkspace;
};

// Joins a real notebook to the emulator. Connecting is left to each case, since one of them needs
// a core that never connected; the hosted rows need the user id that connect stores, so they are
// seeded after it.
template <class Entries>
class FfiCloudLabelPush : public CloudBoundaryTest {
 protected:
  // The notebook has to be adopted before its root id can be read, and the notes directory must
  // exist before linked_note puts files there.
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
    fs::create_directories(dir_ / "notes");
  }

  void connect() {
    auto client = signed_in_client();
    ASSERT_TRUE(client);
    // Taken before the client is moved into the core below.
    user_id_ = client->user_id().value_or("");
    core_->core->connect_cloud(std::move(client), std::string(cloud_email));
  }

  // Colour and icon are never given, which lets the insert case check that absent fields are left
  // out of the request.
  std::string label(std::string_view name, std::optional<std::string> description = std::nullopt) {
    const Finished made =
        finish_buffer(Entries::create(core(), text(name), value(description), value(std::optional<std::string>()),
                                      value(std::optional<std::string>())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.code == 0 ? made.value<typename LabelRecord<Entries>::type>().id : std::string();
  }

  // Makes a note and ties it to the label through the entries. The file is named after the note
  // and all of them share one directory, so a case needs a different name for each note.
  std::string linked_note(std::string_view name, const std::string& label_id) {
    const auto path = dir_ / "notes" / (std::string(name) + ".md");
    const Finished made = finish_buffer(mw_core_create_note(core(), text(root_), text(name), text(path.string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    const std::string id = made.value<ffi::FfiNote>().id;
    EXPECT_EQ(finish_void(Entries::link(core(), text(id), text(label_id))).code, 0);
    return id;
  }

  // Puts a row straight into the hosted table, so it leaves no POST from the core in the counts
  // taken by label_requests.
  void seed_hosted(const std::string& id, std::string_view name, std::optional<std::string> description) {
    nlohmann::json row = {{"id", id}, {"user_id", user_id_}, {"name", name}};
    if (description) row["description"] = *description;
    emulator_.seed(Entries::table, nlohmann::json::array({row}));
  }

  std::vector<cloud::Row> hosted() { return emulator_.rows(Entries::table); }

  // Bodies of the requests sent to this kind's own table. The path must be equal, not just begin
  // alike. The size of the list is the number of such requests, and a body can be parsed to see
  // which fields were sent.
  std::vector<std::string> label_requests(std::string_view method) {
    std::vector<std::string> bodies;
    for (const auto& entry : emulator_.journal().requests()) {
      if (entry.method == method && entry.path == std::string("/rest/v1/") + Entries::table)
        bodies.push_back(entry.body);
    }
    return bodies;
  }

  Finished push_call(const std::string& id) { return finish_buffer(Entries::push(core(), text(id))); }

  std::string root_;
  std::string user_id_;
};

using Kinds = ::testing::Types<TagEntries, WorkspaceEntries>;
TYPED_TEST_SUITE(FfiCloudLabelPush, Kinds);

// A code of 0 alone does not prove a push: a skipped one answers 0 too, so the variant has to be
// looked at.
bool is_success(const FfiSyncResult& result) { return std::holds_alternative<FfiSyncResult::Success>(result.value); }

TYPED_TEST(FfiCloudLabelPush, FirstPushInsertsUnderTheLocalIdThenUpdatesWithoutReKeying) {
  this->connect();
  const std::string id = this->label("Reading", "books");
  const std::string note = this->linked_note("n", id);

  const Finished pushed = this->push_call(id);
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_TRUE(is_success(pushed.template value<FfiSyncResult>()));

  const auto rows = this->hosted();
  ASSERT_EQ(rows.size(), 1u);
  // With no hosted label to pair with, the row is inserted under the local id, so nothing needs
  // re-keying and the note's link stays valid.
  EXPECT_EQ(rows[0]["id"], id);
  EXPECT_EQ(rows[0]["name"], "Reading");
  EXPECT_EQ(rows[0]["description"], "books");
  EXPECT_EQ(rows[0]["user_id"], this->user_id_);
  const auto inserts = this->label_requests("POST");
  ASSERT_EQ(inserts.size(), 1u);
  const auto insert = nlohmann::json::parse(inserts[0]);
  EXPECT_FALSE(insert.contains("color"));  // absent fields are not sent
  EXPECT_FALSE(insert.contains("icon"));
  // A single first push sends the insert and then one metadata update.
  EXPECT_EQ(this->label_requests("PATCH").size(), 1u);
  this->on_notebook([&](local::LocalBackend& notebook) {
    EXPECT_EQ(TypeParam::note_ids(notebook, id), std::vector<std::string>{note});
  });

  // Pushed again: paired by name, same id, no second insert.
  ASSERT_EQ(this->push_call(id).code, 0);
  EXPECT_EQ(this->label_requests("POST").size(), 1u);
  EXPECT_EQ(this->hosted().size(), 1u);
}

// Names that differ in letter case only, the full Unicode mapping
// included, pair; the local label takes the hosted id with its notes.
TYPED_TEST(FfiCloudLabelPush, ANameEqualInFullLowerCasePairsAndReKeysWithTheLinks) {
  // The hosted spelling and the local one, equal once lower-cased. "ÉTÉ" against "été" needs more
  // than ASCII rules, and the last pair needs a mapping that turns one character into two.
  struct Case {
    const char* hosted;
    const char* local;
  };
  // Local names refuse combining marks, so the dotted capital I is the
  // local side of the last pair: it lower-cases to "i" and U+0307.
  const Case cases[] = {{"Work", "work"}, {"ÉTÉ", "été"}, {"i\u0307", "İ"}};
  // All rounds share one connection and one emulator, so hosted rows and journal entries of
  // earlier rounds are still there in later ones.
  this->connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    const std::string cloud_id = security::generate_uuid_v7();
    this->seed_hosted(cloud_id, c.hosted, std::string("hosted text"));
    const std::string id = this->label(c.local);
    const std::string note_a = this->linked_note(std::string("a-") + c.local, id);
    const std::string note_b = this->linked_note(std::string("b-") + c.local, id);
    // The number of inserts so far, to be compared after the push.
    const auto posts = this->label_requests("POST").size();

    const Finished pushed = this->push_call(id);
    ASSERT_EQ(pushed.code, 0) << pushed.error().display();
    EXPECT_TRUE(is_success(pushed.template value<FfiSyncResult>()));
    EXPECT_EQ(this->label_requests("POST").size(), posts);  // nothing inserted

    for (const auto& row : this->hosted()) {
      // Passes over the rows that belong to other rounds.
      if (row["id"] != cloud_id) continue;
      // The pair keeps the hosted id but takes the local spelling of the name, for example "work"
      // in place of "Work".
      EXPECT_EQ(row["name"], c.local);
      EXPECT_EQ(row["description"], "hosted text");  // the local label has none to send
    }
    this->on_notebook([&](local::LocalBackend& notebook) {
      // The old id must be gone, not left beside the new one, and both notes must hang on the
      // hosted id.
      EXPECT_FALSE(TypeParam::exists(notebook, id));
      ASSERT_TRUE(TypeParam::exists(notebook, cloud_id));
      auto notes = TypeParam::note_ids(notebook, cloud_id);
      std::sort(notes.begin(), notes.end());
      std::vector<std::string> expected{note_a, note_b};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(notes, expected);
    });
  }
}

// A label renamed here pairs with its own row, not with a new insert under
// an id the cloud already holds; a twin named as the new name is left be.
TYPED_TEST(FfiCloudLabelPush, ARenamedLabelKeepsItsIdAndTakesItsNewName) {
  this->connect();
  const std::string id = this->label("renamed");
  // The row has the same id as the local label but still its former name. The twin added next
  // matches the new name in lower case, so pairing by name alone would pick the wrong row; the id
  // has to win.
  this->seed_hosted(id, "original", std::nullopt);
  const std::string twin = security::generate_uuid_v7();
  this->seed_hosted(twin, "Renamed", std::nullopt);
  const Finished pushed = this->push_call(id);
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_TRUE(is_success(pushed.template value<FfiSyncResult>()));
  EXPECT_TRUE(this->label_requests("POST").empty());
  std::map<std::string, std::string> names;
  for (const auto& row : this->hosted())
    names[row["id"].template get<std::string>()] = row["name"].template get<std::string>();
  // Both rows are compared at once, which shows that the label's own row was renamed and the twin
  // kept its spelling.
  EXPECT_EQ(names, (std::map<std::string, std::string>{{id, "renamed"}, {twin, "Renamed"}}));
  this->on_notebook([&](local::LocalBackend& notebook) { EXPECT_TRUE(TypeParam::exists(notebook, id)); });
}

// The pair is found, then the update of its hosted row is refused with status 500. That leaves the
// hosted fields old but does not undo the pairing: the push still answers success and the local
// label moves to the hosted id.
TYPED_TEST(FfiCloudLabelPush, AFailedMetadataUpdateIsOnlyWarnedAbout) {
  this->connect();
  const std::string cloud_id = security::generate_uuid_v7();
  this->seed_hosted(cloud_id, "Work", std::nullopt);
  const std::string id = this->label("work", "mine");
  const std::string note = this->linked_note("n", id);
  this->emulator_.add_fault(
      {.method = "PATCH", .path = std::string("/rest/v1/") + TypeParam::table, .nth = 0, .status = 500});
  LogCapture logs;
  const Finished pushed = this->push_call(id);
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_TRUE(is_success(pushed.template value<FfiSyncResult>()));
  EXPECT_NE(logs.text().find(std::string("warning Failed to update ") + TypeParam::noun + " metadata in cloud"),
            std::string::npos)
      << logs.text();
  // Still re-keyed.
  this->on_notebook([&](local::LocalBackend& notebook) {
    EXPECT_EQ(TypeParam::note_ids(notebook, cloud_id), std::vector<std::string>{note});
  });
}

// The re-key is one local transaction: a failure after the links moved
// leaves the label under its old id with all its notes.
TYPED_TEST(FfiCloudLabelPush, AFailedReKeyLeavesTheLocalLabelAndItsLinks) {
  this->connect();
  const std::string cloud_id = security::generate_uuid_v7();
  this->seed_hosted(cloud_id, "Work", std::nullopt);
  const std::string id = this->label("work");
  const std::string note = this->linked_note("n", id);
  this->on_notebook([&](local::LocalBackend& notebook) {
    // In SQLite, RAISE(ABORT) undoes only the statement that set it off. Links moved by an earlier
    // statement go back only if the transaction around them is rolled back, which is what the case
    // checks.
    ASSERT_TRUE(notebook.db().storage().execute_sql(std::string("CREATE TRIGGER refuse_rekey BEFORE UPDATE OF id ON ") +
                                                    TypeParam::local_table +
                                                    " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  });
  LogCapture logs;
  const Finished pushed = this->push_call(id);
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_TRUE(is_success(pushed.template value<FfiSyncResult>()));
  // The local failure reaches the log as an error while the push itself still answers success.
  EXPECT_NE(logs.text().find("error Failed to reconcile local"), std::string::npos) << logs.text();
  this->on_notebook([&](local::LocalBackend& notebook) {
    EXPECT_FALSE(TypeParam::exists(notebook, cloud_id));
    EXPECT_EQ(TypeParam::note_ids(notebook, id), std::vector<std::string>{note});
  });
}

TYPED_TEST(FfiCloudLabelPush, DeletionRemovesTheHostedLabelAndRefusesIdsThatAreNoUuids) {
  this->connect();
  const std::string id = security::generate_uuid_v7();
  this->seed_hosted(id, "gone", std::nullopt);
  const Finished deleted = this->finish_i8(TypeParam::remove(this->core(), this->text(id)));
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  // The number is 1 when a deletion was carried out; without a connection the same entry answers 0
  // with code 0.
  EXPECT_EQ(deleted.number, 1);
  EXPECT_TRUE(this->hosted().empty());

  // A malformed id is reported as a NetworkError, with the same text prefix as any failed
  // deletion.
  const Finished refused = this->finish_i8(TypeParam::remove(this->core(), this->text("not-a-uuid")));
  ASSERT_EQ(refused.code, 1);
  EXPECT_EQ(refused.error().kind, FfiErrorKind::NetworkError);
  EXPECT_TRUE(
      refused.error().message.starts_with(std::string("Failed to delete ") + TypeParam::noun + " from Supabase: "))
      << refused.error().message;
}

// The label is made locally, which needs no connection. Push and deletion then answer code 0 with
// nothing done, as Skipped and as 0.
TYPED_TEST(FfiCloudLabelPush, NotConnectedSkipsAndDeletesNothing) {
  const std::string id = this->label("offline");
  LogCapture logs;
  const Finished pushed = this->push_call(id);
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(pushed.template value<FfiSyncResult>().value));
  const Finished deleted = this->finish_i8(TypeParam::remove(this->core(), this->text(id)));
  ASSERT_EQ(deleted.code, 0);
  EXPECT_EQ(deleted.number, 0);
  // Only the tag kind mentions the missing connection in the log, and the comparison holds the
  // workspace kind to its silence.
  const bool logged = logs.text().find("Supabase not connected") != std::string::npos;
  EXPECT_EQ(logged, std::string(TypeParam::noun) == "tag") << logs.text();
}

}  // namespace
}  // namespace mw::test
