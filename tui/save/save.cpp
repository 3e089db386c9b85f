#include "tui/save/save.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "core/backend/operator_failures.hpp"
#include "core/config/marblewick_config.hpp"
#include "core/error/not_found.hpp"
#include "core/error/os_error.hpp"
#include "core/event/event.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/note_text.hpp"
#include "core/local/store/auto_commit.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/recovery_file.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/log_result.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace save {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

bool is_plain_remote_name(std::string_view name) {
  if (name.empty() || name.front() == '-' || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == ':' || c == '@') return false;
  }
  return true;
}

// The remote a save commits to: the user's own when their settings name one
// configured in the file's repository, else the project's.
std::string remote_for(const std::filesystem::path& file, std::string project_remote,
                       const std::optional<std::string>& user_remote) {
  if (!user_remote || *user_remote == project_remote) return project_remote;
  const auto target = local::find_auto_commit_target(file);
  if (!target) return project_remote;
  if (is_configured_remote(target->root, *user_remote)) return *user_remote;
  spdlog::warn("Git auto-commit: the remote of the user settings is not a remote of this repository; pushing to {}",
               project_remote);
  return project_remote;
}

void remember_saved(NotebookContext& notebook, const std::string& id, std::string text,
                    std::optional<std::string> file_hash = std::nullopt) {
  if (const auto editor = notebook.editors.find(id); editor != notebook.editors.end()) {
    editor->second.saved_text = std::move(text);
    if (file_hash) editor->second.file_hash = std::move(file_hash);
  }
}

}  // namespace

bool is_configured_remote(const std::filesystem::path& root, std::string_view name) {
  if (!is_plain_remote_name(name)) return false;
  platform::SystemProcessRunner runner;
  auto listed = runner.run(platform::Command{.program = "git",
                                             .arguments = {"remote"},
                                             .working_directory = root,
                                             .timeout = std::chrono::seconds(10)});
  if (!listed || !listed->success()) return false;
  std::istringstream lines(listed->standard_output);
  for (std::string line; std::getline(lines, line);) {
    if (line == name) return true;
  }
  return false;
}

Result<FileSaved> save_note_content(CoreBackend& backend, const FileSave& save, local::AutoCommitter& committer) {
  const std::filesystem::path& path = save.path;
  // The notebook's one save of a note's file: the editor's lines as the
  // file has them, the hidden block back, the file replaced only while it
  // holds what the editor read, else the edits in a conflict copy beside it.
  // A local notebook's save keeps the text it replaces in the note's
  // history; where the notebook keeps no files of its own, the file is
  // written alone once the back end has kept the text it replaces, and not
  // at all when it cannot.
  local::NoteSave request{.note_id = std::string(save.note_id),
                          .text = std::string(save.text),
                          .shown = true,
                          .seen_hash = save.expected_hash,
                          .versioned = false,
                          .recreate_missing = save.recreate_missing,
                          .editor_lines = true,
                          .last_break = save.last_break,
                          .unchanged = local::NoteSave::Unchanged::Kept};
  auto* notebook = backend.as<local::LocalBackend>();
  if (local::keeps_texts_in_memory(backend)) notebook = nullptr;
  const auto keep = [&](std::string_view replaced) -> Result<void> {
    if (!backend.supports_version_history()) return {};
    auto kept = backend.create_note_version(ops::CreateNoteVersion{.note_id = std::string(save.note_id),
                                                                   .content = std::string(replaced),
                                                                   .device_id = backend.current_device_id()});
    if (kept) return {};
    return std::unexpected(Error::file_write(std::string(history_refusal_text) + kept.error().display()));
  };
  auto written =
      notebook ? local::save_note_text(*notebook, request) : local::save_note_file(request, path, keep);
  if (!written) return std::unexpected(std::move(written.error()));
  FileSaved saved;
  switch (written->outcome) {
    case local::NoteSaved::Outcome::NotFound:
      return std::unexpected(std::move(*written->missing));
    case local::NoteSaved::Outcome::ChangedOnDisk:
      saved.conflict_copy = std::move(written->conflict_copy);
      saved.file_hash = security::compute_content_hash(written->file_text);
      saved.file_text = std::move(written->file_text);
      return saved;
    case local::NoteSaved::Outcome::Saved:
    case local::NoteSaved::Outcome::Conflict:
      break;
  }
  saved.file_hash = security::compute_content_hash(written->file_text);
  saved.kept_copies = std::move(written->kept_copies);
  // Nothing to commit.
  if (written->unchanged) return saved;

  auto found = mw::config::MarblewickConfig::discover_from(path);
  if (!found || !*found) return saved;
  const auto& sync = (*found)->config.sync;
  std::optional<std::string> user_remote;
  if (auto settings = backend.fetch_user_settings(ops::FetchUserSettings{}); settings && *settings) {
    const auto& remote = (*settings)->settings.git_remote;
    if (remote && !remote->empty()) user_remote = *remote;
  }
  if (sync.git_auto_commit) {
    committer.auto_commit_file(path, sync.commit_message, remote_for(path, sync.git_remote, user_remote));
  }
  return saved;
}

}  // namespace save

local::AutoCommitter& App::auto_committer() {
  if (!auto_committer_) auto_committer_ = std::make_shared<local::AutoCommitter>();
  return *auto_committer_;
}

std::uint64_t App::autosave_period() const { return std::max<std::uint64_t>(context.autosave_duration, 1); }

std::uint64_t App::seconds_since(platform::Clock::Instant then) const {
  const auto now = clock().monotonic_now();
  if (now < then) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - then).count());
}

void App::save(SaveKind kind) {
  std::map<std::string, std::optional<std::string>, std::less<>> paths;
  if (const auto inner = store.get_inner()) {
    for (const auto& tab : (*inner)->tabs) paths.insert_or_assign(tab.note.id, tab.path);
  }
  // Held only while the note is typed into.
  std::erase_if(held_while_typing_, [this](const std::string& id) { return !typed_into(id); });
  std::vector<std::pair<std::string, std::string>> work;
  for (const auto& [id, editor] : context.notebook.editors) {
    if (!editor.dirty) continue;
    // The rest of what is typed follows the part kept aside once insert
    // mode is left, or when the user saves.
    if (kind != SaveKind::Ordinary && held_while_typing_.contains(id)) continue;
    std::string text = editor.textarea.text();
    if (!save_put_off(id, text, kind)) work.emplace_back(id, std::move(text));
  }
  if (work.empty()) return;

  CoreBackend* backend = store.backend();
  std::vector<store::Transition> follow_ups;
  bool saved = false;
  for (auto& [id, text] : work) {
    if (const auto found = paths.find(id); found != paths.end() && found->second) {
      if (!backend) continue;
      const auto editor = context.notebook.editors.find(id);
      if (const auto kept = kept_while_typing_.find(id); kept != kept_while_typing_.end()) {
        const bool same = kept->second.first == text;
        const std::string copy = kept->second.second;
        kept_while_typing_.erase(kept);
        // Kept in its conflict copy while typed into and not changed since:
        // the editor moves on to the file's text instead of a second copy.
        if (same) {
          const std::filesystem::path file(*found->second);
          if (const auto now = save::read_text(file)) {
            Feedback::alert(context, "Another program changed " + display_path(file.filename()) +
                                         ": it is kept, and your text was saved to " + copy);
            show_file_text(id, *now, security::compute_content_hash(*now));
            continue;
          }
        }
      }
      auto written = save::save_note_content(*backend,
                                             {.note_id = id,
                                              .text = text,
                                              .path = *found->second,
                                              .expected_hash = editor->second.file_hash,
                                              .recreate_missing = rewrite_agreed_.contains(id),
                                              .last_break = editor->second.last_break},
                                             auto_committer());
      if (!written) {
        // Gone and not found elsewhere by its id: another program removed
        // or moved it out of sight. Where it is written now is the user's
        // choice, never the save's.
        std::error_code probe;
        const bool gone = written.error().kind() == ErrorKind::NotFound && !context.confirm &&
                          std::filesystem::symlink_status(*found->second, probe).type() ==
                              std::filesystem::file_type::not_found;
        keep_unsaved_text(id, text, "Failed to save file: " + written.error().display(), gone);
        if (gone) ask_where_to_write(id, *found->second);
        continue;
      }
      rewrite_agreed_.erase(id);
      if (written->conflict_copy) {
        const std::string file = display_path(std::filesystem::path(*found->second).filename());
        const std::string copy = display_path(written->conflict_copy->filename());
        copies_said_.insert(written->conflict_copy->lexically_normal());
        if (typed_into(id)) {
          hold_while_typing(id, "Changed elsewhere: kept in " + copy);
          kept_while_typing_.insert_or_assign(id, std::pair(text, copy));
          continue;
        }
        Feedback::alert(context,
                        "Another program changed " + file + ": it is kept, and your text was saved to " + copy);
        show_file_text(id, written->file_text, written->file_hash);
        continue;
      }
      if (!written->kept_copies.empty()) {
        std::string told = "Another program wrote into " +
                           display_path(std::filesystem::path(*found->second).filename()) +
                           " as it was saved; its text is kept in";
        for (const auto& copy : written->kept_copies) told += " " + display_path(copy.filename());
        log(told);
        set_status(std::move(told));
      }
      forget_failed_save(id);
      context.notebook.mark_clean(id);
      save::remember_saved(context.notebook, id, std::move(text), written->file_hash);
      saved = true;
      continue;
    }
    std::string plain = text;
    const bool sealed = backend && backend->supports_cloud_encryption() && context.encryption_key;
    if (sealed) {
      auto encrypted = sealed_notes::seal_text(*context.encryption_key, text);
      if (!encrypted) {
        Feedback::alert(context, "Encryption failed: " + encrypted.error().display());
        continue;
      }
      text = std::move(*encrypted);
    }
    auto transition = store.dispatch(mw::Event(NotebookEvent::UpdateNoteContent{.note_id = id, .content = text}));
    if (!transition) {
      // A server restarted without its notes has this one no more: the
      // text can only be kept.
      const bool gone = is_not_found(transition.error());
      keep_unsaved_text(id, plain,
                        (gone ? "Failed to save note: it is no longer in the notebook (" : "Failed to save note: ") +
                            transition.error().display() + (gone ? ")" : ""));
      continue;
    }
    if (auto* answer = std::get_if<store::NotebookTransition>(&transition->value)) {
      if (auto* conflict = std::get_if<store::NotebookTransition::Conflict>(&answer->value)) {
        forget_failed_save(id);
        follow_conflict(std::move(*conflict));
        continue;
      }
      // Any other refusal says where the text went instead; it is no save
      // and is not tried again by itself.
      if (auto* refused = std::get_if<store::NotebookTransition::Alert>(&answer->value)) {
        forget_failed_save(id);
        if (typed_into(id)) {
          hold_while_typing(id, std::move(refused->text));
        } else {
          context.notebook.mark_clean(id);
          report_error(std::move(refused->text));
        }
        continue;
      }
    }
    forget_failed_save(id);
    follow_ups.push_back(std::move(*transition));
    save::remember_saved(context.notebook, id, std::move(plain));
    saved = true;
    if (sealed && backend) {
      auto status = sealed_notes::mark_sealed(*backend, id);
      if (!status) log("Failed to update encryption status for note " + id + ": " + status.error().display());
    }
  }
  for (auto& transition : follow_ups) handle_transition(std::move(transition));
  if (saved) context.last_saved_at = clock().wall_now();
}

bool App::reload_unmodified_editors(const std::filesystem::path& path, bool* shown) {
  if (shown) *shown = false;
  const auto inner = store.get_inner();
  if (!inner) return false;
  bool reloaded = false;
  for (const auto& tab : (*inner)->tabs) {
    std::error_code error;
    if (!tab.path || !std::filesystem::equivalent(*tab.path, path, error)) continue;
    const auto editor = context.notebook.editors.find(tab.note.id);
    if (editor == context.notebook.editors.end()) continue;
    // Typing in insert mode marks nothing yet: the text itself tells.
    const EditorItem& item = editor->second;
    if (item.dirty || item.textarea.text() != item.saved_text) continue;
    const auto text = save::read_text(path);
    if (!text) continue;
    std::string hash = security::compute_content_hash(*text);
    if (hash == item.file_hash) {
      if (shown) *shown = true;
      continue;
    }
    show_file_text(tab.note.id, *text, std::move(hash));
    reloaded = true;
  }
  return reloaded;
}

std::optional<std::string> App::current_file_hash(std::string_view note_id) const {
  const auto inner = store.get_inner();
  if (!inner) return std::nullopt;
  const auto& tabs = (*inner)->tabs;
  const auto tab = std::ranges::find(tabs, note_id, [](const store::Tab& t) { return t.note.id; });
  if (tab == tabs.end() || !tab->path) return std::nullopt;
  const auto text = save::read_text(*tab->path);
  if (!text) return std::nullopt;
  return security::compute_content_hash(*text);
}

void App::show_file_text(const std::string& note_id, std::string_view file_text, std::optional<std::string> file_hash) {
  auto& notebook = context.notebook;
  const auto editor = notebook.editors.find(note_id);
  if (editor == notebook.editors.end()) return;
  const TextPosition cursor = editor->second.textarea.cursor();
  const auto document = ParsedDocument::parse(file_text);
  notebook.mark_clean(note_id);
  notebook.open_note(note_id, document ? document->display_content() : std::string(file_text), std::move(file_hash));
  // Where the user was, as far as the new text reaches.
  notebook.editors.find(note_id)->second.textarea.jump_to(cursor.row, cursor.column);
}

bool App::typed_into(std::string_view note_id) const {
  if (leaving_) return false;
  if (context.screen != Screen::Notebook || context.notebook.mode.kind != NotebookModeKind::EditorInsert) return false;
  const Note* focused = context.notebook.focused_note();
  return focused != nullptr && focused->id == note_id;
}

void App::hold_while_typing(const std::string& note_id, std::string told) {
  // Not saved again on every pass; the text stays as typed and the cursor
  // where it is, and it is said on the status line (short, beside the
  // path), not in an alert over the line being typed.
  held_while_typing_.insert(note_id);
  context.notebook.mark_clean(note_id);
  log(told);
  set_status(std::move(told));
}

void App::follow_conflict(store::NotebookTransition::Conflict conflict) {
  const std::string& id = conflict.note_id;
  if (typed_into(id)) {
    const Note* typed = context.notebook.focused_note();
    hold_while_typing(id, "\"" + typed->name + "\" changed elsewhere: kept in a conflict");
    return;
  }
  log("[Alert] " + conflict.text);
  Feedback::alert(context, std::move(conflict.text));
  // Not tried again by itself, whatever can be shown.
  context.notebook.mark_clean(id);
  // The editor moves on to the note's text now, at its version, so that
  // what is typed next is saved over it; the refused text is in the
  // conflict.
  std::string stored = std::move(conflict.conflict.remote_content);
  auto state = store.get_inner_mut();
  if (!state) return;
  const auto tab = std::ranges::find((*state)->tabs, id, [](const store::Tab& t) { return t.note.id; });
  if (tab == (*state)->tabs.end()) return;
  if (tab->note.is_encrypted) {
    auto plain = context.decrypt_content(stored);
    if (!plain) {
      // The text stays as typed, unsaved: the user sees why.
      Feedback::alert(context, *context.alert_message + ". The newer text cannot be shown: " + plain.error().display());
      return;
    }
    stored = std::move(*plain);
  }
  tab->note.version_number = conflict.conflict.remote_version;
  context.notebook.tabs = (*state)->tabs;
  show_file_text(id, stored, std::nullopt);
}

namespace {

// The first wait after a failed save, and the longest.
constexpr std::chrono::seconds kFirstSaveRetry{2};
constexpr std::chrono::seconds kLastSaveRetry{60};

}  // namespace

void App::keep_unsaved_text(const std::string& note_id, const std::string& text, std::string_view failure,
                            bool asking) {
  const auto now = clock().monotonic_now();
  auto& failed = failed_saves_[note_id];
  failed.delay = failed.delay == std::chrono::seconds{0} ? kFirstSaveRetry : std::min(failed.delay * 2, kLastSaveRetry);
  failed.retry_at = now + failed.delay;
  const auto editor = context.notebook.editors.find(note_id);
  const bool known = editor != context.notebook.editors.end();
  // An editor opened since has said nothing yet.
  if (known && !editor->second.save_failed) failed.said = false;
  if (known) editor->second.save_failed = true;
  const bool kept = known && editor->second.kept_in && failed.text == text;
  // Said in an alert once, and never over the line being typed: there the
  // "Not saved" mark tells, and leaving insert mode tries again.
  const bool typing = typed_into(note_id);
  if (asking) failed.said = true;
  const bool say = !failed.said && !typing;
  if (kept) {
    if (say) {
      failed.said = true;
      report_error(failed.told);
    }
    return;
  }
  failed.text = text;
  std::string message(failure);
  // One recovery file per note, written over as the text changes.
  const std::string name = known && editor->second.kept_in ? editor->second.kept_in->filename().string()
                                                           : security::recovery_file_name(note_id, clock().wall_now());
  // recovery/ first, else another disk when the notebook's is full.
  auto file = security::keep_recovery_text(services.paths.recovery_places(), name, text);
  if (file) {
    message += ". Your text is kept in " + display_path(*file);
  } else {
    message += ". Your text could not be kept either: " + file.error().display();
  }
  if (known) editor->second.kept_in = file ? std::optional(*file) : std::nullopt;
  failed.told = message;
  if (say) {
    failed.said = true;
    report_error(std::move(message));
  } else {
    log(std::move(message));
  }
}

void App::rewrite_note_file(const std::string& note_id) {
  rewrite_agreed_.insert(note_id);
  // Asked for, so never put off by the failure before it.
  save();
}

namespace {
constexpr std::string_view write_at_title = "Write the note at this path:";
}  // namespace

void App::ask_where_to_write(const std::string& note_id, const std::string& path) {
  std::string kept = "in the editor";
  if (const auto editor = context.notebook.editors.find(note_id);
      editor != context.notebook.editors.end() && editor->second.kept_in) {
    kept += " and in " + display_path(*editor->second.kept_in);
  }
  context.confirm = Confirmation{
      .message = "The file " + path +
                 " is gone (removed, or moved where nothing watches). Write the note there again, or at another "
                 "path? Until then its text is kept " + kept + ".",
      .action = make<TuiActionKind::RewriteNoteFile>(note_id),
      .other = Confirmation::Other{.key = 'o', .label = "Other path", .action = write_at_prompt(note_id, path)}};
}

Action App::write_at_prompt(const std::string& note_id, const std::string& initial) const {
  return make<TuiActionKind::OpenPrompt>(std::vector<std::string>{std::string(write_at_title)}, initial,
                                         BoxedAction(make<TuiActionKind::WriteNoteFileAt>(note_id)));
}

void App::write_note_file_at(const std::string& note_id) {
  const std::string typed = context.take_prompt_input().value_or("");
  const auto reopen = [&](std::string alert) {
    context.prompt = ContextPrompt::with_mask({Line(std::string(write_at_title))},
                                              make<TuiActionKind::WriteNoteFileAt>(note_id), typed, std::nullopt,
                                              false);
    Feedback::alert(context, std::move(alert));
  };
  const std::string expanded =
      path_utils::expand_user_home_path(security::trim_white_space(typed), services.paths.home);
  if (expanded.empty()) return reopen("File path cannot be empty");
  // A relative path is where the user stands now; the note keeps it whole.
  const std::string path = display_path(security::absolute_normal(expanded));
  if (auto valid = file_note::validate_file_path(path); !valid) {
    return reopen(valid.error().kind() == ErrorKind::AlreadyExists ? "File already exists: " + path
                                                                    : "Not written there: " + valid.error().display());
  }
  CoreBackend* backend = store.backend();
  auto state = store.get_inner_mut();
  if (!backend || !state) return Feedback::alert(context, "No notebook is open");
  const auto device = backend->current_device_id();
  if (!device) return Feedback::alert(context, "No device registered");
  if (auto mapped = backend->set_note_path({.device_id = *device, .note_id = note_id, .local_path = path}); !mapped) {
    return reopen("Failed to set note path: " + mapped.error().display());
  }
  for (auto& tab : (*state)->tabs) {
    if (tab.note.id == note_id && tab.path) tab.path = path;
  }
  context.notebook.tabs = (*state)->tabs;
  rewrite_agreed_.insert(note_id);
  save();
}

void App::forget_failed_save(const std::string& note_id) {
  failed_saves_.erase(note_id);
  if (const auto editor = context.notebook.editors.find(note_id); editor != context.notebook.editors.end()) {
    editor->second.save_failed = false;
  }
}

bool App::save_put_off(const std::string& note_id, const std::string& text, SaveKind kind) const {
  // A save the user asks for is tried at once, whatever the wait.
  if (kind == SaveKind::Ordinary) return false;
  const auto failed = failed_saves_.find(note_id);
  if (failed == failed_saves_.end() || clock().monotonic_now() >= failed->second.retry_at) return false;
  const Note* typed = context.notebook.mode.kind == NotebookModeKind::EditorInsert ? context.notebook.focused_note()
                                                                                   : nullptr;
  return failed->second.text == text || (typed != nullptr && typed->id == note_id);
}

bool App::save_everything_now() {
  context.notebook.mark_changed_dirty();
  for (auto& [id, failed] : failed_saves_) failed.retry_at = {};
  const bool was_leaving = std::exchange(leaving_, true);
  save();
  leaving_ = was_leaving;
  return std::ranges::none_of(context.notebook.editors, [](const auto& entry) {
    return entry.second.dirty && entry.second.textarea.text() != entry.second.saved_text;
  });
}

bool App::save_before_quit() {
  auto shown = std::exchange(context.alert_message, std::nullopt);
  const bool all_saved = save_everything_now();
  if (context.alert_message) {
    // Said once more on standard error, shown once the terminal is back.
    std::cerr << *context.alert_message << '\n';
  } else {
    Feedback::restore_alert(context, std::move(shown));
  }
  return all_saved;
}

}  // namespace mw::tui
