/*
 * Runs the key dialog as a chain of actions: each step opens a masked prompt whose Enter carries
 * the next action, and that action takes the typed text back out of the Context. Unlock is one
 * step, asked again after an empty or wrong password. Set-up is two, with the first entry waiting
 * in encryption_pending_password until the second arrives. Both end in adopt_key, and lock undoes
 * it. The settings flags are copies of facts held elsewhere, so whatever changes the key or finds
 * the key file changed must set them again.
 */
#include "tui/actions/encryption/encryption.hpp"
#include "tui/app/services.hpp"

#include "core/encryption/key_file.hpp"
#include "core/encryption/password.hpp"

namespace mw::tui::actions::encryption {
namespace {

using mw::encryption::KeyFileManager;

// The dialog's step for a new key's first password (1 is the unlock's):
// nothing is encrypted yet, and the dialog says so.
constexpr std::uint8_t kNewKeyStep = 3;

// There is no initial text, so a retry starts from an empty field and not from the refused
// password.
void open_password_prompt(Context& c, EncryptionAction on_enter) {
  c.prompt = ContextPrompt::with_mask({}, Action(make<TuiActionKind::EncryptionAction>(on_enter)), std::nullopt, U'*',
                                      false);
}

// The step numbers are labels, not an order: unlock shows 1, while set-up shows 3 and then 2.
void show_dialog(Context& c, std::uint8_t step, EncryptionAction on_enter) {
  c.encryption_step = step;
  c.encryption_dialog_open = true;
  open_password_prompt(c, on_enter);
}

// Leaves the prompt alone: callers get here only after take_password has taken it.
void hide_dialog(Context& c) {
  c.encryption_dialog_open = false;
  c.encryption_step = 0;
}

// vault_unlocked is read from the key, so change the key before calling this. The clamp comes last
// to work from the new flags.
void set_flags(Context& c, bool configured) {
  c.settings.key_file_exists = configured;
  c.settings.vault_unlocked = c.encryption_key.has_value();
  c.settings.clamp_item_selection();
}

// A path that could not be resolved counts as no file, so set-up still starts and reports the
// path's error only at the confirmation.
bool key_file_exists(const Result<std::filesystem::path>& path) { return path && KeyFileManager::exists(*path); }

// The typed password; an empty one without a prompt.
SecretString take_password(Context& c) { return c.take_prompt_secret().value_or(SecretString{}); }

// Callers have just unlocked or created the file, so the flag is set to true without looking at
// the disk again.
void adopt_key(Context& c, mw::encryption::EncryptionKey key) {
  c.encryption_key.reset();  // the old key wipes itself first
  c.encryption_key.emplace(std::move(key));
  set_flags(c, true);
  hide_dialog(c);
}

void submit_unlock(Context& c, const Result<std::filesystem::path>& path) {
  SecretString password = take_password(c);
  if (password.expose().empty()) {
    Feedback::alert(c, "Password cannot be empty");
    open_password_prompt(c, EncryptionAction::SubmitUnlock);
    return;
  }
  if (!path) {
    hide_dialog(c);
    Feedback::alert(c, "Unlock failed: " + path.error().display());
    return;
  }
  auto key = KeyFileManager::unlock(*path, std::move(password));
  // Tested before the general failure, which closes the dialog: a mistyped password only asks
  // again.
  if (!key && key.error().kind() == ErrorKind::WrongPassword) {
    Feedback::alert(c, "Wrong password");
    open_password_prompt(c, EncryptionAction::SubmitUnlock);
    return;
  }
  if (!key) {
    hide_dialog(c);
    Feedback::alert(c, "Unlock failed: " + key.error().display());
    return;
  }
  adopt_key(c, std::move(*key));
  Feedback::alert(c, "Encryption unlocked");
}

void submit_new_password(Context& c) {
  SecretString password = take_password(c);
  // An empty entry gets no check of its own here; it goes to the validator like any other.
  if (auto valid = mw::encryption::validate_encryption_password(password.expose()); !valid) {
    Feedback::alert(c, valid.error().display());
    open_password_prompt(c, EncryptionAction::SubmitNewPassword);
    return;
  }
  c.encryption_pending_password = std::move(password);  // an earlier one wipes itself
  c.encryption_step = 2;
  open_password_prompt(c, EncryptionAction::SubmitConfirmation);
}

void submit_confirmation(Context& c, const KeyFiles& keys, const Result<std::filesystem::path>& path) {
  SecretString confirmation = take_password(c);
  // Empties the slot whatever follows, so no first entry outlives this attempt and a retry needs
  // both typed again.
  std::optional<SecretString> pending = std::exchange(c.encryption_pending_password, std::nullopt);
  // Reached when a confirmation arrives without an accepted first entry before it.
  if (!pending) {
    hide_dialog(c);
    Feedback::alert(c, "Password flow interrupted");
    return;
  }
  if (!(*pending == confirmation)) {
    Feedback::alert(c, "Passwords do not match");
    show_dialog(c, kNewKeyStep, EncryptionAction::SubmitNewPassword);
    return;
  }
  if (!path) {
    hide_dialog(c);
    Feedback::alert(c, "Failed to create key: " + path.error().display());
    return;
  }
  auto key = KeyFileManager::create(*path, std::move(*pending), keys.costs);
  if (!key) {
    hide_dialog(c);
    Feedback::alert(c, "Failed to create key: " + key.error().display());
    return;
  }
  adopt_key(c, std::move(*key));
  // The daemon of this home sends no text of an account with a key: what is
  // saved here from now on waits for a desktop holding this key.
  Feedback::alert(c, "Encryption key created at " + path->string() +
                         ". The sync daemon now holds back this machine's new notes and edits until a desktop "
                         "with this key syncs them.");
}

void lock(Context& c, const KeyFiles& keys) {
  // Saved with the key held, so nothing is written in the clear; what did
  // not save stays open rather than be lost.
  if (c.encryption_key && keys.save_open_editors) keys.save_open_editors();
  // Dropped after the save, which needs the key, and before the tabs close, which spares editors
  // still dirty.
  c.encryption_key.reset();
  close_encrypted_tabs(c.notebook);
  // key_file_exists keeps its value, since locking leaves the file on disk.
  c.settings.vault_unlocked = false;
  c.settings.clamp_item_selection();
  Feedback::alert(c, "Encryption locked");
}

}  // namespace

void close_encrypted_tabs(NotebookContext& notebook) {
  // The id is copied because erasing tabs shifts the indices and may destroy the active tab. An
  // index out of range counts as no selection.
  const auto active_id = notebook.active_tab && *notebook.active_tab < notebook.tabs.size()
                             ? std::optional<std::string>(notebook.tabs[*notebook.active_tab].note.id)
                             : std::nullopt;
  std::erase_if(notebook.tabs, [&](const store::Tab& tab) {
    if (!tab.note.is_encrypted) return false;
    const auto editor = notebook.editors.find(tab.note.id);
    if (editor != notebook.editors.end() && editor->second.dirty) return false;
    if (editor != notebook.editors.end()) notebook.editors.erase(editor);
    return true;
  });
  if (notebook.tabs.empty()) {
    notebook.active_tab.reset();
    return;
  }
  // With tabs A, B, C, where B is encrypted and C is active at 2, C is found again at 1. If B was
  // active, or nothing was, the first tab is selected.
  const auto still = std::ranges::find_if(notebook.tabs, [&](const store::Tab& t) { return t.note.id == active_id; });
  notebook.active_tab = still != notebook.tabs.end() ? static_cast<std::size_t>(still - notebook.tabs.begin()) : 0;
}

void handle_encryption_action(Context& c, EncryptionAction step, const KeyFiles& keys) {
  const Result<std::filesystem::path> path = KeyFileManager::default_path(keys.paths);
  switch (step) {
    case EncryptionAction::RefreshStatus:
      set_flags(c, key_file_exists(path));
      // The key is asked first, so a held key reports as unlocked even if its file has gone.
      Feedback::alert(c, c.encryption_key             ? "Encryption is unlocked"
                         : c.settings.key_file_exists ? "Encryption is locked (key file exists)"
                                                      : "Encryption not configured (no key file)");
      return;
    case EncryptionAction::StartUnlock:
      if (key_file_exists(path)) {
        show_dialog(c, 1, EncryptionAction::SubmitUnlock);
        return;
      }
      c.settings.key_file_exists = false;
      c.settings.vault_unlocked = false;
      c.settings.clamp_item_selection();
      Feedback::alert(c, "No encryption key configured");
      return;
    case EncryptionAction::SubmitUnlock:
      submit_unlock(c, path);
      return;
    case EncryptionAction::StartSetup:
      // Refused before any prompt opens, so no password is typed for nothing.
      if (key_file_exists(path)) {
        Feedback::alert(c, "Key file already exists. Delete it first to create a new key.");
        return;
      }
      show_dialog(c, kNewKeyStep, EncryptionAction::SubmitNewPassword);
      return;
    case EncryptionAction::SubmitNewPassword:
      submit_new_password(c);
      return;
    case EncryptionAction::SubmitConfirmation:
      submit_confirmation(c, keys, path);
      return;
    case EncryptionAction::Lock:
      lock(c, keys);
      return;
  }
}

}  // namespace mw::tui::actions::encryption
