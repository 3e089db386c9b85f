#pragma once

// The note, filter and workspace providers the sidebar tree loads through,
// in one object, answering from data the test sets.
//
// Held (the default): every call waits until the test answers it, by its
// index or as the oldest waiting call of a name, and it is answered from
// the data as it is at that moment, or with an error. Answering resumes the
// caller at once, inside the answer call. Immediate: every call answers at
// once, so a load runs to its end inside the call that started it.
//
// The tree's changes (create, rename, move, reorder, delete, alias, sync)
// change the data once answered, so a load after them shows them; the new
// items are named "note-1", "folder-2" and so on.
//
// Every call is recorded in order with its argument, and the test can put
// its own markers into the same record ("rows shown") to show the order of
// what it observed against the calls. Nothing else is expected of it: every
// other requirement fails with an internal error, as does a call still
// waiting when it goes.
//
// The calls' bodies are in fake_tree_providers.cpp: their coroutines compile
// once there, not in each test that makes the object.

#include <algorithm>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "desktop/state/providers/note_providers.hpp"

namespace mw::test {

// The tree items tests list: a folder under `parent`, and a note in
// `folder_id` named after its id, whose other fields a test sets.
inline models::TreeItem folder_item(const std::string& id, const std::string& name,
                                    const std::string& parent = "root") {
  models::Directory directory;
  directory.id = id;
  directory.name = name;
  directory.parent_id = parent;
  return models::TreeItem::directory(directory);
}

inline models::Note note_named(const std::string& id, const std::string& folder_id = "root") {
  models::Note made;
  made.id = id;
  made.name = id + ".md";
  made.directory_id = folder_id;
  return made;
}

class FakeTreeProviders final : public state::NoteDataProvider,
                                public state::FilterDataProvider,
                                public state::WorkspaceDataProvider {
 public:
  enum class Mode { held, immediate };

  // A provider call (its name and its argument, "" for none), or a marker
  // the test wrote (its text as the name).
  struct Entry {
    std::string name;
    std::string argument;
    bool is_marker = false;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // The data the calls answer from, read when a call is answered.
  models::Directory root;
  std::vector<models::TreeItem> items;
  std::vector<models::NoteTagAssociation> note_tags;
  std::vector<models::Tag> tags;
  std::vector<models::Workspace> workspaces;
  // Workspace id to its note ids; an unknown workspace has none.
  std::unordered_map<std::string, std::vector<std::string>> workspace_note_ids;
  // Note id to its sync flag; a note without one answers false.
  std::unordered_map<std::string, bool> sync_flags;
  // Note id to what a pin toggle answers; without one the note's flag in
  // `items` is turned over and answered.
  std::unordered_map<std::string, bool> pinned_answers;

  Mode mode = Mode::held;

  FakeTreeProviders() = default;
  explicit FakeTreeProviders(Mode initial_mode) : mode(initial_mode) {}
  FakeTreeProviders(const FakeTreeProviders&) = delete;
  FakeTreeProviders& operator=(const FakeTreeProviders&) = delete;
  // A call the test left unanswered fails, so that its caller runs to its
  // end as it would with an answer that came after it was gone.
  ~FakeTreeProviders() override;

  // Every call of `name` answers `error` from now on, held or immediate.
  void fail(std::string name, models::MarblewickError error) { failures_[key(std::move(name), {})] = std::move(error); }
  // Only the calls of `name` given `argument`.
  void fail(std::string name, std::string argument, models::MarblewickError error) {
    failures_[key(std::move(name), std::move(argument))] = std::move(error);
  }
  void stop_failing(std::string name) { failures_.erase(key(std::move(name), {})); }
  void stop_failing(std::string name, std::string argument) {
    failures_.erase(key(std::move(name), std::move(argument)));
  }
  void stop_failing() { failures_.clear(); }

  // The test's own marker, in order with the calls.
  void note(std::string marker) { record_.push_back({std::move(marker), {}, true}); }

  // Every call and marker so far, in order.
  [[nodiscard]] const std::vector<Entry>& record() const noexcept { return record_; }
  // The record as "name(argument)" for calls and the bare text for markers.
  [[nodiscard]] std::vector<std::string> record_texts() const {
    std::vector<std::string> texts;
    texts.reserve(record_.size());
    for (const auto& entry : record_) {
      texts.push_back(entry.is_marker ? entry.name : entry.name + "(" + entry.argument + ")");
    }
    return texts;
  }
  // The provider calls only; a call's index is its place here.
  [[nodiscard]] const std::vector<Entry>& calls() const noexcept { return calls_; }
  [[nodiscard]] std::size_t count(std::string_view name) const {
    std::size_t made = 0;
    for (const auto& call : calls_) made += call.name == name ? 1 : 0;
    return made;
  }
  // Forgets the record so far; the calls keep their indices.
  void clear_record() { record_.clear(); }

  [[nodiscard]] bool is_waiting(std::size_t index) const { return !gate(index).answered; }
  [[nodiscard]] std::size_t waiting() const {
    std::size_t open = 0;
    for (const auto& each : gates_) open += each->answered ? 0 : 1;
    return open;
  }
  [[nodiscard]] std::size_t waiting(std::string_view name) const {
    std::size_t open = 0;
    for (std::size_t index = 0; index < calls_.size(); ++index) {
      open += (calls_[index].name == name && is_waiting(index)) ? 1 : 0;
    }
    return open;
  }
  // The waiting calls' "name(argument)", oldest first.
  [[nodiscard]] std::vector<std::string> waiting_texts() const {
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < calls_.size(); ++index) {
      if (is_waiting(index)) texts.push_back(calls_[index].name + "(" + calls_[index].argument + ")");
    }
    return texts;
  }
  [[nodiscard]] std::optional<std::size_t> oldest_waiting(std::string_view name) const {
    for (std::size_t index = 0; index < calls_.size(); ++index) {
      if (calls_[index].name == name && is_waiting(index)) return index;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::size_t> newest_waiting(std::string_view name) const {
    for (std::size_t index = calls_.size(); index-- > 0;) {
      if (calls_[index].name == name && is_waiting(index)) return index;
    }
    return std::nullopt;
  }

  // Answers call `index` from the data, or with its name's failure when
  // one is set. False when it was answered already.
  bool answer(std::size_t index) { return open_gate(index, failure_for(calls_.at(index))); }
  bool answer(std::size_t index, models::MarblewickError error) { return open_gate(index, std::move(error)); }
  // The oldest waiting call of `name`; false when none waits.
  bool answer_oldest(std::string_view name) {
    const auto index = oldest_waiting(name);
    return index.has_value() && answer(*index);
  }
  bool answer_oldest(std::string_view name, models::MarblewickError error) {
    const auto index = oldest_waiting(name);
    return index.has_value() && answer(*index, std::move(error));
  }
  // Answers the oldest waiting call, and the calls those answers start,
  // until none waits.
  void answer_all() {
    for (auto index = oldest_open(); index.has_value(); index = oldest_open()) answer(*index);
  }

  // The tree's calls.
  state::ProviderTask<models::Directory> fetch_root_directory() override;
  state::ProviderTask<std::vector<models::TreeItem>> load_full_tree() override;
  // The folder's direct children.
  state::ProviderTask<std::vector<models::TreeItem>> tree(std::string root_directory_id) override;
  state::ProviderTask<std::vector<models::NoteTagAssociation>> all_note_tags() override;
  state::ProviderTask<bool> is_note_sync_enabled(std::string id) override;
  state::ProviderTask<bool> toggle_note_pin(std::string id) override;
  state::ProviderTask<std::vector<models::Tag>> fetch_all_tags() override;
  state::ProviderTask<std::vector<models::Workspace>> fetch_all_workspaces() override;
  state::ProviderTask<std::vector<std::string>> fetch_note_ids_in_workspace(std::string workspace_id) override;

  // The tree's changes: each waits (held) or answers at once (immediate)
  // like the loads, and a success changes the data that later calls answer
  // from. A call with more than one argument records them as "a, b".
  state::ProviderTask<models::Directory> create_directory(std::string parent_id, std::string name) override;
  state::ProviderTask<models::Note> create_note(std::string directory_id, std::string name,
                                                std::string content) override;
  state::ProviderTask<void> rename_note(std::string id, std::string name) override;
  state::ProviderTask<models::Directory> rename_directory(std::string id, std::string name) override;
  state::ProviderTask<void> delete_note(std::string id) override;
  // The folder's own row goes, and those of everything below it.
  state::ProviderTask<void> delete_directory(std::string id) override;
  state::ProviderTask<void> move_note(std::string id, std::string to_directory) override;
  state::ProviderTask<void> move_directory(std::string id, std::optional<std::string> to_parent) override;
  state::ProviderTask<void> reorder_note(std::string id, std::int64_t sort_order) override;
  // The alias as given, "-" for none.
  state::ProviderTask<void> set_note_alias(std::string id, std::optional<std::string> alias) override;
  // Stores the flag asked for and answers what is stored then.
  state::ProviderTask<bool> set_note_sync(std::string id, bool enabled) override;
  // Whether the folder lies below `ancestor_id` in `items`; false for the
  // folder itself.
  state::ProviderTask<bool> is_descendant(std::string directory_id, std::string ancestor_id) override;

  // Not used by the tree: recorded, and refused at once.
  state::ProviderTask<std::vector<models::Note>> search_notes(std::string query) override;
  state::ProviderTask<std::vector<models::Note>> recent_notes(std::uint32_t limit) override;
  state::ProviderTask<std::vector<models::Directory>> directory_tree(std::optional<std::string> excluding_id) override;
  state::ProviderTask<std::vector<models::NoteWorkspaceAssociation>> all_note_workspaces() override;
  state::ProviderTask<void> reorder_directory(std::string id, std::int64_t) override;
  bool is_sync_enabled() const override { return false; }
  state::ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items() override;
  state::ProviderTask<std::vector<models::Workspace>> fetch_workspaces_for_note(std::string note_id) override;
  state::ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items_for_note(
      std::string note_id) override;
  state::ProviderTask<models::Workspace> create_workspace(std::string name, std::optional<std::string>,
                                                          std::optional<std::string>,
                                                          std::optional<std::string>) override;
  state::ProviderTask<void> update_workspace(std::string id, std::string, std::optional<std::string>,
                                             std::optional<std::string>, std::optional<std::string>) override;
  state::ProviderTask<void> delete_workspace(std::string id) override;
  state::ProviderTask<void> add_workspace(std::string note_id, std::string) override;
  state::ProviderTask<void> remove_workspace(std::string note_id, std::string) override;

 private:
  struct Gate {
    bool answered = false;
    std::optional<models::MarblewickError> error;
    std::coroutine_handle<> waiter;
  };
  // A plain pointer (the call's frame and gates_ keep the gate): GCC 12
  // destroys a braced temporary in a co_await twice, which a shared_ptr
  // does not survive.
  struct Awaiter {
    Gate* gate;
    bool await_ready() const noexcept { return gate->answered; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->waiter = waiter; }
    void await_resume() const noexcept {}
  };

  // A copy to answer with: an lvalue handed to co_return is moved from by
  // the task's promise, which would empty the test's data.
  template <class T>
  static T copy_of(const T& value) {
    return value;
  }

  static std::string key(std::string name, std::string argument) { return name + '\x1f' + argument; }

  [[nodiscard]] std::optional<models::MarblewickError> failure_for(const Entry& call) const {
    if (const auto exact = failures_.find(key(call.name, call.argument)); exact != failures_.end()) {
      return exact->second;
    }
    // A call of several arguments also fails by its first one (the item's id).
    if (const auto comma = call.argument.find(", "); comma != std::string::npos) {
      if (const auto first = failures_.find(key(call.name, call.argument.substr(0, comma))); first != failures_.end()) {
        return first->second;
      }
    }
    if (const auto any = failures_.find(key(call.name, {})); any != failures_.end()) return any->second;
    return std::nullopt;
  }

  [[nodiscard]] const Gate& gate(std::size_t index) const { return *gates_.at(index); }

  std::optional<std::size_t> oldest_open() const {
    for (std::size_t index = 0; index < calls_.size(); ++index) {
      if (is_waiting(index)) return index;
    }
    return std::nullopt;
  }

  // Records the call; in immediate mode its gate is open at once.
  std::shared_ptr<Gate> open(std::string name, std::string argument) {
    Entry call{std::move(name), std::move(argument), false};
    record_.push_back(call);
    calls_.push_back(call);
    auto made = std::make_shared<Gate>();
    if (mode == Mode::immediate) {
      made->answered = true;
      made->error = failure_for(call);
    }
    gates_.push_back(made);
    return made;
  }

  bool open_gate(std::size_t index, std::optional<models::MarblewickError> error) {
    auto opened = gates_.at(index);
    if (opened->answered) return false;
    opened->answered = true;
    opened->error = std::move(error);
    if (auto waiter = std::exchange(opened->waiter, nullptr)) waiter.resume();
    return true;
  }

  bool toggled_pin(const std::string& id) {
    if (const auto answer = pinned_answers.find(id); answer != pinned_answers.end()) return answer->second;
    for (auto& item : items) {
      if (auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row != nullptr && row->note.id == id) {
        row->note.is_pinned = !row->note.is_pinned;
        return row->note.is_pinned;
      }
    }
    return true;
  }

  models::Note* note_in_items(const std::string& id) {
    for (auto& item : items) {
      if (auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row != nullptr && row->note.id == id) {
        return &row->note;
      }
    }
    return nullptr;
  }
  models::Directory* folder_in_items(const std::string& id) {
    for (auto& item : items) {
      if (auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value);
          row != nullptr && row->directory.id == id) {
        return &row->directory;
      }
    }
    return nullptr;
  }
  // Whether folder `folder_id` is `ancestor_id` or lies below it.
  bool lies_below(const std::string& folder_id, const std::string& ancestor_id) {
    std::string at = folder_id;
    // A cycle in the test's data ends the walk after every folder was seen.
    for (std::size_t steps = 0; steps <= items.size() && !at.empty(); ++steps) {
      if (at == ancestor_id) return true;
      const models::Directory* folder = folder_in_items(at);
      if (folder == nullptr) return false;
      // The root's row has itself or nothing as parent.
      if (folder->parent_id == at) return false;
      at = folder->parent_id;
    }
    return false;
  }
  std::string next_id(std::string_view kind) { return std::string(kind) + "-" + std::to_string(++made_); }
  static models::MarblewickError not_found(const std::string& id) {
    return models::MarblewickError{models::MarblewickErrorKind::notFound, id};
  }

  std::unexpected<models::MarblewickError> refuse(std::string name, std::string argument) {
    Entry call{std::move(name), std::move(argument), false};
    record_.push_back(call);
    calls_.push_back(call);
    gates_.push_back(std::make_shared<Gate>(Gate{true, std::nullopt, nullptr}));
    return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::internal, "not used by the tree"});
  }

  std::vector<Entry> record_;
  std::vector<Entry> calls_;
  // One per call, beside calls_.
  std::vector<std::shared_ptr<Gate>> gates_;
  std::unordered_map<std::string, models::MarblewickError> failures_;
  std::uint64_t made_ = 0;
};

}  // namespace mw::test
