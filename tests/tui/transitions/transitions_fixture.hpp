#pragma once

// An App over a local notebook in memory that the test seeds before the
// store reads it, behind a back end the test can make fail.

#include "tests/support/files.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tests/tui/context/context_fixture.hpp"
#include "tests/tui/context/notebook_fixture.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mw::tui::testing {

// The local notebook, whose sync flags (which a notebook in memory does not
// keep) and device come from the test.
class SeededBackend : private std::unique_ptr<CoreBackend>, public test::ForwardingBackend {
 public:
  explicit SeededBackend(std::unique_ptr<CoreBackend> inner)
      : std::unique_ptr<CoreBackend>(std::move(inner)), ForwardingBackend(**this) {}

  std::set<std::string> failing_sync;
  std::set<std::string> sync_off;
  std::optional<std::string> device_id;
  std::vector<NoteMapping> mappings;  // of `device_id`
  bool git_sync = false;              // hands out a git sync job

  Result<bool> get_note_sync(const ops::GetNoteSync& request) override {
    if (failing_sync.contains(request.note_id)) return std::unexpected(Error::backend_error("sync flag unreadable"));
    if (sync_off.contains(request.note_id)) return false;
    return ForwardingBackend::get_note_sync(request);
  }
  std::optional<std::string> current_device_id() const override { return device_id; }
  Result<std::vector<NoteMapping>> fetch_device_mappings(const ops::FetchDeviceMappings&) override {
    return mappings;
  }
  std::optional<SyncJob> sync_job() const override {
    if (!git_sync) return std::nullopt;
    return SyncJob{SyncJob::Git{.path = "/nowhere", .remote = "origin", .branch = "main"}};
  }
};

class TransitionsFixture : public AppFixture {
 protected:
  // What the test does to the fresh notebook before the store opens it.
  std::function<void(SeededBackend&)> seed = [](SeededBackend&) {};
  SeededBackend* backend = nullptr;

  // The App, opened on the seeded notebook through the entry event.
  App& open() {
    auto s = services();
    auto local = s.openers;
    s.openers.memory = [this, local]() -> store::OpenedBackend {
      auto inner = local.memory();
      if (!inner) return std::unexpected(std::move(inner.error()));
      auto seeded = std::make_unique<SeededBackend>(std::move(*inner));
      backend = seeded.get();
      seed(*seeded);
      return seeded;
    };
    // The tree's rows without the workspaces section, as on a fresh store.
    AppSettings settings;
    settings.show_workspaces_section = false;
    make(settings, std::move(s));
    open_memory_notebook();
    return *app;
  }

  std::string root() const { return backend->root_id(); }

  NotebookContext& notebook() { return app->context.notebook; }
  std::vector<std::string> row_names() {
    std::vector<std::string> names;
    for (const auto& row : notebook().items) names.emplace_back(row.name());
    return names;
  }
  std::optional<std::string> selected_name() {
    const auto* row = notebook().selected_item();
    return row ? std::optional<std::string>(row->name()) : std::nullopt;
  }

  // The key as the main loop hands it on: routed, then run.
  void press(const KeyInput& key) { (void)app->handle_action(app->context.consume(key), key); }
  void press(std::string_view keys) {
    for (const char c : keys) press(KeyInput::ch(static_cast<char32_t>(c)));
  }

  // The log table's rows.
  std::string log_text() const { return test::read_file(config_dir() / "logs.csv"); }

  std::vector<TuiActionKind> queued_actions() {
    std::vector<TuiActionKind> kinds;
    std::lock_guard lock(app->background->actions_mutex);
    for (const auto& action : app->background->actions) kinds.push_back(action.kind);
    return kinds;
  }
};

}  // namespace mw::tui::testing
