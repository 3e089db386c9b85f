#pragma once

// What the note-change suites share: the state's log captured, device B's
// edits of a note through its own core, the open note's save, and a pump
// that moves the clock past the debounced note updates and tree reloads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "desktop/services/realtime/realtime_records.hpp"
#include "desktop/state/log.hpp"
#include "tests/desktop/state/live/live_home.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {

using namespace std::chrono_literals;

// Over `Home` (SyncHome with the recording feeds, or LiveHome with the real
// ones).
template <class Home>
class NoteChangesHome : public Home {
 protected:
  using Home::device_b;
  using Home::sleeper_;
  using Home::state_;

  // B takes what the cloud holds, so that it has A's notes.
  void b_pulls() {
    auto pulled = wait(device_b().core.pull_all_notes_from_cloud());
    ASSERT_TRUE(pulled) << pulled.error().description();
  }
  // B appends `line` to the note's text and pushes it.
  void b_appends(const std::string& note_id, const std::string& line) {
    CloudDevice& b = device_b();
    auto text = wait(b.core.get_note_content(note_id));
    ASSERT_TRUE(text) << text.error().description();
    auto updated = wait(b.core.update_note_content(note_id, *text + line));
    ASSERT_TRUE(updated) << updated.error().description();
    auto pushed = wait(b.core.sync_note_to_cloud(note_id));
    ASSERT_TRUE(pushed) << pushed.error().description();
    ASSERT_TRUE(std::holds_alternative<ffi::FfiSyncResult::Success>(pushed->value));
  }
  // B's device id, as its writes carry it.
  std::string b_device_id() {
    auto devices = wait(device_b().core.get_devices());
    EXPECT_TRUE(devices) << devices.error().description();
    for (const auto& device : devices ? *devices : std::vector<ffi::FfiDevice>{}) {
      if (device.name == "Laptop B") return device.id;
    }
    ADD_FAILURE() << "B has no device of its own";
    return {};
  }

  void open(const std::string& note_id) {
    wait(state_->open_note(note_id));
    ASSERT_TRUE(state_->can_save()) << state_->error_message().value_or("");
  }
  // What the editor does on Save.
  void save(const std::string& text) {
    save_as_editor(*state_, text);
  }
  // The note's text in A's notebook.
  std::string text_on_a(const std::string& note_id) {
    auto text = wait(state_->core().get_note_content(note_id));
    return text ? *text : "<unreadable: " + text.error().description() + ">";
  }
  bool note_gone_on_a(const std::string& note_id) { return !wait(state_->core().get_note(note_id)); }
  // `row` as the notes feed delivers it.
  services::realtime::NoteRowChange row_change(const nlohmann::json& row) {
    auto change = services::realtime::note_row_change(row, this->clock_);
    EXPECT_TRUE(change) << row.dump();
    return change ? std::move(*change) : services::realtime::NoteRowChange{};
  }

  // Runs the event loop until `done`, moving the clock 0.2 s whenever a
  // debounced note update, push or tree reload is pending and a wait started
  // since the last move (a wait that starts after a move would not end), or
  // a few turns of the loop passed without one (a wait already running
  // needs more than one move).
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = 20000ms) {
    int seen = 0;
    int turns_since_move = 0;
    return this->settle_until(
        [&] {
          if (done()) return true;
          const bool pending = !state_->live_changes().none_debounced() ||
                               state_->live_changes().is_reload_pending(state::ListReload::tree) ||
                               !state_->note_pushes().none_debounced();
          ++turns_since_move;
          if (pending && (sleeper_.started() > seen || turns_since_move >= 5)) {
            seen = sleeper_.started();
            turns_since_move = 0;
            this->advance(200ms);
          }
          return done();
        },
        deadline);
  }
  // Until nothing debounced is pending any more.
  bool pump_until_quiet() {
    return pump_until([&] {
      return state_->live_changes().none_debounced() &&
             !state_->live_changes().is_reload_pending(state::ListReload::tree);
    });
  }

  std::size_t wrote_remote(const std::string& event_type, const std::string& note_id) {
    return log_.count("info Wrote remote " + event_type + " for note " + note_id + " to local file");
  }

  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
};

}  // namespace mw::test
