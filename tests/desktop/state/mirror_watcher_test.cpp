/*
 * Follows a changed source file through the mirror watcher: a notification starts a quiet time,
 * its end starts a sync in the core, and the sync's end comes back to the test thread and is
 * signalled. The first tests use the state's own watcher and real file events. The later ones
 * build a separate watcher whose notifications, quiet times and resumptions the test controls, so
 * that bursts, reruns, a stop and a destroyed watcher can be arranged without relying on timing.
 * Such a test sets the gate and the hold before it reports a change, and lets go before it waits
 * for the end.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/bridge/resumers.hpp"
#include "desktop/state/mirror_source_watcher.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

class AppStateMirrorWatcherTest : public StartedStateHome {
 protected:
  // A note file and a mirror of it, the mirrors then loaded.
  ffi::FfiFileMirror mirrored(const std::string& name, const fs::path& target) {
    auto note = wait(state_->core().create_note(root_id(), name, note_file(name)));
    EXPECT_TRUE(note) << note.error().description();
    fs::create_directories(target.parent_path());
    auto mirror = wait(state_->core().create_mirror(note_file(name), target.string()));
    EXPECT_TRUE(mirror) << mirror.error().description();
    // The state's watcher takes its sources from the loaded mirrors, so a mirror just created has
    // to be loaded before it is watched.
    EXPECT_TRUE(wait(state_->load_mirrors()));
    return mirror ? *mirror : ffi::FfiFileMirror{};
  }
};

TEST_F(AppStateMirrorWatcherTest, AnEditedSourceIsCopiedToItsTarget) {
  const fs::path target = home() / "mirrors" / "copy.md";
  mirrored("Source", target);
  ASSERT_TRUE(state_->mirror_syncs().watcher());
  EXPECT_EQ(state_->mirror_syncs().watcher()->watched_sources().size(), 1U);

  write_file(note_file("Source"), "# Source\n\nedited outside the application\n");
  // The target may not exist yet or may still hold older text, so both are polled for. The wait
  // runs the event loop, and 30 seconds is only its ceiling.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return fs::exists(target) && read_file(target).find("edited outside") != std::string::npos; }, 30000));

  state_->stop_mirror_source_watcher();
  EXPECT_FALSE(state_->mirror_syncs().watcher());
}

TEST_F(AppStateMirrorWatcherTest, DisabledMirrorsAreNotWatched) {
  const ffi::FfiFileMirror mirror = mirrored("Quiet", home() / "mirrors" / "quiet.md");
  ASSERT_TRUE(wait(state_->core().update_mirror(mirror.id, false, std::nullopt)));
  // The helper loaded the mirror while it was still enabled; this second load brings the switch to
  // the watcher.
  ASSERT_TRUE(wait(state_->load_mirrors()));
  EXPECT_TRUE(state_->mirror_syncs().watcher()->watched_sources().empty());
}

// The test thread's resumer, holding back every core call's resumption
// between hold() and release(), so that a sync stays running as long as a
// test needs; the default one again when it goes.
class ScopedHeldResumer {
 public:
  // The resumer in use is wrapped before the wrapper takes its place, so that held work has
  // somewhere to go afterwards.
  ScopedHeldResumer() : resumer_(std::make_shared<Held>(bridge::current_resumer())) {
    previous_ = bridge::set_thread_resumer(resumer_);
  }
  ~ScopedHeldResumer() {
    // Released first, so that work still waiting is passed on and not left behind in a resumer no
    // longer in use.
    release();
    bridge::set_thread_resumer(previous_);
  }
  ScopedHeldResumer(const ScopedHeldResumer&) = delete;
  ScopedHeldResumer& operator=(const ScopedHeldResumer&) = delete;

  void hold() { resumer_->hold(); }
  void release() { resumer_->release(); }

 private:
  class Held final : public bridge::Resumer {
   public:
    explicit Held(std::shared_ptr<bridge::Resumer> next) : next_(std::move(next)) {}
    // The lock covers the look at held_ and the push together, so work cannot slip into the list
    // after release() has emptied it. Passing on happens outside the lock: a resumer that ran the
    // work at once could come back here and block on the same mutex.
    void post(std::function<void()> work) override {
      {
        std::lock_guard lock(mutex_);
        if (held_) {
          waiting_.push_back(std::move(work));
          return;
        }
      }
      next_->post(std::move(work));
    }
    void hold() {
      std::lock_guard lock(mutex_);
      held_ = true;
    }
    void release() {
      // Taken out under the lock and posted after it, in the order of arrival. A second release
      // finds an empty list and posts nothing, so the destructor may call it again.
      std::vector<std::function<void()>> waiting;
      {
        std::lock_guard lock(mutex_);
        held_ = false;
        waiting.swap(waiting_);
      }
      for (auto& work : waiting) next_->post(std::move(work));
    }

   private:
    std::shared_ptr<bridge::Resumer> next_;
    // Guards held_ and waiting_; next_ is set once at construction.
    std::mutex mutex_;
    bool held_ = false;
    std::vector<std::function<void()>> waiting_;
  };

  std::shared_ptr<Held> resumer_;
  std::shared_ptr<bridge::Resumer> previous_;
};

// A notification source that reports what the test says, as the source's
// thread would.
class ScriptedMirrorSources {
 public:
  [[nodiscard]] state::MirrorNotificationSourceFactory factory() {
    // The lambda keeps a pointer to this object, which must therefore stay in place as long as the
    // factory may be called. Until a watcher has called it handler_ is empty, and changed() would
    // throw std::bad_function_call.
    return [this](watcher::NotificationHandler handler) -> Result<std::unique_ptr<watcher::NotificationSource>> {
      handler_ = std::move(handler);
      return std::make_unique<Source>();
    };
  }
  void changed(const fs::path& path) const {
    handler_(watcher::Notification{.kind = ChangeKind::ModifyData, .paths = {path}});
  }

 private:
  struct Source final : watcher::NotificationSource {
    // Accepts whatever path it is given and reports nothing itself; notifications come from
    // changed() alone.
    watcher::SourceResult watch(const fs::path&) override { return {}; }
  };
  watcher::NotificationHandler handler_;
};

// Quiet times that end when the test opens the gate; a cancelled one ends
// at once, as the machine's does.
class GatedSleeper final : public platform::Sleeper {
 public:
  bool sleep_for(std::chrono::nanoseconds, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++started_;
    // Gives the value of the predicate: true once the gate is open, false if a stop ended the wait
    // with the gate still shut.
    const bool opened = wake_.wait(lock, stop, [&] { return open_; });
    if (!opened) ++cancelled_;
    return opened;
  }
  // The form that does not block: `woken` is called once, with true for an opened gate and false
  // for a stop.
  bool start_wait(std::chrono::nanoseconds, std::stop_token stop, std::function<void(bool)> woken) override {
    auto wait = std::make_shared<Pending>();
    wait->woken = std::move(woken);
    bool opened = false;
    {
      // Looking at the gate and joining the list are one step. Otherwise open() could run between
      // them and the wait would miss it.
      std::lock_guard lock(mutex_);
      ++started_;
      opened = open_;
      if (!opened) pending_.push_back(wait);
    }
    if (opened) {
      wait->woken(true);
      return true;
    }
    // Registered without the lock, because a stop already requested runs the callback inside this
    // constructor, and end() locks the mutex. The raw pointer stays valid through pending_; a
    // shared one would make the wait own itself.
    wait->on_stop.emplace(std::move(stop), [this, raw = wait.get()] { end(*raw, false); });
    return true;
  }
  void open() {
    std::vector<std::shared_ptr<Pending>> opened;
    {
      std::lock_guard lock(mutex_);
      // The gate stays open from here on, so later quiet times end at once. Waits already ended
      // may still be in the copied list; end() skips them.
      open_ = true;
      wake_.notify_all();
      opened = pending_;
    }
    for (const auto& wait : opened) end(*wait, true);
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  struct Pending {
    std::function<void(bool)> woken;
    bool ended = false;
    // Optional because a stop_callback cannot be made empty and filled later; it is built after
    // the wait has joined the list.
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
  };
  void end(Pending& wait, bool opened) {
    {
      std::lock_guard lock(mutex_);
      // Opening and stopping may both reach the same wait. The first one wins, so `woken` is not
      // called twice and a wait counts as cancelled only if the stop came first.
      if (wait.ended) return;
      wait.ended = true;
      if (!opened) ++cancelled_;
    }
    // Outside the lock, since the woken code may start another quiet time, which locks the mutex
    // again.
    wait.woken(opened);
  }

  std::vector<std::shared_ptr<Pending>> pending_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool open_ = false;
  int started_ = 0;
  int cancelled_ = 0;
};

// A watcher of its own over the state's core, fed by scripted notifications;
// the state's own watcher and timers are stopped so that only this one
// syncs.
class AppStateMirrorsWatcherTest : public AppStateMirrorWatcherTest {
 protected:
  void SetUp() override {
    AppStateMirrorWatcherTest::SetUp();
    state_->stop_mirror_source_watcher();
    state_->stop_all_timers_and_tasks();
  }
  // Runs before the members go, so held work is passed on even if a failed assertion left a test
  // early.
  ~AppStateMirrorsWatcherTest() override { resumer_.release(); }

  // `watcher_` made over one mirror of the note `name`; syncs are counted.
  models::FileMirror watch(const std::string& name) {
    const models::FileMirror mirror = bridge::to_model(mirrored(name, home() / "mirrors" / (name + ".md")));
    watcher_ = std::make_unique<state::MirrorSourceWatcher>(state_->core(), sleeper_, sources_.factory());
    QObject::connect(watcher_.get(), &state::MirrorSourceWatcher::mirrorSyncFinished,
                     [this](const std::string& id) { finished_.push_back(id); });
    watcher_->update_watched_sources({mirror});
    return mirror;
  }

  // A sync of `mirror` started by a change, its end held back.
  void start_held_sync(const models::FileMirror& mirror) {
    // With the gate open the change leads straight to a sync. The hold must come before the
    // change, or the sync could end before the test sees it in flight.
    sleeper_.open();
    resumer_.hold();
    sources_.changed(mirror.source_path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher_->in_flight_mirror_ids().contains(mirror.id); }, 30000));
  }

  // Until the syncs ended `count` times and none runs.
  bool settled_after(std::size_t count) {
    // The count alone could be met between a sync and its rerun, hence the second condition. More
    // ends than asked for also pass here; the tests compare finished_ exactly afterwards.
    return QTest::qWaitFor(
        [&] { return finished_.size() >= count && watcher_->in_flight_mirror_ids().empty(); }, 20000);
  }

  // This and the two members below are declared before watcher_ and so destroyed after it, as the
  // watcher uses them.
  GatedSleeper sleeper_;
  ScriptedMirrorSources sources_;
  ScopedHeldResumer resumer_;
  std::unique_ptr<state::MirrorSourceWatcher> watcher_;
  std::vector<std::string> finished_;
};

TEST_F(AppStateMirrorsWatcherTest, ABurstOfWritesGivesOneSync) {
  const models::FileMirror mirror = watch("Burst");
  write_file(mirror.source_path, "# Burst\n\nthe last of five writes\n");
  // The watcher hears only scripted notifications, so the one write above counts for nothing by
  // itself; these five calls are the burst.
  for (int i = 0; i < 5; ++i) sources_.changed(mirror.source_path);
  // Each batch put the quiet time back; only the last one is still waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sleeper_.started() == 5 && sleeper_.cancelled() == 4; }, 30000));
  sleeper_.open();

  ASSERT_TRUE(settled_after(1));
  EXPECT_EQ(finished_, std::vector<std::string>{mirror.id});
  EXPECT_EQ(sleeper_.started(), 5);
  EXPECT_EQ(read_file(home() / "mirrors" / "Burst.md"), "# Burst\n\nthe last of five writes\n");
}

TEST_F(AppStateMirrorsWatcherTest, ChangesDuringASyncGiveExactlyOneRerun) {
  const models::FileMirror mirror = watch("Busy");
  ASSERT_NO_FATAL_FAILURE(start_held_sync(mirror));

  write_file(mirror.source_path, "# Busy\n\nwritten while the first copy ran\n");
  for (int i = 0; i < 3; ++i) sources_.changed(mirror.source_path);
  // Waiting for the queue before the release makes sure the changes arrive during the first sync.
  // Three changes leave one queued id, so two syncs end in all.
  ASSERT_TRUE(QTest::qWaitFor([&] { return watcher_->queued_mirror_ids().contains(mirror.id); }, 30000));
  resumer_.release();

  ASSERT_TRUE(settled_after(2));
  EXPECT_EQ(finished_, (std::vector<std::string>{mirror.id, mirror.id}));
  EXPECT_TRUE(watcher_->queued_mirror_ids().empty());
  EXPECT_EQ(read_file(home() / "mirrors" / "Busy.md"), "# Busy\n\nwritten while the first copy ran\n");
}

TEST_F(AppStateMirrorsWatcherTest, StopDuringASyncLetsItEndWithoutItsRerun) {
  const models::FileMirror mirror = watch("Stopping");
  ASSERT_NO_FATAL_FAILURE(start_held_sync(mirror));
  sources_.changed(mirror.source_path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watcher_->queued_mirror_ids().contains(mirror.id); }, 30000));

  watcher_->stop();
  // The sets are empty at once although the sync is still held back; its end is then signalled
  // once and the queued rerun is gone.
  EXPECT_TRUE(watcher_->in_flight_mirror_ids().empty());
  EXPECT_TRUE(watcher_->queued_mirror_ids().empty());
  EXPECT_TRUE(watcher_->watched_sources().empty());
  resumer_.release();
  ASSERT_TRUE(settled_after(1));
  EXPECT_EQ(finished_, std::vector<std::string>{mirror.id});
}

TEST_F(AppStateMirrorsWatcherTest, AWatcherGoneDuringASyncIsNotResumedIntoFreedMemory) {
  const models::FileMirror mirror = watch("Gone");
  ASSERT_NO_FATAL_FAILURE(start_held_sync(mirror));

  watcher_.reset();
  resumer_.release();
  // A call made after the sync resumes after it: the sync's end found no
  // watcher and touched nothing.
  EXPECT_TRUE(wait(state_->core().get_mirrors()));
  EXPECT_TRUE(finished_.empty());
}

TEST_F(AppStateMirrorsWatcherTest, ADecomposedEventPathMatchesAComposedSource) {
  const models::FileMirror mirror = watch("Caf\u00e9");
  sleeper_.open();
  const std::string decomposed = (notes_dir() / "Cafe\u0301.md").string();
  // Were both spellings the same string, the match below would prove nothing: é is one code point
  // in the source and e plus an accent in the event.
  ASSERT_NE(decomposed, mirror.source_path);

  sources_.changed(decomposed);
  ASSERT_TRUE(settled_after(1));
  EXPECT_EQ(finished_, std::vector<std::string>{mirror.id});
}

TEST(AppStateMirrorPathTest, PathsCompareResolvedAndComposed) {
  // "é" decomposed and composed, and a path with "." and "..".
  EXPECT_EQ(state::normalised_mirror_path("/notes/Cafe\u0301.md"), state::normalised_mirror_path("/notes/Caf\u00e9.md"));
  // The "." falls away and "drafts/.." cancels out, which leaves /notes/Plan.md.
  EXPECT_EQ(state::normalised_mirror_path("/notes/./drafts/../Plan.md"), "/notes/Plan.md");
}

}  // namespace
}  // namespace mw::test
