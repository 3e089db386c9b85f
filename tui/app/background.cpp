#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/sync/sync_runner.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

// The whole queue, front first, leaving it empty.
template <class T>
std::vector<T> take_all(std::mutex& mutex, std::deque<T>& queue) {
  std::lock_guard lock(mutex);
  std::vector<T> taken(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
  queue.clear();
  return taken;
}

// A proxy server's sync is its own back end's, asked for after each save:
// the save was the whole of it for the notes here, so only its failure is
// said.
std::optional<store::Transition> sync_outcome(const RunSyncJob& run, SyncJob job) {
  try {
    const bool servers_own = std::holds_alternative<SyncJob::Proxy>(job.job);
    auto ran = run(std::move(job));
    if (!ran) return store::Transition::ErrorMessage{ran.error().display()};
    if (servers_own) return std::nullopt;
    return store::Transition::Message{"Sync complete. Your notes are up to date."};
  } catch (const std::exception& failure) {
    return store::Transition::ErrorMessage{std::string("Sync task panicked: ") + failure.what()};
  } catch (...) {
    return store::Transition::ErrorMessage{"Sync task panicked: unknown exception"};
  }
}

}  // namespace

// std::mutex cannot be poisoned: a thread that throws while holding a
// lock_guard releases it, so pushing and draining never meet a broken lock.
void queue_bg_action(BackgroundQueues& queues, TuiAction action) {
  std::lock_guard lock(queues.actions_mutex);
  queues.actions.push_back(std::move(action));
}

void App::queue_bg_action(TuiAction action) { tui::queue_bg_action(*background, std::move(action)); }

void App::process_background() {
  auto transitions = take_all(background->transitions_mutex, background->transitions);
  auto actions = take_all(background->actions_mutex, background->actions);
  for (auto& transition : transitions) handle_transition(std::move(transition));
  for (auto& action : actions) handle_action(Action::tui(std::move(action)));
  if (!background->sync_in_progress.load() && background->sync_requested.exchange(false)) maybe_schedule_sync();
}

void App::maybe_schedule_sync() {
  auto& queues = *background;
  if (queues.sync_in_progress.exchange(true)) {
    queues.sync_requested.store(true);
    return;
  }
  CoreBackend* backend = store.backend();
  std::optional<SyncJob> job = backend != nullptr ? backend->sync_job() : std::nullopt;
  if (!job) {
    queues.sync_in_progress.store(false);
    return;
  }
  queues.sync_requested.store(false);
  // The worker before it has reported (it clears the flag last), so this
  // join returns at once.
  if (sync_worker_.joinable()) sync_worker_.join();
  RunSyncJob run =
      services.run_sync_job ? services.run_sync_job : RunSyncJob([](SyncJob j) { return mw::run(std::move(j)); });
  sync_worker_ = std::thread([run = std::move(run), job = std::move(*job), shared = background]() mutable {
    if (auto outcome = sync_outcome(run, std::move(job))) {
      std::lock_guard lock(shared->transitions_mutex);
      shared->transitions.push_back(std::move(*outcome));
    }
    shared->sync_in_progress.store(false);
  });
}

}  // namespace mw::tui
