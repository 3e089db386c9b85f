// The daemon's token store over an in-memory keychain and its real
// fallback file.

#include "core/daemon/daemon_token_storage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tokens are derived from the user id, so a test can name the refresh token it spends, such as
// "refresh-u" for user "u". Members are initialised in order: both strings are built before user
// is moved from.
AuthTokens session(std::string user, std::uint64_t expires_at, std::string email = "e@example.com") {
  return AuthTokens{.access_token = SecretString("access-" + user),
                    .refresh_token = SecretString("refresh-" + user),
                    .user_id = std::move(user),
                    .email = std::move(email),
                    .expires_at = expires_at};
}

class TokenStore : public ::testing::Test {
 protected:
  TokenStore() {
    auto owned = std::make_unique<test::MemoryKeychain>();
    // The store takes ownership of the keychain. This pointer lets tests look inside it and make
    // it fail, and is valid as long as store_ holds that keychain.
    keychain_ = owned.get();
    store_.emplace(std::move(owned), dir_.path() / "config");
  }

  fs::path file() const { return dir_ / "config/auth-secrets.json"; }
  std::string file_text() const {
    std::ifstream in(file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_file(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  // Writes to the map directly, so the journal and the counted write failures are not touched.
  void put_in_keychain(const AuthTokens& tokens) const {
    for (const auto& [account, value] : entries_from_tokens(tokens)) {
      keychain_->entries.insert_or_assign({std::string(keychain_service), account}, value);
    }
  }
  // Puts a session beside a key that is not part of one, to see whether edits leave that key
  // alone. The JSON is joined without escaping, so ids, tokens and addresses must hold no quotes
  // or backslashes.
  void put_in_file(const AuthTokens& tokens, std::string extra = R"("ping_pref":"on")") const {
    std::string text = "{" + extra;
    for (const auto& [account, value] : entries_from_tokens(tokens)) {
      text += ",\"" + account + "\":\"" + std::string(value.expose()) + "\"";
    }
    write_file(text + "}");
  }
  // One leftover item is enough for true, so false means that none of the listed accounts has a
  // value.
  bool keychain_holds_session_item() const {
    for (auto account : token_accounts) {
      if (keychain_->value(keychain_service, account)) return true;
    }
    return false;
  }

  test::TempDir dir_;
  test::MemoryKeychain* keychain_ = nullptr;
  std::optional<DaemonTokenStorage> store_;
};

// A renewal is kept only over the session it renewed: the same user,
// whatever the letter case of the id, with the refresh token it spent.
TEST_F(TokenStore, ARenewalIsKeptOnlyOverTheSessionItRenewed) {
  const std::string id = "0f6a1c2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
  std::string upper = id;
  // toupper needs a value that fits unsigned char, hence the inner cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(store_->store_tokens(session(upper, 100)));
  AuthTokens renewed = session(id, 200);
  renewed.refresh_token = SecretString("refresh-renewed");

  auto wrong_spent = store_->keep_renewal(SecretString("refresh-other"), renewed);
  ASSERT_TRUE(wrong_spent) << wrong_spent.error();
  // A mismatch is an ordinary answer, not an error: the call succeeds and reports kept as false.
  EXPECT_FALSE(wrong_spent->kept) << "the store holds another refresh token than the one spent";

  // The stored id is in upper case and the renewed one in lower case, yet they count as one user.
  // The spent token carries the upper-case id because session() built it from that.
  auto kept = store_->keep_renewal(SecretString("refresh-" + upper), renewed);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(kept->kept);
  auto stored = store_->get_tokens();
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->refresh_token.expose(), "refresh-renewed");

  AuthTokens someone_else = session("7b1e2d3c-4a5b-4c6d-9e8f-a0b1c2d3e4f5", 300);
  // The spent token is now the right one, so the user id alone decides.
  auto other = store_->keep_renewal(SecretString("refresh-renewed"), someone_else);
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(other->kept) << "another user's renewal never writes over this one's session";
}

TEST_F(TokenStore, AFailedKeychainWriteRollsBackAndKeepsTheSessionInTheFile) {
  keychain_->entries.insert_or_assign({std::string(keychain_service), "supabase_access_token"}, SecretString("old"));
  put_in_file(session("stale", 1));
  // With the third write refused, two have gone through. The access token had an old value and is
  // set back to it, while the refresh token had none and is removed.
  keychain_->fail_write_number = 3;
  ASSERT_TRUE(store_->store_tokens(session("u", 99)));
  EXPECT_EQ(keychain_->journal,
            (std::vector<std::string>{"set supabase_access_token", "set supabase_refresh_token",
                                      // the rollback, newest first
                                      "remove supabase_refresh_token", "set supabase_access_token",
                                      // then the six items go
                                      "remove supabase_access_token", "remove supabase_refresh_token",
                                      "remove supabase_user_id", "remove supabase_user_email",
                                      "remove supabase_expires_at", "remove supabase_user_created_at"}));
  // Nothing of the session may stay in the keychain, where it could compete with the file's
  // session on the next read.
  EXPECT_FALSE(keychain_holds_session_item());
  auto stored = store_->load_fallback_store();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(tokens_from_entries(*stored), session("u", 99));
  EXPECT_EQ(stored->at("ping_pref").expose(), "on") << "a key of another program survives";
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(TokenStore, AKeychainWriteClearsTheFilesSessionOnly) {
  put_in_file(session("old", 1));
  ASSERT_TRUE(store_->store_tokens(session("u", 5)));
  // The keychain took the session, so the copy in the file goes, while the foreign key stays.
  EXPECT_EQ(file_text(), R"({"ping_pref":"on"})");
  EXPECT_EQ(keychain_->value(keychain_service, "supabase_user_id"), "u");
  // A missing creation time means no item at all, not an empty one.
  EXPECT_FALSE(keychain_->value(keychain_service, "supabase_user_created_at"));

  // The last session key removed takes the file with it: never "{}".
  write_file(R"({"supabase_user_id":"u"})");
  ASSERT_TRUE(store_->clear_auth_snapshot_from_fallback());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(TokenStore, GetTokensPicksAndBringsTheOtherPlaceInLine) {
  struct Case {
    const char* name;
    std::optional<AuthTokens> keychain;
    std::optional<AuthTokens> file;
    bool keychain_fails;
    std::optional<std::string> picked_user;  // none: no session
    std::uint64_t picked_expiry;
    bool warns;
  };
  // For one user the later expiry wins, from either place: 20 in the file beats 10 in the
  // keychain. For different users the keychain wins even against a later expiry, with a warning.
  // The ids "a" and "A" count as two users here, while addresses may differ in ASCII case.
  const Case cases[] = {
      {"same user, the file later", session("a", 10), session("a", 20), false, "a", 20, false},
      {"same user, equal expiry", session("a", 10), session("a", 10), false, "a", 10, false},
      {"same user, the keychain later", session("a", 30), session("a", 20), false, "a", 30, false},
      {"e-mails differing in ASCII case", session("a", 10), session("a", 20, "E@Example.com"), false, "a", 20, false},
      {"user ids differing in case", session("a", 10), session("A", 20), false, "a", 10, true},
      {"other users", session("a", 10), session("b", 20), false, "a", 10, true},
      {"the keychain alone", session("a", 10), std::nullopt, false, "a", 10, false},
      {"the file alone", std::nullopt, session("b", 20), false, "b", 20, false},
      {"an unreadable keychain and the file", std::nullopt, session("b", 20), true, "b", 20, false},
      {"neither", std::nullopt, std::nullopt, false, std::nullopt, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one store and get_tokens moves sessions between the two places, so both are
    // emptied first; leftovers would feed the next row.
    keychain_->entries.clear();
    fs::remove(file());
    if (c.keychain) put_in_keychain(*c.keychain);
    if (c.file) put_in_file(*c.file);
    keychain_->fail_reads = c.keychain_fails;
    test::LogCapture log;
    auto got = store_->get_tokens();
    keychain_->fail_reads = false;
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->has_value(), c.picked_user.has_value());
    // Compares both ways, so a warning where none is due fails as well.
    EXPECT_EQ(log.text().find("identities differ") != std::string::npos, c.warns) << log.text();
    if (!c.picked_user) continue;
    EXPECT_EQ((*got)->user_id, *c.picked_user);
    EXPECT_EQ((*got)->expires_at, c.picked_expiry);
    if (c.keychain_fails) {
      // The move into the keychain failed the same way: the file keeps it.
      EXPECT_FALSE(keychain_holds_session_item());
      // With the keychain refusing, the file's session must survive: it is the only copy.
      EXPECT_EQ(tokens_from_entries(store_->load_fallback_store().value()), c.file);
      continue;
    }
    // Afterwards the keychain holds the pick and the file no session key.
    EXPECT_EQ(keychain_->value(keychain_service, "supabase_user_id"), *c.picked_user);
    if (c.file) {
      EXPECT_EQ(file_text(), R"({"ping_pref":"on"})");
    } else {
      EXPECT_FALSE(fs::exists(file())) << "clearing an absent file creates none";
    }
  }
}

TEST_F(TokenStore, GetTokensErrorsOnlyWhenNoSessionWasFound) {
  // Three of the four required items: no session, no error.
  keychain_->entries.insert_or_assign({std::string(keychain_service), "supabase_access_token"}, SecretString("a"));
  keychain_->entries.insert_or_assign({std::string(keychain_service), "supabase_refresh_token"}, SecretString("r"));
  keychain_->entries.insert_or_assign({std::string(keychain_service), "supabase_user_id"}, SecretString("u"));
  EXPECT_EQ(store_->get_tokens().value(), std::nullopt);

  // The three items are still there but can no longer be read. With no session in the file either,
  // the keychain's error is the one to report.
  keychain_->fail_reads = true;
  auto unreadable = store_->get_tokens();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().display(), "keychain error: failed to retrieve secret from keychain: read refused");

  keychain_->fail_reads = false;
  fs::create_directories(file().parent_path());
  // The target does not exist. The link itself is refused, not taken for a missing file.
  fs::create_symlink(dir_ / "elsewhere", file());
  auto linked = store_->get_tokens();
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().display(),
            "keychain error: security error: fallback auth store " + file().string() + " is a symlink");
  put_in_keychain(session("k", 1));
  EXPECT_EQ(store_->get_tokens().value()->user_id, "k") << "a file error is dropped beside a keychain session";
}

TEST_F(TokenStore, ALinkedFileIsRefusedAndLeft) {
  fs::create_directories(file().parent_path());
  std::ofstream(dir_ / "target") << R"({"supabase_user_id":"x"})";
  fs::create_symlink(dir_ / "target", file());
  // A refused keychain write sends the session to the file, where the link stops it, so
  // store_tokens fails.
  keychain_->fail_write_number = 1;
  EXPECT_FALSE(store_->store_tokens(session("u", 1)));
  EXPECT_FALSE(store_->load_fallback_store());
  EXPECT_FALSE(store_->fallback_delete_secret("supabase_user_id"));
  EXPECT_TRUE(fs::is_symlink(file()));
  std::ifstream in(dir_ / "target");
  // None of the three calls wrote through the link: the target keeps its text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"supabase_user_id":"x"})");
}

// It may hold a session a hand can mend: kept aside whole (never removed),
// said once without its text, and the store starts again empty.
TEST_F(TokenStore, AMalformedFileIsKeptAsideWithoutShowingItsText) {
  // A usable file is one JSON object whose values are strings, with nothing after it. The rows
  // break that in turn: an array, a number, trailing text, a null, plain text, and an unpaired
  // surrogate in a string.
  const char* malformed[] = {R"(["secret-canary"])", R"({"supabase_access_token":"secret-canary","n":1})",
                             R"({"a":"secret-canary"} x)", R"({"a":null})", "secret-canary",
                             // Read, its lone surrogate would be written back as bytes no reader takes.
                             R"({"a":"secret-canary","b":"\udc00"})"};
  int number = 0;
  for (const char* text : malformed) {
    SCOPED_TRACE(text);
    write_file(text);
    test::LogCapture log;
    auto loaded = store_->load_fallback_store();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(loaded->empty());
    EXPECT_FALSE(fs::exists(file()));
    fs::path aside = file();
    // Each copy gets its own name, so an earlier one is not overwritten: the first ends in
    // .malformed, the second in .malformed-2.
    aside += ++number == 1 ? std::string(".malformed") : ".malformed-" + std::to_string(number);
    EXPECT_EQ(test::read_file(aside), text);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("warning Fallback auth store is malformed; it is kept aside as " +
                                           aside.string()))
        << log.text();
    EXPECT_EQ(log.text().find("canary"), std::string::npos) << log.text();
    // The file has been moved away, so a second load finds none and has nothing more to say.
    EXPECT_TRUE(store_->load_fallback_store().value().empty());
    EXPECT_EQ(log.lines().size(), 1u) << "said once";
  }
  // A sign-in over a malformed file keeps it too.
  write_file(malformed[0]);
  // Refusing the write forces the session into the file, where the malformed text must first be
  // moved aside. Six rows came before, so the copy ends in .malformed-7.
  keychain_->fail_write_number = 1;
  ASSERT_TRUE(store_->store_tokens(session("u", 1)));
  EXPECT_EQ(store_->get_tokens().value()->user_id, "u");
  fs::path aside = file();
  aside += ".malformed-" + std::to_string(number + 1);
  EXPECT_EQ(test::read_file(aside), malformed[0]);
  write_file(" \n\t");
  EXPECT_TRUE(store_->load_fallback_store().value().empty());
  EXPECT_TRUE(fs::exists(file())) << "a blank file is an empty store, left in place";
}

// Without a keychain every renewal lands in the file; that the machine has
// none is said once a process, not at every renewal.
TEST(TokenStoreWithoutKeychain, ItsAbsenceIsSaidOnceAProcessNotAtEveryRenewal) {
  test::TempDir dir;
  DaemonTokenStorage store(nullptr, dir.path() / "config");
  // Runs before the capture starts, so the notice about the missing keychain, due once in a
  // process, cannot fall into the captured log.
  ASSERT_TRUE(store.store_tokens(session("u", 100)));
  test::LogCapture log;
  SecretString spent("refresh-u");
  for (std::uint64_t renewal = 1; renewal <= 3; ++renewal) {
    AuthTokens renewed = session("u", 100 + renewal);
    renewed.refresh_token = SecretString("refresh-u-" + std::to_string(renewal));
    auto kept = store.keep_renewal(spent, renewed);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_TRUE(kept->kept);
    // A renewal is kept only if the spent token is the stored one, so each round spends what the
    // previous round stored: refresh-u, then refresh-u-1, then refresh-u-2.
    spent = renewed.refresh_token;
  }
  EXPECT_EQ(store.get_tokens().value()->expires_at, 103u);
  EXPECT_EQ(log.text().find("warning"), std::string::npos) << log.text();
}

TEST_F(TokenStore, WritesTightenTheModes) {
  write_file(R"({"k":"v"})");
  // Starts from 0644 for the file and 0777 for the directory; the edit below has to bring them to
  // 0600 and 0700.
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(file().parent_path(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  // Even a key that is absent rewrites the file.
  ASSERT_TRUE(store_->fallback_delete_secret("supabase_user_id"));
  EXPECT_EQ(file_text(), R"({"k":"v"})");
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Nothing there: nothing is created.
  fs::remove_all(file().parent_path());
  ASSERT_TRUE(store_->fallback_delete_secret("supabase_user_id"));
  ASSERT_TRUE(store_->clear_auth_snapshot_from_fallback());
  EXPECT_FALSE(fs::exists(file().parent_path()));
}

TEST_F(TokenStore, DeleteSecretReportsTheKeychainOnlyBesideAFileFailure) {
  // The keychain refuses to remove this one account, but the file gives up its copy, so both calls
  // below still succeed.
  keychain_->fail_removal_of = {"supabase_user_id"};
  put_in_file(session("u", 1));
  EXPECT_TRUE(store_->delete_secret("supabase_user_id"));
  EXPECT_TRUE(store_->clear_tokens());
  EXPECT_EQ(file_text(), R"({"ping_pref":"on"})");

  fs::remove(file());
  // A link in place of the file makes the file side fail too, and now the outcome is an error.
  fs::create_symlink(dir_ / "elsewhere", file());
  const std::string link_error = "keychain error: security error: fallback auth store " + file().string() + " is a symlink";
  // This account is not among the refused ones, so the file's error stands alone; the next call
  // reports both, keychain first.
  EXPECT_EQ(store_->delete_secret("supabase_email").error().display(), link_error);
  EXPECT_EQ(store_->delete_secret("supabase_user_id").error().display(),
            "keychain error: failed to delete secret from keychain: keychain error: removal refused; fallback delete "
            "failed: " + link_error);
}

TEST_F(TokenStore, HasCachedAuthTokensSeesAnyOneKey) {
  EXPECT_FALSE(store_->has_cached_auth_tokens().value());
  // Presence counts, not content: the value is empty, and the creation time alone would not make a
  // session.
  write_file(R"({"supabase_user_created_at":""})");
  EXPECT_TRUE(store_->has_cached_auth_tokens().value());
  fs::remove(file());
  keychain_->entries.insert_or_assign({std::string(keychain_service), "supabase_user_created_at"}, SecretString("t"));
  EXPECT_TRUE(store_->has_cached_auth_tokens().value());
}

TEST_F(TokenStore, TheLegacyPingTokenGoesAndClearingNeverFails) {
  fs::create_directories(file().parent_path());
  std::ofstream(dir_ / "config/ping-token.json") << "{}";
  // The removal in the keychain is refused, yet the file goes and the call reports success.
  keychain_->fail_removal_of = {"default"};
  EXPECT_TRUE(store_->clear_legacy_ping_token());
  EXPECT_FALSE(fs::exists(dir_ / "config/ping-token.json"));
  EXPECT_TRUE(store_->clear_legacy_ping_token());
}

// Another program in the middle of its own read-modify-write holds the
// lock: our edit waits for it and then keeps the key it added.
TEST_F(TokenStore, EditsWaitForTheFilesLock) {
  put_in_file(session("u", 1));
  const fs::path lock_path = dir_ / "config/auth-secrets.json.lock";
  // The lock is taken on a separate file beside the store, under the name the store itself uses. A
  // flock belongs to the open file, not to the process, so this descriptor blocks the editor
  // thread even though both share a process.
  const int held = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::thread editor([this] { EXPECT_TRUE(store_->clear_auth_snapshot_from_fallback()); });
  // Wait until the editor has opened the lock file (it then waits on it).
  const auto opened_by_us = [&] {
    // Counts the descriptors of this process that point to the lock file: ours is one, and the
    // editor's makes two.
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      if (fs::read_symlink(entry.path(), ignored) == lock_path) ++count;
    }
    return count;
  };
  // The deadline keeps a store that never opens the lock file from hanging the test here.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (opened_by_us() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // EXPECT rather than ASSERT, because leaving early would destroy a thread that is still
  // joinable, which ends the program.
  EXPECT_EQ(opened_by_us(), 2) << "the editor never took the lock";
  // Plays the other program's write while the lock is held. An editor that had read the file
  // before getting the lock would write back the old content and lose the added key.
  put_in_file(session("u", 1), R"("ping_pref":"on","added":"meanwhile")");
  ::close(held);
  editor.join();
  // The session keys are gone and both other keys remain; they come out in sorted order, not in
  // the order they were written.
  EXPECT_EQ(file_text(), R"({"added":"meanwhile","ping_pref":"on"})");
}

TEST(ExpiresAt, OnlyDigitsAfterAnOptionalPlus) {
  // Malformed text reads as 0, and so does a number beyond 64 bits: 18446744073709551615 is the
  // largest accepted, and one more gives 0, without wrapping or clamping.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"15", 15}, {"+15", 15}, {"0", 0}, {"18446744073709551615", 18446744073709551615ull},
      {"-15", 0}, {"", 0}, {" 15", 0}, {"15a", 0}, {"+", 0}, {"+-1", 0}, {"18446744073709551616", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_expires_at(text), value) << '"' << text << '"';
}

TEST(DaemonTokenStorage, NoSessionBusMeansTheFileAtOnce) {
  test::TempDir dir;
  // With the address unset, a D-Bus client may still look for a socket named bus in the runtime
  // directory, so that variable points to a directory without one.
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  EXPECT_FALSE(platform::open_secret_service());
  auto store = DaemonTokenStorage::open({.home = dir / "home", .config_dir = dir / "config"});
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->store_tokens(session("u", 1)));
  const fs::path file = dir / "config" / "auth-secrets.json";
  ASSERT_TRUE(fs::exists(file));
  const auto written = fs::last_write_time(file);
  // Set back an hour so that a rewrite would show clearly, even on a file system with coarse time
  // stamps.
  fs::last_write_time(file, written - 1h);
  test::LogCapture log;
  for (int read = 0; read < 3; ++read) EXPECT_EQ(store->get_tokens().value()->user_id, "u");
  EXPECT_EQ(fs::last_write_time(file), written - 1h) << "a daemon reads the session every 30 s";
  EXPECT_EQ(log.text(), "");
}

// One keychain of the user, seen by two configuration directories: each
// reaches the same keychain, as two programs (or two cores in one process)
// of the same user do.
class SharedKeychain final : public platform::Keychain {
 public:
  // Borrows the keychain, which must outlive each store built on it. DaemonTokenStorage owns its
  // keychain object, so two stores can share one only through wrappers like this.
  explicit SharedKeychain(test::MemoryKeychain& keychain) : keychain_(keychain) {}
  Result<std::optional<SecretString>> get(std::string_view service, std::string_view account) override {
    return keychain_.get(service, account);
  }
  Result<void> set(std::string_view service, std::string_view account, const SecretString& secret) override {
    return keychain_.set(service, account, secret);
  }
  Result<void> remove(std::string_view service, std::string_view account) override {
    return keychain_.remove(service, account);
  }

 private:
  test::MemoryKeychain& keychain_;
};

// A second notebook set up with its own configuration directory keeps its
// own session in the user's one keychain: a sign-in, a sign-out or a
// renewal under one directory leaves the other's session as it was. The
// home's own directory keeps the items where every program of the home
// reads them.
TEST(DirectoryKeychain, EachConfigurationDirectoryKeepsItsOwnSession) {
  enum class Change { sign_in_another_user, sign_out, renewal };
  const std::pair<const char*, Change> cases[] = {
      {"another user signs in", Change::sign_in_another_user},
      {"signed out", Change::sign_out},
      {"renewed", Change::renewal},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    test::MemoryKeychain keychain;
    // This configuration directory is the home's own, .marblewick; the second shares the home but
    // not the directory.
    const platform::UserPaths home{.home = dir / "home", .config_dir = dir / "home" / ".marblewick"};
    const platform::UserPaths second{.home = dir / "home", .config_dir = dir / "second"};
    // keychain_of_directory works out a service name from the paths, so both stores write to the
    // same keychain without meeting.
    const auto open = [&](const platform::UserPaths& paths) {
      return DaemonTokenStorage(keychain_of_directory(std::make_unique<SharedKeychain>(keychain), paths),
                                *paths.config_dir);
    };
    DaemonTokenStorage first = open(home);
    DaemonTokenStorage other = open(second);
    ASSERT_TRUE(first.store_tokens(session("user-a", 100)));
    ASSERT_TRUE(other.store_tokens(session("user-b", 100)));
    // The first store uses the plain service name, and its session is still there after the second
    // one stored its own.
    EXPECT_EQ(keychain.value(keychain_service, user_id_account), "user-a");

    switch (change) {
      case Change::sign_in_another_user:
        ASSERT_TRUE(first.store_tokens(session("user-c", 200)));
        break;
      case Change::sign_out:
        ASSERT_TRUE(first.clear_tokens());
        break;
      case Change::renewal: {
        AuthTokens renewed = session("user-a", 300);
        renewed.refresh_token = SecretString("refresh-renewed");
        auto kept = first.keep_renewal(SecretString("refresh-user-a"), renewed);
        ASSERT_TRUE(kept) << kept.error().display();
        EXPECT_TRUE(kept->kept);
        // A renewal of the second's session spent under the first is no
        // renewal of it.
        auto foreign = other.keep_renewal(SecretString("refresh-user-a"), renewed);
        ASSERT_TRUE(foreign);
        EXPECT_FALSE(foreign->kept);
        break;
      }
    }
    auto kept = other.get_tokens();
    ASSERT_TRUE(kept) << kept.error().display();
    ASSERT_TRUE(*kept);
    EXPECT_EQ(**kept, session("user-b", 100));
    // Reopened, as the next program under that directory does.
    EXPECT_EQ(open(second).get_tokens().value(), session("user-b", 100));
    EXPECT_FALSE(fs::exists(dir / "second" / "auth-secrets.json")) << "the keychain took the session";
  }
}

TEST(DirectoryKeychain, OnlyTheHomesOwnDirectoryUsesTheServiceAsItIs) {
  test::TempDir dir;
  const platform::UserPaths home{.home = dir / "home", .config_dir = dir / "home" / ".marblewick"};
  EXPECT_EQ(keychain_service_of(home), keychain_service);
  // Other spellings of the same directory, with a trailing slash or a detour through .., must give
  // the same service. None of these directories exists, so the comparison has to work without them
  // on disk.
  EXPECT_EQ(keychain_service_of({.home = dir / "home", .config_dir = dir / "home" / ".marblewick/"}), keychain_service);
  EXPECT_EQ(keychain_service_of({.home = dir / "home", .config_dir = dir / "home" / "x" / ".." / ".marblewick"}),
            keychain_service);
  const std::string a = keychain_service_of({.home = dir / "home", .config_dir = dir / "a"});
  const std::string b = keychain_service_of({.home = dir / "home", .config_dir = dir / "b"});
  EXPECT_NE(a, keychain_service);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with(std::string(keychain_service) + "."));
  // The home differs and the service does not: the name depends on the configuration directory
  // here.
  EXPECT_EQ(a, keychain_service_of({.home = dir / "elsewhere", .config_dir = dir / "a"})) << "one directory, one service";
  // No keychain stays no keychain, so a store built on the result falls back to its file.
  EXPECT_EQ(keychain_of_directory(nullptr, home), nullptr);
}

TEST(SecretServiceKeychain, StoresAndRemovesWhereAServiceAnswers) {
  auto keychain = platform::open_secret_service();
  if (!keychain) GTEST_SKIP() << "no secret service answers here: " << keychain.error().display();
  const std::string service = "com.marblewick.test";
  ASSERT_TRUE((*keychain)->set(service, "probe", SecretString("value")));
  EXPECT_EQ((*keychain)->get(service, "probe")->value().expose(), "value");
  ASSERT_TRUE((*keychain)->remove(service, "probe"));
  // A missing item is an empty value, not an error: the outer star unwraps the result, and the
  // optional inside must be empty.
  EXPECT_FALSE(*(*keychain)->get(service, "probe"));
}

}  // namespace
}  // namespace mw
