/*
 * Stops the process through one replaceable handler, with an ordered table of saves to run on the
 * way down. Handler and saves share one mutex, held only to read or change them and released
 * before either is called. So a handler may run the saves, and a save may register or remove one,
 * without locking the mutex twice.
 */
#include "desktop/bridge/fatal.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace mw::bridge {
namespace {

struct FatalState {
  std::mutex mutex;
  FatalHandler handler;
  // Ids only count up and the map iterates by key, so the saves run in the order they were added.
  std::map<std::size_t, std::function<void()>> saves;
  std::size_t next_id = 1;
};

FatalState& fatal_state() {
  static FatalState state;
  return state;
}

void default_fatal(std::string_view message) {
  // The precision bounds the read, since a string_view need not end in a null byte.
  std::fprintf(stderr, "The application stops: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  spdlog::critical("The application stops: {}", message);
  run_emergency_saves();
  // Follows the saves, whose failures are still logged, and comes before `abort`, which runs no
  // destructors that could close the log.
  spdlog::shutdown();
  std::abort();
}

}  // namespace

void fatal(std::string_view message) {
  FatalHandler handler;
  {
    std::lock_guard lock(fatal_state().mutex);
    handler = fatal_state().handler;
  }
  if (handler) {
    handler(message);
  } else {
    default_fatal(message);
  }
  // Reached only when an installed handler returns; `default_fatal` has already aborted.
  std::abort();
}

FatalHandler replace_fatal_handler(FatalHandler handler) {
  std::lock_guard lock(fatal_state().mutex);
  return std::exchange(fatal_state().handler, std::move(handler));
}

std::size_t add_emergency_save(std::function<void()> save) {
  std::lock_guard lock(fatal_state().mutex);
  const std::size_t id = fatal_state().next_id++;
  fatal_state().saves.emplace(id, std::move(save));
  return id;
}

void remove_emergency_save(std::size_t id) {
  std::lock_guard lock(fatal_state().mutex);
  fatal_state().saves.erase(id);
}

void run_emergency_saves() noexcept {
  std::vector<std::function<void()>> saves;
  {
    std::lock_guard lock(fatal_state().mutex);
    for (auto& [id, save] : fatal_state().saves) saves.push_back(save);
  }
  for (const auto& save : saves) {
    try {
      save();
    } catch (...) {
      spdlog::error("An emergency save failed");
    }
  }
}

}  // namespace mw::bridge
