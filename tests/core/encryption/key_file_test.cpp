/*
 * Exercises the whole life of a password-protected master key on disk: creating, wrapping, saving,
 * unlocking and locating it, with real files in a temporary directory. The fixture holds one
 * random master key and one path. Tests either write a file through `KeyFileManager` or build its
 * JSON by hand, alter it, and check which error `unlock` reports. The error kinds are kept apart
 * on purpose: a malformed file, a wrong password, unacceptable costs and an unreadable path each
 * have their own result. All but the first test pass explicit costs, since the default derivation
 * is far more expensive.
 */
#include "core/encryption/key_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/security/base64.hpp"
#include "tests/core/encryption/low_cost.hpp"
#include "tests/core/encryption/test_bytes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::encryption {
namespace {

namespace fs = std::filesystem;
using mw::test::read_file;
using mw::test::write_file;

// The hand-written JSON further down repeats these costs as the literals 64, 1 and 1. If
// `low_cost` changes, those texts must change too, because other costs derive another key and the
// unlock then fails.
constexpr KeyDerivationParams low = test::low_cost;
constexpr const char* password = "a long enough password";

// Gives the permission bits together with setuid, setgid and sticky; the mask 07777 drops the file
// type. `stat` follows links, so for a link this is the mode of its target. A failed call is
// recorded but does not stop the test, and the zeroed struct then yields 0.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Builds the compact one-line form by hand instead of going through the serializer, so a test can
// write field values of its choice. Values go in without escaping, which is enough for base64 text
// and integers. The brace right after the start lets callers insert an extra field at index 1.
std::string key_file_json(const KeyFile& f) {
  return fmt::format(
      R"({{"version":{},"salt":"{}","params":{{"memory_cost":{},"time_cost":{},"parallelism":{}}},"encrypted_master_key":"{}"}})",
      f.version, f.salt, f.params.memory_cost, f.params.time_cost, f.params.parallelism, f.encrypted_master_key);
}

// GoogleTest makes a new fixture for each test, so each one starts with an empty directory and its
// own random master key. `path_` is built from `temp_` and must stay declared after it.
class KeyFileTest : public ::testing::Test {
 protected:
  // A valid key file for `master_` under `password`, with the low costs.
  KeyFile wrapped() {
    auto file = wrap_master_key(master_, SecretString(password), low);
    EXPECT_TRUE(file) << file.error();
    return *file;
  }

  // Compares the key bytes with `master_`, so it only suits files made by `wrapped()` or otherwise
  // wrapped around that key. The usage count must be 0 because the file has no field for it:
  // counting starts again at each unlock.
  void expect_unlocks_to_master(const fs::path& path) {
    auto key = KeyFileManager::unlock(path, SecretString(password));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(test::copy_of(key->bytes()), test::copy_of(master_.bytes()));
    EXPECT_EQ(key->usage_count(), 0u);
  }

  // Overwrites `path_` with `text` and unlocks it with the right password, so the refusal has to
  // come from the content. An empty `display` skips the message check and compares the kind alone.
  // A failing ASSERT leaves only this helper, and the calling test goes on.
  void expect_unlock_error(std::string_view text, ErrorKind kind, std::string_view display = {}) {
    write_file(path_, text);
    auto key = KeyFileManager::unlock(path_, SecretString(password));
    ASSERT_FALSE(key) << text;
    EXPECT_EQ(key.error().kind(), kind) << key.error() << "\n" << text;
    if (!display.empty()) {
      EXPECT_EQ(key.error().display(), display);
    }
  }

  mw::test::TempDir temp_;
  const fs::path path_ = temp_ / "keys.enc";
  const EncryptionKey master_ = EncryptionKey::generate();
};

// ---- full cost -------------------------------------------------------------------

TEST_F(KeyFileTest, CreateThenUnlockWithTheWrittenCosts) {
  // Neither `new` nor `.marblewick` exists yet, so `create` has to make two directory levels.
  const fs::path path = temp_ / "new" / ".marblewick" / "keys.enc";
  // No costs are passed, so this covers the defaults, which must appear in the file as 65536, 4
  // and 4.
  auto created = KeyFileManager::create(path, SecretString(password));
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->usage_count(), 0u);

  // The layout as written: fields in order, params nested at four spaces,
  // no newline at the end.
  const std::string text = read_file(path);
  auto parsed = parse_key_file(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->params, (KeyDerivationParams{65536, 4, 4}));
  // 32 base64 characters ending in two padding signs are 22 salt bytes: seven full groups of three
  // and one byte over.
  EXPECT_EQ(parsed->salt.size(), 32u);
  // 80 base64 characters carry at most 60 bytes: the 32-byte key plus what sealing adds to it.
  EXPECT_EQ(parsed->encrypted_master_key.size(), 80u);
  EXPECT_EQ(text, fmt::format("{{\n  \"version\": 1,\n  \"salt\": \"{}\",\n  \"params\": {{\n"
                              "    \"memory_cost\": 65536,\n    \"time_cost\": 4,\n    \"parallelism\": 4\n  }},\n"
                              "  \"encrypted_master_key\": \"{}\"\n}}",
                              parsed->salt, parsed->encrypted_master_key));

  // The file is private, and so is every directory the save made.
  EXPECT_EQ(mode_of(path), 0600);
  // Both levels are checked, because making only the innermost directory private would leave `new`
  // at whatever the umask allows.
  EXPECT_EQ(mode_of(path.parent_path()), 0700);
  EXPECT_EQ(mode_of(temp_ / "new"), 0700);

  auto unlocked = KeyFileManager::unlock(path, SecretString(password));
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_EQ(test::copy_of(unlocked->bytes()), test::copy_of(created->bytes()));

  // Another password fails after the full derivation.
  auto wrong = KeyFileManager::unlock(path, SecretString("another long password"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), ErrorKind::WrongPassword);
  // A failed unlock must not touch the file, or one mistyped password could cost the user the key.
  EXPECT_EQ(read_file(path), text);
}

// ---- create ------------------------------------------------------------------------

TEST_F(KeyFileTest, CreateRefusesToReplaceAnExistingKeyFile) {
  auto first = KeyFileManager::create(path_, SecretString(password), low);
  ASSERT_TRUE(first) << first.error();
  const std::string before = read_file(path_);

  // The second call uses another password, so had it replaced the file, the original password
  // would no longer unlock it.
  auto second = KeyFileManager::create(path_, SecretString("a different password"), low);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().display(), "encryption error: key file already exists; delete it first to create a new one");
  EXPECT_EQ(read_file(path_), before);
  auto unlocked = KeyFileManager::unlock(path_, SecretString(password));
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(test::copy_of(unlocked->bytes()), test::copy_of(first->bytes()));

  // A link at the path, even a dangling one, is something in the way too.
  const fs::path link = temp_ / "link.enc";
  // `fs::exists` follows links and reports a dangling one as absent, so a check of that sort alone
  // would let the creation go ahead. The assertion below also shows that nothing was written
  // through the link.
  fs::create_symlink(temp_ / "nowhere", link);
  EXPECT_FALSE(KeyFileManager::create(link, SecretString(password), low));
  EXPECT_FALSE(fs::exists(temp_ / "nowhere"));
}

// Password and costs are the same for both files, so differences can only come from fresh random
// values. With a shared salt, one password would derive the same wrapping key for both files.
TEST_F(KeyFileTest, TwoCreationsShareNothing) {
  auto a = KeyFileManager::create(temp_ / "a.enc", SecretString(password), low);
  auto b = KeyFileManager::create(temp_ / "b.enc", SecretString(password), low);
  ASSERT_TRUE(a && b);
  const KeyFile fa = *parse_key_file(read_file(temp_ / "a.enc"));
  const KeyFile fb = *parse_key_file(read_file(temp_ / "b.enc"));
  EXPECT_NE(fa.salt, fb.salt);
  EXPECT_NE(fa.encrypted_master_key, fb.encrypted_master_key);
  EXPECT_NE(test::copy_of(a->bytes()), test::copy_of(b->bytes()));
}

// ---- save ----------------------------------------------------------------------------

TEST_F(KeyFileTest, SaveIntoAnExistingDirectoryKeepsItsModeAndMakesTheFilePrivate) {
  // `chmod` sets the exact mode whatever the umask is, which makes 0755 a known starting point.
  ASSERT_EQ(::chmod(temp_.path().c_str(), 0755), 0);
  write_file(path_, "old");
  // The mode given to `open` only counts when a file is created, so simply rewriting this file
  // would leave it at 0644. Unlike `create`, `save` is expected to replace what is there.
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
  ASSERT_TRUE(KeyFileManager::save(path_, wrapped()));
  EXPECT_EQ(mode_of(temp_.path()), 0755);
  EXPECT_EQ(mode_of(path_), 0600);
  expect_unlocks_to_master(path_);
}

TEST_F(KeyFileTest, SaveRefusesALinkAndLeavesItsTargetAlone) {
  write_file(temp_ / "target", "target");
  // Here the link has an existing target, so following it would overwrite that file. The check of
  // the target's text afterwards tells a refusal before writing from one that came too late.
  fs::create_symlink(temp_ / "target", path_);
  auto saved = KeyFileManager::save(path_, wrapped());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().display(),
            "encryption error: cannot write key file: security: path is a symbolic link: " + path_.string());
  EXPECT_EQ(read_file(temp_ / "target"), "target");
}

TEST_F(KeyFileTest, SaveReportsAFieldThatIsNotUtf8) {
  KeyFile file = wrapped();
  // The byte 0xFF never occurs in UTF-8, so the value cannot be put into JSON text. The failure
  // must come before anything appears at `path_`.
  file.salt = "\xFF";
  auto saved = KeyFileManager::save(path_, file);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text()->starts_with("serialization failed: ")) << saved.error();
  EXPECT_FALSE(fs::exists(path_));
}

// ---- unlock: what the file may look like ------------------------------------------------

TEST_F(KeyFileTest, UnlockTakesAnyFieldOrderWhiteSpaceAndTheArrayForms) {
  // All forms carry the salt and sealed key of this one wrapping, so they differ in layout alone
  // and must give the same master key.
  const KeyFile f = wrapped();
  const std::string forms[] = {
      key_file_json(f),
      fmt::format("\n\t{{ \"encrypted_master_key\" : \"{}\" ,\r\n \"params\": {{\"parallelism\":1, \"time_cost\":1, "
                  "\"memory_cost\":64}}, \"salt\":\"{}\", \"version\":1 }}  \n",
                  f.encrypted_master_key, f.salt),
      fmt::format(R"([1, "{}", {{"memory_cost":64,"time_cost":1,"parallelism":1}}, "{}"])", f.salt,
                  f.encrypted_master_key),
      fmt::format(R"([1,"{}",[64,1,1],"{}"])", f.salt, f.encrypted_master_key),
      fmt::format(R"({{"version":1,"salt":"{}","params":[64,1,1],"encrypted_master_key":"{}"}})", f.salt,
                  f.encrypted_master_key),
  };
  // In the array forms position replaces the names: version, salt, params, sealed key, and within
  // params memory, time, parallelism. Reordering the struct fields can therefore change how such
  // files are read.
  for (const std::string& text : forms) {
    SCOPED_TRACE(text);
    write_file(path_, text);
    expect_unlocks_to_master(path_);
  }
}

TEST_F(KeyFileTest, UnlockCallsAnythingElseCorrupt) {
  const KeyFile f = wrapped();
  // These references point into `f`, which has to stay alive and unchanged while the cases are
  // built.
  const std::string& salt = f.salt;
  const std::string& emk = f.encrypted_master_key;
  // Version and params are inserted as raw JSON so that a case can give them the wrong type, while
  // salt and key are always quoted. With `good_params`, version 1 and the untouched salt and key,
  // the result would unlock.
  const auto with = [&](const std::string& version, const std::string& s, const std::string& params,
                        const std::string& key) {
    return fmt::format(R"({{"version":{},"salt":"{}","params":{},"encrypted_master_key":"{}"}})", version, s, params,
                       key);
  };
  const std::string good_params = R"({"memory_cost":64,"time_cost":1,"parallelism":1})";
  // Encodes a salt of any length as valid base64, so only the decoded size can be at fault. A
  // 23-byte salt also takes 32 characters, just like the proper 22 bytes, so checking the text
  // length would not catch it.
  auto salt_of = [](std::size_t size) { return security::base64_encode(std::vector<std::uint8_t>(size, 9)); };
  // The cases built from `f` spoil one thing in a file that otherwise unlocks. 4294967296 is 2^32,
  // which would become 0 if it were cut to 32 bits. Version 1.0 is refused although it equals 1,
  // because the type counts too. Dropping one character of the sealed key leaves 79, which is not
  // a multiple of four.
  const std::pair<const char*, std::string> cases[] = {
      {"extra top-level field", key_file_json(f).insert(1, R"("extra":0,)")},
      {"extra params field", with("1", salt, R"({"memory_cost":64,"time_cost":1,"parallelism":1,"x":1})", emk)},
      {"repeated field", key_file_json(f).insert(1, R"("version":1,)")},
      {"repeated params field",
       with("1", salt, R"({"memory_cost":64,"time_cost":1,"parallelism":1,"time_cost":1})", emk)},
      {"missing field", fmt::format(R"({{"version":1,"salt":"{}","params":{}}})", salt, good_params)},
      {"missing params field", with("1", salt, R"({"memory_cost":64,"time_cost":1})", emk)},
      {"version 2", with("2", salt, good_params, emk)},
      {"version 0", with("0", salt, good_params, emk)},
      {"version as text", with("\"1\"", salt, good_params, emk)},
      {"version as float", with("1.0", salt, good_params, emk)},
      {"negative cost", with("1", salt, R"({"memory_cost":-64,"time_cost":1,"parallelism":1})", emk)},
      {"cost over 32 bits", with("1", salt, R"({"memory_cost":4294967296,"time_cost":1,"parallelism":1})", emk)},
      {"params as text", with("1", salt, "\"64,1,1\"", emk)},
      {"params array too short", with("1", salt, "[64,1]", emk)},
      {"params array too long", with("1", salt, "[64,1,1,1]", emk)},
      {"top array too short", fmt::format(R"([1,"{}",[64,1,1]])", salt)},
      {"top array too long", fmt::format(R"([1,"{}",[64,1,1],"{}",0])", salt, emk)},
      {"salt of 21 bytes", with("1", salt_of(21), good_params, emk)},
      {"salt of 23 bytes", with("1", salt_of(23), good_params, emk)},
      {"salt without padding", with("1", salt.substr(0, salt.size() - 2), good_params, emk)},
      {"salt with white space", with("1", salt.substr(0, 16) + " " + salt.substr(16), good_params, emk)},
      {"master key one character short", with("1", salt, good_params, emk.substr(1))},
      {"trailing characters", key_file_json(f) + " x"},
      {"two documents", key_file_json(f) + key_file_json(f)},
      {"not JSON", "version=1"},
      {"empty", ""},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // The message is the same for every case, without saying which field was wrong.
    expect_unlock_error(text, ErrorKind::KeyFileCorrupted, "key file corrupted or invalid format");
  }
}

TEST_F(KeyFileTest, AMasterKeyOfTheWrongLengthIsCorruptAndAlteredDataAWrongPassword) {
  // Sealed under the right derived key, but 31 bytes long.
  KeyFile f = wrapped();
  auto salt = security::base64_decode(f.salt);
  // `unlock` derives its key from the same password, salt and costs, so the 31 bytes sealed here
  // open correctly. The length check after decryption is then the only thing left to refuse them.
  auto derived = derive_key(SecretString(password), *salt, low);
  ASSERT_TRUE(derived);
  auto short_key = encrypt(*derived, std::vector<std::uint8_t>(31, 5));
  ASSERT_TRUE(short_key);
  f.encrypted_master_key = security::base64_encode(*short_key);
  expect_unlock_error(key_file_json(f), ErrorKind::KeyFileCorrupted);

  KeyFile altered = wrapped();
  auto sealed = *security::base64_decode(altered.encrypted_master_key);
  // Flips one bit of the decoded bytes. The text stays valid base64 of the same length, so parsing
  // succeeds and the change only shows when the key is opened. That failure looks the same as one
  // from a wrong password, hence the shared error.
  sealed[20] ^= 0x10;
  altered.encrypted_master_key = security::base64_encode(sealed);
  expect_unlock_error(key_file_json(altered), ErrorKind::WrongPassword, "wrong password");
}

TEST_F(KeyFileTest, CostsOutOfRangeAreAnEncryptionErrorNotACorruptFile) {
  KeyFile f = wrapped();
  // Argon2 needs at least 8 KiB per lane, so 7 is just too small. The number itself fits its
  // field, which is why this is an encryption error, whereas -64 counts as a corrupt file.
  f.params.memory_cost = 7;
  expect_unlock_error(key_file_json(f), ErrorKind::Encryption,
                      "encryption error: invalid argon2 params: memory cost is too small");
  // Our upper bounds: a crafted file cannot ask for all the memory, time or
  // threads of the machine.
  f.params = {.memory_cost = 0xFFFFFFFF, .time_cost = 1, .parallelism = 1};
  // The limit of 1048576 KiB is 1 GiB. The key in `f` was sealed with other costs, so getting this
  // error and not a wrong password shows that the costs are judged first.
  expect_unlock_error(key_file_json(f), ErrorKind::Encryption,
                      "encryption error: invalid argon2 params: memory cost is too large (at most 1048576 KiB)");
  f.params = {.memory_cost = 64, .time_cost = 0xFFFFFFFF, .parallelism = 1};
  expect_unlock_error(key_file_json(f), ErrorKind::Encryption,
                      "encryption error: invalid argon2 params: time cost is too large (at most 32)");
  // 100000 lanes need 800000 KiB at 8 KiB each. A memory cost of 1000000 covers that and stays
  // below the upper limit, so the lane limit is the one rule broken.
  f.params = {.memory_cost = 1'000'000, .time_cost = 1, .parallelism = 100'000};
  expect_unlock_error(key_file_json(f), ErrorKind::Encryption,
                      "encryption error: invalid argon2 params: too many lanes (at most 64)");
}

TEST_F(KeyFileTest, AFileWithOtherCostsUnlocksWithItsOwn) {
  // `unlock` takes no costs, so it can only succeed by reading them from the file. Files written
  // with one set of costs thus keep working when the defaults change.
  auto file = wrap_master_key(master_, SecretString(password), {.memory_cost = 256, .time_cost = 2, .parallelism = 2});
  ASSERT_TRUE(file);
  ASSERT_TRUE(KeyFileManager::save(path_, *file));
  expect_unlocks_to_master(path_);
}

// ---- unlock: the file itself -------------------------------------------------------------

TEST_F(KeyFileTest, AMissingFileIsNotFoundAndNamesThePath) {
  auto key = KeyFileManager::unlock(path_, SecretString(password));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind(), ErrorKind::KeyFileNotFound);
  EXPECT_EQ(key.error().display(), "key file not found: " + path_.string());
}

TEST_F(KeyFileTest, ASymlinkedKeyFileIsRefused) {
  ASSERT_TRUE(KeyFileManager::save(temp_ / "real.enc", wrapped()));
  fs::create_symlink(temp_ / "real.enc", path_);
  auto key = KeyFileManager::unlock(path_, SecretString(password));
  ASSERT_FALSE(key);
  // Reading passes the security error on as it is, while `save` wraps the same refusal in an
  // encryption error. Callers that look at the kind have to expect both.
  EXPECT_EQ(key.error().kind(), ErrorKind::Security);
  EXPECT_EQ(key.error().display(), "security: path is a symbolic link: " + path_.string());
  // The link's target itself unlocks.
  expect_unlocks_to_master(temp_ / "real.enc");
}

TEST_F(KeyFileTest, OnlyARegularFileOfModestSizeInUtf8IsRead) {
  // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever. If the
  // file type check is lost, this test may hang instead of failing.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  auto fifo = KeyFileManager::unlock(path_, SecretString(password));
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().display(), "encryption error: cannot read key file: not a regular file");
  // The FIFO has to go first, since the next helper writes to `path_` and opening a FIFO for
  // writing would block as well.
  fs::remove(path_);

  // One byte over the limit, 65537 spaces. The size is checked before the content, otherwise this
  // would be reported as a corrupt file.
  expect_unlock_error(std::string(max_key_file_size + 1, ' '), ErrorKind::Encryption,
                      "encryption error: cannot read key file: file exceeds 65536 bytes: " + path_.string());
  expect_unlock_error("{\"version\":\xFF}", ErrorKind::Encryption,
                      "encryption error: cannot read key file: binary file (not valid UTF-8): " + path_.string());

  const fs::path dir = temp_ / "dir.enc";
  fs::create_directory(dir);
  auto directory = KeyFileManager::unlock(dir, SecretString(password));
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().display(), "encryption error: cannot read key file: not a regular file");
}

TEST_F(KeyFileTest, AnExclusiveLockElsewhereDoesNotStopTheRead) {
  ASSERT_TRUE(KeyFileManager::save(path_, wrapped()));
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // `flock` belongs to the open file description, so this descriptor conflicts with a second open
  // even inside the same process and stands in for another program. Had `unlock` waited for a
  // lock, the test would hang here until the descriptor was closed.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  expect_unlocks_to_master(path_);
  ::close(fd);
}

// ---- location -----------------------------------------------------------------------------

TEST_F(KeyFileTest, TheDefaultPathIsInTheHomeDirectory) {
  platform::UserPaths paths = platform::UserPaths::at_home(temp_.path());
  // Moving the config directory away shows that the path depends on the home directory alone.
  paths.config_dir = temp_ / "elsewhere";
  auto path = KeyFileManager::default_path(paths);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, temp_ / ".marblewick" / "keys.enc");

  auto homeless = KeyFileManager::default_path(platform::UserPaths{});
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error().display(), "encryption error: cannot determine home directory");
}

TEST_F(KeyFileTest, ExistsFollowsLinksAndCountsFailuresAsAbsent) {
  EXPECT_FALSE(KeyFileManager::exists(path_));
  write_file(path_, "anything");
  EXPECT_TRUE(KeyFileManager::exists(path_));
  fs::create_symlink(path_, temp_ / "link");
  EXPECT_TRUE(KeyFileManager::exists(temp_ / "link"));
  fs::create_symlink(temp_ / "nowhere", temp_ / "dangling");
  // A false result does not mean that `create` will succeed: it refuses a dangling link, which
  // this function reports as absent.
  EXPECT_FALSE(KeyFileManager::exists(temp_ / "dangling"));
}

// ---- the product path end to end ---------------------------------------------------------

TEST_F(KeyFileTest, APasswordUnlocksAMasterKeyThatSealsAndOpensNoteContent) {
  const std::string note = "# Diary\n\nSomething private \xE2\x9C\x8D\n";
  std::string stored;
  {
    // The key lives only in this block, so the second half has nothing but the file and the stored
    // text to work from.
    auto master = KeyFileManager::create(path_, SecretString(password), low);
    ASSERT_TRUE(master) << master.error();
    auto text = encrypt_to_text(*master, note);
    ASSERT_TRUE(text) << text.error();
    stored = *text;
    // Sealing the note counts as one use. Wrapping the key during `create` does not count, as a
    // newly created key reports 0.
    EXPECT_EQ(master->usage_count(), 1u);
  }
  // Locked: the key is gone from memory. Unlock again and open the note.
  auto master = KeyFileManager::unlock(path_, SecretString(password));
  ASSERT_TRUE(master) << master.error();
  EXPECT_EQ(master->usage_count(), 0u);
  auto opened = decrypt_from_text(*master, stored);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(std::string(opened->begin(), opened->end()), note);
}

}  // namespace
}  // namespace mw::encryption
