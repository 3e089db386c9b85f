// Two devices of one user on the hosted-backend emulator. Device A's core
// is handed every row change of A's realtime subscription, as the
// application hands them over, while device B changes notes, folders and
// labels in the cloud: A's records and files follow, B's edits of notes A
// left alone land in A's files, edits A made meanwhile stay, and A's own
// writes coming back change nothing.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>

#include "core/data/json/json.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/uuid.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
namespace events = supabase::realtime::events;

// The row a change carries: the new one, or the old one of a deletion.
template <class Change>
const auto& changed_row(const Change& change) {
  if constexpr (requires { change.record; }) {
    return change.record;
  } else if constexpr (requires { change.new_; }) {
    return change.new_;
  } else {
    return change.old.row;
  }
}

std::string upper_event_type(std::string_view kind) {
  std::string upper(kind);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

class FfiRealtimeFeed : public CloudWritesTest {
 protected:
  void TearDown() override {
    listener_.reset();
    other_.reset();
    CloudWritesTest::TearDown();
  }

  // What the application does: A's listener subscribed to all of the
  // user's tables, each row change handed to A's core as JSON text, the
  // tables the core does not follow included.
  // Returns once the server has confirmed the join: a change made before
  // that reaches nobody.
  void listen() {
    listener_ = signed_in_client();
    ASSERT_TRUE(listener_->enable_realtime({}));
    ASSERT_TRUE(listener_->subscribe_all_user_tables({}));
    ASSERT_TRUE(eventually([&] {
      while (auto event = listener_->poll_realtime_event()) {
        if (std::holds_alternative<events::SubscriptionConfirmed>(event->variant())) return true;
      }
      return false;
    }));
  }
  void hand_over(std::string_view kind, std::string_view table, const std::string& row) {
    const Finished done = finish_void(
        mw_core_process_realtime_event(core(), text(upper_event_type(kind)), text(std::string(table)), text(row)));
    ASSERT_EQ(done.code, 0) << table << ": " << done.error().display();
  }
  void relay_once() {
    while (auto event = listener_->poll_realtime_event()) {
      std::visit(
          [&](const auto& change) {
            using Change = std::decay_t<decltype(change)>;
#define MW_TABLE_CHANGE(Kind, Variant, Record, table) \
  if constexpr (std::is_same_v<Change, events::Variant>) hand_over(#Kind, table, json::to_string(changed_row(change)));
#include "core/supabase/realtime/table_changes.def"
#undef MW_TABLE_CHANGE
          },
          event->variant());
    }
  }
  // Relays the feed until `done` holds; false after thirty seconds.
  template <class Done>
  bool relayed_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      relay_once();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Device B: the same user signed in on another client.
  supabase::SupabaseClient& other() {
    if (!other_) other_ = signed_in_client();
    return *other_;
  }
  std::string cloud_root() {
    for (auto& row : emulator_.rows("directories")) {
      if (row["parent_id"] == "root") return row["id"].get<std::string>();
    }
    return {};
  }
  std::string note_by_b(const std::string& directory, const std::string& name) {
    const std::string id = security::generate_uuid_v7();
    EXPECT_TRUE(other().add_note_with_id({.note_id = id, .directory_id = directory, .name = name}));
    return id;
  }

  std::optional<Directory> local_directory(const std::string& id) {
    std::optional<Directory> found;
    on_notebook([&](local::LocalBackend& notebook) {
      if (auto read = notebook.fetch_directory({.directory_id = id})) found = *read;
    });
    return found;
  }
  // The names of the note's labels that `fetch` reads.
  template <class Fetch>
  std::vector<std::string> label_names(Fetch fetch) {
    std::vector<std::string> names;
    on_notebook([&](local::LocalBackend& notebook) {
      if (auto labels = fetch(notebook)) {
        for (const auto& label : *labels) names.push_back(label.name);
      }
    });
    return names;
  }
  std::vector<std::string> local_tag_names(const std::string& note_id) {
    return label_names([&](local::LocalBackend& notebook) { return notebook.fetch_note_tags({.note_id = note_id}); });
  }
  std::vector<std::string> local_workspace_names(const std::string& note_id) {
    return label_names(
        [&](local::LocalBackend& notebook) { return notebook.fetch_note_workspaces({.note_id = note_id}); });
  }

  std::unique_ptr<supabase::SupabaseClient> listener_;
  std::unique_ptr<supabase::SupabaseClient> other_;
};

TEST_F(FfiRealtimeFeed, AFollowsBsNotesAndLeavesItsOwnEditsAndEchoesAlone) {
  connect();
  listen();
  const std::string id = note_by_b(cloud_root(), "Shared");
  ASSERT_TRUE(relayed_until([&] { return has_note(id); }));
  ASSERT_TRUE(mapped(id));
  const fs::path file = *mapped(id);

  edit_cloud_text(other(), id, "from B\n");
  ASSERT_TRUE(relayed_until([&] { return read_file(file).ends_with("from B\n"); })) << read_file(file);
  ASSERT_TRUE(other().rename_note({.note_id = id, .name = "Shared renamed"}));
  ASSERT_TRUE(relayed_until([&] { return local_note(id).name == "Shared renamed"; }));
  EXPECT_EQ(local_note(id).version_number, cloud_version(id));
  ASSERT_TRUE(other().set_note_pin(id, true));
  ASSERT_TRUE(relayed_until([&] { return local_note(id).is_pinned; }));

  // Edited here meanwhile: B's next edit leaves A's text alone.
  const std::string mine = read_file(file) + "and mine\n";
  write_file(file, mine);
  LogCapture log;
  edit_cloud_text(other(), id, "B again\n");
  const std::string kept =
      "warning Skipping realtime UPDATE content write: local file has unsaved edits that differ from incoming cloud "
      "content note_id=" +
      id;
  ASSERT_TRUE(relayed_until([&] { return log.has(kept); }));
  EXPECT_EQ(read_file(file), mine);

  // A's own push comes back as an echo and changes nothing.
  const std::string own = note_in(root_, "Own", "own\n");
  const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(own)));
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  ASSERT_TRUE(relayed_until([&] { return log.has("debug Skipping note realtime event from same device note_id=" + own); }));
  EXPECT_EQ(read_file(notes_ / "Own.md"), cloud_tree_note_file(own, "own\n"));

  ASSERT_TRUE(other().remove_note({.note_id = id}));
  ASSERT_TRUE(relayed_until([&] { return !has_note(id); }));
  EXPECT_EQ(read_file(file).find(id), std::string::npos);
  EXPECT_TRUE(read_file(file).ends_with("and mine\n"));
}

TEST_F(FfiRealtimeFeed, AFollowsBsFoldersAndLabels) {
  connect();
  listen();
  auto made = other().add_directory({.parent_id = cloud_root(), .name = "Projects"});
  ASSERT_TRUE(made) << made.error().display();
  const std::string projects = made->id;
  ASSERT_TRUE(relayed_until([&] { return local_directory(projects).has_value(); }));
  EXPECT_EQ(local_directory(projects)->parent_id, root_);
  EXPECT_EQ(local_directory(projects)->name, "Projects");

  auto inner = other().add_directory({.parent_id = projects, .name = "Inner"});
  ASSERT_TRUE(inner) << inner.error().display();
  ASSERT_TRUE(relayed_until([&] { return local_directory(inner->id).has_value(); }));
  EXPECT_EQ(local_directory(inner->id)->parent_id, projects);

  const std::string id = note_by_b(projects, "Plan");
  ASSERT_TRUE(relayed_until([&] { return has_note(id); }));
  EXPECT_EQ(local_note(id).directory_id, projects);

  ASSERT_TRUE(other().rename_directory({.directory_id = projects, .name = "Work"}));
  ASSERT_TRUE(relayed_until([&] { return local_directory(projects)->name == "Work"; }));
  ASSERT_TRUE(other().move_directory({.directory_id = inner->id, .parent_id = cloud_root()}));
  ASSERT_TRUE(relayed_until([&] { return local_directory(inner->id)->parent_id == root_; }));
  ASSERT_TRUE(other().move_note({.note_id = id, .directory_id = inner->id}));
  ASSERT_TRUE(relayed_until([&] { return local_note(id).directory_id == inner->id; }));

  // Labels new to A come from the cloud with their links.
  auto tag = other().add_tag({.name = "urgent", .color = "#ff0000"});
  ASSERT_TRUE(tag) << tag.error().display();
  ASSERT_TRUE(other().add_note_tag({.note_id = id, .tag_id = tag->id}));
  ASSERT_TRUE(relayed_until([&] { return local_tag_names(id) == std::vector<std::string>{"urgent"}; }));
  auto workspace = other().add_workspace({.name = "Client work"});
  ASSERT_TRUE(workspace) << workspace.error().display();
  ASSERT_TRUE(other().add_note_workspace({.note_id = id, .workspace_id = workspace->id}));
  ASSERT_TRUE(relayed_until([&] { return local_workspace_names(id) == std::vector<std::string>{"Client work"}; }));

  ASSERT_TRUE(other().update_tag({.tag_id = tag->id, .name = "later"}));
  ASSERT_TRUE(relayed_until([&] { return local_tag_names(id) == std::vector<std::string>{"later"}; }));
  ASSERT_TRUE(other().remove_note_tag({.note_id = id, .tag_id = tag->id}));
  ASSERT_TRUE(relayed_until([&] { return local_tag_names(id).empty(); }));

  // A folder deleted in the cloud goes here too; what it held is not lost.
  const fs::path file = *mapped(id);
  ASSERT_TRUE(other().remove_directory({.directory_id = projects}));
  ASSERT_TRUE(relayed_until([&] { return !local_directory(projects).has_value(); }));
  EXPECT_TRUE(local_directory(inner->id).has_value());
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(FfiRealtimeFeed, AFileThatBecameAnotherNotesIsNeverWritten) {
  connect();
  listen();
  const std::string id = note_by_b(cloud_root(), "Mapped");
  ASSERT_TRUE(relayed_until([&] { return has_note(id); }));
  const fs::path file = *mapped(id);
  const std::string stranger = cloud_tree_note_file(security::generate_uuid_v7(), "someone else's\n");
  write_file(file, stranger);

  LogCapture log;
  edit_cloud_text(other(), id, "from B\n");
  const std::string refused = "warning Refusing to change " + file.string() + " for note " + id +
                              ": the file does not carry that note id";
  ASSERT_TRUE(relayed_until([&] { return log.has(refused); }));
  ASSERT_TRUE(other().remove_note({.note_id = id}));
  ASSERT_TRUE(relayed_until([&] { return !has_note(id); }));
  EXPECT_EQ(read_file(file), stranger);
}

}  // namespace
}  // namespace mw::test
