// The notification handler, fed raw notifications by hand over real files,
// a real channel and a debouncer on a hand-moved clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/watcher/file_watcher.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Events = std::vector<FileSystemEvent>;
using ::testing::HasSubstr;

// The switch that explicit-only mode looks for in a new file; plain_note is the counterpart
// without metadata.
constexpr const char* enabled_note = "---\nmarblewick:\n  enabled: true\n---\nbody\n";
constexpr const char* plain_note = "just text\n";

// Handlers made here share one channel and one debouncer. What a handler passes on is held in the
// debouncer or sent straight to the channel, and delivered() collects both, so a test sees the
// outcome whichever way an event went.
class EventHandlerTest : public ::testing::Test {
 protected:
  test::ManualClock clock;
  std::shared_ptr<SharedDebouncer> debouncer = std::make_shared<SharedDebouncer>(500ms, clock);
  EventChannel channel = EventChannel::bounded(event_channel_capacity);
  test::TempDir dir;

  // Watches the md extension only, so a .txt path stands for an unwatched file. With explicit_only
  // off, the tests can name notes that don't exist on disk.
  EventHandler handler(bool explicit_only = false, std::vector<std::string> exclude = {}) {
    return EventHandler(channel.sender, PathFilter(exclude, {"md"}), debouncer, explicit_only);
  }

  // Everything delivered once the debouncer has been quiet long enough.
  Events delivered() {
    // One second is twice the window, so whatever is pending becomes ready. The channel is then
    // drained until it is empty, which lets the table tests below call this after each case and
    // start the next one clean. With a poisoned lock the flush is skipped and just the channel's
    // content is returned.
    clock.advance(1s);
    (void)debouncer->with_lock(
        [&](Debouncer& d) { send_ready_events(channel.sender, d.flush_ready(clock.monotonic_now())); });
    Events out;
    while (auto event = channel.receiver.try_receive()) out.push_back(std::move(*event));
    return out;
  }

  // Leaves the directory flag at its default; the folder test fills in the notification itself to
  // set it.
  static RawNotification note(ChangeKind kind, std::vector<fs::path> paths) {
    return Notification{kind, std::move(paths)};
  }
};

TEST_F(EventHandlerTest, PathByPathNotificationsMapOntoEvents) {
  const fs::path a = dir / "a.md";
  const fs::path config = dir / "marblewick.toml";
  struct Case {
    ChangeKind kind;
    fs::path path;
    Events expected;
  };
  // The config file is heard despite its toml extension, and even a metadata change counts for it,
  // while the same change to a note is ignored. Mere access counts for neither.
  const std::vector<Case> cases = {
      {ChangeKind::Create, a, {FileSystemEvent::Created{a}}},
      {ChangeKind::ModifyData, a, {FileSystemEvent::Modified{a}}},
      {ChangeKind::Remove, a, {FileSystemEvent::Removed{a}}},
      {ChangeKind::ModifyMetadata, a, {}},
      {ChangeKind::ModifyOther, a, {}},
      {ChangeKind::Access, a, {}},
      {ChangeKind::Other, a, {}},
      {ChangeKind::Create, dir / "a.txt", {}},
      {ChangeKind::Create, config, {FileSystemEvent::ConfigChanged{config}}},
      {ChangeKind::ModifyMetadata, config, {FileSystemEvent::ConfigChanged{config}}},
      {ChangeKind::Remove, config, {FileSystemEvent::ConfigRemoved{config}}},
      {ChangeKind::Access, config, {}},
  };
  EventHandler h = handler();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(static_cast<int>(c.kind)) + " " + c.path.string());
    // Each case reuses the same path, so the drain on the next line is what keeps a Create from
    // merging with the ModifyData after it.
    h.handle_notify_event(note(c.kind, {c.path}));
    EXPECT_EQ(delivered(), c.expected);
  }
}

TEST_F(EventHandlerTest, NameChangesMapByTheirPaths) {
  const fs::path a = dir / "a.md";
  const fs::path b = dir / "b.md";
  const fs::path excluded = dir / "b.tmp.md";
  const fs::path subdir = dir / "sub.tmp";
  // The targets exist on disk while the old names don't, as after a real rename. The subdirectory
  // has to be a real one: it is what sets the directory rename apart from the file cases.
  test::write_file(b, plain_note);
  test::write_file(excluded, plain_note);
  fs::create_directory(subdir);
  struct Case {
    std::vector<fs::path> paths;
    Events expected;
  };
  // A rename onto an excluded name is a removal of the old one, and with neither side watched
  // nothing is sent. A directory rename is reported although sub.tmp matches an exclude pattern. A
  // lone path becomes Modified, and a third path is ignored.
  const std::vector<Case> cases = {
      {{a, b}, {FileSystemEvent::Renamed{a, b}}},
      {{a, excluded}, {FileSystemEvent::Removed{a}}},
      {{dir / "a.txt", excluded}, {}},
      {{dir / "old", subdir}, {FileSystemEvent::DirectoryRenamed{dir / "old", subdir}}},
      {{a}, {FileSystemEvent::Modified{a}}},
      {{a, b, dir / "c.md"}, {FileSystemEvent::Renamed{a, b}}},
      {{}, {}},
  };
  EventHandler h = handler(false, {"*.tmp.md", "*.tmp"});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.paths));
    h.handle_notify_event(note(ChangeKind::ModifyName, c.paths));
    EXPECT_EQ(delivered(), c.expected);
  }
}

TEST_F(EventHandlerTest, AFolderThatWentAwayIsRemovedWhateverItsName) {
  const fs::path folder = dir / "sub";
  // The directory flag is what lets this removal past the extension check, because the folder can
  // no longer be looked up on disk. Exclude patterns still apply to it.
  Notification removal{.kind = ChangeKind::Remove, .paths = {folder}, .directory = true};
  struct Case {
    const char* name;
    std::vector<std::string> exclude;
    Events expected;
  };
  const std::vector<Case> cases = {
      {"no extension needed", {}, {FileSystemEvent::Removed{folder}}},
      {"an excluded folder stays unheard", {"sub"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The exclude list is fixed when a handler is built, so each case needs its own; they all feed
    // the same debouncer.
    handler(false, c.exclude).handle_notify_event(removal);
    EXPECT_EQ(delivered(), c.expected);
  }
  // The same name as a file's removal meets the extensions as ever.
  handler().handle_notify_event(note(ChangeKind::Remove, {folder}));
  EXPECT_EQ(delivered(), Events{});
}

TEST_F(EventHandlerTest, ExplicitOnlyHearsNewFilesOnlyWhenEnabled) {
  const fs::path enabled = dir / "enabled.md";
  const fs::path plain = dir / "plain.md";
  const fs::path config = dir / "marblewick.toml";
  // The files need real content here, because in explicit-only mode a new note is opened to see
  // whether its metadata switches it on.
  test::write_file(enabled, enabled_note);
  test::write_file(plain, plain_note);
  test::write_file(config, "version = 1\n");
  struct Case {
    RawNotification raw;
    Events expected;
  };
  // The metadata check applies to Create alone: writes, renames and removals of notes pass without
  // it, and so does the config file. In the exchange case enabled.md still exists under its old
  // name, so the rename to an unwatched name gives Modified, whereas moved.md is missing and gives
  // Removed.
  const std::vector<Case> cases = {
      {note(ChangeKind::Create, {enabled}), {FileSystemEvent::Created{enabled}}},
      {note(ChangeKind::Create, {plain}), {}},
      // A file whose metadata was switched off must still reach the index,
      // which drops it; for a file it never held the indexer does nothing.
      {note(ChangeKind::ModifyData, {plain}), {FileSystemEvent::Modified{plain}}},
      {note(ChangeKind::Create, {config}), {FileSystemEvent::ConfigChanged{config}}},
      {note(ChangeKind::ModifyName, {plain, enabled}), {FileSystemEvent::Renamed{plain, enabled}}},
      {note(ChangeKind::ModifyName, {enabled, plain}), {FileSystemEvent::Renamed{enabled, plain}}},
      // Renamed to a name not watched: gone, unless the name is still there
      // (the two were exchanged), when it holds new content.
      {note(ChangeKind::ModifyName, {dir / "moved.md", dir / "gone.txt"}),
       {FileSystemEvent::Removed{dir / "moved.md"}}},
      {note(ChangeKind::ModifyName, {enabled, dir / ".enabled.md.tmp.1"}), {FileSystemEvent::Modified{enabled}}},
      // The deleted file can't be read, yet its removal must still reach the
      // index, which keeps a note only while the file exists.
      {note(ChangeKind::Remove, {dir / "deleted.md"}), {FileSystemEvent::Removed{dir / "deleted.md"}}},
  };
  EventHandler h = handler(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.raw.index()) + " " + ::testing::PrintToString(c.expected));
    h.handle_notify_event(c.raw);
    EXPECT_EQ(delivered(), c.expected);
  }
}

TEST_F(EventHandlerTest, ANotificationErrorIsSentAtOnceWithItsText) {
  test::LogCapture log;
  handler().handle_notify_event(NotificationError{"queue overflowed"});
  // Read straight from the channel without moving the clock, which shows that the error didn't
  // wait in the debouncer.
  EXPECT_EQ(channel.receiver.try_receive(), FileSystemEvent(FileSystemEvent::Error{"queue overflowed"}));
  EXPECT_THAT(log.text(), HasSubstr("error File system watcher event error error=queue overflowed"));
}

TEST_F(EventHandlerTest, APoisonedDebouncerDropsEventsSilently) {
  (void)debouncer->with_lock([](Debouncer&) -> int { throw std::runtime_error("holder failed"); });
  // Capture starts after the lock has been poisoned, so that just the handler's own output is
  // judged.
  test::LogCapture log;
  handler().handle_notify_event(note(ChangeKind::Create, {dir / "a.md"}));
  EXPECT_EQ(delivered(), Events{});
  EXPECT_EQ(log.text(), "");
}

// At 600 ms the arrival of held.md releases ready.md, and at 1200 ms held.md is due in turn. The
// channel is full by then, so when new.md arrives, sending held.md fails, and the handler answers
// by flushing the debouncer, which now holds new.md alone. That send fails too, leaving nothing
// pending and three warnings.
TEST_F(EventHandlerTest, AFullChannelFlushesTheWholeDebouncerIntoIt) {
  EventHandler h = handler();
  h.handle_notify_event(note(ChangeKind::Create, {dir / "ready.md"}));
  clock.advance(600ms);
  h.handle_notify_event(note(ChangeKind::Create, {dir / "held.md"}));  // delivers ready.md
  // Taking ready.md out empties the channel, so the filler below fits exactly up to the capacity.
  ASSERT_EQ(channel.receiver.try_receive(), FileSystemEvent(FileSystemEvent::Created{dir / "ready.md"}));
  clock.advance(600ms);
  for (std::size_t i = 0; i < event_channel_capacity; ++i) {
    // No value back from try_send means the event was accepted, so this also proves the channel
    // had room for every filler.
    ASSERT_EQ(channel.sender.try_send(FileSystemEvent::Discovered{"/filler"}), std::nullopt);
  }

  test::LogCapture log;
  h.handle_notify_event(note(ChangeKind::ModifyData, {dir / "new.md"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning File watcher event channel full, dropping event: " +
                                 FileSystemEvent(FileSystemEvent::Created{dir / "held.md"}).text(),
                             "warning Flushing debouncer due to channel backpressure pending=1",
                             "warning File watcher event channel full, dropping event: " +
                                 FileSystemEvent(FileSystemEvent::Modified{dir / "new.md"}).text(),
                         }));
  EXPECT_EQ(debouncer->with_lock([](Debouncer& d) { return d.pending_count(); }), 0u);
}

// Unlike the write above, a rename that meets a full channel doesn't flush the debouncer. The due
// held.md is lost with one warning, while the rename stays pending and can still be delivered
// later.
TEST_F(EventHandlerTest, AFullChannelLosesOnlyTheReadyEventsOfARename) {
  EventHandler h = handler();
  h.handle_notify_event(note(ChangeKind::Create, {dir / "held.md"}));
  clock.advance(600ms);
  for (std::size_t i = 0; i < event_channel_capacity; ++i) {
    ASSERT_EQ(channel.sender.try_send(FileSystemEvent::Discovered{"/filler"}), std::nullopt);
  }
  test::LogCapture log;
  h.handle_notify_event(note(ChangeKind::ModifyName, {dir / "x.md", dir / "y.md"}));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(debouncer->with_lock([](Debouncer& d) { return d.pending_count(); }), 1u);  // the rename, held
}

// Moving the receiver into a block destroys it at the closing brace, which closes the channel.
// Sending then still returns true and logs nothing, whereas a full channel gives a warning.
TEST_F(EventHandlerTest, AGoneReceiverDropsSilently) {
  { EventReceiver gone = std::move(channel.receiver); }
  test::LogCapture log;
  EXPECT_TRUE(send_event(channel.sender, FileSystemEvent::Created{"/a.md"}));
  EXPECT_EQ(log.text(), "");
}

TEST(CheckFrontmatterEnabledTest, EitherMetadataBlockSwitchedOnCounts) {
  test::TempDir dir;
  struct Case {
    std::string text;
    bool enabled;
  };
  // Both forms of metadata are covered, front matter and an HTML comment holding JSON. A block
  // that can't be parsed counts as not enabled instead of raising an error.
  const std::vector<Case> cases = {
      {enabled_note, true},
      {"---\nmarblewick:\n  enabled: false\n---\n", false},
      {"<!-- marblewick: {\"enabled\": true} -->\nbody\n", true},
      {"<!-- marblewick: {\"enabled\": false} -->\nbody\n", false},
      {plain_note, false},
      {"---\nmarblewick: [unclosed\n---\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same file is rewritten for each case, so the answer has to come from its content at the
    // time of the call.
    test::write_file(dir / "n.md", c.text);
    EXPECT_EQ(check_frontmatter_enabled(dir / "n.md"), c.enabled);
  }
  // A missing file gives false, not an exception, so a note deleted before it is read does no
  // harm.
  EXPECT_FALSE(check_frontmatter_enabled(dir / "missing.md"));
  test::write_file(dir / "target.md", enabled_note);
  fs::create_symlink(dir / "target.md", dir / "link.md");
  // The link's target is switched on, yet the answer is false: a symbolic link isn't followed to
  // the metadata behind it.
  EXPECT_FALSE(check_frontmatter_enabled(dir / "link.md"));
}

}  // namespace
}  // namespace mw::watcher
