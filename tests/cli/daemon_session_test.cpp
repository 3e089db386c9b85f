// A sign-in stored by `marblewick mcp auth` is the session the daemon
// resumes: against the emulator it connects, subscribes and registers this
// machine as a device.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/mcp_auth/flows.hpp"
#include "cli/mcp_auth/session.hpp"
#include "core/daemon/cloud_session.hpp"
#include "core/daemon/sync_setup.hpp"
#include "core/net/curl_http_client.hpp"
#include "tests/cli/fake_prompt.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::cli::mcp_auth {
namespace {

// Runs the whole path in one process: a pasted session goes through authenticate into the token
// store, is read back, and that stored copy alone opens the daemon's client. The sign-in result is
// used only to build the pasted text.
TEST(DaemonSession, TheSessionMcpAuthStoredConnectsWithARegisteredDevice) {
  test::cloud::CloudEmulator emulator;
  const std::string user_id = emulator.auth().add_user("ann@example.com", "passphrase123");
  const auto session = emulator.auth().sign_in("ann@example.com", "passphrase123");
  ASSERT_TRUE(session);
  test::TempDir home;
  test::ScopedEnv home_env{"HOME", home.path().string()};
  test::ScopedEnv config_env{"MARBLEWICK_CONFIG_DIR", (home / "config").string()};
  test::ScopedEnv url_env{"SUPABASE_URL", emulator.base_url()};
  test::ScopedEnv key_env{"SUPABASE_ANON_KEY", emulator.anon_key()};
  DaemonTokenStorage store{nullptr, home / "config"};
  net::CurlHttpClient http;
  std::ostringstream err;
  const auto& clock = platform::machine_clock();

  // The expiry is absolute, in seconds. An hour ahead is beyond the 300 seconds under which the
  // sign-in flow refreshes first, so the emulator's own token pair is what gets looked up and
  // stored.
  const nlohmann::json pasted = {{"access_token", session->access_token},
                                 {"refresh_token", session->refresh_token},
                                 {"user_id", session->user_id},
                                 {"email", session->email},
                                 {"expires_at", unix_seconds(clock) + 3600}};
  test_support::FakePrompt prompt(pasted.dump());
  AuthContext context{.store = store, .prompt = prompt, .err = err, .http = http, .clock = clock};
  ASSERT_TRUE(authenticate(context)) << err.str();

  // Two layers: the outer result holds a storage error, the inner optional is empty when nothing
  // was saved. Both must hold before the double dereference below.
  const auto stored = store.get_tokens();
  ASSERT_TRUE(stored && *stored) << (stored ? "nothing stored" : stored.error().display());
  EXPECT_EQ((*stored)->user_id, user_id);
  auto client = daemon::connect_supabase_client(emulator.base_url(), emulator.anon_key(), **stored,
                                                {.http = std::make_shared<net::CurlHttpClient>()});
  ASSERT_NE(client, nullptr);
  // Setup takes the client over and hands one back; the checks below need the returned one.
  client = daemon::setup_supabase_sync(std::move(client), test::user_paths(home.path(), home / "config"));

  const auto devices = emulator.rows("devices");
  // Fatal on a wrong count, because the lines after it index the first row.
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["user_id"], user_id);
  EXPECT_EQ(devices[0]["platform"], "linux");
  EXPECT_EQ(client->current_device_id(), devices[0]["id"]);
  EXPECT_TRUE(client->realtime_health());
}

}  // namespace
}  // namespace mw::cli::mcp_auth
