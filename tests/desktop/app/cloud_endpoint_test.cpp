// Where the application finds Marblewick Cloud: the environment's
// SUPABASE_URL and SUPABASE_ANON_KEY first, else the build's own endpoint,
// which a shell given it signs in to with no variable set.

#include <gtest/gtest.h>

#include <QTest>

#include <optional>
#include <string>

#include "desktop/app/cloud_services.hpp"
#include "tests/desktop/app/signed_in_shell.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::test {
namespace {

// A table of environment and build values is put through application_endpoint(), and then a real
// shell is started on an endpoint obtained the same way. ScopedEnv objects set or unset the two
// variables, and must exist before the call that reads them. The shell test passes the emulator's
// address and key as the build's own, so reaching the connected state shows that the built
// endpoint is enough to sign in.
struct EndpointCase {
  std::optional<std::string> env_url;
  std::optional<std::string> env_key;
  std::string built_url;
  std::string built_key;
  // None: no cloud.
  std::optional<std::string> url;
  // Not compared when no endpoint is expected; those rows leave it empty.
  std::string key;
};

TEST(ApplicationEndpoint, TheEnvironmentWinsOverTheBuildsOwn) {
  // In the last row the address comes from the environment but neither side has a key, so there is
  // no endpoint.
  const EndpointCase cases[] = {
      {std::nullopt, std::nullopt, "https://cloud.example.org", "built-key", "https://cloud.example.org", "built-key"},
      {"http://127.0.0.1:5", "env-key", "https://cloud.example.org", "built-key", "http://127.0.0.1:5", "env-key"},
      // Each variable on its own replaces its half.
      {"http://127.0.0.1:5", std::nullopt, "https://cloud.example.org", "built-key", "http://127.0.0.1:5", "built-key"},
      {std::nullopt, "env-key", "https://cloud.example.org", "built-key", "https://cloud.example.org", "env-key"},
      // A build made without a cloud has none of its own.
      {std::nullopt, std::nullopt, "", "", std::nullopt, ""},
      {"http://127.0.0.1:5", "env-key", "", "", "http://127.0.0.1:5", "env-key"},
      {"http://127.0.0.1:5", std::nullopt, "", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const ScopedEnv url("SUPABASE_URL", c.env_url);
    const ScopedEnv key("SUPABASE_ANON_KEY", c.env_key);
    const auto endpoint = shell::application_endpoint(c.built_url, c.built_key);
    SCOPED_TRACE(c.env_url.value_or("<unset>") + " / built " + c.built_url);
    // Once both sides agree on presence, the early continue makes it valid to dereference c.url
    // below.
    ASSERT_EQ(endpoint.has_value(), c.url.has_value());
    if (!endpoint) continue;
    EXPECT_EQ(endpoint->url, *c.url);
    EXPECT_EQ(endpoint->anon_key.expose(), c.key);
  }
}

class BuiltEndpointShellTest : public SignedInShellHome {
 protected:
  BuiltEndpointShellTest() : SignedInShellHome("lin@example.com", "a long enough passphrase") {}
};

TEST_F(BuiltEndpointShellTest, WithNoVariableSetTheBuildsCloudIsSignedInTo) {
  // Unset explicitly, since a variable in the environment of whoever runs the test would win over
  // the emulator's values.
  const ScopedEnv url("SUPABASE_URL", std::nullopt);
  const ScopedEnv key("SUPABASE_ANON_KEY", std::nullopt);
  auto endpoint = shell::application_endpoint(emulator_.base_url(), emulator_.anon_key());
  ASSERT_TRUE(endpoint);
  // Made first, because the shell takes a reference to it.
  engine_ = std::make_unique<QQmlApplicationEngine>();
  shell_ = std::make_unique<shell::Shell>(
      shell::ShellOptions{.state = test_options(),
                          .dictation = dictation_switch(),
                          .cloud_endpoint = std::move(endpoint),
                          .session_store = std::make_unique<DaemonTokenStorage>(nullptr, session_dir_.path()),
                          .avatar_service = avatar_service_},
      *engine_);
  ASSERT_TRUE(shell_->start());
  // Signing in goes on after start() returns; qWaitFor keeps processing events while it polls, for
  // up to 30 seconds.
  EXPECT_TRUE(QTest::qWaitFor([this] { return state().is_initialized() && state().is_supabase_connected(); }, 30000))
      << state().error_message().value_or("no error");
}

}  // namespace
}  // namespace mw::test
