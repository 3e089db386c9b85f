// Realtime changes: what the processor makes of each, and what the App
// shows and queues for it.

#include <gtest/gtest.h>

#include "tests/tui/support/actions.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using namespace std::chrono_literals;
namespace ev = supabase::realtime::events;
using supabase::realtime::RealtimeEvent;

// Directory, name and content are fixed, so the tests vary only what the processor decides by: id,
// version and last editor. Leaving out `device` gives a record with no last editor at all, which
// differs from one edited by another device.
supabase::realtime::NoteRecord note(std::string id, std::int64_t version, std::optional<std::string> device = {}) {
  supabase::realtime::NoteRecord record;
  record.id = std::move(id);
  record.directory_id = "dir-1";
  record.name = "Groceries";
  record.content = "milk";
  record.version_number = version;
  record.last_device_id = std::move(device);
  return record;
}

// The same record fills both places of the update, so a test built on this can't show a difference
// between them. It is used twice and therefore copied, where `delete_of` uses its record once and
// can move it.
RealtimeEvent update_of(supabase::realtime::NoteRecord record) { return ev::NoteUpdate{{record, false}, record}; }
RealtimeEvent delete_of(supabase::realtime::NoteRecord record) { return ev::NoteDelete{{std::move(record), true}}; }

// Each event is judged against one processor that knows a single note, "known" at version 5. Two
// results look alike but differ: an empty optional means there is nothing to report, as for this
// device's own edits, while `Skipped` is an outcome of its own, given for a version that is too
// old.
TEST(RealtimeProcessor, TheDecisionTable) {
  RealtimeEventProcessor p;
  p.device_id = "this-device";
  p.versions = {{"known", 5}};
  // Captures `p` by reference, so every call sees the same state and the checks at the end can
  // tell whether any call altered it.
  const auto process = [&](const RealtimeEvent& e) { return p.process(e); };
  using Out = std::optional<ProcessedEvent>;

  EXPECT_EQ(process(ev::NoteInsert{note("n", 1, "this-device")}), Out());
  EXPECT_EQ(process(ev::NoteInsert{note("n", 1, "other")}),
            Out(processed::NoteCreated{"n", "dir-1", "Groceries", "milk"}));
  // Without an id of its own, nothing is this device's.
  RealtimeEventProcessor anonymous;
  EXPECT_EQ(anonymous.process(ev::NoteInsert{note("n", 1, "this-device")}),
            Out(processed::NoteCreated{"n", "dir-1", "Groceries", "milk"}));

  // Version 9 is newer than the known 5, so only the device can hold this back. The result is
  // empty and not `Skipped`.
  EXPECT_EQ(process(update_of(note("known", 9, "this-device"))), Out());
  // An update must be strictly newer than the known version: 5 against 5 and 4 against 5 are
  // skipped, 6 against 5 passes.
  EXPECT_EQ(process(update_of(note("known", 5, "other"))), Out(processed::Skipped{}));
  EXPECT_EQ(process(update_of(note("known", 4))), Out(processed::Skipped{}));
  EXPECT_EQ(process(update_of(note("known", 6))), Out(processed::NoteUpdated{"known", "Groceries", "milk", 6}));
  // "new" has no known version, so even version 1 passes, and content that is absent comes out as
  // an empty string.
  auto no_content = note("new", 1);
  no_content.content.reset();
  EXPECT_EQ(process(update_of(no_content)), Out(processed::NoteUpdated{"new", "Groceries", "", 1}));

  // A deletion needs only to be no older than the known version: 4 against 5 is skipped, but 5
  // against 5 deletes, where an update at 5 would be skipped. An unknown note is deleted even at
  // version 0.
  EXPECT_EQ(process(delete_of(note("known", 4))), Out(processed::Skipped{}));
  EXPECT_EQ(process(delete_of(note("known", 5))), Out(processed::NoteDeleted{"known"}));
  EXPECT_EQ(process(delete_of(note("unknown", 0))), Out(processed::NoteDeleted{"unknown"}));
  // A removal is an update of its deletion time that keeps the version and
  // the last editor: a deletion whoever edited last.
  for (const char* device : {"other", "this-device"}) {
    // Without `deleted_at`, version 5 from "other" would be skipped and an edit from "this-device"
    // would give nothing. The deletion time has to be looked at before either of those rules.
    auto removed = note("known", 5, device);
    removed.deleted_at = "2026-12-19T20:00:00Z";
    EXPECT_EQ(process(update_of(removed)), Out(processed::NoteDeleted{"known"})) << device;
  }

  supabase::realtime::ConflictRecord conflict;
  conflict.id = "c-1";
  EXPECT_EQ(process(ev::ConflictInsert{conflict}), Out(processed::ConflictDetected{"c-1"}));
  // An update of a conflict counts only once `resolved` is set; until then it gives nothing.
  EXPECT_EQ(process(ev::ConflictUpdate{{conflict, false}, conflict}), Out());
  conflict.resolved = true;
  EXPECT_EQ(process(ev::ConflictUpdate{{conflict, false}, conflict}), Out(processed::ConflictResolved{"c-1"}));

  supabase::realtime::DirectoryRecord dir{.id = "d", .parent_id = "root", .name = "Work"};
  EXPECT_EQ(process(ev::DirectoryInsert{dir}), Out(processed::DirectoryCreated{"d", "root", "Work"}));
  EXPECT_EQ(process(ev::DirectoryUpdate{{dir, false}, dir}), Out(processed::DirectoryUpdated{"Work"}));
  EXPECT_EQ(process(ev::DirectoryDelete{{dir, true}}), Out(processed::DirectoryDeleted{"d"}));

  EXPECT_EQ(process(ev::Connected{}), Out(processed::Connected{}));
  EXPECT_EQ(process(ev::Disconnected{"bye"}), Out(processed::Disconnected{"bye"}));
  EXPECT_EQ(process(ev::Reconnecting{3}), Out(processed::Reconnecting{3}));
  EXPECT_EQ(process(ev::Error{"boom"}), Out(processed::Error{"boom"}));
  EXPECT_EQ(process(ev::Reconnected{2}), Out());
  EXPECT_EQ(process(ev::SubscriptionConfirmed{"t"}), Out());
  EXPECT_EQ(process(ev::FullSyncRequired{"full", 3}), Out());
  EXPECT_EQ(process(ev::NoteVersionInsert{}), Out());
  EXPECT_EQ(process(ev::TagInsert{}), Out());

  // Judging changes nothing.
  EXPECT_EQ(p.versions, (std::unordered_map<std::string, std::int64_t>{{"known", 5}}));
  EXPECT_EQ(p.device_id, "this-device");
}

using RealtimeAppTest = AppFixture;

TEST_F(RealtimeAppTest, EachOutcomeItsStatusLineAndItsActions) {
  using K = TuiActionKind;
  // An empty `status` means that no status line may appear, and an empty `connection` that the
  // realtime status stays at its default. `actions` is compared as a vector, so the order counts:
  // a created note is queued for the tree before it is materialized.
  struct Case {
    ProcessedEvent outcome;
    std::optional<std::string> status;
    std::vector<TuiAction> actions;
    std::optional<RealtimeStatus> connection;
  };
  const std::vector<Case> cases = {
      {processed::NoteUpdated{"n", "Groceries", "milk", 7},
       "Note updated remotely: Groceries",
       {tui::make<K::UpdateNoteFromRemote>("n", "Groceries", "milk")}},
      {processed::NoteCreated{"n", "d", "Groceries", "milk"},
       "New note created remotely: Groceries",
       {testing::action_of(K::AddNoteToTree, {"n", "d", "Groceries"}),
        testing::action_of(K::MaterializeSyncedNote, {"n", "Groceries", "milk"})}},
      {processed::NoteDeleted{"n"}, "Note deleted remotely", {testing::action_of(K::RemoveNoteFromRemote, {"n"})}},
      {processed::Skipped{}, std::nullopt, {}},
      {processed::DirectoryCreated{"d", "root", "Work"},
       "Directory created remotely: Work",
       {testing::action_of(K::AddDirectoryToTree, {"d", "root", "Work"})}},
      {processed::DirectoryUpdated{"Work"}, "Directory updated remotely: Work", {TuiAction(K::RefreshTree)}},
      {processed::DirectoryDeleted{"d"},
       "Directory deleted remotely",
       {testing::action_of(K::RemoveDirectoryFromRemote, {"d"})}},
      {processed::ConflictDetected{"c"},
       "Conflict detected - please review",
       {TuiAction(K::RefreshUnresolvedConflictsCount), testing::action_of(K::ShowRemoteConflictDialog, {"c"})}},
      {processed::ConflictResolved{"c"}, "Conflict resolved remotely", {TuiAction(K::RefreshUnresolvedConflictsCount)}},
      {processed::Connected{}, "Realtime connected", {}, RealtimeStatus{RealtimeStatus::State::Connected}},
      {processed::Disconnected{"timeout"},
       "Realtime disconnected: timeout",
       {},
       RealtimeStatus{RealtimeStatus::State::Disconnected}},
      {processed::Reconnecting{4},
       "Reconnecting to realtime (attempt 4)...",
       {},
       RealtimeStatus{RealtimeStatus::State::Reconnecting, 4}},
      {processed::Error{"bad frame"}, "Realtime error: bad frame", {}},
  };
  App& a = make();
  for (const Case& c : cases) {
    // One App serves all the cases, so what the last one left must go. Otherwise `Skipped` would
    // still show "Note deleted remotely", and `Error` would still find the state of reconnect
    // attempt 4.
    a.context.status_message.reset();
    a.realtime_status = {};
    a.apply_realtime(c.outcome);
    EXPECT_EQ(status(), c.status) << c.outcome.index();
    // Taking the queue also empties it, so each case sees only its own actions.
    EXPECT_EQ(take_queued(), c.actions) << c.outcome.index();
    EXPECT_EQ(a.realtime_status, c.connection.value_or(RealtimeStatus{})) << c.outcome.index();
  }
}

TEST_F(RealtimeAppTest, AResolvedConflictClosesOnlyItsOwnDialog) {
  App& a = make();
  // The open dialog is for "other" while the resolved conflict is "c", so the dialog must stay and
  // no alert may appear. With matching ids below, the dialog closes and the status text is shown
  // as an alert too.
  a.context.conflict_dialog = ConflictDialogContext{.conflict_id = "other"};
  a.apply_realtime(processed::ConflictResolved{"c"});
  EXPECT_TRUE(a.context.conflict_dialog);
  EXPECT_FALSE(a.context.alert_message);

  a.context.conflict_dialog = ConflictDialogContext{.conflict_id = "c"};
  a.apply_realtime(processed::ConflictResolved{"c"});
  EXPECT_FALSE(a.context.conflict_dialog);
  EXPECT_EQ(a.context.alert_message, "Conflict resolved remotely");
}

TEST_F(RealtimeAppTest, HealthChecksStartWithRealtimeThenComeEverySixtySeconds) {
  App& a = make();
  a.check_realtime_health();
  EXPECT_TRUE(take_queued().empty());  // never enabled: never checked

  a.realtime_enabled = true;
  // The first check after enabling is due at once, with no need for the clock to move.
  a.check_realtime_health();
  EXPECT_EQ(take_queued(), std::vector<TuiAction>{TuiAction(TuiActionKind::CheckRealtimeHealth)});
  // Tests the edge of the interval: at 59,999 ms nothing is due, and one more millisecond makes
  // exactly 60,000, which is enough.
  clock.advance(59999ms);
  a.check_realtime_health();
  EXPECT_TRUE(take_queued().empty());
  clock.advance(1ms);
  a.check_realtime_health();
  EXPECT_EQ(take_queued().size(), 1u);
  // A clock that went back waits for it to catch up.
  clock.advance(-5s);
  // The last check was at 60 s and the clock now reads 55 s, counted from the first check. The
  // elapsed time of -5 s must count as not yet due, not wrap round to a huge value.
  a.check_realtime_health();
  EXPECT_TRUE(take_queued().empty());
}

TEST_F(RealtimeAppTest, PollingDoesNothingWithoutTheHostedClient) {
  App& a = make();
  // Enabled on purpose, so that the flag can't be the reason polling does nothing.
  a.realtime_enabled = true;
  a.poll_realtime();  // no back end
  open_memory_notebook();
  (void)take_queued();  // what opening a notebook queues
  // The queue was emptied just before, so anything found in it afterwards would come from this
  // poll.
  a.poll_realtime();  // a local one
  EXPECT_EQ(a.realtime_status, RealtimeStatus{});
  EXPECT_TRUE(take_queued().empty());
}

}  // namespace
}  // namespace mw::tui::testing
