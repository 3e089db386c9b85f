// The background queues and the sync worker: what runs when, one job at a
// time, and what a job's end reports.

#include <gtest/gtest.h>

#include "tests/support/eventually.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

class BackgroundTest : public AppFixture {
 protected:
  std::vector<store::Transition> queued_transitions() {
    std::lock_guard lock(app->background->transitions_mutex);
    return {app->background->transitions.begin(), app->background->transitions.end()};
  }
  // An App whose notebook in memory is open and has a sync job.
  App& make_syncing() {
    auto s = services();
    s.openers = syncing_openers();
    App& a = make({}, std::move(s));
    open_memory_notebook();
    return a;
  }
  bool job_running() const { return app->background->sync_in_progress.load(); }
  // Waits until the running job has reported.
  void wait_until_reported() {
    ASSERT_TRUE(test::eventually([&] { return !job_running(); }));
  }

  // Each handled action's name, in order, in the alert text.
  static bool record(App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    app.context.alert_message = app.context.alert_message.value_or("") + std::string(name(action.kind)) + ";";
    return false;
  }
  // Records itself and queues RefreshTree.
  static bool record_and_queue(App& app, const TuiAction& action, const std::optional<KeyInput>& key) {
    app.queue_bg_action(TuiActionKind::RefreshTree);
    return record(app, action, key);
  }
};

TEST_F(BackgroundTest, AnActionQueuedWhileTheQueueDrainsRunsOnTheNextCall) {
  App& a = make();
  a.handlers[static_cast<std::size_t>(TuiActionKind::ShowHelp)] = record_and_queue;
  a.handlers[static_cast<std::size_t>(TuiActionKind::RefreshTree)] = record;
  a.queue_bg_action(TuiActionKind::ShowHelp);
  a.queue_bg_action(TuiActionKind::RefreshTree);
  a.process_background();
  EXPECT_EQ(a.context.alert_message, "ShowHelp;RefreshTree;");
  a.process_background();
  EXPECT_EQ(a.context.alert_message, "ShowHelp;RefreshTree;RefreshTree;");
  a.process_background();
  EXPECT_EQ(a.context.alert_message, "ShowHelp;RefreshTree;RefreshTree;");
}

TEST_F(BackgroundTest, ActionsQueuedFromOtherThreadsAllArriveInTheirOrder) {
  App& a = make();
  a.handlers[static_cast<std::size_t>(TuiActionKind::RefreshTree)] = record;
  a.handlers[static_cast<std::size_t>(TuiActionKind::ShowHelp)] = record;
  std::thread producer([queues = a.background] {
    for (int i = 0; i < 100; ++i)
      queue_bg_action(*queues, i % 2 ? TuiActionKind::ShowHelp : TuiActionKind::RefreshTree);
  });
  producer.join();
  a.process_background();
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += i % 2 ? "ShowHelp;" : "RefreshTree;";
  EXPECT_EQ(a.context.alert_message, expected);
}

TEST_F(BackgroundTest, NoJobWithoutABackEndOrForANotebookWithoutSync) {
  App& a = make();
  a.maybe_schedule_sync();
  EXPECT_FALSE(job_running());
  open_memory_notebook();
  a.maybe_schedule_sync();
  EXPECT_FALSE(job_running());
  EXPECT_FALSE(a.background->sync_requested.load());
  EXPECT_EQ(sync.started(), 0);
}

TEST_F(BackgroundTest, NoJobForASingleFileNotebook) {
  App& a = make();
  a.handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{(temp_.path() / "notes.redb").string()}));
  ASSERT_NE(a.store.backend(), nullptr);
  a.maybe_schedule_sync();
  EXPECT_FALSE(job_running());
  EXPECT_EQ(sync.started(), 0);
}

TEST_F(BackgroundTest, RequestsDuringAJobCollapseIntoOneMoreJob) {
  App& a = make_syncing();

  a.maybe_schedule_sync();
  ASSERT_TRUE(sync.wait_started(1));
  for (int i = 0; i < 3; ++i) a.maybe_schedule_sync();
  EXPECT_TRUE(a.background->sync_requested.load());
  a.process_background();  // still running: nothing starts
  EXPECT_EQ(sync.started(), 1);

  sync.release_one();
  wait_until_reported();
  EXPECT_EQ(queued_transitions(),
            std::vector<store::Transition>{store::Transition::Message{"Sync complete. Your notes are up to date."}});
  a.process_background();  // the report, then the pending request
  EXPECT_TRUE(queued_transitions().empty());
  ASSERT_TRUE(sync.wait_started(2));
  EXPECT_FALSE(a.background->sync_requested.load());

  sync.release_one();
  wait_until_reported();
  a.process_background();
  EXPECT_EQ(sync.started(), 2);
  EXPECT_FALSE(job_running());
}

TEST_F(BackgroundTest, AFailingJobReportsItsErrorAndAThrowingOneThatItPanicked) {
  App& a = make_syncing();

  const std::pair<GatedSync::Outcome::Kind, const char*> cases[] = {
      {GatedSync::Outcome::Kind::Fail, "backend: pull failed"},
      {GatedSync::Outcome::Kind::Throw, "Sync task panicked: out of memory"},
  };
  for (const auto& [kind, text] : cases) {
    sync.set_next(kind);
    a.maybe_schedule_sync();
    sync.release_one();
    wait_until_reported();
    EXPECT_EQ(queued_transitions(), std::vector<store::Transition>{store::Transition::ErrorMessage{text}});
    a.process_background();
  }
  // The worker that threw is gone and the next request runs a job again.
  sync.set_next(GatedSync::Outcome::Kind::Succeed);
  a.maybe_schedule_sync();
  EXPECT_TRUE(sync.wait_started(3));
  sync.release_one();
}

// A notebook in memory whose sync job asks a proxy server to sync.
class ServerSyncingBackend : private std::unique_ptr<CoreBackend>, public test::ForwardingBackend {
 public:
  explicit ServerSyncingBackend(std::unique_ptr<CoreBackend> inner)
      : std::unique_ptr<CoreBackend>(std::move(inner)), ForwardingBackend(**this) {}
  std::optional<SyncJob> sync_job() const override { return SyncJob{SyncJob::Proxy{.url = "http://127.0.0.1:9"}}; }
};

// The server's sync follows each save: its success says nothing of the
// notes here, its failure is said.
TEST_F(BackgroundTest, AProxyServersSyncIsSaidOnlyWhenItFails) {
  auto s = services();
  const auto local = store::BackendOpeners::local(local::DbContext{.paths = paths(), .clock = &clock});
  s.openers = local;
  s.openers.memory = [local]() -> store::OpenedBackend {
    auto inner = local.memory();
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::make_unique<ServerSyncingBackend>(std::move(*inner));
  };
  App& a = make({}, std::move(s));
  open_memory_notebook();

  a.maybe_schedule_sync();
  sync.release_one();
  wait_until_reported();
  EXPECT_TRUE(queued_transitions().empty());

  sync.set_next(GatedSync::Outcome::Kind::Fail);
  a.maybe_schedule_sync();
  sync.release_one();
  wait_until_reported();
  EXPECT_EQ(queued_transitions(), std::vector<store::Transition>{store::Transition::ErrorMessage{"backend: pull failed"}});
  EXPECT_EQ(sync.started(), 2);
}

TEST_F(BackgroundTest, TheAppWaitsForARunningJobWhenItGoes) {
  App& a = make_syncing();
  a.maybe_schedule_sync();
  ASSERT_TRUE(sync.wait_started(1));
  std::thread releaser([&] { sync.release_one(); });
  app.reset();  // joins the worker, which reports into the queues it shares
  releaser.join();
  EXPECT_EQ(sync.started(), 1);
}

}  // namespace
}  // namespace mw::tui::testing
