#pragma once

// An App over a temporary home, a hand-moved clock, a settings store in
// memory-backed keychain storage, and fakes for the environment and the
// sync job, with a terminal in memory to run passes on.

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/state/entry.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"
#include "tests/tui/support/golden.hpp"
#include "tui/app/app.hpp"
#include "tui/logger/logger.hpp"
#include "tui/toolkit/memory_backend.hpp"

namespace mw::tui::testing {

// A local notebook in memory whose back end hands out a git sync job.
class SyncingBackend : private std::unique_ptr<CoreBackend>, public test::ForwardingBackend {
 public:
  explicit SyncingBackend(std::unique_ptr<CoreBackend> inner)
      : std::unique_ptr<CoreBackend>(std::move(inner)), ForwardingBackend(**this) {}
  std::optional<SyncJob> sync_job() const override {
    return SyncJob{SyncJob::Git{.path = "/nowhere", .remote = "origin", .branch = "main"}};
  }
};

// A sync job runner the test releases job by job.
class GatedSync {
 public:
  struct Outcome {
    enum class Kind : std::uint8_t { Succeed, Fail, Throw } kind = Kind::Succeed;
  };

  RunSyncJob runner() {
    return [this](SyncJob) -> Result<void> {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ >= started_; });
      const auto kind = next_.kind;
      lock.unlock();
      if (kind == Outcome::Kind::Fail) return std::unexpected(Error::backend_error("pull failed"));
      if (kind == Outcome::Kind::Throw) throw std::runtime_error("out of memory");
      return {};
    };
  }
  void set_next(Outcome::Kind kind) {
    std::lock_guard lock(mutex_);
    next_.kind = kind;
  }
  // Lets the oldest waiting job finish.
  void release_one() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // Waits until `count` jobs have started (false after 10 s).
  bool wait_started(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= count; });
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  ~GatedSync() {
    std::lock_guard lock(mutex_);
    released_ = 1 << 20;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int released_ = 0;
  Outcome next_;
};

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() {
    std::filesystem::create_directories(home());
    EXPECT_TRUE(store->init());
    EXPECT_TRUE(logger::init(*store));
  }

  std::filesystem::path home() const { return temp_.path() / "home"; }
  std::filesystem::path config_dir() const { return temp_.path() / "config"; }
  platform::UserPaths paths() const { return test::user_paths(home(), config_dir()); }

  // The services every test starts from; `environment` answers from `env`.
  AppServices services() {
    AppServices s;
    s.paths = paths();
    s.clock = &clock;
    s.settings_store = &*store;
    s.keychain = &*secrets;
    s.openers = store::BackendOpeners::local(local::DbContext{.paths = paths(), .clock = &clock});
    s.environment = [this](const char* name) -> std::optional<std::string> {
      const auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    s.daemon_running = [] { return false; };
    s.run_sync_job = sync.runner();
    return s;
  }

  App& make(AppSettings settings = {}) { return make(std::move(settings), services()); }
  App& make(AppSettings settings, AppServices s) {
    app = App::with_settings(std::move(settings), std::move(s));
    return *app;
  }

  // Openers whose notebook in memory has a sync job.
  store::BackendOpeners syncing_openers() {
    auto local = store::BackendOpeners::local(local::DbContext{.paths = paths(), .clock = &clock});
    store::BackendOpeners openers = local;
    openers.memory = [local]() -> store::OpenedBackend {
      auto inner = local.memory();
      if (!inner) return std::unexpected(std::move(inner.error()));
      return std::make_unique<SyncingBackend>(std::move(*inner));
    };
    return openers;
  }
  // Opens the notebook in memory through the store, as the entry screen does.
  void open_memory_notebook() {
    app->handle_dispatch_action(mw::Event(EntryEvent::OpenMemory{}));
    ASSERT_NE(app->store.backend(), nullptr);
  }

  // One pass on the memory terminal.
  App::PassEnd pass(std::optional<KeyInput> key = std::nullopt) {
    auto ended = app->run_pass(terminal, key);
    EXPECT_TRUE(ended) << (ended ? "" : ended.error().display());
    return ended ? *ended : App::PassEnd::Quit;
  }

  // The text the last frame would show.
  std::string screen_text() {
    Buffer buffer = Buffer::empty(Rect{0, 0, size.width, size.height});
    Frame frame(buffer);
    app->draw(frame);
    return text_layer(frame);
  }

  // The whole screen as the App draws it, against its golden.
  void expect_screen(std::string_view name) {
    Buffer buffer = Buffer::empty(Rect{0, 0, size.width, size.height});
    Frame frame(buffer);
    app->draw(frame);
    expect_golden(frame, name);
  }

  // The actions waiting in the background queue, taken out of it.
  std::vector<TuiAction> take_queued() {
    std::lock_guard lock(app->background->actions_mutex);
    std::vector<TuiAction> out(app->background->actions.begin(), app->background->actions.end());
    app->background->actions.clear();
    return out;
  }

  std::optional<std::string> status() const {
    if (!app->context.status_message) return std::nullopt;
    return app->context.status_message->first;
  }

  test::TempDir temp_;
  PaletteScope palette_{probe_palette()};
  test::ManualClock clock;
  std::map<std::string, std::string> env;
  std::optional<daemon::KeychainTokenStorage> secrets{std::in_place, std::make_unique<test::MemoryKeychain>(),
                                                        temp_.path() / "secrets"};
  std::optional<config::platform::Store> store{std::in_place, config_dir(), *secrets, clock};
  GatedSync sync;
  Size size{100, 30};
  MemoryBackend* screen = new MemoryBackend(size);
  Terminal terminal{std::unique_ptr<Backend>(screen), ColorMode::TrueColor};
  std::unique_ptr<App> app;
};

}  // namespace mw::tui::testing
