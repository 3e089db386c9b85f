// File mirrors: the target picker for a note, a typed path or a discovered
// file, the creation (an existing target taken only once the user agrees),
// the mirrors dialog's toggle, removal and syncs, the full pass (quiet when
// it was queued), the sync of a modified source and the auto-sync setting.
// What a mirror may be, its copy and its failure count stay with the back
// end and the coordinator; nothing is checked here twice.

#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "core/backend/requests.hpp"
#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/path.hpp"
#include "core/text/utf8.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/mirrors/mirrors.hpp"
#include "tui/actions/open/open.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

namespace fs = std::filesystem;
namespace kit = actions::prompt_kit;

// The last component when it is an ordinary name in valid text.
std::optional<std::string> plain_file_name(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !utf8::is_well_formed(name)) return std::nullopt;
  return name;
}

// "{stem}-mirror.{extension}" beside the source: the split at the last
// dot, a single leading dot no separator; "note" and "md" stand in.
fs::path beside_source(const fs::path& source, const fs::path& file_name) {
  const std::string stem = file_name.stem().string();
  std::string extension = file_name.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  const fs::path parent = source.has_parent_path() ? source.parent_path() : fs::path(".");
  return parent / ((stem.empty() || !utf8::is_well_formed(stem) ? std::string("note") : stem) + "-mirror." +
                   (extension.empty() ? std::string("md") : extension));
}

// The name a mirror pass warning shows for a path: its last non-empty
// piece between "/" and "\".
std::string short_name(std::string_view path) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find_first_of("/\\", start), path.size());
    if (end > start) last = path.substr(start, end - start);
    start = end + 1;
  }
  return std::string(last.empty() ? path : last);
}

std::string pass_summary(const std::vector<MirrorSyncResult>& results) {
  const auto total = results.size();
  const auto synced = static_cast<std::size_t>(std::ranges::count(results, true, &MirrorSyncResult::success));
  if (total == 0) return "No mirrors to sync";
  if (synced == total) return "Synced " + std::to_string(synced) + " mirrors";
  return "Synced " + std::to_string(synced) + "/" + std::to_string(total) + " mirrors (" +
         std::to_string(total - synced) + " failed)";
}

std::string auto_disabled_warning(const std::vector<AutoDisabledMirror>& disabled) {
  std::string pairs;
  for (const auto& mirror : disabled) {
    if (!pairs.empty()) pairs += ", ";
    pairs += short_name(mirror.source_path) + " \u2192 " + short_name(mirror.target_path);
  }
  return "\u26a0 " + std::to_string(disabled.size()) + " mirror(s) auto-disabled after repeated failures: " + pairs;
}

// Mirrors are copies on this machine: a notebook that lies on a server
// keeps none, and says so in these words rather than the back end's.
std::string failure(std::string_view what, const Error& error) {
  if (error.kind() == ErrorKind::NotImplemented) {
    return "Mirrors copy notes between files on this machine, so a notebook on a server (Proxy Connect) has none: "
           "open one with Files, a database or git for them.";
  }
  return std::string(what) + error.display();
}

}  // namespace


MirrorActions& MirrorActions::of(App& app) { return app.mirrors(); }

void MirrorActions::schedule_periodic_sync() {
  auto& context = context_;
  if (context.mirror_auto_sync != sync_.enabled()) sync_.set_enabled(context.mirror_auto_sync);
  // Nothing to copy before a notebook is open; the pass that is due then
  // waits for one instead of reporting on the entry screen.
  if (store_.backend() && sync_.check_periodic_sync()) queue_bg_action(*queues_, TuiActionKind::SyncAllMirrors);
}

void MirrorActions::create_for_note(std::string_view note_id) {
  auto& context = context_;
  steps_.leave_store_note_menu();
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  const auto device = backend->current_device_id();
  if (!device) {
    // Neither a notebook in memory nor one on a server names a device
    // here: no note of theirs has a file on this machine.
    Feedback::alert(context,
                    "Mirrors copy a note's file on this machine, and this notebook keeps its notes elsewhere (in "
                    "memory or on a server): open one with Files, a database or git for them.");
    return;
  }
  auto path = backend->fetch_note_path({.device_id = *device, .note_id = std::string(note_id)});
  if (!path) {
    Feedback::alert(context, failure("Failed to fetch note path: ", path.error()));
    return;
  }
  if (!*path) {
    Feedback::alert(context, "Note has no local file path");
    return;
  }
  open_path_picker(**path);
}

void MirrorActions::open_path_picker(std::string_view source_text) {
  auto& context = context_;
  auto& notebook = context.notebook;
  const fs::path source(source_text);
  const fs::path file_name = plain_file_name(source).value_or("note.md");
  std::vector<std::string> candidates;
  const auto add = [&](const fs::path& path) {
    auto text = display_path(path);
    if (std::ranges::find(candidates, text) == candidates.end()) candidates.push_back(std::move(text));
  };
  const auto& home = paths_.home;
  if (const auto notes =
          path_utils::effective_notes_directory_path(context.notes_directory, home, paths_.config_dir)) {
    add(*notes / "mirrors" / file_name);
  }
  if (home) add(*home / ".marblewick" / "mirrors" / file_name);
  add(beside_source(source, file_name));
  // Only what the mirror would take is offered: a target in the data
  // directory or beside this device's tracked notes is refused once chosen.
  // The folders need not exist yet, so the paths are compared as written.
  if (CoreBackend* backend = store_.backend()) {
    if (auto* here = dynamic_cast<local::LocalBackend*>(&backend->as_any_mut())) {
      std::erase_if(candidates, [&](const std::string& target) {
        return !local::check_mirror_target_place(*here, security::absolute_normal(target).string());
      });
    }
  }

  notebook.return_mode = context.screen == Screen::Notebook ? NotebookMode(NotebookModeKind::NoteTree) : notebook.mode;
  notebook.mirror_path_state = ListState{};
  notebook.mirror_path_state.select(candidates.empty() ? std::nullopt : std::optional<std::size_t>(0));
  notebook.mirror_paths = std::move(candidates);
  notebook.mirror_note_id = std::string(source_text);
  notebook.mode = NotebookModeKind::MirrorPath;
}

void MirrorActions::close_path_picker() {
  auto& context = context_;
  auto& notebook = context.notebook;
  notebook.mode = std::exchange(notebook.return_mode, std::nullopt).value_or(NotebookModeKind::NoteTree);
  notebook.mirror_paths.clear();
  notebook.mirror_path_state = ListState{};
  notebook.mirror_note_id.reset();
}

void MirrorActions::open_manual_target_prompt(std::string_view source_text, std::string_view initial) {
  auto& context = context_;
  const auto hint = path_utils::notes_directory_hint(context.notes_directory, paths_.home, paths_.config_dir);
  kit::open(context,
            {{Line(std::string("Enter target path for mirror:")), kit::muted_line("e.g. " + hint + "/mirrors/note.md")},
             make<TuiActionKind::ExecuteMirrorCreation>(std::string(source_text), "", false)},
            initial);
}

void MirrorActions::execute_creation(std::string_view source_text, std::string_view target_text,
                                         bool overwrite_agreed) {
  auto& context = context_;
  const bool from_prompt = target_text.empty();
  const std::string typed = from_prompt ? context.take_prompt_input().value_or("") : std::string(target_text);
  const auto retry = [&] {
    if (from_prompt) open_manual_target_prompt(source_text, typed);
  };
  const auto& home = paths_.home;
  const std::string source = path_utils::expand_user_home_path(source_text, home);
  const std::string target = path_utils::expand_user_home_path(security::trim_white_space(typed), home);
  if (target.empty()) {
    Feedback::alert(context, "No target path provided");
    retry();
    return;
  }
  // Every sync writes over the target: a file already there (a typed
  // ~/.bashrc) is taken only once the user says so.
  std::error_code probe;
  const auto found = fs::symlink_status(target, probe);
  if (!overwrite_agreed && fs::exists(found) && !fs::is_directory(found)) {
    const TuiAction agreed = make<TuiActionKind::ExecuteMirrorCreation>(std::string(source_text), target, true);
    context.confirm = Confirmation{"Overwrite " + target + " on every sync?", Action(std::move(agreed))};
    return;
  }
  if (const fs::path parent = fs::path(target).parent_path(); !parent.empty() && !fs::exists(parent, probe)) {
    std::error_code made;
    fs::create_directories(parent, made);
    if (made) {
      Feedback::alert(context, "Failed to create directory: " + made.message());
      retry();
      return;
    }
  }
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  auto created = backend->create_mirror({.source_path = source, .target_path = target});
  if (created) {
    Feedback::alert(context, "Mirror created: " + created->target_path);
    close_path_picker();
    return;
  }
  if (const auto* limit = created.error().fields<error_fields::MirrorLimitExceeded>()) {
    Feedback::alert(context, "Mirror limit (" + std::to_string(limit->limit) + ") reached for this file");
    return;
  }
  Feedback::alert(context, failure("Failed to create mirror: ", created.error()));
  retry();
}

void MirrorActions::start_create_from_settings() {
  auto& context = context_;
  context.mirrors_dialog.reset();
  open_create_source_prompt(std::nullopt);
}

void MirrorActions::open_create_source_prompt(std::optional<std::string_view> initial) {
  auto& context = context_;
  const auto hint = path_utils::notes_directory_hint(context.notes_directory, paths_.home, paths_.config_dir);
  kit::open(context,
            {{Line(std::string("Enter source file path:")), kit::muted_line("e.g. " + hint + "/note.md")},
             make<TuiActionKind::CreateMirrorSourceEntered>("")},
            initial.value_or(""));
}

void MirrorActions::create_source_entered(std::string_view text) {
  auto& context = context_;
  const std::string input = context.prompt ? context.take_prompt_input().value_or("") : std::string(text);
  const std::string path =
      path_utils::expand_user_home_path(security::trim_white_space(input), paths_.home);
  std::error_code probe;
  const auto found = path.empty() ? fs::file_status() : fs::status(path, probe);
  const char* refusal = path.empty()                 ? "Source path cannot be empty"
                        : !fs::exists(found)         ? "Source file does not exist"
                        : !fs::is_regular_file(found) ? "Source must be a file, not a directory"
                                                      : nullptr;
  if (refusal) {
    Feedback::alert(context, refusal);
    open_create_source_prompt(input);
    return;
  }
  open_path_picker(path);
}

void MirrorActions::add_files_via_mirror() {
  auto& context = context_;
  auto dialog = std::exchange(context.add_method_dialog, std::nullopt);
  if (!dialog) return;
  if (dialog->files.empty()) {
    Feedback::alert(context, "Mirror requires exactly one file");
    return;
  }
  context.discovery.selected_paths.clear();
  open_path_picker(display_path(dialog->files.front()));
}

void MirrorActions::open_dialog() {
  auto& context = context_;
  if (!store_.backend()) {
    // The default database, as the entry screen's "files" opens it.
    context.alert_message.reset();
    opening_->open_files();
    if (context.alert_message) {
      Feedback::alert(context, "Failed to init database: " + *context.alert_message);
      return;
    }
  }
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  auto mirrors = backend->fetch_mirrors({});
  if (!mirrors) {
    Feedback::alert(context, failure("Failed to fetch mirrors: ", mirrors.error()));
    return;
  }
  MirrorsDialogContext dialog;
  dialog.mirrors.reserve(mirrors->size());
  for (auto& mirror : *mirrors) {
    const fs::path source(mirror.source_path);
    dialog.source_names.try_emplace(mirror.source_path, plain_file_name(source).value_or(mirror.source_path));
    dialog.mirrors.push_back(MirrorEntry{.mirror_id = std::move(mirror.id),
                                         .target = std::move(mirror.target_path),
                                         .source = source,
                                         .enabled = mirror.enabled,
                                         .last_synced = std::move(mirror.last_synced)});
  }
  dialog.list.select(dialog.mirrors.empty() ? std::nullopt : std::optional<std::size_t>(0));
  context.mirrors_dialog = std::move(dialog);
}

void MirrorActions::toggle(std::string_view mirror_id) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  auto mirror = backend->fetch_mirror({.mirror_id = std::string(mirror_id)});
  if (!mirror) {
    Feedback::alert(context, failure("Failed to fetch mirror: ", mirror.error()));
    return;
  }
  const bool enabled = !mirror->enabled;
  if (auto updated = backend->update_mirror({.mirror_id = std::string(mirror_id), .enabled = enabled}); !updated) {
    Feedback::alert(context, failure("Failed to toggle mirror: ", updated.error()));
    return;
  }
  Feedback::alert(context, enabled ? "Mirror enabled" : "Mirror disabled");
  open_dialog();
}

void MirrorActions::remove(std::string_view mirror_id) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  if (auto removed = backend->remove_mirror({.mirror_id = std::string(mirror_id), .delete_target = false}); !removed) {
    Feedback::alert(context, failure("Failed to remove mirror: ", removed.error()));
    return;
  }
  Feedback::alert(context, "Mirror removed");
  open_dialog();
}

void MirrorActions::sync_one(std::string_view mirror_id) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  auto result = backend->sync_mirror({.mirror_id = std::string(mirror_id)});
  if (!result) {
    Feedback::alert(context, failure("Failed to sync mirror: ", result.error()));
    return;
  }
  Feedback::alert(context,
                  result->success ? "Mirror synced" : "Mirror sync failed: " + result->error.value_or("Unknown error"));
  open_dialog();
}

void MirrorActions::sync_all(const std::optional<KeyInput>& key) {
  auto& context = context_;
  const bool asked = key.has_value();
  // A queued pass (the periodic one) reports on the status line and opens
  // nothing: it must not take the next key or cover the screen.
  const auto report = [&](std::string text) {
    if (asked) {
      Feedback::alert(context, std::move(text));
    } else {
      feedback_.set_status(std::move(text));
    }
  };
  CoreBackend* backend = store_.backend();
  if (!backend) {
    report("No database connection");
    return;
  }
  auto results = sync_.sync_all(*backend);
  if (results) {
    report(pass_summary(*results));
    if (const auto disabled = sync_.take_auto_disabled(); !disabled.empty()) {
      report(auto_disabled_warning(disabled));
    }
  } else if (!asked && results.error().kind() == ErrorKind::NotImplemented) {
    // The pass that comes by itself has nothing to say where no mirror can be.
    return;
  } else {
    report(failure("Failed to sync mirrors: ", results.error()));
  }
  if (asked) {
    open_dialog();
  } else if (context.mirrors_dialog) {
    // Kept in step while open; a failed refresh leaves it as it was, quietly.
    auto shown = std::exchange(context.alert_message, std::nullopt);
    open_dialog();
    Feedback::restore_alert(context, std::move(shown));
  }
}

void MirrorActions::auto_sync_source(std::string_view path) {
  CoreBackend* backend = store_.backend();
  if (!backend) return;
  auto status = backend->get_mirror_status_for_path({.path = std::string(path)});
  if (!status) return;
  const auto* source = std::get_if<MirrorPathStatus::IsSource>(&status->status);
  if (!source || source->mirror_count == 0) return;
  // Only the full pass counts failures; this one reports nothing.
  (void)backend->sync_source_mirrors({.source_path = std::string(path)});
}

void MirrorActions::toggle_auto_sync() {
  auto& context = context_;
  context.mirror_auto_sync = !context.mirror_auto_sync;
  if (settings_store_) {
    (void)settings_store_->update("mirror_auto_sync", context.mirror_auto_sync ? "true" : "false");
  }
  push_settings_();
  feedback_.set_status(std::string("Mirror auto-sync ") + (context.mirror_auto_sync ? "enabled" : "disabled"));
}

}  // namespace mw::tui
