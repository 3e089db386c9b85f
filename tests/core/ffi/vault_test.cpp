// The vault through the C entries: the key file in a temporary home, a
// second core object on it as after a restart, the recovery key, the usage
// count, and the rotation that seals every sealed note again (resumed after
// a failure part-way, refused without a notebook).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/encryption/key_file.hpp"
#include "tests/core/ffi/vault_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

using encryption::KeyFileManager;
using ffi::FfiErrorKind;

// Runs set-up, locking, sealing, recovery and rotation against a real key file, and compares the
// key core() holds in memory with what the file alone lets second() open. Nearly each test begins
// with setup, which writes the file and leaves the key held. Tests on Vault run without a
// notebook; those on Rotation start from three sealed notes and a plain one, and look at the note
// files as well as at what the entries return. The helper here compares just the start of a
// message, and checks for code 1 before it decodes the error.
void expect_failure_starting(const Finished& finished, FfiErrorKind kind, std::string_view prefix) {
  ASSERT_EQ(finished.code, 1) << finished.bytes;
  EXPECT_EQ(finished.error().kind, kind) << finished.error().display();
  EXPECT_TRUE(finished.error().message.starts_with(prefix)) << finished.error().message;
}

using Vault = VaultBoundary;

TEST_F(Vault, AfterARestartTheVaultIsConfiguredAndLockedUntilUnlocked) {
  ASSERT_EQ(setup(password).code, 0);
  EXPECT_TRUE(fs::exists(key_file()));
  // The first flag follows the key file and the second the key in memory; setup sets both, so no
  // unlock is needed after it.
  EXPECT_EQ(status().value<ffi::FfiEncryptionStatus>(), (ffi::FfiEncryptionStatus{true, true}));

  // second() is made here from the same paths. It finds the key file but has no key yet, so the
  // flags differ.
  EXPECT_EQ(status(second()).value<ffi::FfiEncryptionStatus>(), (ffi::FfiEncryptionStatus{true, false}));
  expect_failure(encrypt("text", second()), FfiErrorKind::VaultLocked, "");
  // This text would fail with an open vault too, but as corrupted data; here the lock is reported
  // before the text is looked at.
  expect_failure(decrypt("AAAA", second()), FfiErrorKind::VaultLocked, "");

  ASSERT_EQ(unlock(password, second()).code, 0);
  EXPECT_EQ(status(second()).value<ffi::FfiEncryptionStatus>(), (ffi::FfiEncryptionStatus{true, true}));
  // Sealed by the second object and opened by the first below, so the two must hold the same key,
  // not merely a key each.
  const Finished sealed = encrypt("text under the first key", second());
  ASSERT_EQ(sealed.code, 0) << sealed.error().display();
  // Both objects hold the one master key of the file.
  EXPECT_EQ(decrypt(sealed.bytes).bytes, "text under the first key");
}

TEST_F(Vault, AWrongPasswordKeepsTheHeldKey) {
  ASSERT_EQ(setup(password).code, 0);
  const Finished sealed = encrypt("kept");
  // The wrong password is tried while a key is held. Were the slot cleared before the password is
  // checked, the text sealed above could no longer be opened.
  expect_failure(unlock("not the password at all"), FfiErrorKind::EncryptionError, "wrong password");
  EXPECT_EQ(decrypt(sealed.bytes).bytes, "kept");
  // The same failure on an object without a key must leave it locked.
  expect_failure(unlock("another wrong one", second()), FfiErrorKind::EncryptionError, "wrong password");
  EXPECT_EQ(status(second()).value<ffi::FfiEncryptionStatus>(), (ffi::FfiEncryptionStatus{true, false}));
}

TEST_F(Vault, SetUpChecksThePasswordBeforeTheKeyFile) {
  // With no key file there is nothing to check a password against, so the error points to set-up
  // instead of saying the password is wrong.
  expect_failure(unlock(password), FfiErrorKind::EncryptionError,
                 "Encryption is not configured. Use setup_encryption first.");
  expect_failure(setup(""), FfiErrorKind::EncryptionError, "validation error: Password cannot be empty");
  ASSERT_EQ(setup(password).code, 0);
  const std::string file = read_file(key_file());
  // Eleven characters, one short of the limit. A key file exists by now, so getting the password's
  // error shows that the password is checked first.
  expect_failure(setup("elevenchars"), FfiErrorKind::EncryptionError,
                 "validation error: Password must be at least 12 characters");
  // This password is long enough, so the call gets as far as the key file and is refused there.
  expect_failure(setup("a long enough password"), FfiErrorKind::EncryptionError,
                 "Encryption is already configured. Use unlock_vault instead.");
  // Neither refused call may rewrite the file, or the password that was set up would stop working.
  EXPECT_EQ(read_file(key_file()), file);
}

TEST_F(Vault, TheRecoveryKeyRestoresTheSameKeyWithOrWithoutItsHyphens) {
  expect_failure(sync_call(mw_core_export_recovery_key, core(), text(password)), FfiErrorKind::EncryptionError,
                 "Encryption is not configured. Set up encryption first.");
  ASSERT_EQ(setup(password).code, 0);
  // This text is the witness for the whole test: it opens again later only if the very same key
  // comes back, not just some valid key.
  const std::string sealed = encrypt("sealed before the loss").bytes;
  const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(password));
  ASSERT_EQ(exported.code, 0) << exported.error().display();
  const std::string recovery = exported.bytes;
  ASSERT_EQ(recovery.size(), 49u);
  // Export asks for the password even though the vault is open; a held key is not enough to get
  // the recovery key out.
  expect_failure(sync_call(mw_core_export_recovery_key, core(), text("not the password at all")),
                 FfiErrorKind::EncryptionError, "wrong password");
  // Import never overwrites a key file, which is why each pass of the loop below resets first.
  expect_failure(finish_void(mw_core_import_recovery_key(core(), text(recovery), text("a new password here"))),
                 FfiErrorKind::EncryptionError, "Key file already exists. Delete it first to import a recovery key.");

  std::string bare = recovery;
  std::erase(bare, '-');
  for (const std::string& form : {recovery, bare}) {
    SCOPED_TRACE(form);
    // Reset removes the file and drops the held key as well. The decryption at the end of the pass
    // therefore rests on the imported key, not on one left in memory.
    ASSERT_EQ(finish_void(mw_core_reset_encryption(core())).code, 0);
    EXPECT_EQ(status().value<ffi::FfiEncryptionStatus>(), (ffi::FfiEncryptionStatus{false, false}));
    // A refused password must not leave a key file behind, since the import that follows would
    // then fail because the file exists. Import reports InvalidInput here, where setup gives
    // EncryptionError for its password rules.
    expect_failure_starting(finish_void(mw_core_import_recovery_key(core(), text(form), text("short"))),
                            FfiErrorKind::InvalidInput, "validation error: Password must be at least");
    ASSERT_EQ(finish_void(mw_core_import_recovery_key(core(), text(form), text("a new password here"))).code, 0);
    EXPECT_EQ(status().value<ffi::FfiEncryptionStatus>(), (ffi::FfiEncryptionStatus{true, true}));
    EXPECT_EQ(decrypt(sealed).bytes, "sealed before the loss");
  }
  // The new password opens the file on its own.
  ASSERT_EQ(unlock("a new password here", second()).code, 0);
  // The second object is first used here and had no key before, so what it opens depends on the
  // file the last import wrote.
  EXPECT_EQ(decrypt(sealed, second()).bytes, "sealed before the loss");

  // Without this reset the import would stop at the existing file and never reach the format of
  // the recovery key.
  ASSERT_EQ(finish_void(mw_core_reset_encryption(core())).code, 0);
  // Hyphens may be left out, but a trailing newline is not trimmed: the text is refused and no key
  // file is made.
  expect_failure_starting(finish_void(mw_core_import_recovery_key(core(), text(recovery + "\n"), text(password))),
                          FfiErrorKind::EncryptionError, "encryption error: invalid recovery key format: ");
  EXPECT_FALSE(fs::exists(key_file()));
}

TEST_F(Vault, ResetWithoutAKeyFileNamesThePathAndKeepsTheHeldKey) {
  expect_failure(finish_void(mw_core_reset_encryption(core())), FfiErrorKind::EncryptionError,
                 "key file not found: " + key_file().string());
  ASSERT_EQ(setup(password).code, 0);
  const std::string sealed = encrypt("still open").bytes;
  // The file vanishes while its key is still in memory. Reset then fails before it lets the key
  // go, so sealed texts remain readable through this object.
  fs::remove(key_file());
  expect_failure(finish_void(mw_core_reset_encryption(core())), FfiErrorKind::EncryptionError,
                 "key file not found: " + key_file().string());
  EXPECT_EQ(decrypt(sealed).bytes, "still open");
  // The reverse of a restart: no file, yet a held key, which shows the two flags are independent.
  EXPECT_EQ(status().value<ffi::FfiEncryptionStatus>(), (ffi::FfiEncryptionStatus{false, true}));
}

TEST_F(Vault, EncryptAndDecryptTexts) {
  ASSERT_EQ(setup(password).code, 0);
  const Finished empty = encrypt("");
  ASSERT_EQ(empty.code, 0);
  // An empty text still carries its overhead: a 12-byte nonce and a 16-byte tag make 28 bytes,
  // which base64 rounds up to ten groups of four characters.
  EXPECT_EQ(empty.bytes.size(), 40u) << "the base64 of a nonce and a tag";
  EXPECT_EQ(decrypt(empty.bytes).bytes, "");
  const Finished twice = encrypt("");
  EXPECT_NE(twice.bytes, empty.bytes) << "a fresh nonce each time";

  // Twelve characters pass the length rule, so the space is what gets reported, at offset 3
  // counted from zero.
  expect_failure(decrypt("not base64!!"), FfiErrorKind::EncryptionError,
                 "Invalid base64: invalid character at offset 3");
  // The newline makes 41 characters, no multiple of four, so the length is refused and no offset
  // is given.
  expect_failure(decrypt(empty.bytes + "\n"), FfiErrorKind::EncryptionError, "Invalid base64: invalid length");
  // A well-formed text under a foreign key passes the base64 and size checks and fails at
  // authentication.
  const auto other = encryption::encrypt_to_text(encryption::EncryptionKey::generate(), "elsewhere");
  expect_failure(decrypt(*other), FfiErrorKind::EncryptionError,
                 "decryption failed: wrong key or authentication failed");
  // Valid base64 for three bytes, too few to hold a nonce and a tag, hence a different message
  // from that for a wrong key.
  expect_failure(decrypt("AAAA"), FfiErrorKind::EncryptionError, "decryption failed: data corrupted or invalid format");

  // Sealed bytes that are no UTF-8, under the vault's own key.
  const Finished recovery = sync_call(mw_core_export_recovery_key, core(), text(password));
  // The recovery key parses back to the vault's own key bytes. With them the test can seal bytes
  // that are not text and still have them authenticate.
  auto key_bytes = encryption::parse_recovery_key(recovery.bytes);
  ASSERT_TRUE(key_bytes);
  const encryption::EncryptionKey same(std::move(*key_bytes));
  // Two letters and a space fill bytes 0 to 2, so the first invalid byte is number 3. The error
  // comes after a successful decryption.
  const auto binary = encryption::encrypt_to_text(same, "ok \xff\xfe");
  expect_failure(decrypt(*binary), FfiErrorKind::EncryptionError, "Invalid UTF-8 content: invalid sequence at byte 3");
}

TEST_F(Vault, UsageCountsEncryptionsSinceTheKeyEnteredTheSlot) {
  const auto stats = [&] { return sync_call(mw_core_get_key_usage_stats, core()); };
  expect_failure(stats(), FfiErrorKind::VaultLocked, "");
  ASSERT_EQ(setup(password).code, 0);
  // The limit is 2^32, or 4294967296 encryptions under one key.
  const auto limit = std::uint64_t{1} << 32;
  EXPECT_EQ(stats().value<ffi::FfiKeyUsageStats>(), (ffi::FfiKeyUsageStats{0, limit, limit, false, 0.0}));

  // Two encryptions and one decryption follow, and the count is 2: opening a text uses up nothing.
  const std::string sealed = encrypt("one").bytes;
  ASSERT_EQ(encrypt("two").code, 0);
  ASSERT_EQ(decrypt(sealed).code, 0);
  const auto counted = stats().value<ffi::FfiKeyUsageStats>();
  EXPECT_EQ(counted.usage_count, 2u);
  EXPECT_EQ(counted.remaining_operations, limit - 2);
  // The value is a percentage, not a fraction: 2 / 4294967296 * 100 is about 0.0000000466.
  EXPECT_DOUBLE_EQ(counted.usage_percentage, 2.0 / static_cast<double>(limit) * 100.0);
  EXPECT_FALSE(counted.needs_rotation);

  // Locking drops the count together with the key, and the count is not in the key file, so
  // unlocking starts again from 0.
  ASSERT_EQ(finish_void(mw_core_lock_vault(core())).code, 0);
  expect_failure(stats(), FfiErrorKind::VaultLocked, "");
  ASSERT_EQ(unlock(password).code, 0);
  EXPECT_EQ(stats().value<ffi::FfiKeyUsageStats>().usage_count, 0u) << "a key unlocked again counts anew";
}

// ---- rotation -------------------------------------------------------------------

class Rotation : public VaultBoundary {
 protected:
  // The order matters: the notes need an open notebook, and sealed_note saves through the entry
  // with the vault open, so setup comes before the loop.
  void SetUp() override {
    open_notebook();
    ASSERT_EQ(setup(password).code, 0);
    for (int n = 0; n < 3; ++n) {
      const std::string name = "sealed " + std::to_string(n);
      texts_.push_back("# " + name + "\n\nwhat only the owner may read\n");
      sealed_.push_back(sealed_note(name, texts_.back()));
    }
    // The unsealed note is the control: rotation must leave it byte for byte as it is.
    plain_ = note_with_text("plain", "# plain\n\nopen to all\n");
  }

  Finished rotate(MwCore* on = nullptr) {
    return finish_void(mw_core_rotate_encryption_key(on ? on : core(), text(password)));
  }

  // A new object on the home, unlocked with the password, on the notebook.
  void restart_unlocked() {
    // The old object has to go first, as it holds the notebook. The new one starts with neither
    // notebook nor key, so both are given to it again.
    restart();
    adopt_notebook(dir_ / "data");
    ASSERT_EQ(unlock(password).code, 0);
  }

  // Reads through the entry, which opens sealed notes with the held key. Called before a restart
  // it checks the key in memory, after one the key loaded from the file.
  void expect_every_note_readable() {
    for (std::size_t n = 0; n < sealed_.size(); ++n) {
      const Finished read = note_content(sealed_[n]);
      ASSERT_EQ(read.code, 0) << read.error().display();
      EXPECT_EQ(read.bytes, texts_[n]);
    }
    EXPECT_EQ(note_content(plain_).bytes, "# plain\n\nopen to all\n");
  }

  // Ids and plain texts share an index: sealed_[n] is the note whose text is texts_[n].
  std::vector<std::string> sealed_;
  std::vector<std::string> texts_;
  std::string plain_;
};

TEST_F(Rotation, EverySealedNoteGoesToTheNewKey) {
  const std::string before = read_file(note_file("sealed 0"));
  const Finished rotated = rotate();
  ASSERT_EQ(rotated.code, 0) << rotated.error().display();
  EXPECT_NE(read_file(note_file("sealed 0")), before);
  // The previous key is kept beside the file just while notes may still need it; a finished
  // rotation removes it.
  EXPECT_FALSE(fs::exists(KeyFileManager::previous_key_path(key_file())));
  EXPECT_EQ(read_file(note_file("plain")), "# plain\n\nopen to all\n");
  expect_every_note_readable();

  restart_unlocked();
  expect_every_note_readable();
}

TEST_F(Rotation, ARotationThatFailedPartWayIsFinishedByTheNextCall) {
  // What a failure after the first note leaves: the new key in the file,
  // the old one kept beside it, one note sealed again, two not.
  auto keys = KeyFileManager::rotate(key_file(), SecretString(std::string(password)));
  // This rotation went past core(), which still holds the key from SetUp when the next call comes.
  ASSERT_TRUE(keys) << keys.error().display();
  on_notebook([&](local::LocalBackend& notebook) {
    // The store hands back the sealed text as it lies in the file, so the test opens and seals it
    // again itself, with the old and the new key.
    auto stored = notebook.fetch_note_content({.note_id = sealed_[0]});
    ASSERT_TRUE(stored);
    auto plain = encryption::decrypt_from_text(keys->old_key, *stored);
    ASSERT_TRUE(plain);
    auto resealed = encryption::encrypt_to_text(keys->new_key, std::string(plain->begin(), plain->end()));
    ASSERT_TRUE(notebook.update_note_content({.note_id = sealed_[0], .content = *resealed}));
  });
  const std::string first = read_file(note_file("sealed 0"));

  const Finished resumed = rotate();
  ASSERT_EQ(resumed.code, 0) << resumed.error().display();
  // Sealing again would take a fresh nonce and change the bytes, so equal bytes mean the note was
  // skipped.
  EXPECT_EQ(read_file(note_file("sealed 0")), first) << "a note under the new key is left as it is";
  EXPECT_FALSE(fs::exists(KeyFileManager::previous_key_path(key_file())));
  expect_every_note_readable();

  restart_unlocked();
  expect_every_note_readable();
  // Had the resumed call made yet another key, the notes would still read through the entries;
  // opening one with this key rules that out.
  auto opened = encryption::decrypt_from_text(keys->new_key, read_file(note_file("sealed 2")));
  EXPECT_TRUE(opened) << "the key the interrupted rotation wrote is the one kept";
}

TEST_F(Rotation, ASealedNotesOldSnapshotsOpenWithTheNewKey) {
  // Two saves more: the note's versions hold three sealed texts, newest
  // (the present text, read by the note's own number) last.
  const std::string id = sealed_[0];
  // Oldest first, the reverse of the order in which the versions are listed.
  std::vector<std::string> saved = {texts_[0]};
  for (const char* more : {"# sealed 0\n\nsecond thoughts\n", "# sealed 0\n\nthird thoughts\n"}) {
    const Finished save = finish_void(mw_core_update_note_content(core(), text(id), text(more)));
    ASSERT_EQ(save.code, 0) << save.error().display();
    saved.emplace_back(more);
  }
  const Finished rotated = rotate();
  ASSERT_EQ(rotated.code, 0) << rotated.error().display();

  auto expect_history_opens = [&] {
    const Finished listing = finish_buffer(mw_core_get_note_versions(core(), text(id)));
    ASSERT_EQ(listing.code, 0) << listing.error().display();
    const auto versions = listing.value<std::vector<ffi::FfiNoteVersionInfo>>();
    const Finished present = finish_i64(mw_core_get_note_version_number(core(), text(id)));
    ASSERT_EQ(present.code, 0) << present.error().display();
    // Newest first, as listed.
    std::vector<std::int64_t> numbers{present.number};
    for (const ffi::FfiNoteVersionInfo& version : versions) numbers.push_back(version.version_number);
    // There may be more versions than saved texts, from before the note was sealed; those lie at
    // the end and are not looked at.
    ASSERT_GE(numbers.size(), saved.size());
    for (std::size_t back = 0; back < saved.size(); ++back) {
      // Turns the newest-first list round: with three texts, back 0 takes numbers[2], the oldest,
      // and back 2 takes numbers[0], the present one.
      const std::int64_t n = numbers[saved.size() - 1 - back];
      SCOPED_TRACE("snapshot " + std::to_string(n));
      const Finished snapshot = finish_buffer(mw_core_get_note_version(core(), text(id), n));
      ASSERT_EQ(snapshot.code, 0) << snapshot.error().display();
      // A version's content comes back still sealed, unlike a note's content, so it is opened here
      // with the held key.
      const Finished opened = decrypt(snapshot.value<ffi::FfiNoteVersion>().content);
      ASSERT_EQ(opened.code, 0) << opened.error().display();
      EXPECT_EQ(opened.bytes, saved[back]);
    }
  };
  expect_history_opens();
  restart_unlocked();
  expect_history_opens();
}

TEST_F(Rotation, AWrongPasswordChangesNothing) {
  const std::string file = read_file(key_file());
  const std::string note = read_file(note_file("sealed 1"));
  // The vault is open, yet the password given is what counts, and it is checked before the key
  // file or a note is touched.
  expect_failure(finish_void(mw_core_rotate_encryption_key(core(), text("not the password at all"))),
                 FfiErrorKind::EncryptionError, "wrong password");
  EXPECT_EQ(read_file(key_file()), file);
  EXPECT_EQ(read_file(note_file("sealed 1")), note);
  expect_every_note_readable();
}

TEST_F(Vault, RotationWithoutANotebookLeavesTheKeyFileAlone) {
  ASSERT_EQ(setup(password).code, 0);
  const std::string file = read_file(key_file());
  // Changing the key with no notebook to go through would leave sealed notes under the old key, so
  // the call stops before it writes a new or a previous key file.
  expect_failure(finish_void(mw_core_rotate_encryption_key(core(), text(password))), FfiErrorKind::NotInitialized, "");
  EXPECT_EQ(read_file(key_file()), file);
  EXPECT_FALSE(fs::exists(KeyFileManager::previous_key_path(key_file())));
}

// ---- the sealed save ------------------------------------------------------------

TEST_F(Rotation, ASealedNoteIsSavedSealedWithTheHeldKey) {
  const std::string id = sealed_[1];
  const Finished saved = finish_void(mw_core_update_note_content(core(), text(id), text("# changed\n\nnew words\n")));
  ASSERT_EQ(saved.code, 0) << saved.error().display();
  EXPECT_EQ(note_content(id).bytes, "# changed\n\nnew words\n");
  const std::string file = read_file(note_file("sealed 1"));
  // A word from the new text must not be found in the file, which would mean it had been written
  // in clear.
  EXPECT_EQ(file.find("words"), std::string::npos);
  EXPECT_EQ(file.find("marblewick"), std::string::npos) << "no metadata block beside the ciphertext";
  EXPECT_EQ(decrypt(file).bytes, "# changed\n\nnew words\n") << "the file is the sealed text and nothing else";

  ASSERT_EQ(finish_void(mw_core_lock_vault(core())).code, 0);
  // With no key to seal with, the save is refused rather than written in clear, and the file keeps
  // its last sealed text.
  expect_failure(finish_void(mw_core_update_note_content(core(), text(id), text("while locked"))),
                 FfiErrorKind::VaultLocked, "");
  EXPECT_EQ(read_file(note_file("sealed 1")), file);
}

}  // namespace
}  // namespace mw::test
