#pragma once

// Mirrors: a note's file copied to a target elsewhere and kept in step.
// The target picker and prompts, the mirrors dialog and its switches, one
// mirror or all synced, the modified file's mirrors copied, and the
// periodic pass the main loop asks for; the coordinator of those passes
// is this object's own. Used by the main loop's thread only.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/sync/mirror_sync.hpp"
#include "tui/app/services.hpp"
#include "tui/context/key_input.hpp"

namespace mw::platform {
class Clock;
struct UserPaths;
}  // namespace mw::platform

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui::config::platform {
class Store;
}  // namespace mw::tui::config::platform

namespace mw::tui {

class App;
class Context;
class OpenActions;
struct BackgroundQueues;

class MirrorActions {
 public:
  // `context` for the picker, the prompts, the dialog, the alert and the
  // auto-sync switch; the targets are proposed under `paths`; the switch is
  // kept in `settings_store` (none: it is not kept); periodic passes are
  // queued on `queues`; the dialog opened with no notebook opens the
  // default database through `opening`.
  MirrorActions(Context& context, store::Marblewick& store, NotebookSteps& steps, Feedback& feedback,
                const platform::UserPaths& paths, const platform::Clock& clock,
                const config::platform::Store* settings_store, const std::shared_ptr<BackgroundQueues>& queues,
                PushSettings push_settings, Peer<OpenActions> opening)
      : context_(context),
        store_(store),
        steps_(steps),
        feedback_(feedback),
        paths_(paths),
        settings_store_(settings_store),
        queues_(queues),
        push_settings_(std::move(push_settings)),
        opening_(std::move(opening)),
        sync_(paths, clock) {}
  // The App's own, for the handler table.
  [[nodiscard]] static MirrorActions& of(App& app);

  // Whether the periodic and modified-file passes run.
  [[nodiscard]] bool auto_sync_enabled() const noexcept { return sync_.enabled(); }
  void set_auto_sync(bool enabled) { sync_.set_enabled(enabled); }
  // Follows the mirror auto-sync setting and, while a notebook is open,
  // queues SyncAllMirrors when a periodic pass is due.
  void schedule_periodic_sync();

  // The target picker for the note's file on this device.
  void create_for_note(std::string_view note_id);
  // Candidate targets for `source_text`: in the notes folder's and the
  // home's mirrors folders, and beside the source; the mode to return to
  // saved.
  void open_path_picker(std::string_view source_text);
  void close_path_picker();
  void open_manual_target_prompt(std::string_view source_text, std::string_view initial);
  // An empty `target_text` is the prompt's. A target that exists is taken
  // only after its confirmation, which sends this again `overwrite_agreed`.
  void execute_creation(std::string_view source_text, std::string_view target_text, bool overwrite_agreed);
  void start_create_from_settings();
  void open_create_source_prompt(std::optional<std::string_view> initial);
  // The prompt's text, else `text`.
  void create_source_entered(std::string_view text);
  // The add-method dialog's one file.
  void add_files_via_mirror();
  // Opens or refreshes the dialog; the default database opened first when
  // no back end is.
  void open_dialog();
  void toggle(std::string_view mirror_id);
  // The target file stays.
  void remove(std::string_view mirror_id);
  void sync_one(std::string_view mirror_id);
  // The coordinator's pass over every mirror. Asked (a key): the alert and
  // the dialog opened; queued: the status line, and only an open dialog
  // refreshed.
  void sync_all(const std::optional<KeyInput>& key);
  // The modified file's mirrors copied, if it is a source; silent.
  void auto_sync_source(std::string_view path);
  void toggle_auto_sync();

 private:
  Context& context_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  Feedback& feedback_;
  const platform::UserPaths& paths_;
  const config::platform::Store* settings_store_;
  std::shared_ptr<BackgroundQueues> queues_;
  PushSettings push_settings_;
  Peer<OpenActions> opening_;
  MirrorSyncCoordinator sync_;
};

}  // namespace mw::tui
