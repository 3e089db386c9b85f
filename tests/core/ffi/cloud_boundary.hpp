#pragma once

// A boundary test with the hosted-backend emulator beside it and a client
// signed in to it, which the test puts in the core object's cloud slot or
// uses directly.

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

  cloud::CloudEmulator emulator_;
};

}  // namespace mw::test
