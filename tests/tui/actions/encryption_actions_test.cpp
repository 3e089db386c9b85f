/*
 * Drives the setting up, unlocking and locking of the encryption key by sending single steps to
 * the handler and reading what they leave in the context and in the key file. A step that needs a
 * password opens a masked prompt carrying the next step as its action, and submitting the prompt
 * runs that step. Set-up asks twice, holding the first password as pending until the second
 * confirms it; unlocking asks once. The encryption step number tells which prompt is open: 3 for a
 * new password, 2 for its confirmation, 1 for the unlock.
 */
#include "tui/actions/encryption/encryption.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/encryption/key_file.hpp"
#include "tests/tui/actions/actions_fixture.hpp"

namespace mw::tui::actions::encryption {
namespace {

using mw::encryption::KeyFileManager;

class EncryptionActions : public ::testing::Test, public tui::testing::ActionsFixture {
 protected:
  EncryptionActions() { context.settings.items_focused = true; }

  KeyFiles keys() {
    // Low costs keep the work of turning a password into a key small, as many tests do it several
    // times.
    return {.paths = paths,
            .costs = {.memory_cost = 64, .time_cost = 1, .parallelism = 1},
            .save_open_editors = [this] { ++saves; }};
  }
  // The key settings are built anew for each step, so a test that changes `paths` midway affects
  // the very next step.
  void run(EncryptionAction step) { handle_encryption_action(context, step, keys()); }
  // Types `password` into the open prompt and presses Enter.
  void submit(std::string_view password) {
    // The step to run is taken from the prompt itself, so a prompt that leads to the wrong step
    // fails the test. The text is inserted into what the prompt holds, which relies on each new
    // prompt being empty.
    ASSERT_TRUE(context.prompt) << "no prompt open";
    ASSERT_TRUE(context.prompt->masked());
    context.prompt->text_area().insert_str(password);
    const TuiAction* action = context.prompt->action().tui_action();
    ASSERT_NE(action, nullptr);
    run(action->get<EncryptionAction>());
  }
  std::filesystem::path key_path() const { return home() / ".marblewick" / "keys.enc"; }
  // The same password twice: once for the new key and once for its confirmation.
  void set_up_key(std::string_view password) {
    run(EncryptionAction::StartSetup);
    submit(password);
    submit(password);
  }

  platform::UserPaths paths{.home = home(), .config_dir = {}, .xdg_config_home = {}, .xdg_cache_home = {}};
  // Counts the calls to save the open editors. Nothing is really saved, so an editor marked as
  // unsaved stays that way.
  int saves = 0;
};

constexpr std::string_view kPassword = "correct horse battery";

TEST_F(EncryptionActions, SetUpLockAndUnlock) {
  run(EncryptionAction::RefreshStatus);
  EXPECT_EQ(context.alert_message, "Encryption not configured (no key file)");
  run(EncryptionAction::StartSetup);
  EXPECT_TRUE(context.encryption_dialog_open);
  EXPECT_EQ(context.encryption_step, 3) << "a new key's first step, not the unlock's";
  submit(kPassword);
  EXPECT_EQ(context.encryption_step, 2);
  ASSERT_TRUE(context.encryption_pending_password);
  submit(kPassword);
  // Where the key is, and what it means for this machine's daemon.
  EXPECT_EQ(context.alert_message, "Encryption key created at " + key_path().string() +
                                       ". The sync daemon now holds back this machine's new notes and edits until a "
                                       "desktop with this key syncs them.");
  EXPECT_TRUE(KeyFileManager::exists(key_path()));
  EXPECT_TRUE(context.encryption_key);
  EXPECT_FALSE(context.encryption_dialog_open);
  EXPECT_FALSE(context.encryption_pending_password);
  EXPECT_TRUE(context.settings.key_file_exists);
  EXPECT_TRUE(context.settings.vault_unlocked);

  run(EncryptionAction::Lock);
  EXPECT_EQ(context.alert_message, "Encryption locked");
  EXPECT_FALSE(context.encryption_key);
  EXPECT_EQ(saves, 1) << "the editors were saved while the key was held";
  run(EncryptionAction::Lock);
  EXPECT_EQ(context.alert_message, "Encryption locked");
  EXPECT_EQ(saves, 1) << "nothing to save without a key";
  run(EncryptionAction::RefreshStatus);
  EXPECT_EQ(context.alert_message, "Encryption is locked (key file exists)");

  run(EncryptionAction::StartUnlock);
  submit("correct horse battery ");
  EXPECT_EQ(context.alert_message, "Wrong password") << "used as typed, trailing blank and all";
  // A wrong password leaves the dialog open for another try.
  EXPECT_TRUE(context.encryption_dialog_open);
  // This also shows that the refused text is gone from the prompt: had it stayed, adding nothing
  // to it would give "Wrong password" again.
  submit("");
  EXPECT_EQ(context.alert_message, "Password cannot be empty");
  submit(kPassword);
  EXPECT_EQ(context.alert_message, "Encryption unlocked");
  EXPECT_TRUE(context.encryption_key);
  EXPECT_FALSE(context.encryption_dialog_open);
  run(EncryptionAction::RefreshStatus);
  EXPECT_EQ(context.alert_message, "Encryption is unlocked");
}

TEST_F(EncryptionActions, NewPasswordRule) {
  struct Case {
    std::string password;
    std::optional<std::string> refusal;
  };
  // Length is counted in characters as a reader sees them, not in bytes or code points. The family
  // is five code points but one character: with ten letters it makes 11 and is refused, with
  // eleven it makes 12 and passes. Twelve blanks pass too, as nothing is trimmed.
  const Case cases[] = {
      {"", "validation error: Password cannot be empty"},
      {std::string(11, 'a'), "validation error: Password must be at least 12 characters"},
      // Eleven letters with combining marks: eleven characters as a reader counts them.
      {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
       "validation error: Password must be at least 12 characters"},
      // A family joined by zero-width joiners counts once.
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467abcdefghij",
       "validation error: Password must be at least 12 characters"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467abcdefghijk", std::nullopt},
      {"            ", std::nullopt},
      {std::string(12, 'a'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    context.encryption_pending_password.reset();
    run(EncryptionAction::StartSetup);
    submit(c.password);
    if (c.refusal) {
      EXPECT_EQ(context.alert_message, *c.refusal);
      // A refusal stays at the first step and keeps no pending password, so the confirmation
      // cannot be reached with a bad one.
      EXPECT_EQ(context.encryption_step, 3);
      EXPECT_FALSE(context.encryption_pending_password);
    } else {
      EXPECT_EQ(context.encryption_step, 2);
      ASSERT_TRUE(context.encryption_pending_password);
      EXPECT_EQ(context.encryption_pending_password->expose(), c.password) << "never trimmed";
    }
    // Ends the flow before the confirmation, so no key file is made; with one in place, the next
    // case's set-up would be refused.
    context.close_encryption_flow();
  }
}

TEST_F(EncryptionActions, MismatchAndInterruptedFlow) {
  run(EncryptionAction::StartSetup);
  submit(kPassword);
  // Differs in the case of the last letter alone. The flow goes back to the first step and drops
  // the pending password, so both have to be typed again.
  submit("correct horse batterY");
  EXPECT_EQ(context.alert_message, "Passwords do not match");
  EXPECT_EQ(context.encryption_step, 3);
  EXPECT_FALSE(context.encryption_pending_password);
  EXPECT_FALSE(KeyFileManager::exists(key_path()));
  EXPECT_TRUE(context.encryption_dialog_open);

  // Confirming with no prompt and no pending password has nothing to compare, so the flow is
  // closed instead of going on.
  context.prompt.reset();
  run(EncryptionAction::SubmitConfirmation);
  EXPECT_EQ(context.alert_message, "Password flow interrupted");
  EXPECT_FALSE(context.encryption_dialog_open);
}

// No key is ever replaced: set-up refuses a key file that is there.
TEST_F(EncryptionActions, SetUpRefusesAnExistingKeyFile) {
  set_up_key(kPassword);
  // Keeps the bytes of a real key file, to be put back later as the file that turns up midway.
  const std::string before = [&] {
    std::ifstream in(key_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  run(EncryptionAction::StartSetup);
  EXPECT_EQ(context.alert_message, "Key file already exists. Delete it first to create a new key.");
  EXPECT_FALSE(context.encryption_dialog_open);
  // A file that appeared between the two steps is refused by the creation.
  context.encryption_key.reset();
  // Removed so that the check at the start of set-up passes and the refusal has to come from the
  // creation itself.
  std::filesystem::remove(key_path());
  run(EncryptionAction::StartSetup);
  submit(kPassword);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the confirmation runs.
  std::ofstream(key_path()) << before;
  submit(kPassword);
  ASSERT_TRUE(context.alert_message);
  EXPECT_TRUE(context.alert_message->starts_with("Failed to create key: ")) << *context.alert_message;
  EXPECT_FALSE(context.encryption_key);
}

// Without a home directory nothing is written to the working directory.
TEST_F(EncryptionActions, WithoutAHomeSetUpAndUnlockFail) {
  paths.home.reset();
  const auto here = std::filesystem::current_path() / "keys.enc";
  // Without this check, a file already there would make the later expectation fail for a reason of
  // its own.
  ASSERT_FALSE(std::filesystem::exists(here));
  run(EncryptionAction::StartSetup);
  // Set-up starts and takes both passwords without a home; the missing directory shows when the
  // key is about to be created.
  submit(kPassword);
  submit(kPassword);
  EXPECT_EQ(context.alert_message, "Failed to create key: encryption error: cannot determine home directory");
  EXPECT_FALSE(std::filesystem::exists(here));
  // Starting an unlock here ends with "No encryption key configured", as the last lines show. The
  // state of an open unlock prompt is therefore built by hand to reach the submitting step.
  context.encryption_dialog_open = true;
  context.encryption_step = 1;
  context.prompt = ContextPrompt::with_mask({}, Action::none(), "x", U'*', false);
  run(EncryptionAction::SubmitUnlock);
  EXPECT_EQ(context.alert_message, "Unlock failed: encryption error: cannot determine home directory");
  EXPECT_FALSE(context.encryption_dialog_open);
  run(EncryptionAction::StartUnlock);
  EXPECT_EQ(context.alert_message, "No encryption key configured");
}

TEST_F(EncryptionActions, AnUnreadableKeyFileFailsTheUnlock) {
  // Something exists at the path, so the unlock starts and asks for a password. Reading then
  // fails, and unlike after a wrong password the dialog closes, since another try would not help.
  std::filesystem::create_directories(key_path());  // a directory where the file should be
  run(EncryptionAction::StartUnlock);
  submit(kPassword);
  ASSERT_TRUE(context.alert_message);
  EXPECT_TRUE(context.alert_message->starts_with("Unlock failed: ")) << *context.alert_message;
  EXPECT_FALSE(context.encryption_dialog_open);
}

// Locking closes the encrypted notes' tabs, except one whose save failed.
TEST_F(EncryptionActions, LockClosesEncryptedTabsButKeepsUnsavedOnes) {
  set_up_key(kPassword);
  auto& n = context.notebook;
  const auto tab = [](std::string id, bool encrypted) {
    store::Tab t;
    t.note.id = std::move(id);
    t.note.is_encrypted = encrypted;
    return t;
  };
  // One tab of each kind: not encrypted, encrypted and saved, encrypted with unsaved text.
  n.tabs = {tab("plain", false), tab("secret", true), tab("unsaved", true)};
  n.open_note("secret", "hidden text");
  n.open_note("unsaved", "typed");
  n.editors.at("unsaved").dirty = true;  // its save failed
  // The active tab is the one about to be closed, so the index has to be chosen anew.
  n.active_tab = 1;
  run(EncryptionAction::Lock);
  ASSERT_EQ(n.tabs.size(), 2U);
  EXPECT_EQ(n.tabs[0].note.id, "plain");
  EXPECT_EQ(n.tabs[1].note.id, "unsaved");
  EXPECT_FALSE(n.editors.contains("secret"));
  EXPECT_TRUE(n.editors.contains("unsaved"));
  // The choice falls on the neighbour to the left, "plain" at 0, and not on "unsaved", which has
  // moved into the closed tab's place at 1.
  EXPECT_EQ(n.active_tab, 0U);
}

// Nothing typed reaches standard error or the screen's alert.
TEST_F(EncryptionActions, PasswordsAreNeverShown) {
  ::testing::internal::CaptureStderr();
  // The run passes through both set-up prompts, a lock, a failed unlock and a good one, so every
  // use of a typed password here lies within the captured output.
  set_up_key(kPassword);
  run(EncryptionAction::Lock);
  run(EncryptionAction::StartUnlock);
  submit("wrong password entirely");
  submit(kPassword);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // One word from each password is enough to find it, even if just a part of the text had been
  // printed.
  EXPECT_EQ(err.find("horse"), std::string::npos) << err;
  EXPECT_EQ(err.find("entirely"), std::string::npos) << err;
}

}  // namespace
}  // namespace mw::tui::actions::encryption
