// The application state against the hosted-backend emulator: what a device
// saved while away on a note deleted elsewhere is offered, not dropped;
// and an encryption set-up leaves no note readable in the cloud.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/security/secret_string.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "tests/desktop/state/sync/sync_test_support.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The files of the recovery folder, where a text waits for the user.
std::size_t recovery_files(const std::filesystem::path& config_dir) {
  std::error_code absent;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(config_dir / "recovery", absent)) {
    if (entry.is_regular_file()) ++count;
  }
  return count;
}

// The note files under `dir` (the recovery folder left out) holding `part`.
std::size_t note_files_holding(const std::filesystem::path& dir, const std::string& part) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".md") continue;
    if (entry.path().parent_path().filename() == "recovery") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (contains(text, part)) ++count;
  }
  return count;
}

enum class Choice { SaveAsNewNote, Discard };

class ClosedDeviceTest : public SyncSuiteHome, public ::testing::WithParamInterface<Choice> {
 protected:
  // The note, made and pushed here, then saved with `typed` added while
  // the state was closed to the cloud; meanwhile the other device deleted
  // it. The state then starts signed in.
  void edited_here_deleted_there(models::Note& note, const std::string& typed) {
    start_signed_in();
    note = new_cloud_note();
    CloudDevice& other = device_b();
    ASSERT_TRUE(wait(other.core.pull_all_notes_from_cloud()));
    end_state();

    start_signed_out();
    wait(state_->open_note(note.id));
    ASSERT_TRUE(state_->can_save()) << state_->error_message().value_or("");
    const std::string text = open_text(*state_) + typed;
    save_as_editor(*state_, text);
    end_state();

    ASSERT_TRUE(wait(other.core.delete_note(note.id)));
    ASSERT_TRUE(wait(other.core.sync_note_deletion_to_cloud(note.id)));
    start_signed_in();
  }
};

TEST_P(ClosedDeviceTest, AnEditSavedWhileAwayOnANoteDeletedElsewhereIsOfferedToKeepOrLetGo) {
  models::Note note;
  edited_here_deleted_there(note, "typed while away\n");
  const auto& config_dir = *state_->paths().config_dir;

  ASSERT_TRUE(state_->remotely_deleted_item().has_value()) << "the text the cloud never saw went without a word";
  EXPECT_EQ(state_->remotely_deleted_item()->item_type, "note");
  EXPECT_EQ(state_->remotely_deleted_item()->name, note.display_name());
  EXPECT_TRUE(state_->remotely_deleted_note_keeps_text());
  EXPECT_FALSE(state_->notebook_index().note(note.id).has_value());
  // Kept safe until the choice, also across a quit.
  EXPECT_EQ(recovery_files(config_dir), 1U);

  if (GetParam() == Choice::SaveAsNewNote) {
    auto kept = wait(state_->save_remotely_deleted_note_as_new());
    ASSERT_TRUE(kept) << kept.error().description();
    EXPECT_NE(kept->id, note.id);
    auto text = wait(state_->core().get_note_content(kept->id));
    ASSERT_TRUE(text) << text.error().description();
    EXPECT_TRUE(contains(*text, "typed while away")) << *text;
    EXPECT_EQ(state_->selected_note_id(), std::optional<std::string>(kept->id));
  } else {
    state_->discard_remotely_deleted_note();
  }
  EXPECT_EQ(state_->remotely_deleted_item(), std::nullopt);
  EXPECT_EQ(recovery_files(config_dir), 0U);
  // One copy of the text where it was kept, none where it was let go.
  EXPECT_EQ(note_files_holding(home(), "typed while away"), GetParam() == Choice::SaveAsNewNote ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Choices, ClosedDeviceTest, ::testing::Values(Choice::SaveAsNewNote, Choice::Discard),
                         [](const auto& info) {
                           return info.param == Choice::SaveAsNewNote ? std::string("SaveAsNewNote")
                                                                      : std::string("Discard");
                         });

// Setting up encryption seals what the cloud holds in the clear before the
// set-up ends, and once: the next push sends no text again.
class EncryptionSetUpTest : public SyncSuiteHome {
 protected:
  // Device B sets up a key of its own and sends a note sealed with it.
  void b_sends_a_sealed_note() {
    CloudDevice& other = device_b();
    ASSERT_TRUE(wait(other.core.setup_encryption(SecretString("correct horse battery staple"))));
    auto root = wait(other.core.get_root_directory());
    ASSERT_TRUE(root) << root.error().description();
    std::filesystem::create_directories(other.notes_folder());
    auto made = wait(other.core.create_note(root->id, "Sealed", (other.notes_folder() / "Sealed.md").string()));
    ASSERT_TRUE(made) << made.error().description();
    ASSERT_TRUE(wait(other.core.sync_note_to_cloud(made->id)));
    ASSERT_EQ(cloud_note(made->id)["is_encrypted"], true);
  }
};

TEST_F(EncryptionSetUpTest, TheNotesAlreadyInTheCloudAreSealedWhenTheSetUpEnds) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  auto text = wait(state_->core().get_note_content(note.id));
  ASSERT_TRUE(text) << text.error().description();
  ASSERT_TRUE(wait(state_->core().update_note_content(note.id, *text + "Words from before the key.\n")));
  wait(state_->note_pushes().push(note.id, state_->sync_session().generation()));
  ASSERT_EQ(cloud_note(note.id)["is_encrypted"], false);
  ASSERT_TRUE(contains(cloud_note(note.id)["content"].get<std::string>(), "Words from before"));

  auto made = wait(state_->vault().setup_encryption(SecretString("correct horse battery staple")));
  ASSERT_TRUE(made) << made.error().description();
  EXPECT_EQ(cloud_note(note.id)["is_encrypted"], true) << "the note stays readable in the cloud";
  EXPECT_FALSE(contains(cloud_note(note.id)["content"].get<std::string>(), "Words from before"));

  emulator_.journal().clear();
  wait(state_->note_pushes().push(note.id, state_->sync_session().generation()));
  for (const auto& request : rest_requests()) {
    EXPECT_EQ(request.body.find("\"content\""), std::string::npos) << request;
  }
}

// After a restart the vault is locked: a note made and saved then waits,
// said in the status, with nothing of it in the cloud; the unlock sends it
// sealed.
TEST_F(EncryptionSetUpTest, ANoteSavedWhileTheVaultIsLockedWaitsAndGoesUpSealedOnceItIsUnlocked) {
  const SecretString password("correct horse battery staple");
  start_signed_in();
  auto made = wait(state_->vault().setup_encryption(SecretString(password)));
  ASSERT_TRUE(made) << made.error().description();
  end_state();
  start_signed_in();
  ASSERT_FALSE(wait(state_->vault().is_unlocked()));
  // The start-up's warning read and put away.
  state_->set_last_sync_error(std::nullopt);

  auto created = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(created) << created.error().description();
  wait(state_->open_note(created->id));
  ASSERT_TRUE(state_->can_save()) << state_->error_message().value_or("");
  ASSERT_TRUE(save_as_editor(*state_, open_text(*state_) + "Typed while locked.\n"));
  // The push the creation started may still run; this one follows it.
  wait(state_->note_pushes().push(created->id, state_->sync_session().generation()));
  EXPECT_TRUE(settle_until(
      [&] { return pushes_idle() && contains(state_->last_sync_error().value_or(""), "Unlock"); }))
      << "the note waits without a word: " << state_->last_sync_error().value_or("<none>");
  EXPECT_EQ(cloud_note(created->id), nullptr) << cloud_note(created->id).dump();

  auto unlocked = wait(state_->vault().unlock(SecretString(password)));
  ASSERT_TRUE(unlocked) << unlocked.error().description();
  ASSERT_TRUE(settle_until([&] { return cloud_note(created->id) != nullptr && pushes_idle(); }))
      << "the unlock left the waiting note here";
  const cloud::Row row = cloud_note(created->id);
  EXPECT_EQ(row["is_encrypted"], true) << row.dump();
  EXPECT_FALSE(contains(row["content"].get<std::string>(), "Typed while locked")) << row.dump();
  EXPECT_FALSE(state_->last_sync_error()) << *state_->last_sync_error();
}

// A device that never had the key is told where the key comes from: it
// has no vault to unlock.
TEST_F(EncryptionSetUpTest, ADeviceWithoutTheKeyIsToldToImportTheRecoveryKey) {
  b_sends_a_sealed_note();
  if (HasFatalFailure()) return;

  start_signed_in();
  const std::string said = state_->last_sync_error().value_or("");
  EXPECT_TRUE(contains(said, "Import the recovery key")) << said;
  EXPECT_FALSE(contains(said, "Unlock vault")) << said;
}

// One key per account: while the cloud holds notes sealed under another
// device's key, a set-up here is refused with the way in, the recovery key,
// and leaves no key of its own.
TEST_F(EncryptionSetUpTest, ASecondKeyIsRefusedWithTheWayToTheRecoveryKey) {
  b_sends_a_sealed_note();
  if (HasFatalFailure()) return;

  start_signed_in();
  auto refused = wait(state_->vault().setup_encryption(SecretString("another horse battery staple")));
  ASSERT_FALSE(refused) << "a second key was set up over the account's first";
  EXPECT_TRUE(state::is_another_key_refusal(refused.error())) << refused.error().description();
  EXPECT_TRUE(contains(refused.error().payload, "Import Recovery Key")) << refused.error().payload;
  EXPECT_FALSE(wait(state_->vault().is_encryption_configured()));
}

// A note this device held before another set up encryption: with no vault
// here it shows locked in the tree and opens locked, its editor pointing at
// the recovery key, each time without an alert; the sign-in says the same
// of its sync.
TEST_F(EncryptionSetUpTest, ANoteHeldBeforeTheSetUpElsewhereOpensLockedOnADeviceWithoutTheKey) {
  const models::Note note = note_sealed_by_b();
  ASSERT_FALSE(HasFailure());
  start_signed_in();
  const std::string said = state_->last_sync_error().value_or("");
  EXPECT_TRUE(contains(said, "1 encrypted note(s) skipped. Import the recovery key")) << said;
  EXPECT_FALSE(contains(said, "Unlock vault")) << said;
  ASSERT_TRUE(wait(state_->load_tree()));
  const auto listed = state_->notebook_index().note(note.id);
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->is_encrypted) << "the tree shows no lock on it";
  auto shown = wait(state_->display_content(note.id));
  ASSERT_FALSE(shown) << "the text from before the sealing opens as the note: " << shown->display;
  EXPECT_EQ(shown.error().kind, models::MarblewickErrorKind::keyNotImported) << shown.error().description();
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
    wait(state_->open_note(note.id));
    EXPECT_FALSE(state_->can_save());
    EXPECT_EQ(state_->error_message(), std::nullopt) << "an alert instead of the locked editor";
    ASSERT_TRUE(state_->selected_note().has_value()) << "no editor to show the lock in";
    EXPECT_EQ(state_->selected_note()->id, note.id);
    EXPECT_TRUE(state_->selected_note()->is_encrypted);
    EXPECT_EQ(state_->selected_note_id(), std::optional<std::string>(note.id));
  }
}

}  // namespace
}  // namespace mw::test
