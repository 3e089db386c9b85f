#pragma once

// What the store's tests share: a recording back end that owns the one it
// forwards to and fails the operations a test names, a temporary home
// with the default single-file notebook's place in it, and shortcuts to
// read a dispatch's answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/state/marblewick.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::store::test {

namespace fs = std::filesystem;

// Records every operation and every log entry; fails `fetch_directory`,
// `fetch_notes`, `fetch_note_content`, `fetch_note_path`, `move_note`,
// `remove_note`, `set_note_path` and `log` while they are named in
// `failing`, knows no current device while `no_device` is set, and answers
// `fetch_directory` from `fake_directories` for the ids it holds.
class Recording : public mw::test::ForwardingBackend {
 public:
  explicit Recording(std::unique_ptr<CoreBackend> inner) : ForwardingBackend(*inner), owned_(std::move(inner)) {}

  std::set<std::string, std::less<>> failing;
  std::map<std::string, Directory, std::less<>> fake_directories;
  std::vector<ops::Log> logs;
  bool no_device = false;

  std::optional<std::string> current_device_id() const override {
    if (no_device) return std::nullopt;
    return ForwardingBackend::current_device_id();
  }

  Result<Directory> fetch_directory(const ops::FetchDirectory& request) override {
    if (auto fake = fake_directories.find(request.directory_id); fake != fake_directories.end()) {
      calls.push_back("fetch_directory");
      return fake->second;
    }
    if (fails("fetch_directory")) return std::unexpected(Error::backend_error("fetch_directory failed"));
    return ForwardingBackend::fetch_directory(request);
  }
  Result<std::vector<Note>> fetch_notes(const ops::FetchNotes& request) override {
    if (fails("fetch_notes")) return std::unexpected(Error::backend_error("fetch_notes failed"));
    return ForwardingBackend::fetch_notes(request);
  }
  Result<std::string> fetch_note_content(const ops::FetchNoteContent& request) override {
    if (fails("fetch_note_content")) return std::unexpected(Error::backend_error("fetch_note_content failed"));
    return ForwardingBackend::fetch_note_content(request);
  }

  Result<std::optional<std::string>> fetch_note_path(const ops::FetchNotePath& request) override {
    if (fails("fetch_note_path")) return std::unexpected(Error::backend_error("fetch_note_path failed"));
    return ForwardingBackend::fetch_note_path(request);
  }
  Result<void> move_note(const ops::MoveNote& request) override {
    if (fails("move_note")) return std::unexpected(Error::backend_error("move_note failed"));
    return ForwardingBackend::move_note(request);
  }
  Result<void> remove_note(const ops::RemoveNote& request) override {
    if (fails("remove_note")) return std::unexpected(Error::backend_error("remove_note failed"));
    return ForwardingBackend::remove_note(request);
  }
  Result<void> set_note_path(const ops::SetNotePath& request) override {
    if (fails("set_note_path")) return std::unexpected(Error::backend_error("set_note_path failed"));
    return ForwardingBackend::set_note_path(request);
  }
  Result<void> log(const ops::Log& request) override {
    logs.push_back(request);
    if (fails("log")) return std::unexpected(Error::backend_error("log failed"));
    return ForwardingBackend::log(request);
  }

  local::LocalBackend& local() { return static_cast<local::LocalBackend&>(inner_); }

  // Set: the store takes this for a back end whose files are elsewhere (a
  // server's), reached only through the operations recorded here.
  bool remote = false;
  const CoreBackend& as_any() const override { return remote ? *this : ForwardingBackend::as_any(); }
  CoreBackend& as_any_mut() override { return remote ? *this : ForwardingBackend::as_any_mut(); }

 private:
  bool fails(std::string_view name) {
    if (!failing.contains(name)) return false;
    calls.push_back(name);
    return true;
  }

  std::unique_ptr<CoreBackend> owned_;
};

// A local back end on `db`, recorded.
inline std::unique_ptr<Recording> recording(local::Db db) {
  return std::make_unique<Recording>(std::make_unique<local::LocalBackend>(std::move(db)));
}

inline std::unique_ptr<Recording> memory_recording() {
  auto db = local::Db::memory();
  EXPECT_TRUE(db) << db.error();
  return recording(std::move(*db));
}

// The notebook transition a dispatch answered; fails the test for anything
// else.
inline NotebookTransition notebook_answer(Result<Transition> answer) {
  EXPECT_TRUE(answer) << answer.error();
  if (!answer) return NotebookTransition::Nothing{};
  auto* notebook = std::get_if<NotebookTransition>(&answer->value);
  EXPECT_NE(notebook, nullptr) << *answer;
  if (notebook == nullptr) return NotebookTransition::Nothing{};
  return std::move(*notebook);
}

// A store over a memory notebook: `seed` fills the notebook first, then
// the notebook state is built over it and `adjust` may change it before
// the store takes both. `backend` is the store's own, with its record of
// calls emptied.
class MemoryStore {
 public:
  template <class Seed, class Adjust>
  MemoryStore(Seed seed, Adjust adjust) : MemoryStore(memory_recording(), seed, adjust) {}
  // The same over the notebook `owned` opens.
  template <class Seed, class Adjust>
  MemoryStore(std::unique_ptr<Recording> owned, Seed seed, Adjust adjust) {
    backend = owned.get();
    seed(*owned);
    auto state = NotebookState::create(owned.get());
    EXPECT_TRUE(state) << state.error();
    if (!state) return;
    adjust(*state);
    store_.emplace(State(std::move(*state)), std::move(owned));
    backend->calls.clear();
  }
  template <class Seed>
  explicit MemoryStore(Seed seed) : MemoryStore(seed, [](NotebookState&) {}) {}

  Marblewick& store() { return *store_; }
  Result<Transition> dispatch(Event event) { return store_->dispatch(std::move(event)); }
  // Dispatches each event in turn; the last answer.
  Result<Transition> press(std::vector<Event> events) {
    Result<Transition> last = std::unexpected(Error::invalid_state("no event"));
    for (Event& event : events) last = store_->dispatch(std::move(event));
    return last;
  }
  const NotebookState& state() const { return **store_->get_inner(); }

  Recording* backend = nullptr;

 private:
  std::optional<Marblewick> store_;
};

// A memory notebook of root: A: Deep, with the note "In A" in A; B; the
// notes "Top" and "Other" in the root; driven through dispatch.
class SeededTreeTest : public ::testing::Test {
 protected:
  SeededTreeTest()
      : notebook_([this](Recording& backend) {
          root_ = *backend.fetch_directory({.directory_id = backend.root_id()});
          a_ = *backend.add_directory({.parent_id = root_.id, .name = "A"});
          b_ = *backend.add_directory({.parent_id = root_.id, .name = "B"});
          deep_ = *backend.add_directory({.parent_id = a_.id, .name = "Deep"});
          in_a_ = *backend.add_note({.directory_id = a_.id, .name = "In A"});
          top_ = *backend.add_note({.directory_id = root_.id, .name = "Top"});
          other_ = *backend.add_note({.directory_id = root_.id, .name = "Other"});
        }) {}

  NotebookTransition answer(Event event) { return notebook_answer(notebook_.dispatch(std::move(event))); }
  Result<Transition> press(std::vector<Event> events) { return notebook_.press(std::move(events)); }
  const NotebookState& state() const { return notebook_.state(); }
  std::vector<std::string_view>& calls() { return notebook_.backend->calls; }
  NoteTreeState::Mode mode() const {
    const NoteTreeState* tree = state().inner.note_tree();
    EXPECT_NE(tree, nullptr);
    return tree != nullptr ? tree->mode : NoteTreeState::DirectorySelected;
  }
  bool is_open(const Directory& directory) const {
    const DirectoryItem* item = state().root.find(directory.id);
    return item != nullptr && item->is_open();
  }

  Directory root_, a_, b_, deep_;
  Note in_a_, top_, other_;
  MemoryStore notebook_;
};

// A temporary HOME (and configuration directory) for the test's whole life.
class TemporaryHome {
 public:
  TemporaryHome() { fs::create_directories(home_); }

  const fs::path& home() const { return home_; }
  fs::path config_dir() const { return home_ / ".marblewick"; }
  fs::path database() const { return config_dir() / std::string(local::default_database_file); }
  local::DbContext context() const { return {.paths = mw::test::user_paths(home_, config_dir())}; }

  // Every path below the home, for checking what an opening left on disk.
  std::vector<fs::path> contents() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) found.push_back(entry.path());
    return found;
  }

 private:
  mw::test::TempDir temp_;
  fs::path home_ = temp_ / "home";
  mw::test::ScopedEnv env_home_{"HOME", home_.string()};
  mw::test::ScopedEnv env_config_{"MARBLEWICK_CONFIG_DIR", (home_ / ".marblewick").string()};
};

// The display text of a failed answer, or "ok".
template <class T>
std::string error_of(const Result<T>& answer) {
  return answer ? std::string("ok") : answer.error().display();
}

}  // namespace mw::store::test
