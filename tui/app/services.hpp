#pragma once

// The narrow services a concern's handler object (tui/actions/) is given
// instead of the whole App: each is one part of the App the handler calls.
// The App implements them; its factories (tui/actions/handlers.cpp) hand
// each handler the ones it uses, beside its own part of the Context.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error/error.hpp"
#include "core/event/event.hpp"
#include "core/state/transition.hpp"

namespace mw {
class CoreBackend;
}  // namespace mw

namespace mw::tui {

struct ModalState;
struct TuiAction;

// The words a handler leaves outside its own dialogs: the status line, the
// log and the failures the user must see.
class Feedback {
 public:
  // The status line's text, stamped now.
  virtual void set_status(std::string text) = 0;
  // One line into the log table; the first failure is said in an alert,
  // the later ones in the status line.
  virtual void log(std::string_view line) = 0;
  // A failure the user must see: in an alert (replacing the one shown) and
  // a row of the log.
  virtual void report_error(std::string message) = 0;
  // The alert over the screen, replacing the one shown: the only writer of
  // its text, so a handler holding just its part of the Context tells the
  // user the same way as one holding the whole App.
  static void alert(ModalState& modal, std::string message);
  // Puts back the alert taken before a step whose own words are not to be
  // shown: the text taken, or none.
  static void restore_alert(ModalState& modal, std::optional<std::string> taken);
  // The value of a success; a failure goes to `report_error` with its
  // display text and gives nothing.
  template <class T>
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> reported(Result<T> result) {
    if (result) {
      if constexpr (std::is_void_v<T>) {
        return std::monostate{};
      } else {
        return std::move(*result);
      }
    }
    report_failure(result.error());
    return std::nullopt;
  }
  // A failure said in `report_error`'s way; what only the program's own
  // code should ever meet (a step a screen does not offer, an operation a
  // back end lacks) in words, its own text in the log.
  void report_failure(const Error& error);

 protected:
  Feedback() = default;
  Feedback(const Feedback&) = default;
  Feedback& operator=(const Feedback&) = default;
  virtual ~Feedback() = default;
};

// The notebook screen's own steps: events handed to the store and its
// answers carried out on the screen.
class NotebookSteps {
 public:
  virtual void handle_dispatch_action(mw::Event event) = 0;
  virtual void handle_transition(store::Transition transition) = 0;
  // The note menu's rows that open a dialog of this screen leave the
  // store's own menu too, so the tree's keys reach the tree again.
  virtual void leave_store_note_menu() = 0;
  // The notebook screen's notes without a file on this device (kept as
  // they were without a back end or a device id).
  virtual void recalculate_cloud_only_ids() = 0;

 protected:
  NotebookSteps() = default;
  NotebookSteps(const NotebookSteps&) = default;
  NotebookSteps& operator=(const NotebookSteps&) = default;
  virtual ~NotebookSteps() = default;
};

// Writing the open editors back.
class EditorSaves {
 public:
  // What a save is for. Ordinary: the user's (a key that saves, leaving
  // insert mode, leaving the note or the notebook), tried at once even
  // after a failure. Autosave: the timed one, which snapshots a file-backed
  // note only once its last snapshot is the autosave period old. Pending:
  // the main loop's save of what is marked modified, which waits out a
  // failure's back-off. Every save but the timed one snapshots what it
  // writes.
  enum class SaveKind : std::uint8_t { Ordinary, Autosave, Pending };
  // Saves every editor marked modified: files written (an alert for each
  // that cannot be), the others handed to the store, the saved indicator
  // set when any was saved.
  virtual void save(SaveKind kind) = 0;
  // The hash of the text the file of `note_id`'s tab holds now; none
  // without a tab, a path or a readable file.
  [[nodiscard]] virtual std::optional<std::string> current_file_hash(std::string_view note_id) const = 0;
  // The save of a notebook about to be left, as the quit menu's leave makes
  // it: true when every text is saved; else false, and the question about
  // what could not be ("Your text could not be saved: ..."), `question`
  // after it, whose yes runs `yes`.
  [[nodiscard]] virtual bool save_before_leaving(std::string_view question, const TuiAction& yes) = 0;

 protected:
  EditorSaves() = default;
  EditorSaves(const EditorSaves&) = default;
  EditorSaves& operator=(const EditorSaves&) = default;
  virtual ~EditorSaves() = default;
};

// Runs another action in place, as the dispatcher runs it.
using RunAction = std::function<void(const TuiAction& action)>;

// A setting stored as the Context stores it: a failure is a row of the log
// and the status line, and the change stands for this run.
using StoreSetting = std::function<void(std::string_view key, std::string_view value)>;

// Another concern's handler object, reached only while an action runs: the
// App makes its handler objects one after another, so the other may not
// exist yet when this one is made.
template <class T>
class Peer {
 public:
  explicit Peer(std::function<T&()> reach) : reach_(std::move(reach)) {}
  T& operator*() const { return reach_(); }
  T* operator->() const { return &reach_(); }

 private:
  std::function<T&()> reach_;
};

// The synced settings sent to the cloud when settings sync is on and a
// notebook is open (the cloud notebook's handler does the sending).
using PushSettings = std::function<void()>;

// The account's cloud while the user is signed in, else none: the home of
// the shared workspaces (the account's handler keeps it).
using SignedInCloud = std::function<CoreBackend*()>;

}  // namespace mw::tui
