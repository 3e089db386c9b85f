// Two devices of one account on the emulator: the App on the cloud notebook
// as device A, driven through its main-loop pass, and device B a client of
// its own. B's changes reach A's files, tree and editors; B's stale write
// shows A the conflict; a stalled link is rebuilt; sync now, settings sync
// and a download work against the emulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <ranges>
#include <sstream>
#include <thread>

#include "core/metadata/frontmatter.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/support/actions.hpp"
#include "tests/tui/support/golden.hpp"
#include "tests/tui/support/snapshot.hpp"
#include "tests/tui_cloud/cloud_app_fixture.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CloudNotebookTest : public CloudAppFixture {
 protected:
  // Whether an action of `kind` waits in the App's background queue.
  bool queued(TuiActionKind kind) {
    std::lock_guard lock(app->background->actions_mutex);
    return std::ranges::any_of(app->background->actions, [&](const TuiAction& action) { return action.kind == kind; });
  }
  // The App on the cloud notebook, both devices registered with the cloud
  // (mappings and versioned writes name a registered device).
  App& open_cloud_app() {
    for (supabase::SupabaseClient* client : {device_b.get()}) register_device(*client, "b");
    App& a = CloudAppFixture::open_cloud_app();
    register_device(*device_a, "a");
    a.realtime_processor.device_id = device_a->current_device_id();
    return a;
  }
  static void register_device(supabase::SupabaseClient& client, const std::string& name) {
    auto device = client.register_device({.name = name, .platform = "linux"});
    ASSERT_TRUE(device) << device.error().display();
    client.set_current_device_id(device->id);
  }
  fs::path notes_dir() const { return config_dir() / "notes"; }

  // Main-loop passes (no key) until `done` holds; false after 20 s.
  bool pass_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      (void)pass();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  // `change` again and again, with passes between, until `arrived` holds:
  // a change made before the channel was joined is not seen.
  bool repeat_until(const std::function<void()>& change, const std::function<bool()>& arrived) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      change();
      for (int i = 0; i < 100; ++i) {
        (void)pass();
        if (arrived()) return true;
        std::this_thread::sleep_for(10ms);
      }
    }
    return arrived();
  }
  std::optional<fs::path> file_of(const std::string& note_id) {
    auto path = device_a->fetch_note_path({.device_id = *device_a->current_device_id(), .note_id = note_id});
    if (!path || !*path) return std::nullopt;
    return fs::path(**path);
  }
  bool tree_shows(const std::string& note_id) {
    for (const auto& item : app->context.notebook.items) {
      if (item.id() == note_id) return true;
    }
    return false;
  }
  // The note opened as Enter on its row opens it, so that its tab is the
  // store's too and outlives the tree's next refresh (which takes the
  // store's tabs); then the editor holds `text`, edited or not.
  void open_in_editor(const Note& note, std::string_view text, bool dirty) {
    app->handle_tui_action(TuiAction(TuiActionKind::RefreshTree), std::nullopt);
    app->handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::SelectNote{.note = note})));
    app->handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::OpenNote{})));
    auto& notebook = app->context.notebook;
    ASSERT_TRUE(notebook.editors.contains(note.id)) << app->context.alert_message.value_or("-");
    ASSERT_TRUE(std::ranges::any_of(notebook.tabs, [&](const store::Tab& tab) { return tab.note.id == note.id; }));
    notebook.open_note(note.id, text);
    notebook.editors.at(note.id).dirty = dirty;
  }

  // A note B makes, once A gave it a file through the realtime feed (a
  // note made before the channel was joined is made again).
  Note note_with_a_file_on_a(const std::string& name) {
    std::optional<Note> note;
    EXPECT_TRUE(repeat_until(
        [&] {
          if (note) {
            ASSERT_TRUE(device_b->remove_note({.note_id = note->id}));
          }
          auto made = device_b->add_note({.directory_id = device_b->root_id(), .name = name});
          ASSERT_TRUE(made) << made.error().display();
          note = *made;
        },
        [&] { return file_of(note->id).has_value(); }))
        << status().value_or("-") << " / " << app->context.alert_message.value_or("-");
    return note.value_or(Note{});
  }

  // The box of the dialog whose top border holds `title`, as the screen
  // shows it: its rows cut to its columns, the home directory written "~"
  // (or, cut, its random letters "XXXXXX") and the blanks before that
  // row's right border run into one, so that the text holds whatever the
  // temporary directory is called.
  std::string dialog_box(std::string_view title) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(screen_text());
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cells;
      for (std::size_t i = 0; i < line.size();) {
        std::size_t next = i + 1;
        while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
        cells.push_back(line.substr(i, next - i));
        i = next;
      }
      rows.push_back(std::move(cells));
    }
    const auto joined = [](const std::vector<std::string>& cells, std::size_t from, std::size_t to) {
      std::string out;
      for (std::size_t i = from; i <= to && i < cells.size(); ++i) out += cells[i];
      return out;
    };
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string line = joined(rows[r], 0, rows[r].size());
      if (line.find(title) == std::string::npos) continue;
      const auto left = std::ranges::find(rows[r], std::string("┌")) - rows[r].begin();
      const auto right = std::ranges::find(rows[r] | std::views::reverse, std::string("┐")).base() - rows[r].begin() - 1;
      for (std::size_t at = r; at < rows.size(); ++at) {
        std::string row = joined(rows[at], left, right);
        bool homed = false;
        for (std::size_t found; (found = row.find(home().string())) != std::string::npos; homed = true) {
          row.replace(found, home().string().size(), "~");
        }
        // A path cut at its start still shows the temporary directory's name.
        const std::string temporary = temp_.path().filename().string();
        for (std::size_t found; (found = row.find(temporary.substr(temporary.size() - 6))) != std::string::npos;) {
          row.replace(found, 6, "XXXXXX");
        }
        const std::string border = "│";
        if (homed && row.ends_with(border)) {
          std::string inside = row.substr(0, row.size() - border.size());
          while (inside.ends_with("  ")) inside.pop_back();
          row = inside + border;
        }
        out += row + "\n";
        if (at > r && rows[at].size() > static_cast<std::size_t>(left) && rows[at][left] == "└") break;
      }
      break;
    }
    return out;
  }
  // `text` against tests/fixtures/tui/cloud/`name`.txt (written anew under
  // MW_UPDATE_GOLDENS=1).
  static void expect_text(const std::string& text, std::string_view name) {
    expect_file(fs::path(MW_TUI_FIXTURES) / "cloud" / (std::string(name) + ".txt"), text, "MW_UPDATE_GOLDENS",
                first_difference);
  }
};

TEST_F(CloudNotebookTest, AnotherDevicesNoteGetsAFileReachesItsEditorAndLeavesAgain) {
  App& a = open_cloud_app();
  ASSERT_TRUE(a.realtime_enabled) << status().value_or("");
  const std::optional<Note> note = note_with_a_file_on_a("Plan: Q3");
  ASSERT_FALSE(note->id.empty());
  const fs::path file = *file_of(note->id);
  EXPECT_EQ(file, notes_dir() / "Plan-Q3.md");
  auto document = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->marblewick_id(), note->id);

  // B edits: A's clean editor follows.
  open_in_editor(*note, "", false);
  int edits = 0;
  // Each attempt a new text, so each is a new version.
  const auto edit = [&](std::string_view text) {
    ASSERT_TRUE(device_b->update_note_content(
        {.note_id = note->id, .content = std::string(text) + " " + std::to_string(++edits) + "\n"}));
  };
  ASSERT_TRUE(repeat_until([&] { edit("from b"); },
                           [&] { return a.context.notebook.editors.at(note->id).textarea.lines().front().starts_with("from b"); }));
  // B edits again over unsaved edits: A alerts and keeps its text. An idle
  // pass saves a modified editor, so the edits are made once B's change
  // waits in the queue, and the queue is run without a pass.
  a.context.alert_message.reset();
  std::string kept;
  const auto queued_update = [&] { return queued(TuiActionKind::UpdateNoteFromRemote); };
  ASSERT_TRUE(repeat_until(
      [&] {
        edit("again");
        for (int i = 0; i < 100 && !queued_update(); ++i) {
          a.poll_realtime();
          std::this_thread::sleep_for(10ms);
        }
        if (!queued_update()) return;
        a.context.notebook.editors.at(note->id).dirty = true;
        kept = a.context.notebook.editors.at(note->id).textarea.lines().front();
        a.process_background();
      },
      [&] { return a.context.alert_message.has_value(); }))
      << status().value_or("-");
  EXPECT_EQ(a.context.alert_message,
            "Note 'Plan: Q3' was updated remotely but has local changes. Save or discard your changes first.");
  EXPECT_EQ(a.context.notebook.editors.at(note->id).textarea.lines().front(), kept);

  // B deletes: the note leaves A's tabs and tree, and A's file goes.
  a.context.notebook.editors.at(note->id).dirty = false;
  a.context.alert_message.reset();
  ASSERT_TRUE(device_b->remove_note({.note_id = note->id}));
  ASSERT_TRUE(pass_until([&] { return a.context.notebook.tabs.empty(); })) << status().value_or("-");
  EXPECT_FALSE(tree_shows(note->id));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(file_of(note->id), std::nullopt);
  EXPECT_FALSE(a.context.alert_message) << *a.context.alert_message;
}

// B's removal reaches A's file through A's own path to it: the file goes,
// or, with unsaved edits in A's editor, lives on as a conflict copy
// without the note's id.
TEST_F(CloudNotebookTest, AnotherDevicesDeletionTakesThisDevicesFileOrKeepsAConflictCopy) {
  App& a = open_cloud_app();
  ASSERT_TRUE(a.realtime_enabled) << status().value_or("");
  struct Case {
    std::string name;
    bool dirty;
    std::string copy;  // empty: none
  };
  const Case cases[] = {{"Clean", false, ""}, {"Edited", true, "Edited.conflict.md"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note note = note_with_a_file_on_a(c.name);
    ASSERT_FALSE(note.id.empty());
    const fs::path file = *file_of(note.id);
    open_in_editor(note, "unsaved here", c.dirty);
    a.context.alert_message.reset();
    ASSERT_TRUE(device_b->remove_note({.note_id = note.id}));
    // An idle pass saves a modified editor, so the deletion is taken from
    // the queue without one, the editor as it was left.
    const auto queued_removal = [&] { return queued(TuiActionKind::RemoveNoteFromRemote); };
    for (int i = 0; i < 500 && !queued_removal(); ++i) {
      a.poll_realtime();
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(queued_removal()) << status().value_or("-");
    a.process_background();
    ASSERT_TRUE(a.context.notebook.tabs.empty()) << status().value_or("-");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(file_of(note.id), std::nullopt);
    if (c.copy.empty()) {
      EXPECT_FALSE(a.context.alert_message) << *a.context.alert_message;
      continue;
    }
    const fs::path copy = notes_dir() / c.copy;
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(a.context.alert_message,
              "Note was deleted remotely but had local changes. A conflict copy was saved at: " + copy.string());
    auto document = ParsedDocument::parse(test::read_file(copy));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->marblewick_id(), std::nullopt);
    EXPECT_EQ(test::read_file(copy).find("unsaved here"), std::string::npos);  // the edits are not written
  }
}

// A moves the note on; B still writes over the version it read. A's
// dialog shows both sides; keeping B's ("l") or merging both ("m") resolves
// the conflict and leaves that text in the cloud.
TEST_F(CloudNotebookTest, AStaleWriteFromTheOtherDeviceShowsTheConflictAndKeepingOneSideOrMergingResolvesIt) {
  App& a = open_cloud_app();
  ASSERT_TRUE(a.realtime_enabled) << status().value_or("");
  struct Case {
    char32_t key;
    std::string name;
    std::string resolved;
  };
  const Case cases[] = {{U'l', "Kept", "one\ntwo\nTHREE\n"}, {U'm', "Merged", "ONE\ntwo\nTHREE\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto note = device_a->add_note({.directory_id = device_a->root_id(), .name = c.name});
    ASSERT_TRUE(note);
    ASSERT_TRUE(device_a->update_note_content({.note_id = note->id, .content = "one\ntwo\nthree\n"}));
    auto base = device_b->fetch_note_version_number({.note_id = note->id});
    ASSERT_TRUE(base);
    auto mine = device_a->update_note_content_versioned(
        {.note_id = note->id, .content = "ONE\ntwo\nthree\n", .expected_version = *base});
    ASSERT_TRUE(mine) << mine.error().display();
    // The tree names the note in the dialog's title.
    a.handle_tui_action(TuiAction(TuiActionKind::RefreshTree), std::nullopt);
    bool written = false;
    ASSERT_TRUE(repeat_until(
        [&] {
          if (written) return;
          auto stale = device_b->update_note_content_versioned(
              {.note_id = note->id, .content = "one\ntwo\nTHREE\n", .expected_version = *base});
          ASSERT_TRUE(stale) << stale.error().display();
          written = true;
        },
        [&] { return a.context.conflict_dialog.has_value(); }))
        << status().value_or("-");
    EXPECT_TRUE(pass_until([&] { return a.context.unresolved_conflicts_count == 1; }));
    expect_text(dialog_box("Cloud Conflict"), "conflict_dialog_" + c.name);
    // The dialog came by itself, so its choice is asked once more.
    ASSERT_TRUE(a.handle_action(a.context.consume(KeyInput::ch(c.key))) == false);
    ASSERT_TRUE(a.handle_action(a.context.consume(KeyInput::ch(U'y'))) == false);
    EXPECT_EQ(a.context.alert_message, "Conflict resolved");
    EXPECT_FALSE(a.context.conflict_dialog);
    EXPECT_EQ(a.context.unresolved_conflicts_count, 0u);
    expect_text(dialog_box("Alert"), "conflict_resolved_alert");
    EXPECT_EQ(device_b->fetch_note_content({.note_id = note->id}).value_or("-"), c.resolved);
    a.context.alert_message.reset();
  }
}

TEST_F(CloudNotebookTest, AStalledLinkIsReportedRebuiltAndStillCarriesTheOtherDevicesEdits) {
  App& a = open_cloud_app();
  ASSERT_TRUE(a.realtime_enabled) << status().value_or("");
  auto note = device_b->add_note({.directory_id = device_b->root_id(), .name = "Log"});
  ASSERT_TRUE(note);
  // The websocket stalls: the health read does not answer within the limit.
  emulator.set_realtime({.stall = true});
  std::promise<void> release;
  auto released = release.get_future().share();
  CloudNotebookActions::of(a).realtime_health_limit = 50ms;
  CloudNotebookActions::of(a).read_realtime_health = [released](supabase::realtime::RealtimeClient& client) {
    released.wait();
    return client.health();
  };
  (void)take_queued();
  a.handle_tui_action(TuiAction(TuiActionKind::CheckRealtimeHealth), std::nullopt);
  auto queued = take_queued();
  ASSERT_EQ(queued, std::vector<TuiAction>{TuiAction(TuiActionKind::RealtimeHealthTimeout)});
  a.handle_tui_action(queued[0], std::nullopt);
  EXPECT_EQ(status(), "Realtime health check timed out");
  queued = take_queued();
  ASSERT_EQ(queued, std::vector<TuiAction>{TuiAction(TuiActionKind::RealtimeReconnectRequested)});
  emulator.set_realtime({});
  release.set_value();
  CloudNotebookActions::of(a).read_realtime_health = nullptr;
  a.handle_tui_action(queued[0], std::nullopt);
  // Only the background queue, where the outcome arrives: a pass would let
  // the new link's own "connected" line replace the notice at once.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (status() != "Realtime reconnected" && std::chrono::steady_clock::now() < deadline) {
    a.process_background();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(status(), "Realtime reconnected");
  EXPECT_EQ(a.realtime_status.state, RealtimeStatus::State::Connected);

  // The new link is subscribed: B's next edit still arrives.
  open_in_editor(*note, "", false);
  ASSERT_TRUE(repeat_until(
      [&] { ASSERT_TRUE(device_b->update_note_content({.note_id = note->id, .content = "after\n"})); },
      [&] { return a.context.notebook.editors.at(note->id).textarea.lines().front() == "after"; }))
      << status().value_or("-");
}

TEST_F(CloudNotebookTest, TheHealthJudgementOfEachSnapshot) {
  App& a = open_cloud_app();
  ASSERT_TRUE(a.realtime_enabled);
  using supabase::realtime::ConnectionState;
  struct Case {
    ConnectionState state;
    std::uint32_t missed;
    std::optional<std::string> error;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {ConnectionState{ConnectionState::Kind::Connected}, 2, std::nullopt, std::nullopt},
      {ConnectionState{ConnectionState::Kind::Connected}, 3, std::nullopt, "Realtime unhealthy (missed: 3)"},
      {ConnectionState::reconnecting(1), 0, std::nullopt, "Realtime unhealthy (missed: 0)"},
      {ConnectionState{ConnectionState::Kind::Disconnected}, 0, "socket closed", "Realtime unhealthy (missed: 0): socket closed"},
  };
  for (const Case& c : cases) {
    CloudNotebookActions::of(a).read_realtime_health = [&c](supabase::realtime::RealtimeClient&) {
      supabase::realtime::RealtimeHealth health;
      health.state = c.state;
      health.missed_heartbeats = c.missed;
      health.last_error = c.error;
      return health;
    };
    a.context.status_message.reset();
    (void)take_queued();
    CloudNotebookActions::of(a).judge_realtime_health();
    auto queued = take_queued();
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_EQ(queued[0].kind, TuiActionKind::RealtimeHealthResult);
    a.handle_tui_action(queued[0], std::nullopt);
    EXPECT_EQ(status(), c.notice);
    const auto follow = take_queued();
    EXPECT_EQ(follow.size(), c.notice ? 1u : 0u);
    if (c.notice) {
      EXPECT_EQ(follow[0].kind, TuiActionKind::RealtimeReconnectRequested);
    }
  }
}

TEST_F(CloudNotebookTest, SyncNowSettingsSyncAndADownloadAgainstTheCloud) {
  App& a = open_cloud_app();
  a.handle_tui_action(TuiAction(TuiActionKind::SyncNow), std::nullopt);
  EXPECT_EQ(a.context.alert_message, "Sync completed");
  ASSERT_TRUE(a.context.last_sync);
  EXPECT_TRUE(a.context.last_sync->ends_with(" UTC")) << *a.context.last_sync;
  EXPECT_EQ(a.context.last_sync->size(), std::string("2026-01-05 09:07:03 UTC").size());

  a.context.note_display_mode = "";
  a.context.git_remote = "origin";
  a.handle_tui_action(TuiAction(TuiActionKind::ToggleSettingsSync), std::nullopt);
  EXPECT_EQ(a.context.alert_message,
            "Settings sync enabled: your preferences are stored in the cloud now and after each change made with the "
            "cloud notebook open, which applies them each time it opens.");
  const auto rows = emulator.rows("user_settings");
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row["user_id"], user_id);
  EXPECT_EQ(row["sync_enabled"], true);
  EXPECT_EQ(row["settings"]["note_display_mode"], "alias");
  EXPECT_EQ(row["settings"]["git_remote"], "origin");
  EXPECT_EQ(row["settings"].size(), 17u);
  // The request as sent: the seventeen fields in their order, the
  // exclusions as stored, a blank display mode pushed as "alias", and the
  // switch on.
  std::vector<std::string> pushed;
  for (const auto& request : emulator.journal().requests()) {
    if (request.method == "POST" && request.path == "/rest/v1/rpc/upsert_user_settings") pushed.push_back(request.body);
  }
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0],
            R"({"p_settings":{"theme":"dark","show_line_numbers":true,"show_editor_toolbar":false,"auto_sync":true,)"
            R"("git_remote":"origin","git_branch":"main","terminal_enabled":false,"terminal_position":"right",)"
            R"("terminal_size":50,"excluded_directories":"node_modules,.git,target,.next,dist",)"
            R"("excluded_extensions":"","excluded_patterns":"","note_display_mode":"alias",)"
            R"("discovery_default_path":"","discovery_show_all_files":false,"autosave_enabled":false,)"
            R"("autosave_duration":60},"p_sync_enabled":true})");

  // A note with no file on this device downloads.
  a.context.alert_message.reset();
  auto note = device_b->add_note({.directory_id = device_b->root_id(), .name = "Far"});
  ASSERT_TRUE(note);
  ASSERT_TRUE(device_b->update_note_content({.note_id = note->id, .content = "far away\n"}));
  a.recalculate_cloud_only_ids();
  EXPECT_TRUE(a.context.notebook.cloud_only_ids.contains(note->id));
  a.handle_tui_action(testing::action_of(TuiActionKind::OpenDownloadDialog, {note->id}), std::nullopt);
  ASSERT_FALSE(a.context.notebook.download_paths.empty());
  size = Size{160, 30};  // the whole path in the dialog
  expect_text(dialog_box("Download Note"), "download_dialog");
  EXPECT_EQ(a.context.notebook.download_paths[0], (notes_dir() / "Far.md").string());
  fs::create_directories(notes_dir());
  CloudNotebookActions::of(a).execute_download(note->id, a.context.notebook.download_paths[0]);
  EXPECT_EQ(a.context.alert_message, "Downloaded: Far.md");
  expect_text(dialog_box("Alert"), "download_alert");
  auto document = ParsedDocument::parse(test::read_file(notes_dir() / "Far.md"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->marblewick_id(), note->id);
  EXPECT_EQ(file_of(note->id), notes_dir() / "Far.md");
  EXPECT_FALSE(a.context.notebook.cloud_only_ids.contains(note->id));
}

}  // namespace
}  // namespace mw::tui::testing
