// The daemon's token store over a keychain and its fallback file.

#include "core/daemon/daemon_token_storage.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw {
namespace {

// A keychain in memory whose writes can be made to fail.
class FakeKeychain final : public platform::Keychain {
 public:
  bool fail_writes = false;
  std::map<std::pair<std::string, std::string>, SecretString> entries;

  Result<std::optional<SecretString>> get(std::string_view service, std::string_view account) override {
    auto it = entries.find({std::string(service), std::string(account)});
    if (it == entries.end()) return std::optional<SecretString>();
    return std::optional<SecretString>(it->second);
  }
  Result<void> set(std::string_view service, std::string_view account, const SecretString& secret) override {
    if (fail_writes) return std::unexpected(Error::keychain("locked"));
    entries.insert_or_assign({std::string(service), std::string(account)}, secret);
    return {};
  }
  Result<void> remove(std::string_view service, std::string_view account) override {
    entries.erase({std::string(service), std::string(account)});
    return {};
  }
};

AuthTokens session(std::string user, std::uint64_t expires_at) {
  return AuthTokens{.access_token = SecretString("a"),
                    .refresh_token = SecretString("r"),
                    .user_id = std::move(user),
                    .email = "e@example.com",
                    .expires_at = expires_at};
}

TEST(DaemonTokenStorage, FallsBackToTheFileAndANewKeychainSessionReplacesIt) {
  test::TempDir dir;
  auto keychain = std::make_unique<FakeKeychain>();
  FakeKeychain* fake = keychain.get();
  DaemonTokenStorage store(std::move(keychain), dir.path());
  fake->fail_writes = true;
  ASSERT_TRUE(store.store_tokens(session("old-user", 9999)));
  EXPECT_TRUE(std::filesystem::exists(dir / "auth-secrets.json"));
  EXPECT_EQ(store.get_tokens()->value().user_id, "old-user");

  // A later session in the keychain wins even with an earlier expiry.
  fake->fail_writes = false;
  ASSERT_TRUE(store.store_tokens(session("new-user", 10)));
  EXPECT_EQ(store.get_tokens()->value().user_id, "new-user");
  EXPECT_TRUE(*store.has_cached_auth_tokens());
  ASSERT_TRUE(store.clear_tokens());
  EXPECT_FALSE(*store.has_cached_auth_tokens());
  EXPECT_FALSE(*store.get_tokens());
}

TEST(DaemonTokenStorage, LegacyPingTokenIsRemoved) {
  test::TempDir dir;
  std::ofstream(dir / "ping-token.json") << "{}";
  DaemonTokenStorage store(nullptr, dir.path());
  ASSERT_TRUE(store.clear_legacy_ping_token());
  EXPECT_FALSE(std::filesystem::exists(dir / "ping-token.json"));
}

TEST(DaemonTokenStorage, NoSessionBusMeansTheFileAtOnce) {
  test::TempDir dir;
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  EXPECT_FALSE(platform::open_secret_service());
  auto store = DaemonTokenStorage::open({.home = dir / "home", .config_dir = dir / "config"});
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->store_tokens(session("u", 1)));
  EXPECT_TRUE(std::filesystem::exists(dir / "config" / "auth-secrets.json"));

  auto nowhere = DaemonTokenStorage::open({});
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().kind(), ErrorKind::Config);
}

TEST(SecretServiceKeychain, StoresAndRemovesWhereAServiceAnswers) {
  auto keychain = platform::open_secret_service();
  if (!keychain) GTEST_SKIP() << "no secret service answers here: " << keychain.error().display();
  const std::string service = "com.marblewick.test";
  ASSERT_TRUE((*keychain)->set(service, "probe", SecretString("value")));
  EXPECT_EQ((*keychain)->get(service, "probe")->value().expose(), "value");
  ASSERT_TRUE((*keychain)->remove(service, "probe"));
  EXPECT_FALSE(*(*keychain)->get(service, "probe"));
}

}  // namespace
}  // namespace mw
