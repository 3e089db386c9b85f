#pragma once

// A boundary test with the hosted-backend emulator beside it and a client
// signed in to it, which the test puts in the core object's cloud slot or
// uses directly.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace mw::test {

class CloudBoundaryTest : public BoundaryTest {
 protected:
  static constexpr const char* cloud_email = "a@example.com";
  static constexpr const char* cloud_password = "passphrase123";

  // A client left in the slot would keep its connection to the emulator
  // open, and the emulator waits for it before it stops.
  void TearDown() override { core_->core->disconnect_cloud(); }

  // A client signed in to the emulator as the test's user.
  std::unique_ptr<supabase::SupabaseClient> signed_in_client() {
    (void)emulator_.auth().add_user(cloud_email, cloud_password);
    auto connected = supabase::SupabaseClient::connect(
        emulator_.base_url(), emulator_.anon_key(), std::string(cloud_email), SecretString(cloud_password),
        supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>(), .user_paths = paths_});
    EXPECT_TRUE(connected) << connected.error().display();
    return connected ? std::move(*connected) : nullptr;
  }

  // The session the application's sign-in hands over, its access token
  // expiring `left` seconds from now.
  AuthTokens session(std::int64_t left) {
    (void)emulator_.auth().add_user(cloud_email, cloud_password);
    auto signed_in = emulator_.auth().sign_in(cloud_email, cloud_password);
    EXPECT_TRUE(signed_in);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return AuthTokens{.access_token = SecretString(signed_in->access_token),
                      .refresh_token = SecretString(signed_in->refresh_token),
                      .user_id = signed_in->user_id,
                      .email = signed_in->email,
                      .expires_at = static_cast<std::uint64_t>(now + left)};
  }
  // `on` connected through the entry the application calls with that session.
  Finished connect_through_entry(MwCore* on, const AuthTokens& tokens) {
    return finish_void(mw_core_connect_supabase(on, text(emulator_.base_url()), text(emulator_.anon_key()),
                                                text(tokens.access_token.expose()),
                                                text(tokens.refresh_token.expose()), text(tokens.user_id),
                                                text(tokens.email), tokens.expires_at));
  }

  cloud::CloudEmulator emulator_;
};

}  // namespace mw::test
