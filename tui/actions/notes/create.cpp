// A new file-backed note: its name, its path, a confirmation, then the
// store writes the file with a fresh id, registers the note in the
// selected directory and maps the path for this device. A proxy server
// makes the file itself, from the name alone; a notebook in memory makes
// none.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/proxy/proxy_client.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
#include "core/supabase/client.hpp"
#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

namespace kit = actions::prompt_kit;
using K = TuiActionKind;

const kit::NamePrompt& name_prompt() {
  static const kit::NamePrompt prompt = kit::NamePrompt::titled("Enter note name:", K::AddNote);
  return prompt;
}

kit::NamePrompt path_prompt(std::string_view name, std::string_view notes_hint) {
  return {{kit::muted_line("name: " + std::string(name)), Line(std::string()),
           Line(std::string("Enter file path for the note:")), kit::muted_line("e.g. " + std::string(notes_hint) + "/note.md")},
          Action(make<K::AddFileNotePath>(std::string(name)))};
}

// The file name of a note: every character that is not a letter or digit
// of some script becomes "-", then all of it lower case. Dashes are kept as
// they fall ("My Note!" gives "my-note-").
std::string file_stem(std::string_view name) {
  std::string dashed;
  dashed.reserve(name.size());
  for (const utf8::CodePoint c : utf8::code_points(name)) {
    if (utf8::is_alphanumeric(c.value)) {
      dashed.append(name.substr(c.offset, c.size));
    } else {
      dashed.push_back('-');
    }
  }
  return utf8::to_lower(dashed).value_or(dashed);
}

// Anything at `path`, a dangling link included.
bool entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

// The note the store's answer to an added file carries.
std::optional<std::string> added_note_id(const store::Transition& transition) {
  const auto* notebook = std::get_if<store::NotebookTransition>(&transition.value);
  const auto* tree = notebook ? std::get_if<store::NoteTreeTransition>(&notebook->value) : nullptr;
  const auto* added = tree ? std::get_if<store::NoteTreeTransition::NoteAdded>(&tree->value) : nullptr;
  if (!added) return std::nullopt;
  return added->note.id;
}

}  // namespace

NoteActions& NoteActions::of(App& app) { return app.notes(); }

void NoteActions::add_note() {
  const auto typed = kit::take_name(context_, name_prompt(), "Note name cannot be empty");
  if (!typed) return;
  // A path typed here would name a file on this machine, not the server's;
  // a notebook in memory makes no file at all.
  if (const CoreBackend* backend = store_.backend();
      backend && (backend->as<proxy::ProxyClient>() || local::keeps_texts_in_memory(*backend))) {
    auto transition = store_.dispatch(mw::Event(NotebookEvent::AddNote{typed->trimmed}));
    if (!transition) {
      Feedback::alert(context_, "Failed to create note: " + transition.error().display());
      return;
    }
    steps_.handle_transition(std::move(*transition));
    Feedback::alert(context_, "Created note: " + typed->trimmed);
    return;
  }
  std::optional<std::string> proposed;
  const auto& paths = paths_;
  if (const auto dir =
          path_utils::effective_notes_directory_path(context_.notes_directory, paths.home, paths.config_dir)) {
    proposed = display_path(*dir / (file_stem(typed->trimmed) + ".md"));
  }
  open_add_file_note_path_prompt(typed->trimmed, proposed);
  // The proposed path is offered selected: Enter takes it, a path typed or
  // pasted replaces it, and a move starts editing it.
  if (proposed && context_.prompt) context_.prompt->text_area().select_all();
}

void NoteActions::open_add_file_note_path_prompt(std::string_view name, std::optional<std::string_view> initial) {
  const auto hint = path_utils::notes_directory_hint(context_.notes_directory, paths_.home,
                                                     paths_.config_dir);
  kit::open(context_, path_prompt(name, hint), initial.value_or(std::string_view()));
}

void NoteActions::add_file_note_path(std::string_view name) {
  const kit::Typed typed = kit::take(context_);
  const auto reopen = [&](std::string alert) {
    Feedback::alert(context_, std::move(alert));
    open_add_file_note_path_prompt(name, typed.raw);
  };
  if (typed.trimmed.empty()) return reopen("File path cannot be empty");
  // A relative path is where the user stands now; the note keeps it whole,
  // so that the file is found from anywhere later.
  const std::string path = display_path(
      security::absolute_normal(path_utils::expand_user_home_path(typed.trimmed, paths_.home)));
  if (auto checked = security::validate_no_symlinks(path); !checked) {
    return reopen("Invalid path: " + checked.error().display());
  }
  if (entry_exists(path)) return reopen("File already exists: " + path);

  const auto state = store_.get_inner();
  if (!state) {
    Feedback::alert(context_, "Failed to get state: " + state.error().display());
    return;
  }
  const auto directory = (*state)->get_selected_directory();
  if (!directory) {
    Feedback::alert(context_, "No directory selected: " + directory.error().display());
    return;
  }
  kit::open(context_, {{kit::muted_line("name: " + std::string(name)), kit::muted_line("path: " + path),
                            kit::muted_line("directory: " + directory->id), Line(std::string()),
                            Line(std::string("Press Enter to create the note, or Esc to cancel."))},
                           Action(make<K::CreateFileNote>(std::string(name), path))});
}

void NoteActions::create_file_note(std::string_view name, std::string_view typed_path) {
  // What was typed into the confirmation means nothing.
  (void)context_.take_prompt_input();
  const auto reopen = [&](std::string alert) {
    Feedback::alert(context_, std::move(alert));
    open_add_file_note_path_prompt(name, typed_path);
  };
  const std::string text =
      path_utils::expand_user_home_path(security::trim_white_space(typed_path), paths_.home);
  if (text.empty()) return reopen("File path cannot be empty");
  const std::filesystem::path path(text);

  std::error_code error;
  if (const auto parent = path.parent_path(); !parent.empty() && !std::filesystem::exists(parent, error)) {
    std::filesystem::create_directories(parent, error);
    if (error) return reopen("Failed to create directory: " + error.message());
  }
  // Checked again: the file may have come since the path was confirmed. The
  // store's write is exclusive as well, for one that comes later still.
  if (entry_exists(path)) return reopen("File already exists: " + text);

  auto transition = store_.dispatch(mw::Event(NotebookEvent::AddFileNote{std::string(name), text}));
  if (!transition) return reopen("Failed to create note: " + transition.error().display());
  const std::optional<std::string> note_id = added_note_id(*transition);
  steps_.handle_transition(std::move(*transition));
  // Its file is on this device: no cloud-only mark.
  steps_.recalculate_cloud_only_ids();
  Feedback::alert(context_, "Created note: " + std::string(name));

  // The hosted back end keeps the note's text itself.
  CoreBackend* backend = store_.backend();
  if (!note_id || !backend || !backend->as<supabase::SupabaseClient>()) return;
  auto content = security::read_to_string_no_follow(path);
  auto uploaded = content ? backend->update_note_content({.note_id = *note_id, .content = std::move(*content)})
                          : Result<void>(std::unexpected(std::move(content.error())));
  if (!uploaded) feedback_.set_status("Note created but content sync failed: " + uploaded.error().display());
}

}  // namespace mw::tui
