#pragma once

// What the cloud notebook's action tests share: an App over a temporary
// home with a local notebook in memory (this device registered), and
// helpers that put notes in the tree, tabs and editors as a user would
// have them open.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

// The notebook in memory, with conflicts and a settings record the test
// sets, and failures on demand.
class ScriptedBackend : private std::unique_ptr<CoreBackend>, public test::ForwardingBackend {
 public:
  explicit ScriptedBackend(std::unique_ptr<CoreBackend> inner)
      : std::unique_ptr<CoreBackend>(std::move(inner)), ForwardingBackend(**this) {}

  std::vector<ConflictInfo> conflicts;
  bool fail_conflicts = false;
  bool fail_resolve = false;
  // The refetch after a resolution fails.
  bool fail_after_resolve = false;
  // A resolved conflict stays listed.
  bool keeps_resolved = false;
  std::vector<ops::SaveUserSettings> saved_settings;
  std::optional<UserSettingsRecord> settings_record;
  bool fail_reloads = false;
  // Stands for the hosted back end, the one notebook with a cloud to sync.
  bool cloud = true;
  bool supports_realtime() const override { return cloud; }

  Result<std::vector<ConflictInfo>> fetch_unresolved_conflicts(const ops::FetchUnresolvedConflicts& r) override {
    calls.push_back("fetch_unresolved_conflicts");
    if (fail_conflicts || (fail_after_resolve && resolved_)) return std::unexpected(Error::backend_error("down"));
    (void)r;
    return conflicts;
  }
  Result<ConflictInfo> fetch_conflict(const ops::FetchConflict& r) override {
    calls.push_back("fetch_conflict");
    for (const auto& c : conflicts) {
      if (c.id == r.conflict_id) return c;
    }
    return std::unexpected(Error::not_found("conflict " + r.conflict_id));
  }
  Result<void> resolve_conflict(const ops::ResolveConflict& r) override {
    calls.push_back("resolve_conflict");
    if (fail_resolve) return std::unexpected(Error::backend_error("auto-merge failed"));
    resolved_ = true;
    if (!keeps_resolved) std::erase_if(conflicts, [&](const ConflictInfo& c) { return c.id == r.conflict_id; });
    return {};
  }
  Result<void> save_user_settings(const ops::SaveUserSettings& r) override {
    calls.push_back("save_user_settings");
    saved_settings.push_back(r);
    return {};
  }
  Result<std::optional<UserSettingsRecord>> fetch_user_settings(const ops::FetchUserSettings&) override {
    calls.push_back("fetch_user_settings");
    return settings_record;
  }
  // Run as a path is about to be recorded, before `fail_set_note_path`
  // refuses it.
  std::function<void()> before_set_note_path;
  bool fail_set_note_path = false;
  Result<void> set_note_path(const ops::SetNotePath& r) override {
    calls.push_back("set_note_path");
    if (before_set_note_path) before_set_note_path();
    if (fail_set_note_path) return std::unexpected(Error::backend_error("down"));
    return inner_.set_note_path(r);
  }
  Result<ops::FetchWorkspaces::Result> fetch_workspaces(const ops::FetchWorkspaces& r) override {
    calls.push_back("fetch_workspaces");
    if (fail_reloads) return std::unexpected(Error::backend_error("down"));
    return inner_.fetch_workspaces(r);
  }
  Result<ops::FetchAllNoteTags::Result> fetch_all_note_tags(const ops::FetchAllNoteTags& r) override {
    calls.push_back("fetch_all_note_tags");
    if (fail_reloads) return std::unexpected(Error::backend_error("down"));
    return inner_.fetch_all_note_tags(r);
  }

 private:
  bool resolved_ = false;
};

class CloudActionsTest : public AppFixture {
 protected:
  // An App on the notebook in memory.
  App& open() {
    App& a = make();
    open_memory_notebook();
    register_this_device();
    return a;
  }
  // The notebook in memory knows no device until one registers.
  void register_this_device() {
    auto device = backend().register_device({.name = "laptop", .platform = "linux"});
    ASSERT_TRUE(device) << device.error().display();
    backend().set_current_device_id(device->id);
  }
  // An App on the notebook in memory behind a ScriptedBackend.
  App& open_scripted() {
    auto s = services();
    auto local = s.openers.memory;
    s.openers.memory = [this, local]() -> store::OpenedBackend {
      auto inner = local();
      if (!inner) return std::unexpected(std::move(inner.error()));
      auto wrapped = std::make_unique<ScriptedBackend>(std::move(*inner));
      scripted = wrapped.get();
      return wrapped;
    };
    App& a = make({}, std::move(s));
    open_memory_notebook();
    register_this_device();
    return a;
  }
  std::size_t calls_to(std::string_view name) const {
    return static_cast<std::size_t>(std::ranges::count(scripted->calls, name));
  }
  ScriptedBackend* scripted = nullptr;
  CoreBackend& backend() { return *app->store.backend(); }
  std::filesystem::path notes_dir() const { return config_dir() / "notes"; }

  static Note note(std::string id, std::string name, NoteOrigin origin = NoteOrigin::Created) {
    Note n;
    n.id = std::move(id);
    n.name = std::move(name);
    n.origin = origin;
    return n;
  }
  static TreeItem row(const Note& n) { return TreeItem{.kind = TreeItemKind::Note{n}}; }
  static TreeItem directory_row(std::string id) {
    Directory d;
    d.id = std::move(id);
    d.name = "folder";
    return TreeItem{.kind = TreeItemKind::Directory{d}};
  }
  // A tab of the note, with an editor holding `text` (dirty when asked).
  void open_tab(const Note& n, std::string_view text = "old\n", bool dirty = false) {
    auto& notebook = app->context.notebook;
    notebook.tabs.push_back(store::Tab{.note = n});
    notebook.open_note(n.id, text);
    notebook.editors.at(n.id).dirty = dirty;
  }
  std::vector<std::string> tab_ids() const {
    std::vector<std::string> ids;
    for (const auto& tab : app->context.notebook.tabs) ids.push_back(tab.note.id);
    return ids;
  }
  std::vector<std::string> editor_lines(const std::string& id) const {
    return app->context.notebook.editors.at(id).textarea.lines();
  }
  std::string log_text() const { return test::read_file(config_dir() / "logs.csv"); }
};

}  // namespace mw::tui::testing
