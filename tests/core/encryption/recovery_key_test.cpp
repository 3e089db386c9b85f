/*
 * Checks how a master key outlives its password or is replaced: export to a readable recovery
 * text, import under a new password, deletion and rotation. The export and import tests follow one
 * path, in which the key file must be deleted before an import and the imported key must equal the
 * exported one byte for byte. Rotation is tested as a two-stage process, where the old key file
 * stays beside the new one until `finish_rotation` is called. Refused operations are also checked
 * for what they leave on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/security/base64.hpp"
#include "core/encryption/key_file.hpp"
#include "tests/core/encryption/low_cost.hpp"
#include "tests/core/encryption/test_bytes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::encryption {
namespace {

namespace fs = std::filesystem;
using mw::test::read_file;
using mw::test::write_file;

constexpr KeyDerivationParams cheap_costs = test::low_cost;
// Both passwords have at least 12 characters, as the password rule demands. Shorter ones would be
// refused for their length before a test reached its own point.
constexpr const char* original_password = "the first long password";
constexpr const char* new_password = "the second long password";

// The recovery text of bytes 0, 1, ..., 31.
std::vector<std::uint8_t> counting_bytes() {
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// A test starts with no file at `path_`, which matters because an import refuses to run when one
// is there.
class RecoveryKeyTest : public ::testing::Test {
 protected:
  // Fills in the path and the cheap costs, and by default a valid password, so a test only has to
  // vary the recovery text.
  Result<EncryptionKey> import(std::string recovery, std::string with_password = new_password) {
    return KeyFileManager::import_recovery_key(path_, SecretString(std::move(recovery)),
                                               SecretString(std::move(with_password)), cheap_costs);
  }

  // Needs `path_` to be free, or the error would be about the existing file. It also checks that a
  // refused import leaves no file, so several calls can follow each other in one test.
  void expect_import_error(std::string recovery, std::string_view display) {
    auto key = import(recovery);
    ASSERT_FALSE(key) << recovery;
    EXPECT_EQ(key.error().display(), display);
    // A recovery key text never appears in an error.
    if (recovery.size() > 8) {
      // Looking for the first eight characters also catches a message that quotes only the
      // beginning of the key.
      EXPECT_EQ(key.error().display().find(recovery.substr(0, 8)), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(path_));
  }

  mw::test::TempDir temp_;
  const fs::path path_ = temp_ / "keys.enc";
};

TEST(RecoveryKeyFormatTest, GroupsOfEightJoinedByDashes) {
  const std::vector<std::uint8_t> bytes = counting_bytes();
  const std::string plain = security::base64_encode(bytes);
  // 32 bytes are ten groups of three and two bytes over, so base64 gives 11 x 4 = 44 characters
  // with a single padding sign.
  ASSERT_EQ(plain.size(), 44u);
  // `shown` is a view into this object, so it has to outlive the checks below.
  const SecretString text = format_recovery_key(bytes);
  const std::string_view shown = text.expose();
  // 44 characters make five groups of eight and a last one of four, joined by five dashes: 44 + 5
  // = 49. A dash follows every eight characters, so the positions are nine apart, starting at 8.
  ASSERT_EQ(shown.size(), 49u);
  for (std::size_t at : {8, 17, 26, 35, 44}) EXPECT_EQ(shown[at], '-') << at;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '-'), 5);
  EXPECT_TRUE(shown.ends_with("=") && !shown.ends_with("=="));
  EXPECT_EQ(shown, plain.substr(0, 8) + "-" + plain.substr(8, 8) + "-" + plain.substr(16, 8) + "-" +
                       plain.substr(24, 8) + "-" + plain.substr(32, 8) + "-" + plain.substr(40));
  auto back = parse_recovery_key(shown);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(test::copy_of(back->span()), bytes);
}

TEST_F(RecoveryKeyTest, ExportDeleteImportGivesBackTheSameKey) {
  auto created = KeyFileManager::create(path_, SecretString(original_password), cheap_costs);
  ASSERT_TRUE(created) << created.error();
  auto exported = KeyFileManager::export_recovery_key(path_, SecretString(original_password));
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(exported->expose().size(), 49u);

  // The import below is refused while a key file exists, so deletion is a required step of the
  // recovery.
  ASSERT_TRUE(KeyFileManager::remove(path_));
  EXPECT_FALSE(KeyFileManager::exists(path_));

  auto imported = import(std::string(exported->expose()));
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(test::copy_of(imported->bytes()), test::copy_of(created->bytes()));
  EXPECT_EQ(imported->usage_count(), 0u);
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  auto unlocked = KeyFileManager::unlock(path_, SecretString(new_password));
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_EQ(test::copy_of(unlocked->bytes()), test::copy_of(created->bytes()));
  // The import wraps the same master key under the new password alone, so the old password stops
  // working although the key has not changed.
  auto old = KeyFileManager::unlock(path_, SecretString(original_password));
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().kind(), ErrorKind::WrongPassword);
}

TEST_F(RecoveryKeyTest, ExportNeedsTheRightPassword) {
  ASSERT_TRUE(KeyFileManager::create(path_, SecretString(original_password), cheap_costs));
  // Exporting has to unlock the file first, so it fails in the same way as `unlock` does for a
  // wrong password or an absent file.
  auto exported = KeyFileManager::export_recovery_key(path_, SecretString(new_password));
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().kind(), ErrorKind::WrongPassword);
  auto missing = KeyFileManager::export_recovery_key(temp_ / "none.enc", SecretString(original_password));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::KeyFileNotFound);
}

TEST_F(RecoveryKeyTest, DashesMayStandAnywhereOrNowhere) {
  const std::vector<std::uint8_t> bytes = counting_bytes();
  const std::string plain = security::base64_encode(bytes);
  // The second variant has dashes at both ends, two in a row and groups of uneven length. Without
  // them it is the same 44 characters as the plain text.
  const std::string variants[] = {plain,
                                  "-" + plain.substr(0, 3) + "--" + plain.substr(3, 30) + "-" + plain.substr(33) + "-"};
  for (const std::string& text : variants) {
    SCOPED_TRACE(text);
    auto key = import(text);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(test::copy_of(key->bytes()), bytes);
    // Each import writes a key file, which would make the next round fail.
    ASSERT_TRUE(KeyFileManager::remove(path_));
  }
}

TEST_F(RecoveryKeyTest, WhiteSpaceAndLostPaddingAreRefused) {
  const std::string text(format_recovery_key(counting_bytes()).expose());
  // Dashes do not count towards the length. The 49 characters hold 44 of base64, and the added
  // space makes 45, which is not a multiple of four. The length is judged before the characters,
  // so the space itself is not named.
  expect_import_error(text + " ", "encryption error: invalid recovery key format: invalid length");
  expect_import_error(text + "\n", "encryption error: invalid recovery key format: invalid length");
  // Dropping the final padding sign and putting a space in front keeps the count at 44. The length
  // check passes, and the space is then reported by its offset.
  expect_import_error(" " + text.substr(0, 48),
                      "encryption error: invalid recovery key format: invalid character at offset 0");
  // Without the padding sign 43 characters remain, and the lost sign is not filled in.
  expect_import_error(text.substr(0, 48), "encryption error: invalid recovery key format: invalid length");
  std::string inner = text;
  // Replacing a character keeps the length right. Offset 3 lies before the first dash, so it is
  // the same with and without the dashes.
  inner[3] = ' ';
  expect_import_error(inner, "encryption error: invalid recovery key format: invalid character at offset 3");
}

TEST_F(RecoveryKeyTest, AKeyOfAnotherLengthIsRefused) {
  // 31, 32 and 33 bytes all encode to 44 characters and differ only in padding. The wrong size
  // therefore shows up only after decoding, and the message can give the exact number of bytes.
  expect_import_error(security::base64_encode(std::vector<std::uint8_t>(33, 1)),
                      "encryption error: invalid recovery key length: expected 32 bytes, got 33");
  expect_import_error(security::base64_encode(std::vector<std::uint8_t>(31, 1)),
                      "encryption error: invalid recovery key length: expected 32 bytes, got 31");
}

TEST_F(RecoveryKeyTest, AnExistingKeyFileIsRefusedBeforeAnythingElse) {
  write_file(path_, "whatever is there");
  // Recovery text and password are both invalid here, so the message shows that the existing file
  // is checked before either of them.
  auto key = import("not even a key", "");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().display(),
            "encryption error: key file already exists; delete it first to import a recovery key");
  EXPECT_EQ(read_file(path_), "whatever is there");
}

TEST_F(RecoveryKeyTest, TheNewPasswordMustFollowTheRule) {
  // The recovery text is valid and the path is free, which leaves the password of 11 characters as
  // the only reason to refuse.
  auto key = import(std::string(format_recovery_key(counting_bytes()).expose()), "elevenchars");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind(), ErrorKind::Validation);
  EXPECT_EQ(*key.error().text(), "Password must be at least 12 characters");
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(RecoveryKeyTest, DeleteNeedsAFile) {
  auto removed = KeyFileManager::remove(path_);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().display(), "key file not found: " + path_.string());
  // The content is not a key file at all: deletion neither parses it nor asks for a password.
  write_file(path_, "x");
  ASSERT_TRUE(KeyFileManager::remove(path_));
  EXPECT_FALSE(KeyFileManager::exists(path_));
}

// ---- rotation ------------------------------------------------------------------------

TEST_F(RecoveryKeyTest, RotationKeepsTheOldKeyUntilItIsFinished) {
  auto original = KeyFileManager::create(path_, SecretString(original_password), cheap_costs);
  ASSERT_TRUE(original);
  // Sealed before the rotation, this text later tells the two keys apart: only the old one can
  // open it.
  auto sealed = encrypt(*original, "sealed with the old key");
  ASSERT_TRUE(sealed);
  const std::string old_file = read_file(path_);

  // The result carries both keys, because the caller has to open existing content with the old key
  // and seal it again with the new one.
  auto rotation = KeyFileManager::rotate(path_, SecretString(original_password), cheap_costs);
  ASSERT_TRUE(rotation) << rotation.error();
  EXPECT_EQ(test::copy_of(rotation->old_key.bytes()), test::copy_of(original->bytes()));
  EXPECT_NE(test::copy_of(rotation->new_key.bytes()), test::copy_of(original->bytes()));
  EXPECT_EQ(rotation->new_key.usage_count(), 0u);

  // The file now holds the new key under the same password ...
  auto unlocked = KeyFileManager::unlock(path_, SecretString(original_password));
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(test::copy_of(unlocked->bytes()), test::copy_of(rotation->new_key.bytes()));
  auto with_new = decrypt(*unlocked, *sealed);
  ASSERT_FALSE(with_new);
  // This kind differs from `WrongPassword`: the password did unlock the file, but the key in it is
  // not the one that sealed the data.
  EXPECT_EQ(with_new.error().kind(), ErrorKind::DecryptionWrongKey);

  // ... and until the rotation is finished, the old one stays reachable,
  // byte for byte the old file, so a crash while notes are sealed again
  // loses nothing.
  const fs::path previous = KeyFileManager::previous_key_path(path_);
  EXPECT_EQ(previous, temp_ / "keys.enc.previous");
  EXPECT_TRUE(KeyFileManager::rotation_pending(path_));
  EXPECT_EQ(read_file(previous), old_file);
  struct stat status {};
  ASSERT_EQ(::stat(previous.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // Takes the path of the main key file and works out the previous one itself. The password is
  // unchanged by the rotation, so it opens both files.
  auto old_key = KeyFileManager::unlock_previous(path_, SecretString(original_password));
  ASSERT_TRUE(old_key) << old_key.error();
  EXPECT_EQ(*decrypt(*old_key, *sealed), test::bytes_of("sealed with the old key"));

  // A second rotation would replace the only other copy of the old key.
  auto again = KeyFileManager::rotate(path_, SecretString(original_password), cheap_costs);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "encryption error: a key rotation is still in progress; finish it first");

  ASSERT_TRUE(KeyFileManager::finish_rotation(path_));
  EXPECT_FALSE(KeyFileManager::rotation_pending(path_));
  EXPECT_FALSE(fs::exists(previous));
  // Finishing twice succeeds, so a caller may repeat the step without first asking whether a
  // rotation is pending.
  EXPECT_TRUE(KeyFileManager::finish_rotation(path_));  // nothing left to do
  auto gone = KeyFileManager::unlock_previous(path_, SecretString(original_password));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), ErrorKind::KeyFileNotFound);

  // Once the previous file is gone, the way is free for another rotation.
  EXPECT_TRUE(KeyFileManager::rotate(path_, SecretString(original_password), cheap_costs));
}

TEST_F(RecoveryKeyTest, AFailedRotationLeavesTheFileAsItWas) {
  ASSERT_TRUE(KeyFileManager::create(path_, SecretString(original_password), cheap_costs));
  const std::string before = read_file(path_);
  auto wrong = KeyFileManager::rotate(path_, SecretString(new_password), cheap_costs);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), ErrorKind::WrongPassword);
  EXPECT_EQ(read_file(path_), before);
  // A kept previous file would be harmful even though the main file is intact, since a pending
  // rotation blocks the next attempt.
  EXPECT_FALSE(KeyFileManager::rotation_pending(path_));

  // The password is right this time, so the failure comes from the new costs alone. It has to show
  // before the key file is replaced or the old one is set aside.
  auto bad_costs = KeyFileManager::rotate(path_, SecretString(original_password), {.memory_cost = 7});
  ASSERT_FALSE(bad_costs);
  EXPECT_EQ(read_file(path_), before);
  EXPECT_FALSE(KeyFileManager::rotation_pending(path_));

  auto missing = KeyFileManager::rotate(temp_ / "none.enc", SecretString(original_password), cheap_costs);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::KeyFileNotFound);
}

TEST_F(RecoveryKeyTest, DeletingTheKeyFileAlsoDropsAKeptPreviousOne) {
  ASSERT_TRUE(KeyFileManager::create(path_, SecretString(original_password), cheap_costs));
  ASSERT_TRUE(KeyFileManager::rotate(path_, SecretString(original_password), cheap_costs));
  // Makes sure that a previous file exists before the deletion, as otherwise the last check would
  // pass without proving anything.
  ASSERT_TRUE(KeyFileManager::rotation_pending(path_));
  ASSERT_TRUE(KeyFileManager::remove(path_));
  // A previous file left behind would still hold the old key under its password, and `rotate`
  // would refuse to run on a key file created later at this path.
  EXPECT_FALSE(KeyFileManager::rotation_pending(path_));
}

// ---- full cost, the whole path -------------------------------------------------------

TEST_F(RecoveryKeyTest, TheRecoveryKeyRoundTripsWithTheWrittenCosts) {
  auto created = KeyFileManager::create(path_, SecretString(original_password));
  ASSERT_TRUE(created) << created.error();
  auto note = encrypt_to_text(*created, "a note sealed before the password was lost");
  ASSERT_TRUE(note);
  auto exported = KeyFileManager::export_recovery_key(path_, SecretString(original_password));
  ASSERT_TRUE(exported) << exported.error();

  ASSERT_TRUE(KeyFileManager::remove(path_));
  // Calls the manager directly, because the `import` helper passes the cheap costs and this test
  // needs the defaults.
  auto imported = KeyFileManager::import_recovery_key(path_, *exported, SecretString(new_password));
  ASSERT_TRUE(imported) << imported.error();
  // An import without costs must write the default ones to the file, not values left over from the
  // deleted file.
  EXPECT_EQ(parse_key_file(read_file(path_))->params, KeyDerivationParams{});
  // Opening content sealed before the deletion is what recovery is for: the imported key has to
  // work on existing notes, not just on new ones.
  auto opened = decrypt_from_text(*imported, *note);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(std::string(opened->begin(), opened->end()), "a note sealed before the password was lost");
}

}  // namespace
}  // namespace mw::encryption
