/*
 * Builds a real TokenStore over a keychain held in memory and a home directory that goes away with
 * the test. The put helpers write straight into the places the store searches, past the store and
 * its failure switches, and the matching readers show what a load or save left there. A test
 * therefore arranges the places, sets refusals if it needs them, calls the store, and then
 * inspects the keychain, the files and the captured log.
 */
#pragma once

// A token store over an in-memory keychain and a temporary home, with the
// helpers the loading and saving tests put tokens in place with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "ping/token_store.hpp"
#include "tests/ping/sample_token.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::ping::test {

namespace fs = std::filesystem;

class TokenStoreTest : public ::testing::Test {
 protected:
  // Declared first because the paths below are built from it in their initializers; it is also
  // destroyed last, after the store that works inside it.
  mw::test::TempDir home_;
  mw::test::ManualClock clock_;
  fs::path dir_ = home_ / ".marblewick";
  fs::path fallback_ = dir_ / "auth-secrets.json";
  fs::path token_file_ = dir_ / "ping-token.json";
  // Borrowed: store_ owns the keychain, so this pointer is valid only while store_ lives.
  mw::test::MemoryKeychain* keychain_ = nullptr;
  std::unique_ptr<TokenStore> store_;

  void SetUp() override {
    fs::create_directories(dir_);
    auto keychain = std::make_unique<mw::test::MemoryKeychain>();
    // Taken before the move below, after which the local pointer is empty.
    keychain_ = keychain.get();
    store_ = std::make_unique<TokenStore>(std::move(keychain), platform::UserPaths::at_home(home_.path()), clock_);
  }

  // Writes the map directly, so the entry does not appear in the journal and is not refused by
  // fail_write_number.
  void put_shared(std::string_view account, std::string value) {
    keychain_->entries.insert_or_assign({std::string(keychain_service), std::string(account)},
                                        SecretString(std::move(value)));
  }
  // Writes the five token fields and leaves other entries, such as user_created_at_account, as
  // they were.
  void put_shared(const AuthToken& token) {
    put_shared(access_token_account, std::string(token.access_token.expose()));
    put_shared(refresh_token_account, std::string(token.refresh_token.expose()));
    put_shared(user_id_account, token.user_id);
    put_shared(user_email_account, token.email);
    put_shared(expires_at_account, std::to_string(token.expires_at));
  }
  std::optional<std::string> shared(std::string_view account) const {
    return keychain_->value(keychain_service, account);
  }
  // Looks at the shared service alone; a legacy item does not count.
  bool shared_is_empty() const {
    for (std::string_view account : token_accounts) {
      if (shared(account)) return false;
    }
    return true;
  }
  // The legacy form is a single item with the whole token as compact JSON, unlike the shared form
  // with one entry per field.
  void put_legacy(const AuthToken& token) {
    keychain_->entries.insert_or_assign({std::string(legacy_ping_service), std::string(legacy_ping_account)},
                                        to_compact_json(token));
  }
  std::optional<std::string> legacy() const { return keychain_->value(legacy_ping_service, legacy_ping_account); }

  // The fallback file as the daemon would leave it, with `extra` beside.
  void put_fallback(const AuthToken& token, std::map<std::string, std::string> extra = {}) {
    TokenEntries entries;
    entries.insert_or_assign(std::string(access_token_account), token.access_token);
    entries.insert_or_assign(std::string(refresh_token_account), token.refresh_token);
    entries.insert_or_assign(std::string(user_id_account), SecretString(token.user_id));
    entries.insert_or_assign(std::string(user_email_account), SecretString(token.email));
    entries.insert_or_assign(std::string(expires_at_account), SecretString(std::to_string(token.expires_at)));
    // Added last, so an extra entry with the name of a token field replaces that field.
    for (auto& [key, value] : extra) entries.insert_or_assign(key, SecretString(value));
    mw::test::write_file(fallback_, serialize_token_entries(entries).expose());
  }
  // Reads through the store's own loader. A failed read is recorded as a test failure and gives an
  // empty map, so the test goes on to its comparison.
  std::map<std::string, std::string> fallback() const {
    std::map<std::string, std::string> out;
    auto loaded = store_->files().load_shared_fallback_store();
    EXPECT_TRUE(loaded) << loaded.error().display();
    if (loaded) {
      for (const auto& [key, value] : *loaded) out[key] = std::string(value.expose());
    }
    return out;
  }
  // The mode is set after writing, so the umask has no influence on it.
  void put_token_file(std::string_view text, mode_t mode = 0600) {
    mw::test::write_file(token_file_, text);
    ::chmod(token_file_.c_str(), mode);
  }
  // Every keychain write fails from the `first`th on (1: all).
  void fail_keychain_writes(int first = 1) {
    keychain_->fail_write_number = first;
    // Without this flag only the one numbered write fails, which is what the rollback tests use.
    keychain_->writes_stay_failing = true;
  }
};

// Compares the entire line, including the level in front, such as "info Token saved to legacy ping
// keychain".
inline bool has_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// For messages that end in variable error text. Searching backwards from position 0 can match only
// at the start of the line.
inline bool has_line_starting(const std::vector<std::string>& lines, std::string_view start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

}  // namespace mw::ping::test
