#pragma once

// The encryption actions of the terminal UI: set-up (a new key file from a
// password typed twice), unlock, lock and the status report. They keep the
// unlocked key, the settings screen's two encryption flags and the
// encryption dialog with its masked prompt in step.
//
// Passwords travel as `SecretString`s from the prompt to the key file, the
// pending first entry too: never trimmed, logged or shown. The key file is
// never replaced here: set-up refuses an existing one.

#include <functional>

#include "core/encryption/key_derivation.hpp"
#include "core/platform/user_paths.hpp"
#include "tui/context/context.hpp"

namespace mw::tui::actions::encryption {

struct KeyFiles {
  // Whose ".marblewick/keys.enc" is the key file; without a home directory
  // there is none, and set-up and unlock fail with that error.
  const platform::UserPaths& paths;
  // The derivation costs of a new key file (tests pass cheap ones).
  mw::encryption::KeyDerivationParams costs{};
  // Saves the open editors; run while the key is still held, before a lock
  // drops it.
  std::function<void()> save_open_editors;
};

// Runs one step of the flow; reports through the alert.
void handle_encryption_action(Context& context, EncryptionAction step, const KeyFiles& keys);

// The tabs of encrypted notes close, with their editors, except one whose
// text is still unsaved; the selection follows.
void close_encrypted_tabs(NotebookContext& notebook);

}  // namespace mw::tui::actions::encryption
