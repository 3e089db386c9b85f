// The terminal UI's follow-up of the notebook store's answers, on the real
// store over a local notebook in memory.

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/tui/transitions/transitions_fixture.hpp"
#include "tui/context/editor_caches.hpp"

#include <gtest/gtest.h>

namespace mw::tui::testing {
namespace {

using store::NotebookTransition;
using store::NoteTreeTransition;
using store::Transition;
using Follow = TransitionsFixture;

// Seeds notes named `names` into the root directory; answers their ids.
std::vector<std::string> add_notes(SeededBackend& b, std::initializer_list<const char*> names) {
  // ASSERT needs a function returning void, so a failed add is only reported with EXPECT. Its id
  // is left out, and the ids after it then sit one index lower.
  std::vector<std::string> ids;
  for (const char* name : names) {
    auto note = b.add_note({.directory_id = b.root_id(), .name = name});
    EXPECT_TRUE(note) << note.error().display();
    if (note) ids.push_back(note->id);
  }
  return ids;
}

TEST_F(Follow, TheQuestionMarkTogglesTheKeyHelp) {
  open();
  // The key goes straight to the pass-through handler, so this covers the toggle itself and not
  // the routing of the key.
  app->handle_pass_through(KeyInput::ch(U'?'));
  EXPECT_TRUE(app->context.show_key_help);
  app->handle_pass_through(KeyInput::ch(U'?'));
  EXPECT_FALSE(app->context.show_key_help);
}

TEST_F(Follow, MessagesAreLoggedAndShown) {
  open();
  // Errors and alerts both land in alert_message, while a plain message goes to the status line.
  // The log marks the first two with [Err] and [Alert].
  app->handle_transition(Transition::ErrorMessage{"disk full"});
  EXPECT_EQ(app->context.alert_message, "disk full");
  app->handle_transition(NotebookTransition(NotebookTransition::Alert{"name taken"}));
  EXPECT_EQ(app->context.alert_message, "name taken");
  app->handle_transition(Transition::Message{"Synced"});
  EXPECT_EQ(status(), "Synced");
  const auto logged = log_text();
  // The leading comma and the trailing CRLF pin the text to a whole last field of a row, so extra
  // words around it would not match.
  EXPECT_NE(logged.find(",[Err] disk full\r\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(",[Alert] name taken\r\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(",Synced\r\n"), std::string::npos) << logged;
}

TEST_F(Follow, ANotebookTransitionPullsTheScreenBackToTheStoresMode) {
  open();
  // Only the screen's mode is changed, so it now disagrees with the store, which is still in the
  // tree. Even a transition that does nothing has to settle this.
  notebook().mode = NotebookModeKind::TagPicker;
  app->handle_transition(NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));
}

// Esc, the keymap's "Save note and enter normal mode": the note is saved.
TEST_F(Follow, LeavingInsertModeDropsTheHighlightsAndSavesTheNote) {
  seed = [](SeededBackend& b) { add_notes(b, {"a.md"}); };
  open();
  // The root is row 0 and a.md row 1, so one step down reaches the note.
  press("j");
  press(enter());
  ASSERT_EQ(notebook().mode, NotebookMode::editor_normal(true));
  ASSERT_NE(notebook().try_get_editor(), nullptr);
  press("i");
  ASSERT_EQ(notebook().mode, NotebookMode(NotebookModeKind::EditorInsert));
  // Plants a cache by hand, so that the null check after Esc proves it was dropped and not merely
  // never built.
  notebook().try_get_editor_mut()->highlights = std::make_shared<HighlightCache>();
  press("x");
  press(esc());
  EXPECT_EQ(notebook().mode, NotebookMode::editor_normal(true));
  EXPECT_EQ(notebook().try_get_editor()->highlights, nullptr);
  EXPECT_FALSE(notebook().try_get_editor()->dirty);
  EXPECT_EQ(notebook().try_get_editor()->textarea.text(), "x");
  // The saved text has to follow the typed one; together with the cleared dirty flag this shows
  // that Esc finished the save.
  EXPECT_EQ(notebook().try_get_editor()->saved_text, "x");

  // A fresh cache is planted because the last one is gone. The lone "d" waits for its motion,
  // which turns only the flag of the normal mode from true to false.
  notebook().try_get_editor_mut()->highlights = std::make_shared<HighlightCache>();
  press("d");
  EXPECT_EQ(notebook().mode, NotebookMode::editor_normal(false)) << "a pending delete";
  EXPECT_NE(notebook().try_get_editor()->highlights, nullptr) << "a change of the idle flag alone keeps them";
}

TEST_F(Follow, FocusOnTheTreeWithoutATabChangesNothing) {
  seed = [](SeededBackend& b) { add_notes(b, {"a.md"}); };
  open();
  const auto before = notebook().items;
  // Shortens the rows behind the store's back: a rebuild would bring a.md back, so rows that stay
  // short prove that none took place.
  notebook().items.pop_back();
  const auto shortened = notebook().items;
  ::testing::internal::CaptureStderr();
  app->handle_transition(NotebookTransition(NotebookTransition::FocusNoteTree{}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: No note opened\n");
  EXPECT_EQ(notebook().items, shortened) << "the rows are not rebuilt";
  EXPECT_NE(before.size(), shortened.size());
}

TEST_F(Follow, ASaveSchedulesOneSyncAndASecondOnlyARequest) {
  // The seeded back end hands out a sync job only with this flag set; otherwise sync_job() answers
  // nothing and a save would have nothing to schedule.
  seed = [](SeededBackend& b) { b.git_sync = true; };
  open();
  app->handle_transition(NotebookTransition(NotebookTransition::MarkClean{"n"}));
  // Waits until the first sync has started. It is held until release_one(), so the second save
  // surely meets a sync under way and can only leave a request.
  ASSERT_TRUE(sync.wait_started(1));
  app->handle_transition(NotebookTransition(NotebookTransition::MarkClean{"n"}));
  EXPECT_EQ(sync.started(), 1);
  EXPECT_TRUE(app->background->sync_requested.load());
  // A transition that stores nothing asks for nothing.
  app->background->sync_requested.store(false);
  app->handle_transition(NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_FALSE(app->background->sync_requested.load());
  // Lets the held sync finish before the fixture is torn down.
  sync.release_one();
}

TEST_F(Follow, TheTreeWidthStaysBetweenElevenAndTheLargestWidth) {
  open();
  app->handle_note_tree_transition(NoteTreeTransition::ShrinkWidth{100});
  EXPECT_EQ(notebook().tree_width, 11);
  // 70000 does not fit into 16 bits and is ignored as a whole. Cut to 16 bits it would be 4464,
  // and the width would become 4475.
  app->handle_note_tree_transition(NoteTreeTransition::ExpandWidth{70000});
  EXPECT_EQ(notebook().tree_width, 11) << "a count past 16 bits changes nothing";
  notebook().tree_width = 45;
  // A count of 65535 still fits, but 45 + 65535 = 65580 does not, so the sum is capped at 65535.
  app->handle_note_tree_transition(NoteTreeTransition::ExpandWidth{65535});
  EXPECT_EQ(notebook().tree_width, 65535);
  // 65535 - 65530 = 5 lies below the smallest width and is raised to 11.
  app->handle_note_tree_transition(NoteTreeTransition::ShrinkWidth{65530});
  EXPECT_EQ(notebook().tree_width, 11);
}

TEST_F(Follow, AMoveOntoANoteOrWithoutATargetIsRefused) {
  seed = [](SeededBackend& b) { add_notes(b, {"a.md", "b.md"}); };
  open();
  press("j");
  press(" ");
  ASSERT_EQ(notebook().mode, NotebookMode(NotebookModeKind::MoveMode));
  EXPECT_EQ(selected_name(), backend->fetch_directory({.directory_id = root()})->name)
      << "out of the moved row to the nearest row that can take it";
  EXPECT_EQ(row_names(), (std::vector<std::string>{selected_name().value_or(""), "a.md", "b.md"}));
  // This mark belongs to the row and is separate from the cursor in tree_state, which now stands
  // on the root.
  EXPECT_TRUE(notebook().items[1].selected) << "the moved row is marked";

  // The cursor is put on b.md directly and not by keys, so that Enter meets a note as its target.
  notebook().tree_state.select(2);
  press(enter());
  EXPECT_EQ(app->context.alert_message, "Error - Cannot move note to note");
  EXPECT_NE(log_text().find(",Error - Cannot move note to note\r\n"), std::string::npos);

  // Cleared so that the alert of the first refusal cannot stand in for the second. The move is
  // still pending, as the next Enter is again answered as a move.
  app->context.alert_message.reset();
  notebook().tree_state.select(std::nullopt);
  press(enter());
  EXPECT_EQ(app->context.alert_message, "Select a directory to move into");
}

TEST_F(Follow, AnEncryptedNoteStaysClosedWhileTheVaultIsLocked) {
  open();
  // The note is built by hand and given straight to the transition handler; the notebook itself
  // holds no such note.
  Note secret = note("s", root(), "secret.md");
  secret.is_encrypted = true;
  app->handle_note_tree_transition(NoteTreeTransition::NoteOpened{.note = secret, .content = "c2VhbGVk"});
  EXPECT_EQ(app->context.alert_message, "This note is encrypted. Unlock the vault in Settings > Security.");
  // No editor is made, so the encrypted content is not put on the screen in place of the text.
  EXPECT_TRUE(notebook().editors.empty());
}

TEST_F(Follow, OpeningANoteHandsItTheLastYank) {
  seed = [](SeededBackend& b) { add_notes(b, {"a.md"}); };
  open();
  // The register belongs to the notebook and not to an editor, so a yank outlives the note it came
  // from. Opening a note copies it into the new text area.
  notebook().yank_register = "carried";
  press("j");
  press(enter());
  ASSERT_NE(notebook().try_get_editor(), nullptr);
  EXPECT_EQ(notebook().try_get_editor()->textarea.yank_text(), "carried");
  ASSERT_EQ(notebook().tabs.size(), 1u) << "the tabs are copied";
  EXPECT_EQ(notebook().tabs[0].note.name, "a.md");
}

TEST_F(Follow, EditorCommandsOfTheScreen) {
  open();
  notebook().show_tree = true;
  app->handle_transition(NotebookTransition(NotebookTransition::Editor{store::EditorCommand::ToggleTree, {}}));
  EXPECT_FALSE(notebook().show_tree);
  app->handle_transition(NotebookTransition(NotebookTransition::Editor{store::EditorCommand::ToggleLineNumbers, {}}));
  // Line numbers are switched by a queued action, unlike the tree above, which changes at once.
  // Opening the notebook has already queued others, hence the look at the newest one.
  EXPECT_EQ(queued_actions().back(), TuiActionKind::ToggleLineNumbers);
  app->handle_transition(NotebookTransition(NotebookTransition::ShowVimKeymap{3}));
  EXPECT_EQ(app->context.vim_keymap, 3);
}

// ---- the entry -------------------------------------------------------------

TEST_F(Follow, TheLocalNotebookQueuesThreeActions) {
  seed = [](SeededBackend& b) { add_notes(b, {"a.md"}); };
  open();
  EXPECT_EQ(app->context.screen, Screen::Notebook);
  // The root and a.md: open() turns the workspaces section off, so it adds no rows.
  EXPECT_EQ(row_names().size(), 2u);
  // The whole queue is compared, so an extra action or another order fails too.
  EXPECT_EQ(queued_actions(), (std::vector<TuiActionKind>{TuiActionKind::CheckForUpdates,
                                                          TuiActionKind::LoadWorkspacesCache,
                                                          TuiActionKind::LoadNoteTagsCache}));
  EXPECT_NE(log_text().find(",Opening notebook\r\n"), std::string::npos);
  EXPECT_EQ(log_text().find("realtime"), std::string::npos) << "no realtime without support";
  EXPECT_FALSE(app->realtime_enabled);
}

TEST_F(Follow, ASyncFlagThatCannotBeReadLeavesOnlyThatNoteOut) {
  std::vector<std::string> ids;
  // The lambda runs inside open(), not here. It fills ids by reference, so they can be read only
  // after open() has returned.
  seed = [&](SeededBackend& b) {
    ids = add_notes(b, {"a.md", "b.md", "c.md"});
    auto sub = b.add_directory({.parent_id = b.root_id(), .name = "sub"});
    // In a lambda ASSERT leaves only the lambda; the test body would still go on.
    ASSERT_TRUE(sub);
    auto deep = b.add_note({.directory_id = sub->id, .name = "deep.md"});
    ASSERT_TRUE(deep);
    ids.push_back(deep->id);
    // b.md is in both sets. The back end looks at failing_sync first, so its flag gives an error
    // and not "off"; c.md is in neither and stays synced.
    b.sync_off = {ids[0], ids[1], ids[3]};
    b.failing_sync = {ids[1]};
  };
  open();
  EXPECT_EQ(notebook().sync_disabled_ids, (std::set<std::string, std::less<>>{ids[0], ids[3]}))
      << "the closed directory's note is read from the back end";
  EXPECT_NE(log_text().find("Failed to get sync status for " + ids[1] + ": "), std::string::npos);
}

TEST_F(Follow, CloudOnlyNotesNeedADeviceId) {
  std::vector<std::string> ids;
  seed = [&](SeededBackend& b) { ids = add_notes(b, {"a.md", "b.md"}); };
  open();
  // A marker no recalculation would produce. Its survival shows that without a device id the set
  // is left alone and not emptied.
  notebook().cloud_only_ids = {"kept"};
  app->recalculate_cloud_only_ids();
  EXPECT_EQ(notebook().cloud_only_ids, (std::set<std::string, std::less<>>{"kept"})) << "no device id";

  backend->device_id = "device-1";
  // a.md has a local path on this device, so b.md is the only note left that exists in the cloud
  // alone.
  backend->mappings = {NoteMapping{.device_id = "device-1", .note_id = ids[0], .local_path = "/a.md"}};
  app->recalculate_cloud_only_ids();
  EXPECT_EQ(notebook().cloud_only_ids, (std::set<std::string, std::less<>>{ids[1]}));
}

TEST_F(Follow, AHostedNotebookAlsoPullsTheCloudSettingsAndGoesRealtime) {
  test::cloud::CloudEmulator emulator;
  emulator.auth().add_user("a@example.com", "passphrase123");
  std::string note_id;
  auto s = services();
  // Built without open(), since the notebook is a real client and not a SeededBackend; the
  // fixture's backend pointer stays null here. The lambda runs when the notebook is opened and
  // refers to the locals above, which must still be alive then.
  s.openers.memory = [&]() -> store::OpenedBackend {
    auto client = supabase::SupabaseClient::connect(
        emulator.base_url(), emulator.anon_key(), "a@example.com", SecretString("passphrase123"),
        supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>(),
                              .realtime = {.timings = supabase::realtime::RealtimeTimings::scaled(100)}});
    if (!client) return std::unexpected(std::move(client.error()));
    // Added before the App gets the client, so that the version cache has one note to start from.
    auto added = (*client)->add_note({.directory_id = (*client)->root_id(), .name = "a.md"});
    if (!added) return std::unexpected(std::move(added.error()));
    note_id = added->id;
    return std::move(*client);
  };
  make({}, std::move(s));
  open_memory_notebook();
  // The pull of the settings comes second, between the check for updates and the two caches; the
  // other three actions are those of a local notebook.
  EXPECT_EQ(queued_actions(),
            (std::vector<TuiActionKind>{TuiActionKind::CheckForUpdates, TuiActionKind::PullSettingsFromCloud,
                                        TuiActionKind::LoadWorkspacesCache, TuiActionKind::LoadNoteTagsCache}));
  EXPECT_TRUE(app->realtime_enabled);
  EXPECT_EQ(app->realtime_status.state, RealtimeStatus::State::Connected);
  EXPECT_EQ(status(), "Realtime sync enabled");
  EXPECT_TRUE(app->realtime_processor.versions.contains(note_id)) << "the version cache is seeded";
  EXPECT_NE(log_text().find(",Initializing version cache with 1 notes\r\n"), std::string::npos) << log_text();
  app.reset();  // the client goes before the emulator
}

TEST_F(Follow, AnInedibleEntryEventIsLogged) {
  // Without an opened notebook the App stays on the entry screen, where the key means nothing: it
  // is logged and the screen stays as it was.
  make();
  app->handle_transition(store::EntryTransition(store::EntryTransition::Inedible{mw::Event(Key::J)}));
  EXPECT_NE(log_text().find(",Inedible event: Key::J\r\n"), std::string::npos);
  EXPECT_EQ(app->context.screen, Screen::Entry);
}

}  // namespace
}  // namespace mw::tui::testing
